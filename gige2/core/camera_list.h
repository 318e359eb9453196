// This process's side of the shared camera list: the mapping, the DLL
// number, the list entries and the bookkeeping of opened cameras.
//
// The shared block has no lock. Its counters (offsets 0, 4, 12), the DLL
// number claims and the discovery-running word are changed atomically; every
// other field is a single word written without synchronisation, as all
// processes of the library expect.
#pragma once

#include <cstdint>
#include <string>

#include "core/shared_camera_table.h"

namespace gige2 {

constexpr uintptr_t kNoCameraLogId = 1;

// ------------------------------------------------------------ attachment

// Opens the mapping (or creates it) and claims the lowest DLL number that no
// live process holds. False when the mapping fails or all DLL numbers are
// taken: the process then has no camera list.
bool AttachCameraList();
// Gives the DLL number back (its row of the tables is cleared) and, unless
// the process exits, unmaps the block.
void DetachCameraList(bool processExit);

// Whether no other live process holds a DLL number.
bool IsLastAttachedProcess();

SharedCameraTable* CameraTable();  // null without a camera list
uint32_t DllNumber();              // 1..8; 0 without a camera list

// Clears the claims of processes that ended without detaching, with their
// rows of the tables; returns the number cleared.
uint32_t PruneDeadClaims(SharedCameraTable* table);

// ------------------------------------------------------------ entries

// Kind of camera by its device version.
enum class CameraKind { Gen1, Usb2, Usb3 };

const uint8_t* AckOf(const SharedCameraTable* table, uint32_t listNumber);
const uint8_t* RecordOf(const SharedCameraTable* table, uint32_t listNumber);

uint32_t AckCurrentIp(const uint8_t* ack);  // network order
uint32_t AckU32(const uint8_t* ack, size_t offset);
// A text field of fixed size, not necessarily terminated.
std::string FieldText(const uint8_t* field, size_t size);
CameraKind KindOf(const uint8_t* ack);
bool IsRaven(const uint8_t* ack);
// (bytes 18-19 as a little-endian u16) << 32 | bytes 20-23 as a little-endian u32.
uint64_t IdentifierOf(const uint8_t* ack);
uint64_t RecordAdapterMac(const uint8_t* record);

// The camera handle of a list entry: the address of its identifier in this
// process's view.
uintptr_t HandleOfListNumber(uint32_t listNumber);

// The four octets of a network-order address, for "%d.%d.%d.%d".
struct Octets {
  int a, b, c, d;
};
Octets OctetsOf(uint32_t networkOrder);

// Copies a discovery result (a DISCOVERY_OLK block of count cameras) into
// the list. Entries that open sessions use keep their position and content;
// the other cameras fill the remaining positions in discovery order, cameras
// no longer found leave the list.
void RefreshCameraList(const uint8_t* block, uint32_t count);

// The first DLL number that recorded listNumber for any
// interface camera number; 0 when none did.
uint32_t DllNumberUsingListNumber(const SharedCameraTable* table, uint32_t listNumber);

// 0 and the list number of the first vacant second-generation camera, or
// kErrDeviceNotAvailable.
uint32_t GetNextVacantCameraFromDiscoveryList(uint32_t* listNumber);
// 0 and the list number of the camera with that address (network order) when
// no process has it open, else kErrDeviceNotAvailable.
uint32_t GetCameraWithSpecIPFromDiscoveryList(uint32_t address, uint32_t* listNumber);

// ------------------------------------------------------------ bookkeeping
// (k: library camera number 1..32; i: interface camera number 0..31 of this
// process's DLL number.)

// The lowest library camera number not in use, now taken; 0 when none is free.
uint8_t TakeLibraryCameraNumber();
void ReleaseLibraryCameraNumber(uint8_t k);

bool OpenFlag(uint32_t i);
uint32_t RecordedListNumber(uint32_t i);
// The camera of list number n is open as i: its generation counts one up,
// its connection is OK, the counts and this process's row record it. Returns
// the camera handle.
uintptr_t RecordOpen(uint32_t i, uint32_t listNumber, uint8_t k);
// Undoes RecordOpen once: false when i was not open.
bool RecordClose(uint32_t i);

int32_t ConnectionOk(uint8_t k);
void SetConnectionOk(uint8_t k, int32_t value);
int32_t Generation(uint8_t k);
void IncrementGeneration(uint8_t k);
int32_t ConnectionError(uint8_t k);
void SetConnectionError(uint8_t k, int32_t value);
int32_t CamSyncFlag();
void SetCamSyncFlag(int32_t value);

// ------------------------------------------------------------ discovery word

// Sets the discovery-running word when it is 0; false while it is set.
bool TryClaimDiscovery();
void ClearDiscovery();

}  // namespace gige2
