// Rows of the general camera functions.
#include <algorithm>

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

namespace {

constexpr TelegramField kHealth[] = {
    {.at = 4, .width = 4, .arg = 0, .cache = CAMSDK_FIELD(general.dwCamHealthWarnings)},
    {.at = 8, .width = 4, .arg = 1, .cache = CAMSDK_FIELD(general.dwCamHealthErrors)},
    {.at = 12, .width = 4, .arg = 2, .cache = CAMSDK_FIELD(general.dwCamHealthStatus)},
};

// Status bit 4: the timing follows the frame rate.
constexpr uint32_t kStatusTimingFollowsFrameRate = 0x10;

uint32_t HealthTail(Call& call) {
  call.camera.timing.wTimingControlMode =
      (call.camera.general.dwCamHealthStatus & kStatusTimingFollowsFrameRate) ? 1 : 0;
  return 0;
}

constexpr uint16_t kFanReservedAt = 6;
constexpr uint16_t kFanReservedWords = 4;

constexpr TelegramField kFanStatus[] = {
    {.at = 4, .width = 2, .arg = 0},
    {.at = 14, .width = 2, .arg = 1},
};

// The reserved words, at most four, into the optional array (argument 2).
uint32_t FanReservedTail(Call& call) {
  const Arg& reserved = call.args[2];
  if (!reserved.out) return 0;
  const uint16_t words = std::min(reserved.count, kFanReservedWords);
  for (uint16_t i = 0; i < words; ++i)
    StoreValue(static_cast<uint8_t*>(reserved.out) + 2 * i, 2, tel::GetLe(call.answer + kFanReservedAt + 2 * i, 2));
  return 0;
}

constexpr TelegramField kFanParameters[] = {
    {.at = 4, .width = 2, .arg = 0},
    {.at = 6, .width = 2, .arg = 1},
    {.at = 8, .width = 2},
};

constexpr TelegramField kPowerSave[] = {
    {.at = 4, .width = 2, .arg = 0},
    {.at = 6, .width = 2, .arg = 1},
};

constexpr TelegramField kEepromAddress[] = {{.at = 4, .width = 2, .arg = 0}};
constexpr TelegramField kEepromData[] = {{.at = 6, .width = 1, .arg = 1}};
constexpr TelegramField kEepromWrite[] = {
    {.at = 4, .width = 2, .arg = 0},
    {.at = 6, .width = 1, .arg = 1},
};

}  // namespace

const CommandRow kGetCameraHealthStatus{
    .function = "OLK_GetCameraHealthStatus",
    .code = cmd::GET_CAMERA_HEALTH_STATUS,
    .requestSize = 5,
    .answerSize = 17,
    .answer = kHealth,
    .required = 0b111,
    .tail = HealthTail,
};

const CommandRow kGetFanControlParameters{
    .function = "OLK_GetFanControlParameters",
    .code = cmd::GET_FAN_CONTROL_STATUS,
    .requestSize = 5,
    .answerSize = 19,
    .answer = kFanStatus,
    .required = 0b11,
    .resync = Resync::ErrorKept,
    .tail = FanReservedTail,
};

const CommandRow kSetFanControlParameters{
    .function = "OLK_SetFanControlParameters",
    .code = cmd::SET_FAN_CONTROL_PARAMS,
    .requestSize = 11,
    .answerSize = 11,
    .form = Form::Setter,
    .request = kFanParameters,
    .resync = Resync::ErrorKept,
};

const CommandRow kGetPowerSaveMode{
    .function = "OLK_GetPowerSaveMode",
    .code = cmd::GET_POWERSAVE_MODE,
    .requestSize = 5,
    .answerSize = 9,
    .answer = kPowerSave,
    .required = 0b1,
};

const CommandRow kSetPowerSaveMode{
    .function = "OLK_SetPowerSaveMode",
    .code = cmd::SET_POWERSAVE_MODE,
    .requestSize = 9,
    .answerSize = 9,
    .form = Form::Setter,
    .request = kPowerSave,
};

const CommandRow kInitiateSelftestProcedure{
    .function = "OLK_InitiateSelftestProcedure",
    .code = cmd::INITIATE_SELFTEST_PROCEDURE,
    .requestSize = 5,
    .answerSize = 13,
    .form = Form::Setter,
};

const CommandRow kReadHeadEEProm{
    .function = "OLK_ReadHeadEEProm",
    .code = cmd::READ_HEAD_EEPROM,
    .requestSize = 7,
    .answerSize = 8,
    .request = kEepromAddress,
    .answer = kEepromData,
    .required = 0b10,
};

const CommandRow kWriteHeadEEProm{
    .function = "OLK_WriteHeadEEProm",
    .code = cmd::WRITE_HEAD_EEPROM,
    .requestSize = 8,
    .answerSize = 8,
    .form = Form::Setter,
    .request = kEepromWrite,
};

const CommandRow kRebootCamera{
    .function = "OLK_RebootCamera",
    .code = cmd::REBOOT,
    .requestSize = 5,
    .answerSize = 5,
    .form = Form::Setter,
};

}  // namespace camsdk::rows
