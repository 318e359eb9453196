// PACKETRESEND: asking the camera for lost stream packets again, and the
// packet-resend switch.
#pragma once

#include <cstdint>

#include "device/device_table.h"

namespace gev {

// The stream channel a resend names: the generic functions stream on
// channel 0; the maker's cameras expect 1 whatever channel they stream on.
constexpr uint16_t kResendChannelGeneric = 0;
constexpr uint16_t kResendChannelMaker = 1;

// Sends one PACKETRESEND for packets first..last of blockId of stream channel
// `channel` from the control socket to the camera's port 3956, in the
// record's block-id width (2: the extended form), with the next GVCP request
// id (taken atomically; never waits for a command in flight). No acknowledge
// is asked for. 0, or GEV_ERR_SEND when the datagram did not go out whole.
uint32_t SendPacketResend(DeviceRecord& rec, uint16_t channel, uint64_t blockId, uint32_t first, uint32_t last);

// The switch (GEVSetPacketResend, GEVGetPacketResend): the camera must
// support PACKETRESEND (GVCP capability bit 2), else GEV_ERR_NOT_SUPPORTED.
// Set tells a filter driver in use (GEV_ERR_DRIVER_REQUEST when that fails).
uint32_t SetPacketResend(DeviceRecord& rec, bool on);
uint32_t GetPacketResend(DeviceRecord& rec, uint8_t* on);

}  // namespace gev
