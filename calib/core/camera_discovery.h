// The tool's own camera discovery over all adapters, the FORCEIP sequence and
// the probe after an address change, on the GVCP client that the tool shares
// with VX3_GigE1 (its kLinkbench rules: one pass, the ten-row model table,
// local port 3966).
//
// A CameraNetwork holds the program's adapter table, which every discovery
// refills and the other calls read, and the camera list of the last
// discovery. Records are DiscoveryAckRecords of 256 bytes: the acknowledge as
// the camera sent it, the model name as the model table stores it, and the
// fields the tool writes (adapter number at 16, subnet flag at 32, access
// flag at 36, adapter address and mask at 40 and 56, network order).
//
// Everything runs on the caller's thread; sockets live only inside a call.
// The fixed waits (2 s after a FORCEIP, 10 s after an answered probe) go to
// the clock; the network waits are real.
#pragma once

#include <cstdint>

#include "core/adapter_table.h"
#include "core/ports.h"
#include "gige1/gvcp_client.h"

namespace linkbench {

constexpr uint32_t kErrBufferSize = 0x80002011;  // capacity above 12,288 bytes or too small; record too short
constexpr uint32_t kErrForceIpSend = 0x80322020;
constexpr uint16_t kToolGvcpPort = 3966;
constexpr uint32_t kMaxCameras = 48;
constexpr uint32_t kMaxRegionBytes = kMaxCameras * 256;

class CameraNetwork {
 public:
  explicit CameraNetwork(Clock& clock = SystemClock()) : clock_(clock) {}

  // Refreshes the adapter table. With *count not 0 (the caller holds the
  // library's records) that is all: 0. Otherwise discovers on every adapter
  // with the wait (at least 100 ms), probes each camera found, sets *count to
  // the number found and copies the records into region: 0, or
  // kErrBufferSize when they do not fit into capacity bytes (region then
  // untouched). A capacity above 12,288 bytes: kErrBufferSize at once.
  // A camera is listed once per distinct pair of address and subnet flag.
  uint32_t DiscoverCameras(uint8_t* region, uint32_t capacity, uint32_t* count, uint32_t waitMs);

  // FORCEIP to the camera of the record through its adapter (new address,
  // mask and gateway in host order): directly when the record says the
  // camera lies in its adapter's subnet, else by broadcast; then the 2 s
  // wait. 0, kErrBufferSize (length below 256) or kErrForceIpSend (the send,
  // the socket, or no adapter of the table with the record's address).
  uint32_t ForceIpOnAdapter(const uint8_t* record, uint32_t length, uint32_t ip, uint32_t mask, uint32_t gateway);

  // The READREG probe of the camera at ip (host order) through the adapter:
  // 1 after the 10 s wait when it allowed it, else 0 at once.
  int ProbeCameraAtIp(uint32_t ip, uint32_t adapter);

  // Refills the adapter table: 1, or 0 when the system's lists cannot be read.
  int RefreshAdapters() { return EnumerateNics(&nics_); }

  // The MAC of the table's entry, 0 for a number beyond the table.
  uint64_t GetNicMac(uint32_t adapter) const;

  const NicTable& Nics() const { return nics_; }

 private:
  struct Collecting;
  static bool Accept(uint8_t* record, void* context);
  // Discovery and probes on one adapter; the records go to the list's end.
  void DiscoverOn(uint8_t adapter, uint32_t waitMs);

  Clock& clock_;
  NicTable nics_;
  // The camera list of the running (or last) discovery.
  uint8_t cameras_[kMaxRegionBytes] = {};
  uint32_t cameraCount_ = 0;
};

// Sends the 64-byte FORCEIP_CMD (request id 2) from the endpoint: to port
// 3956 of recordIp (the camera's current address as its record holds it,
// network order), or to 255.255.255.255 with broadcast; what waits on the
// socket is drained first. The new address, mask and gateway in host order;
// a gateway of 0 becomes the new address's .1. The MAC parts as the record
// carries them (Be16 at 18, Be32 at 20). 0 or kErrForceIpSend; no
// acknowledge is awaited.
uint32_t GvcpForceIp(uint32_t recordIp, uint32_t ip, uint32_t mask, uint32_t gateway, uint16_t macHigh,
                     uint32_t macLow, const gige1::gvcp::Endpoint& socket, bool broadcast);

}  // namespace linkbench
