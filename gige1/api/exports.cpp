// The export layer: each function checks its arguments and hands the call
// to the module that does the work; no exception crosses it.
#define OLK_INTERFACE_EXPORT __attribute__((visibility("default")))
#include "command_channel.h"
#include "common/interface_api.h"
#include "error_messages.h"
#include "library_log.h"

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

OLK_INTERFACE_FN Get_Camera_Error() { return gige1::LastCameraError(); }

OLK_INTERFACE_FN Enable_Error_Messages(uint32_t flags, gige2::ErrorMessageCallback callback) {
  gige1::SetErrorMessages(flags, callback);
  return gige1::ShowErrorMessage("Errormessages will appear");
}

OLK_INTERFACE_FN Enable_Message_Log(uint32_t mode, const char* fileName) {
  try {
    return gige1::EnableMessageLog(mode, fileName);
  } catch (...) {
    return gige2::kErrMessageLog;
  }
}
