// Heartbeat threads: one per camera opened with control access, started by
// the open (device_open.cpp) with the camera's DeviceRecord as argument and
// stopped by StopHeartbeatThread (heartbeatStop set to 1 and
// heartbeatWakeEvent set). A thread reads heartbeatStop and ccHeartbeat and
// writes connectionStatus and heartbeatBusy through std::atomic_ref, and
// issues its register accesses through control_channel.h like every caller.
//
// Each period the thread reads CCP (twice when the first read fails). A
// double failure sets connectionStatus 1; after three failing periods
// (generic) or about a minute of them (maker) it sets 2 and ends. A good
// read with control access kept sets 0; one without takes control again and
// restores the stream and message channel destinations (heartbeat_repair.h).
#pragma once

#include <cstdint>

#include "device/device_table.h"

namespace gev {

uint32_t ThreadHeartbeat(void* record);      // started by GEVInit
uint32_t ThreadHeartbeat_OLK(void* record);  // started by GEVInit_OLK

// Writes the camera's heartbeat timeout (ms) and sets the period to a third
// of it; wakeThread: the running thread starts its next wait at once.
uint16_t SetHeartbeatTimeout(DeviceRecord& rec, uint32_t ms, bool wakeThread);

}  // namespace gev
