// DISCOVERY acknowledges into the discovery list. Input: one byte of
// settings (variant, all subnets, the adapter that hears), then datagrams
// of up to 256 bytes each, as they arrive one after another from the
// cameras they describe.
#include <memory>

#include "discovery/discovery_answers.h"
#include "fuzz_input.h"

using namespace gev;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t settings = static_cast<uint8_t>(fuzz::Take(data, size, 1));
  const Variant variant = settings & 1 ? Variant::Maker : Variant::Generic;
  os::Adapter adapter;
  adapter.name = settings & 4 ? std::string(300, 'n') : "veth0";
  if (settings & 8) adapter.addresses.push_back({os::HostToNet32(0x0A0A0101u), os::HostToNet32(0xFFFFFF00u)});

  auto records = std::make_unique<DiscoveryRecord[]>(kMaxDiscovered);
  auto acks = std::make_unique<DiscoveryAckRecord[]>(kMaxDiscovered);
  uint8_t count = 0;
  DiscoveryListing l{variant, records.get(), variant == Variant::Maker ? acks.get() : nullptr, &count,
                     (settings & 2) != 0};
  auto d = std::make_unique<Datagram>();
  while (size > 0) {
    const size_t n = size < gvcp::kDiscoveryAckSize ? size : gvcp::kDiscoveryAckSize;
    std::memcpy(d->data, data, n);
    d->size = n;
    d->port = gvcp::kPort;
    // The sender is the camera the acknowledge names (else it is dropped at once).
    if (n >= offsetof(DiscoveryAckRecord, currentIp) + 4)
      std::memcpy(&d->from, data + offsetof(DiscoveryAckRecord, currentIp), 4);
    TakeDiscoveryAnswer(l, *d, adapter, 0);
    data += n;
    size -= n;
  }
  if (count > kMaxDiscovered) __builtin_trap();
  for (uint8_t i = 0; i < count; ++i) {
    const DiscoveryRecord& r = records[i];
    // The texts are handed to callers as zero-terminated strings.
    fuzz::Touch(r.adapterName, strnlen(r.adapterName, sizeof r.adapterName));
    if (strnlen(r.adapterName, sizeof r.adapterName) == sizeof r.adapterName) __builtin_trap();
  }
  return 0;
}
