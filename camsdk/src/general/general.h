// The general camera functions whose departures from the frame go beyond a
// row's steps.
#pragma once

#include <cstdint>

namespace camsdk {

// The health words; after a failed command the errors output carries the
// error code.
uint32_t GetCameraHealthStatus(const void* handle, uint32_t* warnings, uint32_t* errors, uint32_t* status);

// REBOOT, whose answer may never come: 0 whatever the command gave.
uint32_t RebootCamera(const void* handle);

// RESET_SETTINGS_TO_DEFAULT (its result not examined), then the camera read
// again as after an open, without the clock; the result of that re-read.
uint32_t ResetSettingsToDefault(const void* handle);

}  // namespace camsdk
