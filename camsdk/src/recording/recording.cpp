/*
 * Drives the camera's recording side by sending command rows through RunCommand and adding what a
 * single telegram cannot do: longer timeouts, polling, value translation and multi-step structure
 * access. The shared state is the strCamera behind the handle, whose recording, storage and image
 * parts act as a cache that later calls rely on. SetRecordingState is the centre: it sends the
 * command, polls until the camera agrees, then refreshes the active segment and the cached state.
 * SetRecordingStruct goes through it and SetDateTime, so the waiting and the date checks hold
 * there too. The structure functions run their steps in a fixed order and stop as soon as
 * StructureSteps says so.
 */
#include "recording/recording.h"

#include <cstddef>

#include "buffers/added_buffers.h"
#include "camsdk/error_code.h"
#include "channel/command_channel.h"
#include "frame/frame.h"
#include "frame/structure_steps.h"
#include "image/segments.h"
#include "log/sdk_log.h"
#include "os/time.h"
#include "record/camera_record.h"
#include "rows/rows.h"

namespace camsdk {

namespace {

// Command timeout in force while the arm command runs; ArmCamera puts the standard one back
// afterwards.
constexpr uint32_t kArmTimeoutMs = 10000;
// Polling budget for a start. A stop replaces it with a budget derived from the exposure cycle's
// runtime.
constexpr uint32_t kStateBudgetMs = 1000;
// Polling gives up once the budget is down to this value, not at zero. From 1000 ms in steps of 50
// that allows 18 further reads (1000 down to 150) before the timeout.
constexpr uint32_t kLastPollBudgetMs = 100;
constexpr uint32_t kCapsRecordStopEvent = 0x00000020;
constexpr uint32_t kCapsAcquireModeEx = 0x00200000;

uint32_t Caps1(const strCamera& camera) { return camera.sensor.description.dwGeneralCapsDESC1; }

// The API numbers the acquire control 1 (camera 0), 2 (2) and 4 (1).
constexpr uint32_t kAcquireControlOff = 1;
constexpr uint32_t kAcquireControlCamera2 = 2;
constexpr uint32_t kAcquireControlCamera1 = 4;
// Accepted by SetAcquireControl as a request to run through the camera values.
// AcquireControlFromCamera never produces it, so a caller cannot read it back.
constexpr uint32_t kAcquireControlSequence = 8;

}  // namespace

// Arms with a temporarily longer timeout. The interface is tested again after the command because
// it can have closed during the wait; in that case the closed-interface refusal replaces the
// command's own result and the timeout is left alone.
uint32_t ArmCamera(const void* handle) {
  constexpr char kFunction[] = "OLK_ArmCamera";
  strCamera* camera = CheckedCamera(handle, kFunction);
  if (!camera) return err::kHandleInvalid;
  if (!InterfaceCameraOpen(*camera)) return RefuseClosedInterface(kFunction);
  (void)SetCommandTimeout(*camera, kArmTimeoutMs);
  // The result is held back until the standard timeout is restored, so a failed arm does not leave
  // later commands with the long one.
  const uint32_t result = RunCommand(rows::kArmCamera, handle, {});
  if (!InterfaceCameraOpen(*camera)) return RefuseClosedInterface(kFunction);
  (void)SetCommandTimeout(*camera, kStandardCommandTimeoutMs);
  return result;
}

// Copies the soft ROI from the API manager into the cached segment and derives its size. Does
// nothing when the soft ROI flag is off or the active segment is outside 1 to 4, which also keeps
// the array index valid.
void RecordSoftRoiInActiveSegment(strCamera& camera) {
  const strAPIManager& m = camera.apiManager;
  if (!(m.wAPIManagementFlags & kApiFlagSoftRoi)) return;
  const uint16_t active = camera.storage.wActiveRamSegment;
  if (active < 1 || active > 4) return;
  strSegment& s = camera.image.segment[active - 1];
  const uint16_t doubled = camera.sensor.wDoubleImage;
  s.wRoiSoftX0 = m.wSoftROIX0;
  s.wRoiSoftY0 = m.wSoftROIY0;
  s.wRoiSoftX1 = m.wSoftROIX1;
  s.wRoiSoftY1 = m.wSoftROIY1;
  // An inverted corner pair spans nothing rather than wrapping.
  const auto span = [](uint16_t from, uint16_t to) { return to >= from ? to - from + 1u : 0u; };
  // Both corners are inclusive: X0 = 101 and X1 = 300 give 200 columns.
  s.wRoiSoftXRes = static_cast<uint16_t>(span(s.wRoiSoftX0, s.wRoiSoftX1));
  // A double image holds two frames, so the height counts twice: Y0 = 1 and Y1 = 100 give 100
  // rows, or 200 when wDoubleImage is 1.
  s.wRoiSoftYRes = static_cast<uint16_t>(span(s.wRoiSoftY0, s.wRoiSoftY1) * (doubled == 1 ? 2 : 1));
  s.wRoiSoftDouble = doubled;
}

// Sends the new state and then polls, because the accepted command does not mean the camera has
// switched yet. An error from a read ends the wait and is returned, except "not supported", which
// counts as success. wRecState is updated only on the paths that reach the end, so a timeout or a
// failed read leaves the old cached value.
uint32_t SetRecordingState(const void* handle, uint16_t state) {
  strCamera* camera = CheckedCamera(handle, rows::kSetRecordingStateTelegram.function);
  if (!camera) return err::kHandleInvalid;
  if (const uint32_t result = RunCommand(rows::kSetRecordingStateTelegram, handle, {In(state)})) return result;
  uint32_t budget = kStateBudgetMs;
  // A stop can have to wait for the running exposure cycle, so the wait is sized from its runtime.
  if (state == 0) {
    uint32_t seconds = 0;
    uint32_t nanoseconds = 0;
    if (const uint32_t result = RunCommand(rows::kGetCOCRuntime, handle, {Out(&seconds), Out(&nanoseconds)}))
      return result;
    // One second of margin plus the runtime in milliseconds: 2 s and 500000000 ns give (2 + 1) *
    // 1000 + 500 = 3500 ms.
    budget = (seconds + 1) * 1000 + nanoseconds / 1000000;
  }
  uint16_t reported = 0;
  // A first read before the loop: a camera that already reports the wanted state costs no sleep.
  if (const uint32_t result = RunCommand(rows::kGetRecordingState, handle, {Out(&reported)})) return result;
  uint32_t result = 0;
  bool timedOut = false;
  while (reported != state) {
    if (budget <= kLastPollBudgetMs) {
      timedOut = true;
      break;
    }
    // The budget counts poll intervals, not measured time, so the time the commands themselves
    // take comes on top.
    if (budget > kRecordingStatePollMs) budget -= kRecordingStatePollMs;
    result = RunCommand(rows::kGetRecordingState, handle, {Out(&reported)});
    if (result != 0) break;
    // A short recording can fill the segment and end between two reads, and state 1 would then
    // never be seen. Equal valid and maximum counts therefore end the wait without a timeout.
    if (state == 1 && HasRecorder(*camera)) {
      uint32_t valid = 0;
      uint32_t maximum = 0;
      result = GetNumberOfImagesInSegment(handle, camera->storage.wActiveRamSegment, &valid, &maximum);
      if (result != 0 || valid == maximum) break;
    }
    if (reported != state) os::Sleep(kRecordingStatePollMs);
  }
  // Covers both reads in the loop: a camera lacking one of these commands does not make the whole
  // call fail.
  if (IsNotSupported(result)) result = 0;
  if (result != 0) return result;
  // These steps also run after a timed-out start, ahead of the timeout return.
  if (state == 1) {
    RecordSoftRoiInActiveSegment(*camera);
    if (!(Caps1(*camera) & GENERALCAPS1_NO_RECORDER)) {
      const uint16_t active = camera->storage.wActiveRamSegment;
      // Null for an active segment outside 1 to 4; the segment refresh is then skipped with result
      // 0.
      strSegment* segment = active >= 1 && active <= 4 ? &camera->image.segment[active - 1] : nullptr;
      // An error here is returned at the end, but wRecState is still updated, since the camera's
      // state has been read by then.
      result = segment ? GetSegmentStruct(handle, active, segment) : 0;
      if (IsNotSupported(result)) result = 0;
    }
    // AddedBufferCount gives a reference, so this resets the shared counter for the new recording.
    AddedBufferCount() = 0;
  }
  if (timedOut) {
    TheLog().Write(static_cast<int32_t>(err::kTimeout),
                   state == 1 ? "---OLK_SetRecordingState on failed\r\n" : "---OLK_SetRecordingState off failed\r\n");
    return err::kTimeout;
  }
  // Stores what the camera reported rather than what was asked for; the two differ when the loop
  // ended on a full segment.
  camera->recording.wRecState = reported;
  return result;
}

// Translates the camera's number in place in the caller's output: 0 becomes 1, 2 stays 2 and 1
// becomes 4. It expects the raw answer to be stored there already. Any other number sets the
// output to 0 and fails, so no untranslated value reaches the caller.
uint32_t AcquireControlFromCamera(Call& call) {
  uint32_t* control = static_cast<uint32_t*>(call.args[0].out);
  switch (*control) {
    case 0: *control = kAcquireControlOff; return 0;
    case 2: *control = kAcquireControlCamera2; return 0;
    case 1: *control = kAcquireControlCamera1; return 0;
    default:
      *control = 0;
      TheLog().Write(static_cast<int32_t>(err::kWrongParameter),
                     "---OLK_GetAcquireControl Unknown value in response from camera.\r\n");
      return err::kWrongParameter;
  }
}

uint32_t GetAcquireControl(const void* handle, uint32_t* control) {
  return RunCommand(rows::kGetAcquireControlTelegram, handle, {Out(control)});
}

// The reverse translation: 2 sends 2 and 4 sends 1, while any value without a case of its own, 1
// included, sends 0.
uint32_t SetAcquireControl(const void* handle, uint32_t control) {
  const auto send = [&](uint16_t value) { return RunCommand(rows::kSetAcquireControlTelegram, handle, {In(value)}); };
  switch (control) {
    case kAcquireControlCamera2: return send(2);
    case kAcquireControlCamera1: return send(1);
    case kAcquireControlSequence:
      // The order matters: 0 comes last, so a completed sequence leaves the control off. The first
      // failing send ends it with the later values unsent.
      for (uint16_t value : {uint16_t{1}, uint16_t{2}, uint16_t{0}})
        if (const uint32_t result = send(value)) return result;
      return 0;
    default: return send(0);
  }
}

// Checks the arguments by position, so the order must match the list in SetDateTime: day, month,
// year, hour, minute, second. The first failing test decides the logged text.
uint32_t CheckDateTime(Call& call) {
  const uint32_t day = call.args[0].value, month = call.args[1].value, year = call.args[2].value;
  const uint32_t hour = call.args[3].value, minute = call.args[4].value, second = call.args[5].value;
  // Days per month for a common year; February's extra day is added in the day test, so 29
  // February 2024 passes (28 + 1) and 29 February 2023 is refused. The month test has to come
  // first because month - 1 is the index here.
  static constexpr uint8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const char* refusal = nullptr;
  if (hour >= 24)
    refusal = "Check wHour";
  else if (minute >= 60)
    refusal = "Check ucMin";
  else if (second >= 60)
    refusal = "Check ucSec";
  else if (month < 1 || month > 12)
    refusal = "Check ucMonth";
  else if (day == 0 || day > kDays[month - 1] + (month == 2 && year % 4 == 0 ? 1u : 0u))
    refusal = "Check ucDay";
  else if (year < 1980)
    refusal = "Check wYear";
  return refusal ? Refuse(call.row.function, refusal, err::kWrongParameter) : 0;
}

uint32_t SetDateTime(const void* handle, uint8_t day, uint8_t month, uint16_t year, uint16_t hour, uint8_t minute,
                     uint8_t second) {
  return RunCommand(rows::kSetDateTime, handle, {In(day), In(month), In(year), In(hour), In(minute), In(second)});
}

// ------------------------------------------------------------ the structure

namespace {

constexpr StructurePolicy kGetPolicy{
    .function = "OLK_GetRecordingStruct",
    .fullSize = sizeof(strRecording),
};

// Unlike the read policy, this one describes a range, from wReserved2 to the end of the structure
// in 2-byte steps, together with the warning about memory the caller did not zero.
constexpr StructurePolicy kSetPolicy{
    .function = "OLK_SetRecordingStruct",
    .fullSize = sizeof(strRecording),
    .fillFirst = offsetof(strRecording, wReserved2),
    .fillEnd = sizeof(strRecording),
    .fillWidth = 2,
    .fillWarning =
        "---OLK_SetRecordingStruct warning! Set struct to zero!!\r\n"
        "       Please do a memset(&strRecording.wSize, 0, sizeof(strRecording));\r\n",
};

#define RECORDING_AT(member) offsetof(strRecording, member), sizeof(strRecording::member)

// One word read with a getter row into the caller's field.
bool ReadWord(StructureSteps& run, const CommandRow& row, const void* handle, size_t at, bool strict = false) {
  uint16_t word = 0;
  // The word is put into the caller's structure even when the step says to stop; it starts at 0,
  // so no uninitialised value is handed over.
  const bool going = run.Step(RunCommand(row, handle, {Out(&word)}), strict);
  run.Caller().Put(at, 2, word);
  return going;
}

}  // namespace

// Reads field by field with the getter rows; fields put before a stop stay filled in the caller's
// structure.
uint32_t GetRecordingStruct(const void* handle, strRecording* recording) {
  StructureSteps run;
  if (const uint32_t refused = run.Begin(handle, recording, kGetPolicy)) return refused;
  const strCamera& camera = run.Camera();
  CallerStruct& caller = run.Caller();
  if (!ReadWord(run, rows::kGetStorageMode, handle, offsetof(strRecording, wStorageMode))) return run.Result();
  if (!ReadWord(run, rows::kGetRecorderSubmode, handle, offsetof(strRecording, wRecSubmode))) return run.Result();
  // The recording state is the one word read with strict set; the others use the default.
  if (!ReadWord(run, rows::kGetRecordingState, handle, offsetof(strRecording, wRecState), true)) return run.Result();
  // Cameras with this capability answer mode, image count and four parameters in one command; the
  // others have just the plain mode word.
  if (Caps1(camera) & kCapsAcquireModeEx) {
    uint16_t mode = 0;
    uint32_t images = 0;
    uint32_t params[4] = {};
    const bool going =
        run.Step(RunCommand(rows::kGetAcquireModeEx, handle, {Out(&mode), Out(&images), Out(params, 4)}));
    caller.Put(RECORDING_AT(wAcquMode), mode);
    caller.Put(RECORDING_AT(dwAcquModeExNumberImages), images);
    // The four parameters lie 4 bytes apart, so number 2 goes to the member's offset + 8.
    for (int i = 0; i < 4; ++i) caller.Put(offsetof(strRecording, dwAcquModeExReserved) + 4 * i, 4, params[i]);
    if (!going) return run.Result();
  } else if (!ReadWord(run, rows::kGetAcquireMode, handle, offsetof(strRecording, wAcquMode))) {
    return run.Result();
  }
  if (!ReadWord(run, rows::kGetAcqEnblSignalStatus, handle, offsetof(strRecording, wAcquEnableStatus)))
    return run.Result();
  if (!ReadWord(run, rows::kGetTimestampMode, handle, offsetof(strRecording, wTimeStampMode))) return run.Result();
  // Stays 0 on cameras without the stop event, so both fields are still written with a defined
  // value.
  uint16_t mode = 0;
  uint32_t images = 0;
  bool going = true;
  if (Caps1(camera) & kCapsRecordStopEvent)
    going = run.Step(RunCommand(rows::kGetRecordStopEvent, handle, {Out(&mode), Out(&images)}));
  caller.Put(RECORDING_AT(wRecordStopEventMode), mode);
  caller.Put(RECORDING_AT(dwRecordStopDelayImages), images);
  return going ? 0 : run.Result();
}

// Sends the settings one after the other, with no rollback: a stop midway leaves the earlier ones
// in force in the camera.
uint32_t SetRecordingStruct(const void* handle, const strRecording* recording) {
  StructureSteps run;
  if (const uint32_t refused = run.Begin(handle, const_cast<strRecording*>(recording), kSetPolicy)) return refused;
  strCamera& camera = run.Camera();
  const CallerStruct& caller = run.Caller();
  strRecording& r = camera.recording;
  // The cache takes the caller's values before anything is sent, and the commands below read them
  // from r. After a failure it can therefore hold values the camera never received.
  caller.CopyTo(&r, sizeof r);
  if (!run.Step(RunCommand(rows::kSetStorageMode, handle, {In(r.wStorageMode)}))) return run.Result();
  if (!run.Step(RunCommand(rows::kSetRecorderSubmode, handle, {In(r.wRecSubmode)}))) return run.Result();
  uint32_t result = SetRecordingState(handle, r.wRecState);
  // Warnings are dropped before the strict step, so only real errors from the state change count
  // there.
  if (result & err::kWarningBit) result = 0;
  if (!run.Step(result, true)) return run.Result();
  if (!run.Step(RunCommand(rows::kSetAcquireMode, handle, {In(r.wAcquMode)}))) return run.Result();
  if (!run.Step(SetDateTime(handle, r.ucDay, r.ucMonth, r.wYear, r.wHour, r.ucMin, r.ucSec))) return run.Result();
  if (!run.Step(RunCommand(rows::kSetTimestampMode, handle, {In(r.wTimeStampMode)}))) return run.Result();
  if (Caps1(camera) & kCapsRecordStopEvent) {
    const auto stopMode = static_cast<uint16_t>(caller.Get(RECORDING_AT(wRecordStopEventMode)));
    const uint32_t stopImages = caller.Get(RECORDING_AT(dwRecordStopDelayImages));
    if (!run.Step(RunCommand(rows::kSetRecordStopEvent, handle, {In(stopMode), In(stopImages)}))) return run.Result();
  }
  return 0;
}

#undef RECORDING_AT

}  // namespace camsdk
