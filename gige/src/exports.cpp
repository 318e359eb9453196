// The export layer: each function checks what it must and hands the call to
// the dispatcher or, for a camera handle, to the library that opened it.
#define OLK_INTERFACE_EXPORT __attribute__((visibility("default")))
#include "common/interface_api.h"

#include <exception>

#include "dispatcher.h"

using namespace gige2;
using gige::EntryPoints;
using gige::TheDispatcher;

namespace {

// Runs body; an exception (no memory, most likely) becomes result instead of
// crossing into the caller.
template <class Body>
uint32_t Guarded(uint32_t result, Body body) {
  // Only the return value is replaced: whatever body changed before it threw stays changed. Both
  // handlers are empty, so control falls through to the last return.
  try {
    return body();
  } catch (const std::exception&) {
  } catch (...) {
  }
  return result;
}

// Calls the entry point Entry (a member of EntryPoints) of the library that
// opened the camera of handle, with the caller's arguments unchanged.
template <auto Entry, class... Args>
uint32_t ByHandle(CameraHandle handle, Args... args) {
  // Looked up on each call, because a handle value can change owner: once its camera is closed,
  // the other library may hand out the same value for a new one.
  const EntryPoints* owner = TheDispatcher().OwnerOf(handle);
  // Covers a null handle and that of a closed camera; no library is called for them.
  if (!owner) return kErrDeviceNotAvailable;
  // Entry points to a data member, so owner->*Entry reads the bound function pointer; the
  // parentheses are needed because a call binds tighter than ->*. A library that lacks one of the
  // names is not used, hence no null check.
  return (owner->*Entry)(handle, args...);
}

}  // namespace

// The libraries are reached through their Open_Cam_Ext here too, with null parameters.
OLK_INTERFACE_FN Open_Cam(OpenWord number, CameraHandle* handle) {
  return Guarded(kErrInvalidCameraNumber,
                 [&] { return TheDispatcher().OpenCamExt(number, handle, nullptr); });
}

// The dispatcher refuses numbers from 20 up with kErrDeviceNotAvailable and sets the caller's
// handle to null. Neither this nor a null handle pointer loads a library.
OLK_INTERFACE_FN Open_Cam_Ext(OpenWord number, CameraHandle* handle, const OpenParams* params) {
  return Guarded(kErrInvalidCameraNumber,
                 [&] { return TheDispatcher().OpenCamExt(number, handle, params); });
}

// Takes the handle's address, since the owning library may clear it. After a failed close the
// camera keeps its slot and the close can be tried again.
OLK_INTERFACE_FN Close_Cam(CameraHandle* handle) {
  return Guarded(kErrDeviceNotAvailable, [&] { return TheDispatcher().CloseCam(handle); });
}

// Takes a camera number, not a handle: an open slot is asked of its owner, a free one of the
// loaded libraries in turn. Before the first open none is loaded and the answer is
// kErrDeviceNotAvailable.
OLK_INTERFACE_FN Check_Device_Availability(uint32_t number) {
  return Guarded(kErrDeviceNotAvailable,
                 [&] { return TheDispatcher().CheckDeviceAvailability(number); });
}

// ---------------------------------------------------------------- by handle

OLK_INTERFACE_FN Control_Command(CameraHandle handle, const void* telegram, uint32_t telegramSize,
                                 void* answer, uint32_t answerSize) {
  return ByHandle<&EntryPoints::Control_Command>(handle, telegram, telegramSize, answer, answerSize);
}

OLK_INTERFACE_FN Set_Timeouts(CameraHandle handle, const TimeoutRecord* timeouts, uint32_t size) {
  return ByHandle<&EntryPoints::Set_Timeouts>(handle, timeouts, size);
}

OLK_INTERFACE_FN Get_Generation_Count(CameraHandle handle, uint32_t* count) {
  return ByHandle<&EntryPoints::Get_Generation_Count>(handle, count);
}

OLK_INTERFACE_FN Get_Image_Queued(CameraHandle handle, uint32_t timeoutMs, int32_t segment,
                                  int32_t firstImage, int32_t lastImage, int32_t mode, void* buffer,
                                  uint32_t bufferSize) {
  return ByHandle<&EntryPoints::Get_Image_Queued>(handle, timeoutMs, segment, firstImage, lastImage,
                                                  mode, buffer, bufferSize);
}

OLK_INTERFACE_FN Set_Image_Buffer(CameraHandle handle, uintptr_t event, int32_t segment,
                                  int32_t firstImage, int32_t lastImage, int32_t mode, void* buffer,
                                  uint32_t bufferSize, uint32_t* status) {
  return ByHandle<&EntryPoints::Set_Image_Buffer>(handle, event, segment, firstImage, lastImage,
                                                  mode, buffer, bufferSize, status);
}

OLK_INTERFACE_FN Cancel_Images(CameraHandle handle) {
  return ByHandle<&EntryPoints::Cancel_Images>(handle);
}

OLK_INTERFACE_FN Get_Pending_Buffer(CameraHandle handle, uint32_t* count) {
  return ByHandle<&EntryPoints::Get_Pending_Buffer>(handle, count);
}

// The size is passed on as given, not compared with the structure here; judging it is left to the
// library.
OLK_INTERFACE_FN Get_Transfer_Parameters(CameraHandle handle, TransferParametersGigE* parameters,
                                         uint32_t size) {
  return ByHandle<&EntryPoints::Get_Transfer_Parameters>(handle, parameters, size);
}

OLK_INTERFACE_FN Set_Transfer_Parameters(CameraHandle handle,
                                         const TransferParametersGigE* parameters, uint32_t size) {
  return ByHandle<&EntryPoints::Set_Transfer_Parameters>(handle, parameters, size);
}

OLK_INTERFACE_FN Set_Image_Parameters(CameraHandle handle, const ImageParameters* parameters,
                                      uint32_t size) {
  return ByHandle<&EntryPoints::Set_Image_Parameters>(handle, parameters, size);
}

OLK_INTERFACE_FN Set_Image_Transfer_Mode(CameraHandle handle, const ImageTransferMode* mode,
                                         uint32_t size) {
  return ByHandle<&EntryPoints::Set_Image_Transfer_Mode>(handle, mode, size);
}

OLK_INTERFACE_FN Get_Image_Transfer_Mode(CameraHandle handle, ImageTransferMode* mode,
                                         uint32_t size) {
  return ByHandle<&EntryPoints::Get_Image_Transfer_Mode>(handle, mode, size);
}

// ---------------------------------------------------------------- to both libraries

OLK_INTERFACE_FN Enable_Error_Messages(uint32_t flags, ErrorMessageCallback callback) {
  TheDispatcher().EnableErrorMessages(flags, callback);
  return 0;
}

// The libraries' results are ORed: 0 from one and 0x80000001 from the other give 0x80000001.
OLK_INTERFACE_FN Enable_Message_Log(uint32_t mode, const char* fileName) {
  return TheDispatcher().EnableMessageLog(mode, fileName);
}

// 0x80001000 from one library and 0x00000101 from the other come back as 0x80001101; with none
// loaded the result is 0.
OLK_INTERFACE_FN Get_Camera_Error() { return TheDispatcher().GetCameraError(); }

// ---------------------------------------------------------------- not forwarded

OLK_INTERFACE_FN Driver_Status_Info(CameraHandle) { return 0; }
// The handle is not looked up, so 0 does not mean that its camera is open. The name must stay
// exported, because InterfaceLibrary::Load rejects a library that lacks it.
OLK_INTERFACE_FN Get_Byterate_Data(CameraHandle) { return 0; }
OLK_INTERFACE_FN Set_Driver_Event(CameraHandle, uintptr_t) { return 0; }
OLK_INTERFACE_FN Camera_Debug_Info(CameraHandle) { return 0; }
// Nothing is written through either pointer, so the caller's memory keeps its contents.
OLK_INTERFACE_FN Save_Protocol(CameraHandle, void*, uint32_t*) { return 0; }
OLK_INTERFACE_FN Set_Protocol(CameraHandle, uint32_t, uint32_t*) { return 0; }
OLK_INTERFACE_FN Get_Protocol(CameraHandle, uint32_t*, uint32_t*) { return 0; }
