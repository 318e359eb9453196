// The camera list that every process of the library shares: the named
// mapping "GIGE_DLL", with one instance block of 48 records per attached
// process. Processes of both widths map it, so it is packed and built of
// fixed-width fields; integers are little-endian, handles take 8 bytes.
//
// Sharing rules: each process writes only the block of its instance number
// and reads the others only to learn which cameras are in use; the handles
// in a record are valid only in the process that owns the block. The two
// header counters are changed atomically (AttachedProcesses, OpenedCameras);
// every other field is written without synchronisation. The count of
// attached processes is that of the blocks held, set anew by each attach
// and detach under the named mutex "GIGE_DLL_BLOCKS".
//
// Instance blocks: a process owns its block while it holds the block's claim
// (a named event "GIGE_DLL_BLOCK<k>", created by exactly one process; the
// system drops it with the last handle, also when its process dies). An
// attaching process takes the lowest block that no process holds, so blocks
// stay apart also after earlier processes left; the blocks of attached
// processes need not be contiguous, and a block nobody holds is all zero. An
// eleventh process gets no block: the library then has no view.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "common/interface_api.h"
#include "os/kernel.h"

namespace gige1 {

constexpr char kSharedDevListName[] = "GIGE_DLL";
constexpr char kBlockClaimName[] = "GIGE_DLL_BLOCK%u";
constexpr char kBlocksLockName[] = "GIGE_DLL_BLOCKS";
constexpr uint32_t kMaxDevices = 48;    // camera numbers 0..47
constexpr uint32_t kMaxInstances = 10;  // attached processes with a block

// The six driver events of a camera, in their order in the record.
enum DriverEvent : uint8_t {
  kImgComplete,   // auto-reset
  kImgNew,        // auto-reset
  kImgFailedDll,  // auto-reset; raised by the library itself, not given to the driver
  kImgFailedDrv,  // auto-reset
  kImgLost,       // auto-reset
  kImgMaxSpeed,   // manual-reset
  kDriverEvents,
};

#pragma pack(push, 1)
struct SharedDevRecord {
  uint32_t dwDeviceNum;        // camera number 0..47 it was opened under
  uint64_t ui64MAC;            // bits 32..47 the first two octets; the camera handle points here
  uint32_t dwIP;               // host order
  uint32_t dwMask;             // host order
  uint8_t byNIC;               // adapter index (NicTable)
  uint8_t bDrvInit;            // registered with the filter driver
  uint64_t driverEvents[kDriverEvents];  // handles (DriverEvent order)
  char szModel[100];
  uint8_t reserved170[100];
  uint16_t wHeartbeatTimeout;  // ms: 65,000 while opening, the configured value, 0 after close
  uint8_t bInUse;
  uint8_t sendHeartbeatNow;    // the heartbeat thread sends at its next wake-up
  uint8_t bReachable;
  uint8_t reserved275;
  uint8_t reserved276;         // cleared by the image paths
};

struct InstanceBlock {
  SharedDevRecord records[kMaxDevices];
};

struct SharedDevList {
  uint32_t attachedProcesses;
  uint32_t openedCameras;  // over all processes
  InstanceBlock blocks[kMaxInstances];
};
#pragma pack(pop)

static_assert(sizeof(SharedDevRecord) == 277);
static_assert(offsetof(SharedDevRecord, dwDeviceNum) == 0);
static_assert(offsetof(SharedDevRecord, ui64MAC) == 4);
static_assert(offsetof(SharedDevRecord, dwIP) == 12);
static_assert(offsetof(SharedDevRecord, dwMask) == 16);
static_assert(offsetof(SharedDevRecord, byNIC) == 20);
static_assert(offsetof(SharedDevRecord, bDrvInit) == 21);
static_assert(offsetof(SharedDevRecord, driverEvents) == 22);  // then 30, 38, 46, 54, 62
static_assert(offsetof(SharedDevRecord, szModel) == 70);
static_assert(offsetof(SharedDevRecord, reserved170) == 170);
static_assert(offsetof(SharedDevRecord, wHeartbeatTimeout) == 270);
static_assert(offsetof(SharedDevRecord, bInUse) == 272);
static_assert(offsetof(SharedDevRecord, sendHeartbeatNow) == 273);
static_assert(offsetof(SharedDevRecord, bReachable) == 274);
static_assert(offsetof(SharedDevRecord, reserved276) == 276);
static_assert(sizeof(InstanceBlock) == 13296);
static_assert(offsetof(SharedDevList, openedCameras) == 4);
static_assert(offsetof(SharedDevList, blocks) == 8);
static_assert(sizeof(SharedDevList) == 132968);

// The header counters (the view is page aligned, so both are aligned words).
std::atomic_ref<uint32_t> AttachedProcesses(SharedDevList* list);
std::atomic_ref<uint32_t> OpenedCameras(SharedDevList* list);

// The base names of the driver events; the name of one camera's event is
// the base, the camera number "%02d", "_" and the instance number, so that
// the events of two processes never meet.
extern const char* const kDriverEventNames[kDriverEvents];
void DriverEventName(DriverEvent event, uint32_t camera, uint32_t instance, char* name, size_t size);

// The camera handle of a record: the address of its ui64MAC.
gige2::CameraHandle HandleOf(SharedDevRecord* record);
// The record whose handle this is, in the given block of the view; null when
// the handle is no record's.
SharedDevRecord* RecordOfHandle(SharedDevList* list, uint32_t instance, gige2::CameraHandle handle);

}  // namespace gige1
