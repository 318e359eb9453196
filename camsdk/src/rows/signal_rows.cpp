// Rows of the hardware I/O signal functions.
#include "camsdk/command_codes.h"
#include "rows/rows.h"

namespace camsdk::rows {

namespace {

// The command depends on one flag in the general capability word of the sensor description.
constexpr Availability kSignalsAnnounced{
    .word = CAMSDK_FIELD(sensor.description.dwGeneralCapsDESC1),
    .mask = GENERALCAPS1_HW_IO_SIGNALS,
    .reason = " Check availability in DESCRIPTION",
};

constexpr TelegramField kSignalCount[] = {
    {.at = 4, .width = 2, .arg = 0, .cache = CAMSDK_FIELD(sensor.signalDesc.wNumOfSignals)},
};

}  // namespace

// The two-byte count at offset 4 ends at byte 6, leaving one of the seven bytes. Bit 0 of required
// stands for argument 0.
const CommandRow kGetHWIOSignalCount{
    .function = "OLK_GetHWIOSignalCount",
    .code = cmd::GET_NUMBER_HW_IO_SIGNALS,
    .requestSize = 5,
    .answerSize = 7,
    .answer = kSignalCount,
    .required = 0b1,
    .availability = kSignalsAnnounced,
    .resync = Resync::Resumed,
};

}  // namespace camsdk::rows
