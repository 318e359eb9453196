// Rows of the timing functions, cached in strTiming. The delay and exposure
// functions, the image timing and the timing structure have their own steps
// (timing/timing.h).
#include <algorithm>

#include "camsdk/command_codes.h"
#include "camsdk/error_code.h"
#include "frame/frame.h"
#include "log/sdk_log.h"
#include "rows/rows.h"
#include "timing/timing.h"

namespace camsdk::rows {

namespace {

// Many tables here come in pairs: the getter's names an argument and a cache field, the setter's
// (ending in Set) usually only the cache field. A setter's argument is a plain number, so its
// answer has no pointer to go to.
constexpr TelegramField kTriggerMode[] = {
    {.at = 4, .width = 2, .arg = 0, .cache = CAMSDK_FIELD(timing.wTriggerMode)},
};
// Shared by the setters of trigger mode, power down mode, synch mode, fast timing and loop count.
// A change of offset or width here alters all of their requests.
constexpr TelegramField kWordRequest[] = {{.at = 4, .width = 2, .arg = 0}};
// Four-byte counterpart of kWordRequest, for the user power down time.
constexpr TelegramField kLongRequest[] = {{.at = 4, .width = 4, .arg = 0}};
constexpr TelegramField kTriggerModeSet[] = {{.at = 4, .width = 2, .cache = CAMSDK_FIELD(timing.wTriggerMode)}};

// Resets the cached word before the command is sent. kForceTriggerAnswer names no cache field, so
// the answer goes to the caller only and this row leaves the word at 0.
uint32_t ClearForceTrigger(Call& call) {
  call.camera.timing.wForceTrigger = 0;
  return 0;
}
constexpr TelegramField kForceTriggerAnswer[] = {{.at = 4, .width = 2, .arg = 0}};

constexpr TelegramField kBusyStatus[] = {
    {.at = 4, .width = 2, .arg = 0, .cache = CAMSDK_FIELD(timing.wCameraBusyStatus)},
};
constexpr TelegramField kExpTrigSignalStatus[] = {
    {.at = 4, .width = 2, .arg = 0, .cache = CAMSDK_FIELD(timing.wExpTrigSignalStatus)},
};

// The mask covers the whole 16-bit word instead of one flag, since the description holds a mode
// word here and not a set of capability bits.
constexpr Availability kPowerDown{
    .word = CAMSDK_FIELD(sensor.description.wPowerDownModeDESC),
    .mask = 0xFFFF,
    .reason = "Check avaibility",
};
constexpr TelegramField kPowerDownMode[] = {
    {.at = 4, .width = 2, .arg = 0, .cache = CAMSDK_FIELD(timing.wPowerDownMode)},
};
constexpr TelegramField kPowerDownModeSet[] = {{.at = 4, .width = 2, .cache = CAMSDK_FIELD(timing.wPowerDownMode)}};
// Limits the mode to 0 or 1 like kModeZeroOrOne, but with an explicit null reason where that rule
// keeps the default. The two are therefore not interchangeable.
constexpr ValueRule kPowerDownModeRule[] = {{.arg = 0, .limit = 1, .reason = nullptr}};
constexpr TelegramField kUserPowerDownTime[] = {
    {.at = 4, .width = 4, .arg = 0, .cache = CAMSDK_FIELD(timing.dwUserPowerDownTime)},
};
constexpr TelegramField kUserPowerDownTimeSet[] = {
    {.at = 4, .width = 4, .cache = CAMSDK_FIELD(timing.dwUserPowerDownTime)},
};

// Passed as the timeout of kGetCOCRuntime; the other rows here leave that member at its default.
constexpr uint32_t kCocRuntimeTimeoutMs = 2000;
// Neither half is cached, so a caller who needs the runtime again has to ask the camera again.
constexpr TelegramField kCocRuntime[] = {{.at = 4, .width = 4, .arg = 0}, {.at = 8, .width = 4, .arg = 1}};

// The mode takes two bytes and the time follows at 6, unaligned for a four-byte value. Offsets in
// these tables are byte positions in the frame, not those of a C++ struct.
constexpr TelegramField kFpsExposure[] = {
    {.at = 4, .width = 2, .arg = 0, .cache = CAMSDK_FIELD(timing.wFPSExposureMode)},
    {.at = 6, .width = 4, .arg = 1, .cache = CAMSDK_FIELD(timing.dwFPSExposureTime)},
};
// The setter splits its two fields: the mode stands in the request with its cache field, while the
// exposure time exists only in the answer, in kFpsExposureSet.
constexpr TelegramField kFpsExposureRequest[] = {
    {.at = 4, .width = 2, .arg = 0, .cache = CAMSDK_FIELD(timing.wFPSExposureMode)},
};
// Argument 1 is an output even though the function is a setter: the caller gets back the exposure
// time from the answer. The mode at offset 4 is not picked up here.
constexpr TelegramField kFpsExposureSet[] = {
    {.at = 6, .width = 4, .arg = 1, .cache = CAMSDK_FIELD(timing.dwFPSExposureTime)},
};
// Accepts 0 and 1 for argument 0. The FPS exposure and modulation setters share it, so raising the
// limit would widen both.
constexpr ValueRule kModeZeroOrOne[] = {{.arg = 0, .limit = 1}};

constexpr Availability kModulation{
    .word = CAMSDK_FIELD(sensor.description2.dwModulationCapsDESC),
    .mask = 0x0001,
    .reason = " Check availability in DESCRIPTION_2",
};
// Packed without gaps: 4 + 2 = 6, 6 + 4 = 10, 10 + 2 = 12, 12 + 4 = 16, 16 + 4 = 20, which leaves
// one byte of the 21.
constexpr TelegramField kModulationMode[] = {
    {.at = 4, .width = 2, .arg = 0, .cache = CAMSDK_FIELD(timing.wModulationMode)},
    {.at = 6, .width = 4, .arg = 1, .cache = CAMSDK_FIELD(timing.dwPeriodTime)},
    {.at = 10, .width = 2, .arg = 2, .cache = CAMSDK_FIELD(timing.wPeriodTimebase)},
    {.at = 12, .width = 4, .arg = 3, .cache = CAMSDK_FIELD(timing.dwModulationCount)},
    {.at = 16, .width = 4, .arg = 4, .cache = CAMSDK_FIELD(timing.lMonitorTime)},
};
// Same offsets and argument order as kModulationMode, but here the arguments are values going out
// to the camera. The three modulation tables have to change together.
constexpr TelegramField kModulationRequest[] = {
    {.at = 4, .width = 2, .arg = 0}, {.at = 6, .width = 4, .arg = 1},  {.at = 10, .width = 2, .arg = 2},
    {.at = 12, .width = 4, .arg = 3}, {.at = 16, .width = 4, .arg = 4},
};
// Caches what the answer holds, not what the caller asked for, so the cache follows the camera if
// the two differ.
constexpr TelegramField kModulationSet[] = {
    {.at = 4, .width = 2, .cache = CAMSDK_FIELD(timing.wModulationMode)},
    {.at = 6, .width = 4, .cache = CAMSDK_FIELD(timing.dwPeriodTime)},
    {.at = 10, .width = 2, .cache = CAMSDK_FIELD(timing.wPeriodTimebase)},
    {.at = 12, .width = 4, .cache = CAMSDK_FIELD(timing.dwModulationCount)},
    {.at = 16, .width = 4, .cache = CAMSDK_FIELD(timing.lMonitorTime)},
};

// Offset 4 holds the status in an answer, while in the setter's request the same place holds the
// mode.
constexpr TelegramField kFrameRate[] = {
    {.at = 4, .width = 2, .arg = 0, .cache = CAMSDK_FIELD(timing.wFrameRateStatus)},
    {.at = 6, .width = 4, .arg = 1, .cache = CAMSDK_FIELD(timing.dwFrameRate)},
    {.at = 10, .width = 4, .arg = 2, .cache = CAMSDK_FIELD(timing.dwFrameRateExposure)},
};
// Arguments: status (out), mode, rate and exposure (in and out).
constexpr TelegramField kFrameRateRequest[] = {
    {.at = 4, .width = 2, .arg = 1}, {.at = 6, .width = 4, .arg = 2}, {.at = 10, .width = 4, .arg = 3}};
// Only the status goes straight to an argument. Rate and exposure go to the cache, and
// FrameRateTail hands them to the caller from there.
constexpr TelegramField kFrameRateSet[] = {
    {.at = 4, .width = 2, .arg = 0, .cache = CAMSDK_FIELD(timing.wFrameRateStatus)},
    {.at = 6, .width = 4, .cache = CAMSDK_FIELD(timing.dwFrameRate)},
    {.at = 10, .width = 4, .cache = CAMSDK_FIELD(timing.dwFrameRateExposure)},
};
// The rule is on argument 1, as argument 0 of the setter is the status output. Modes 0 to 4 pass
// and 5 is refused.
constexpr ValueRule kFrameRateModeRule[] = {{.arg = 1, .limit = 4}};

// Completes a frame rate set after the answer has been cached; run earlier, it would return the
// old rate and exposure.
uint32_t FrameRateTail(Call& call) {
  strTiming& t = call.camera.timing;
  t.wTimingControlMode = 1;
  // The answer carries a status and no mode, so the mode is cached from the caller's argument.
  t.wFrameRateMode = static_cast<uint16_t>(call.args[1].value);
  // Arguments 2 and 3 are in and out: they held the wanted values for the request and are now
  // overwritten with those from the answer. A caller must read them back, as they may differ from
  // what it passed.
  StoreValue(call.args[2].out, 4, t.dwFrameRate);
  StoreValue(call.args[3].out, 4, t.dwFrameRateExposure);
  return 0;
}

constexpr TelegramField kSynchMode[] = {
    {.at = 4, .width = 2, .arg = 0, .cache = CAMSDK_FIELD(timing.wCameraSynchMode)},
};
constexpr TelegramField kSynchModeSet[] = {{.at = 4, .width = 2, .cache = CAMSDK_FIELD(timing.wCameraSynchMode)}};

// The refusal lines of these two put a comma after the function's name.
uint32_t CheckSynchMode(Call& call) {
  // Modes 0, 1 and 2 go on without a log line; 3 is logged and refused before anything is sent, as
  // this is the row's prepare step.
  if (call.args[0].value <= 2) return 0;
  TheLog().Write(static_cast<int32_t>(err::kWrongParameter),
                 "---OLK_SetCameraSynchMode, Allowed values: 0-off, 1-master, 2-slave\r\n");
  return err::kWrongParameter;
}
uint32_t CheckFastTimingMode(Call& call) {
  if (call.args[0].value <= 2) return 0;
  TheLog().Write(static_cast<int32_t>(err::kWrongParameter), "---OLK_SetFastTimingMode, Allowed values: 0-off, 1-on\r\n");
  return err::kWrongParameter;
}

constexpr TelegramField kFastTimingMode[] = {
    {.at = 4, .width = 2, .arg = 0, .cache = CAMSDK_FIELD(timing.wFastTimingMode)},
};
constexpr TelegramField kFastTimingModeSet[] = {{.at = 4, .width = 2, .cache = CAMSDK_FIELD(timing.wFastTimingMode)}};

// None of the four words is cached; they go to the caller's arguments 0 to 3 and are gone after
// the call.
constexpr TelegramField kSensorSignalStatus[] = {
    {.at = 4, .width = 4, .arg = 0},
    {.at = 8, .width = 4, .arg = 1},
    {.at = 12, .width = 4, .arg = 2},
    {.at = 16, .width = 4, .arg = 3},
};

// Parameter and time base are two bytes each, so the line time starts at 8 and ends at 12. The
// rest of the 29-byte answer has no field here.
constexpr TelegramField kCmosLineTiming[] = {
    {.at = 4, .width = 2, .arg = 0, .cache = CAMSDK_FIELD(timing.wCmosParameter)},
    {.at = 6, .width = 2, .arg = 1, .cache = CAMSDK_FIELD(timing.wCmosTimeBase)},
    {.at = 8, .width = 4, .arg = 2, .cache = CAMSDK_FIELD(timing.dwCmosLineTime)},
};
constexpr TelegramField kCmosLineTimingRequest[] = {
    {.at = 4, .width = 2, .arg = 0}, {.at = 6, .width = 2, .arg = 1}, {.at = 8, .width = 4, .arg = 2}};
// Serves as the getter's answer and the setter's request, so both directions must keep this
// layout.
constexpr TelegramField kCmosLineExposureDelay[] = {{.at = 4, .width = 4, .arg = 0}, {.at = 8, .width = 4, .arg = 1}};
// One table for reading and writing; the signal is not cached in either direction.
constexpr TelegramField kHwLedSignal[] = {{.at = 4, .width = 4, .arg = 0}};

// Reads the same capability word as the I/O signal row, but tests another flag.
constexpr Availability kIntensified{
    .word = CAMSDK_FIELD(sensor.description.dwGeneralCapsDESC1),
    .mask = GENERALCAPS1_INTENSIFIED,
};
constexpr TelegramField kLoopCount[] = {
    {.at = 4, .width = 2, .arg = 0, .cache = CAMSDK_FIELD(timing.wIntensifiedLoops)},
};
// Takes the loop count from the answer into the cache, so the next reader of the cache sees the
// value the camera reported.
constexpr TelegramField kLoopCountSet[] = {{.at = 4, .width = 2, .cache = CAMSDK_FIELD(timing.wIntensifiedLoops)}};

}  // namespace

const CommandRow kGetTriggerMode{
    .function = "OLK_GetTriggerMode",
    .code = cmd::GET_TRIGGER_MODE,
    .requestSize = 5,
    .answerSize = 7,
    .answer = kTriggerMode,
    .required = 0b1,
};

// The request has the size of the answer, 4 + 2 + 1 = 7 bytes, since the camera sends a mode back
// and kTriggerModeSet caches it.
const CommandRow kSetTriggerMode{
    .function = "OLK_SetTriggerMode",
    .code = cmd::SET_TRIGGER_MODE,
    .requestSize = 7,
    .answerSize = 7,
    .form = Form::Setter,
    .request = kWordRequest,
    .answer = kTriggerModeSet,
};

// Not in setter form although it makes the camera act: it takes no input and returns one word, so
// argument 0 is a required output.
const CommandRow kForceTrigger{
    .function = "OLK_ForceTrigger",
    .code = cmd::FORCE_TRIGGER,
    .requestSize = 5,
    .answerSize = 7,
    .answer = kForceTriggerAnswer,
    .required = 0b1,
    .prepare = ClearForceTrigger,
};

const CommandRow kGetCameraBusyStatus{
    .function = "OLK_GetCameraBusyStatus",
    .code = cmd::GET_CAMERA_BUSY_STATUS,
    .requestSize = 5,
    .answerSize = 7,
    .answer = kBusyStatus,
    .required = 0b1,
};

const CommandRow kGetExpTrigSignalStatus{
    .function = "OLK_GetExpTrigSignalStatus",
    .code = cmd::GET_EXP_TRIG_SIGNAL_STATUS,
    .requestSize = 5,
    .answerSize = 7,
    .answer = kExpTrigSignalStatus,
    .required = 0b1,
};

const CommandRow kGetPowerDownMode{
    .function = "OLK_GetPowerDownMode",
    .code = cmd::GET_POWER_DOWN_MODE,
    .requestSize = 5,
    .answerSize = 7,
    .answer = kPowerDownMode,
    .required = 0b1,
    .availability = kPowerDown,
};

// Two conditions guard the command: the description must have a power down mode, and the value
// must be 0 or 1. Designated initializers follow the member order, so availability has to stand
// before rules.
const CommandRow kSetPowerDownMode{
    .function = "OLK_SetPowerDownMode",
    .code = cmd::SET_POWER_DOWN_MODE,
    .requestSize = 7,
    .answerSize = 7,
    .form = Form::Setter,
    .request = kWordRequest,
    .answer = kPowerDownModeSet,
    .availability = kPowerDown,
    .rules = kPowerDownModeRule,
};

const CommandRow kGetUserPowerDownTime{
    .function = "OLK_GetUserPowerDownTime",
    .code = cmd::GET_USER_POWER_DOWN_TIME,
    .requestSize = 5,
    .answerSize = 9,
    .answer = kUserPowerDownTime,
    .required = 0b1,
    .availability = kPowerDown,
};

// Has no value rule, so this row sets no limit of its own on the time.
const CommandRow kSetUserPowerDownTime{
    .function = "OLK_SetUserPowerDownTime",
    .code = cmd::SET_USER_POWER_DOWN_TIME,
    .requestSize = 9,
    .answerSize = 9,
    .form = Form::Setter,
    .request = kLongRequest,
    .answer = kUserPowerDownTimeSet,
    .availability = kPowerDown,
};

const CommandRow kGetCOCRuntime{
    .function = "OLK_GetCOCRuntime",
    .code = cmd::GET_COC_RUNTIME,
    .requestSize = 5,
    .answerSize = 13,
    .answer = kCocRuntime,
    .required = 0b11,
    .timeoutMs = kCocRuntimeTimeoutMs,
};

const CommandRow kGetFPSExposureMode{
    .function = "OLK_GetFPSExposureMode",
    .code = cmd::GET_FPS_EXPOSURE_MODE,
    .requestSize = 5,
    .answerSize = 11,
    .answer = kFpsExposure,
    .required = 0b11,
    .resync = Resync::Resumed,
};

// The request is shorter than the answer, 7 bytes against 11, because the four-byte exposure time
// comes only from the camera.
const CommandRow kSetFPSExposureMode{
    .function = "OLK_SetFPSExposureMode",
    .code = cmd::SET_FPS_EXPOSURE_MODE,
    .requestSize = 7,
    .answerSize = 11,
    .form = Form::Setter,
    .request = kFpsExposureRequest,
    .answer = kFpsExposureSet,
    .rules = kModeZeroOrOne,
    .resync = Resync::Resumed,
};

// The mask 0b11111 makes all five outputs required, one bit for each argument from 0 to 4.
const CommandRow kGetModulationMode{
    .function = "OLK_GetModulationMode",
    .code = cmd::GET_MODULATION_MODE,
    .requestSize = 5,
    .answerSize = 21,
    .answer = kModulationMode,
    .required = 0b11111,
    .availability = kModulation,
    .resync = Resync::Resumed,
};

// Only argument 0 has a rule; period, time base, count and monitor time go out as given.
const CommandRow kSetModulationMode{
    .function = "OLK_SetModulationMode",
    .code = cmd::SET_MODULATION_MODE,
    .requestSize = 21,
    .answerSize = 21,
    .form = Form::Setter,
    .request = kModulationRequest,
    .answer = kModulationSet,
    .availability = kModulation,
    .rules = kModeZeroOrOne,
    .resync = Resync::Resumed,
};

const CommandRow kGetFrameRate{
    .function = "OLK_GetFrameRate",
    .code = cmd::GET_FRAMERATE,
    .requestSize = 5,
    .answerSize = 15,
    .answer = kFrameRate,
    .required = 0b111,
    .resync = Resync::Resumed,
};

// Bits 0, 2 and 3 of required mark the status, rate and exposure pointers. Bit 1 is clear because
// argument 1 is the mode, a plain value for which 0 is allowed.
const CommandRow kSetFrameRate{
    .function = "OLK_SetFrameRate",
    .code = cmd::SET_FRAMERATE,
    .requestSize = 15,
    .answerSize = 15,
    .form = Form::Setter,
    .request = kFrameRateRequest,
    .answer = kFrameRateSet,
    .required = 0b1101,
    .rules = kFrameRateModeRule,
    .resync = Resync::Resumed,
    .tail = FrameRateTail,
};

const CommandRow kGetCameraSynchMode{
    .function = "OLK_GetCameraSynchMode",
    .code = cmd::GET_CAMERA_SYNC_MODE,
    .requestSize = 5,
    .answerSize = 7,
    .answer = kSynchMode,
    .required = 0b1,
    .keepOnFailure = true,
    .resync = Resync::Resumed,
};

const CommandRow kSetCameraSynchMode{
    .function = "OLK_SetCameraSynchMode",
    .code = cmd::SET_CAMERA_SYNC_MODE,
    .requestSize = 7,
    .answerSize = 7,
    .form = Form::Setter,
    .request = kWordRequest,
    .answer = kSynchModeSet,
    .resync = Resync::Resumed,
    .prepare = CheckSynchMode,
};

// Names no answer table, so the 53-byte answer is left to the row's own steps. A new field in it
// is handled there, not here.
const CommandRow kGetImageTiming{
    .function = "OLK_GetImageTiming",
    .code = cmd::GET_IMAGE_TIMING,
    .requestSize = 5,
    .answerSize = 53,
    .form = Form::Setter,
    .required = 0b1,
    .resync = Resync::Resumed,
    .prepare = ImageTimingPrepare,
    .tail = ImageTimingTail,
    .failed = ImageTimingFailed,
};

// Reads two bytes of a 15-byte answer; the bytes from offset 6 on have no field.
const CommandRow kGetFastTimingMode{
    .function = "OLK_GetFastTimingMode",
    .code = cmd::GET_FAST_TIMING_MODE,
    .requestSize = 5,
    .answerSize = 15,
    .answer = kFastTimingMode,
    .required = 0b1,
    .keepOnFailure = true,
    .resync = Resync::Resumed,
};

// The request is as long as the answer, 15 bytes, yet kWordRequest fills only bytes 4 and 5 of its
// payload.
const CommandRow kSetFastTimingMode{
    .function = "OLK_SetFastTimingMode",
    .code = cmd::SET_FAST_TIMING_MODE,
    .requestSize = 15,
    .answerSize = 15,
    .form = Form::Setter,
    .request = kWordRequest,
    .answer = kFastTimingModeSet,
    .resync = Resync::Resumed,
    .prepare = CheckFastTimingMode,
};

// Alone among the getters with an answer table in this group, it names no required mask, so the
// row does not demand any of the four outputs.
const CommandRow kGetSensorSignalStatus{
    .function = "OLK_GetSensorSignalStatus",
    .code = cmd::GET_SENSOR_SIGNAL_STATUS,
    .requestSize = 5,
    .answerSize = 21,
    .answer = kSensorSignalStatus,
};

const CommandRow kGetCmosLineTiming{
    .function = "OLK_GetCmosLineTiming",
    .code = cmd::GET_CMOS_LINETIMING,
    .requestSize = 5,
    .answerSize = 29,
    .answer = kCmosLineTiming,
    .required = 0b111,
    .resync = Resync::ErrorKept,
    .tail = CmosLineTimingTail,
    .failed = CmosLineTimingFailed,
};

// Has no answer table, so the row itself does not bring the new values into the cache as
// kGetCmosLineTiming does.
const CommandRow kSetCmosLineTiming{
    .function = "OLK_SetCmosLineTiming",
    .code = cmd::SET_CMOS_LINETIMING,
    .requestSize = 29,
    .answerSize = 29,
    .form = Form::Setter,
    .request = kCmosLineTimingRequest,
    .resync = Resync::ErrorKept,
};

// The table covers the two words up to byte 12; the tail step deals with what lies beyond them in
// the 29-byte answer.
const CommandRow kGetCmosLineExposureDelay{
    .function = "OLK_GetCmosLineExposureDelay",
    .code = cmd::GET_CMOS_LINE_EXPOSURE_DELAY,
    .requestSize = 5,
    .answerSize = 29,
    .answer = kCmosLineExposureDelay,
    .required = 0b11,
    .resync = Resync::ErrorKept,
    .tail = CmosLineExtrasOut,
};

// Mirror of the getter: the table writes the two words, and CmosLineExtrasIn runs as the prepare
// step where the getter has CmosLineExtrasOut as its tail.
const CommandRow kSetCmosLineExposureDelay{
    .function = "OLK_SetCmosLineExposureDelay",
    .code = cmd::SET_CMOS_LINE_EXPOSURE_DELAY,
    .requestSize = 29,
    .answerSize = 29,
    .form = Form::Setter,
    .request = kCmosLineExposureDelay,
    .resync = Resync::ErrorKept,
    .prepare = CmosLineExtrasIn,
};

const CommandRow kGetHWLEDSignal{
    .function = "OLK_GetHWLEDSignal",
    .code = cmd::GET_HW_LED_SIGNAL,
    .requestSize = 5,
    .answerSize = 9,
    .answer = kHwLedSignal,
    .required = 0b1,
    .resync = Resync::ErrorKept,
};

// Sends all 32 bits of the argument as given, with no rule and no capability check in the row.
const CommandRow kSetHWLEDSignal{
    .function = "OLK_SetHWLEDSignal",
    .code = cmd::SET_HW_LED_SIGNAL,
    .requestSize = 9,
    .answerSize = 9,
    .form = Form::Setter,
    .request = kHwLedSignal,
    .resync = Resync::ErrorKept,
};

// The nine-byte answer has room for four bytes of payload, but the count is read as two, at
// offsets 4 and 5.
const CommandRow kGetIntensifiedLoopCount{
    .function = "OLK_GetIntensifiedLoopCount",
    .code = cmd::GET_INTENSIFIED_LOOP_COUNT,
    .requestSize = 5,
    .answerSize = 9,
    .answer = kLoopCount,
    .required = 0b1,
    .availability = kIntensified,
};

// Must keep the same availability as the getter, so that reading and setting are refused on the
// same cameras.
const CommandRow kSetIntensifiedLoopCount{
    .function = "OLK_SetIntensifiedLoopCount",
    .code = cmd::SET_INTENSIFIED_LOOP_COUNT,
    .requestSize = 9,
    .answerSize = 9,
    .form = Form::Setter,
    .request = kWordRequest,
    .answer = kLoopCountSet,
    .availability = kIntensified,
};

}  // namespace camsdk::rows
