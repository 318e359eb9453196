// Rows of the general camera functions.
#include <algorithm>
#include <cstring>

#include "camsdk/command_codes.h"
#include "camsdk/error_code.h"
#include "frame/frame.h"
#include "rows/rows.h"

namespace camsdk::rows {

namespace {

// Three words from offset 4 add 6 bytes to the bare 5-byte telegram, hence the answer size of 11.
// Each value goes both to its argument and to the cache.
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

// Reads the status from the cache, so it depends on the answer fields having been stored first. A
// status of 0x12 has the bit and gives mode 1; 0x02 gives 0.
uint32_t HealthTail(Call& call) {
  call.camera.timing.wTimingControlMode =
      (call.camera.general.dwCamHealthStatus & kStatusTimingFollowsFrameRate) ? 1 : 0;
  return 0;
}

// Words of width bytes from answer offset at into the output of argument arg,
// at most most of them and no more than count.
void CopyAnswerWords(const Call& call, size_t arg, uint16_t at, uint8_t width, uint16_t most, uint32_t count) {
  const Arg& out = call.args[arg];
  if (!out.out) return;
  const uint32_t words = std::min<uint32_t>(count, most);
  for (uint32_t i = 0; i < words; ++i)
    StoreValue(static_cast<uint8_t*>(out.out) + width * i, width, tel::GetLe(call.answer + at + width * i, width));
}

// The second value sits at 14 because four words, handled by FanReservedTail, occupy offsets 6 to
// 13.
constexpr TelegramField kFanStatus[] = {
    {.at = 4, .width = 2, .arg = 0},
    {.at = 14, .width = 2, .arg = 1},
};

// The reserved words need a tail instead of fields because their number depends on the caller's
// array.
uint32_t FanReservedTail(Call& call) {
  CopyAnswerWords(call, 2, 6, 2, 4, call.args[2].count);
  return 0;
}

constexpr TelegramField kBattery[] = {
    {.at = 4, .width = 2, .arg = 0},
    {.at = 6, .width = 2, .arg = 1},
    {.at = 8, .width = 2, .arg = 2},
};

// Up to three words from offsets 10, 12 and 14, directly behind the three battery values.
uint32_t BatteryReservedTail(Call& call) {
  CopyAnswerWords(call, 3, 10, 2, 3, call.args[3].count);
  return 0;
}

// The longest name taken from the answer: 45 bytes less the bare 5 leave 40 for the text, one more
// than this.
constexpr uint16_t kCameraNameLength = 39;

uint32_t CameraNameTail(Call& call) {
  const char* name = reinterpret_cast<const char*>(call.answer + 4);
  // The bounded search keeps the length within the answer even when the text has no terminating
  // zero.
  const size_t length = strnlen(name, kCameraNameLength);
  const Arg& text = call.args[0];
  if (length + 1 > text.count) return Refuse(call.row.function, "wSZCameraNameLen too short", err::kMemoryInvalid);
  std::memcpy(text.out, name, length);
  return 0;
}

// The words start behind the 2-byte type: 6 + 4 * 4 = 22, plus the closing byte, makes the 23-byte
// telegrams of both setup rows.
constexpr uint16_t kSetupWordsAt = 6;
constexpr uint16_t kSetupWords = 4;
constexpr TelegramField kSetupType[] = {{.at = 4, .width = 2, .arg = 0}};

// Arguments: type (in and out), words, length (in and out).
uint32_t GetCameraSetupTail(Call& call) {
  // Copies no more words than the caller's array holds, while the length written back below is the
  // telegram's four in any case.
  CopyAnswerWords(call, 1, kSetupWordsAt, 4, kSetupWords, call.args[1].count);
  // The type output may be null. The length is stored without such a test because the row marks
  // argument 2 as required.
  if (void* type = call.args[0].out) StoreValue(type, 2, tel::GetLe(call.answer + 4, 2));
  StoreValue(call.args[2].out, 2, kSetupWords);
  return 0;
}

// Arguments: type, words, length.
uint32_t SetCameraSetupPrepare(Call& call) {
  // A larger length is cut to four so that the words stay inside the request. With length 2,
  // offsets 6 to 13 are written.
  const uint32_t words = std::min<uint32_t>(call.args[2].value, kSetupWords);
  // The argument's out pointer serves as the source here; the row's required mask 0b10 covers this
  // argument, since it is read without a null test.
  const uint8_t* from = static_cast<const uint8_t*>(call.args[1].out);
  for (uint32_t i = 0; i < words; ++i)
    tel::PutLe(call.request + kSetupWordsAt + 4 * i, 4, LoadValue(from + 4 * i, 4));
  return 0;
}

// Writes the words of the answer back over the caller's array, so the array passed in is changed
// by a set.
uint32_t SetCameraSetupTail(Call& call) {
  CopyAnswerWords(call, 1, kSetupWordsAt, 4, kSetupWords, call.args[2].value);
  return 0;
}

// The third word has a place in the request but no argument; the caller cannot supply it.
constexpr TelegramField kFanParameters[] = {
    {.at = 4, .width = 2, .arg = 0},
    {.at = 6, .width = 2, .arg = 1},
    {.at = 8, .width = 2},
};

constexpr TelegramField kPowerSave[] = {
    {.at = 4, .width = 2, .arg = 0},
    {.at = 6, .width = 2, .arg = 1},
};

// Reading sends just the address; the data byte comes back at offset 6, behind the address, which
// is also where a write puts it.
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

// No answer fields: the text has a variable length and its buffer a size to check, so the tail
// does the storing.
const CommandRow kGetCameraName{
    .function = "OLK_GetCameraName",
    .code = cmd::GET_CAMERA_NAME,
    .requestSize = 5,
    .answerSize = 45,
    .required = 0b1,
    .tail = CameraNameTail,
};

const CommandRow kGetBatteryStatus{
    .function = "OLK_GetBatteryStatus",
    .code = cmd::GET_BATTERY_STATUS,
    .requestSize = 5,
    .answerSize = 17,
    .answer = kBattery,
    .tail = BatteryReservedTail,
};

// Bit 2 of the mask is the length, the output that GetCameraSetupTail stores unconditionally.
const CommandRow kGetCameraSetup{
    .function = "OLK_GetCameraSetup",
    .code = cmd::GET_CAMERA_SETUP,
    .requestSize = 23,
    .answerSize = 23,
    .request = kSetupType,
    .required = 0b100,
    .tail = GetCameraSetupTail,
};

const CommandRow kSetCameraSetup{
    .function = "OLK_SetCameraSetup",
    .code = cmd::SET_CAMERA_SETUP,
    .requestSize = 23,
    .answerSize = 23,
    .form = Form::Setter,
    .request = kSetupType,
    .required = 0b10,
    .prepare = SetCameraSetupPrepare,
    .tail = SetCameraSetupTail,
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

// The second output is optional; just the mode itself must be given.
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

// The answer is 8 bytes longer than the bare telegram, but without answer fields or a tail this
// row passes none of them on.
const CommandRow kInitiateSelftestProcedure{
    .function = "OLK_InitiateSelftestProcedure",
    .code = cmd::INITIATE_SELFTEST_PROCEDURE,
    .requestSize = 5,
    .answerSize = 13,
    .form = Form::Setter,
};

// The mask names argument 1, the data byte, because argument 0 is an input and not an output.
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

const CommandRow kResetSettingsToDefault{
    .function = "OLK_ResetSettingsToDefault",
    .code = cmd::RESET_SETTINGS_TO_DEFAULT,
    .requestSize = 5,
    .answerSize = 5,
    .form = Form::Setter,
};

const CommandRow kRebootCamera{
    .function = "OLK_RebootCamera",
    .code = cmd::REBOOT,
    .requestSize = 5,
    .answerSize = 5,
    .form = Form::Setter,
};

}  // namespace camsdk::rows
