// Rows of the general camera functions.
#include "camsdk/command_codes.h"
#include "rows/rows.h"

namespace camsdk::rows {

namespace {

constexpr TelegramField kTemperatures[] = {
    {.at = 4, .width = 2, .arg = 0, .cache = CAMSDK_FIELD(general.sCCDTemperature)},
    {.at = 6, .width = 2, .arg = 1, .cache = CAMSDK_FIELD(general.sCamTemperature)},
    {.at = 8, .width = 2, .arg = 2, .cache = CAMSDK_FIELD(general.sPowerSupplyTemperature)},
};

}  // namespace

const CommandRow kGetTemperature{
    .function = "OLK_GetTemperature",
    .code = cmd::GET_TEMPERATURE,
    .requestSize = 5,
    .answerSize = 11,
    .answer = kTemperatures,
    .required = 0b111,
};

}  // namespace camsdk::rows
