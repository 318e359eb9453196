// GVCP command handling of the simulated camera: one datagram in, the
// acknowledges out (sockets are the control thread's business). Runs under
// the camera lock.
#include <algorithm>
#include <cstring>
#include <optional>

#include "camera_impl.h"
#include "sim/gvcp.h"

namespace sim {

namespace {

using namespace gvcp;

// One parsed command. The payload points into the caller's datagram, so a handler must copy what
// it wants to keep.
struct Request {
  uint8_t flags;
  uint16_t command;
  uint16_t reqId;
  const uint8_t* payload;
  size_t size;  // payload bytes present
  uint32_t ip;
  uint16_t port;
  bool fromPrimary;
};

// What a handler leaves for HandleGvcp to send. The defaults mean success with an empty payload,
// so a handler sets only what differs.
struct Reply {
  uint16_t status = kSuccess;
  uint16_t answer = 0;
  std::vector<uint8_t> payload;
  bool send = true;
  uint32_t ip = 0;  // destination; 0 = the requester
  uint16_t port = 0;
  bool broadcast = false;
};

// Who may run a command. Read is refused while another application holds exclusive access, Write
// while another holds any control. With no holder Write passes, so that a CCP write can take
// control; the write handlers then check MayWrite themselves.
enum class Gate : uint8_t { Any, Read, Write };

using Handler = void (*)(CameraImplState&, const Request&, Reply*, LogEntry*);

void Append32(std::vector<uint8_t>* p, uint32_t v) {
  uint8_t b[4];
  wire::PutBe32(b, v);
  p->insert(p->end(), b, b + 4);
}
void Append16(std::vector<uint8_t>* p, uint16_t v) {
  uint8_t b[2];
  wire::PutBe16(b, v);
  p->insert(p->end(), b, b + 2);
}

// A write needs control access, except the CCP write that takes it.
bool MayWrite(const CameraImplState& cam, const Request& r) { return cam.ccp != 0 && r.fromPrimary; }

uint16_t WriteCcp(CameraImplState& cam, const Request& r, uint32_t value) {
  if (cam.ccp != 0 && !r.fromPrimary) return kAccessDenied;
  // Other bits are ignored, so a value with neither of these two counts as a release, just like 0.
  uint32_t bits = value & (reg::kCcpExclusive | reg::kCcpControl);
  if (bits == 0) {
    if (cam.ccp != 0) cam.ReleaseControlLocked("released");
    return kSuccess;
  }
  // Has to be read before ccp is overwritten, since it tells a new holder from one that changes
  // its mode.
  bool taken = cam.ccp == 0;
  cam.ccp = bits;
  cam.primaryIp = r.ip;
  cam.primaryPort = r.port;
  // Starts the heartbeat period. With an older time left in place, TickLocked could withdraw the
  // control at its next run.
  cam.lastPrimaryUs = cam.NowUs();
  LogEntry e;
  e.timeUs = cam.NowUs();
  e.kind = LogKind::Control;
  e.peerIp = r.ip;
  e.peerPort = r.port;
  e.value = bits;
  e.note = taken ? "taken" : "changed";
  cam.log.Add(std::move(e));
  return kSuccess;
}

void Discovery(CameraImplState& cam, const Request& r, Reply* out, LogEntry*) {
  const CameraConfig& c = cam.cfg;
  DiscoveryAck a;
  // Fields that are not set below go out as zeros.
  std::memset(&a, 0, sizeof a);
  a.versionMajor.set(c.versionMajor);
  a.versionMinor.set(c.versionMinor);
  a.deviceMode.set(cam.memory.Get(reg::kDeviceMode));
  a.macHigh.set(static_cast<uint16_t>(cam.memory.Get(reg::kMacHigh)));
  a.macLow.set(cam.memory.Get(reg::kMacLow));
  a.ipConfigOptions.set(cam.memory.Get(reg::kIpConfigOptions));
  a.ipConfigCurrent.set(cam.memory.Get(reg::kIpConfigCurrent));
  // The addresses are kept in network order, while the setters take host order.
  a.currentIp.set(os::NetToHost32(cam.currentIp));
  a.cameraType.set(c.cameraType);
  // Little-endian, unlike the other fields of this acknowledge.
  if (c.kind == CameraKind::Gen1) wire::PutLe32(a.reserved32 + 4, c.gen1AccessWord);
  a.subnetMask.set(os::NetToHost32(cam.currentMask));
  a.serialNumber32.set(c.serialNumber);
  a.gateway.set(os::NetToHost32(cam.currentGateway));
  // Spans the registers from the manufacturer name to the end of the 16-byte user name, so that
  // one read fetches all the texts.
  uint8_t texts[reg::kUserName + 16 - reg::kManufacturerName];
  cam.memory.Read(reg::kManufacturerName, texts, sizeof texts);
  std::memcpy(a.manufacturer, texts, sizeof texts);  // the fields lie in register order
  // DiscoveryAck begins with a header of its own. It is cut off here because BuildAck puts the
  // real one in front of the payload.
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&a) + sizeof(AckHeader);
  out->payload.assign(p, p + sizeof a - sizeof(AckHeader));
  if (r.flags & kFlagBroadcastAck) out->broadcast = true;
}

// Applies only if both MAC halves match. Another camera's FORCEIP is logged but not answered,
// because the command may reach every camera on the network.
void ForceIp(CameraImplState& cam, const Request& r, Reply* out, LogEntry* e) {
  if (r.size < sizeof(ForceIpPayload)) {
    out->status = kInvalidHeader;
    return;
  }
  ForceIpPayload f;
  std::memcpy(&f, r.payload, sizeof f);
  e->address = os::HostToNet32(f.ip.get());
  bool mine = f.macHigh.get() == cam.memory.Get(reg::kMacHigh) && f.macLow.get() == cam.memory.Get(reg::kMacLow);
  if (!mine) {
    out->send = false;
    e->note = "other MAC";
    return;
  }
  if (f.ip.get() == 0) {  // restart the IP configuration, never acknowledged
    cam.RestartIpConfigurationLocked();
    out->send = false;
    return;
  }
  uint32_t ip = os::HostToNet32(f.ip.get());
  uint32_t mask = os::HostToNet32(f.mask.get());
  cam.TakeAddressLocked(ip, mask, os::HostToNet32(f.gateway.get()), "FORCEIP");
  // TakeAddressLocked can refuse the address, and the current address afterwards tells whether it
  // did.
  if (cam.currentIp != ip) {
    out->send = false;  // refused (collision): no acknowledge
    return;
  }
  // The acknowledge comes from the new address; a requester outside the new
  // subnet can only be reached by broadcast.
  if ((r.ip & cam.currentMask) != (ip & cam.currentMask)) out->broadcast = true;
}

void ReadReg(CameraImplState& cam, const Request& r, Reply* out, LogEntry* e) {
  uint32_t count = static_cast<uint32_t>(r.size / 4);
  // The payload is a list of 4-byte addresses: 12 bytes ask for three registers, while 0 or 10
  // bytes are refused.
  if (count == 0 || r.size % 4) {
    out->status = kInvalidHeader;
    return;
  }
  // Logged before the limits are checked, so that a refused request still shows what it asked for.
  e->address = wire::GetBe32(r.payload);
  e->count = count;
  if (count > kMaxReadRegCount) {
    out->status = kInvalidParameter;
    return;
  }
  if (count > 1 && !(cam.cfg.gvcpCapability & reg::kCapConcatenation)) {
    out->status = kNotImplemented;
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t v = 0;
    uint16_t st = cam.memory.ReadWord(wire::GetBe32(r.payload + 4 * i), &v);
    // The first failing address ends the read. Words already appended do not go out, since
    // HandleGvcp clears the payload of a failed read.
    if (st) {
      out->status = st;
      return;
    }
    Append32(&out->payload, v);
  }
}

// The payload is a list of 8-byte pairs, address then value, written in order. There is no
// rollback: pairs before a failing one stay written.
void WriteReg(CameraImplState& cam, const Request& r, Reply* out, LogEntry* e) {
  uint32_t count = static_cast<uint32_t>(r.size / 8);
  if (count == 0 || r.size % 8) {
    out->status = kInvalidHeader;
    return;
  }
  e->address = wire::GetBe32(r.payload);
  e->value = wire::GetBe32(r.payload + 4);
  e->count = count;
  // Counts the pairs written, which is also the position of the one that failed. If the second of
  // three is refused the answer carries 1; if all succeed it carries 3.
  uint16_t index = 0;
  if (count > kMaxWriteRegCount) {
    out->status = kInvalidParameter;
  } else if (count > 1 && !(cam.cfg.gvcpCapability & reg::kCapConcatenation)) {
    out->status = kNotImplemented;
  } else {
    for (; index < count; ++index) {
      uint32_t a = wire::GetBe32(r.payload + 8 * index);
      uint32_t v = wire::GetBe32(r.payload + 8 * index + 4);
      uint16_t st;
      // The CCP goes through WriteCcp because MayWrite would refuse it while nobody holds control.
      // r.fromPrimary is fixed before the handler runs, so taking control does not open the later
      // pairs of the same datagram.
      if (a == reg::kCcp)
        st = WriteCcp(cam, r, v);
      else if (!MayWrite(cam, r))
        st = kAccessDenied;
      else
        st = cam.memory.WriteWord(a, v);
      if (st) {
        out->status = st;
        break;
      }
    }
  }
  // Two zero bytes, then the index. They are added on failure too, and HandleGvcp keeps them for
  // commands behind the Write gate.
  Append16(&out->payload, 0);
  Append16(&out->payload, index);
}

void ReadMem(CameraImplState& cam, const Request& r, Reply* out, LogEntry* e) {
  if (r.size < sizeof(ReadMemPayload)) {
    out->status = kInvalidHeader;
    return;
  }
  ReadMemPayload p;
  std::memcpy(&p, r.payload, sizeof p);
  uint32_t address = p.address.get(), count = p.count.get();
  e->address = address;
  e->count = count;
  if (address % 4) {
    out->status = kBadAlignment;
    return;
  }
  if (count == 0 || count % 4 || count > kMaxMemBytes) {
    out->status = kInvalidParameter;
    return;
  }
  // Read into a buffer of its own, so that the payload stays empty if the memory refuses the
  // range.
  std::vector<uint8_t> data(count);
  if (uint16_t st = cam.memory.Read(address, data.data(), count)) {
    out->status = st;
    return;
  }
  // The answer repeats the address ahead of the data.
  Append32(&out->payload, address);
  out->payload.insert(out->payload.end(), data.begin(), data.end());
}

void WriteMem(CameraImplState& cam, const Request& r, Reply* out, LogEntry* e) {
  if (r.size < 4) {
    out->status = kInvalidHeader;
    return;
  }
  uint32_t address = wire::GetBe32(r.payload);
  // The length is not sent separately: it is what follows the 4-byte address, so a payload of 12
  // bytes writes 8.
  uint32_t count = static_cast<uint32_t>(r.size - 4);
  e->address = address;
  e->count = count;
  // The first check that fails sets the status, so the order decides what a client sees when
  // several apply. The CCP has no exception here: a client without control cannot take it with a
  // memory write.
  if (!(cam.cfg.gvcpCapability & reg::kCapWriteMem))
    out->status = kNotImplemented;
  else if (!MayWrite(cam, r))
    out->status = kAccessDenied;
  else if (address % 4)
    out->status = kBadAlignment;
  else if (count == 0 || count % 4 || count > kMaxMemBytes)
    out->status = kInvalidParameter;
  else
    out->status = cam.memory.Write(address, r.payload + 4, count);
  Append16(&out->payload, 0);
  // Reports the full count or 0, never a partial write.
  Append16(&out->payload, static_cast<uint16_t>(out->status ? 0 : count));
}

void PacketResend(CameraImplState& cam, const Request& r, Reply* out, LogEntry* e) {
  out->send = false;  // PACKETRESEND is never acknowledged
  bool extended = (r.flags & kFlagExtendedIds) != 0;
  // Extended ids lengthen the request by a second structure, so the size needed depends on the
  // flag.
  if (r.size < sizeof(PacketResendPayload) + (extended ? sizeof(PacketResendExtension) : 0)) {
    e->note = "short";
    return;
  }
  PacketResendPayload p;
  std::memcpy(&p, r.payload, sizeof p);
  uint64_t block = p.blockId.get();
  if (extended) {
    PacketResendExtension x;
    std::memcpy(&x, r.payload + sizeof p, sizeof x);
    // Widened before the shift, which would otherwise lose the high half: high 1 and low 2 give
    // 0x100000002.
    block = static_cast<uint64_t>(x.blockIdHigh.get()) << 32 | x.blockIdLow.get();
  }
  e->channel = p.streamChannel.get();
  e->blockId = block;
  e->packetId = p.firstPacketId.get();
  e->lastPacketId = p.lastPacketId.get();
  if (!(cam.cfg.gvcpCapability & reg::kCapPacketResend)) {
    e->note = "not supported";
    return;
  }
  const uint16_t channel = p.streamChannel.get();
  const std::optional<uint16_t> strict = cam.cfg.strictResendChannel;
  // With a strict channel set, only that number passes. Otherwise the channel must lie below
  // streamChannels, except that a camera with a single stream takes any number: channel 2 is
  // refused with two streams but accepted with one.
  if (strict ? channel != *strict : (channel >= cam.cfg.streamChannels && cam.cfg.streamChannels != 1)) {
    e->note = "no such stream channel";
    return;
  }
  cam.streamer.QueueResend(extended, block, p.firstPacketId.get(), p.lastPacketId.get());
}

// Carries out an action by logging it, once for each of the two groups that matches. A request for
// another device key or for no matching group stays unanswered.
void Action(CameraImplState& cam, const Request& r, Reply* out, LogEntry* e) {
  bool timed = (r.flags & kFlagActionTime) != 0;
  if (!(cam.cfg.gvcpCapability & reg::kCapAction)) {
    out->status = kNotImplemented;
    return;
  }
  if (r.size < sizeof(ActionPayload) + (timed ? sizeof(ActionTime) : 0)) {
    out->status = kInvalidHeader;
    return;
  }
  ActionPayload a;
  std::memcpy(&a, r.payload, sizeof a);
  e->address = a.groupKey.get();
  e->value = a.groupMask.get();
  out->send = false;  // only a device that executes the action acknowledges it
  // Send is already false here, so a foreign device key ends the command without an acknowledge.
  if (a.deviceKey.get() != cam.memory.Get(reg::kActionDeviceKey)) return;
  uint64_t when = 0;
  if (timed) {
    ActionTime t;
    std::memcpy(&t, r.payload + sizeof a, sizeof t);
    when = static_cast<uint64_t>(t.high.get()) << 32 | t.low.get();
  }
  // The registers of the two groups lie 16 bytes apart. A group matches if its key is equal and
  // its mask shares at least one bit with the request: masks 0x6 and 0x2 match, 0x4 and 0x2 do
  // not.
  for (uint32_t g = 0; g < 2; ++g) {
    if (a.groupKey.get() != cam.memory.Get(reg::kActionGroupKey0 + 16 * g) ||
        (a.groupMask.get() & cam.memory.Get(reg::kActionGroupMask0 + 16 * g)) == 0)
      continue;
    out->send = true;
    // Checked only after a group has matched, so a camera that is not addressed stays silent
    // instead of reporting an error.
    if (timed && !(cam.cfg.gvcpCapability & reg::kCapScheduledAction)) {
      out->status = kNotImplemented;
      return;
    }
    if (timed && when < cam.DeviceTicks()) {
      out->status = kActionLate;
      return;
    }
    LogEntry x;
    x.timeUs = cam.NowUs();
    x.kind = LogKind::Action;
    x.value = g;
    x.blockId = when;  // the action time (0 = at once)
    x.peerIp = r.ip;
    x.note = timed ? "scheduled" : "executed";
    cam.log.Add(std::move(x));
  }
}

// Ties a command to its acknowledge code, its access gate and its handler.
struct CommandRow {
  uint16_t command;
  uint16_t answer;
  Gate gate;
  Handler handler;
};

// A new command needs only a row here. PACKETRESEND has answer 0 because its handler never lets an
// acknowledge go out.
const CommandRow kCommands[] = {
    {kDiscoveryCmd, kDiscoveryAck, Gate::Any, Discovery},
    {kForceIpCmd, kForceIpAck, Gate::Any, ForceIp},
    {kPacketResendCmd, 0, Gate::Any, PacketResend},
    {kReadRegCmd, kReadRegAck, Gate::Read, ReadReg},
    {kWriteRegCmd, kWriteRegAck, Gate::Write, WriteReg},
    {kReadMemCmd, kReadMemAck, Gate::Read, ReadMem},
    {kWriteMemCmd, kWriteMemAck, Gate::Write, WriteMem},
    {kActionCmd, kActionAck, Gate::Any, Action},
};

// The length field counts the payload alone, without the header.
std::vector<uint8_t> BuildAck(uint16_t status, uint16_t answer, uint16_t id, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> b(sizeof(AckHeader) + payload.size());
  AckHeader h;
  h.status.set(status);
  h.answer.set(answer);
  h.length.set(static_cast<uint16_t>(payload.size()));
  h.ackId.set(id);
  std::memcpy(b.data(), &h, sizeof h);
  if (!payload.empty()) std::memcpy(b.data() + sizeof h, payload.data(), payload.size());
  return b;
}

}  // namespace

// Handles one datagram from parsing to the queued answers: it checks the header, logs the request,
// applies the gate, runs the handler and then lets at most one fault rule alter the acknowledge.
// It locks mu itself, so the caller must not hold it. Answers are appended to out with the time
// they are due.
void CameraImplState::HandleGvcp(const uint8_t* data, size_t size, uint32_t ip, uint16_t port,
                                 std::vector<Outgoing>* out) {
  LogEntry e;
  e.timeUs = NowUs();
  e.kind = LogKind::Request;
  e.peerIp = ip;
  e.peerPort = port;
  // The size is tested first, so the key byte is read only if a whole header is there.
  if (size < sizeof(CommandHeader) || data[0] != kKey) {
    e.kind = LogKind::Note;
    e.count = static_cast<uint32_t>(size);
    e.note = "not a GVCP command";
    log.Add(std::move(e));
    return;
  }
  CommandHeader h;
  std::memcpy(&h, data, sizeof h);
  Request r{h.flags, h.command.get(), h.reqId.get(), data + sizeof h, size - sizeof h, ip, port, false};
  // Takes the smaller of the bytes present and the length in the header. Surplus bytes are
  // ignored, and a length that is too large cannot lead a handler past the datagram.
  r.size = std::min<size_t>(r.size, h.length.get());
  e.command = r.command;
  e.reqId = r.reqId;
  e.flags = r.flags;

  // Register and memory commands name their (first) address up front, so
  // that requests a silent camera ignores still say what they asked for.
  if ((r.command == kReadRegCmd || r.command == kWriteRegCmd || r.command == kReadMemCmd ||
       r.command == kWriteMemCmd) &&
      r.size >= 4)
    e.address = wire::GetBe32(r.payload);
  // A FORCEIP names its camera by MAC only: the whole datagram is kept.
  if (r.command == kForceIpCmd) e.data.assign(data, data + size);

  std::lock_guard<std::mutex> lock(mu);
  // Returns before the heartbeat is renewed, so requests to a silent camera do not keep control
  // alive.
  if (silent || RebootingLocked()) {
    e.note = silent ? "silent" : "rebooting";
    log.Add(std::move(e));
    return;
  }
  // The port counts as well as the address: a second program on the same host is not the primary.
  r.fromPrimary = ccp != 0 && ip == primaryIp && port == primaryPort;
  // Any command from the primary renews the heartbeat, even one that is unknown or fails.
  if (r.fromPrimary) lastPrimaryUs = NowUs();

  Reply reply;
  const CommandRow* row = nullptr;
  for (const CommandRow& c : kCommands)
    if (c.command == r.command) row = &c;
  if (!row) {
    reply.status = kNotImplemented;
    // An unknown command is answered with its own code plus one: 0x0100 gives 0x0101.
    reply.answer = static_cast<uint16_t>(r.command + 1);
  } else {
    reply.answer = row->answer;
    if (row->gate == Gate::Read && (ccp & reg::kCcpExclusive) && !r.fromPrimary)
      reply.status = kAccessDenied;
    else if (row->gate == Gate::Write && ccp != 0 && !r.fromPrimary)
      reply.status = kAccessDenied;
    else
      row->handler(*this, r, &reply, &e);
    // A failed write keeps its payload because the index or count in it tells how far it got.
    if (reply.status && row->gate != Gate::Write) reply.payload.clear();
  }
  e.status = reply.status;
  // A copy is logged, since the fault rules below still need e.address.
  log.Add(e);

  // The command has already taken effect here; only the answer is left out.
  if (!reply.send || !(r.flags & kFlagAckRequired)) {
    LogEntry s;
    s.timeUs = NowUs();
    s.kind = LogKind::AckSuppressed;
    s.command = r.command;
    s.reqId = r.reqId;
    s.note = !reply.send ? "no acknowledge for this command" : "none asked for";
    log.Add(std::move(s));
    return;
  }

  Outgoing ack;
  ack.ip = reply.broadcast ? 0xFFFFFFFFu : ip;
  ack.port = port;
  uint16_t status = reply.status, answer = reply.answer;
  std::vector<uint8_t>* payload = &reply.payload;
  std::vector<uint8_t> none;
  bool drop = false, stale = false, twice = false;
  int64_t delayUs = 0;
  // The first rule that matches decides and ends the search. A command of 0 or kAnyAddress matches
  // everything.
  for (auto it = ackRules.begin(); it != ackRules.end(); ++it) {
    if ((it->command && it->command != r.command) ||
        (it->address != kAnyAddress && it->address != e.address))
      continue;
    // Lets matching requests pass unharmed first: with skip 2 the third one is hit. A skipped
    // request is not offered to later rules either.
    if (it->skip) {
      --it->skip;
      break;
    }
    // Copied because the next line may erase the rule and so invalidate the iterator.
    AckRule rule = *it;
    // A count of 1 removes the rule after this use, while a count that starts at 0 is never
    // lowered and keeps the rule for good.
    if (it->count && --it->count == 0) ackRules.erase(it);
    switch (rule.fault) {
      case AckFault::Drop: drop = true; break;
      case AckFault::Delay: delayUs = int64_t{rule.delayMs} * 1000; break;
      case AckFault::StaleId: stale = true; break;
      case AckFault::Duplicate: twice = true; break;
      case AckFault::WrongAnswer: answer = static_cast<uint16_t>(answer + 2); break;
      case AckFault::Status:
        status = rule.status;
        payload = &none;
        break;
      // Announces the wait in milliseconds in an acknowledge that is due at once, then holds the
      // real one back for that time.
      case AckFault::Pending: {
        std::vector<uint8_t> p;
        Append16(&p, 0);
        Append16(&p, static_cast<uint16_t>(rule.delayMs));
        Outgoing pending{BuildAck(kSuccess, kPendingAck, r.reqId, p), ack.ip, port, 0};
        out->push_back(std::move(pending));
        delayUs = int64_t{rule.delayMs} * 1000;
        break;
      }
    }
    break;
  }
  // Records the answer as the fault has altered it, while the request's entry above keeps the
  // status the handler gave.
  LogEntry a;
  a.timeUs = NowUs();
  a.kind = drop ? LogKind::AckSuppressed : LogKind::Ack;
  a.command = answer;
  a.reqId = r.reqId;
  a.status = status;
  a.peerIp = ack.ip;
  a.peerPort = port;
  a.count = static_cast<uint32_t>(payload->size());
  if (drop) a.note = "dropped by fault";
  log.Add(std::move(a));
  if (drop) return;
  ack.bytes = BuildAck(status, answer, r.reqId, *payload);
  ack.dueUs = delayUs ? NowUs() + delayUs : 0;
  // An acknowledge with the previous id goes ahead of the right one: request 7 is preceded by an
  // answer to 6. Ids 1 and 0 give 0xFFFF, so 0 is not used.
  if (stale) {
    uint16_t old = r.reqId > 1 ? static_cast<uint16_t>(r.reqId - 1) : 0xFFFF;
    out->push_back(Outgoing{BuildAck(status, answer, old, *payload), ack.ip, port, ack.dueUs});
  }
  out->push_back(ack);
  if (twice) out->push_back(ack);
}

// Withdraws control from a primary that has been quiet for too long. The caller holds the lock and
// has to call this regularly, since nothing else here checks the heartbeat.
void CameraImplState::TickLocked() {
  if (ccp == 0) return;
  // The configuration bit counts only if the camera announces the capability.
  bool disabled = (cfg.gvcpCapability & reg::kCapHeartbeatDisable) &&
                  (memory.Get(reg::kGvcpConfiguration) & reg::kConfigHeartbeatDisable);
  if (disabled) return;
  // Milliseconds to microseconds, widened first because 5000000 ms would already overflow 32 bits.
  int64_t timeoutUs = int64_t{memory.Get(reg::kHeartbeatTimeout)} * 1000;
  if (NowUs() - lastPrimaryUs <= timeoutUs) return;
  // Logged before the release, while primaryIp and primaryPort still name the holder.
  LogEntry e;
  e.timeUs = NowUs();
  e.kind = LogKind::HeartbeatExpired;
  e.peerIp = primaryIp;
  e.peerPort = primaryPort;
  log.Add(std::move(e));
  ReleaseControlLocked("heartbeat expired");
}

}  // namespace sim
