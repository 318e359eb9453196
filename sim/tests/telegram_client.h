// A raw client of the camera's command telegrams for the simulator's tests:
// frames telegrams byte by byte and reads answers, independent of any library
// and of the simulator's own framing code.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <vector>

#include "gvcp_client.h"
#include "os/net.h"

namespace simtest {

// One datagram from the camera.
struct TelegramReply {
  bool received = false;
  std::vector<uint8_t> bytes;
  uint32_t fromIp = 0;
  uint16_t fromPort = 0;
  uint16_t U16(size_t at) const;
  uint32_t U32(size_t at) const;
  uint16_t code() const { return U16(0); }
  uint16_t size() const { return U16(2); }
  // The check byte at size - 1 is the 8-bit sum of the bytes before it.
  bool CheckOk() const;
  std::vector<uint8_t> Params() const;  // bytes 4 .. size - 2
};

bool IsTransferDone(const TelegramReply& r);

std::vector<uint8_t> Le16(uint16_t v);
std::vector<uint8_t> Le32(uint32_t v);
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts);
// code, size, parameters and the check byte.
std::vector<uint8_t> Frame(uint16_t code, const std::vector<uint8_t>& params);

class TelegramClient {
 public:
  explicit TelegramClient(uint32_t local) : udp_(local, 0, false) {}  // net order, any port
  bool ok() const { return udp_.ok(); }
  uint16_t port() const { return udp_.port(); }
  void SetTarget(uint32_t ip) { target_ = ip; }

  bool SendRaw(const std::vector<uint8_t>& bytes);
  bool Send(uint16_t code, const std::vector<uint8_t>& params) { return SendRaw(Frame(code, params)); }
  TelegramReply Receive(uint32_t timeoutMs = 500);
  // Sends and returns the first datagram that is not a lone transfer-done
  // message; those are kept for WaitDone.
  TelegramReply Exchange(uint16_t code, const std::vector<uint8_t>& params, uint32_t timeoutMs = 500);
  TelegramReply ExchangeRaw(const std::vector<uint8_t>& bytes, uint32_t timeoutMs = 500);
  // The next lone transfer-done message, kept or arriving.
  TelegramReply WaitDone(uint32_t timeoutMs = 1000);

 private:
  UdpEndpoint udp_;
  uint32_t target_ = 0;
  std::deque<TelegramReply> done_;
};

}  // namespace simtest
