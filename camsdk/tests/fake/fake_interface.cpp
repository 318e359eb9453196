// The fake interface library of the SDK's tests (never shipped): the 18
// interface-library functions that the SDK binds, each recorded in the
// control block (fake_control.h). Control_Command carries a telegram to the
// camera number's sim::Camera in-process and checks its answer as an
// interface library does; image requests are filled at once with the
// simulator's pattern, their status word written and their event set (past
// the control block's fill limit they stay pending).
#define OLK_INTERFACE_EXPORT __attribute__((visibility("default")))
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "camsdk/camera_structs.h"
#include "common/interface_api.h"
#include "fake_control.h"
#include "os/kernel.h"
#include "os/module.h"
#include "os/testing.h"
#include "os/wire.h"
#include "sim/camera.h"
#include "sim/pattern.h"

using namespace gige2;
using namespace camsdktest;

namespace {

// Exchange compares this limit with an answer's simulated delay and never sleeps. A datagram
// delayed by exactly 400 ms is still taken, one of 401 ms is not.
constexpr uint32_t kDefaultTimeoutMs = 400;

// The address of a slot is the handle that callers hold. A slot counts as open exactly while
// camera is set; the other fields keep their old values after a close, until the next open resets
// the whole slot.
struct CameraSlot {
  std::unique_ptr<sim::Camera> camera;
  // How many of the control block's rules this camera already has. It restarts at 0 with a newly
  // made camera, which therefore gets the whole list again.
  uint32_t rulesTaken = 0;
  uint32_t timeoutMs = kDefaultTimeoutMs;
  TransferParametersGigEExt transfer{};
  ImageTransferMode transferMode{};
  // Number of the next pattern; it advances only when a buffer is really filled, so consecutive
  // images of one camera differ in their number.
  uint64_t nextBlock = 1;
};

os::DoubleControlBlock<FakeControl> g_control;
CameraSlot g_slots[kFakeCameraNumbers];
// One value for all cameras: the code of the latest error answer. A later good answer does not
// clear it.
uint32_t g_cameraError = 0;

template <class T>
uint64_t Widen(T value) {
  if constexpr (std::is_pointer_v<T>)
    return reinterpret_cast<uintptr_t>(value);
  else
    return static_cast<uint64_t>(value);
}

// Must run before a function's own checks, so that refused calls are recorded too.
template <class... Args>
void Record(uint16_t ordinal, uint16_t code, Args... args) {
  // The count goes on past the array's end, so it stays the true number of calls while calls holds
  // the first 256.
  const uint32_t i = g_control->callCount++;
  if (i >= kFakeMaxCalls) return;
  FakeCall& call = g_control->calls[i];
  call = FakeCall{ordinal, code, {}};
  // The leading 0 keeps the array from being empty for a call without arguments, which is why the
  // loop starts at 1. Set_Image_Buffer fills all nine args; a function with more would write past
  // them.
  const uint64_t values[] = {0, Widen(args)...};
  for (size_t k = 1; k < sizeof values / sizeof values[0]; ++k) call.args[k - 1] = values[k];
}

// The handle is only compared with the slot addresses, never dereferenced, so a null, foreign or
// already closed one just yields nullptr.
CameraSlot* SlotOf(CameraHandle handle) {
  for (CameraSlot& s : g_slots)
    if (s.camera && handle == &s) return &s;
  return nullptr;
}

// The sum wraps modulo 256: bytes 200 and 100 give 44.
uint8_t CheckSum(const uint8_t* bytes, size_t count) {
  uint8_t sum = 0;
  for (size_t i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return sum;
}

// The test's result for this telegram, used up as a fault rule is.
bool TakeResult(uint16_t code, uint32_t* result) {
  FakeControl& c = *g_control;
  const uint32_t n = std::min(c.resultCount, kFakeMaxResults);
  // The first entry that matches the code decides, so the order of the entries matters.
  for (uint32_t i = 0; i < n; ++i) {
    FakeResult& r = c.results[i];
    if (r.code && r.code != code) continue;
    // A skipped telegram goes to the camera at once, without a look at later entries. With skip 2
    // and count 1, telegrams one and two pass, the third gets the result and the entry is gone.
    if (r.skip) {
      --r.skip;
      return false;
    }
    *result = r.result;
    // A count of 0 is never decremented, so such an entry stays for good. A used-up entry is
    // closed over by moving the later ones down, which keeps their order.
    if (r.count && --r.count == 0) {
      std::copy(c.results + i + 1, c.results + n, c.results + i);
      c.resultCount = n - 1;
    }
    return true;
  }
  return false;
}

// An answer datagram as the interface library checks it: framing, check
// byte, error answer, answer code, room in the caller's buffer.
uint32_t TakeAnswer(uint16_t code, const uint8_t* a, size_t n, uint8_t* answer, uint32_t answerSize) {
  if (n < 4) return kErrChecksum;
  const uint16_t size = os::wire::GetLe16(a + 2);
  // The size word covers the whole answer, from the 4 header bytes to the check byte, hence at
  // least 5. It must be bounded by n before a[size - 1] is read; bytes beyond size are ignored.
  if (size < 5 || size > n || CheckSum(a, size - 1u) != a[size - 1]) return kErrChecksum;
  const uint16_t answerCode = os::wire::GetLe16(a);
  // An error answer carries the request's code with 0xC0 set, a normal one with 0x80: for 0x0110
  // these are 0x01D0 and 0x0190.
  if (answerCode == (code | 0xC0)) {
    // 4 header bytes, 4 bytes of error code and the check byte make 9.
    if (size < 9) return kErrChecksum;
    g_cameraError = os::wire::GetLe32(a + 4);
    // An error answer is cut to the caller's buffer, whereas a normal answer that does not fit is
    // refused below.
    std::memcpy(answer, a, std::min<size_t>(answerSize, size));
    // An error answer with code 0 must not look like success to the caller.
    return g_cameraError ? g_cameraError : kErrWrongAnswer;
  }
  if (answerCode != (code | 0x80) || size > answerSize) return kErrWrongAnswer;
  std::memcpy(answer, a, size);
  return 0;
}

// The caller has made sure of at least 5 telegram bytes, so both header words can be read. The
// telegram may be shorter than telegramSize; only its own size is sent.
uint32_t Exchange(CameraSlot& slot, const uint8_t* telegram, uint32_t telegramSize, uint8_t* answer,
                  uint32_t answerSize) {
  const uint16_t code = os::wire::GetLe16(telegram);
  const uint16_t size = os::wire::GetLe16(telegram + 2);
  if (size < 5 || size > telegramSize || size > 511) return kErrBadArgument;
  FakeControl& c = *g_control;
  // Only rules not yet handed over are added, so a rule added between two telegrams takes effect
  // once and from the next one on.
  for (; slot.rulesTaken < c.ruleCount && slot.rulesTaken < kFakeMaxRules; ++slot.rulesTaken)
    slot.camera->AddTelegramRule(c.rules[slot.rulesTaken]);
  // The check byte is the interface library's; the caller's telegram stays as it is.
  std::vector<uint8_t> out(telegram, telegram + size);
  out.back() = CheckSum(out.data(), size - 1u);
  ++c.telegrams;
  // The first datagram that is neither dropped nor a lone transfer-done message decides the
  // result; later ones are not looked at.
  for (const sim::TelegramDatagram& d : slot.camera->CallTelegram(out.data(), out.size())) {
    if (d.otherPort || d.delayMs > slot.timeoutMs) continue;  // not taken, or too late
    const uint8_t* a = d.bytes.data();
    size_t n = d.bytes.size();
    // A transfer-done message is 9 bytes long. A datagram of exactly 9 holds no answer and is
    // passed over; one of 20 leaves 11 bytes to check as the answer.
    if (n >= 9 && sim::tel::IsTransferDone(os::wire::GetLe16(a))) {  // a transfer-done message, alone or in front
      if (n == 9) continue;
      a += 9;
      n -= 9;
    }
    return TakeAnswer(code, a, n, answer, answerSize);
  }
  return kErrTimeout;
}

// A record that the fake keeps for a camera: a setter stores it, a getter
// hands it back, each as far as size reaches.
template <class Kept>
uint32_t Keep(CameraHandle handle, Kept CameraSlot::*field, const void* from, void* to, uint32_t size) {
  CameraSlot* slot = SlotOf(handle);
  if (!slot) return kErrDeviceNotAvailable;
  // A size beyond the record copies only the record, and the caller's further bytes stay
  // untouched. A setter with a smaller size changes the leading bytes and keeps the rest.
  const size_t n = std::min<size_t>(size, sizeof(Kept));
  if (from) std::memcpy(&(slot->*field), from, n);
  if (to) std::memcpy(to, &(slot->*field), n);
  return 0;
}

void FillImage(CameraSlot& slot, void* buffer, uint32_t size) {
  if (buffer && size) sim::FillPattern(slot.nextBlock++, static_cast<uint8_t*>(buffer), size);
  // Counted even when there was no buffer to fill.
  ++g_control->images;
}

#if defined(CAMSDK_FAKE_NEEDS_STAND_IN)
// A variant that imports a library (its import is what the test is about).
extern "C" int camsdk_stand_in_value();
#else
int camsdk_stand_in_value() { return 1; }
#endif

void OnModuleEvent(os::ModuleEvent event) {
  if (event == os::ModuleEvent::ProcessAttach) {
    (void)camsdk_stand_in_value();
    // The block has to be attached before its first use on the next line; for the same reason the
    // unload path clears loaded before it detaches.
    g_control.Attach(kFakeControlName);
    g_control->loaded = 1;
    return;
  }
  for (CameraSlot& s : g_slots) s.camera.reset();
  g_control->loaded = 0;
  g_control.Detach();
}

}  // namespace

OS_LIBRARY_ENTRY(OnModuleEvent)

OLK_INTERFACE_FN Open_Cam_Ext(OpenWord number, CameraHandle* handle, const OpenParams* params) {
  Record(kOrdOpenCamExt, 0, number, handle, params);
  if (!handle) return kErrBadArgument;
  if (g_control->openResult) return g_control->openResult;
  // The low byte numbers the camera; the rest are the caller's options.
  const uint32_t n = number & 0xFF;
  // The test may set cameraCount above the number of slots, so the smaller of the two bounds the
  // index.
  if (n >= std::min(g_control->cameraCount, kFakeCameraNumbers)) return kErrInvalidCameraNumber;
  CameraSlot& slot = g_slots[n];
  // Opening a number that is already open returns the same handle and keeps its camera, time-out
  // and records.
  if (!slot.camera) {
    sim::CameraConfig cfg;
    cfg.ip = 0x0500007F;  // 127.0.0.5 in net order; no socket is opened
    cfg.cameraType = g_control->cameraType;
    cfg.telegram.profile = g_control->profile;
    // The reset must come before the camera is made, as it would otherwise destroy it.
    slot = CameraSlot{};
    slot.camera = std::make_unique<sim::Camera>(cfg);
  }
  *handle = &slot;
  return 0;
}

// Recorded under the ordinal of Open_Cam_Ext, with null as params.
OLK_INTERFACE_FN Open_Cam(OpenWord number, CameraHandle* handle) { return Open_Cam_Ext(number, handle, nullptr); }

OLK_INTERFACE_FN Close_Cam(CameraHandle* handle) {
  Record(kOrdCloseCam, 0, handle);
  if (!handle) return kErrBadArgument;
  CameraSlot* slot = SlotOf(*handle);
  if (!slot) return kErrDeviceNotAvailable;
  slot->camera.reset();
  *handle = nullptr;
  return 0;
}

OLK_INTERFACE_FN Check_Device_Availability(uint32_t number) {
  Record(kOrdCheckDeviceAvailability, 0, number);
  return number < kFakeCameraNumbers ? 0 : kErrDeviceNotAvailable;
}

OLK_INTERFACE_FN Control_Command(CameraHandle handle, const void* telegram, uint32_t telegramSize, void* answer,
                                 uint32_t answerSize) {
  const uint8_t* t = static_cast<const uint8_t*>(telegram);
  // Read ahead of the argument checks for the record's sake; a null telegram or one under 2 bytes
  // is recorded with code 0.
  const uint16_t code = t && telegramSize >= 2 ? os::wire::GetLe16(t) : 0;
  Record(kOrdControlCommand, code, handle, telegram, telegramSize, answer, answerSize);
  CameraSlot* slot = SlotOf(handle);
  if (!slot) return kErrDeviceNotAvailable;
  if (!t || !answer || telegramSize < 5 || answerSize < 5) return kErrBadArgument;
  uint32_t chosen = 0;
  // Asked only after the checks, so a refused call uses up no chosen result.
  if (TakeResult(code, &chosen)) return chosen;
  return Exchange(*slot, t, telegramSize, static_cast<uint8_t*>(answer), answerSize);
}

OLK_INTERFACE_FN Get_Camera_Error() {
  Record(kOrdGetCameraError, 0);
  return g_cameraError;
}

OLK_INTERFACE_FN Set_Timeouts(CameraHandle handle, const TimeoutRecord* timeouts, uint32_t size) {
  const uint32_t commandMs = timeouts && size >= 4 ? timeouts->commandMs : 0;
  Record(kOrdSetTimeouts, 0, handle, commandMs, size);
  CameraSlot* slot = SlotOf(handle);
  if (!slot) return kErrDeviceNotAvailable;
  if (timeouts && size >= 4) slot->timeoutMs = commandMs;
  return 0;
}

OLK_INTERFACE_FN Get_Generation_Count(CameraHandle handle, uint32_t* count) {
  Record(kOrdGetGenerationCount, 0, handle, count);
  // Comes before the handle check, so the chosen result is returned for an invalid handle as well.
  if (g_control->generationResult) return g_control->generationResult;
  if (!SlotOf(handle)) return kErrDeviceNotAvailable;
  if (count) *count = 1;
  return 0;
}

OLK_INTERFACE_FN Get_Image_Queued(CameraHandle handle, uint32_t timeoutMs, int32_t segment, int32_t firstImage,
                                  int32_t lastImage, int32_t mode, void* buffer, uint32_t bufferSize) {
  Record(kOrdGetImageQueued, 0, handle, timeoutMs, segment, firstImage, lastImage, mode, buffer, bufferSize);
  CameraSlot* slot = SlotOf(handle);
  if (!slot) return kErrDeviceNotAvailable;
  // Fills at once whatever fillsLeft says; that limit applies to Set_Image_Buffer alone.
  FillImage(*slot, buffer, bufferSize);
  return 0;
}

OLK_INTERFACE_FN Set_Image_Buffer(CameraHandle handle, uintptr_t event, int32_t segment, int32_t firstImage,
                                  int32_t lastImage, int32_t mode, void* buffer, uint32_t bufferSize,
                                  uint32_t* status) {
  Record(kOrdSetImageBuffer, 0, handle, event, segment, firstImage, lastImage, mode, buffer, bufferSize, status);
  CameraSlot* slot = SlotOf(handle);
  if (!slot) return kErrDeviceNotAvailable;
  // A pending request still returns 0, but its buffer, status word and event are left alone.
  if (g_control->fillsLeft == 0) {
    ++g_control->pending;
    return 0;
  }
  // A negative value is never counted down, so -1 stays unlimited. Starting from 2, two requests
  // are filled and the third stays pending.
  if (g_control->fillsLeft > 0) --g_control->fillsLeft;
  FillImage(*slot, buffer, bufferSize);
  if (status) *status = 0;
  // Set last, so that whoever waits on the event finds the image and the status word already
  // written.
  if (event) os::SetEvent(event);
  return 0;
}

OLK_INTERFACE_FN Cancel_Images(CameraHandle handle) {
  Record(kOrdCancelImages, 0, handle);
  if (!SlotOf(handle)) return kErrDeviceNotAvailable;
  // The counter is shared by all cameras, so a cancel on one clears it for all. The status words
  // and events of the pending requests are not touched.
  g_control->pending = 0;
  return 0;
}

OLK_INTERFACE_FN Get_Pending_Buffer(CameraHandle handle, uint32_t* count) {
  Record(kOrdGetPendingBuffer, 0, handle, count);
  if (!SlotOf(handle)) return kErrDeviceNotAvailable;
  if (count) *count = g_control->pending;
  return 0;
}

OLK_INTERFACE_FN Get_Transfer_Parameters(CameraHandle handle, TransferParametersGigE* parameters, uint32_t size) {
  Record(kOrdGetTransferParameters, 0, handle, parameters, size);
  return Keep(handle, &CameraSlot::transfer, nullptr, parameters, size);
}

OLK_INTERFACE_FN Set_Transfer_Parameters(CameraHandle handle, const TransferParametersGigE* parameters, uint32_t size) {
  Record(kOrdSetTransferParameters, 0, handle, parameters, size);
  return Keep(handle, &CameraSlot::transfer, parameters, nullptr, size);
}

OLK_INTERFACE_FN Set_Image_Parameters(CameraHandle handle, const ImageParameters* parameters, uint32_t size) {
  Record(kOrdSetImageParameters, 0, handle, parameters ? parameters->width : 0, parameters ? parameters->height : 0,
         size);
  return SlotOf(handle) ? 0 : kErrDeviceNotAvailable;
}

OLK_INTERFACE_FN Set_Image_Transfer_Mode(CameraHandle handle, const ImageTransferMode* mode, uint32_t size) {
  Record(kOrdSetImageTransferMode, 0, handle, mode, size);
  return Keep(handle, &CameraSlot::transferMode, mode, nullptr, size);
}

OLK_INTERFACE_FN Get_Image_Transfer_Mode(CameraHandle handle, ImageTransferMode* mode, uint32_t size) {
  Record(kOrdGetImageTransferMode, 0, handle, mode, size);
  return Keep(handle, &CameraSlot::transferMode, nullptr, mode, size);
}

extern "C" OLK_INTERFACE_EXPORT uint32_t Set_SoftROI_Parameters(CameraHandle handle,
                                                                const camsdk::SoftROIParameters* parameters,
                                                                uint32_t size) {
  Record(kOrdSetSoftRoiParameters, 0, handle, parameters ? parameters->dwX : 0, parameters ? parameters->dwY : 0, size);
  if (!SlotOf(handle)) return kErrDeviceNotAvailable;
  // Cleared first, so that a shorter record does not leave the tail of an earlier one behind it.
  std::memset(g_control->softRoiRecord, 0, sizeof g_control->softRoiRecord);
  if (parameters) std::memcpy(g_control->softRoiRecord, parameters, std::min<size_t>(size, sizeof g_control->softRoiRecord));
  return 0;
}
