// The timing functions with steps of their own: delay and exposure (a single
// pair or a table of up to 16, checked against the description's limits),
// the image timing, the CMOS line timing's extra values, and the timing
// structure strTiming read and written as a whole through StructureSteps
// (frame/structure_steps.h). The plain members are rows (rows/rows.h).
#pragma once

#include <cstdint>

#include "camsdk/camera_structs.h"
#include "frame/command_row.h"

namespace camsdk {

constexpr uint16_t kTimingPairs = 16;

uint32_t GetDelayExposureTime(const void* handle, uint32_t* delay, uint32_t* exposure, uint16_t* timeBaseDelay,
                              uint16_t* timeBaseExposure);
uint32_t SetDelayExposureTime(const void* handle, uint32_t delay, uint32_t exposure, uint16_t timeBaseDelay,
                              uint16_t timeBaseExposure);
uint32_t GetDelayExposureTimeTable(const void* handle, uint32_t* delays, uint32_t* exposures, uint16_t* timeBaseDelay,
                                   uint16_t* timeBaseExposure, uint16_t count);
uint32_t SetDelayExposureTimeTable(const void* handle, const uint32_t* delays, const uint32_t* exposures,
                                   uint16_t timeBaseDelay, uint16_t timeBaseExposure, uint16_t count);
// Which of the four signal status outputs are given; at least one.
uint32_t GetSensorSignalStatus(const void* handle, uint32_t* const status[4]);

uint32_t GetTimingStruct(const void* handle, strTiming* timing);
uint32_t SetTimingStruct(const void* handle, const strTiming* timing);

// Hooks of the rows.
uint32_t ImageTimingPrepare(Call& call);
uint32_t ImageTimingTail(Call& call);
uint32_t ImageTimingFailed(Call& call, uint32_t error);
uint32_t CmosLineTimingTail(Call& call);
uint32_t CmosLineTimingFailed(Call& call, uint32_t error);
uint32_t CmosLineExtrasOut(Call& call);
uint32_t CmosLineExtrasIn(Call& call);

}  // namespace camsdk
