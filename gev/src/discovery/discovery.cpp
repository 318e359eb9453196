// DISCOVERY on every adapter, the access probe and the ordering of the list.
#include "discovery/discovery.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "device/control_channel.h"
#include "discovery/discovery_answers.h"
#include "discovery/discovery_exchange.h"

namespace gev {

namespace {

using namespace gvcp;

// Finds cameras by broadcasting from one adapter after another, then probes each listed camera and
// sorts the list. The answers go straight into the caller's blocks through one DiscoveryListing,
// while Progress sets the time passed against the planned time of all adapters. The steps in
// Discover depend on their order: probing needs the finished list, and the flags in acks are taken
// from the record with the same index.
constexpr uint32_t kDefaultTimeoutMs = 2000;
constexpr uint32_t kWaitSliceMs = 100;

struct Progress {
  DiscoveryProgressCallback callback;
  uint64_t startMs;
  uint64_t totalMs;  // timeout x adapters with an address
  void Report() const {
    if (!callback) return;
    // With two adapters at 2000 ms totalMs is 4000, so 1000 ms after the start this gives 25. The
    // divisor is not zero here, because reports come only from DiscoverOn, which runs for adapters
    // that were counted in totalMs, with a timeout already replaced when it was 0.
    const uint64_t share = (NowMs() - startMs) * 100 / totalMs;
    // Waits can overrun their deadline a little, so the share is capped at 100.
    callback(static_cast<uint32_t>(share > 100 ? 100 : share));
  }
};

// Broadcasts from one adapter and collects the answers for timeoutMs.
uint16_t DiscoverOn(DiscoveryListing& l, const os::Adapter& adapter, uint16_t adapterNumber, uint32_t timeoutMs,
                    const Progress& progress) {
  const os::UniqueSocket owner = OwnControlSocket(CreateControlSocket(AdapterAddress(adapter), 0, true, false, false));
  const os::Socket s = owner.get();
  if (!owner) return GEV_ERR_SOCKET;
  uint16_t result = 0;
  const Request request = BuildDiscovery(l.allSubnets);
  if (os::SendTo(s, request.bytes, request.size, 0xFFFFFFFFu, kPort) != static_cast<int>(request.size)) {
    result = GEV_ERR_SEND;
  } else {
    const uint64_t end = NowMs() + timeoutMs;
    auto d = std::make_unique<Datagram>();
    while (NowMs() < end) {
      // Waiting in slices of at most 100 ms keeps the progress reports coming while no camera
      // answers. A slice that times out is no error here.
      const Received got = ReceiveBefore(s, end, kWaitSliceMs, d.get());
      if (got == Received::WaitFailed) {
        result = GEV_ERR_WAIT;
        break;
      }
      if (got == Received::ReceiveFailed) {
        result = GEV_ERR_RECEIVE;
        break;
      }
      if (got == Received::Datagram) TakeDiscoveryAnswer(l, *d, adapter, adapterNumber);
      progress.Report();
    }
  }
  return result;
}

bool InAdapterSubnet(const DiscoveryRecord& r) {
  // Both sides are in network order, and a bitwise mask works the same in either byte order, so
  // nothing is converted.
  return (r.cameraIp & r.adapterMask) == (r.adapterIp & r.adapterMask);
}

uint8_t ProbeStatus(const DiscoveryRecord& r) {
  if (!InAdapterSubnet(r)) return kCameraOtherSubnet;
  uint32_t ccp = 0;
  if (ProbeDeviceAccess(r.adapterIp, r.cameraIp, 0, &ccp) != 0) return kCameraNoAnswer;
  return ccp == 2 ? kCameraControlled : kCameraAvailable;
}

// The camera address read as a little-endian number: the last address byte
// weighs most (the list's order, which callers rely on).
uint32_t SortKey(const DiscoveryRecord& r) {
  uint8_t b[4];
  std::memcpy(b, &r.cameraIp, 4);
  return os::wire::GetLe32(b);
}

void Sort(DiscoveryListing& l) {
  const uint8_t n = *l.count;
  for (uint8_t i = 0; i + 1 < n; ++i)
    for (uint8_t j = static_cast<uint8_t>(i + 1); j < n; ++j) {
      // Equal keys are not swapped; they occur when two adapters heard the same camera.
      if (SortKey(l.records[j]) >= SortKey(l.records[i])) continue;
      std::swap(l.records[i], l.records[j]);
      if (l.acks) std::swap(l.acks[i], l.acks[j]);
    }
}

}  // namespace

uint16_t Discover(Variant variant, DiscoveryRecord* records, DiscoveryAckRecord* acks, uint8_t* count,
                  DiscoveryProgressCallback progress, uint32_t timeoutMs, bool allSubnets) {
  *count = 0;
  std::vector<os::Adapter> adapters;
  if (!os::GetAdapters(&adapters)) return GEV_ERR_ADAPTERS;
  if (timeoutMs == 0) timeoutMs = kDefaultTimeoutMs;
  uint64_t withAddress = 0;
  // Counts just the adapters that the loop below does not skip, so that the progress share fits
  // the time really spent.
  for (const os::Adapter& a : adapters) withAddress += AdapterAddress(a) != 0;
  DiscoveryListing l{variant, records, acks, count, allSubnets};
  const Progress report{progress, NowMs(), uint64_t{timeoutMs} * withAddress};

  for (size_t i = 0; i < adapters.size(); ++i) {
    if (AdapterAddress(adapters[i]) == 0) continue;
    // The number passed on is the position among all adapters, so skipped ones leave gaps in the
    // numbering.
    if (uint16_t status = DiscoverOn(l, adapters[i], static_cast<uint16_t>(i), timeoutMs, report)) return status;
  }
  // This comes after the last progress report. A silent camera in the adapter's subnet adds up to
  // 2800 ms here (400 + 800 + 1600), one camera after the other.
  for (uint8_t i = 0; i < *count; ++i) records[i].status = ProbeStatus(records[i]);
  Sort(l);
  if (acks)
    for (uint8_t i = 0; i < *count; ++i) {
      acks[i].subnetFlag = InAdapterSubnet(records[i]) ? 1 : 0;
      acks[i].availableFlag = records[i].status == kCameraAvailable ? 1 : 0;
    }
  return 0;
}

uint16_t ProbeDeviceAccess(uint32_t adapterIp, uint32_t cameraIp, uint16_t localPort, uint32_t* ccp) {
  const os::UniqueSocket owner = OwnControlSocket(CreateControlSocket(adapterIp, localPort, false, false, false));
  const os::Socket s = owner.get();
  if (!owner) return GEV_ERR_SOCKET;
  constexpr uint32_t kWaitsMs[] = {400, 800, 1600};
  auto d = std::make_unique<Datagram>();
  uint16_t result = GEV_ERR_TIMEOUT;
  // Another attempt follows only while result is still the timeout it started with. A send, wait
  // or receive failure, or an answer from the camera, ends the loop.
  for (uint16_t attempt = 1; attempt <= 3 && result == GEV_ERR_TIMEOUT; ++attempt) {
    Request request = BuildReadReg(kRegCcp, 1);
    SetRequestId(request, attempt);
    if (os::SendTo(s, request.bytes, request.size, cameraIp, kPort) != static_cast<int>(request.size)) {
      result = GEV_ERR_SEND;
      break;
    }
    // The deadline is fixed once per attempt, so unrelated datagrams cannot prolong it.
    const uint64_t end = NowMs() + kWaitsMs[attempt - 1];
    for (;;) {
      const Received got = ReceiveBefore(s, end, kWaitsMs[attempt - 1], d.get());
      if (got == Received::Timeout) break;
      if (got == Received::WaitFailed) result = GEV_ERR_WAIT;
      if (got == Received::ReceiveFailed) result = GEV_ERR_RECEIVE;
      if (got != Received::Datagram) break;
      AckHeader h{};
      // A late answer to an earlier attempt answers the same question.
      if (!IsAckFrom(*d, cameraIp, 1, attempt, &h)) {
        // Needed to leave the loop: after the deadline ReceiveBefore still polls with a wait of
        // zero, and a steady stream of foreign datagrams would keep it returning one.
        if (NowMs() >= end) break;
        continue;
      }
      // The camera's own error status is passed on unchanged, before the answer's type and size
      // are checked. The size must be known to cover the register value before it is read.
      if (h.status.get() != 0) result = h.status.get();
      else if (h.answer.get() != AnswerOf(kReadReg) || d->size < kReadRegAckSize) result = GEV_ERR_WRONG_ANSWER;
      else {
        *ccp = os::wire::GetBe32(d->data + sizeof(AckHeader));
        result = 0;
      }
      break;
    }
  }
  return result;
}

}  // namespace gev
