// Fault injection of a simulated camera: rules on its GVCP acknowledges, on
// the blocks it streams and on its command telegrams. Rules are set through
// Camera::AddAckRule, AddBlockRule and AddTelegramRule.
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
  // After packet first (past the last payload packet: after the trailer)
  // the block waits until every packet a Drop rule withheld from it has been
  // asked for again (at most value ms, 0: 10 s), then serves those requests.
  AwaitResend,
};

// A packet id past any block's last packet (AwaitResend after the trailer).
constexpr uint32_t kAfterTrailer = 0xFFFFFFFF;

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

enum class TelegramFault : uint8_t {
  Error,           // error answer with camera error value (0: not supported); not carried out
  Drop,            // no answer
  Delay,           // the answer delayMs later
  WrongPort,       // the answer comes from another port than 1111
  BadCheck,        // the answer's check byte is wrong
  WrongCode,       // the answer carries code value (0: the done code of the next command)
  DoneBefore,      // a lone transfer-done datagram (value bytes) just before the answer
  DoneInFront,     // transfer-done message and answer in one datagram
  DoneBehind,      // answer and transfer-done message in one datagram
  DoneAfter,       // a lone transfer-done datagram (value bytes) delayMs after the answer
  StreamPort,      // the camera's stream port becomes value before the command is carried out
  NoImage,         // an image request is answered, but no block and no transfer-done follow
  RepeatBlockId,   // the block of an image request carries the previous block's id
  Count,           // a done answer's field of fieldWidth bytes at fieldAt carries value (a count)
  Truncate,        // a done answer is cut to value bytes (at least 5), its framing sealed anew
};

// Applies to telegrams of code (0 = any) whose size is size (0 = any): after
// skip matching ones have passed, the next count (0 = all further ones) get
// the fault. For the transfer-done faults a value of 0 means the current
// image's size in bytes.
struct TelegramRule {
  TelegramFault fault = TelegramFault::Error;
  uint16_t code = 0;
  uint16_t size = 0;
  uint32_t skip = 0;
  uint32_t count = 1;
  uint32_t delayMs = 0;
  uint32_t value = 0;
  uint16_t fieldAt = 4;  // Count: the field's offset in the answer and its width
  uint8_t fieldWidth = 2;
};

}  // namespace sim
