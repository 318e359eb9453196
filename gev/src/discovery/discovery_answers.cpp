// The list a discovery fills from the acknowledges it receives.
#include "discovery/discovery_answers.h"

#include <algorithm>
#include <cstring>

namespace gev {

namespace {

using namespace gvcp;

// Copies a text field: at most size bytes, zero-filled after a shorter text.
void CopyText(char* to, const char* from, size_t size) {
  const void* end = std::memchr(from, 0, size);
  const size_t n = end ? static_cast<size_t>(static_cast<const char*>(end) - from) : size;
  std::memcpy(to, from, n);
  std::memset(to + n, 0, size - n);
}

uint32_t Net32(const uint8_t* p) {  // a big-endian wire field kept in network order
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

bool AlreadyListed(const DiscoveryListing& l, uint32_t cameraIp, uint32_t adapterIp) {
  for (uint8_t i = 0; i < *l.count; ++i) {
    const DiscoveryRecord& r = l.records[i];
    // The maker's list names a camera once, with the first adapter that heard it.
    if (r.cameraIp == cameraIp && (l.variant == Variant::Maker || r.adapterIp == adapterIp)) return true;
  }
  return false;
}

void FillRecord(DiscoveryRecord& r, const DiscoveryAckRecord& ack, const os::Adapter& adapter, bool maker) {
  const uint8_t* raw = reinterpret_cast<const uint8_t*>(&ack);
  r.cameraIp = Net32(raw + offsetof(DiscoveryAckRecord, currentIp));
  CopyText(r.manufacturer, ack.manufacturer, sizeof r.manufacturer);
  CopyText(r.model, ack.model, sizeof r.model);
  CopyText(r.deviceVersion, ack.deviceVersion, sizeof r.deviceVersion);
  r.adapterIp = AdapterAddress(adapter);
  r.adapterMask = AdapterMask(adapter);
  if (maker) {
    std::memset(r.adapterMac, 0, sizeof r.adapterMac);
    std::memcpy(r.adapterMac, adapter.mac, std::min<size_t>(sizeof adapter.mac, sizeof r.adapterMac));
  }
  std::memcpy(r.cameraMac, raw + offsetof(DiscoveryAckRecord, macHigh), sizeof r.cameraMac);  // wire order
  r.cameraMask = os::wire::GetBe32(raw + offsetof(DiscoveryAckRecord, currentMask));
  r.cameraGateway = os::wire::GetBe32(raw + offsetof(DiscoveryAckRecord, gateway));
  std::memset(r.adapterName, 0, sizeof r.adapterName);
  std::memcpy(r.adapterName, adapter.name.data(), std::min(adapter.name.size(), sizeof r.adapterName - 1));
  CopyText(r.serialNumber, ack.serialNumber, sizeof r.serialNumber);
  CopyText(r.userName, ack.userName, sizeof r.userName);
}

// A DISCOVERY acknowledge as the list takes it: the whole 256 bytes, from
// port 3956 of the camera it describes, answering request 1.
bool IsDiscoveryAck(const Datagram& d) {
  AckHeader h{};
  if (d.size != kDiscoveryAckSize) return false;
  const uint32_t cameraIp = Net32(d.data + offsetof(DiscoveryAckRecord, currentIp));
  return IsAckFrom(d, cameraIp, 1, 1, &h) && h.answer.get() == AnswerOf(kDiscovery);
}

}  // namespace

void TakeDiscoveryAnswer(DiscoveryListing& l, const Datagram& d, const os::Adapter& adapter,
                         uint16_t adapterNumber) {
  if (*l.count >= kMaxDiscovered || !IsDiscoveryAck(d)) return;
  DiscoveryAckRecord ack;
  std::memcpy(&ack, d.data, sizeof ack);
  const uint32_t cameraIp = Net32(d.data + offsetof(DiscoveryAckRecord, currentIp));
  const uint32_t cameraMask = Net32(d.data + offsetof(DiscoveryAckRecord, currentMask));
  const uint32_t adapterIp = AdapterAddress(adapter), adapterMask = AdapterMask(adapter);
  if (l.variant == Variant::Generic && !l.allSubnets && (cameraIp & cameraMask) != (adapterIp & adapterMask))
    return;
  if (AlreadyListed(l, cameraIp, adapterIp)) return;
  const uint8_t n = *l.count;
  FillRecord(l.records[n], ack, adapter, l.variant == Variant::Maker);
  if (l.acks) {
    ack.adapterNumber = adapterNumber;
    ack.adapterIp = adapterIp;
    ack.adapterMask = adapterMask;
    l.acks[n] = ack;
  }
  *l.count = static_cast<uint8_t>(n + 1);
}

}  // namespace gev
