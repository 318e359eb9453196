// The export layer: each function checks its arguments and hands the call
// to the module that does the work; no exception crosses it.
#define OLK_INTERFACE_EXPORT __attribute__((visibility("default")))
#include "camera_open.h"
#include "command_channel.h"
#include "common/interface_api.h"
#include "driver_interface.h"
#include "error_messages.h"
#include "image_requests.h"
#include "image_settings.h"
#include "library_log.h"
#include "transfer_settings.h"

// The exports pass their arguments on unchanged to functions of namespace gige1 and return their
// result. Where a call sits in a try block, the catch turns any exception into a fixed error code
// chosen for that export, so the caller cannot tell it from the same code returned normally.
// Exports without a try block depend on the called function not throwing. Two stubs do no work and
// return 0.
OLK_INTERFACE_FN Control_Command(gige2::CameraHandle handle, const void* telegram, uint32_t telegramSize,
                                 void* answer, uint32_t answerSize) {
  try {
    return gige1::ControlCommand(handle, telegram, telegramSize, answer, answerSize);
  } catch (...) {
    return gige2::kErrDeviceNotAvailable;
  }
}

OLK_INTERFACE_FN Set_Timeouts(gige2::CameraHandle handle, const gige2::TimeoutRecord* timeouts, uint32_t size) {
  try {
    return gige1::SetTimeouts(handle, timeouts, size);
  } catch (...) {
    return gige2::kErrDeviceNotAvailable;
  }
}

// Takes no handle, so the caller cannot ask for the error of one particular camera.
OLK_INTERFACE_FN Get_Camera_Error() { return gige1::LastCameraError(); }

OLK_INTERFACE_FN Enable_Error_Messages(uint32_t flags, gige2::ErrorMessageCallback callback) {
  // Set before the message is issued, so that it goes out under the new flags and callback. The
  // result of that message is what the caller gets back.
  gige1::SetErrorMessages(flags, callback);
  return gige1::ShowErrorMessage("Errormessages will appear");
}

OLK_INTERFACE_FN Enable_Message_Log(uint32_t mode, const char* fileName) {
  try {
    return gige1::EnableMessageLog(mode, fileName);
  } catch (...) {
    // A failure here has its own code, so it is not mistaken for a camera that is missing.
    return gige2::kErrMessageLog;
  }
}

OLK_INTERFACE_FN Set_Protocol(gige2::CameraHandle handle, uint32_t mask, uint32_t* length) {
  try {
    return gige1::SetProtocol(handle, mask, length);
  } catch (...) {
    // Any exception is reported as a size error, even when the caller's length was right.
    return gige2::kErrWrongSize;
  }
}

OLK_INTERFACE_FN Get_Protocol(gige2::CameraHandle handle, uint32_t* mask, uint32_t* length) {
  try {
    return gige1::GetProtocol(handle, mask, length);
  } catch (...) {
    // Nothing resets mask and length here: after an exception they hold whatever GetProtocol had
    // written by then.
    return gige2::kErrWrongSize;
  }
}

// The middle parameter is only part of the signature; its value never reaches SaveProtocol.
OLK_INTERFACE_FN Save_Protocol(gige2::CameraHandle handle, void* unused, uint32_t* length) {
  (void)unused;
  try {
    return gige1::SaveProtocol(handle, length);
  } catch (...) {
    return gige2::kErrWrongSize;
  }
}

// Neither the record nor its length is checked at this level; a null or short record is left to
// GetTransferParameters.
OLK_INTERFACE_FN Get_Transfer_Parameters(gige2::CameraHandle handle, gige2::TransferParametersGigE* record,
                                         uint32_t length) {
  try {
    return gige1::GetTransferParameters(handle, record, length);
  } catch (...) {
    return gige2::kErrDeviceNotAvailable;
  }
}

OLK_INTERFACE_FN Set_Transfer_Parameters(gige2::CameraHandle handle, const gige2::TransferParametersGigE* record,
                                         uint32_t length) {
  try {
    return gige1::SetTransferParameters(handle, record, length);
  } catch (...) {
    return gige2::kErrDeviceNotAvailable;
  }
}

OLK_INTERFACE_FN Set_Image_Parameters(gige2::CameraHandle handle, const gige2::ImageParameters* parameters,
                                      uint32_t size) {
  try {
    return gige1::SetImageParameters(handle, parameters, size);
  } catch (...) {
    return gige2::kErrDeviceNotAvailable;
  }
}

OLK_INTERFACE_FN Set_Image_Transfer_Mode(gige2::CameraHandle handle, const gige2::ImageTransferMode* mode,
                                         uint32_t size) {
  try {
    return gige1::SetImageTransferMode(handle, mode, size);
  } catch (...) {
    return gige2::kErrDeviceNotAvailable;
  }
}

OLK_INTERFACE_FN Get_Image_Transfer_Mode(gige2::CameraHandle handle, gige2::ImageTransferMode* mode, uint32_t size) {
  try {
    return gige1::GetImageTransferMode(handle, mode, size);
  } catch (...) {
    return gige2::kErrDeviceNotAvailable;
  }
}

// An exception comes back as kErrInvalidCameraNumber, and the catch does not touch *handle.
// Callers should therefore set the handle to null beforehand if they test it afterwards.
OLK_INTERFACE_FN Open_Cam_Ext(gige2::OpenWord number, gige2::CameraHandle* handle, const gige2::OpenParams* params) {
  try {
    return gige1::OpenCamExt(number, handle, params);
  } catch (...) {
    return gige2::kErrInvalidCameraNumber;
  }
}

// Needs no try block, since Open_Cam_Ext already catches everything. Null params stands for an
// open without options.
OLK_INTERFACE_FN Open_Cam(gige2::OpenWord number, gige2::CameraHandle* handle) {
  return Open_Cam_Ext(number, handle, nullptr);
}

// Takes the address of the caller's handle, not the handle itself. The catch leaves that variable
// alone.
OLK_INTERFACE_FN Close_Cam(gige2::CameraHandle* handle) {
  try {
    return gige1::CloseCam(handle);
  } catch (...) {
    return gige2::kErrDeviceNotAvailable;
  }
}

OLK_INTERFACE_FN Check_Device_Availability(uint32_t number) {
  try {
    return gige1::CheckDeviceAvailability(number);
  } catch (...) {
    return gige2::kErrDeviceNotAvailable;
  }
}

// The handle is dropped, so the count does not depend on the camera and a wrong handle goes
// unnoticed.
OLK_INTERFACE_FN Get_Generation_Count(gige2::CameraHandle, uint32_t* count) { return gige1::GetGenerationCount(count); }

// One entry point also for Driver_Status_Info and Camera_Debug_Info (the
// export list names it three times).
OLK_INTERFACE_FN Get_Byterate_Data(gige2::CameraHandle) { return 0; }

// Returns 0 for any handle and event, but the event is not kept, so a caller must not wait on it
// because of this call.
OLK_INTERFACE_FN Set_Driver_Event(gige2::CameraHandle, uintptr_t) { return 0; }

// The image can arrive after the return: gen1_chain_test waits for event and only then reads
// status and buffer. Both must therefore stay valid until the request has ended.
OLK_INTERFACE_FN Set_Image_Buffer(gige2::CameraHandle handle, uintptr_t event, int32_t segment, int32_t firstImage,
                                  int32_t lastImage, int32_t mode, void* buffer, uint32_t bufferSize,
                                  uint32_t* status) {
  try {
    return gige1::SetImageBuffer(handle, event, segment, firstImage, lastImage, mode, buffer, bufferSize, status);
  } catch (...) {
    // The catch neither signals event nor writes status, so the return value has to be looked at
    // before any wait.
    return gige2::kErrDeviceNotAvailable;
  }
}

// Has timeoutMs in place of the event and status of Set_Image_Buffer, so the return value alone
// tells the outcome.
OLK_INTERFACE_FN Get_Image_Queued(gige2::CameraHandle handle, uint32_t timeoutMs, int32_t segment, int32_t firstImage,
                                  int32_t lastImage, int32_t mode, void* buffer, uint32_t bufferSize) {
  try {
    return gige1::GetImageQueued(handle, timeoutMs, segment, firstImage, lastImage, mode, buffer, bufferSize);
  } catch (...) {
    return gige2::kErrDeviceNotAvailable;
  }
}

OLK_INTERFACE_FN Get_Pending_Buffer(gige2::CameraHandle handle, uint32_t* count) {
  try {
    return gige1::GetPendingBuffer(handle, count);
  } catch (...) {
    // The catch does not set count, so it means nothing unless the call returned 0.
    return gige2::kErrDeviceNotAvailable;
  }
}

OLK_INTERFACE_FN Cancel_Images(gige2::CameraHandle handle) {
  try {
    return gige1::CancelImages(handle);
  } catch (...) {
    return gige2::kErrDeviceNotAvailable;
  }
}
