// Exports: the recording functions.
#define CAMSDK_EXPORT __attribute__((visibility("default")))
#include "camsdk/camera_api.h"
#include "frame/frame.h"
#include "recording/recording.h"
#include "rows/rows.h"

using camsdk::In;
using camsdk::InOut;
using camsdk::Out;
using camsdk::RunCommand;
namespace rows = camsdk::rows;

// Offers the recording calls: arming, recording state, storage, acquire and timestamp modes, stop
// events, date and time. Plain reads and writes run one command row through RunCommand, with In
// for values sent and Out for pointers filled from the answer. Arming, changing the recording
// state, acquire control, the clock and the recording structure go to camsdk functions instead, so
// their handling is to be changed there and not here.
CAMSDK_FN OLK_ArmCamera(void* handle) { return camsdk::ArmCamera(handle); }

CAMSDK_FN OLK_GetRecordingState(void* handle, uint16_t* state) {
  return RunCommand(rows::kGetRecordingState, handle, {Out(state)});
}

// Does not run a row directly, although the getter above does; the change of state is left to
// camsdk::SetRecordingState.
CAMSDK_FN OLK_SetRecordingState(void* handle, uint16_t state) { return camsdk::SetRecordingState(handle, state); }

CAMSDK_FN OLK_GetStorageMode(void* handle, uint16_t* mode) {
  return RunCommand(rows::kGetStorageMode, handle, {Out(mode)});
}

CAMSDK_FN OLK_SetStorageMode(void* handle, uint16_t mode) {
  return RunCommand(rows::kSetStorageMode, handle, {In(mode)});
}

CAMSDK_FN OLK_GetRecorderSubmode(void* handle, uint16_t* submode) {
  return RunCommand(rows::kGetRecorderSubmode, handle, {Out(submode)});
}

CAMSDK_FN OLK_SetRecorderSubmode(void* handle, uint16_t submode) {
  return RunCommand(rows::kSetRecorderSubmode, handle, {In(submode)});
}

CAMSDK_FN OLK_GetAcquireMode(void* handle, uint16_t* mode) {
  return RunCommand(rows::kGetAcquireMode, handle, {Out(mode)});
}

CAMSDK_FN OLK_SetAcquireMode(void* handle, uint16_t mode) {
  return RunCommand(rows::kSetAcquireMode, handle, {In(mode)});
}

// params is an array of four 32-bit values, so the caller has to provide room for all four; mode
// and images are single values.
CAMSDK_FN OLK_GetAcquireModeEx(void* handle, uint16_t* mode, uint32_t* images, uint32_t* params) {
  return RunCommand(rows::kGetAcquireModeEx, handle, {Out(mode), Out(images), Out(params, 4)});
}

CAMSDK_FN OLK_SetAcquireModeEx(void* handle, uint16_t mode, uint32_t images, uint32_t* params) {
  return RunCommand(rows::kSetAcquireModeEx, handle, {In(mode), In(images), InOut(params, 0)});
}

// The unnamed pointer and number are ignored, so nothing is written through that pointer.
CAMSDK_FN OLK_GetAcquireControl(void* handle, uint32_t* control, uint32_t*, uint32_t) {
  return camsdk::GetAcquireControl(handle, control);
}

// Keeps the same unused pair of arguments as the getter; control alone is passed on.
CAMSDK_FN OLK_SetAcquireControl(void* handle, uint32_t control, uint32_t*, uint32_t) {
  return camsdk::SetAcquireControl(handle, control);
}

CAMSDK_FN OLK_GetAcqEnblSignalStatus(void* handle, uint16_t* status) {
  return RunCommand(rows::kGetAcqEnblSignalStatus, handle, {Out(status)});
}

CAMSDK_FN OLK_GetTimestampMode(void* handle, uint16_t* mode) {
  return RunCommand(rows::kGetTimestampMode, handle, {Out(mode)});
}

CAMSDK_FN OLK_SetTimestampMode(void* handle, uint16_t mode) {
  return RunCommand(rows::kSetTimestampMode, handle, {In(mode)});
}

CAMSDK_FN OLK_GetRecordStopEvent(void* handle, uint16_t* mode, uint32_t* images) {
  return RunCommand(rows::kGetRecordStopEvent, handle, {Out(mode), Out(images)});
}

// mode is a 16-bit word and images a 32-bit one, in the same order in which the getter returns
// them.
CAMSDK_FN OLK_SetRecordStopEvent(void* handle, uint16_t mode, uint32_t images) {
  return RunCommand(rows::kSetRecordStopEvent, handle, {In(mode), In(images)});
}

// The command is sent without arguments, and the two unnamed pointers are not used: variables they
// point to keep their old values.
CAMSDK_FN OLK_StopRecord(void* handle, uint16_t*, uint32_t*) { return RunCommand(rows::kStopRecord, handle, {}); }

// The order is day, month, year, and hour is 16 bits wide while minute and second are bytes. Since
// integers convert silently, a caller who swaps day and month gets no compile error.
CAMSDK_FN OLK_SetDateTime(void* handle, uint8_t day, uint8_t month, uint16_t year, uint16_t hour, uint8_t minute,
                          uint8_t second) {
  return camsdk::SetDateTime(handle, day, month, year, hour, minute, second);
}

CAMSDK_FN OLK_GetRecordingStruct(void* handle, camsdk::strRecording* recording) {
  return camsdk::GetRecordingStruct(handle, recording);
}

// Takes the structure by a non-const pointer, so the called function is free to change the
// caller's copy.
CAMSDK_FN OLK_SetRecordingStruct(void* handle, camsdk::strRecording* recording) {
  return camsdk::SetRecordingStruct(handle, recording);
}
