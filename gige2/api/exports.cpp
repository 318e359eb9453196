// The export layer: argument and handle checks, then the module that does
// the work. No export lets an exception out: each runs Guarded.
#define OLK_INTERFACE_EXPORT __attribute__((visibility("default")))
#include "common/interface_api.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "api/camera_settings.h"
#include "api/discovery.h"
#include "api/session_table.h"
#include "core/camera_list.h"
#include "core/error_messages.h"
#include "core/log.h"

using namespace gige2;

namespace {

// Runs body; an exception (no memory, most likely) becomes a failure of the
// export instead of crossing into the caller.
template <class Body>
uint32_t Guarded(const char* function, Body body) {
  // The body's result passes through unchanged. Both handlers fall out of the try block to the
  // common error return below, so an exception always ends as kErrDeviceNotAvailable, with its
  // text only in the log.
  try {
    return body();
  } catch (const std::exception& e) {
    log_print(kLogError, kNoCameraLogId, "%s: %s", function, e.what());
  } catch (...) {
    // Catches whatever is not derived from std::exception; without it such a throw would leave the
    // library.
    log_print(kLogError, kNoCameraLogId, "%s: failed", function);
  }
  return kErrDeviceNotAvailable;
}

uint32_t NullArgument(const char* function, const SessionRef& s, const char* what) {
  // s may be empty, as in Get_Generation_Count, which checks its pointer before any lookup. The
  // message then goes out under kNoCameraLogId.
  log_print(kLogError, s ? s->handle : kNoCameraLogId, "%s: %s is null", function, what);
  return kErrBadArgument;
}

// The record of Set_ and Get_Image_Transfer_Mode must be there and 48 bytes.
uint32_t TransferModeRecordProblem(const char* function, const SessionRef& s, const void* mode,
                                   uint32_t size) {
  if (!mode) return NullArgument(function, s, "record");
  // The size must match exactly; a longer record is refused like a shorter one. s is used without
  // a test here, so callers must pass a session that was found, as the bodies run by WithSession
  // do.
  if (size != sizeof(ImageTransferMode)) {
    log_print(kLogError, s->handle, "%s: wrong size", function);
    return kErrWrongSize;
  }
  return 0;
}

// Runs body(session) for a handle that the lookup finds (and, with
// needAvailable, that is available).
template <class Body>
uint32_t WithSession(const char* function, CameraHandle handle, bool needAvailable, Body body,
                     const char* notAvailable = "device not available") {
  // The lookup runs inside Guarded as well, so its exceptions are caught too. The reference s
  // stays in scope until body has returned. When the lookup finds nothing, body is not run and the
  // code that the lookup left in error is returned.
  return Guarded(function, [&]() -> uint32_t {
    uint32_t error = 0;
    SessionRef s = LookupSession(function, handle, needAvailable, &error, notAvailable);
    return s ? body(s) : error;
  });
}

}  // namespace

OLK_INTERFACE_FN Open_Cam(OpenWord number, CameraHandle* handle) {
  // The same call as Open_Cam_Ext with no parameter record, which is also why failures are logged
  // under that name.
  return Guarded("Open_Cam_Ext", [&] { return OpenCameraExt(number, handle, nullptr); });
}

OLK_INTERFACE_FN Open_Cam_Ext(OpenWord number, CameraHandle* handle, const OpenParams* params) {
  return Guarded("Open_Cam_Ext", [&] { return OpenCameraExt(number, handle, params); });
}

OLK_INTERFACE_FN Close_Cam(CameraHandle* handle) {
  return Guarded("Close_Cam", [&] { return CloseCamera(handle); });
}

OLK_INTERFACE_FN Check_Device_Availability(uint32_t number) {
  return Guarded("Check_Device_Availability", [&] { return CheckDeviceAvailability(number); });
}

OLK_INTERFACE_FN Control_Command(CameraHandle handle, const void* telegram, uint32_t telegramSize,
                                 void* answer, uint32_t answerSize) {
  return WithSession("Control_Command", handle, true, [&](const SessionRef& s) {
    // Pointers are checked inside the body, after the lookup. A call with both a bad handle and a
    // null pointer therefore reports the handle's error, and the null message can name the camera.
    if (!telegram) return NullArgument("Control_Command", s, "telegram");
    if (!answer) return NullArgument("Control_Command", s, "answer");
    return s->ControlCommand(telegram, telegramSize, answer, answerSize, 10);
  });
}

OLK_INTERFACE_FN Set_Timeouts(CameraHandle handle, const TimeoutRecord* timeouts, uint32_t size) {
  return WithSession("Set_Timeouts", handle, true, [&](const SessionRef& s) {
    if (!timeouts) return NullArgument("Set_Timeouts", s, "record");
    // The caller's record may be as short as the size it gives.
    TimeoutRecord record{};
    // Copies no more than the caller provides and no more than the record holds; what is not
    // covered stays zero. With size 8 the command and image timeouts arrive and the transfer
    // timeout is 0. The original size is passed on, because SetTimeouts uses it to tell a missing
    // field from one that is really 0.
    std::memcpy(&record, timeouts, std::min<size_t>(size, sizeof record));
    return SetTimeouts(*s, record, size);
  });
}

OLK_INTERFACE_FN Get_Generation_Count(CameraHandle handle, uint32_t* count) {
  // Checked ahead of the lookup because the count is set to 0 before the handle is known to be
  // good. A caller with a bad handle thus reads 0 and not an old value.
  if (!count) return NullArgument("Get_Generation_Count", nullptr, "count pointer");
  *count = 0;
  // The camera need not be available; a handle that the lookup finds is enough.
  return WithSession("Get_Generation_Count", handle, false, [&](const SessionRef& s) {
    *count = static_cast<uint32_t>(Generation(s->m_bZORBCam_Nr));
    return 0u;
  });
}

OLK_INTERFACE_FN Get_Image_Queued(CameraHandle handle, uint32_t timeoutMs, int32_t segment,
                                  int32_t firstImage, int32_t lastImage, int32_t mode, void* buffer,
                                  uint32_t bufferSize) {
  return WithSession(
      "Get_Image_Queued", handle, true,
      [&](const SessionRef& s) {
        // Only the buffer pointer is checked here; image numbers, mode and bufferSize go on to the
        // session as given.
        if (!buffer) return NullArgument("Get_Image_Queued", s, "buffer");
        return s->GetImageQueued(timeoutMs, segment, firstImage, lastImage, mode, buffer, bufferSize);
      },
      "device not avaiable");
}

OLK_INTERFACE_FN Set_Image_Buffer(CameraHandle handle, uintptr_t event, int32_t segment,
                                  int32_t firstImage, int32_t lastImage, int32_t mode, void* buffer,
                                  uint32_t bufferSize, uint32_t* status) {
  // The return type is spelled out because the body returns error constants next to call results,
  // and deduction would demand one identical type for all of them.
  return WithSession("Set_Image_Buffer", handle, true, [&](const SessionRef& s) -> uint32_t {
    // A zero event and a null buffer share one message and one error code.
    if (!event || !buffer) {
      log_print(kLogError, s->handle, "Set_Image_Buffer: Wrong Handle for hEvent");
      return kErrBadArgument;
    }
    if (!status) return NullArgument("Set_Image_Buffer", s, "status pointer");
    // A request names one image, so a nonzero first number must equal the last: 5 and 5 pass, 5
    // and 6 are refused. With firstImage 0 the last number is not compared, so 0 and 3 pass this
    // test.
    if (firstImage != 0 && firstImage != lastImage) {
      log_print(kLogError, s->handle, "Set_Image_Buffer: Wrong values start must be equal to end");
      return kErrBadArgument;
    }
    // The request is built by position, so the order of these values must follow the member order
    // of the type that SetImageBuffer takes.
    return s->SetImageBuffer({event, segment, firstImage, lastImage, mode, buffer, bufferSize, status});
  });
}

OLK_INTERFACE_FN Cancel_Images(CameraHandle handle) {
  // Logged before the lookup, so that the call leaves a trace even when the handle is refused.
  log_print(kLogImage, kNoCameraLogId, " ");
  log_print(kLogImage, kNoCameraLogId, "Cancel_Images - !!!!!!! begin !!!!!!!");
  // Works without the availability check, so that queued images can still be cancelled when the
  // camera no longer counts as available.
  return WithSession("Cancel_Images", handle, false, [&](const SessionRef& s) { return s->CancelImages(); });
}

OLK_INTERFACE_FN Get_Pending_Buffer(CameraHandle handle, uint32_t* count) {
  return WithSession("Get_Pending_Buffer", handle, true, [&](const SessionRef& s) {
    if (!count) return NullArgument("Get_Pending_Buffer", s, "count pointer");
    *count = s->PendingBuffers();
    log_print(kLogImage, s->handle, "Get_Pending_Buffer: %d", static_cast<int>(*count));
    // The u suffix matters: both returns of the lambda must have the same type, and a plain 0
    // would be an int next to the uint32_t of NullArgument.
    return 0u;
  });
}

OLK_INTERFACE_FN Get_Transfer_Parameters(CameraHandle handle, TransferParametersGigE* parameters,
                                         uint32_t size) {
  return WithSession("Get_Transfer_Parameters", handle, true, [&](const SessionRef& s) {
    if (!parameters) return NullArgument("Get_Transfer_Parameters", s, "record");
    // size, not the parameter's type, decides how much is written. A caller that passes 36 gets
    // the extended record and must provide that much room behind the pointer.
    return GetTransferParameters(*s, parameters, size);
  });
}

OLK_INTERFACE_FN Set_Transfer_Parameters(CameraHandle handle, const TransferParametersGigE* parameters,
                                         uint32_t size) {
  return WithSession("Set_Transfer_Parameters", handle, true, [&](const SessionRef& s) {
    if (!parameters) return NullArgument("Set_Transfer_Parameters", s, "record");
    // The record is handed on by reference before its size has been checked; SetTransferParameters
    // compares size first and reads no field if it differs.
    return SetTransferParameters(*s, *parameters, size);
  });
}

OLK_INTERFACE_FN Set_Image_Parameters(CameraHandle handle, const ImageParameters* parameters,
                                      uint32_t size) {
  return WithSession("Set_Image_Parameters", handle, true, [&](const SessionRef& s) {
    if (!parameters) return NullArgument("Set_Image_Parameters", s, "record");
    // As above, SetImageParameters tests the size before it reads width or height.
    return SetImageParameters(*s, *parameters, size);
  });
}

OLK_INTERFACE_FN Set_Image_Transfer_Mode(CameraHandle handle, const ImageTransferMode* mode, uint32_t size) {
  // A null handle is answered at once, without the lookup.
  if (!handle) return kErrDeviceNotAvailable;
  return WithSession("Set_Image_Transfer_Mode", handle, true, [&](const SessionRef& s) {
    const uint32_t problem = TransferModeRecordProblem("Set_Image_Transfer_Mode", s, mode, size);
    // The record is dereferenced only when the check has returned 0, so a null mode never reaches
    // the session call.
    return problem ? problem : s->SetImageTransferMode(*mode);
  });
}

OLK_INTERFACE_FN Get_Image_Transfer_Mode(CameraHandle handle, ImageTransferMode* mode, uint32_t size) {
  // The same early answer for a null handle as in Set_Image_Transfer_Mode.
  if (!handle) return kErrDeviceNotAvailable;
  return WithSession("Get_Image_Transfer_Mode", handle, true, [&](const SessionRef& s) {
    const uint32_t problem = TransferModeRecordProblem("Get_Image_Transfer_Mode", s, mode, size);
    // The record is written only after it has passed the check, and GetImageTransferMode fills it
    // only if the camera's block could be read.
    return problem ? problem : GetImageTransferMode(*s, mode);
  });
}

OLK_INTERFACE_FN Enable_Error_Messages(uint32_t flags, ErrorMessageCallback callback) {
  // Takes no handle: flags and callback are not bound to a session by this call.
  return Guarded("Enable_Error_Messages", [&] {
    EnableErrorMessages(flags, callback);
    return 0u;
  });
}

OLK_INTERFACE_FN Enable_Message_Log(uint32_t mode, const char* fileName) {
  // The result of message_log_enable is the export's result, unlike the call above, which reports
  // 0 unless something is thrown.
  return Guarded("Enable_Message_Log", [&] { return message_log_enable(mode, fileName); });
}

// A plain atomic read with no handle, so the caller cannot tell from this call which camera the
// value belongs to.
OLK_INTERFACE_FN Get_Camera_Error() { return g_lastCameraError.load(); }

OLK_INTERFACE_FN Driver_Status_Info(CameraHandle handle) {
  // Serves as a handle check: 0 for a handle that the lookup finds, otherwise the lookup's error.
  // Availability is not asked for.
  return WithSession("Driver_Status_Info", handle, false, [](const SessionRef&) { return 0u; });
}

// Driver information and traces belong to the first-generation driver; this
// library has nothing to report.
OLK_INTERFACE_FN Get_Byterate_Data(CameraHandle) { return 0; }
// This and the exports below answer 0 for every handle, valid or not, because no lookup takes
// place.
OLK_INTERFACE_FN Set_Driver_Event(CameraHandle, uintptr_t) { return 0; }
OLK_INTERFACE_FN Camera_Debug_Info(CameraHandle) { return 0; }
// The buffer and size pointers are neither read nor written, so null is accepted and the caller's
// memory keeps its contents.
OLK_INTERFACE_FN Save_Protocol(CameraHandle, void*, uint32_t*) { return 0; }
OLK_INTERFACE_FN Set_Protocol(CameraHandle, uint32_t, uint32_t*) { return 0; }
// The result 0 does not mean that a value was delivered: both output words stay as the caller left
// them, so they should be initialized before the call.
OLK_INTERFACE_FN Get_Protocol(CameraHandle, uint32_t*, uint32_t*) { return 0; }
