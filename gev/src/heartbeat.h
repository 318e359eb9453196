// Heartbeat threads: one per camera opened with control access, started by
// the open (device_open.cpp) with the camera's DeviceRecord as argument and
// stopped by StopHeartbeatThread (heartbeatStop set to 1 and
// heartbeatWakeEvent set). A thread reads heartbeatStop and writes
// connectionStatus and heartbeatBusy through std::atomic_ref, and issues its
// register accesses through control_channel.h like every caller.
#pragma once

#include <cstdint>

namespace gev {

uint32_t ThreadHeartbeat(void* record);      // started by GEVInit
uint32_t ThreadHeartbeat_OLK(void* record);  // started by GEVInit_OLK

}  // namespace gev
