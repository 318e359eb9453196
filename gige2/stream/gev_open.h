// The camera's slot in OLKTesselLib: its connection record from the shared
// camera list and GEVInit_OLK, which the channels of the camera build on.
#pragma once

#include <cstdint>

#include "gev/olktessel.h"

namespace gige2 {

// The record of list entry listNumber: the camera's current address, the
// local stream and control ports (presets, 0 = chosen by the system), the
// adapter's address, mask and name.
gev::ConnectionRecord ConnectionRecordOf(uint32_t listNumber, uint16_t streamPort, uint16_t controlPort);

// Opens library camera number k with control access and log as its log
// callback; GEVInit_OLK writes the control port it bound into the record.
// 0, kErrDeviceOpened when the camera did not grant access (0xC02B), else
// kErrDeviceNotAvailable.
uint32_t InitGevCamera(uint8_t k, uintptr_t logId, gev::ConnectionRecord* record, gev::LogCallback log);

}  // namespace gige2
