// Check_Device_Availability: the refresh of the shared camera list by
// discovery, and whether a camera number can be opened.
#pragma once

#include <cstdint>

namespace gige2 {

// Discovery timeout per adapter, and the wait for another process's
// discovery (21 x 100 ms).
constexpr uint32_t kDiscoveryTimeoutMs = 300;
constexpr uint32_t kDiscoveryWaitSteps = 21;
constexpr uint32_t kDiscoveryWaitStepMs = 100;

uint32_t CheckDeviceAvailability(uint32_t number);

}  // namespace gige2
