#include "cmd/udp_socket.h"

#include "cmd/ccmd_ch.h"
#include "cmd/telegram.h"
#include "common/interface_api.h"
#include "core/log.h"

namespace gige2 {

namespace {

constexpr int kSendBufferBytes = 0x4000000;
constexpr int kReceiveBufferBytes = 8192;

}  // namespace

COLK_UDP_SOCKET::COLK_UDP_SOCKET(uintptr_t logId) : m_LogId(logId) {
  LogLifeBracket(m_LogId, "COLK_UDP_SOCKET: Constructor.");
}

COLK_UDP_SOCKET::~COLK_UDP_SOCKET() {
  Close();
  LogLifeBracket(m_LogId, "COLK_UDP_SOCKET: Destructor.");
}

void COLK_UDP_SOCKET::Close() {
  m_hReadEvent.reset();
  m_Socket.reset();
  if (m_bSocketsStarted) os::SocketCleanup();
  m_bSocketsStarted = 0;
}

uint32_t COLK_UDP_SOCKET::Create(uint32_t adapterAddress, uint16_t* port) {
  Close();
  bool ok = os::SocketStartup();
  if (ok) m_bSocketsStarted = 1;
  if (ok) {
    m_Socket.reset(os::UdpSocket());
    ok = static_cast<bool>(m_Socket);
  }
  const os::Socket s = m_Socket.get();
  ok = ok && os::SetReuseAddress(s, true) && os::Bind(s, adapterAddress, *port) &&
       os::SetSendBuffer(s, kSendBufferBytes) && os::SetReceiveBuffer(s, kReceiveBufferBytes) &&
       os::SetBroadcast(s, true);
  if (ok) {
    m_hReadEvent.reset(os::CreateEvent(true, false, nullptr));
    ok = m_hReadEvent && os::EventSelectRead(s, m_hReadEvent.get());
  }
  if (ok && *port == 0) {
    uint32_t bound = 0;
    ok = os::GetSockName(s, &bound, port);
  }
  if (!ok) {
    Close();
    return kSocketCreateFailed;
  }
  return 0;
}

int COLK_UDP_SOCKET::SendUDP(const void* data, uint32_t length, uint32_t address, uint16_t port,
                             uint32_t attempts) {
  int sent = -1;
  for (uint32_t i = 0; i < attempts; ++i) {
    sent = IsOpen() && address != 0 ? os::SendTo(m_Socket.get(), data, length, address, port) : -1;
    if (sent != -1) break;
    log_print(kLogError, m_LogId, "SendUDP: Socket Error 0x%x", os::SocketLastError());
  }
  return sent;
}

uint32_t COLK_UDP_SOCKET::WaitReadable(uint32_t timeoutMs) {
  if (!m_hReadEvent) return os::kWaitFailed;
  const uint32_t wait = os::WaitForSingleObject(m_hReadEvent.get(), timeoutMs);
  os::ResetEvent(m_hReadEvent.get());
  return wait;
}

uint32_t COLK_UDP_SOCKET::RecUDP(uint8_t* buffer, uint32_t* length, uint32_t address,
                                 uint16_t port, uint32_t attempts, uint32_t timeoutMs) {
  const uint32_t expected = *length;
  *length = 0;
  // A wait that neither times out nor sees the event counts as a failed
  // receive, so that no attempt ends in success without a datagram.
  uint32_t result = attempts ? kErrSendFailed : 0;
  for (uint32_t i = 0; i < attempts;) {
    const uint32_t wait = WaitReadable(timeoutMs);
    if (wait == os::kWaitTimeout) {
      log_print(kLogError, m_LogId, "RecUDP: Timeout 0x%x!", os::SocketLastError());
      return kRecTimeout;
    }
    if (wait != os::kWaitObject0) {
      ++i;
      continue;
    }
    uint32_t from = 0;
    uint16_t fromPort = 0;
    const int got = os::ReceiveFrom(m_Socket.get(), buffer, tel::kBufferSize, &from, &fromPort);
    // The event of a datagram that the drain took before the send: nothing
    // waits, the wait goes on.
    if (got < 0 && os::SocketLastError() == os::kWsaEWouldBlock) continue;
    if (got < 0) {
      log_print(kLogError, m_LogId, "RecUDP: recvfrom error 0x%x!", os::SocketLastError());
      return kErrSendFailed;
    }
    if (from != address || fromPort != port) {
      if (fromPort != port) log_print(kLogError, m_LogId, "RecUDP: Wrong UDP Port!");
      result = kErrWrongAnswer;
      ++i;
      continue;
    }
    const uint32_t received = static_cast<uint32_t>(got);
    if (received > expected)
      log_print(kLogError, m_LogId, "RecUDP: recvfrom error - too much data!");
    else if (received < expected)
      log_print(kLogDetail, m_LogId, "RecUDP: recvfrom warning - too less data!");
    *length = received;
    return 0;
  }
  return result;
}

// The socket does not block (it is selected for its read event): every
// receive takes a waiting datagram or fails with kWsaEWouldBlock. The event
// is only waited for once nothing waits, so a datagram taken here may leave
// it set; RecUDP passes over such an event.
void COLK_UDP_SOCKET::Drain(uint32_t quietMs, const DrainSink& take) {
  if (!IsOpen()) return;
  uint8_t datagram[tel::kBufferSize];
  for (uint32_t taken = 0; taken < kDrainLimit;) {
    uint32_t from = 0;
    uint16_t fromPort = 0;
    const int got = os::ReceiveFrom(m_Socket.get(), datagram, sizeof datagram, &from, &fromPort);
    if (got >= 0) {
      ++taken;
      take(datagram, static_cast<uint32_t>(got), from, fromPort);
      continue;
    }
    const int error = os::SocketLastError();
    if (error != os::kWsaEWouldBlock) {
      // A datagram longer than any answer, or a receive error: gone either way.
      log_print(kLogError, m_LogId, "Drain: recvfrom error 0x%x!", error);
      ++taken;
      continue;
    }
    if (quietMs == 0 || WaitReadable(quietMs) != os::kWaitObject0) return;
  }
}

}  // namespace gige2
