// FORCEIP: a temporary address for the camera with a MAC address.
#include <memory>
#include <vector>

#include "device/control_channel.h"
#include "discovery/discovery_exchange.h"
#include "discovery/net_config.h"

namespace gev {

namespace {

using namespace gvcp;

// Broadcasts a new IP address to the camera with a given MAC address and waits for the
// acknowledge, which comes from the new address. ForceIp picks the adapter and makes the socket,
// SendForceIp repeats the request, and AwaitForceIpAck judges the datagrams of one attempt. The
// restart takes the same path with address 0, where nothing is awaited.
constexpr uint32_t kAckWaitMs = 1000;
constexpr int kAttempts = 3;

// One attempt's wait: the acknowledge of the camera at its new address.
uint16_t AwaitForceIpAck(os::Socket s, uint32_t newIp, Datagram& d) {
  const uint64_t end = NowMs() + kAckWaitMs;
  for (;;) {
    switch (ReceiveBefore(s, end, kAckWaitMs, &d)) {
      case Received::Timeout: return GEV_ERR_TIMEOUT;
      case Received::WaitFailed: return GEV_ERR_WAIT;
      case Received::ReceiveFailed: return GEV_ERR_RECEIVE;
      case Received::Datagram: break;
    }
    AckHeader h{};
    // Every attempt sends the same request, so a late acknowledge of an earlier one is accepted as
    // well.
    if (IsAckFrom(d, newIp, 1, 1, &h)) {
      if (h.status.get() != 0) return h.status.get();
      return h.answer.get() == AnswerOf(kForceIp) ? 0 : GEV_ERR_WRONG_ANSWER;
    }
    if (NowMs() >= end) return GEV_ERR_TIMEOUT;
  }
}

}  // namespace

uint16_t SendForceIp(os::Socket s, uint32_t ip, uint32_t mask, uint32_t gateway, const uint8_t mac[6]) {
  const Request request = BuildForceIp(ip != 0, mac, ip, mask, gateway);
  auto send = [&] {
    return os::SendTo(s, request.bytes, request.size, 0xFFFFFFFFu, kPort) == static_cast<int>(request.size);
  };
  if (ip == 0) return send() ? 0 : GEV_ERR_SEND;
  auto d = std::make_unique<Datagram>();
  uint16_t result = GEV_ERR_TIMEOUT;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (!send()) return GEV_ERR_SEND;
    // The sender of a datagram is kept in network order, so the host-order address is converted
    // before the comparison.
    result = AwaitForceIpAck(s, os::HostToNet32(ip), *d);
    // A timeout, a receive failure or an error status from the camera leads to another attempt,
    // and the last result is returned.
    if (result == 0 || result == GEV_ERR_WAIT) break;
  }
  return result;
}

uint16_t ForceIp(uint32_t ip, uint32_t mask, uint32_t gateway, const uint8_t mac[6]) {
  std::vector<os::Adapter> adapters;
  if (!os::GetAdapters(&adapters)) return GEV_ERR_ADAPTERS;
  uint32_t bindTo = 0;  // any address, when no adapter lies in the new subnet
  for (const os::Adapter& a : adapters) {
    const uint32_t address = a.addresses.empty() ? 0 : a.addresses[0].address;
    if ((ip & mask) == (mask & os::NetToHost32(address))) {
      bindTo = address;
      break;
    }
  }
  // A socket that cannot be made fails the send: GEV_ERR_SEND.
  const os::UniqueSocket s = OwnControlSocket(CreateControlSocket(bindTo, 0, true, false, false));
  return SendForceIp(s.get(), ip, mask, gateway, mac);
}

void SendRestartForceIp(uint32_t adapterIp, const uint8_t mac[6], uint32_t mask, uint32_t gateway) {
  const os::UniqueSocket s = OwnControlSocket(CreateControlSocket(adapterIp, 0, true, false, false));
  if (s) SendForceIp(s.get(), 0, mask, gateway, mac);
}

}  // namespace gev
