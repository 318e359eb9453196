// Discovery acknowledges made by hand, for the tests and their second
// process.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "gige1/gvcp_wire.h"

namespace gige1test {

// A discovery acknowledge of a known model, as a first-generation camera
// sends it.
using Ack = std::array<uint8_t, gige1::gvcp::kDiscoveryAckSize>;
inline Ack MakeAck(uint64_t mac, uint32_t ip, uint16_t nic, const char* model = "olk.birch") {
  Ack a{};
  a[3] = gige1::gvcp::kDiscoveryAck;
  a[5] = 248;
  gige1::gvcp::PutLe16(a.data() + gige1::gvcp::kAckAdapterIndex, nic);
  for (int i = 0; i < 6; ++i) a[gige1::gvcp::kAckMacHigh + i] = static_cast<uint8_t>(mac >> (40 - 8 * i));
  for (int i = 0; i < 4; ++i) a[gige1::gvcp::kAckCurrentIp + i] = static_cast<uint8_t>(ip >> (24 - 8 * i));
  for (int i = 0; i < 4; ++i) a[gige1::gvcp::kAckSubnetMask + i] = i < 3 ? 0xFF : 0;
  a[gige1::gvcp::kAckAccessWord] = 1;
  std::strncpy(reinterpret_cast<char*>(a.data() + gige1::gvcp::kAckModel), model, 31);
  return a;
}

}  // namespace gige1test
