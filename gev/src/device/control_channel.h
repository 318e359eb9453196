// The GVCP control channel of a camera: the library's UDP sockets and the
// command exchange behind READREG, WRITEREG, READMEM, WRITEMEM and ACTION.
//
// Every function here takes the record of an open slot owned by this process
// (the export layer checks both) and returns 0, a camera status passed
// through, or a library code. They are the internal API for every module:
// heartbeat, stream channel, description loading and feature access call
// these, never the exports.
//
// One exchange (Transact): under the record's commandLock, take the next
// request id, then per attempt send the datagram to cameraIp:3956 and wait
// up to the record's wait time (ccTimeoutSec/ccTimeoutUsec) in total for the
// acknowledge. Datagrams from another sender, shorter than a header, or with
// another id (stale answers) are dropped without using up the attempt or
// extending its wait. The matching acknowledge ends the exchange: its status
// when not 0, 0xC00A for a wrong answer code (also PENDING_ACK), else 0.
#pragma once

#include <cstdint>

#include "device/device_table.h"
#include "wire/gvcp.h"

namespace gev {

// Creates a UDP socket bound to address (net, 0 = any) and port (0 = any),
// with address reuse, broadcast and a 4 MiB receive buffer (which must read
// back as set) on request. Returns os::kInvalidSocket on any failure. A
// broadcasting socket also hears the broadcasts arriving on its adapter (as
// Windows delivers them; see os::BindReceivingBroadcasts).
os::Socket CreateControlSocket(uint32_t address, uint16_t port, bool broadcast, bool reuse,
                               bool receiveBuffer);
// Shuts the socket down for sending, then closes it.
void CloseControlSocket(os::Socket socket);
// A socket that only this call uses: closed as CloseControlSocket closes it
// when the owner goes.
inline os::UniqueSocket OwnControlSocket(os::Socket socket) {
  return os::UniqueSocket(socket, os::SocketClose::ShutdownSendFirst);
}
// A socket field of a record: 0 (a cleared record) and kInvalidSocket both
// mean none.
inline bool HasSocket(os::Socket s) { return s != 0 && s != os::kInvalidSocket; }
// Closes a record's socket field when it holds one, and clears it.
void CloseSocketField(os::Socket& field);

// Takes the record's current request id and advances it (after 0xFFFF comes
// 1; 0 is never used). For commands sent outside Transact (PACKETRESEND).
uint16_t TakeRequestId(DeviceRecord& rec);

// Sets ccTimeout and the wait time derived from it.
void SetCommandTimeout(DeviceRecord& rec, uint32_t ms);

// The channel settings of the record. Set stores them; a heartbeat period
// above the camera's heartbeat timeout (read from the camera; its failure
// is the result, with attempts and timeout already stored) becomes the
// timeout less 200 ms, or a third of it for timeouts up to 200 ms.
ChannelParameters GetChannelParameters(DeviceRecord& rec);
uint16_t SetChannelParameters(DeviceRecord& rec, const ChannelParameters& parameters);

// READREG of count (1..135) consecutive registers from start; values in host order.
// 0x8006 without sending while the connection has failed.
uint16_t ReadRegisters(DeviceRecord& rec, uint32_t start, uint8_t count, uint32_t* values);
uint16_t ReadRegister(DeviceRecord& rec, uint32_t address, uint32_t* value);
// WRITEREG of count (1..135) consecutive registers. A slot opened without
// control access sends nothing and gets 0: the open (CCP write) and the
// monitor-mode stream set-up rely on that.
uint16_t WriteRegisters(DeviceRecord& rec, uint32_t start, uint8_t count, const uint32_t* values);
uint16_t WriteRegister(DeviceRecord& rec, uint32_t address, uint32_t value);
// One READMEM of count bytes at address (the span, widened to 4-byte bounds,
// at most 536 bytes); copies exactly those bytes or fails.
uint16_t ReadMemory(DeviceRecord& rec, uint32_t address, uint32_t count, void* buffer);
// One WRITEMEM of 1..540 bytes at a 4-byte aligned address; checks the
// camera's WRITEMEM capability first (0xC020 without it). Without control
// access nothing is sent and the result is 0, as for WriteRegisters.
uint16_t WriteMemory(DeviceRecord& rec, uint32_t address, uint32_t count, const void* data);
// One ACTION (one attempt; waits the wait time plus delaySeconds).
uint16_t SendActionCommand(DeviceRecord& rec, uint32_t deviceKey, uint32_t groupKey,
                           uint32_t groupMask, uint32_t delaySeconds);

}  // namespace gev
