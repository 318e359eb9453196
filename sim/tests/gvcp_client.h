// A raw GVCP client for the simulator's tests: builds commands byte by byte
// and reads acknowledges, independent of any library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/net.h"

namespace simtest {

struct Ack {
  bool received = false;
  uint16_t status = 0, answer = 0, length = 0, ackId = 0;
  std::vector<uint8_t> payload;
  uint32_t fromIp = 0;
  uint16_t fromPort = 0;
};

// A test client's UDP socket, bound to local:port (net order address; 0 =
// any), with broadcasts allowed; closed with the object.
class UdpEndpoint {
 public:
  UdpEndpoint(uint32_t local, uint16_t port, bool reuse);
  ~UdpEndpoint();
  UdpEndpoint(const UdpEndpoint&) = delete;
  UdpEndpoint& operator=(const UdpEndpoint&) = delete;
  bool ok() const { return socket_ != os::kInvalidSocket; }
  os::Socket socket() const { return socket_; }
  uint16_t port() const;
  // One datagram within timeoutMs: its length, or -1.
  int Receive(uint8_t* buf, size_t size, uint32_t timeoutMs, uint32_t* fromIp, uint16_t* fromPort);

 private:
  os::Socket socket_ = os::kInvalidSocket;
};

class GvcpClient {
 public:
  explicit GvcpClient(uint32_t local = 0, uint16_t port = 0, bool reuse = false) : udp_(local, port, reuse) {}
  bool ok() const { return udp_.ok(); }
  os::Socket socket() const { return udp_.socket(); }
  uint16_t port() const { return udp_.port(); }

  void SetTarget(uint32_t ip) { target_ = ip; }
  uint16_t NextId() { return id_ = static_cast<uint16_t>(id_ == 0xFFFF ? 1 : id_ + 1); }

  bool Send(uint16_t command, uint8_t flags, uint16_t reqId, const std::vector<uint8_t>& payload,
            uint32_t ip = 0, uint16_t port = 3956);
  bool SendRaw(const std::vector<uint8_t>& bytes, uint32_t ip = 0, uint16_t port = 3956);
  Ack Receive(uint32_t timeoutMs = 500);
  // Command and its acknowledge (the one carrying the request id).
  Ack Exchange(uint16_t command, const std::vector<uint8_t>& payload, uint8_t flags = 0x01,
               uint32_t timeoutMs = 500);

  // Convenience forms; status 0xFFFF when no acknowledge came.
  uint16_t ReadReg(uint32_t address, uint32_t* value);
  uint16_t ReadRegs(const std::vector<uint32_t>& addresses, std::vector<uint32_t>* values);
  uint16_t WriteReg(uint32_t address, uint32_t value);
  uint16_t ReadMem(uint32_t address, uint16_t count, std::vector<uint8_t>* data);
  uint16_t WriteMem(uint32_t address, const std::vector<uint8_t>& data);

 private:
  UdpEndpoint udp_;
  uint32_t target_ = 0;
  uint16_t id_ = 0;
};

// The source address a datagram from a socket bound to address shows at a
// receiver on 127.0.0.1: the address itself, except on a platform that binds
// loopback addresses other than its interfaces' as any (Wine).
uint32_t SourceSeen(uint32_t address);

std::vector<uint8_t> Be32(uint32_t v);
uint32_t GetBe32(const std::vector<uint8_t>& b, size_t at);
uint32_t Ip(const char* dotted);

}  // namespace simtest
