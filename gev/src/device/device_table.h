// The shared device table: the library's data section, seen by every process
// that loads the library, with one DeviceRecord per camera (camera n uses
// record n-1), and the process-local state beside it.
//
// Sharing rules, which every module keeps:
//  - Handles, sockets, locks, pointers and callbacks in a record mean
//    something only in the process that opened the slot (its owner, see
//    OwnedHere). Only the owner uses them; other processes read plain values
//    (flags, ports, addresses, settings) and nothing else.
//  - commandLock serialises the control-channel commands of the owner's
//    threads (control_channel.h); imageLock guards the image ring
//    (acquisition modules). Both are initialised by the owner at open.
//  - Slot flags (ovrix_init) are claimed with an atomic exchange (ClaimSlot)
//    and released last at close (ReleaseSlot), so a record is never cleared
//    while its previous owner still works on it.
//  - The layout is fixed and shared, so records keep raw handles and sockets
//    (closed with CloseHandleField and CloseSocketField); what lives in one
//    call or one process only is held by os::UniqueHandle / UniqueSocket.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "gev/olktessel.h"
#include "os/kernel.h"
#include "os/net.h"

namespace gev {

constexpr int kMaxCameras = 32;

// Connection states (connectionStatus).
constexpr uint8_t kConnected = 0;
constexpr uint8_t kConnectionLost = 1;    // heartbeat reads fail, still retrying
constexpr uint8_t kConnectionFailed = 2;  // heartbeat gave up; commands answer 0x8006

// 8-byte integers and doubles are 8-aligned in both widths, as the Windows
// i386 ABI aligns them (the Linux i386 ABI alone would use 4).
#define GEV_ALIGN8 alignas(8)

// One camera slot. Offsets are those of the x86-64 build; in the i386 build
// sockets, handles and pointers take 4 bytes and the locks 24 bytes, the
// fields keeping their order and natural alignment.
struct DeviceRecord {
  os::Socket controlSocket;  // GVCP control channel
  os::Socket streamSocket;   // stream channel
  uint16_t controlPort;      // local control port (0 at open = any, then the chosen one)
  uint16_t dataPort;         // local stream port
  uint32_t adapterIp;        // host adapter (net); the control socket is bound to it
  uint32_t cameraIp;         // camera (net)
  uint32_t requestId;        // next GVCP request id, 1..0xFFFF (TakeRequestId)
  uint8_t reserved32[32];
  void* imageMemory;             // locked pointer of imageMemoryHandle
  os::Handle imageMemoryHandle;  // movable memory block
  os::Handle heartbeatWakeEvent; // manual reset; wakes the heartbeat thread
  uintptr_t reserved88;
  uint32_t imageMemorySize;
  uint32_t driverOpen;     // 1 while driverHandle is open
  os::Handle driverHandle; // filter driver
  char adapterName[260];
  os::Handle heartbeatThread;
  uint32_t heartbeatStop;  // 1 = heartbeat thread told to stop, or ended
  uint32_t reserved388;
  uint8_t cameraNumber;    // 1..32
  void* messageCallback;   // message-channel callback of the camera
  uint32_t grabStop;       // 1 = no grab thread, or told to stop
  os::Handle grabThread;
  uint32_t imageSize;
  uint32_t imageErrorsRead;  // imageErrorCount when a reader last took a whole image from the ring
  uint32_t reserved432;
  uint8_t reserved436[20];
  uint32_t netConfigChanged;  // close restarts the camera's IP configuration
  uint32_t heartbeatBusy;     // heartbeat thread's own read in flight
  uint32_t packetResend;
  GEV_ALIGN8 double nsPerTick;
  uint32_t eventsSupported;
  os::CriticalSection commandLock;  // serialises this camera's commands (owner only)
  os::CriticalSection imageLock;    // image ring (owner only)
  uint32_t locksReady;              // 1 while both locks are initialised
  uint32_t packetPayload;
  uint32_t ccTimeout;      // command wait, ms
  uint8_t ccRetry;         // attempts per command
  uint32_t ccHeartbeat;    // heartbeat period, ms
  uint32_t width;
  uint32_t height;
  uint32_t bytesPerPixel;
  uint32_t pixelFormat;
  uint8_t reserved604[8];
  uint32_t payloadSize;
  uint32_t scTimeoutTrans;
  uint32_t scTimeoutImg;
  uint16_t scPckResend;
  uint32_t ccTimeoutSec;   // ccTimeout as whole seconds
  uint32_t ccTimeoutUsec;  // and the remaining microseconds
  os::Handle ringFilledEvent;
  os::Handle ringFreeEvent;
  os::Handle ringMutex;
  GEV_ALIGN8 int64_t perfFrequency;
  GEV_ALIGN8 int64_t lastImageCounter;
  GEV_ALIGN8 int64_t currentCounter;
  LogCallback logCallback;
  void* ringSlots;
  void* ringRead;
  void* ringWrite;
  GEV_ALIGN8 uint8_t lastImageInfo[48];
  uint8_t saveXml;
  uint8_t connectionStatus;  // kConnected, kConnectionLost, kConnectionFailed
  void* packetOffsets;
  void* packetLengths;
  uint32_t fpsFrames;
  GEV_ALIGN8 int64_t fpsTicks;
  uint32_t resendCount;
  uint32_t imageCount;
  uint32_t imageErrorCount;
  uint8_t detailedLog;  // bit 0 information lines, bits 1 and 2 stream traces
  uint8_t accessMode;   // 0 none, 1 exclusive, 2 control (as written to CCP)
  uint32_t acquisitionMode;
  uint32_t multicastGroup;
  uint16_t testResendValue;
  uint8_t blockIdMode;
  uint32_t fpsWindow;
  uint32_t ringReady;
  uint32_t scheduledActionSupported;
  uint16_t bufferCount;
  uint32_t secureTransfer;
  void* secureCallback;
  void* xmlData;
  uint32_t xmlSize;
  void* xmlDocument;
  void* xmlRoot;
  uint16_t callerBufferCount;
  void* callerBuffers;     // std::malloc'ed list; freed at close
  uint8_t ownerInstance;   // instance number of the opening process
  uint16_t streamChannel;
};

struct SharedDeviceTable {
  uint16_t messagePort;          // local port of messageSocket; 0 = not known
  uint8_t attachCount;           // process attaches less detaches
  uint8_t messageOwnerInstance;  // instance whose process created the message thread and socket
  os::Handle messageEndEvent;    // set by the message thread when it ends
  os::Socket messageSocket;
  uint32_t messageThreadStop;    // 1 = no thread or told to stop (initially 1)
  uint32_t reserved28;
  uint8_t ovrix_init[kMaxCameras];  // 1 = slot open
  os::Handle messageThread;
  uintptr_t reserved72;
  DeviceRecord records[kMaxCameras];
};

#define GEV_AT(type, field, offset) static_assert(offsetof(type, field) == (offset), #field)
#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
static_assert(sizeof(DeviceRecord) == 920);
static_assert(sizeof(SharedDeviceTable) == 29520);
GEV_AT(DeviceRecord, controlSocket, 0);
GEV_AT(DeviceRecord, streamSocket, 8);
GEV_AT(DeviceRecord, controlPort, 16);
GEV_AT(DeviceRecord, dataPort, 18);
GEV_AT(DeviceRecord, adapterIp, 20);
GEV_AT(DeviceRecord, cameraIp, 24);
GEV_AT(DeviceRecord, requestId, 28);
GEV_AT(DeviceRecord, imageMemory, 64);
GEV_AT(DeviceRecord, imageMemoryHandle, 72);
GEV_AT(DeviceRecord, heartbeatWakeEvent, 80);
GEV_AT(DeviceRecord, imageMemorySize, 96);
GEV_AT(DeviceRecord, driverOpen, 100);
GEV_AT(DeviceRecord, driverHandle, 104);
GEV_AT(DeviceRecord, adapterName, 112);
GEV_AT(DeviceRecord, heartbeatThread, 376);
GEV_AT(DeviceRecord, heartbeatStop, 384);
GEV_AT(DeviceRecord, cameraNumber, 392);
GEV_AT(DeviceRecord, messageCallback, 400);
GEV_AT(DeviceRecord, grabStop, 408);
GEV_AT(DeviceRecord, grabThread, 416);
GEV_AT(DeviceRecord, imageSize, 424);
GEV_AT(DeviceRecord, imageErrorsRead, 428);
GEV_AT(DeviceRecord, reserved432, 432);
GEV_AT(DeviceRecord, netConfigChanged, 456);
GEV_AT(DeviceRecord, heartbeatBusy, 460);
GEV_AT(DeviceRecord, packetResend, 464);
GEV_AT(DeviceRecord, nsPerTick, 472);
GEV_AT(DeviceRecord, eventsSupported, 480);
GEV_AT(DeviceRecord, commandLock, 488);
GEV_AT(DeviceRecord, imageLock, 528);
GEV_AT(DeviceRecord, locksReady, 568);
GEV_AT(DeviceRecord, packetPayload, 572);
GEV_AT(DeviceRecord, ccTimeout, 576);
GEV_AT(DeviceRecord, ccRetry, 580);
GEV_AT(DeviceRecord, ccHeartbeat, 584);
GEV_AT(DeviceRecord, width, 588);
GEV_AT(DeviceRecord, height, 592);
GEV_AT(DeviceRecord, bytesPerPixel, 596);
GEV_AT(DeviceRecord, pixelFormat, 600);
GEV_AT(DeviceRecord, payloadSize, 612);
GEV_AT(DeviceRecord, scTimeoutTrans, 616);
GEV_AT(DeviceRecord, scTimeoutImg, 620);
GEV_AT(DeviceRecord, scPckResend, 624);
GEV_AT(DeviceRecord, ccTimeoutSec, 628);
GEV_AT(DeviceRecord, ccTimeoutUsec, 632);
GEV_AT(DeviceRecord, ringFilledEvent, 640);
GEV_AT(DeviceRecord, ringFreeEvent, 648);
GEV_AT(DeviceRecord, ringMutex, 656);
GEV_AT(DeviceRecord, perfFrequency, 664);
GEV_AT(DeviceRecord, lastImageCounter, 672);
GEV_AT(DeviceRecord, currentCounter, 680);
GEV_AT(DeviceRecord, logCallback, 688);
GEV_AT(DeviceRecord, ringSlots, 696);
GEV_AT(DeviceRecord, ringRead, 704);
GEV_AT(DeviceRecord, ringWrite, 712);
GEV_AT(DeviceRecord, lastImageInfo, 720);
GEV_AT(DeviceRecord, saveXml, 768);
GEV_AT(DeviceRecord, connectionStatus, 769);
GEV_AT(DeviceRecord, packetOffsets, 776);
GEV_AT(DeviceRecord, packetLengths, 784);
GEV_AT(DeviceRecord, fpsFrames, 792);
GEV_AT(DeviceRecord, fpsTicks, 800);
GEV_AT(DeviceRecord, resendCount, 808);
GEV_AT(DeviceRecord, imageCount, 812);
GEV_AT(DeviceRecord, imageErrorCount, 816);
GEV_AT(DeviceRecord, detailedLog, 820);
GEV_AT(DeviceRecord, accessMode, 821);
GEV_AT(DeviceRecord, acquisitionMode, 824);
GEV_AT(DeviceRecord, multicastGroup, 828);
GEV_AT(DeviceRecord, testResendValue, 832);
GEV_AT(DeviceRecord, blockIdMode, 834);
GEV_AT(DeviceRecord, fpsWindow, 836);
GEV_AT(DeviceRecord, ringReady, 840);
GEV_AT(DeviceRecord, scheduledActionSupported, 844);
GEV_AT(DeviceRecord, bufferCount, 848);
GEV_AT(DeviceRecord, secureTransfer, 852);
GEV_AT(DeviceRecord, secureCallback, 856);
GEV_AT(DeviceRecord, xmlData, 864);
GEV_AT(DeviceRecord, xmlSize, 872);
GEV_AT(DeviceRecord, xmlDocument, 880);
GEV_AT(DeviceRecord, xmlRoot, 888);
GEV_AT(DeviceRecord, callerBufferCount, 896);
GEV_AT(DeviceRecord, callerBuffers, 904);
GEV_AT(DeviceRecord, ownerInstance, 912);
GEV_AT(DeviceRecord, streamChannel, 914);
GEV_AT(SharedDeviceTable, messagePort, 0);
GEV_AT(SharedDeviceTable, attachCount, 2);
GEV_AT(SharedDeviceTable, messageEndEvent, 8);
GEV_AT(SharedDeviceTable, messageSocket, 16);
GEV_AT(SharedDeviceTable, messageThreadStop, 24);
GEV_AT(SharedDeviceTable, ovrix_init, 32);
GEV_AT(SharedDeviceTable, messageThread, 64);
GEV_AT(SharedDeviceTable, records, 80);
#else
static_assert(sizeof(DeviceRecord) == 752);
static_assert(sizeof(SharedDeviceTable) == 24128);
GEV_AT(DeviceRecord, requestId, 20);
GEV_AT(DeviceRecord, adapterName, 84);
GEV_AT(DeviceRecord, heartbeatThread, 344);
GEV_AT(DeviceRecord, cameraNumber, 356);
GEV_AT(DeviceRecord, nsPerTick, 416);
GEV_AT(DeviceRecord, commandLock, 428);
GEV_AT(DeviceRecord, imageLock, 452);
GEV_AT(DeviceRecord, locksReady, 476);
GEV_AT(DeviceRecord, ccTimeout, 484);
GEV_AT(DeviceRecord, ccRetry, 488);
GEV_AT(DeviceRecord, ccHeartbeat, 492);
GEV_AT(DeviceRecord, ccTimeoutSec, 536);
GEV_AT(DeviceRecord, logCallback, 584);
GEV_AT(DeviceRecord, lastImageInfo, 600);
GEV_AT(DeviceRecord, connectionStatus, 649);
GEV_AT(DeviceRecord, detailedLog, 684);
GEV_AT(DeviceRecord, accessMode, 685);
GEV_AT(DeviceRecord, ownerInstance, 748);
GEV_AT(SharedDeviceTable, messageEndEvent, 4);
GEV_AT(SharedDeviceTable, ovrix_init, 20);
GEV_AT(SharedDeviceTable, messageThread, 52);
GEV_AT(SharedDeviceTable, records, 64);
#endif
#undef GEV_AT

// ------------------------------------------------------------ access

// This process's view of the table (the shared section).
SharedDeviceTable& Table();
// Record of camera 1..32 (the caller checked the number).
DeviceRecord& Record(uint8_t camera);
// True for 1..32.
inline bool ValidCamera(uint8_t camera) { return camera >= 1 && camera <= kMaxCameras; }
// Slot flag of camera 1..32, read atomically.
bool SlotOpen(uint8_t camera);
// Sets the slot flag from 0 to 1; false when another open got there first.
bool ClaimSlot(uint8_t camera);
// Clears the slot flag (the last step of a close).
void ReleaseSlot(uint8_t camera);
// Number of open slots, not counting camera `except` (0 = none excepted).
int OpenSlotCount(uint8_t except = 0);

// This process's instance number: unique among the live processes that
// have the library loaded, and never that of an open slot whose owner is gone.
uint8_t InstanceNumber();
// Folder of the library's own file, without a trailing separator.
const char* LibraryFolder();
// True when the slot was opened by this process (and this load of the library).
inline bool OwnedHere(const DeviceRecord& rec) { return rec.ownerInstance == InstanceNumber(); }
// True while the process with that instance number still has the library loaded.
bool InstanceAlive(uint8_t instance);
// Closes a handle field of a record when it holds one, and clears it.
inline void CloseHandleField(os::Handle& field) {
  if (field) os::CloseHandle(field);
  field = os::kNoHandle;
}

// Words of the table that one thread or process writes and another reads
// (heartbeatStop, connectionStatus, messageThreadStop, ...). The table is
// never a const object, so a const view of a record reads them atomically too.
template <class T>
T LoadShared(const T& word) {
  return std::atomic_ref<T>(const_cast<T&>(word)).load(std::memory_order_acquire);
}
template <class T>
void StoreShared(T& word, T value) {
  std::atomic_ref<T>(word).store(value, std::memory_order_release);
}
// A counter that one thread adds to while others read it.
template <class T>
void AddShared(T& word, std::type_identity_t<T> n) {
  std::atomic_ref<T>(word).fetch_add(n, std::memory_order_acq_rel);
}

// A thread of this library that an unload stops (heartbeat, message
// channel): returns once the thread runs its routine (or after 10 s), as
// the unload's bounded waits cannot stop a thread that has not begun; on
// Windows it would begin only after the unload, which holds the loader lock
// it waits for, in the library's unmapped code. Null when none was made.
os::Handle StartStoppableThread(os::ThreadRoutine routine, void* argument);

// ------------------------------------------------------------ log

// Hands one line to the camera's LogCallback; dropped when there is none or
// the slot belongs to another process (its callback is not callable here).
void DeviceLog(uint8_t camera, const char* text);
void DeviceLogF(uint8_t camera, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace gev
