// Rows of the sensor functions, cached in strSensor. The functions with
// steps of their own (ROI, binning, lookup tables, ...) keep them in
// sensor/sensor.cpp and use these rows for their telegrams.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "camsdk/command_codes.h"
#include "camsdk/error_code.h"
#include "config/sdk_options.h"
#include "frame/frame.h"
#include "log/sdk_log.h"
#include "rows/rows.h"
#include "sensor/sensor.h"

namespace camsdk::rows {

namespace {

// Builds the rows for the sensor commands: what is sent, what the answer puts into the caller's
// outputs and the sensor cache, and when a call is refused. Commands carrying a single word mostly
// come from WordGetter and WordSetter, while wider telegrams spell out their fields. Availability
// and rules consult the camera description, so that must be read first. Prepare hooks may still
// alter the request after its fields are laid down, and tails finish the work once an answer is
// there. Setters cache the values of the answer, not the arguments.
constexpr RecordField kCaps1 = CAMSDK_FIELD(sensor.description.dwGeneralCapsDESC1);

// One u16 at 4: the answer into output 0 through the cached field.
#define CAMSDK_WORD_ANSWER(name, field) \
  constexpr TelegramField name[] = {{.at = 4, .width = 2, .arg = 0, .cache = CAMSDK_FIELD(field)}}
// A setter's u16 at 4 from argument 0, and its answer into the cache.
constexpr TelegramField kWordRequest[] = {{.at = 4, .width = 2, .arg = 0}};
// Differs from the getter's macro by having no argument: a setter receives values, not pointers,
// so the answer has nowhere to go but the cache. The cached value is thus the one the camera
// reports.
#define CAMSDK_WORD_SET_ANSWER(name, field) \
  constexpr TelegramField name[] = {{.at = 4, .width = 2, .cache = CAMSDK_FIELD(field)}}

// A switch of 0 and 1, refused above 1 without a log line.
constexpr ValueRule kSwitchSilent[] = {{.arg = 0, .limit = 1, .reason = nullptr}};
// Accepts the same values as kSwitchSilent, but leaves the reason at its default instead of null,
// so a refusal is not silenced.
constexpr ValueRule kSwitch[] = {{.arg = 0, .limit = 1}};

// The answer is held as a span, so callers must pass an array with static storage; a local array
// would leave the row pointing at dead memory. The answer must fit 7 bytes, which means one word
// at 4, and argument 0 is the one required pointer.
constexpr CommandRow WordGetter(const char* function, uint16_t code, std::span<const TelegramField> answer,
                                Availability availability = {}) {
  return CommandRow{.function = function,
                    .code = code,
                    .requestSize = 5,
                    .answerSize = 7,
                    .answer = answer,
                    .required = 0b1,
                    .availability = availability};
}
// Always sends argument 0 as the word at 4, so it suits setters with one 16-bit value. It takes no
// hooks or time-out; rows that need them copy the result and add them, as kSetConversionFactor
// does.
constexpr CommandRow WordSetter(const char* function, uint16_t code, std::span<const TelegramField> answer,
                                std::span<const ValueRule> rules, Availability availability = {}) {
  return CommandRow{.function = function,
                    .code = code,
                    .requestSize = 7,
                    .answerSize = 7,
                    .form = Form::Setter,
                    .request = kWordRequest,
                    .answer = answer,
                    .availability = availability,
                    .rules = rules,
                    .keepOnFailure = true};
}

// ---- sensor format

CAMSDK_WORD_ANSWER(kSensorFormat, sensor.wSensorformat);
CAMSDK_WORD_SET_ANSWER(kSensorFormatSet, sensor.wSensorformat);

// ---- ROI

constexpr TelegramField kRoiAnswer[] = {
    {.at = 4, .width = 2, .arg = 0, .cache = CAMSDK_FIELD(sensor.wRoiX0)},
    {.at = 6, .width = 2, .arg = 1, .cache = CAMSDK_FIELD(sensor.wRoiY0)},
    {.at = 8, .width = 2, .arg = 2, .cache = CAMSDK_FIELD(sensor.wRoiX1)},
    {.at = 10, .width = 2, .arg = 3, .cache = CAMSDK_FIELD(sensor.wRoiY1)},
};
// The order is x0, y0, x1, y1, corner by corner, not both x values first. The same order holds in
// the arguments, the request and the answer.
constexpr TelegramField kRoiRequest[] = {
    {.at = 4, .width = 2, .arg = 0},
    {.at = 6, .width = 2, .arg = 1},
    {.at = 8, .width = 2, .arg = 2},
    {.at = 10, .width = 2, .arg = 3},
};
// Caches the region from the answer, so a region the camera reports differently from the request
// is kept as reported.
constexpr TelegramField kRoiSetAnswer[] = {
    {.at = 4, .width = 2, .cache = CAMSDK_FIELD(sensor.wRoiX0)},
    {.at = 6, .width = 2, .cache = CAMSDK_FIELD(sensor.wRoiY0)},
    {.at = 8, .width = 2, .cache = CAMSDK_FIELD(sensor.wRoiX1)},
    {.at = 10, .width = 2, .cache = CAMSDK_FIELD(sensor.wRoiY1)},
};

// ---- binning: a failed read leaves 1 and 1

constexpr TelegramField kBinningAnswer[] = {
    {.at = 4, .width = 2, .arg = 0, .cache = CAMSDK_FIELD(sensor.wBinHorz), .value = 1},
    {.at = 6, .width = 2, .arg = 1, .cache = CAMSDK_FIELD(sensor.wBinVert), .value = 1},
};
constexpr TelegramField kBinningRequest[] = {{.at = 4, .width = 2, .arg = 0}, {.at = 6, .width = 2, .arg = 1}};
// Has no fallback of 1, unlike the getter's table: a failed set gives no reason to replace the
// cached binning.
constexpr TelegramField kBinningSetAnswer[] = {
    {.at = 4, .width = 2, .cache = CAMSDK_FIELD(sensor.wBinHorz)},
    {.at = 6, .width = 2, .cache = CAMSDK_FIELD(sensor.wBinVert)},
};

// ---- pixel rate and conversion factor

constexpr TelegramField kPixelRate[] = {{.at = 4, .width = 4, .arg = 0, .cache = CAMSDK_FIELD(sensor.dwPixelRate)}};
// The rate needs 32 bits, so these telegrams take 9 bytes and cannot come from WordGetter or
// WordSetter.
constexpr TelegramField kPixelRateRequest[] = {{.at = 4, .width = 4, .arg = 0}};
constexpr TelegramField kPixelRateSet[] = {{.at = 4, .width = 4, .cache = CAMSDK_FIELD(sensor.dwPixelRate)}};

// Looks for an exact match among the four rates of the description; nothing is rounded to a near
// one. With rates 100000000 and 200000000 listed, 150000000 is refused.
bool DescribedPixelRate(const strCamera& camera, uint32_t rate) {
  const uint32_t* rates = camera.sensor.description.dwPixelRateDESC;
  return std::find(rates, rates + 4, rate) != rates + 4;
}
constexpr ValueRule kPixelRateRule[] = {
    {.arg = 0,
     .kind = ValueRule::Kind::Test,
     .test = DescribedPixelRate,
     .reason = "All dwPixelRateDESC are zero. Check pixelrate values in camera description."},
};

CAMSDK_WORD_ANSWER(kConversionFactor, sensor.wConvFact);
CAMSDK_WORD_SET_ANSWER(kConversionFactorSet, sensor.wConvFact);

// A factor the description does not list is replaced by its first one.
uint32_t DescribedConversionFactor(Call& call) {
  // The array has four entries, and the search below depends on that size; factors + 4 is the end
  // position that means not found.
  const uint16_t* factors = call.camera.sensor.description.wConvFactDESC;
  // A listed factor leaves the request as it is. Returning 0 in either case lets the call go on.
  if (std::find(factors, factors + 4, call.args[0].value) != factors + 4) return 0;
  TheLog().Write(0, "---OLK_SetConversionFactor wrong value, setting to wConvFactDESC[0]\r\n");
  // The argument is already in the request by now, so the telegram bytes must be changed; altering
  // call.args would not reach the camera. With 46 and 110 listed and 80 asked for, bytes 4 and 5
  // become 46, and the log line is the only notice of the change.
  tel::PutLe(call.request + kWordRequest[0].at, 2, factors[0]);
  return 0;
}

// ---- double image, ADC operation, IR sensitivity

constexpr Availability kDoubleImageSilent{
    .word = CAMSDK_FIELD(sensor.description.wDoubleImageDESC), .mask = 0xFFFF, .reason = nullptr};
// The mask takes in the whole description word rather than one capability bit. The setter uses
// this one, with the default reason, while the getter uses the silent form.
constexpr Availability kDoubleImage{.word = CAMSDK_FIELD(sensor.description.wDoubleImageDESC), .mask = 0xFFFF};
CAMSDK_WORD_ANSWER(kDoubleImageAnswer, sensor.wDoubleImage);
CAMSDK_WORD_SET_ANSWER(kDoubleImageSet, sensor.wDoubleImage);

CAMSDK_WORD_ANSWER(kAdcOperation, sensor.wADCOperation);
CAMSDK_WORD_SET_ANSWER(kAdcOperationSet, sensor.wADCOperation);
// The number of converters is itself a valid operation: with wNumADCsDESC at 2, the values 0, 1
// and 2 pass and 3 is refused.
bool DescribedAdcs(const strCamera& camera, uint32_t operation) {
  return operation <= camera.sensor.description.wNumADCsDESC;
}
constexpr ValueRule kAdcRule[] = {
    {.arg = 0, .kind = ValueRule::Kind::Test, .test = DescribedAdcs, .reason = "Check availability"}};
// Applies to the setter; kGetADCOperation keeps the row's default time-out.
constexpr uint32_t kAdcTimeoutMs = 5000;

constexpr Availability kIr{.word = CAMSDK_FIELD(sensor.description.wIRDESC), .mask = 0xFFFF};
CAMSDK_WORD_ANSWER(kIrAnswer, sensor.wIR);
CAMSDK_WORD_SET_ANSWER(kIrSet, sensor.wIR);

// ---- cooling

constexpr Availability kCooling{.test = CoolingPresent};
// The cached setpoint is signed, but the telegram field carries just its 16 bits. The sign matters
// again when the value is compared, as in InCoolingRange.
CAMSDK_WORD_ANSWER(kCoolSet, sensor.sCoolSet);
CAMSDK_WORD_SET_ANSWER(kCoolSetSet, sensor.sCoolSet);
// Both ends of the range are allowed. With limits of -30 and 10, the values -30 and 10 pass and
// -31 is refused.
bool InCoolingRange(const strCamera& camera, uint32_t value) {
  // Arguments travel as uint32_t, so a negative temperature arrives as a large number: -20 has the
  // low bits 0xFFEC, which is 65516 when read unsigned. The cast restores -20; without it such a
  // setpoint would fail the comparison.
  const auto t = static_cast<int16_t>(value);
  const strDescription& d = camera.sensor.description;
  return t >= d.sMinCoolSetDESC && t <= d.sMaxCoolSetDESC;
}
constexpr ValueRule kCoolingRule[] = {{.arg = 0, .kind = ValueRule::Kind::Test, .test = InCoolingRange}};

// Reading the list of setpoints depends on its own capability bit, separately from the
// CoolingPresent test used for the single setpoint.
constexpr Availability kCoolingSetpoints{.word = kCaps1, .mask = GENERALCAPS1_COOLING_SETPOINTS};
constexpr TelegramField kSetpointBlock[] = {{.at = 4, .width = 2, .arg = 0}};
// The count is cached in the description, not among the current settings, so a successful read
// changes what later code sees as the number of setpoints. Argument 1 receives it because argument
// 0 is the block asked for.
constexpr TelegramField kSetpointCount[] = {
    {.at = 6, .width = 2, .arg = 1, .cache = CAMSDK_FIELD(sensor.description.wNumCoolingSetpointsDESC)}};

// ---- offset and noise filter

constexpr Availability kOffsetRegulation{.word = CAMSDK_FIELD(sensor.description.wOffsetRegulationDESC),
                                         .mask = 0xFFFF};
CAMSDK_WORD_ANSWER(kOffsetMode, sensor.wOffsetRegulation);
CAMSDK_WORD_SET_ANSWER(kOffsetModeSet, sensor.wOffsetRegulation);

constexpr Availability kNoiseFilter{.word = kCaps1, .mask = GENERALCAPS1_NOISE_FILTER};
CAMSDK_WORD_ANSWER(kNoiseFilterAnswer, sensor.wNoiseFilterMode);
CAMSDK_WORD_SET_ANSWER(kNoiseFilterSet, sensor.wNoiseFilterMode);
// Bit 0 switches the filter on; bit 8 is the camera's further mode bit.
constexpr ValueRule kNoiseFilterRule[] = {{.arg = 0, .kind = ValueRule::Kind::AnyBit, .limit = 0xFEFE}};
// Applied as an inverted mask, so clearing it keeps the further mode bit: 0x0101 becomes 0x0100.
constexpr uint16_t kNoiseFilterOn = 0x0001;

// The settings file may keep the filter off whatever the caller asks.
uint32_t KeepNoiseFilterOffWhenDisabled(Call& call) {
  // With the option unset, the request goes out exactly as the caller gave it.
  if (!TheOptions().disableNoiseFilter) return 0;
  TheLog().Write(0, "OLK_SetNoiseFilterMode=on is disabled. See ini-file.\r\n");
  // Works on the request word because the argument has already been copied there. The row then
  // caches the mode from the answer, so the cache follows what the camera reports, not what the
  // caller asked for.
  const uint32_t mode = tel::GetLe(call.request + kWordRequest[0].at, 2);
  tel::PutLe(call.request + kWordRequest[0].at, 2, mode & ~uint32_t{kNoiseFilterOn});
  return 0;
}

// ---- DSNU and CDI

constexpr TelegramField kTwoWordRequest[] = {{.at = 4, .width = 2, .arg = 0}, {.at = 6, .width = 2, .arg = 1}};
// The second word goes to the caller but has no place in the cache, since it is the reserved one.
constexpr TelegramField kDsnuAnswer[] = {
    {.at = 4, .width = 2, .arg = 0, .cache = CAMSDK_FIELD(sensor.wDSNUAdjustMode)},
    {.at = 6, .width = 2, .arg = 1},
};
constexpr TelegramField kDsnuSet[] = {{.at = 4, .width = 2, .cache = CAMSDK_FIELD(sensor.wDSNUAdjustMode)}};

// A reserved word that is not zero is sent all the same, after a warning.
uint32_t WarnAboutReserved(Call& call) {
  // Reads argument 1 without checking the argument count, so a row using this hook must be called
  // with at least two arguments. The name comes from the row, which lets the set and init commands
  // share the hook and still log their own function.
  if (call.args[1].value != 0)
    LogF(0, "---Warning %s wReserved is not zero!!! Set to zero please.\r\n", call.row.function);
  return 0;
}

CAMSDK_WORD_ANSWER(kCdiMode, sensor.wCDIMode);
CAMSDK_WORD_SET_ANSWER(kCdiModeSet, sensor.wCDIMode);

// ---- lookup tables, Bayer multipliers, colour matrix

constexpr TelegramField kLookupTable[] = {{.at = 4, .width = 2, .arg = 0}, {.at = 6, .width = 2, .arg = 1}};

// The four words occupy bytes 4 to 11. The table data, argument 4, has no field because it is a
// block, and LoadLookupTablePrepare deals with it.
constexpr TelegramField kLoadLookupTableWords[] = {
    {.at = 4, .width = 2, .arg = 0},
    {.at = 6, .width = 2, .arg = 1},
    {.at = 8, .width = 2, .arg = 2},
    {.at = 10, .width = 2, .arg = 3},
};

// Serves as the getter's answer and the setter's request, since the mode sits at the same place in
// both. It has no cache field, so the Bayer mode is not kept in strSensor by these rows.
constexpr TelegramField kBayerAnswer[] = {{.at = 4, .width = 2, .arg = 0}};
// Needs a test because a limit only sets an upper bound and 0 must be refused too.
constexpr ValueRule kBayerModeRule[] = {{.arg = 0,
                                         .kind = ValueRule::Kind::Test,
                                         .test = [](const strCamera&, uint32_t mode) { return mode == 1 || mode == 2; },
                                         .reason = "Check mode"}};
// Gives the setter ten seconds, twice the ADC setter's time-out; reading the multipliers keeps the
// default.
constexpr uint32_t kBayerTimeoutMs = 10000;

// ---- intensifier

constexpr Availability kIntensified{.word = kCaps1, .mask = GENERALCAPS1_INTENSIFIED};
constexpr TelegramField kGatingAnswer[] = {
    {.at = 4, .width = 2, .arg = 0, .cache = CAMSDK_FIELD(sensor.wIntensifiedGatingMode)}};
constexpr TelegramField kGatingSet[] = {{.at = 4, .width = 2, .cache = CAMSDK_FIELD(sensor.wIntensifiedGatingMode)}};
// Mode 1 needs bit 0 of the described modes and mode 2 needs bit 1. If the description holds 1,
// mode 1 passes and mode 2 is refused. Other values, 0 among them, depend on no bit and pass.
bool DescribedGatingMode(const strCamera& camera, uint32_t mode) {
  const uint32_t modes = camera.sensor.descriptionIntensified.dwGatingModesDESC;
  return !(mode == 1 && !(modes & 1)) && !(mode == 2 && !(modes & 2));
}
constexpr ValueRule kGatingRule[] = {
    {.arg = 0, .kind = ValueRule::Kind::Test, .test = DescribedGatingMode, .reason = "Check gating mode"}};

// Bytes 6 and 7 lie between the two fields and are left out, which is why the decay starts at 8.
// The caller's remaining outputs have no field here.
constexpr TelegramField kMcpAnswer[] = {
    {.at = 4, .width = 2, .arg = 0, .cache = CAMSDK_FIELD(sensor.wIntensifiedVoltage)},
    {.at = 8, .width = 4, .arg = 2, .cache = CAMSDK_FIELD(sensor.dwIntensifiedDecay)},
};
// The decay is argument 3 here but argument 2 in the getter, because the setter's argument list
// has one more value before it. The telegram offset is 8 in both.
constexpr TelegramField kMcpRequest[] = {{.at = 4, .width = 2, .arg = 0}, {.at = 8, .width = 4, .arg = 3}};
constexpr TelegramField kMcpSet[] = {
    {.at = 4, .width = 2, .cache = CAMSDK_FIELD(sensor.wIntensifiedVoltage)},
    {.at = 8, .width = 4, .cache = CAMSDK_FIELD(sensor.dwIntensifiedDecay)},
};

#undef CAMSDK_WORD_ANSWER
#undef CAMSDK_WORD_SET_ANSWER

}  // namespace

const CommandRow kGetSensorFormat = WordGetter("OLK_GetSensorFormat", cmd::GET_SENSOR_FORMAT, kSensorFormat);
const CommandRow kSetSensorFormat =
    WordSetter("OLK_SetSensorFormat", cmd::SET_SENSOR_FORMAT, kSensorFormatSet, kSwitchSilent);

// The four corner pointers are required. The fifth argument is a value, not a pointer, so it has
// no bit in the mask and no field.
const CommandRow kGetROI{
    .function = "OLK_GetROI",
    .code = cmd::GET_ROI,
    .requestSize = 5,
    .answerSize = 13,
    .answer = kRoiAnswer,
    .required = 0b1111,
    .tail = GetRoiTail,
};

// Has no rules: the checks of a region involve several values together, so they belong in
// SetRoiPrepare, before anything is sent.
const CommandRow kSetROI{
    .function = "OLK_SetROI",
    .code = cmd::SET_ROI,
    .requestSize = 13,
    .answerSize = 13,
    .form = Form::Setter,
    .request = kRoiRequest,
    .answer = kRoiSetAnswer,
    .keepOnFailure = true,
    .prepare = SetRoiPrepare,
    .tail = SetRoiTail,
};

// Has a failed hook besides its tail, so the failure path must be considered together with the
// fallback of 1 in kBinningAnswer.
const CommandRow kGetBinning{
    .function = "OLK_GetBinning",
    .code = cmd::GET_BINNING,
    .requestSize = 5,
    .answerSize = 9,
    .answer = kBinningAnswer,
    .required = 0b11,
    .tail = GetBinningTail,
    .failed = GetBinningFailed,
};

const CommandRow kSetBinning{
    .function = "OLK_SetBinning",
    .code = cmd::SET_BINNING,
    .requestSize = 9,
    .answerSize = 9,
    .form = Form::Setter,
    .request = kBinningRequest,
    .answer = kBinningSetAnswer,
    .keepOnFailure = true,
    .prepare = SetBinningPrepare,
};

const CommandRow kGetPixelRate{
    .function = "OLK_GetPixelRate",
    .code = cmd::GET_PIXELRATE,
    .requestSize = 5,
    .answerSize = 9,
    .answer = kPixelRate,
    .required = 0b1,
};

const CommandRow kSetPixelRate{
    .function = "OLK_SetPixelRate",
    .code = cmd::SET_PIXELRATE,
    .requestSize = 9,
    .answerSize = 9,
    .form = Form::Setter,
    .request = kPixelRateRequest,
    .answer = kPixelRateSet,
    .rules = kPixelRateRule,
    .keepOnFailure = true,
};

const CommandRow kGetConversionFactor =
    WordGetter("OLK_GetConversionFactor", cmd::GET_CONVERSION_FACTOR, kConversionFactor);
// The rule list is empty on purpose of the hook: an unlisted factor is replaced, not refused, and
// a rule would reject it first. The lambda allows the row to be completed before it becomes const.
const CommandRow kSetConversionFactor = [] {
  CommandRow row = WordSetter("OLK_SetConversionFactor", cmd::SET_CONVERSION_FACTOR, kConversionFactorSet, {});
  row.prepare = DescribedConversionFactor;
  return row;
}();

const CommandRow kGetDoubleImageMode =
    WordGetter("OLK_GetDoubleImageMode", cmd::GET_DOUBLE_IMAGE_MODE, kDoubleImageAnswer, kDoubleImageSilent);
const CommandRow kSetDoubleImageMode =
    WordSetter("OLK_SetDoubleImageMode", cmd::SET_DOUBLE_IMAGE_MODE, kDoubleImageSet, kSwitchSilent, kDoubleImage);

const CommandRow kGetADCOperation = WordGetter("OLK_GetADCOperation", cmd::GET_ADC_OPERATION, kAdcOperation);
// The tail runs after the word of the answer has been handled and carries the further step that
// this command needs in sensor/sensor.cpp.
const CommandRow kSetADCOperation = [] {
  CommandRow row = WordSetter("OLK_SetADCOperation", cmd::SET_ADC_OPERATION, kAdcOperationSet, kAdcRule);
  row.timeoutMs = kAdcTimeoutMs;
  row.tail = SetAdcOperationTail;
  return row;
}();

const CommandRow kGetIRSensitivity = WordGetter("OLK_GetIRSensitivity", cmd::GET_IR_SENSITIVITY, kIrAnswer, kIr);
const CommandRow kSetIRSensitivity =
    WordSetter("OLK_SetIRSensitivity", cmd::SET_IR_SENSITIVITY, kIrSet, kSwitchSilent, kIr);

const CommandRow kGetCoolingSetpointTemperature =
    WordGetter("OLK_GetCoolingSetpointTemperature", cmd::GET_COOLING_SETPOINT_TEMPERATURE, kCoolSet, kCooling);
// Needs both checks: kCooling asks whether the camera has cooling at all, and kCoolingRule then
// compares the value with the described limits.
const CommandRow kSetCoolingSetpointTemperature = WordSetter(
    "OLK_SetCoolingSetpointTemperature", cmd::SET_COOLING_SETPOINT_TEMPERATURE, kCoolSetSet, kCoolingRule, kCooling);

// The mask 0b110 skips argument 0, the block number, which is a value. After the block and count,
// bytes 8 to 27 of the answer leave room for ten 16-bit setpoints. The capacity, argument 3, is a
// value too and not part of the mask.
const CommandRow kGetCoolingSetpoints{
    .function = "OLK_GetCoolingSetpoints",
    .code = cmd::GET_COOLING_SETPOINTS,
    .requestSize = 7,
    .answerSize = 29,
    .request = kSetpointBlock,
    .answer = kSetpointCount,
    .required = 0b110,
    .availability = kCoolingSetpoints,
    .keepOnFailure = true,
    .tail = CoolingSetpointsTail,
};

const CommandRow kGetOffsetMode = WordGetter("OLK_GetOffsetMode", cmd::GET_OFFSET_MODE, kOffsetMode, kOffsetRegulation);
const CommandRow kSetOffsetMode =
    WordSetter("OLK_SetOffsetMode", cmd::SET_OFFSET_MODE, kOffsetModeSet, kSwitch, kOffsetRegulation);

const CommandRow kGetNoiseFilterMode =
    WordGetter("OLK_GetNoiseFilterMode", cmd::GET_NOISE_FILTER_MODE, kNoiseFilterAnswer, kNoiseFilter);
// The rule's limit 0xFEFE contains all bits of the word except 0 and 8, so 0x0101 touches none of
// them, while 0x0002 does and is refused. The hook may then still clear bit 0.
const CommandRow kSetNoiseFilterMode = [] {
  CommandRow row =
      WordSetter("OLK_SetNoiseFilterMode", cmd::SET_NOISE_FILTER_MODE, kNoiseFilterSet, kNoiseFilterRule, kNoiseFilter);
  row.prepare = KeepNoiseFilterOffWhenDisabled;
  return row;
}();

const CommandRow kGetDSNUAdjustMode{
    .function = "OLK_GetDSNUAdjustMode",
    .code = cmd::GET_DSNU_ADJUST_MODE,
    .requestSize = 5,
    .answerSize = 9,
    .answer = kDsnuAnswer,
    .required = 0b11,
};

const CommandRow kSetDSNUAdjustMode{
    .function = "OLK_SetDSNUAdjustMode",
    .code = cmd::SET_DSNU_ADJUST_MODE,
    .requestSize = 9,
    .answerSize = 9,
    .form = Form::Setter,
    .request = kTwoWordRequest,
    .answer = kDsnuSet,
    .keepOnFailure = true,
    .prepare = WarnAboutReserved,
};

// Copies the finished set row and changes name and code, so both commands keep the same layout and
// hook. The set row must stay defined above this one in the same file, because the copy is made
// during initialisation.
const CommandRow kInitDSNUAdjustment = [] {
  CommandRow row = kSetDSNUAdjustMode;
  row.function = "OLK_InitDSNUAdjustment";
  row.code = cmd::INIT_DSNU_ADJUSTMENT;
  return row;
}();

// The answer is 9 bytes long although one word is used, so WordGetter with its 7 bytes does not
// fit; bytes 6 and 7 are not mapped.
const CommandRow kGetCDIMode{
    .function = "OLK_GetCDIMode",
    .code = cmd::GET_CDI_MODE,
    .requestSize = 5,
    .answerSize = 9,
    .answer = kCdiMode,
    .required = 0b1,
};

const CommandRow kSetCDIMode{
    .function = "OLK_SetCDIMode",
    .code = cmd::SET_CDI_MODE,
    .requestSize = 9,
    .answerSize = 9,
    .form = Form::Setter,
    .request = kWordRequest,
    .answer = kCdiModeSet,
    .keepOnFailure = true,
};

// Has no field table and no required pointer: everything in the 262 payload bytes is left to
// LookupTableInfoTail, including the handling of outputs the caller omits.
const CommandRow kGetLookupTableInfo{
    .function = "OLK_GetLookupTableInfo",
    .code = cmd::GET_LOOKUPTABLE_INFO,
    .requestSize = 5,
    .answerSize = 267,
    .tail = LookupTableInfoTail,
};

const CommandRow kGetActiveLookupTable{
    .function = "OLK_GetActiveLookupTable",
    .code = cmd::GET_LOOKUPTABLE,
    .requestSize = 5,
    .answerSize = 9,
    .answer = kLookupTable,
};

// A setter with required pointers, because both arguments are InOut: their values go into the
// request and the tail returns the answer's words through them.
const CommandRow kSetActiveLookupTable{
    .function = "OLK_SetActiveLookupTable",
    .code = cmd::SET_LOOKUPTABLE,
    .requestSize = 9,
    .answerSize = 9,
    .form = Form::Setter,
    .request = kLookupTable,
    .required = 0b11,
    .tail = WriteBackAnswerWords,
};

// The request has bytes 12 to 267, 256 in all, for table data; the answer repeats just the four
// words and so needs 13. Bit 4 of the mask requires the data pointer.
const CommandRow kLoadLookupTable{
    .function = "OLK_LoadLookupTable",
    .code = cmd::LOAD_LOOKUPTABLE,
    .requestSize = 269,
    .answerSize = 13,
    .form = Form::Setter,
    .request = kLoadLookupTableWords,
    .required = 0b10000,
    .prepare = LoadLookupTablePrepare,
    .tail = WriteBackAnswerWords,
};

// The mode has a field, while the four multipliers are left to the tail. They fill bytes 6 to 13,
// which gives the size of 15.
const CommandRow kGetBayerMultiplier{
    .function = "OLK_GetBayerMultiplier",
    .code = cmd::GET_BAYER_MULTIPLIER,
    .requestSize = 5,
    .answerSize = 15,
    .answer = kBayerAnswer,
    .required = 0b11,
    .tail = BayerMultipliersTail,
};

const CommandRow kSetBayerMultiplier{
    .function = "OLK_SetBayerMultiplier",
    .code = cmd::SET_BAYER_MULTIPLIER,
    .requestSize = 15,
    .answerSize = 15,
    .form = Form::Setter,
    .request = kBayerAnswer,
    .rules = kBayerModeRule,
    .timeoutMs = kBayerTimeoutMs,
    .prepare = SetBayerMultiplierPrepare,
};

// Nine doubles of 8 bytes make 72, plus 4 before them and 1 after: 77. The tail delivers them,
// since a field describes one value and not an array.
const CommandRow kGetColorCorrectionMatrix{
    .function = "OLK_GetColorCorrectionMatrix",
    .code = cmd::GET_COLOR_CORRECTION_MATRIX,
    .requestSize = 5,
    .answerSize = 77,
    .required = 0b1,
    .tail = ColorCorrectionMatrixTail,
};

const CommandRow kGetIntensifiedGatingMode{
    .function = "OLK_GetIntensifiedGatingMode",
    .code = cmd::GET_INTENSIFIED_GATING_MODE,
    .requestSize = 5,
    .answerSize = 9,
    .answer = kGatingAnswer,
    .required = 0b1,
    .availability = kIntensified,
};

// The 9-byte request maps just the mode at 4. The intensifier check matters before the rule,
// because the gating modes come from the intensified description.
const CommandRow kSetIntensifiedGatingMode{
    .function = "OLK_SetIntensifiedGatingMode",
    .code = cmd::SET_INTENSIFIED_GATING_MODE,
    .requestSize = 9,
    .answerSize = 9,
    .form = Form::Setter,
    .request = kWordRequest,
    .answer = kGatingSet,
    .availability = kIntensified,
    .rules = kGatingRule,
    .keepOnFailure = true,
};

// The mask 0b101 requires the voltage and decay pointers, the two outputs that have fields.
const CommandRow kGetIntensifiedMCP{
    .function = "OLK_GetIntensifiedMCP",
    .code = cmd::GET_INTENSIFIED_MCP,
    .requestSize = 5,
    .answerSize = 21,
    .answer = kMcpAnswer,
    .required = 0b101,
    .availability = kIntensified,
};

// The table sends voltage and decay; the flags and reserved arguments have no field and are a
// matter for SetIntensifiedMcpPrepare. Both telegrams are 21 bytes, so bytes 12 to 19 also lie
// outside the tables.
const CommandRow kSetIntensifiedMCP{
    .function = "OLK_SetIntensifiedMCP",
    .code = cmd::SET_INTENSIFIED_MCP,
    .requestSize = 21,
    .answerSize = 21,
    .form = Form::Setter,
    .request = kMcpRequest,
    .answer = kMcpSet,
    .availability = kIntensified,
    .keepOnFailure = true,
    .prepare = SetIntensifiedMcpPrepare,
};

}  // namespace camsdk::rows
