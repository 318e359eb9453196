// Exports: the timing functions.
#define CAMSDK_EXPORT __attribute__((visibility("default")))
#include "camsdk/camera_api.h"
#include "frame/frame.h"
#include "rows/rows.h"
#include "timing/timing.h"

using camsdk::In;
using camsdk::InOut;
using camsdk::Out;
using camsdk::RunCommand;
namespace rows = camsdk::rows;

namespace {

// Reads an optional in-out argument ahead of the call. The argument list of RunCommand is built
// before RunCommand runs, so a plain *p on a null pointer would crash before the callee could look
// at it; null yields 0 instead, and a pointer to 1000 yields 1000.
template <class T>
uint32_t ValueOf(const T* p) {
  return p ? *p : 0;
}

}  // namespace

CAMSDK_FN OLK_GetDelayExposureTime(void* handle, uint32_t* delay, uint32_t* exposure, uint16_t* timeBaseDelay,
                                   uint16_t* timeBaseExposure) {
  return camsdk::GetDelayExposureTime(handle, delay, exposure, timeBaseDelay, timeBaseExposure);
}

CAMSDK_FN OLK_SetDelayExposureTime(void* handle, uint32_t delay, uint32_t exposure, uint16_t timeBaseDelay,
                                   uint16_t timeBaseExposure) {
  return camsdk::SetDelayExposureTime(handle, delay, exposure, timeBaseDelay, timeBaseExposure);
}

// Both arrays share one count, so delays and exposures must each have room for count entries; each
// of the two time bases is passed by its own pointer.
CAMSDK_FN OLK_GetDelayExposureTimeTable(void* handle, uint32_t* delays, uint32_t* exposures, uint16_t* timeBaseDelay,
                                        uint16_t* timeBaseExposure, uint16_t count) {
  return camsdk::GetDelayExposureTimeTable(handle, delays, exposures, timeBaseDelay, timeBaseExposure, count);
}

// One time base applies to the whole delay array and one to the whole exposure array, since they
// are single values here; count covers both arrays.
CAMSDK_FN OLK_SetDelayExposureTimeTable(void* handle, uint32_t* delays, uint32_t* exposures, uint16_t timeBaseDelay,
                                        uint16_t timeBaseExposure, uint16_t count) {
  return camsdk::SetDelayExposureTimeTable(handle, delays, exposures, timeBaseDelay, timeBaseExposure, count);
}

CAMSDK_FN OLK_GetTriggerMode(void* handle, uint16_t* mode) {
  return RunCommand(rows::kGetTriggerMode, handle, {Out(mode)});
}

CAMSDK_FN OLK_SetTriggerMode(void* handle, uint16_t mode) {
  return RunCommand(rows::kSetTriggerMode, handle, {In(mode)});
}

CAMSDK_FN OLK_ForceTrigger(void* handle, uint16_t* result) {
  return RunCommand(rows::kForceTrigger, handle, {Out(result)});
}

CAMSDK_FN OLK_GetCameraBusyStatus(void* handle, uint16_t* busy) {
  return RunCommand(rows::kGetCameraBusyStatus, handle, {Out(busy)});
}

CAMSDK_FN OLK_GetExpTrigSignalStatus(void* handle, uint16_t* status) {
  return RunCommand(rows::kGetExpTrigSignalStatus, handle, {Out(status)});
}

CAMSDK_FN OLK_GetPowerDownMode(void* handle, uint16_t* mode) {
  return RunCommand(rows::kGetPowerDownMode, handle, {Out(mode)});
}

CAMSDK_FN OLK_SetPowerDownMode(void* handle, uint16_t mode) {
  return RunCommand(rows::kSetPowerDownMode, handle, {In(mode)});
}

CAMSDK_FN OLK_GetUserPowerDownTime(void* handle, uint32_t* time) {
  return RunCommand(rows::kGetUserPowerDownTime, handle, {Out(time)});
}

CAMSDK_FN OLK_SetUserPowerDownTime(void* handle, uint32_t time) {
  return RunCommand(rows::kSetUserPowerDownTime, handle, {In(time)});
}

// The run time comes back in two parts, so a caller needs both variables to rebuild the full
// value.
CAMSDK_FN OLK_GetCOCRuntime(void* handle, uint32_t* seconds, uint32_t* nanoseconds) {
  return RunCommand(rows::kGetCOCRuntime, handle, {Out(seconds), Out(nanoseconds)});
}

CAMSDK_FN OLK_GetFPSExposureMode(void* handle, uint16_t* mode, uint32_t* exposure) {
  return RunCommand(rows::kGetFPSExposureMode, handle, {Out(mode), Out(exposure)});
}

// Although this is a setter, exposure is an output: mode goes in by value, and the value that the
// caller's variable held beforehand is not read here.
CAMSDK_FN OLK_SetFPSExposureMode(void* handle, uint16_t mode, uint32_t* exposure) {
  return RunCommand(rows::kSetFPSExposureMode, handle, {In(mode), Out(exposure)});
}

// The five outputs stand in the same order as the inputs of the setter below, and monitorTime is
// the one signed value among them.
CAMSDK_FN OLK_GetModulationMode(void* handle, uint16_t* mode, uint32_t* period, uint16_t* timeBase, uint32_t* count,
                                int32_t* monitorTime) {
  return RunCommand(rows::kGetModulationMode, handle,
                    {Out(mode), Out(period), Out(timeBase), Out(count), Out(monitorTime)});
}

CAMSDK_FN OLK_SetModulationMode(void* handle, uint16_t mode, uint32_t period, uint16_t timeBase, uint32_t count,
                                int32_t monitorTime) {
  return RunCommand(rows::kSetModulationMode, handle, {In(mode), In(period), In(timeBase), In(count), In(monitorTime)});
}

CAMSDK_FN OLK_GetFrameRate(void* handle, uint16_t* status, uint32_t* rate, uint32_t* exposure) {
  return RunCommand(rows::kGetFrameRate, handle, {Out(status), Out(rate), Out(exposure)});
}

// Here status is an output and mode an input, while rate and exposure work both ways: their
// present values go in through ValueOf and the command can write back through the same pointers.
// The caller must therefore set both variables before the call and read them again afterwards, as
// they may differ from what was asked for.
CAMSDK_FN OLK_SetFrameRate(void* handle, uint16_t* status, uint16_t mode, uint32_t* rate, uint32_t* exposure) {
  return RunCommand(rows::kSetFrameRate, handle,
                    {Out(status), In(mode), InOut(rate, ValueOf(rate)), InOut(exposure, ValueOf(exposure))});
}

CAMSDK_FN OLK_GetCameraSynchMode(void* handle, uint16_t* mode) {
  return RunCommand(rows::kGetCameraSynchMode, handle, {Out(mode)});
}

CAMSDK_FN OLK_SetCameraSynchMode(void* handle, uint16_t mode) {
  return RunCommand(rows::kSetCameraSynchMode, handle, {In(mode)});
}

// The whole structure goes in as one in-out pointer instead of one argument per field.
CAMSDK_FN OLK_GetImageTiming(void* handle, camsdk::strImageTiming* timing) {
  return RunCommand(rows::kGetImageTiming, handle, {InOut(timing, 0)});
}

CAMSDK_FN OLK_GetFastTimingMode(void* handle, uint16_t* mode) {
  return RunCommand(rows::kGetFastTimingMode, handle, {Out(mode)});
}

CAMSDK_FN OLK_SetFastTimingMode(void* handle, uint16_t mode) {
  return RunCommand(rows::kSetFastTimingMode, handle, {In(mode)});
}

// Gathers the four separate pointers into one array in the order status0 to status3, because the
// called function takes them as a block. The array lives on this stack frame, so it is valid for
// the duration of the call and must not be kept by the callee.
CAMSDK_FN OLK_GetSensorSignalStatus(void* handle, uint32_t* status0, uint32_t* status1, uint32_t* status2,
                                    uint32_t* status3) {
  uint32_t* const status[4] = {status0, status1, status2, status3};
  return camsdk::GetSensorSignalStatus(handle, status);
}

// The extra array is optional. When it is null its count is forced to 0, so the command is not
// told of elements that have no storage behind them: a null extra with a count of 80 goes out as 0
// elements, a real one as 80.
CAMSDK_FN OLK_GetCmosLineTiming(void* handle, uint16_t* parameter, uint16_t* timeBase, uint32_t* lineTime,
                                uint32_t* extra, uint16_t count) {
  return RunCommand(rows::kGetCmosLineTiming, handle,
                    {Out(parameter), Out(timeBase), Out(lineTime), Out(extra, extra ? count : 0)});
}

// The last two parameters are unnamed and ignored, so an extra array that a caller supplies here
// does not reach the command; three values are sent.
CAMSDK_FN OLK_SetCmosLineTiming(void* handle, uint16_t parameter, uint16_t timeBase, uint32_t lineTime, uint32_t*,
                                uint16_t) {
  return RunCommand(rows::kSetCmosLineTiming, handle, {In(parameter), In(timeBase), In(lineTime)});
}

// Uses the same rule for a null extra array as OLK_GetCmosLineTiming: its count becomes 0 whatever
// the caller passed.
CAMSDK_FN OLK_GetCmosLineExposureDelay(void* handle, uint32_t* exposureLines, uint32_t* delayLines, uint32_t* extra,
                                       uint16_t count) {
  return RunCommand(rows::kGetCmosLineExposureDelay, handle,
                    {Out(exposureLines), Out(delayLines), Out(extra, extra ? count : 0)});
}

// In contrast to OLK_SetCmosLineTiming, the extra array does go along with the command here.
CAMSDK_FN OLK_SetCmosLineExposureDelay(void* handle, uint32_t exposureLines, uint32_t delayLines, uint32_t* extra,
                                       uint16_t count) {
  camsdk::Arg extras = InOut(extra, 0);
  // InOut is given a pointer and a value but no length, so the length is put on the argument by
  // hand. This has to happen before the list below is built, because the list holds a copy of
  // extras. A null array gets the length 0.
  extras.count = extra ? count : 0;
  return RunCommand(rows::kSetCmosLineExposureDelay, handle, {In(exposureLines), In(delayLines), extras});
}

CAMSDK_FN OLK_GetHWLEDSignal(void* handle, uint32_t* signal) {
  return RunCommand(rows::kGetHWLEDSignal, handle, {Out(signal)});
}

CAMSDK_FN OLK_SetHWLEDSignal(void* handle, uint32_t signal) {
  return RunCommand(rows::kSetHWLEDSignal, handle, {In(signal)});
}

// Both pointers are outputs, so reserved can be written too.
CAMSDK_FN OLK_GetIntensifiedLoopCount(void* handle, uint16_t* count, uint16_t* reserved) {
  return RunCommand(rows::kGetIntensifiedLoopCount, handle, {Out(count), Out(reserved)});
}

// The second value is accepted but dropped; count is the one input sent.
CAMSDK_FN OLK_SetIntensifiedLoopCount(void* handle, uint16_t count, uint16_t) {
  return RunCommand(rows::kSetIntensifiedLoopCount, handle, {In(count)});
}

CAMSDK_FN OLK_GetTimingStruct(void* handle, camsdk::strTiming* timing) {
  return camsdk::GetTimingStruct(handle, timing);
}

CAMSDK_FN OLK_SetTimingStruct(void* handle, camsdk::strTiming* timing) {
  return camsdk::SetTimingStruct(handle, timing);
}
