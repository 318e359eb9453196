// A test double of a generation library (built as VX3_GigE2 with
// GIGE_DOUBLE_LIBRARY=1, as VX3_GigE1 with 0): the 26 functions of the
// interface-library API with the results that the dispatcher relies on,
// driven and watched through the tests' control block. Every call is
// recorded there with its arguments.
#define OLK_INTERFACE_EXPORT __attribute__((visibility("default")))
#include "common/interface_api.h"

#include <type_traits>

#include "double_control.h"
#include "os/module.h"
#include "os/testing.h"

using namespace gige2;
using namespace gigetest;

namespace {

// Calls are answered from settings in the shared control block, without any camera behind them. An
// export records its arguments first and then picks its result. The handles array is the only
// state of open cameras: Open_Cam_Ext fills a slot, Close_Cam empties it, and ForCamera looks
// handles up in it. The module's attach must map the block before any export runs, since Me() and
// Record use g_control unchecked; its detach reports and clears the slots, then unmaps.
constexpr uint32_t kMe = GIGE_DOUBLE_LIBRARY;
constexpr bool kGen2Double = kMe == kGen2;
// Camera numbers the library accepts: VX3_GigE2 0..31, VX3_GigE1 0..47.
constexpr uint32_t kNumbers = kGen2Double ? 32 : 48;

os::DoubleControlBlock<DoubleControl> g_control;

// Refers straight into the shared block, so the test sees each write and the values outlast this
// double. Usable only between attach and detach.
DoubleLibrary& Me() { return g_control->library[kMe]; }

// Brings every argument to 64 bits so that calls of different signatures share one args array. An
// int32_t of -1 becomes 0xFFFFFFFFFFFFFFFF, a uint32_t of 0xFFFFFFFF stays 0x00000000FFFFFFFF.
// Pointers keep only their address, not what they point to.
template <class T>
uint64_t Widen(T value) {
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<uintptr_t>(value);
  } else if constexpr (std::is_signed_v<T>) {
    return static_cast<uint64_t>(static_cast<int64_t>(value));
  } else {
    return static_cast<uint64_t>(value);
  }
}

template <class... Args>
void Record(uint16_t ordinal, Args... args) {
  // The count goes on when the array is full: the 257th call is counted but not stored.
  const uint32_t i = g_control->callCount++;
  if (i >= kMaxCalls) return;
  DoubleCall& call = g_control->calls[i];
  // The empty braces zero all nine args, so those a shorter call does not use read as 0.
  call = DoubleCall{kMe, ordinal, {}};
  // The leading 0 keeps the array from being empty for a call without arguments, such as
  // Get_Camera_Error; hence the loop starts at 1. Set_Image_Buffer fills all nine args, so a
  // longer call would need a larger DoubleCall.
  const uint64_t values[] = {0, Widen(args)...};
  for (size_t k = 1; k < sizeof values / sizeof values[0]; ++k) call.args[k - 1] = values[k];
}

int NumberOf(CameraHandle handle) {
  // Closed slots hold 0, so a null handle would otherwise match the first of them.
  if (!handle) return -1;
  for (uint32_t n = 0; n < kDoubleNumbers; ++n)
    if (Me().handles[n] == reinterpret_cast<uintptr_t>(handle)) return static_cast<int>(n);
  return -1;
}

uintptr_t NewHandle() {
  DoubleLibrary& me = Me();
  // The test's preset is used up by one open and is not compared with the handles in use.
  if (me.nextHandle) {
    const uintptr_t h = me.nextHandle;
    me.nextHandle = 0;
    return h;
  }
  // By default VX3_GigE1 hands out 0x10010 first and VX3_GigE2 0x20010, so a handle shows which
  // double gave it.
  const uintptr_t base = me.handleBase ? me.handleBase : 0x10000 * (kMe + 1);
  // Takes the lowest free handle: with base + 16 and base + 48 open, the next is base + 32. At
  // most 48 slots can be taken, so the search ends by k = 49.
  for (uintptr_t k = 1;; ++k) {
    const uintptr_t h = base + 16 * k;
    if (NumberOf(reinterpret_cast<CameraHandle>(h)) < 0) return h;
  }
}

// A handle-taking call: the test's result for a camera it knows.
template <class... Args>
uint32_t ForCamera(uint16_t ordinal, CameraHandle handle, Args... args) {
  Record(ordinal, handle, args...);
  // A null, closed or foreign handle fails whatever callResult says. Pointers are recorded but
  // never followed, so output parameters keep the caller's values.
  return NumberOf(handle) < 0 ? kErrDeviceNotAvailable : Me().callResult;
}

void OnModuleEvent(os::ModuleEvent event) {
  if (event == os::ModuleEvent::ProcessAttach) {
    // Has to come first, as Me() reads through the mapping.
    g_control.Attach(kControlName);
    ++Me().loads;
    Me().loaded = 1;
    return;
  }
  // Counted before the slots are cleared, or openAtUnload would always be 0.
  uint32_t open = 0;
  for (uintptr_t h : Me().handles) open += h != 0;
  Me().openAtUnload = open;
  // The library closes what the process left open.
  for (uintptr_t& h : Me().handles) h = 0;
  // Must precede Detach, after which the block can no longer be reached from here.
  Me().loaded = 0;
  g_control.Detach();
}

}  // namespace

OS_LIBRARY_ENTRY(OnModuleEvent)

OLK_INTERFACE_FN Open_Cam_Ext(OpenWord number, CameraHandle* handle, const OpenParams* params) {
  // Recorded ahead of the checks, so refused opens show up too. The second argument is the address
  // of the caller's variable, not the handle in it.
  Record(kOrdOpenCamExt, number, handle, params);
  if (!handle) return kErrBadArgument;
  // Numbers 32 to 47 are refused by VX3_GigE2 alone. The check also keeps the slot index and the
  // shift below in range.
  if (number >= kNumbers) {
    *handle = nullptr;
    return kErrInvalidCameraNumber;
  }
  DoubleLibrary& me = Me();
  const CameraHandle open = reinterpret_cast<CameraHandle>(me.handles[number]);
  // VX3_GigE2 takes a handle given as a re-open of that camera.
  if (kGen2Double && *handle) return *handle == open && open ? 0 : kErrHandleMismatch;
  // The cameras mask is not asked, so an open camera can be re-opened after the test has cleared
  // its bit.
  if (open) {  // a re-open
    *handle = open;
    return 0;
  }
  // Tests one bit: with cameras = 0b10, number 1 opens and number 0 fails.
  if (!(me.cameras >> number & 1)) {
    // VX3_GigE1 leaves the caller's handle as it was here, though it nulls it for a number out of
    // range.
    if (kGen2Double) *handle = nullptr;
    return me.openFailure ? me.openFailure : kErrInvalidCameraNumber;
  }
  me.handles[number] = NewHandle();
  *handle = reinterpret_cast<CameraHandle>(me.handles[number]);
  return 0;
}

// Shows up in the record as Open_Cam_Ext with null params; no separate ordinal is written.
OLK_INTERFACE_FN Open_Cam(OpenWord number, CameraHandle* handle) {
  return Open_Cam_Ext(number, handle, nullptr);
}

OLK_INTERFACE_FN Close_Cam(CameraHandle* handle) {
  // Keeps both the variable's address and the handle in it, as the handle may be cleared below.
  Record(kOrdCloseCam, handle, handle ? *handle : nullptr);
  if (!handle) return kErrBadArgument;
  if (!kGen2Double && !*handle) return 0;  // "driver was closed before"
  // For VX3_GigE2 a null handle ends up here and gives kErrDeviceNotAvailable, where VX3_GigE1 has
  // already returned 0.
  const int n = NumberOf(*handle);
  if (n < 0) return kErrDeviceNotAvailable;
  // Checked before the slot is emptied, so the handle stays valid and the close can be tried
  // again.
  if (Me().closeFailure) return Me().closeFailure;
  Me().handles[n] = 0;
  if (kGen2Double) *handle = nullptr;  // VX3_GigE1 leaves the caller's handle
  return 0;
}

OLK_INTERFACE_FN Check_Device_Availability(uint32_t number) {
  Record(kOrdCheckDeviceAvailability, number);
  if (number >= kNumbers) {
    // VX3_GigE1 would index its device list with it.
    ++Me().badNumbers;
    return kErrDeviceNotAvailable;
  }
  // An open camera counts as available even when its bit in cameras is 0.
  return (Me().cameras >> number & 1) || Me().handles[number] ? 0 : kErrDeviceNotAvailable;
}

OLK_INTERFACE_FN Control_Command(CameraHandle handle, const void* telegram, uint32_t telegramSize,
                                 void* answer, uint32_t answerSize) {
  return ForCamera(kOrdControlCommand, handle, telegram, telegramSize, answer, answerSize);
}

OLK_INTERFACE_FN Set_Timeouts(CameraHandle handle, const TimeoutRecord* timeouts, uint32_t size) {
  return ForCamera(kOrdSetTimeouts, handle, timeouts, size);
}

OLK_INTERFACE_FN Get_Generation_Count(CameraHandle handle, uint32_t* count) {
  return ForCamera(kOrdGetGenerationCount, handle, count);
}

OLK_INTERFACE_FN Get_Image_Queued(CameraHandle handle, uint32_t timeoutMs, int32_t segment,
                                  int32_t firstImage, int32_t lastImage, int32_t mode, void* buffer,
                                  uint32_t bufferSize) {
  return ForCamera(kOrdGetImageQueued, handle, timeoutMs, segment, firstImage, lastImage, mode,
                   buffer, bufferSize);
}

OLK_INTERFACE_FN Set_Image_Buffer(CameraHandle handle, uintptr_t event, int32_t segment,
                                  int32_t firstImage, int32_t lastImage, int32_t mode, void* buffer,
                                  uint32_t bufferSize, uint32_t* status) {
  // No image is delivered: event is not signalled, and buffer and status are not written, even
  // when callResult is 0.
  return ForCamera(kOrdSetImageBuffer, handle, event, segment, firstImage, lastImage, mode, buffer,
                   bufferSize, status);
}

OLK_INTERFACE_FN Cancel_Images(CameraHandle handle) {
  return ForCamera(kOrdCancelImages, handle);
}

OLK_INTERFACE_FN Get_Pending_Buffer(CameraHandle handle, uint32_t* count) {
  return ForCamera(kOrdGetPendingBuffer, handle, count);
}

OLK_INTERFACE_FN Get_Transfer_Parameters(CameraHandle handle, TransferParametersGigE* parameters,
                                         uint32_t size) {
  return ForCamera(kOrdGetTransferParameters, handle, parameters, size);
}

OLK_INTERFACE_FN Set_Transfer_Parameters(CameraHandle handle,
                                         const TransferParametersGigE* parameters, uint32_t size) {
  return ForCamera(kOrdSetTransferParameters, handle, parameters, size);
}

OLK_INTERFACE_FN Set_Image_Parameters(CameraHandle handle, const ImageParameters* parameters,
                                      uint32_t size) {
  return ForCamera(kOrdSetImageParameters, handle, parameters, size);
}

OLK_INTERFACE_FN Set_Image_Transfer_Mode(CameraHandle handle, const ImageTransferMode* mode,
                                         uint32_t size) {
  return ForCamera(kOrdSetImageTransferMode, handle, mode, size);
}

OLK_INTERFACE_FN Get_Image_Transfer_Mode(CameraHandle handle, ImageTransferMode* mode,
                                         uint32_t size) {
  return ForCamera(kOrdGetImageTransferMode, handle, mode, size);
}

OLK_INTERFACE_FN Enable_Error_Messages(uint32_t flags, ErrorMessageCallback callback) {
  // The callback is recorded as an address and never called.
  Record(kOrdEnableErrorMessages, flags, callback);
  return 0;
}

OLK_INTERFACE_FN Enable_Message_Log(uint32_t mode, const char* fileName) {
  // Only the address of fileName is kept, so a test can compare the pointer but not rely on the
  // text later.
  Record(kOrdEnableMessageLog, mode, fileName);
  return Me().messageLogResult;
}

OLK_INTERFACE_FN Get_Camera_Error() {
  Record(kOrdGetCameraError);
  return Me().cameraError;
}

// No operation in both generation libraries; recorded, so that a test sees
// that the dispatcher does not forward them.
OLK_INTERFACE_FN Driver_Status_Info(CameraHandle handle) {
  // Unlike the calls through ForCamera, this one and those below do not look the handle up: null
  // or unknown handles also get 0.
  Record(kOrdDriverStatusInfo, handle);
  return 0;
}
OLK_INTERFACE_FN Get_Byterate_Data(CameraHandle handle) {
  Record(kOrdGetByterateData, handle);
  return 0;
}
OLK_INTERFACE_FN Set_Driver_Event(CameraHandle handle, uintptr_t event) {
  Record(kOrdSetDriverEvent, handle, event);
  return 0;
}
OLK_INTERFACE_FN Camera_Debug_Info(CameraHandle handle) {
  Record(kOrdCameraDebugInfo, handle);
  return 0;
}
OLK_INTERFACE_FN Save_Protocol(CameraHandle handle, void* unused, uint32_t* length) {
  Record(kOrdSaveProtocol, handle, unused, length);
  return 0;
}
OLK_INTERFACE_FN Set_Protocol(CameraHandle handle, uint32_t mask, uint32_t* length) {
  Record(kOrdSetProtocol, handle, mask, length);
  return 0;
}
OLK_INTERFACE_FN Get_Protocol(CameraHandle handle, uint32_t* mask, uint32_t* length) {
  Record(kOrdGetProtocol, handle, mask, length);
  return 0;
}
