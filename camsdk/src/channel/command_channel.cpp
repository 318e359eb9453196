/*
 * CommandChannel passes a telegram to the bound Control_Command and returns its code, building a
 * trace only when the log is open. InterfaceCameraOpen is the shared precondition, which image
 * reads test as well before they use the interface handle.
 */
#include "channel/command_channel.h"

#include "camsdk/error_code.h"
#include "channel/telegram_trace.h"
#include "log/sdk_log.h"
#include "record/camera_record.h"

namespace camsdk {

bool InterfaceCameraOpen(const strCamera& camera) {
  const strAPIManager& m = camera.apiManager;
  return (m.wCamState & kCamStateInterfaceValid) && m.hIfCamera;
}

uint32_t CommandChannel(strCamera& camera, const void* telegram, uint32_t telegramSize, void* answer,
                        uint32_t answerSize) {
  const strAPIManager& m = camera.apiManager;
  SdkLog& log = TheLog();
  if (!InterfaceCameraOpen(camera) || !m.functions.Control_Command) {
    log.Write(static_cast<int32_t>(err::kHandleInvalid),
              "---Control_Command Tried to call function, but handle is invalid.\r\n");
    return err::kHandleInvalid;
  }
  const uint32_t result = m.functions.Control_Command(m.hIfCamera, telegram, telegramSize, answer, answerSize);
  if (!log.IsOpen()) return result;
  TraceInput in;
  in.ifHandle = m.hIfCamera;
  in.telegram = static_cast<const uint8_t*>(telegram);
  in.telegramSize = telegramSize;
  in.answer = static_cast<const uint8_t*>(answer);
  in.answerSize = answerSize;
  in.result = result;
  // Asked only after a failed call and only if the function is bound; otherwise the trace carries
  // the default of TraceInput. The returned result stays that of Control_Command.
  if (result != 0 && m.functions.Get_Camera_Error) in.cameraError = m.functions.Get_Camera_Error();
  log.Write(0, TraceEntry(in).c_str());
  return result;
}

}  // namespace camsdk
