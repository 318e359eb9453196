// The stream path's own checks: the camera's GigE Vision test packet (its
// length and LFSR pattern) and the search for the largest packet size that
// arrives. Neither may run during an acquisition (they use the stream socket
// from the caller's thread).
#pragma once

#include <cstdint>

#include "device/device_table.h"

namespace gev {

// GEVTestPacket: has the camera fire one test packet of its SCPS0 size (on
// the stream socket, or a temporary one when no stream channel is open) and
// checks it. *payloadBytes = datagram length - 8; *arrived tells whether a
// test packet came at all. 0, GEV_ERR_TEST_PACKET (pattern errors, a failed
// read, or none arrived), GEV_ERR_SOCKET, GEV_ERR_MULTICAST, or a register
// status.
uint32_t TestPacket(DeviceRecord& rec, uint32_t* payloadBytes, bool* arrived);

// GEVTestFindMaxPacketSize: bisects the packet size between 0 and 20000
// (multiples of 4) by test packets, up to the adapter's MTU. On success the
// camera's SCPS0 holds the size found. When no size arrives at all, or the
// search fails (a register or test status, GEV_ERR_TIMEOUT after 60 s), the
// camera's previous SCPS0 is written back and the failure returned
// (GEV_ERR_TEST_PACKET when nothing arrived).
uint32_t FindMaxPacketSize(DeviceRecord& rec, uint16_t* size);

// A search longer than this fails.
constexpr uint32_t kPacketSizeSearchMs = 60000;

}  // namespace gev
