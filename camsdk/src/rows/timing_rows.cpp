// Rows of the timing functions.
#include "camsdk/command_codes.h"
#include "rows/rows.h"

namespace camsdk::rows {

namespace {

constexpr TelegramField kTriggerMode[] = {
    {.at = 4, .width = 2, .arg = 0, .cache = CAMSDK_FIELD(timing.wTriggerMode)},
};

}  // namespace

const CommandRow kGetTriggerMode{
    .function = "OLK_GetTriggerMode",
    .code = cmd::GET_TRIGGER_MODE,
    .requestSize = 5,
    .answerSize = 7,
    .answer = kTriggerMode,
    .required = 0b1,
};

}  // namespace camsdk::rows
