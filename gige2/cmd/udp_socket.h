// COLK_UDP_SOCKET: the UDP socket of the camera command channel, bound to
// the camera's adapter, with a read event (FD_READ notification), and the
// datagram exchange over it: SendUDP, RecUDP and the drain.
#pragma once

#include <cstdint>
#include <functional>

#include "os/kernel.h"
#include "os/net.h"

namespace gige2 {

// RecUDP's results besides 0, kErrSendFailed (a receive error) and
// kErrWrongAnswer (datagrams from another source only).
constexpr uint32_t kRecTimeout = 0x102;
// The result of a failed socket creation.
constexpr uint32_t kSocketCreateFailed = 0xFFFFFFFF;
// The quiet time of the drain after a wrong answer.
constexpr uint32_t kDrainQuietMs = 100;

class COLK_UDP_SOCKET {
 public:
  explicit COLK_UDP_SOCKET(uintptr_t logId);
  ~COLK_UDP_SOCKET();
  COLK_UDP_SOCKET(const COLK_UDP_SOCKET&) = delete;
  COLK_UDP_SOCKET& operator=(const COLK_UDP_SOCKET&) = delete;

  // Opens the socket on the adapter address (network order) and *port (0: a
  // free one, whose number is then written back). 0, or kSocketCreateFailed
  // with everything opened closed again.
  uint32_t Create(uint32_t adapterAddress, uint16_t* port);
  bool IsOpen() const { return static_cast<bool>(m_Socket); }

  // Sends one datagram, again after a failure, at most attempts times in all.
  // The bytes sent by the last try, or -1.
  int SendUDP(const void* data, uint32_t length, uint32_t address, uint16_t port, uint32_t attempts);

  // Receives one datagram from address:port into the 512-byte buffer within
  // at most attempts datagram waits of timeoutMs each; a datagram from
  // another source costs one attempt, a timeout ends the receive. A read
  // event left by a datagram that a drain took costs nothing. *length comes
  // in as the expected length (only for the log) and goes out as the
  // received one (0 when nothing was taken).
  uint32_t RecUDP(uint8_t* buffer, uint32_t* length, uint32_t address, uint16_t port,
                  uint32_t attempts, uint32_t timeoutMs);

  // A datagram taken by the drain: its bytes (at most 512), its source
  // address (network order) and port.
  using DrainSink = std::function<void(const uint8_t* datagram, uint32_t length, uint32_t address,
                                       uint16_t port)>;
  // Takes every datagram that waits, and with quietMs every one that arrives
  // until quietMs pass without one, handing each to take; at most
  // kDrainLimit datagrams, so that a flood cannot hold the caller.
  static constexpr uint32_t kDrainLimit = 1024;
  void Drain(uint32_t quietMs, const DrainSink& take);

 private:
  // Waits for the read event and resets it: kWaitObject0, kWaitTimeout or
  // another result of the wait.
  uint32_t WaitReadable(uint32_t timeoutMs);
  void Close();

  const uintptr_t m_LogId;
  os::UniqueSocket m_Socket;
  os::UniqueHandle m_hReadEvent;  // manual reset, selected for FD_READ
  uint8_t m_bSocketsStarted = 0;
};

}  // namespace gige2
