// Exports: a telegram that the caller built.
#define CAMSDK_EXPORT __attribute__((visibility("default")))
#include "api/guard.h"
#include "camsdk/camera_api.h"
#include "camsdk/error_code.h"
#include "channel/control_command_call.h"

// Passes a telegram built by the caller, with both buffer sizes, to the command channel; an
// exception on the way is turned into err::kNoMemory by Guarded.
CAMSDK_FN OLK_ControlCommandCall(void* handle, const void* telegram, uint32_t sizeIn, void* answer, uint32_t sizeOut) {
  return camsdk::Guarded(camsdk::err::kNoMemory,
                         [&] { return camsdk::ControlCommandCall(handle, telegram, sizeIn, answer, sizeOut); });
}
