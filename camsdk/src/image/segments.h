// The recorder segments and the image structure: the settings and image
// counts of segments 1..4 (cached in strImage's strSegment members), the
// segment structure and strImage itself, each filled only as far as the
// caller's wSize reaches.
//
// Runs on the caller's thread, like every camera function.
#pragma once

#include <cstdint>

#include "camsdk/camera_structs.h"
#include "frame/command_row.h"

namespace camsdk {

// What a camera without internal recorder answers to the segment functions.
constexpr uint32_t kNoRecorder = 0x800A1020u;

// Whether the camera has an internal recorder: not announced as without one,
// and not of a type that never has one.
bool HasRecorder(const strCamera& camera);

// settings: wXRes, wYRes, wBinHorz, wBinVert, wRoiX0, wRoiY0, wRoiX1, wRoiY1.
uint32_t GetSegmentImageSettings(const void* handle, uint16_t segment, uint16_t* const settings[8]);
uint32_t GetNumberOfImagesInSegment(const void* handle, uint16_t segment, uint32_t* valid, uint32_t* maximum);
uint32_t GetSegmentStruct(const void* handle, uint16_t segment, strSegment* caller);
uint32_t GetImageStruct(const void* handle, strImage* caller);

// Hooks of the rows.
uint32_t SegmentSettingsTail(Call& call);
uint32_t SegmentSettingsFailed(Call& call, uint32_t error);
uint32_t SegmentCountsTail(Call& call);
uint32_t SegmentCountsFailed(Call& call, uint32_t error);

}  // namespace camsdk
