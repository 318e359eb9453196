// The camera's telegram port: one datagram on camera:1111 in, its answer out
// (the checks a camera makes, framing, fault rules, the capture), the
// transfer-done message after an image, and the camera's reboot. The model
// carries the commands out (telegram_model.cpp); the control thread owns the
// sockets and sends.
#include <algorithm>
#include <cstring>
#include <optional>

#include "camera_impl.h"

namespace sim {

namespace {

using namespace tel;

// Writes code, size and check byte into a whole telegram.
void Seal(std::vector<uint8_t>* t, uint16_t code) {
  // The check byte covers these two words, so it has to be written after them. The size word
  // counts the whole telegram, check byte included.
  wire::PutLe16(t->data(), code);
  wire::PutLe16(t->data() + 2, static_cast<uint16_t>(t->size()));
  t->back() = CheckByte(t->data(), t->size() - 1);
}

// The answer starts as zeros and only the error field is filled. Seal already gives it the error
// code, so HandleTelegram does not seal it again.
std::vector<uint8_t> ErrorTelegram(uint16_t code, uint32_t error) {
  std::vector<uint8_t> t(sizeof(ErrorAnswer), 0);
  wire::PutLe32(&t[offsetof(ErrorAnswer, error)], error);
  Seal(&t, ErrorCode(code));
  return t;
}

std::vector<uint8_t> TransferDoneTelegram(uint16_t code, uint32_t bytes) {
  std::vector<uint8_t> t(sizeof(TransferDoneMessage), 0);
  wire::PutLe32(&t[offsetof(TransferDoneMessage, bytes)], bytes);
  Seal(&t, code);
  return t;
}

const char* FaultName(TelegramFault f) {
  switch (f) {
    case TelegramFault::Error: return "error by fault";
    case TelegramFault::Drop: return "dropped by fault";
    case TelegramFault::Delay: return "delayed by fault";
    case TelegramFault::WrongPort: return "from another port by fault";
    case TelegramFault::BadCheck: return "bad check byte by fault";
    case TelegramFault::WrongCode: return "wrong code by fault";
    case TelegramFault::DoneBefore: return "transfer-done before it by fault";
    case TelegramFault::DoneInFront: return "transfer-done in front by fault";
    case TelegramFault::DoneBehind: return "transfer-done behind by fault";
    case TelegramFault::DoneAfter: return "transfer-done after it by fault";
    case TelegramFault::StreamPort: return "stream port changed by fault";
    case TelegramFault::NoImage: return "no image by fault";
    case TelegramFault::RepeatBlockId: return "block id repeated by fault";
    case TelegramFault::Count: return "count replaced by fault";
    case TelegramFault::Truncate: return "cut short by fault";
  }
  return "";
}

// The first rule for this telegram, used up as AckRule is.
bool TakeRule(std::vector<TelegramRule>* rules, uint16_t code, size_t size, TelegramRule* rule) {
  // A zero code or size in a rule matches anything. The first matching rule decides alone: while
  // it still has skips, the telegram passes without a fault and later rules are not tried. With
  // skip 1 and count 2, the first match passes, the second and third are faulted, and the third
  // erases the rule. A rule that starts with count 0 is never used up.
  for (auto it = rules->begin(); it != rules->end(); ++it) {
    if ((it->code && it->code != code) || (it->size && it->size != size)) continue;
    if (it->skip) {
      --it->skip;
      return false;
    }
    *rule = *it;
    if (it->count && --it->count == 0) rules->erase(it);
    return true;
  }
  return false;
}

}  // namespace

bool CameraImplState::OpenTelegramSockets(std::string* error) {
  telegram = OpenUdpSocket(currentIp, kPort, true, error);
  if (telegram == os::kInvalidSocket) return false;
  // Port 0 leaves the choice of port to the system. Answers under the WrongPort fault leave
  // through this socket.
  telegramOther = OpenUdpSocket(currentIp, 0, false, error);
  return telegramOther != os::kInvalidSocket;
}

// Resetting both handles lets this run twice, or after an open that got only the first socket.
void CameraImplState::CloseTelegramSockets() {
  if (telegram != os::kInvalidSocket) os::CloseSocket(telegram);
  if (telegramOther != os::kInvalidSocket) os::CloseSocket(telegramOther);
  telegram = telegramOther = os::kInvalidSocket;
}

// Takes mu itself, so the caller must not hold it. Datagrams are appended to out in the order they
// are to leave; out stays as it was when the answer is suppressed.
void CameraImplState::HandleTelegram(const uint8_t* data, size_t size, uint32_t ip, uint16_t port,
                                     std::vector<Outgoing>* out) {
  LogEntry e;
  e.timeUs = NowUs();
  e.kind = LogKind::Telegram;
  e.peerIp = ip;
  e.peerPort = port;
  e.count = static_cast<uint32_t>(size);
  e.data.assign(data, data + size);
  // Reads e.command by reference at the time of the call, so the entry carries the command code
  // once that has been parsed.
  auto suppressed = [&](const char* why) {
    LogEntry s;
    s.timeUs = NowUs();
    s.kind = LogKind::TelegramSuppressed;
    s.command = e.command;
    s.peerIp = ip;
    s.peerPort = port;
    s.note = why;
    log.Add(std::move(s));
  };

  std::lock_guard<std::mutex> lock(mu);
  // The code and size words can be read only after this test. Neither this return nor the
  // rebooting one uses up a fault rule, because TakeRule comes later.
  if (size < kMinSize) {  // no framing to answer in
    e.note = "too short";
    log.Add(std::move(e));
    suppressed("unreadable");
    return;
  }
  TelegramCall call;
  call.request = data;
  call.code = wire::GetLe16(data);
  call.size = wire::GetLe16(data + 2);
  call.ip = ip;
  call.port = port;
  e.command = call.code;
  if (RebootingLocked()) {
    e.note = "rebooting";
    log.Add(std::move(e));
    suppressed("rebooting");
    return;
  }

  // The framing checks come first: size word against the datagram, then the
  // check byte.
  uint32_t error = 0;
  // A wrong size word wins over a wrong check byte. The check byte is looked for at the end of the
  // datagram, not where the size word would put it.
  if (call.size != size || size > kMaxSize)
    error = kErrParameters;
  else if (data[size - 1] != CheckByte(data, size - 1))
    error = kErrChecksum;
  TelegramRule rule;
  // Matches on the datagram's real size, and a telegram that failed the framing checks uses up a
  // rule too.
  bool faulted = TakeRule(&telegramRules, call.code, size, &rule);
  if (faulted) {
    // These faults have to act before the command runs: they stop it, change the stream port
    // register first, or set flags in the call. A framing error found above is kept over the
    // rule's error.
    switch (rule.fault) {
      case TelegramFault::Error:
        if (!error) error = rule.value ? rule.value : kErrNotSupported;
        break;
      case TelegramFault::StreamPort: memory.Set(reg::kScp0, rule.value & 0xFFFF); break;
      case TelegramFault::NoImage: call.noImage = true; break;
      case TelegramFault::RepeatBlockId: call.repeatBlockId = true; break;
      default: break;
    }
  }
  // With an error already set the command is not run, so an Error fault leaves the camera's state
  // as it was.
  if (!error) error = RunTelegramLocked(&call) ? call.error : kErrNotSupported;
  e.note = call.name ? call.name : "unknown command";
  log.Add(std::move(e));

  // Tested only after the run: the command has taken effect unless an error stopped it, and just
  // the answer is missing.
  if (faulted && rule.fault == TelegramFault::Drop) {
    suppressed(FaultName(rule.fault));
    return;
  }
  std::vector<uint8_t> answer;
  if (error) {
    answer = ErrorTelegram(call.code, error);
  } else {
    answer = std::move(call.answer);
    // Overwrites a little-endian field of the answer. The strict comparison keeps the field clear
    // of the last byte, which is the check byte; in a 10-byte answer a 2-byte field may start at 7
    // at the latest.
    if (faulted && rule.fault == TelegramFault::Count && size_t{rule.fieldAt} + rule.fieldWidth < answer.size())
      for (size_t i = 0; i < rule.fieldWidth; ++i) answer[rule.fieldAt + i] = static_cast<uint8_t>(rule.value >> (8 * i));
    // Can only shorten the answer, and not below the minimum size, so there is room left to seal
    // it.
    if (faulted && rule.fault == TelegramFault::Truncate && rule.value >= kMinSize && rule.value < answer.size())
      answer.resize(rule.value);
    // Sealing after the two faults above gives the altered answer a fitting size word and check
    // byte, so only its content is wrong.
    Seal(&answer, DoneCode(call.code));
  }
  Outgoing o;
  o.ip = ip;
  o.port = port;
  o.via = Via::Telegram;
  auto logDone = [&](const std::vector<uint8_t>& done, uint32_t bytes, const char* where) {
    LogEntry d;
    d.timeUs = NowUs();
    d.kind = LogKind::TransferDone;
    d.command = wire::GetLe16(done.data());
    d.count = bytes;
    d.peerIp = ip;
    d.peerPort = port;
    d.data = done;
    d.note = where;
    log.Add(std::move(d));
  };
  std::optional<Outgoing> after;
  if (faulted) {
    // The rule's value stands in for the image size; zero means the real one.
    uint32_t bytes = rule.value ? rule.value : ImageBytesLocked();
    std::vector<uint8_t> done = TransferDoneTelegram(cfg.telegram.transferDoneCode, bytes);
    switch (rule.fault) {
      // Milliseconds to microseconds: a delay of 250 becomes 250000. Widening first keeps the
      // product from overflowing.
      case TelegramFault::Delay: o.dueUs = NowUs() + int64_t{rule.delayMs} * 1000; break;
      case TelegramFault::WrongPort: o.via = Via::TelegramOther; break;
      // Adding one always gives a different byte; 255 wraps to 0.
      case TelegramFault::BadCheck: answer.back() = static_cast<uint8_t>(answer.back() + 1); break;
      case TelegramFault::WrongCode:
        // Sealed again so that the check byte fits the wrong code. Without a value the code is the
        // done code of another command: a request 0x0112 is answered as if it were 0x0212.
        Seal(&answer, rule.value ? static_cast<uint16_t>(rule.value) : DoneCode(static_cast<uint16_t>(call.code + 0x0100)));
        break;
      case TelegramFault::DoneBefore:
        logDone(done, bytes, "alone, before the answer");
        // Pushed ahead of the answer as its own datagram, with no delay.
        out->push_back(Outgoing{done, ip, port, 0, Via::Telegram});
        break;
      case TelegramFault::DoneInFront:
        logDone(done, bytes, "in front of the answer");
        // Both telegrams share one datagram here, while the answer's size word still counts only
        // the answer.
        answer.insert(answer.begin(), done.begin(), done.end());
        break;
      case TelegramFault::DoneBehind:
        logDone(done, bytes, "behind the answer");
        answer.insert(answer.end(), done.begin(), done.end());
        break;
      case TelegramFault::DoneAfter:
        logDone(done, bytes, "after the answer");
        // Held back until the answer has been pushed, then due delayMs from now.
        after = Outgoing{done, ip, port, NowUs() + int64_t{rule.delayMs} * 1000, Via::Telegram};
        break;
      default: break;
    }
  }
  bool doneInFront = faulted && rule.fault == TelegramFault::DoneInFront;
  LogEntry a;
  a.timeUs = NowUs();
  a.kind = LogKind::TelegramAnswer;
  // The code is read from the bytes to be sent, so a WrongCode fault shows in the log. A
  // transfer-done message in front has to be stepped over to find it.
  a.command = wire::GetLe16(answer.data() + (doneInFront ? sizeof(TransferDoneMessage) : 0));
  a.value = error;
  a.count = static_cast<uint32_t>(answer.size());
  a.peerIp = ip;
  a.peerPort = port;
  a.data = answer;
  if (faulted) a.note = FaultName(rule.fault);
  log.Add(std::move(a));
  o.bytes = std::move(answer);
  out->push_back(std::move(o));
  if (after) out->push_back(std::move(*after));
}

// Runs a telegram without the sockets and returns what would be sent, with delays and the choice
// of port as data.
std::vector<TelegramDatagram> Camera::CallTelegram(const void* telegram, size_t size, uint32_t fromIp,
                                                  uint16_t fromPort) {
  CameraImplState& d = Inner();
  {
    // The lock ends with this block because HandleTelegram takes the same mutex. The tick ends a
    // reboot whose time is up, so this call is answered.
    std::lock_guard<std::mutex> lock(d.mu);
    d.TickRebootLocked();
  }
  std::vector<Outgoing> out;
  d.HandleTelegram(static_cast<const uint8_t*>(telegram), size, fromIp, fromPort, &out);
  const int64_t now = d.NowUs();
  std::vector<TelegramDatagram> sent;
  for (Outgoing& o : out) {
    TelegramDatagram t;
    t.bytes = std::move(o.bytes);
    // Rounds up so that a datagram is not reported early: 1500 microseconds left become 2 ms. One
    // already due gets 0.
    t.delayMs = o.dueUs > now ? static_cast<uint32_t>((o.dueUs - now + 999) / 1000) : 0;
    t.otherPort = o.via == Via::TelegramOther;
    sent.push_back(std::move(t));
  }
  return sent;
}

void CameraImplState::CancelledImagesSent(int64_t sentUs) {
  std::lock_guard<std::mutex> lock(mu);
  // Searches from the newest transfer back and updates only the first cancelled one, whose last
  // packet time can move forward but not back.
  for (auto w = transfers.rbegin(); w != transfers.rend(); ++w)
    if (w->cancelled) {
      w->lastPacketUs = std::max(w->lastPacketUs, sentUs);
      break;
    }
}

// Queues the transfer-done message for the peer that asked for the images. The block ends the hold
// on mu before queuedMu is taken, so the two locks are not nested here.
void CameraImplState::ImagesSent(const ImageJob& job, uint32_t bytes, int64_t sentUs) {
  Outgoing o;
  {
    std::lock_guard<std::mutex> lock(mu);
    tel.imagePending = false;
    EndTransferLocked(sentUs);
    o.bytes = TransferDoneTelegram(cfg.telegram.transferDoneCode, bytes);
    LogEntry d;
    d.timeUs = NowUs();
    d.kind = LogKind::TransferDone;
    d.command = cfg.telegram.transferDoneCode;
    d.count = bytes;
    d.peerIp = job.peerIp;
    d.peerPort = job.peerPort;
    d.data = o.bytes;
    log.Add(std::move(d));
  }
  o.ip = job.peerIp;
  o.port = job.peerPort;
  o.via = Via::Telegram;
  std::lock_guard<std::mutex> lock(queuedMu);
  queued.push_back(std::move(o));
}

// A reboot: the camera drops control, its stream and image requests and
// answers nothing until it is up again with its power-up telegram settings.
void CameraImplState::StartRebootLocked() {
  // A value of zero or more marks a reboot in progress, and TickRebootLocked sets it back to -1.
  // The caller holds mu.
  rebootEndUs = NowUs() + int64_t{cfg.telegram.rebootMs} * 1000;
  ++tel.reboots;
  streamer.CancelImages();
  streamer.EndAcquisition();
  if (ccp) ReleaseControlLocked("reboot");
  Note("reboot");
}

void CameraImplState::TickRebootLocked() {
  // Nothing ends a reboot by itself: this has to be called after the deadline. The telegram
  // settings go back to power-up here, not when the reboot starts.
  if (rebootEndUs < 0 || NowUs() < rebootEndUs) return;
  rebootEndUs = -1;
  ResetTelegramStateLocked();
  RestartIpConfigurationLocked();
  Note("rebooted");
}

}  // namespace sim
