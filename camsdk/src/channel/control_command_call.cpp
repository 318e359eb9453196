/*
 * Checks a caller-built telegram for its pointers, handle and length, in that order, before
 * CommandChannel sends it; each refusal ends the call.
 */
#include "channel/control_command_call.h"

#include <cstring>

#include "camsdk/error_code.h"
#include "camsdk/telegram.h"
#include "channel/command_channel.h"
#include "frame/frame.h"
#include "log/sdk_log.h"

namespace camsdk {

namespace {

constexpr char kFunction[] = "OLK_ControlCommandCall";

}  // namespace

uint32_t ControlCommandCall(const void* handle, const void* telegram, uint32_t sizeIn, void* answer, uint32_t sizeOut) {
  if (!telegram || !answer) return Refuse(kFunction, "Check pointer", err::kMemoryInvalid);
  // Follows the null check because it writes through answer. sizeOut must not exceed the caller's
  // buffer; later refusals leave zeros there, not old data.
  std::memset(answer, 0, sizeOut);
  strCamera* camera = CheckedCamera(handle, kFunction);
  if (!camera) return err::kHandleInvalid;
  // The size word is read only when sizeIn covers it.
  if (sizeIn < tel::kParamOffset || sizeIn != tel::SizeOf(static_cast<const uint8_t*>(telegram))) {
    TheLog().Write(0, "---OLK_ControlCommandCall size_in is not equal to telegram length.\r\n");
    return err::kWrongParameter;
  }
  return CommandChannel(*camera, telegram, sizeIn, answer, sizeOut);
}

}  // namespace camsdk
