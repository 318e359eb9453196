/*
 * Reads and writes the settings, descriptors and timing parameters of the camera's hardware I/O
 * signals, and keeps a copy of each in the camera record. A public call first checks handle,
 * pointers, availability and signal number, then builds a telegram in a local buffer, which goes
 * through Send to the command channel. Answers are stored in the record before they reach the
 * caller. The timing calls depend on that record: they look for the timing function in the cached
 * functionality codes and refuse to work until the signal count is known.
 */
#include "signals/hw_io_signals.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "camsdk/command_codes.h"
#include "camsdk/error_code.h"
#include "camsdk/telegram.h"
#include "channel/command_channel.h"
#include "frame/frame.h"
#include "log/sdk_log.h"
#include "os/wire.h"
#include "record/camera_record.h"
#include "rows/rows.h"

namespace camsdk {

namespace {

using os::wire::GetLe16;
using os::wire::GetLe32;
using os::wire::PutLe16;
using os::wire::PutLe32;

constexpr char kGetDescriptor[] = "OLK_GetHWIOSignalDescriptor";
constexpr char kGetSignal[] = "OLK_GetHWIOSignal";
constexpr char kSetSignal[] = "OLK_SetHWIOSignal";
constexpr char kGetTiming[] = "OLK_GetHWIOSignalTiming";
constexpr char kSetTiming[] = "OLK_SetHWIOSignalTiming";

// Selects per signal. It bounds the loops and array indexes here, and a select number at or above
// it is treated as no particular select.
constexpr uint16_t kSelects = 4;
constexpr uint16_t kNameLength = 24;
constexpr uint16_t kDescriptorSize = sizeof(strSingleSignalDesc);
constexpr uint16_t kSettingSize = sizeof(strSignal);

// Telegram sizes and the answer offsets of the signal telegrams.
constexpr uint16_t kSignalRequestSize = 7;  // GET_HW_IO_SIGNAL_DESCRIPTION, GET_HW_IO_SIGNAL
constexpr uint16_t kDescriptionAnswerSize = 109;
// Four names of 24 bytes follow the 4-byte header, 4 + 4 * 24 = 100. The four words end at 108,
// which leaves one byte of the 109.
constexpr uint16_t kDefinitionsAt = 100;  // then types, polarity, filter
constexpr uint16_t kSettingAnswerSize = 15;
constexpr uint16_t kSetSettingRequestSize = 17;
// In the answer the words follow the header directly and fill bytes 4 to 13. A set request carries
// the signal number first, so there they start at 6.
constexpr uint16_t kWordsAt = 4;  // wEnabled, wType, wPolarity, wFilterSetting, wSelected (answer; request + 2)
constexpr uint16_t kGetTimingRequestSize = 9;
constexpr uint16_t kSetTimingRequestSize = 29;
constexpr uint16_t kTimingAnswerSize = 33;
constexpr uint16_t kFunctionalityAt = 8;
constexpr uint16_t kParameterAt = 12;

// The five words of a setting that its telegrams carry, in their order.
uint16_t* SettingWords(strSignal& s) { return &s.wEnabled; }
// SettingWords is indexed from 0 to 4 starting at wEnabled, which works only while the five words
// lie side by side. The fifth must then sit 4 * 2 = 8 bytes after the first.
static_assert(offsetof(strSignal, wSelected) == offsetof(strSignal, wEnabled) + 8);

// Bits 4 to 7 of the definitions word mark selects 0 to 3 as having a timing parameter. With
// 0x0020, select 1 shifts by 5 and gives true, while select 0 gives false. The range test comes
// first, so a larger select never reaches the shift.
bool TimingBit(const strSingleSignalDesc& d, uint16_t select) {
  return select < kSelects && (d.wSignalDefinitions >> (4 + select) & 1) != 0;
}

// Goes by the cached functionality code, not by the descriptor bit that TimingBit reads. The code
// comes from a timing answer or from a structure given to SetHWIOSignal, so the two tests can
// differ for the same select.
bool IsTimingSelect(const strSignal& s, uint16_t select) {
  return select < kSelects && s.dwSignalFunctionality[select] == kTimingFunctionality;
}

// The signals that the record holds: the count read, bounded by the arrays.
uint16_t SignalCount(const strCamera& camera) { return std::min(camera.sensor.signalDesc.wNumOfSignals, kMaxSignals); }

// "---<function><text>\r\n" with code: the texts that follow the name
// without a blank.
uint32_t RefuseWith(const char* function, const char* text, uint32_t code) {
  LogF(static_cast<int32_t>(code), "---%s%s\r\n", function, text);
  return code;
}

// The signal functions that check this refuse before sending anything when the description lacks
// the capability, so the description has to be in the record by then.
bool Announced(const strCamera& camera) {
  return (camera.sensor.description.dwGeneralCapsDESC1 & GENERALCAPS1_HW_IO_SIGNALS) != 0;
}
uint32_t RefuseUnannounced(const char* function) {
  return Refuse(function, " Check availability in DESCRIPTION", err::kOptionNotAvailable);
}

// A telegram of a signal function: 0 with the answer (all zero after a
// resumed I/O failure, *resumed set), or the error.
uint32_t Send(strCamera& camera, const void* handle, const char* function, uint8_t* request, uint16_t code,
              uint16_t requestSize, uint8_t* answer, uint16_t answerSize, bool* resumed = nullptr) {
  PutLe32(request, tel::HeaderWord(code, requestSize));
  std::memset(answer, 0, answerSize);
  const uint32_t result = CommandChannel(camera, request, requestSize, answer, answerSize);
  if (result == 0) return 0;
  // A failure that cannot be resumed goes back to the caller unchanged. After a resumed one the
  // answer is cleared again, so that nothing the failed exchange left in it is taken for data.
  if (!ResynchroniseAfter(function, handle, result, Resync::Resumed)) return result;
  std::memset(answer, 0, answerSize);
  // Callers that pass the flag can stop early. Those that pass none go on with a zero answer, in
  // which a functionality code of 0 does not count as the timing function.
  if (resumed) *resumed = true;
  return 0;
}

// Reads or sets one timing parameter, depending on code. Both requests have the signal at byte 4
// and the select at byte 6; only the set request adds the parameter at byte 8.
uint32_t SendTiming(strCamera& camera, const void* handle, const char* function, uint16_t code, uint16_t signal,
                    uint16_t select, uint32_t parameter, uint8_t* answer) {
  // Sized for the longer request. A get sends just the first 9 bytes, and the bytes of a set that
  // nothing fills stay zero.
  uint8_t request[kSetTimingRequestSize] = {};
  PutLe16(request + 4, signal);
  PutLe16(request + 6, select);
  const bool set = code == cmd::SET_HW_IO_SIGNAL_TIMING;
  if (set) PutLe32(request + 8, parameter);
  return Send(camera, handle, function, request, code, set ? kSetTimingRequestSize : kGetTimingRequestSize, answer,
              kTimingAnswerSize);
}

// SET_HW_IO_SIGNAL with the cached words of signal.
uint32_t SendSetting(strCamera& camera, const void* handle, uint16_t signal, bool* resumed) {
  uint8_t request[kSetSettingRequestSize] = {};
  uint8_t answer[kSettingAnswerSize];
  PutLe16(request + 4, signal);
  const uint16_t* words = SettingWords(camera.timing.signal[signal]);
  // The words land at bytes 6, 8, 10, 12 and 14, so wSelected always travels with the other four.
  // Changing the select therefore means sending the whole setting again.
  for (int i = 0; i < 5; ++i) PutLe16(request + 6 + 2 * i, words[i]);
  return Send(camera, handle, kSetSignal, request, cmd::SET_HW_IO_SIGNAL, kSetSettingRequestSize, answer, sizeof answer,
              resumed);
}

// GET_HW_IO_SIGNAL_DESCRIPTION or GET_HW_IO_SIGNAL for signal.
uint32_t SendSignalRequest(strCamera& camera, const void* handle, const char* function, uint16_t code, uint16_t signal,
                           uint8_t* answer, uint16_t answerSize) {
  uint8_t request[kSignalRequestSize] = {};
  PutLe16(request + 4, signal);
  return Send(camera, handle, function, request, code, sizeof request, answer, answerSize);
}

// The five words of a GET_HW_IO_SIGNAL or SET_HW_IO_SIGNAL answer.
void StoreWords(strSignal& cached, const uint8_t* answer) {
  uint16_t* words = SettingWords(cached);
  for (int i = 0; i < 5; ++i) words[i] = GetLe16(answer + kWordsAt + 2 * i);
}

// The count read and the signal number below it.
uint32_t CheckSignal(const strCamera& camera, const char* function, uint16_t signal) {
  // A count of 0 is refused separately, because every signal number would fail the next test and
  // the caller would not learn that the count has to be read first.
  if (SignalCount(camera) == 0) return Refuse(function, "Call OLK_GetHWIOSignalCount first", err::kWrongParameter);
  if (signal >= SignalCount(camera)) return Refuse(function, "Check wNumOfSignals", err::kWrongParameter);
  return 0;
}

// The checks of a function that takes a signal number and a structure of
// expectedSize bytes: handle, pointer, availability, the structure's wSize,
// the count and the number. Null with the refusal's code in *refused.
strCamera* CheckedSignalCall(const void* handle, const char* function, const void* structure, uint16_t expectedSize,
                             uint16_t signal, uint32_t* refused) {
  strCamera* camera = CheckedCamera(handle, function);
  *refused = err::kHandleInvalid;
  if (!camera) return nullptr;
  if (!structure) {
    *refused = Refuse(function, "Check pointer", err::kMemoryInvalid);
    return nullptr;
  }
  // The structure's type is not known here, so wSize is taken as its first two bytes. It is
  // compared before anything beyond those bytes is used.
  uint16_t size;
  std::memcpy(&size, structure, sizeof size);
  *refused = !Announced(*camera)    ? RefuseUnannounced(function)
             : size != expectedSize ? Refuse(function, " Check wsize parameter", err::kBufferTooSmall)
                                    : CheckSignal(*camera, function, signal);
  // The first failing test decides the code, in the order availability, size, count, number. A
  // returned camera thus means that signal can index the descriptor and setting arrays.
  return *refused ? nullptr : camera;
}

// Sends value as the timing parameter of select where its descriptor marks
// it for one, and caches the camera's answer; elsewhere a cached parameter is
// dropped with a warning.
uint32_t PassOnTiming(strCamera& camera, const void* handle, uint16_t signal, uint16_t select, uint32_t value) {
  // Needs a select below kSelects and a checked signal number, since both index the arrays before
  // any test. value is a copy, so the caller may pass this same cached parameter.
  uint32_t& parameter = camera.timing.signal[signal].dwParameter[select];
  if (!TimingBit(camera.sensor.signalDesc.singleSignalDesc[signal], select)) {
    if (parameter != 0)
      TheLog().Write(
          0, "---OLK_SetHWIOSignalTiming warning: dwParameter != 0 not supported for this selected signal!\r\n");
    parameter = 0;
    return 0;
  }
  uint8_t answer[kTimingAnswerSize];
  const uint32_t result =
      SendTiming(camera, handle, kSetSignal, cmd::SET_HW_IO_SIGNAL_TIMING, signal, select, value, answer);
  if (result != 0) return result;
  // The camera's answer replaces the value sent, so the cache shows what the camera reports and
  // not what was asked for.
  parameter = GetLe32(answer + kParameterAt);
  return 0;
}

constexpr char kTimingNumberReason[] = "Check wSignalNum vs. strSensor.strSignalDesc.wNumOfSignals";
constexpr char kNoTimingSignal[] = ": No signal does support signal functionality 0x07.";
constexpr char kNoTimingSelect[] =
    ": Signal does not support signal functionality 0x07. Please use different signal (wSignalNum).";

// The first signal with a select of the timing function (and that select);
// false when none has one.
bool FindTimingSignal(const strCamera& camera, uint16_t* signal, uint16_t* select) {
  // Signals are searched from 0 upwards and the lowest matching select wins. If signal 2 is the
  // first to qualify, at selects 1 and 3, the result is 2 and 1, whereas HighestTimingSelect would
  // give 3 for it.
  for (uint16_t n = 0; n < SignalCount(camera); ++n)
    for (uint16_t s = 0; s < kSelects; ++s)
      if (IsTimingSelect(camera.timing.signal[n], s)) {
        *signal = n;
        *select = s;
        return true;
      }
  return false;
}

// The highest select of the timing function; false when the signal has none.
bool HighestTimingSelect(const strSignal& s, uint16_t* select) {
  // The test lowers n before the body runs, so the body sees 3, 2, 1, 0. The unsigned counter
  // wraps only on leaving the loop, when it is no longer used.
  for (uint16_t n = kSelects; n-- > 0;)
    if (IsTimingSelect(s, n)) {
      *select = n;
      return true;
    }
  return false;
}

}  // namespace

uint32_t GetHWIOSignalCount(const void* handle, uint16_t* count) {
  return RunCommand(rows::kGetHWIOSignalCount, handle, {Out(count)});
}

// Refreshes the cached descriptor from the camera and copies it out. The timing bits that
// TimingBit tests come from this cache, so the timing calls depend on it as well.
uint32_t GetHWIOSignalDescriptor(const void* handle, uint16_t signal, strSingleSignalDesc* desc) {
  uint32_t refused = 0;
  strCamera* camera = CheckedSignalCall(handle, kGetDescriptor, desc, kDescriptorSize, signal, &refused);
  if (!camera) return refused;
  uint8_t answer[kDescriptionAnswerSize];
  const uint32_t result = SendSignalRequest(*camera, handle, kGetDescriptor, cmd::GET_HW_IO_SIGNAL_DESCRIPTION, signal,
                                            answer, sizeof answer);
  if (result != 0) return result;
  strSingleSignalDesc& cached = camera->sensor.signalDesc.singleSignalDesc[signal];
  for (int i = 0; i < kSelects; ++i) {
    // The name is copied without a terminator. Clearing the field first ends a shorter name and
    // removes what is left of a longer earlier one.
    std::memset(cached.szSignalName[i], 0, sizeof cached.szSignalName[i]);
    // The names start at bytes 4, 28, 52 and 76. strnlen stops at 24, because a name that fills
    // its field has no zero byte before the next one begins.
    const char* name = reinterpret_cast<const char*>(answer + 4 + kNameLength * i);
    std::memcpy(cached.szSignalName[i], name, strnlen(name, kNameLength));
  }
  uint16_t* words = &cached.wSignalDefinitions;
  for (int i = 0; i < 4; ++i) words[i] = GetLe16(answer + kDefinitionsAt + 2 * i);
  // Only the names and the four words are copied, so the caller's wSize stays as it was passed.
  std::memcpy(desc->szSignalName, cached.szSignalName, sizeof desc->szSignalName);
  std::memcpy(&desc->wSignalDefinitions, &cached.wSignalDefinitions, 4 * sizeof(uint16_t));
  return 0;
}

uint32_t GetHWIOSignal(const void* handle, uint16_t signal, strSignal* setting) {
  // Only a structure of the right size is cleared, so that a wrong size never
  // writes past what was passed.
  if (setting && setting->wSize == kSettingSize) {
    // Starts after wSize, which the check below still needs. If the call is then refused or a
    // telegram fails, the caller is left with zeros and the signal number, not with old values.
    std::memset(reinterpret_cast<uint8_t*>(setting) + 2, 0, kSettingSize - 2);
    setting->wSignalNum = signal;
  }
  uint32_t refused = 0;
  strCamera* camera = CheckedSignalCall(handle, kGetSignal, setting, kSettingSize, signal, &refused);
  if (!camera) return refused;
  uint8_t answer[kSettingAnswerSize];
  uint32_t result =
      SendSignalRequest(*camera, handle, kGetSignal, cmd::GET_HW_IO_SIGNAL, signal, answer, sizeof answer);
  if (result != 0) return result;
  strSignal& cached = camera->timing.signal[signal];
  const strSingleSignalDesc& desc = camera->sensor.signalDesc.singleSignalDesc[signal];
  for (uint16_t s = 0; s < kSelects; ++s) {
    // A select without the timing bit costs no telegram: its parameter becomes 0 and its
    // functionality code stays as cached.
    if (!TimingBit(desc, s)) {
      cached.dwParameter[s] = 0;
      continue;
    }
    uint8_t timing[kTimingAnswerSize];
    result = SendTiming(*camera, handle, kGetSignal, cmd::GET_HW_IO_SIGNAL_TIMING, signal, s, 0, timing);
    if (result != 0) return result;
    // This code is what the timing functions search for later, so reading a signal here is what
    // lets them find it.
    cached.dwSignalFunctionality[s] = GetLe32(timing + kFunctionalityAt);
    cached.dwParameter[s] = GetLe32(timing + kParameterAt);
  }
  // The words of the first answer are stored only once every timing telegram has succeeded. An
  // error in the loop leaves the cached words as they were, though selects already handled keep
  // their new parameters.
  StoreWords(cached, answer);
  cached.wSignalNum = signal;
  std::memcpy(setting, &cached, kSettingSize);
  return 0;
}

uint32_t SetHWIOSignal(const void* handle, uint16_t signal, const strSignal* setting) {
  uint32_t refused = 0;
  strCamera* camera = CheckedSignalCall(handle, kSetSignal, setting, kSettingSize, signal, &refused);
  if (!camera) return refused;
  strSignal& cached = camera->timing.signal[signal];
  // The cache is filled before sending because SendSetting builds its request from it. The
  // functionality codes are taken over too, so a structure without them hides the timing function
  // from the timing calls; one filled by GetHWIOSignal keeps them.
  std::memcpy(&cached, setting, kSettingSize);
  cached.wSignalNum = signal;
  bool resumed = false;
  if (const uint32_t result = SendSetting(*camera, handle, signal, &resumed)) return result;
  // After a resumed failure the call reports success but sends no timing parameter.
  if (resumed) return 0;

  const uint16_t select = cached.wSelected;
  if (select >= kSelects) return 0;  // no timing parameter to pass on
  uint32_t& parameter = cached.dwParameter[select];
  // Zero means that the caller gives no timing parameter, so the setting telegram was all there
  // was to do.
  if (parameter == 0) return 0;
  // A parameter that is too large is dropped, not refused, because the setting itself has already
  // been sent: 16 is passed on, 17 becomes 0 with a log entry and the call still returns 0.
  if (parameter > kMaxSignalTiming) {
    parameter = 0;
    TheLog().Write(0,
                   "---OLK_SetHWIOSignalTiming: dwParameter must not exceed HW_IO_SIGNAL_TIMING_MAX_VALUE!\r\n"
                   "Please check value or look for new SDK.\r\n");
    return 0;
  }
  return PassOnTiming(*camera, handle, signal, select, parameter);
}

uint32_t GetHWIOSignalTiming(const void* handle, uint16_t* signalIo, uint16_t* selectIo, uint32_t* timing) {
  strCamera* camera = CheckedCamera(handle, kGetTiming);
  if (!camera) return err::kHandleInvalid;
  if (!timing || !signalIo || !selectIo) return Refuse(kGetTiming, "Check pointer", err::kMemoryInvalid);
  // The inputs are saved before the same variables are cleared as outputs, so a later refusal
  // leaves zeros and not the caller's numbers.
  uint16_t signal = *signalIo;
  uint16_t select = *selectIo;
  *signalIo = 0;
  *selectIo = 0;
  *timing = 0;
  if (!Announced(*camera)) return RefuseUnannounced(kGetTiming);
  if (SignalCount(*camera) == 0)
    return Refuse(kGetTiming, "strSensor.strSignalDesc.wNumOfSignals is zero. Call OLK_GetHWIOSignalCount first",
                  err::kWrongParameter);
  // A successful search replaces select as well, so the select that the caller passed does not
  // count here.
  if (signal == kFindTimingSignal && !FindTimingSignal(*camera, &signal, &select)) {
    (void)RefuseWith(kSetTiming, kNoTimingSignal, 0);
    return err::kNotAvailable;
  }
  if (signal >= SignalCount(*camera)) return Refuse(kGetTiming, kTimingNumberReason, err::kWrongParameter);
  *signalIo = signal;

  // The setting is read afresh, since the active select in the cache decides both the select used
  // below and the code returned.
  uint8_t answer[kSettingAnswerSize];
  uint32_t result =
      SendSignalRequest(*camera, handle, kGetTiming, cmd::GET_HW_IO_SIGNAL, signal, answer, sizeof answer);
  if (result != 0) return result;
  strSignal& cached = camera->timing.signal[signal];
  StoreWords(cached, answer);

  // This is reached with the search value only if the caller named the signal but not the select.
  // Any other number from 4 upwards means the signal's active select.
  if (select == kFindTimingSignal) {
    if (!HighestTimingSelect(cached, &select)) return RefuseWith(kGetTiming, kNoTimingSelect, err::kNotAvailable);
  } else if (select >= kSelects) {
    select = cached.wSelected;
  }
  *selectIo = cached.wSelected;
  if (!TimingBit(camera->sensor.signalDesc.singleSignalDesc[signal], select)) {
    // The active select reported by the camera may itself be 4 or more; the test keeps it from
    // indexing the parameters.
    if (select < kSelects) cached.dwParameter[select] = 0;
    return RefuseWith(kGetTiming,
                      ": Selected signal does not support signal timing. Please query different signal (wSignalNum "
                      "and/or wSelect).",
                      err::kNotAvailable);
  }
  uint8_t answerTiming[kTimingAnswerSize];
  result = SendTiming(*camera, handle, kGetTiming, cmd::GET_HW_IO_SIGNAL_TIMING, signal, select, 0, answerTiming);
  if (result != 0) return result;
  cached.dwSignalFunctionality[select] = GetLe32(answerTiming + kFunctionalityAt);
  cached.dwParameter[select] = GetLe32(answerTiming + kParameterAt);
  // The descriptor bit only says that the select has a timing parameter. Whether it belongs to the
  // timing function shows in the code just read.
  if (cached.dwSignalFunctionality[select] != kTimingFunctionality)
    return RefuseWith(kGetTiming,
                      ": Selected signal does not support signal functionality 0x07. Please query different signal "
                      "(wSignalNum and/or wSelect).",
                      err::kNotAvailable);
  *timing = cached.dwParameter[select];
  // The timing is delivered in both cases. If it was read for select 3 while select 1 is active,
  // the caller gets the value, 1 as the select, and kSignalNotSelected.
  return select == cached.wSelected ? 0 : err::kSignalNotSelected;
}

// Makes the wanted select active if it is not, then sends the timing for it. Nothing is read
// first, so the cached settings have to be filled before this call.
uint32_t SetHWIOSignalTiming(const void* handle, uint16_t signal, uint16_t select, uint32_t timing) {
  strCamera* camera = CheckedCamera(handle, kSetTiming);
  if (!camera) return err::kHandleInvalid;
  if (!Announced(*camera)) return RefuseUnannounced(kSetTiming);
  if (SignalCount(*camera) == 0) return Refuse(kSetTiming, "Call OLK_GetHWIOSignalCount first", err::kWrongParameter);
  if (signal == kFindTimingSignal) {
    if (!FindTimingSignal(*camera, &signal, &select))
      return RefuseWith(kSetTiming, kNoTimingSignal, err::kNotAvailable);
  } else if (signal >= SignalCount(*camera)) {
    return Refuse(kSetTiming, kTimingNumberReason, err::kWrongParameter);
  }
  strSignal& cached = camera->timing.signal[signal];
  constexpr char kNoTimingFunction[] =
      ": Selected signal does not support signal functionality 0x07. Please use different signal (wSignalNum and/or "
      "wSelect).";
  if (select == kFindTimingSignal && !HighestTimingSelect(cached, &select))
    return RefuseWith(kSetTiming, kNoTimingSelect, err::kNotAvailable);
  // A select of 4 or more, other than the search value, skips this block and leaves the active
  // select in use.
  if (select < kSelects) {
    if (!IsTimingSelect(cached, select)) return RefuseWith(kSetTiming, kNoTimingFunction, err::kNotAvailable);
    if (select != cached.wSelected) {
      const uint16_t active = cached.wSelected;
      // Set in the cache before sending, because SendSetting takes the select from there.
      cached.wSelected = select;
      bool resumed = false;
      const uint32_t result = SendSetting(*camera, handle, signal, &resumed);
      // The switch is not confirmed in either case, so the cache goes back to the previous select.
      if (result != 0 || resumed) cached.wSelected = active;
      if (result != 0) return result;
      if (resumed) return 0;
    }
  }
  // Read again because the block above may have changed it. The test below matters when no select
  // was given, as the active one has not been checked yet.
  const uint16_t active = cached.wSelected;
  if (!IsTimingSelect(cached, active)) return RefuseWith(kSetTiming, kNoTimingFunction, err::kNotAvailable);
  // Accepts 1 to 16, both included; 0 and 17 are refused.
  if (timing == 0 || timing > kMaxSignalTiming)
    return Refuse(kSetTiming, "Check dwSignalTiming (Must be != 0 and < HW_IO_SIGNAL_TIMING_MAX_VALUE)",
                  err::kWrongParameter);
  return PassOnTiming(*camera, handle, signal, active, timing);
}

}  // namespace camsdk
