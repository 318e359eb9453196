// The GVCP client's socket: opening, sending, receiving and draining.
#include "exchange.h"

namespace gige1::gvcp {

namespace {

constexpr int kSendBuffer = 0x4000000;
constexpr int kReceiveBuffer = 8192;

// Common exit for the steps of OpenEndpoint: logs if the rule allows it, releases whatever has
// been opened so far and leaves the endpoint empty.
uint32_t Failed(const SocketRule& rule, LogWriter* log, uint32_t mask, const char* text,
                Endpoint* endpoint) {
  if (rule.log && log) log->Write(mask, kNoCamera, "%s", text);
  CloseEndpoint(endpoint);
  return kErrNothingFound;
}

}  // namespace

// The endpoint is overwritten without being closed, so a caller reusing one must call
// CloseEndpoint first. usable is set last, which means that an endpoint marked usable has passed
// every step.
uint32_t OpenEndpoint(const SocketRule& rule, LogWriter* log, uint32_t adapterIp, uint16_t port,
                      Endpoint* endpoint, uint16_t* boundPort) {
  *endpoint = Endpoint{};
  endpoint->adapterIp = adapterIp;
  endpoint->socket = os::UdpSocket();
  if (endpoint->socket == os::kInvalidSocket)
    return Failed(rule, log, kLogError, "Open_Socket: Invalid socket", endpoint);
  const os::Socket s = endpoint->socket;
  // Address reuse has to be set before the bind, since the bind is where it takes effect.
  if (!os::SetReuseAddress(s, true))
    return Failed(rule, log, kLogError, "Open_Socket: Set socket options failed", endpoint);
  if (!os::BindReceivingBroadcasts(s, os::HostToNet32(adapterIp), port))
    return Failed(rule, log, kLogError, "Open_Socket: Bind socket to NIC failed", endpoint);
  if (!os::SetSendBuffer(s, kSendBuffer) || !os::SetReceiveBuffer(s, kReceiveBuffer) ||
      !os::SetBroadcast(s, true))
    return Failed(rule, log, kLogError, "Open_Socket: Set socket options failed", endpoint);
  endpoint->event = os::CreateEvent(true, false, nullptr);
  if (!endpoint->event || !os::EventSelectRead(s, endpoint->event))
    return Failed(rule, log, kLogSocket, "Open_Socket: Create socket event failed", endpoint);
  uint16_t bound = port;
  // With port 0 the system picks the port, so it has to be asked for; a port given by the caller
  // is reported back as it is.
  if (port == 0) {
    uint32_t address = 0;
    if (!os::GetSockName(s, &address, &bound))
      return Failed(rule, log, kLogSocket, "Open_Socket: Get Socket Port failed", endpoint);
  }
  if (boundPort) *boundPort = bound;
  endpoint->usable = true;
  return kOk;
}

// Also takes a partly opened or already closed endpoint, as it releases only what is set and then
// resets the fields.
void CloseEndpoint(Endpoint* endpoint) {
  if (endpoint->socket != os::kInvalidSocket) os::CloseSocket(endpoint->socket);
  if (endpoint->event) os::CloseHandle(endpoint->event);
  *endpoint = Endpoint{};
}

uint32_t SendDatagram(const SendRule& rule, LogWriter* log, const Endpoint& endpoint,
                      const void* data, size_t size, uint32_t ip, uint16_t port) {
  if (rule.checkUsable && !endpoint.usable) {
    if (rule.log && log) log->Write(kLogError, kNoCamera, "Send_Data_Dll: Winsocket not installed");
    return kErrNothingFound;
  }
  // A send that takes fewer bytes than asked counts as a failure, just as an error does.
  if (os::SendTo(endpoint.socket, data, size, os::HostToNet32(ip), port) != static_cast<int>(size)) {
    if (rule.log && log) log->Write(kLogError, kNoCamera, "Send_Data_Dll: Socket Error");
    return kErrNothingFound;
  }
  return kOk;
}

// The buffer must hold kReceiveSize bytes. The datagram's fields are meant to be read only after
// Step::Datagram. An empty datagram is returned as one of length 0, which the size checks of the
// callers then reject.
Step NextDatagram(const Endpoint& endpoint, uint32_t ms, uint8_t* buffer, Datagram* datagram) {
  const uint32_t w = os::WaitForSingleObject(endpoint.event, ms);
  // The event is manual-reset, so without this the next wait would return at once. It is reset
  // before the receive so that a signal raised for a further datagram is not wiped out.
  os::ResetEvent(endpoint.event);
  if (w == os::kWaitTimeout) return Step::Timeout;
  if (w != os::kWaitObject0) return Step::Failed;
  uint32_t from = 0;
  const int n = os::ReceiveFrom(endpoint.socket, buffer, kReceiveSize, &from, &datagram->port);
  if (n < 0) {
    // A wake-up without a datagram, or one too long for any acknowledge.
    const int e = os::SocketLastError();
    return e == os::kWsaEWouldBlock || e == os::kWsaEMsgSize ? Step::Nothing : Step::Error;
  }
  datagram->length = static_cast<size_t>(n);
  datagram->ip = os::NetToHost32(from);
  return Step::Datagram;
}

// Each datagram starts a new full wait, so draining lasts as long as the gaps in the traffic stay
// below waitMs. With 50 ms and a quiet socket it costs 50 ms. A failed wait or a socket error also
// ends it, without being reported.
void Drain(const Endpoint& endpoint, uint32_t waitMs) {
  uint8_t buffer[kReceiveSize];
  Datagram d;
  for (;;) {
    const Step step = NextDatagram(endpoint, waitMs, buffer, &d);
    if (step != Step::Datagram && step != Step::Nothing) return;
  }
}

}  // namespace gige1::gvcp
