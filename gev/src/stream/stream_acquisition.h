// The generic acquisition start and stop (GEVAcquisitionStart,
// GEVAcquisitionStop): the camera's features, the filter driver or the
// library's socket with its receive thread. Both hold the acquisition lock.
#pragma once

#include <cstdint>

#include "device/device_table.h"

namespace gev {

uint32_t AcquisitionStart(DeviceRecord& rec, uint32_t expectedFrames);
uint32_t AcquisitionStop(DeviceRecord& rec);

// How long a stop waits for the receive thread beyond its receive wait.
constexpr uint32_t kGrabStopSlackMs = 5000;

}  // namespace gev
