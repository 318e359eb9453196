// The simulated camera's time-stamped log of the requests it received and the
// packets, acknowledges and telegram answers it sent. Tests assert on it.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <condition_variable>
#include <string>
#include <vector>

namespace sim {

enum class LogKind : uint8_t {
  Request,      // GVCP command received (command = its code)
  Ack,          // GVCP acknowledge sent (command = answer code, status)
  AckSuppressed,// acknowledge withheld by a fault or because none was asked
  Block,        // GVSP block sent (blockId, packetId = packets per block)
  Packet,       // GVSP packet sent (only with CameraConfig::logPackets)
  Resent,       // GVSP packet sent again on PACKETRESEND
  Unavailable,  // PACKETRESEND for a packet no longer held
  TestPacket,   // GVSP test packet sent (count = its datagram length)
  Event,        // message-channel command sent (command, reqId)
  EventAck,     // acknowledge of a message-channel command received
  Control,      // CCP state change: address = peer, value = new CCP
  HeartbeatExpired,
  IpChanged,    // address = new address (net order)
  Action,       // action command executed (value = group index)
  Telegram,     // command telegram received (command = its code, count = datagram length)
  TelegramAnswer,      // answer sent (command = answer code, value = camera error of an error answer)
  TelegramSuppressed,  // no answer (dropped by a fault, unreadable, camera rebooting)
  TransferDone,        // image-transfer-done message sent (count = image bytes)
  Note,
};

// The note logged once a datagram held back by a delay fault went out.
inline constexpr char kDelayedSentNote[] = "delayed datagram sent";

struct LogEntry {
  int64_t timeUs = 0;    // microseconds since the camera started
  LogKind kind = LogKind::Note;
  uint16_t command = 0;  // GVCP command or answer code
  uint16_t reqId = 0;
  uint16_t status = 0;
  uint8_t flags = 0;
  uint32_t address = 0;  // register/memory address; peer for Control
  uint32_t count = 0;    // registers or bytes; datagram length
  uint32_t value = 0;    // first written value, CCP value, group index
  uint32_t peerIp = 0;   // net order
  uint16_t peerPort = 0;
  uint16_t channel = 0;  // stream channel of PACKETRESEND and events
  uint64_t blockId = 0;
  uint32_t packetId = 0;  // or first packet id of a PACKETRESEND
  uint32_t lastPacketId = 0;
  std::vector<uint8_t> data;  // the datagram of telegram entries and FORCEIP requests
  std::string note;
};

// Where the entries of a log come from when the camera runs in another
// process (sim/remote.h): the log then mirrors the camera's own. Fetch
// returns the entries the camera logged since the last fetch (all at the
// first); Clear empties the camera's log.
class LogSource {
 public:
  virtual ~LogSource() = default;
  virtual std::vector<LogEntry> Fetch() = 0;
  virtual void Clear() = 0;
};

class RequestLog {
 public:
  // Mirrors source from now on: every query first takes what it has, and
  // WaitFor polls it. The source must outlive the log's use.
  void Follow(LogSource* source);
  void Add(LogEntry entry);
  // Entries from index first on (an index past the end gives none); total
  // gets the number of entries.
  std::vector<LogEntry> Since(size_t first, size_t* total = nullptr) const;
  std::vector<LogEntry> Snapshot() const;
  std::vector<LogEntry> Find(const std::function<bool(const LogEntry&)>& match) const;
  size_t Count(const std::function<bool(const LogEntry&)>& match) const;
  // Waits up to timeoutMs until at least n entries match.
  bool WaitFor(const std::function<bool(const LogEntry&)>& match, uint32_t timeoutMs,
               size_t n = 1) const;
  void Clear();
  // Requests of one GVCP command.
  size_t CountRequests(uint16_t command) const;
  // Telegrams of one code received, and the codes of all in their order.
  size_t CountTelegrams(uint16_t code) const;
  std::vector<uint16_t> TelegramCodes() const;

 private:
  void Pull() const;

  LogSource* source_ = nullptr;  // set before the log is shared
  mutable std::mutex pullMu_;    // one fetch at a time, so entries keep their order
  mutable std::mutex mu_;  // guards entries_
  mutable std::condition_variable changed_;
  mutable std::vector<LogEntry> entries_;
};

}  // namespace sim
