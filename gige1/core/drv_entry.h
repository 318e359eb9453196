// The per-process device table DrvEntryList: one entry per camera number
// 0..47, the library's side of an opened camera, and the handle look-up of
// the exports. An entry whose ui64MAC is 0 is free.
//
// Entries are changed by open and close (one thread at a time) and read by
// the camera's threads; constant-initialised and trivially destructible, as
// the library state.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/interface_api.h"
#include "common/transfer_parameters.h"
#include "os/gen1_driver_records.h"
#include "os/kernel.h"

namespace gige1 {

// A field that the exports and the camera's threads both write: each access
// is atomic, and an entry stays copyable and constant-initialised.
template <class T>
class Shared {
 public:
  constexpr Shared(T value = T{}) : value_(value) {}
  Shared(const Shared& other) : value_(other.load()) {}
  Shared& operator=(const Shared& other) {
    store(other.load());
    return *this;
  }
  Shared& operator=(T value) {
    store(value);
    return *this;
  }
  operator T() const { return load(); }
  T operator++() { return static_cast<T>(Ref().fetch_add(1) + 1); }
  T operator--() { return static_cast<T>(Ref().fetch_sub(1) - 1); }
  T operator++(int) { return Ref().fetch_add(1); }
  T operator--(int) { return Ref().fetch_sub(1); }
  T load() const { return std::atomic_ref<T>(const_cast<T&>(value_)).load(); }
  void store(T value) { Ref().store(value); }

 private:
  std::atomic_ref<T> Ref() { return std::atomic_ref<T>(value_); }
  alignas(std::atomic_ref<T>::required_alignment) T value_;
};

struct DrvEntry {
  uint8_t bOpened = 0;
  gige2::CameraHandle pHandle = nullptr;  // the address of the record's ui64MAC; every log line carries it
  uint32_t dwDeviceNum = 0;
  uint64_t ui64MAC = 0;  // the key by which handles are found
  uint32_t dwIP = 0;     // host order
  uint32_t dwMask = 0;   // host order
  uint8_t byNIC = 0;
  uint32_t dwFramesCount = 0;
  uint32_t dwCommandTimeout = 0;   // ms
  uint32_t dwImageTimeout = 0;     // ms
  uint32_t dwTransferTimeout = 0;  // ms
  uint32_t dwMaxImgSize = 0;
  Shared<uint8_t> bPacketResend = 0;
  Shared<uint8_t> bMaxSpeed = 0;
  gige2::TransferParametersGigE transfer = {};
  char szModel[100] = {};
  uint8_t cameraType[18] = {};  // the GET_CAMERA_TYPE answer's data
  uint16_t wRecordingState = 0;
  uint16_t wImageTransferMode = 0;
  uint16_t wTriggerMode = 0;
  uint32_t MaxSpeedPercent = 0;   // 20..95
  uint16_t WCurSizeX = 0;         // expected image width and height; 0 until known
  uint16_t WCurSizeY = 0;
  uint16_t wDoubleImageMode = 0;
  uint8_t byRateValue = 0;        // by camera type
  uint32_t dwActiveTransfers = 0; // cameras transferring at once (bandwidth mode 2ACTIVE)
  Shared<uint32_t> dwPendBuf = 0;         // image requests pending, and those of maximum speed
  Shared<uint32_t> dwPendBufMaxSpeed = 0;
  // The camera's threads and the events they wait for, created by the open
  // and closed by Close_Cam. bRunWaitThread is written by open and close and
  // read by the threads (through std::atomic_ref).
  os::Handle hWaitForImageThread = 0;
  os::Handle hDoRequestMaxSpeedThread = 0;
  os::Handle hWaitForImageMaxSpeedThread = 0;
  os::Handle hdlCancelImageWait = 0;  // manual-reset
  os::Handle hdlImgCrashed = 0;       // manual-reset
  os::Handle hdlMaxSpeedRequest = 0;
  os::Handle hdlMaxSpeedWait = 0;
  os::Handle hdlBufferQueued = 0;
  os::Handle hdlWaitThreadAwake = 0;
  os::Handle requestEvents[8] = {};     // the maximum-speed rings
  os::Handle completionEvents[8] = {};
  os::Handle hdlImgSucceededA = 0;
  os::Handle hdlImgSucceededB = 0;
  uint8_t bRunWaitThread = 0;
  Shared<uint32_t> dwRequestCount = 0;
  Shared<uint32_t> dwImageCount = 0;
  Shared<uint32_t> dwLostImageCount = 0;
  Shared<uint32_t> dwMaxSpeedRequestCount = 0;
  uint16_t wLastBlockID = 0;
  uint16_t wLostBlockID = 0;
  uint32_t cancelFlag = 0;         // 1 while a cancel is under way (std::atomic_ref)
  uint8_t queuedTransfer = 0;      // a Get_Image_Queued runs
  Shared<uint8_t> ringIndex = 0;           // of the maximum-speed rings, 0..7
  Shared<uint8_t> maxSpeedOutstanding = 0;
  // The frame buffers the filter driver gave at registration, and the image
  // information it gave last.
  uint64_t frames[os::gen1_driver::kMaxFrames] = {};
  os::gen1_driver::ImageInfoRecord DriverImageInfo = {};
};

constexpr uint32_t kEntryCount = 48;

// The camera identity of an entry's log lines (0 without an entry).
inline uintptr_t LogId(const DrvEntry* entry) { return entry ? reinterpret_cast<uintptr_t>(entry->pHandle) : 0; }

DrvEntry& Entry(uint32_t camera);  // camera < kEntryCount

// Handle look-up (the handle must be a record's of this process's block).
enum class Lookup { Found, None, Several };
// Control_Command's form: the first entry with the handle's MAC.
DrvEntry* FirstEntryOfHandle(gige2::CameraHandle handle);
// The other exports: exactly one entry may carry the MAC.
Lookup EntryOfHandle(gige2::CameraHandle handle, DrvEntry** entry);
// EntryOfHandle with the export's log lines "<function>: Device not
// availiable" and "<function>: driver entry struct failure": the entry, or
// null with 0x80322006 in *error.
DrvEntry* EntryForExport(const char* function, gige2::CameraHandle handle, uint32_t* error);

}  // namespace gige1
