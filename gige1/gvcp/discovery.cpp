// DISCOVERY_CMD and the collection of its acknowledges.
#include <algorithm>
#include <cstring>

#include "exchange.h"

namespace gige1::gvcp {

namespace {

constexpr char kFn[] = "MESSAGE_GIGE_Discovery_Cmd";

// One discovery call in progress.
class Collection {
 public:
  Collection(const Variant& v, LogWriter* log, const DiscoveryCall& call)
      : rule_(v.discovery),
        log_(rule_.log ? log : nullptr),
        succeeded_(rule_.logSucceeded ? log : nullptr),
        call_(call),
        first_(*call.count) {}

  enum class Verdict { Ignored, Accepted, Finished, WrongAddress };
  Verdict Judge(const uint8_t* data, size_t size, uint16_t port);
  bool AcceptedAny() const { return *call_.count > first_; }

 private:
  // Looks only at records from first_ on, so a camera stored by an earlier call is appended again
  // when the count was not reset.
  bool MacSeen(uint64_t mac) const {
    for (uint32_t i = first_; i < *call_.count; ++i)
      if (AckMac(Record(i)) == mac) return true;
    return false;
  }
  uint8_t* Record(uint32_t i) const { return call_.records + size_t{i} * kDiscoveryAckSize; }

  const DiscoveryRule& rule_;
  LogWriter* log_;
  LogWriter* succeeded_;
  const DiscoveryCall& call_;
  const uint32_t first_;  // records before it belong to earlier calls
};

// Checks run from cheap to final: port, size and status, known model, address, MAC, room. The
// record is written only after all of them, and counted only after the hook agrees. Ignored lets
// the listening go on, whereas Finished and WrongAddress end the call in Discover.
Collection::Verdict Collection::Judge(const uint8_t* data, size_t size, uint16_t port) {
  if (port != kPort) return Verdict::Ignored;
  if (size < kDiscoveryAckSize || !IsSuccessAck(data, size, kDiscoveryAck)) return Verdict::Ignored;
  const char* stored = StoredModelName(data + kAckModel, kAckTextSize, rule_.aliasRows);
  if (!stored) return Verdict::Ignored;
  if (call_.target && AckIp(data) != call_.target) {
    if (log_) log_->Write(kLogError, kNoCamera, "%s: Same IP Address.", kFn);
    return Verdict::WrongAddress;
  }
  if (MacSeen(AckMac(data))) {
    if (log_) log_->Write(kLogTelegram, kNoCamera, "%s: Same MAC Address.", kFn);
    return Verdict::Ignored;
  }
  // A full buffer drops the acknowledge without ending the call, so Discover keeps listening as
  // its rule says.
  if (*call_.count >= call_.capacity) return Verdict::Ignored;
  uint8_t* record = Record(*call_.count);
  std::memcpy(record, data, kDiscoveryAckSize);
  // The whole name field is cleared and at most kAckTextSize - 1 bytes are copied, so the stored
  // name keeps its terminating zero and nothing of a longer reported name remains behind it.
  std::memset(record + kAckModel, 0, kAckTextSize);
  std::memcpy(record + kAckModel, stored, std::min(std::strlen(stored), kAckTextSize - 1));
  // The count has not moved yet, so a record the hook refuses is overwritten by the next one. With
  // a count of 2, a refused record at index 2 gives its place to the following acknowledge.
  if (call_.accept && !call_.accept(record, call_.context)) return Verdict::Ignored;
  ++*call_.count;
  if (succeeded_) {
    const Octets ip = OctetsOf(AckIp(record));
    const uint32_t type = Le32(record + kAckCameraType);
    if (type)
      succeeded_->Write(kLogCourse, kNoCamera, "%s: Succeeded %d.%d.%d.%d (0x%x).", kFn, ip.a, ip.b,
                        ip.c, ip.d, type);
    else
      succeeded_->Write(kLogCourse, kNoCamera, "%s: Succeeded %d.%d.%d.%d.", kFn, ip.a, ip.b, ip.c, ip.d);
  }
  // A directed call is complete with its one camera, whatever returnAtFirst says.
  return call_.target || rule_.returnAtFirst ? Verdict::Finished : Verdict::Accepted;
}

}  // namespace

uint32_t Discover(const Variant& variant, LogWriter* log, const Endpoint& endpoint,
                  const DiscoveryCall& call) {
  const DiscoveryRule& rule = variant.discovery;
  // Has to come before the Collection is built, because its constructor takes first_ from this
  // count. It also takes effect when the next line refuses the call.
  if (*call.count == 0xFFFFFFFFu || rule.resetCount) *call.count = 0;
  if (call.target && !rule.directedWaitMs) return kErrNothingFound;
  const uint32_t destination = call.target ? call.target : 0xFFFFFFFFu;
  // A target selects the directed wait, otherwise a fixed broadcast wait goes before the caller's.
  // With kLinkbench a caller's 30 ms becomes 100 ms, and 250 ms stays 250 ms.
  const uint32_t waitMs = call.target            ? rule.directedWaitMs
                          : rule.broadcastWaitMs ? rule.broadcastWaitMs
                                                 : std::max(call.waitMs, rule.minWaitMs);
  LogWriter* lines = rule.log ? log : nullptr;
  if (rule.drainWaitMs) Drain(endpoint, rule.drainWaitMs);

  Collection collection(variant, log, call);
  uint8_t buffer[kReceiveSize];
  uint16_t requestId = rule.firstRequestId;
  for (uint8_t send = 0; send < rule.sends; ++send) {
    if (lines) {
      const Octets nic = OctetsOf(endpoint.adapterIp), to = OctetsOf(destination);
      lines->Write(kLogCourse, kNoCamera, "%s: Send via NIC %d.%d.%d.%d to Camera %d.%d.%d.%d", kFn,
                   nic.a, nic.b, nic.c, nic.d, to.a, to.b, to.c, to.d);
    }
    const Command command = BuildDiscovery(requestId);
    // kGige1 sends ids 0, 1 and 2 in its three passes, the installer rows send 1 each time.
    if (rule.countRequestIds) ++requestId;
    if (SendDatagram(variant.send, log, endpoint, command.bytes, command.size, destination, kPort)) {
      if (lines) lines->Write(kLogError, kNoCamera, "%s: Socket send error", kFn);
      return kErrNothingFound;
    }
    // With waitsPerSend 0 the loop has no limit of its own and runs until a wait times out or
    // fails. Otherwise every wait uses up one turn, whether it brought a datagram or not, so six
    // waits of 100 ms last at most about 600 ms.
    for (uint32_t waits = 0; !rule.waitsPerSend || waits < rule.waitsPerSend; ++waits) {
      Datagram d;
      const Step step = NextDatagram(endpoint, waitMs, buffer, &d);
      if (step == Step::Timeout) {
        if (rule.logNoDevice && log) log->Write(kLogError, kNoCamera, "%s: No device found", kFn);
        if (!rule.waitsPerSend) break;
      } else if (step == Step::Failed) {
        // A failed wait ends only this pass; the next send may still follow.
        break;
      } else if (step == Step::Error) {
        if (lines) lines->Write(kLogError, kNoCamera, "%s: Socket receive error", kFn);
        // Records accepted before the error stay in the buffer and in the count, although the call
        // reports failure.
        return kErrNothingFound;
      } else if (step == Step::Datagram) {
        const Collection::Verdict verdict = collection.Judge(buffer, d.length, d.port);
        if (verdict == Collection::Verdict::Finished) return kOk;
        if (verdict == Collection::Verdict::WrongAddress) return kErrNothingFound;
      }
    }
    // AcceptedAny covers the whole call, so one camera found in the first pass is enough for the
    // remaining sends to be made.
    if (rule.endAfterEmptyPass && !collection.AcceptedAny()) break;
  }
  return collection.AcceptedAny() ? kOk : kErrNothingFound;
}

}  // namespace gige1::gvcp
