// The session's side of the camera command channel.
#include "core/session.h"

#include "cmd/olk_cmd_ch.h"
#include "core/log.h"

namespace gige2 {

void Session::SetCommandChannel(std::shared_ptr<COLK_CMD_CH> channel) {
  std::shared_ptr<COLK_CMD_CH> old;
  {
    std::lock_guard<std::mutex> lock(commandChannelLock_);
    old = std::move(commandChannel_);
    commandChannel_ = std::move(channel);
  }
  // The old channel goes (when no telegram holds it) outside the lock.
}

std::shared_ptr<COLK_CMD_CH> Session::CommandChannel() const {
  std::lock_guard<std::mutex> lock(commandChannelLock_);
  return commandChannel_;
}

uint32_t Session::ControlCommand(const void* telegram, uint32_t telegramSize, void* answer,
                                 uint32_t answerSize, uint32_t attempts) {
  std::shared_ptr<COLK_CMD_CH> channel = CommandChannel();
  if (!channel) {
    log_print(kLogError, handle, "Control_Command: no command channel");
    return kErrDeviceNotAvailable;
  }
  return channel->Control_Command(telegram, telegramSize, answer, answerSize, attempts);
}

}  // namespace gige2
