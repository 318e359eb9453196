// Rows of the recording functions, cached in strRecording. Arming, the
// recording state, the clock and the recording structure have their own
// steps (recording/recording.h).
#include "camsdk/command_codes.h"
#include "camsdk/error_code.h"
#include "frame/frame.h"
#include "recording/recording.h"
#include "rows/rows.h"

namespace camsdk::rows {

namespace {

// Describes the recording commands as constant rows: the command code, both telegram sizes, where
// arguments and cached values sit in the telegram, and the rules and hooks of the call. RunCommand
// takes such a row with the caller's arguments. Fields start at byte 4 and a size counts one byte
// beyond the last field, so a single word needs 7 bytes and an empty telegram 5. Bit n of required
// stands for argument n. Rows hold spans of the field tables, so the tables must live as long as
// the rows.
constexpr TelegramField kWordRequest[] = {{.at = 4, .width = 2, .arg = 0}};

constexpr TelegramField kRecordingState[] = {
    {.at = 4, .width = 2, .arg = 0, .cache = CAMSDK_FIELD(recording.wRecState)},
};
constexpr TelegramField kStorageMode[] = {
    {.at = 4, .width = 2, .arg = 0, .cache = CAMSDK_FIELD(recording.wStorageMode)},
};
constexpr TelegramField kStorageModeSet[] = {
    {.at = 4, .width = 2, .arg = 0, .cache = CAMSDK_FIELD(recording.wStorageMode)},
};
constexpr TelegramField kRecSubmode[] = {
    {.at = 4, .width = 2, .arg = 0, .cache = CAMSDK_FIELD(recording.wRecSubmode)},
};
constexpr TelegramField kAcquMode[] = {
    {.at = 4, .width = 2, .arg = 0, .cache = CAMSDK_FIELD(recording.wAcquMode)},
};
constexpr TelegramField kAcquEnableStatus[] = {
    {.at = 4, .width = 2, .arg = 0, .cache = CAMSDK_FIELD(recording.wAcquEnableStatus)},
};
constexpr TelegramField kTimeStampMode[] = {
    {.at = 4, .width = 2, .arg = 0, .cache = CAMSDK_FIELD(recording.wTimeStampMode)},
};

// The limit itself still passes: 0 and 1 are accepted, 2 is refused. The null reason keeps the
// refusal out of the log.
constexpr ValueRule kSilentlyAboveOne[] = {{.arg = 0, .limit = 1, .reason = nullptr}};
constexpr ValueRule kSilentlyAboveFour[] = {{.arg = 0, .limit = 4, .reason = nullptr}};

// Mode 3 only where bit 3 of the general capabilities allows it.
constexpr uint32_t kCapsTimeStampMode3 = 0x00000008;
// The limit depends on the connected camera, so a fixed ValueRule limit cannot express it. With
// capabilities 0x00000008 the limit is 3 and mode 3 passes; with 0 the limit is 2 and mode 3 is
// refused, while 0 to 2 pass in both cases.
bool TimeStampModeAllowed(const strCamera& camera, uint32_t mode) {
  return mode <= ((camera.sensor.description.dwGeneralCapsDESC1 & kCapsTimeStampMode3) ? 3u : 2u);
}
constexpr ValueRule kTimeStampRule[] = {
    {.arg = 0, .kind = ValueRule::Kind::Test, .test = TimeStampModeAllowed, .reason = "Check wTimeStampMode"},
};

// Mode, number of images, four parameters (the caller's array of four).
constexpr TelegramField kAcquModeEx[] = {
    {.at = 4, .width = 2, .arg = 0, .cache = CAMSDK_FIELD(recording.wAcquMode)},
    {.at = 6, .width = 4, .arg = 1, .cache = CAMSDK_FIELD(recording.dwAcquModeExNumberImages)},
    {.at = 10, .width = 4, .cache = CAMSDK_FIELD(recording.dwAcquModeExReserved[0])},
    {.at = 14, .width = 4, .cache = CAMSDK_FIELD(recording.dwAcquModeExReserved[1])},
    {.at = 18, .width = 4, .cache = CAMSDK_FIELD(recording.dwAcquModeExReserved[2])},
    {.at = 22, .width = 4, .cache = CAMSDK_FIELD(recording.dwAcquModeExReserved[3])},
};
// Carries no cache fields, because the setter fills the cache from its answer through kAcquModeEx.
// The four parameters are absent here too: they come from one array, which AcquModeExParamsIn
// copies in.
constexpr TelegramField kAcquModeExRequest[] = {{.at = 4, .width = 2, .arg = 0}, {.at = 6, .width = 4, .arg = 1}};

// Hands the four parameters to the caller from the cache, not from the telegram, so the answer
// fields at 10 to 22 must already be stored in dwAcquModeExReserved when this tail runs.
uint32_t AcquModeExParamsOut(Call& call) {
  // The array is optional: a call with two arguments or a null pointer skips the copy, and the
  // parameters stay available in the cache. Element 2, for example, goes to bytes 8 to 11 of the
  // caller's array.
  if (call.args.size() > 2 && call.args[2].out)
    for (int i = 0; i < 4; ++i)
      StoreValue(static_cast<uint8_t*>(call.args[2].out) + 4 * i, 4, call.camera.recording.dwAcquModeExReserved[i]);
  return 0;
}
// The counterpart for the setter: it reads through the argument's out pointer, since the array is
// both input and output in the API. Parameter 3 lands at 10 + 12 = 22 and ends at byte 25, the
// last one before the trailing byte of the 27-byte request.
uint32_t AcquModeExParamsIn(Call& call) {
  // Without an array, bytes 10 to 25 of the request stay as they were before this hook.
  if (call.args.size() > 2 && call.args[2].out)
    for (int i = 0; i < 4; ++i)
      tel::PutLe(call.request + 10 + 4 * i, 4, LoadValue(static_cast<const uint8_t*>(call.args[2].out) + 4 * i, 4));
  return 0;
}

// Has no cache field, because the word is in the camera's numbering and the caller expects the
// API's; AcquireControlFromCamera handles that difference after the answer.
constexpr TelegramField kAcquireControl[] = {{.at = 4, .width = 2, .arg = 0}};

constexpr TelegramField kRecordStopEvent[] = {
    {.at = 4, .width = 2, .arg = 0, .cache = CAMSDK_FIELD(recording.wRecordStopEventMode)},
    {.at = 6, .width = 4, .arg = 1, .cache = CAMSDK_FIELD(recording.dwRecordStopDelayImages)},
};
// The same layout as kRecordStopEvent without the cache: the setter sends from the arguments and
// caches what the answer reports.
constexpr TelegramField kRecordStopEventRequest[] = {{.at = 4, .width = 2, .arg = 0}, {.at = 6, .width = 4, .arg = 1}};

// Day at 4, month at 5, year at 6, hour at 8, minute at 10, second at 11.
constexpr TelegramField kDateTime[] = {
    {.at = 4, .width = 1, .arg = 0, .cache = CAMSDK_FIELD(recording.ucDay)},
    {.at = 5, .width = 1, .arg = 1, .cache = CAMSDK_FIELD(recording.ucMonth)},
    {.at = 6, .width = 2, .arg = 2, .cache = CAMSDK_FIELD(recording.wYear)},
    {.at = 8, .width = 2, .arg = 3, .cache = CAMSDK_FIELD(recording.wHour)},
    {.at = 10, .width = 1, .arg = 4, .cache = CAMSDK_FIELD(recording.ucMin)},
    {.at = 11, .width = 1, .arg = 5, .cache = CAMSDK_FIELD(recording.ucSec)},
};

}  // namespace

// The hour takes two bytes although the minute and second take one each, so the last field is at
// 11 and the size is 13. The arguments run in telegram order, day first; changing their order in
// the export would move values into the wrong fields without a compile error.
const CommandRow kSetDateTime{
    .function = "OLK_SetDateTime",
    .code = cmd::SET_DATE_TIME,
    .requestSize = 13,
    .answerSize = 13,
    .form = Form::Setter,
    .request = kDateTime,
    .keepOnFailure = true,
    .prepare = CheckDateTime,
};

// A bare command with no fields, so both telegrams have the minimum of 5 bytes. It sets no
// time-out in the row.
const CommandRow kArmCamera{
    .function = "OLK_ArmCamera",
    .code = cmd::ARM_CAMERA,
    .requestSize = 5,
    .answerSize = 5,
    .form = Form::Setter,
};

const CommandRow kGetRecordingState{
    .function = "OLK_GetRecordingState",
    .code = cmd::GET_RECORDING_STATE,
    .requestSize = 5,
    .answerSize = 7,
    .answer = kRecordingState,
    .required = 0b1,
};

// Sends kWordRequest rather than kRecordingState, so this row names no cache field and wRecState
// is not updated through its tables. Code that needs the cached state after a change must see to
// it outside the row.
const CommandRow kSetRecordingStateTelegram{
    .function = "OLK_SetRecordingState",
    .code = cmd::SET_RECORDING_STATE,
    .requestSize = 7,
    .answerSize = 7,
    .form = Form::Setter,
    .request = kWordRequest,
    .rules = kSilentlyAboveOne,
    .keepOnFailure = true,
};

const CommandRow kGetStorageMode{
    .function = "OLK_GetStorageMode",
    .code = cmd::GET_STORAGE_MODE,
    .requestSize = 5,
    .answerSize = 7,
    .answer = kStorageMode,
    .required = 0b1,
};

// Names the cached field in the request table and has no answer table, so the value kept for
// wStorageMode is the one the caller asked for.
const CommandRow kSetStorageMode{
    .function = "OLK_SetStorageMode",
    .code = cmd::SET_STORAGE_MODE,
    .requestSize = 7,
    .answerSize = 7,
    .form = Form::Setter,
    .request = kStorageModeSet,
    .rules = kSilentlyAboveOne,
    .keepOnFailure = true,
};

const CommandRow kGetRecorderSubmode{
    .function = "OLK_GetRecorderSubmode",
    .code = cmd::GET_RECORDER_SUBMODE,
    .requestSize = 5,
    .answerSize = 7,
    .answer = kRecSubmode,
    .required = 0b1,
};

const CommandRow kSetRecorderSubmode{
    .function = "OLK_SetRecorderSubmode",
    .code = cmd::SET_RECORDER_SUBMODE,
    .requestSize = 7,
    .answerSize = 7,
    .form = Form::Setter,
    .request = kRecSubmode,
    .rules = kSilentlyAboveOne,
    .keepOnFailure = true,
};

const CommandRow kGetAcquireMode{
    .function = "OLK_GetAcquireMode",
    .code = cmd::GET_ACQUIRE_MODE,
    .requestSize = 5,
    .answerSize = 7,
    .answer = kAcquMode,
    .required = 0b1,
};

// The plain mode goes up to 4, unlike the two-valued switches above it. It shares wAcquMode with
// the extended rows, so either pair changes what the other finds in the cache.
const CommandRow kSetAcquireMode{
    .function = "OLK_SetAcquireMode",
    .code = cmd::SET_ACQUIRE_MODE,
    .requestSize = 7,
    .answerSize = 7,
    .form = Form::Setter,
    .request = kAcquMode,
    .rules = kSilentlyAboveFour,
    .keepOnFailure = true,
};

// Only the mode pointer is required; the image count and the parameter array may be null. The size
// follows from the last parameter: 22 + 4 + 1 = 27.
const CommandRow kGetAcquireModeEx{
    .function = "OLK_GetAcquireModeEx",
    .code = cmd::GET_ACQUIRE_MODE_EX,
    .requestSize = 5,
    .answerSize = 27,
    .answer = kAcquModeEx,
    .required = 0b1,
    .tail = AcquModeExParamsOut,
};

// The request table places mode and count, and the prepare hook adds the parameters behind them.
// The answer table then refreshes all six cached values.
const CommandRow kSetAcquireModeEx{
    .function = "OLK_SetAcquireModeEx",
    .code = cmd::SET_ACQUIRE_MODE_EX,
    .requestSize = 27,
    .answerSize = 27,
    .form = Form::Setter,
    .request = kAcquModeExRequest,
    .answer = kAcquModeEx,
    .keepOnFailure = true,
    .prepare = AcquModeExParamsIn,
};

// Argument 0 points to a u32 although the telegram carries a u16, so the tail is also what must
// suit the value to the caller's type.
const CommandRow kGetAcquireControlTelegram{
    .function = "OLK_GetAcquireControl",
    .code = cmd::GET_ACQUIRE_CONTROL,
    .requestSize = 5,
    .answerSize = 7,
    .answer = kAcquireControl,
    .required = 0b1,
    .tail = AcquireControlFromCamera,
};

// Expects a value already converted to the camera's numbering. There is no rule or cache field
// here, so any check of the API value belongs before this row is run.
const CommandRow kSetAcquireControlTelegram{
    .function = "OLK_SetAcquireControl",
    .code = cmd::SET_ACQUIRE_CONTROL,
    .requestSize = 7,
    .answerSize = 7,
    .form = Form::Setter,
    .request = kWordRequest,
};

const CommandRow kGetAcqEnblSignalStatus{
    .function = "OLK_GetAcqEnblSignalStatus",
    .code = cmd::GET_ACQ_ENBL_SIGNAL_STATUS,
    .requestSize = 5,
    .answerSize = 7,
    .answer = kAcquEnableStatus,
    .required = 0b1,
};

const CommandRow kGetTimestampMode{
    .function = "OLK_GetTimestampMode",
    .code = cmd::GET_TIMESTAMP_MODE,
    .requestSize = 5,
    .answerSize = 7,
    .answer = kTimeStampMode,
    .required = 0b1,
};

// The rule is a test on the camera description, so the description must be loaded before the call;
// with its capability word still zero, mode 3 is refused.
const CommandRow kSetTimestampMode{
    .function = "OLK_SetTimestampMode",
    .code = cmd::SET_TIMESTAMP_MODE,
    .requestSize = 7,
    .answerSize = 7,
    .form = Form::Setter,
    .request = kTimeStampMode,
    .rules = kTimeStampRule,
    .keepOnFailure = true,
};

// Both pointers are required, mode and delay alike, which is why the mask has two bits.
const CommandRow kGetRecordStopEvent{
    .function = "OLK_GetRecordStopEvent",
    .code = cmd::GET_RECORD_STOP_EVENT,
    .requestSize = 5,
    .answerSize = 11,
    .answer = kRecordStopEvent,
    .required = 0b11,
};

const CommandRow kSetRecordStopEvent{
    .function = "OLK_SetRecordStopEvent",
    .code = cmd::SET_RECORD_STOP_EVENT,
    .requestSize = 11,
    .answerSize = 11,
    .form = Form::Setter,
    .request = kRecordStopEventRequest,
    .answer = kRecordStopEvent,
    .keepOnFailure = true,
};

// Uses 11 bytes each way, the size of the stop-event telegram, but maps no field: the caller
// passes nothing and no cached value changes through this row.
const CommandRow kStopRecord{
    .function = "OLK_StopRecord",
    .code = cmd::STOP_RECORD,
    .requestSize = 11,
    .answerSize = 11,
    .form = Form::Setter,
};

}  // namespace camsdk::rows
