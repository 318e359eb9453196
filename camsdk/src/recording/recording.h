// The recording functions with steps of their own: arming, the recording
// state (set, then watched until the camera reports it), the acquire
// control's numbering, the camera clock and the recording structure
// strRecording read and written as a whole through StructureSteps
// (frame/structure_steps.h). The plain members are rows (rows/rows.h).
#pragma once

#include <cstdint>

#include "camsdk/camera_structs.h"
#include "frame/command_row.h"

namespace camsdk {

// The wait of OLK_SetRecordingState between two reads of the state.
constexpr uint32_t kRecordingStatePollMs = 50;

uint32_t ArmCamera(const void* handle);
uint32_t SetRecordingState(const void* handle, uint16_t state);
uint32_t GetAcquireControl(const void* handle, uint32_t* control);
uint32_t SetAcquireControl(const void* handle, uint32_t control);
uint32_t SetDateTime(const void* handle, uint8_t day, uint8_t month, uint16_t year, uint16_t hour, uint8_t minute,
                     uint8_t second);
uint32_t GetRecordingStruct(const void* handle, strRecording* recording);
uint32_t SetRecordingStruct(const void* handle, const strRecording* recording);

// With the soft ROI on, the active segment records the soft ROI in force
// (the images read from it later are cut the same way): the routine of a
// start of recording and of image parameters given while recording.
void RecordSoftRoiInActiveSegment(strCamera& camera);

// Hooks of the rows.
uint32_t AcquireControlFromCamera(Call& call);
uint32_t CheckDateTime(Call& call);

}  // namespace camsdk
