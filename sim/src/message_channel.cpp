// Message channel: EVENT and EVENTDATA to MCDA:MCP, acknowledges awaited for
// MCTT ms and MCRC retries.
#include <cstring>

#include "camera_impl.h"
#include "sim/gvcp.h"

namespace sim {

using namespace gvcp;

bool CameraImplState::OpenMessageSocket(uint32_t ip, std::string* error) {
  // Port 0 lets the system choose a port, which is read back and published in the source port
  // register.
  messageSocket = os::UdpSocket();
  if (messageSocket == os::kInvalidSocket || !os::Bind(messageSocket, ip, 0)) {
    *error = "cannot open the message channel socket";
    return false;
  }
  uint16_t port = 0;
  os::GetSockName(messageSocket, nullptr, &port);
  std::lock_guard<std::mutex> lock(mu);
  memory.Set(reg::kMcsp, port);
  return true;
}

void CameraImplState::CloseMessageSocket() {
  if (messageSocket != os::kInvalidSocket) os::CloseSocket(messageSocket);
  // The reset makes a second close do nothing and makes SendEvent return false.
  messageSocket = os::kInvalidSocket;
}

// True means sent, or, when an acknowledge is required, acknowledged with success. The settings
// are copied under mu, which is free again before the wait, so register accesses go on while an
// event is awaiting its acknowledge.
bool CameraImplState::SendEvent(const EventSpec& ev) {
  uint32_t ip, timeoutMs, retries, caps;
  uint16_t port;
  {
    std::lock_guard<std::mutex> lock(mu);
    // The register holds the address in host order, while the socket calls take network order.
    ip = os::HostToNet32(memory.Get(reg::kMcda));
    port = static_cast<uint16_t>(memory.Get(reg::kMcp));
    timeoutMs = memory.Get(reg::kMctt);
    retries = memory.Get(reg::kMcrc);
    caps = cfg.gvcpCapability;
  }
  if (cfg.messageChannels == 0 || ip == 0 || port == 0) return false;
  if (!(caps & (ev.withData ? reg::kCapEventData : reg::kCapEvent))) return false;
  uint64_t ts = ev.timestamp ? ev.timestamp : DeviceTicks();
  // Leaves room for the header, which is copied in once the length and the request id are known.
  std::vector<uint8_t> b(sizeof(CommandHeader));
  if (ev.extendedIds) {
    EventExtended x{};
    x.eventId.set(ev.eventId);
    x.streamChannel.set(ev.streamChannel);
    // The 64-bit id travels as two words: 0x100000002 becomes high 1 and low 2.
    x.blockIdHigh.set(static_cast<uint32_t>(ev.blockId >> 32));
    x.blockIdLow.set(static_cast<uint32_t>(ev.blockId));
    x.timestampHigh.set(static_cast<uint32_t>(ts >> 32));
    x.timestampLow.set(static_cast<uint32_t>(ts));
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&x);
    b.insert(b.end(), p, p + sizeof x);
  } else {
    EventStandard x{};
    x.eventId.set(ev.eventId);
    x.streamChannel.set(ev.streamChannel);
    // The standard layout has room for the low 16 bits only, so block 0x10001 is sent as 1.
    x.blockId.set(static_cast<uint16_t>(ev.blockId));
    x.timestampHigh.set(static_cast<uint32_t>(ts >> 32));
    x.timestampLow.set(static_cast<uint32_t>(ts));
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&x);
    b.insert(b.end(), p, p + sizeof x);
  }
  if (ev.withData) b.insert(b.end(), ev.data.begin(), ev.data.end());

  // Held over all attempts, so that one event is outstanding at a time and eventReqId stays the id
  // being waited for.
  std::lock_guard<std::mutex> lock(messageMu);
  if (messageSocket == os::kInvalidSocket) return false;
  // Wraps from 65535 to 1, because GVCP does not allow request id 0.
  eventReqId = static_cast<uint16_t>(eventReqId == 0xFFFF ? 1 : eventReqId + 1);
  CommandHeader h{};
  h.key = kKey;
  h.flags = static_cast<uint8_t>((ev.ackRequired ? kFlagAckRequired : 0) | (ev.extendedIds ? kFlagExtendedIds : 0));
  h.command.set(ev.withData ? kEventDataCmd : kEventCmd);
  // The length counts what follows the header.
  h.length.set(static_cast<uint16_t>(b.size() - sizeof h));
  h.reqId.set(eventReqId);
  std::memcpy(b.data(), &h, sizeof h);
  uint16_t answer = ev.withData ? kEventDataAck : kEventAck;
  // The first send is not a retry: 2 retries give up to 3 sends, all with the same request id.
  for (uint32_t attempt = 0; attempt <= retries; ++attempt) {
    LogEntry e;
    e.timeUs = NowUs();
    e.kind = LogKind::Event;
    e.command = h.command.get();
    e.reqId = eventReqId;
    e.flags = h.flags;
    e.value = ev.eventId;
    e.blockId = ev.blockId;
    e.count = static_cast<uint32_t>(b.size());
    e.peerIp = ip;
    e.peerPort = port;
    log.Add(e);
    if (os::SendTo(messageSocket, b.data(), b.size(), ip, port) < 0) return false;
    if (!ev.ackRequired) return true;
    // Milliseconds to microseconds, 200 to 200000. One deadline covers the whole attempt, so stray
    // datagrams do not prolong it.
    int64_t deadline = NowUs() + int64_t{timeoutMs} * 1000;
    while (NowUs() < deadline) {
      if (os::SelectRead(messageSocket, deadline - NowUs()) <= 0) break;
      uint8_t ack[64];
      uint32_t from = 0;
      uint16_t fromPort = 0;
      int n = os::ReceiveFrom(messageSocket, ack, sizeof ack, &from, &fromPort);
      if (n < static_cast<int>(sizeof(AckHeader))) continue;
      AckHeader a;
      std::memcpy(&a, ack, sizeof a);
      LogEntry r;
      r.timeUs = NowUs();
      r.kind = LogKind::EventAck;
      r.command = a.answer.get();
      r.reqId = a.ackId.get();
      r.status = a.status.get();
      r.peerIp = from;
      r.peerPort = fromPort;
      log.Add(r);
      // An acknowledge of an earlier attempt counts too, as the id is the same. One with an error
      // status ends the call without another retry; others are logged and passed over.
      if (a.ackId.get() == eventReqId && a.answer.get() == answer) return a.status.get() == kSuccess;
    }
  }
  return false;
}

}  // namespace sim
