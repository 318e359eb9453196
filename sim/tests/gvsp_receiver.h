// A raw GVSP receiver for the simulator's tests: packets as they arrive on a
// loopback socket, and whole blocks collected from them.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "os/net.h"

namespace simtest {

struct Packet {
  uint16_t status = 0;
  uint64_t block = 0;
  uint8_t format = 0;
  bool extended = false;
  uint32_t id = 0;
  std::vector<uint8_t> body;  // after the header
};

// Bound to 127.0.0.1, any port.
class Receiver {
 public:
  Receiver();
  ~Receiver();
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  uint16_t port() const { return port_; }
  os::Socket socket() const { return s_; }
  bool Next(Packet* p, uint32_t timeoutMs = 1000);

 private:
  os::Socket s_;
  uint16_t port_ = 0;
};

// A whole block as received: leader geometry, payload by packet id, trailer.
struct Block {
  bool leader = false, trailer = false;
  uint32_t sizeX = 0, sizeY = 0, pixelFormat = 0;
  std::map<uint32_t, std::vector<uint8_t>> payload;
  std::vector<uint8_t> Image() const;
};

// Collects packets into blocks until none came for quietMs.
void Collect(Receiver& r, std::map<uint64_t, Block>* blocks, uint32_t quietMs = 300);

}  // namespace simtest
