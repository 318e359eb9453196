/*
 * Reads and sets the camera's delay and exposure times, and with them the trigger, power-down,
 * modulation, frame-rate, line-timing and signal settings. The pair and table functions build
 * their telegrams through Send: the time bases go first and the values second, and the setters
 * check the limits of the camera's description before either. A setter updates the camera record
 * only when both telegrams have passed, and from the camera's answers. The functions that take a
 * Call work on the arguments, request or answer of a single command. GetTimingStruct and
 * SetTimingStruct chain all this in a fixed order over a caller's structure and stop at the first
 * step that does not let them go on.
 */
#include "timing/timing.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "camsdk/command_codes.h"
#include "camsdk/error_code.h"
#include "camsdk/telegram.h"
#include "channel/command_channel.h"
#include "frame/frame.h"
#include "frame/structure_steps.h"
#include "log/sdk_log.h"
#include "os/wire.h"
#include "record/camera_record.h"
#include "rows/rows.h"
#include "signals/hw_io_signals.h"

namespace camsdk {

namespace {

// The time bases are 0 for ns, 1 for us and 2 for ms. NsFactor takes anything above 1 as ms, so
// the setters refuse values above 2 before they convert.
constexpr uint16_t kHighestTimeBase = 2;
// 64 bits wide on purpose: a maximum of 4295 ms already exceeds 32 bits when expressed in ns.
constexpr uint64_t kNsPerMs = 1000000;
constexpr uint32_t kModulationPresent = 0x0001;
constexpr uint16_t kApiFlagCmosLineTimingRead = 0x0002;

// Returns 64 bits so that a 32-bit time multiplied by it is widened before the product is formed.
uint64_t NsFactor(uint16_t timeBase) { return timeBase == 0 ? 1 : timeBase == 1 ? 1000 : kNsPerMs; }

// Minimum in ns, maximum in ms.
struct Range {
  uint32_t min;
  uint32_t max;
};
struct Limits {
  Range delay;
  Range exposure;
};

// IR when the sensor runs in IR mode, then (single pair only) modulation
// when the camera has it and it is on, else the standard limits.
Limits ChooseLimits(const strCamera& camera, bool table) {
  const strDescription& d = camera.sensor.description;
  const strDescription2& d2 = camera.sensor.description2;
  // Tested first, so IR mode wins even while modulation is on.
  if (camera.sensor.wIR != 0)
    return {{d.dwMinDelayIRDESC, d.dwMaxDelayIRDESC}, {d.dwMinExposureIRDESC, d.dwMaxExposureIRDESC}};
  // The capability bit alone is not enough: the mode is taken from the record, so these limits
  // apply only once the record shows modulation as switched on.
  if (!table && (d2.dwModulationCapsDESC & kModulationPresent) && camera.timing.wModulationMode == 1)
    return {{d2.dwMinDelayModDESC, d2.dwMaxDelayModDESC}, {d2.dwMinExposureModDESC, d2.dwMaxExposureModDESC}};
  return {{d.dwMinDelayDESC, d.dwMaxDelayDESC}, {d.dwMinExposureDESC, d.dwMaxExposureDESC}};
}

// Compares in ns, both ends included. With a minimum of 1000 ns and a maximum of 1 ms, the value 5
// in us is 5000 ns and passes, while 2 in ms is 2000000 ns and exceeds 1000000.
bool Within(Range r, uint32_t value, uint16_t timeBase) {
  const uint64_t ns = value * NsFactor(timeBase);
  return ns >= r.min && ns <= r.max * kNsPerMs;
}

// A table's entries: none above the maximum, nor their running sum; at least
// one reaching the minimum. The reason of the refusal, or null.
const char* TableRefusal(Range r, const uint32_t* values, uint16_t count, uint16_t timeBase, const char* tooLong,
                         const char* tooShort) {
  const uint64_t max = r.max * kNsPerMs;
  uint64_t sum = 0;
  bool reached = false;
  for (uint16_t i = 0; i < count; ++i) {
    const uint64_t ns = values[i] * NsFactor(timeBase);
    sum += ns;
    // The sum is tested at every entry. With a maximum of 1 ms, the entries 600, 300 and 200 us
    // add up to 600000, 900000 and 1100000 ns, so the third is refused although each one alone
    // would fit. Leaving at once also keeps the sum within one entry of the maximum, far from a
    // 64-bit overflow.
    if (ns > max || sum > max) return tooLong;
    // One entry at or above the minimum is enough, so the zeros of unused pairs do not spoil a
    // table.
    reached = reached || ns >= r.min;
  }
  // A count of 0 never sets reached and is therefore refused as too short.
  return reached ? nullptr : tooShort;
}

// One telegram of size bytes with the parameters at 4; the answer in answer.
uint32_t Send(strCamera& camera, uint16_t code, uint16_t size, const uint8_t* params, uint8_t* answer,
              uint16_t answerSize) {
  // Here size counts the whole telegram, header included. The getters pass 5, which leaves no
  // parameters, so their null params pointer is not touched.
  uint8_t request[tel::kMaxSize + 1] = {};
  os::wire::PutLe32(request, tel::HeaderWord(code, size));
  if (size > tel::kMinSize) std::memcpy(request + tel::kParamOffset, params, size - tel::kMinSize);
  // Callers reuse one buffer for several telegrams; clearing it keeps bytes of the previous answer
  // from being decoded as part of this one. The buffer must hold answerSize bytes.
  std::memset(answer, 0, answerSize);
  return CommandChannel(camera, request, size, answer, answerSize);
}

// The delay's time base goes first and the exposure's second, the order in which StoreTimeBases
// reads them back. The answer buffer must hold 9 bytes.
uint32_t SendTimeBases(strCamera& camera, uint16_t td, uint16_t te, uint8_t* answer) {
  uint8_t params[4];
  os::wire::PutLe16(params, td);
  os::wire::PutLe16(params + 2, te);
  return Send(camera, cmd::SET_TIMEBASE, 9, params, answer, 9);
}

// Separate from the sending, so that a setter can hold the answer back until its second telegram
// has passed as well.
void StoreTimeBases(strTiming& t, const uint8_t* answer) {
  t.wTimeBaseDelay = os::wire::GetLe16(answer + 4);
  t.wTimeBaseExposure = os::wire::GetLe16(answer + 6);
}

// Each pair takes eight bytes, four of delay followed by four of exposure. The table's set request
// has the same size as its answer.
constexpr uint16_t kTableAnswerSize = tel::kMinSize + 8 * kTimingPairs;

// The only wSize accepted for the image timing structure. Its eight 32-bit values start at offset
// 4 and so occupy bytes 4 to 35.
constexpr size_t kImageTimingSize = 80;
constexpr size_t kImageTimingValues = 8;
constexpr size_t kImageTimingAt = 4;

}  // namespace

// Clears the caller's four values before the handle is checked, so any failure after the pointer
// test leaves zeros there. They are filled only when both telegrams have passed.
uint32_t GetDelayExposureTime(const void* handle, uint32_t* delay, uint32_t* exposure, uint16_t* timeBaseDelay,
                              uint16_t* timeBaseExposure) {
  constexpr char kFunction[] = "OLK_GetDelayExposureTime";
  if (!delay || !exposure || !timeBaseDelay || !timeBaseExposure)
    return Refuse(kFunction, "Check pointer", err::kMemoryInvalid);
  *delay = *exposure = 0;
  *timeBaseDelay = *timeBaseExposure = 0;
  strCamera* camera = CheckedCamera(handle, kFunction);
  if (!camera) return err::kHandleInvalid;
  strTiming& t = camera->timing;
  uint8_t answer[13];
  if (const uint32_t result = Send(*camera, cmd::GET_TIMEBASE, 5, nullptr, answer, 9)) return result;
  StoreTimeBases(t, answer);
  if (const uint32_t result = Send(*camera, cmd::GET_DELAY_EXPOSURE_TIME, 5, nullptr, answer, 13)) {
    // The new time bases are already in the record and would now scale a delay and exposure that
    // were not read with them, so all four are dropped together.
    t.wTimeBaseDelay = t.wTimeBaseExposure = 0;
    t.dwDelayTable[0] = t.dwExposureTable[0] = 0;
    return result;
  }
  t.dwDelayTable[0] = os::wire::GetLe32(answer + 4);
  t.dwExposureTable[0] = os::wire::GetLe32(answer + 8);
  *delay = t.dwDelayTable[0];
  *exposure = t.dwExposureTable[0];
  *timeBaseDelay = t.wTimeBaseDelay;
  *timeBaseExposure = t.wTimeBaseExposure;
  return 0;
}

// Checks everything before the first telegram, so a refused value reaches neither the camera nor
// the record.
uint32_t SetDelayExposureTime(const void* handle, uint32_t delay, uint32_t exposure, uint16_t timeBaseDelay,
                              uint16_t timeBaseExposure) {
  constexpr char kFunction[] = "OLK_SetDelayExposureTime";
  strCamera* camera = CheckedCamera(handle, kFunction);
  if (!camera) return err::kHandleInvalid;
  if (timeBaseDelay > kHighestTimeBase || timeBaseExposure > kHighestTimeBase)
    return Refuse(kFunction, "Check limits Timebase", err::kWrongParameter);
  const Limits limits = ChooseLimits(*camera, false);
  if (!Within(limits.delay, delay, timeBaseDelay)) return Refuse(kFunction, "Check limits Delay", err::kWrongParameter);
  if (!Within(limits.exposure, exposure, timeBaseExposure))
    return Refuse(kFunction, "Check limits Exposure", err::kWrongParameter);
  // A buffer of its own, because this answer is stored only after the second telegram has been
  // answered.
  uint8_t bases[9];
  if (const uint32_t result = SendTimeBases(*camera, timeBaseDelay, timeBaseExposure, bases)) return result;
  uint8_t params[8];
  os::wire::PutLe32(params, delay);
  os::wire::PutLe32(params + 4, exposure);
  uint8_t answer[13];
  if (const uint32_t result = Send(*camera, cmd::SET_DELAY_EXPOSURE_TIME, 13, params, answer, 13)) return result;
  strTiming& t = camera->timing;
  // The value 1 stands for control by frame rate, as SetTimingStruct tests it; setting times
  // directly puts the record back to 0.
  t.wTimingControlMode = 0;
  StoreTimeBases(t, bases);
  // Takes the values the camera reports, which need not equal the ones requested.
  t.dwDelayTable[0] = os::wire::GetLe32(answer + 4);
  t.dwExposureTable[0] = os::wire::GetLe32(answer + 8);
  return 0;
}

uint32_t GetDelayExposureTimeTable(const void* handle, uint32_t* delays, uint32_t* exposures, uint16_t* timeBaseDelay,
                                   uint16_t* timeBaseExposure, uint16_t count) {
  constexpr char kFunction[] = "OLK_GetDelayExposureTimeTable";
  if (!delays || !exposures || !timeBaseDelay || !timeBaseExposure)
    return Refuse(kFunction, "Check pointer", err::kMemoryInvalid);
  // Must come before the fills and copies below, as count is the length of the caller's arrays and
  // also indexes the record's tables.
  if (count > kTimingPairs) return Refuse(kFunction, "Check limits", err::kWrongParameter);
  std::fill_n(delays, count, 0u);
  std::fill_n(exposures, count, 0u);
  *timeBaseDelay = *timeBaseExposure = 0;
  strCamera* camera = CheckedCamera(handle, kFunction);
  if (!camera) return err::kHandleInvalid;
  strTiming& t = camera->timing;
  uint8_t answer[kTableAnswerSize];
  if (const uint32_t result = Send(*camera, cmd::GET_TIMEBASE, 5, nullptr, answer, 9)) {
    t.wTimeBaseDelay = t.wTimeBaseExposure = 0;
    return result;
  }
  StoreTimeBases(t, answer);
  if (const uint32_t result =
          Send(*camera, cmd::GET_DELAY_EXPOSURE_TIME_TABLE, 5, nullptr, answer, kTableAnswerSize)) {
    // Clears the whole table in the record, not just count pairs, so no older pair remains beside
    // the time bases just read.
    std::fill_n(t.dwDelayTable, kTimingPairs, 0u);
    std::fill_n(t.dwExposureTable, kTimingPairs, 0u);
    return result;
  }
  // The record takes every pair, whatever count the caller asked for. For i = 2 the delay is at
  // bytes 20 to 23 of the answer and the exposure at 24 to 27.
  for (uint16_t i = 0; i < kTimingPairs; ++i) {
    t.dwDelayTable[i] = os::wire::GetLe32(answer + 4 + 8 * i);
    t.dwExposureTable[i] = os::wire::GetLe32(answer + 8 + 8 * i);
  }
  // Only here does count limit the result, so a caller with short arrays gets the first pairs.
  std::copy_n(t.dwDelayTable, count, delays);
  std::copy_n(t.dwExposureTable, count, exposures);
  *timeBaseDelay = t.wTimeBaseDelay;
  *timeBaseExposure = t.wTimeBaseExposure;
  return 0;
}

// Judges the first count pairs, but the telegram replaces the camera's whole table.
uint32_t SetDelayExposureTimeTable(const void* handle, const uint32_t* delays, const uint32_t* exposures,
                                   uint16_t timeBaseDelay, uint16_t timeBaseExposure, uint16_t count) {
  constexpr char kFunction[] = "OLK_SetDelayExposureTimeTable";
  strCamera* camera = CheckedCamera(handle, kFunction);
  if (!camera) return err::kHandleInvalid;
  if (count > kTimingPairs) return Refuse(kFunction, "Check limits", err::kWrongParameter);
  if (!delays || !exposures) return Refuse(kFunction, "Check existence", err::kMemoryInvalid);
  if (timeBaseDelay > kHighestTimeBase || timeBaseExposure > kHighestTimeBase)
    return Refuse(kFunction, "Check limits Timebase", err::kWrongParameter);
  // With true the modulation limits are left out, even when the record shows modulation as on.
  const Limits limits = ChooseLimits(*camera, true);
  // A table needs its own check, as the sum of its entries is limited too. The exposures are
  // judged only when the delays have passed, so one refusal names one reason.
  const char* refusal = TableRefusal(limits.delay, delays, count, timeBaseDelay, "Check limits Delay (too long)",
                                     "Check limits Delay (too short)");
  if (!refusal)
    refusal = TableRefusal(limits.exposure, exposures, count, timeBaseExposure, "Check limits Exposure (too long)",
                           "Check limits Exposure (too short)");
  if (refusal) return Refuse(kFunction, refusal, err::kWrongParameter);
  uint8_t bases[9];
  if (const uint32_t result = SendTimeBases(*camera, timeBaseDelay, timeBaseExposure, bases)) return result;
  // Zeroed so that the pairs from count onwards go out as 0/0 instead of stack contents.
  uint8_t params[8 * kTimingPairs] = {};
  for (uint16_t i = 0; i < count; ++i) {
    os::wire::PutLe32(params + 8 * i, delays[i]);
    os::wire::PutLe32(params + 4 + 8 * i, exposures[i]);
  }
  uint8_t answer[kTableAnswerSize];
  if (const uint32_t result =
          Send(*camera, cmd::SET_DELAY_EXPOSURE_TIME_TABLE, kTableAnswerSize, params, answer, kTableAnswerSize))
    return result;
  strTiming& t = camera->timing;
  t.wTimingControlMode = 0;
  // All pairs come from the answer, so the record also shows the zeros sent behind count.
  for (uint16_t i = 0; i < kTimingPairs; ++i) {
    t.dwDelayTable[i] = os::wire::GetLe32(answer + 4 + 8 * i);
    t.dwExposureTable[i] = os::wire::GetLe32(answer + 8 + 8 * i);
  }
  StoreTimeBases(t, bases);
  return 0;
}

// A caller may want only some of the four values, so the call is refused only when all the
// pointers are null. The array itself must exist.
uint32_t GetSensorSignalStatus(const void* handle, uint32_t* const status[4]) {
  if (!status[0] && !status[1] && !status[2] && !status[3])
    return Refuse(rows::kGetSensorSignalStatus.function, "Check pointer", err::kMemoryInvalid);
  return RunCommand(rows::kGetSensorSignalStatus, handle,
                    {Out(status[0]), Out(status[1]), Out(status[2]), Out(status[3])});
}

// ------------------------------------------------------------ image timing

uint32_t ImageTimingPrepare(Call& call) {
  // The size must match exactly, so a larger structure is refused like a smaller one. The check
  // comes first because the next step works on the structure by its size.
  void* structure = call.args[0].out;
  if (os::wire::GetLe16(static_cast<const uint8_t*>(structure)) != kImageTimingSize)
    return Refuse(call.row.function, " Check wsize parameter", err::kBufferTooSmall);
  CallerStruct(structure).ClearBehindSize();
  return 0;
}

// Copies the eight values as raw bytes, so the caller's members get the telegram's little-endian
// order without conversion. The exact size demanded by ImageTimingPrepare guarantees the room.
uint32_t ImageTimingTail(Call& call) {
  auto* bytes = static_cast<uint8_t*>(call.args[0].out);
  std::memcpy(bytes + kImageTimingAt, call.answer + tel::kParamOffset, 4 * kImageTimingValues);
  return 0;
}

// Each value reads 0xFFFFFFFF after a failure, which cannot be mistaken for a measured zero. The
// error passes through unchanged.
uint32_t ImageTimingFailed(Call& call, uint32_t error) {
  std::memset(static_cast<uint8_t*>(call.args[0].out) + kImageTimingAt, 0xFF, 4 * kImageTimingValues);
  return error;
}

// ------------------------------------------------------------ CMOS line timing

namespace {

// The camera's zero for one of the three extra values means its default.
constexpr uint32_t kCmosLineDefaults[3] = {40000, 100, 1};
// The extras follow eight bytes of ordinary parameters, which start at offset 4. For the line
// timing these are two 16-bit values and one of 32 bits.
constexpr size_t kCmosExtrasAt = 12;
constexpr uint16_t kMaxCmosLineExtras = 3;
constexpr uint16_t kMaxCmosDelayExtras = 4;

// The caller's count is capped by what the command has, and a smaller one gets the first values
// only: with a count of 2, the line timing gives maximum and minimum but no step.
void PutExtras(const Arg& extra, const uint32_t* values, uint16_t most) {
  if (!extra.out) return;
  const uint16_t n = std::min(extra.count, most);
  for (uint16_t i = 0; i < n; ++i) StoreValue(static_cast<uint8_t*>(extra.out) + 4 * i, 4, values[i]);
}

}  // namespace

uint32_t CmosLineTimingTail(Call& call) {
  strTiming& t = call.camera.timing;
  uint32_t values[kMaxCmosLineExtras];
  for (uint16_t i = 0; i < kMaxCmosLineExtras; ++i) {
    values[i] = tel::GetLe(call.answer + kCmosExtrasAt + 4 * i, 4);
    // The default replaces each zero on its own: an answer of 0, 200, 0 becomes 40000, 200, 1.
    if (values[i] == 0) values[i] = kCmosLineDefaults[i];
  }
  t.dwCmosLineTimeMax = values[0];
  t.dwCmosLineTimeMin = values[1];
  t.dwCmosLineTimeStep = values[2];
  // The fourth argument is optional; GetTimingStruct passes only three. The record has been filled
  // by then in either case.
  if (call.args.size() > 3) PutExtras(call.args[3], values, kMaxCmosLineExtras);
  return 0;
}

// As a successful read replaces zeros by defaults, three zeros in the record can only mean that
// there are no values from the camera.
uint32_t CmosLineTimingFailed(Call& call, uint32_t error) {
  strTiming& t = call.camera.timing;
  t.dwCmosLineTimeMax = t.dwCmosLineTimeMin = t.dwCmosLineTimeStep = 0;
  return error;
}

// Unlike in the line timing, a zero from the camera is handed on as it is. The values go only to
// the caller's optional third argument, not into the record.
uint32_t CmosLineExtrasOut(Call& call) {
  uint32_t values[kMaxCmosDelayExtras];
  for (uint16_t i = 0; i < kMaxCmosDelayExtras; ++i) values[i] = tel::GetLe(call.answer + kCmosExtrasAt + 4 * i, 4);
  if (call.args.size() > 2) PutExtras(call.args[2], values, kMaxCmosDelayExtras);
  return 0;
}

// The counterpart for the request: here the argument's out pointer is the source. Entries from
// count onwards keep what the request already holds, and without a third argument nothing is
// changed.
uint32_t CmosLineExtrasIn(Call& call) {
  if (call.args.size() < 3 || !call.args[2].out) return 0;
  const Arg& extra = call.args[2];
  const uint16_t n = std::min(extra.count, kMaxCmosDelayExtras);
  for (uint16_t i = 0; i < n; ++i)
    tel::PutLe(call.request + kCmosExtrasAt + 4 * i, 4, LoadValue(static_cast<const uint8_t*>(extra.out) + 4 * i, 4));
  return 0;
}

// ------------------------------------------------------------ the structure

namespace {

constexpr StructurePolicy kGetPolicy{
    .function = "OLK_GetTimingStruct",
    .fullSize = sizeof(strTiming),
};

constexpr StructurePolicy kSetPolicy{
    .function = "OLK_SetTimingStruct",
    .fullSize = sizeof(strTiming),
    .fillFirst = offsetof(strTiming, wReserved5),
    .fillEnd = sizeof(strTiming),
    .fillWidth = 2,
    .fillWarning =
        "---OLK_SetTimingStruct warning! Set struct to zero!!\r\n"
        "       Please do a memset(&strTiming.wSize, 0, sizeof(strTiming));\r\n",
};

// Expands to two arguments, offset and width, so that one member name supplies both to Put or Get
// and they cannot disagree.
#define TIMING_AT(member) offsetof(strTiming, member), sizeof(strTiming::member)

bool PowerDownPresent(const strCamera& camera) { return camera.sensor.description.wPowerDownModeDESC == 1; }
bool ModulationPresent(const strCamera& camera) {
  return (camera.sensor.description2.dwModulationCapsDESC & kModulationPresent) != 0;
}
bool SignalsPresent(const strCamera& camera) {
  return (camera.sensor.description.dwGeneralCapsDESC1 & GENERALCAPS1_HW_IO_SIGNALS) != 0;
}
// Caps the count taken from the camera, so that the loops over the signal members stop at
// kMaxSignals.
uint16_t SignalCount(const strCamera& camera) {
  return std::min(camera.sensor.signalDesc.wNumOfSignals, kMaxSignals);
}

// The trigger mode, the first read of the structure. After an I/O failure
// the request goes once more (the resynchronisation of every other
// function); when that one passes, its value is taken, else the first error
// is returned.
uint32_t ReadTriggerMode(const void* handle, uint16_t* mode) {
  const uint32_t result = RunCommand(rows::kGetTriggerMode, handle, {Out(mode)});
  // Success leaves here too, as does every error that a repeated request would not be tried for.
  if (!IsIoFailure(result)) return result;
  (void)Refuse(kGetPolicy.function, "IOFAILURE. Trying GetTriggerMode.", result);
  return RunCommand(rows::kGetTriggerMode, handle, {Out(mode)}) == 0 ? 0 : result;
}

// The delay and exposure table, or the single pair on a camera without table.
uint32_t ReadDelayExposure(const void* handle, CallerStruct& caller) {
  uint32_t delays[kTimingPairs] = {};
  uint32_t exposures[kTimingPairs] = {};
  uint16_t td = 0;
  uint16_t te = 0;
  uint32_t result = GetDelayExposureTimeTable(handle, delays, exposures, &td, &te, kTimingPairs);
  // The fallback's result replaces this one, so a camera without a table is not reported as an
  // error if the single pair can be read.
  if (IsNotSupported(result)) {
    std::fill_n(delays, kTimingPairs, 0u);
    std::fill_n(exposures, kTimingPairs, 0u);
    result = GetDelayExposureTime(handle, &delays[0], &exposures[0], &td, &te);
  }
  // Written even when the read failed; the getters have then left zeros in these variables.
  caller.Put(TIMING_AT(wTimeBaseDelay), td);
  caller.Put(TIMING_AT(wTimeBaseExposure), te);
  // After the single-pair fallback the entries from 1 onwards are zero. SetTimingStruct takes a
  // zero second exposure for a single pair, so a structure read here can be set again on the same
  // camera.
  for (uint16_t i = 0; i < kTimingPairs; ++i) {
    caller.Put(offsetof(strTiming, dwDelayTable) + 4 * i, 4, delays[i]);
    caller.Put(offsetof(strTiming, dwExposureTable) + 4 * i, 4, exposures[i]);
  }
  return result;
}

// Without modulation no command is sent, yet the members are still written, as zeros, and the step
// counts as passed.
uint32_t ReadModulation(const void* handle, const strCamera& camera, CallerStruct& caller) {
  uint16_t mode = 0, timeBase = 0;
  uint32_t period = 0, count = 0;
  int32_t monitor = 0;
  uint32_t result = 0;
  if (ModulationPresent(camera))
    result = RunCommand(rows::kGetModulationMode, handle,
                        {Out(&mode), Out(&period), Out(&timeBase), Out(&count), Out(&monitor)});
  caller.Put(TIMING_AT(wModulationMode), mode);
  caller.Put(TIMING_AT(dwPeriodTime), period);
  caller.Put(TIMING_AT(wPeriodTimebase), timeBase);
  caller.Put(TIMING_AT(dwModulationCount), count);
  // The monitor time is signed; the cast keeps its bits, so -1 is stored as 0xFFFFFFFF and reads
  // as -1 again.
  caller.Put(TIMING_AT(lMonitorTime), static_cast<uint32_t>(monitor));
  return result;
}

// The signal settings, the count read first when it is still unknown.
uint32_t ReadSignals(const void* handle, strCamera& camera, CallerStruct& caller) {
  // The local count only receives the call's output. The loop below goes by the count in the
  // record.
  if (camera.sensor.signalDesc.wNumOfSignals == 0) {
    uint16_t count = 0;
    if (const uint32_t result = GetHWIOSignalCount(handle, &count)) return result;
  }
  for (uint16_t i = 0; i < SignalCount(camera); ++i) {
    strSignal setting{};
    setting.wSize = sizeof setting;
    const uint32_t result = GetHWIOSignal(handle, i, &setting);
    // The block is written before the result is tested, so the caller also gets the setting of the
    // signal at which the reading stopped.
    caller.PutBlock(offsetof(strTiming, signal) + sizeof setting * i, &setting, sizeof setting);
    if (result != 0) return result;
  }
  return 0;
}

}  // namespace

// Each value is put into the caller's structure before the step's outcome is tested, so the member
// of a failing step is written too. Members behind that step stay as they were after Begin.
uint32_t GetTimingStruct(const void* handle, strTiming* timing) {
  StructureSteps run;
  if (const uint32_t refused = run.Begin(handle, timing, kGetPolicy)) return refused;
  strCamera& camera = run.Camera();
  CallerStruct& caller = run.Caller();
  uint16_t word = 0;
  uint32_t value = 0;
  bool going = run.Step(ReadTriggerMode(handle, &word));
  caller.Put(TIMING_AT(wTriggerMode), word);
  if (!going) return run.Result();
  going = run.Step(RunCommand(rows::kGetCameraBusyStatus, handle, {Out(&word)}));
  caller.Put(TIMING_AT(wCameraBusyStatus), word);
  if (!going) return run.Result();
  // The variable still holds the busy status, which must not pass for a power-down mode.
  word = 0;
  if (PowerDownPresent(camera)) {
    going = run.Step(RunCommand(rows::kGetPowerDownMode, handle, {Out(&word)}));
    caller.Put(TIMING_AT(wPowerDownMode), word);
    if (!going) return run.Result();
    going = run.Step(RunCommand(rows::kGetUserPowerDownTime, handle, {Out(&value)}));
    caller.Put(TIMING_AT(dwUserPowerDownTime), value);
    if (!going) return run.Result();
  } else {
    // Without the capability no command is sent, and the zeros replace whatever the caller had in
    // these members.
    caller.Put(TIMING_AT(wPowerDownMode), 0);
    caller.Put(TIMING_AT(dwUserPowerDownTime), 0);
  }
  going = run.Step(RunCommand(rows::kGetExpTrigSignalStatus, handle, {Out(&word)}));
  caller.Put(TIMING_AT(wExpTrigSignalStatus), word);
  if (!going) return run.Result();
  going = run.Step(RunCommand(rows::kGetFPSExposureMode, handle, {Out(&word), Out(&value)}));
  caller.Put(TIMING_AT(wFPSExposureMode), word);
  caller.Put(TIMING_AT(dwFPSExposureTime), value);
  if (!going) return run.Result();
  if (!run.Step(ReadDelayExposure(handle, caller), true)) return run.Result();
  // No command is sent for this member; it is reported as 0.
  caller.Put(TIMING_AT(wForceTrigger), 0);
  if (!run.Step(ReadModulation(handle, camera, caller))) return run.Result();
  // The members from here on belong to the full structure only, so a shorter one is finished at
  // this point with the result so far.
  if (!run.Full()) return run.Result();
  // The frame rate is read like the first members: a camera without it is
  // no failure, another error is.
  uint32_t rate = 0;
  uint32_t exposure = 0;
  word = 0;
  going = run.Step(RunCommand(rows::kGetFrameRate, handle, {Out(&word), Out(&rate), Out(&exposure)}));
  caller.Put(TIMING_AT(wFrameRateStatus), word);
  caller.Put(TIMING_AT(dwFrameRate), rate);
  caller.Put(TIMING_AT(dwFrameRateExposure), exposure);
  if (!going) return run.Result();
  if (SignalsPresent(camera) && !run.Step(ReadSignals(handle, camera, caller), true)) return run.Result();
  uint16_t parameter = 0, timeBase = 0;
  uint32_t lineTime = 0;
  // The three outputs stay local because the structure gets none of them. The read matters for the
  // camera record and for the flag set below.
  const uint32_t result =
      RunCommand(rows::kGetCmosLineTiming, handle, {Out(&parameter), Out(&timeBase), Out(&lineTime)});
  // A camera without line timing still makes a successful read, but the flag stays unset.
  if (IsNotSupported(result)) return 0;
  if (result != 0) return result;
  strTiming& t = camera.timing;
  (void)RunCommand(rows::kGetCmosLineExposureDelay, handle, {Out(&t.dwCmosExposureLines), Out(&t.dwCmosDelayLines)});
  // Reached only when the line timing itself was read; the outcome of the exposure-delay command
  // above plays no part.
  camera.apiManager.wAPIManagementFlags |= kApiFlagCmosLineTimingRead;
  return 0;
}

// Settings go to the camera one after the other, so those made before a failing step remain in
// force. Members are fetched through the caller's size until Full has confirmed that the structure
// is complete.
uint32_t SetTimingStruct(const void* handle, const strTiming* timing) {
  StructureSteps run;
  if (const uint32_t refused = run.Begin(handle, const_cast<strTiming*>(timing), kSetPolicy)) return refused;
  strCamera& camera = run.Camera();
  const CallerStruct& caller = run.Caller();
  // Despite its name it fetches any width up to 32 bits; callers cast the result where the command
  // takes 16.
  const auto word = [&](size_t at, size_t width) { return caller.Get(at, width); };
  const uint32_t trigger = word(TIMING_AT(wTriggerMode));
  if (!run.Step(RunCommand(rows::kSetTriggerMode, handle, {In(static_cast<uint16_t>(trigger))}))) return run.Result();
  // Fetched outside the test below, because the record takes both values even when the camera has
  // no power-down mode.
  const uint32_t powerDown = word(TIMING_AT(wPowerDownMode));
  const uint32_t powerDownTime = word(TIMING_AT(dwUserPowerDownTime));
  if (PowerDownPresent(camera)) {
    if (!run.Step(RunCommand(rows::kSetPowerDownMode, handle, {In(static_cast<uint16_t>(powerDown))})))
      return run.Result();
    if (!run.Step(RunCommand(rows::kSetUserPowerDownTime, handle, {In(powerDownTime)}))) return run.Result();
  }
  strTiming& t = camera.timing;
  // Stored only now, after the steps for trigger and power-down have let the run go on.
  t.wTriggerMode = static_cast<uint16_t>(trigger);
  t.wPowerDownMode = static_cast<uint16_t>(powerDown);
  t.dwUserPowerDownTime = powerDownTime;
  const auto td = static_cast<uint16_t>(word(TIMING_AT(wTimeBaseDelay)));
  const auto te = static_cast<uint16_t>(word(TIMING_AT(wTimeBaseExposure)));
  uint32_t delays[kTimingPairs];
  uint32_t exposures[kTimingPairs];
  for (uint16_t i = 0; i < kTimingPairs; ++i) {
    delays[i] = word(offsetof(strTiming, dwDelayTable) + 4 * i, 4);
    exposures[i] = word(offsetof(strTiming, dwExposureTable) + 4 * i, 4);
  }
  // The second exposure decides: 10, 0, 0 sends the single pair, while 10, 20, 0 sends the whole
  // table, zeros included. A table whose second exposure is 0 is therefore treated as a pair,
  // whatever follows it.
  const bool table = exposures[1] != 0;
  const uint32_t pairs = table ? SetDelayExposureTimeTable(handle, delays, exposures, td, te, kTimingPairs)
                               : SetDelayExposureTime(handle, delays[0], exposures[0], td, te);
  if (!run.Step(pairs, !table)) return run.Result();
  if (ModulationPresent(camera)) {
    // The signed monitor time travels as its 32-bit pattern, the way ReadModulation stored it.
    const uint32_t result = RunCommand(
        rows::kSetModulationMode, handle,
        {In(static_cast<uint16_t>(word(TIMING_AT(wModulationMode)))), In(word(TIMING_AT(dwPeriodTime))),
         In(static_cast<uint16_t>(word(TIMING_AT(wPeriodTimebase)))), In(word(TIMING_AT(dwModulationCount))),
         In(word(TIMING_AT(lMonitorTime)))});
    if (!run.Step(result)) return run.Result();
  }
  if (!run.Full()) return 0;
  // The frame-rate command writes its status and the resulting rate and exposure back into the
  // caller's structure. Despite the const parameter, that structure must therefore lie in writable
  // memory.
  strTiming* writable = const_cast<strTiming*>(timing);
  // Comes after the delay and exposure step, whose setters put the record's control mode to 0. In
  // any other mode the frame-rate members are ignored.
  if (timing->wTimingControlMode == 1) {
    const uint32_t result =
        RunCommand(rows::kSetFrameRate, handle,
                   {Out(&writable->wFrameRateStatus), In(timing->wFrameRateMode),
                    InOut(&writable->dwFrameRate, timing->dwFrameRate),
                    InOut(&writable->dwFrameRateExposure, timing->dwFrameRateExposure)});
    if (!run.Step(result)) return run.Result();
  }
  if (!SignalsPresent(camera)) return 0;
  // ReadSignals fetches a missing count itself, but here the caller must have read the signal
  // descriptor before. The settings above have already reached the camera when this is refused.
  if (camera.sensor.signalDesc.wNumOfSignals == 0) {
    TheLog().Write(static_cast<int32_t>(err::kWrongParameter),
                   "---OLK_SetTimingStruct wNumOfSignals not initialized. Get signal descriptor, first!\r\n");
    return err::kWrongParameter;
  }
  uint32_t result = 0;
  // Stops at the first signal that fails and returns its error; the signals before it stay set.
  for (uint16_t i = 0; i < SignalCount(camera) && result == 0; ++i) result = SetHWIOSignal(handle, i, &timing->signal[i]);
  return result;
}

#undef TIMING_AT

}  // namespace camsdk
