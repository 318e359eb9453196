// Fault injection of a simulated camera: rules on its acknowledges and on the
// blocks it streams. Rules are set through Camera::SetAckFaults and friends.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

constexpr uint32_t kAnyAddress = 0xFFFFFFFF;

enum class AckFault : uint8_t {
  Drop,         // send no acknowledge
  Delay,        // send it delayMs later
  StaleId,      // send an acknowledge with the previous request id first
  Duplicate,    // send the acknowledge twice
  WrongAnswer,  // answer code of another command
  Status,       // answer with status (and no data)
  Pending,      // PENDING_ACK (delayMs) first, the acknowledge delayMs later
};

// Applies to acknowledges of command (0 = any) whose first address is
// address (kAnyAddress = any): after skip matching ones have passed, the next
// count (0 = all further ones) get the fault.
struct AckRule {
  AckFault fault = AckFault::Drop;
  uint16_t command = 0;
  uint32_t address = kAnyAddress;
  uint32_t skip = 0;
  uint32_t count = 1;
  uint32_t delayMs = 0;
  uint16_t status = 0x8FFF;
};

enum class BlockFault : uint8_t {
  Drop,           // packets first..last are not sent (a resend delivers them)
  DropAlways,     // not sent, and unavailable for resend
  Reorder,        // packet first is sent after packet last
  Duplicate,      // packets first..last are sent twice
  Truncate,       // packets first..last carry only value bytes of payload
  Status,         // packets first..last carry GVSP status value
  WrongGeometry,  // the leader names size x + value and size y + value
  NoTrailer,      // the trailer is not sent
  NoLeader,       // the leader is not sent
};

// Applies to the block with id block (0 = the next blocks sent): count blocks
// (0 = every block). Packet ids as on the wire: 0 leader, 1..N payload,
// N + 1 trailer.
struct BlockRule {
  BlockFault fault = BlockFault::Drop;
  uint64_t block = 0;
  uint32_t count = 1;
  uint32_t first = 1;
  uint32_t last = 1;
  uint32_t value = 0;
};

}  // namespace sim
