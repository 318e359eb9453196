// The camera's control thread: GVCP sockets on port 3956 (its own address,
// and the wildcard one for broadcasts), delayed acknowledges, heartbeat.
#include <algorithm>

#include "camera_impl.h"
#include "sim/gvcp.h"

namespace sim {

namespace {

os::Socket OpenUdp(uint32_t ip, uint16_t port, bool reuse, std::string* error) {
  os::Socket s = os::UdpSocket();
  if (s == os::kInvalidSocket) {
    *error = "cannot create a UDP socket";
    return s;
  }
  if (reuse) os::SetReuseAddress(s, true);
  os::SetBroadcast(s, true);
  if (!os::Bind(s, ip, port)) {
    *error = "cannot bind " + os::AddressToString(ip) + ":" + std::to_string(port) + " (error " +
             std::to_string(os::SocketLastError()) + ")";
    os::CloseSocket(s);
    return os::kInvalidSocket;
  }
  return s;
}

bool IsLoopback(uint32_t ip) { return (os::NetToHost32(ip) >> 24) == 127; }

}  // namespace

bool CameraImplState::OpenControlSockets(std::string* error) {
  unicast = OpenUdp(currentIp, gvcp::kPort, true, error);
  if (unicast == os::kInvalidSocket) return false;
  // Loopback carries no broadcasts: a camera on 127/8 answers unicast only,
  // and leaves port 3956 of the wildcard address to others.
  if (!IsLoopback(currentIp)) {
    broadcast = OpenUdp(0, gvcp::kPort, true, error);
    if (broadcast == os::kInvalidSocket) return false;
  }
  return true;
}

void CameraImplState::CloseControlSockets() {
  if (unicast != os::kInvalidSocket) os::CloseSocket(unicast);
  if (broadcast != os::kInvalidSocket) os::CloseSocket(broadcast);
  unicast = broadcast = os::kInvalidSocket;
}

void CameraImplState::RunControl() {
  if (cfg.netns != os::kNoNetNamespace) os::EnterNetNamespace(cfg.netns);
  std::vector<Outgoing> out, delayed;
  std::vector<uint8_t> buf(16384);
  while (!stop) {
    int64_t waitUs = 10000;
    int64_t now = NowUs();
    for (const Outgoing& d : delayed) waitUs = std::min(waitUs, std::max<int64_t>(0, d.dueUs - now));
    os::Socket socks[2] = {unicast, broadcast};
    size_t n = broadcast == os::kInvalidSocket ? 1 : 2;
    bool ready[2] = {false, false};
    int r = os::SelectRead(socks, n, waitUs, ready);
    for (size_t i = 0; r > 0 && i < n; ++i) {
      if (!ready[i]) continue;
      uint32_t ip = 0;
      uint16_t port = 0;
      int got = os::ReceiveFrom(socks[i], buf.data(), buf.size(), &ip, &port);
      if (got < 0) continue;
      // Our own broadcast acknowledges come back on the wildcard socket.
      if (ip == currentIp && port == gvcp::kPort) continue;
      HandleGvcp(buf.data(), static_cast<size_t>(got), ip, port, &out);
    }
    bool rebind = false;
    {
      std::lock_guard<std::mutex> lock(mu);
      TickLocked();
      rebind = ipChangePending;
      ipChangePending = false;
    }
    if (rebind) {
      // The camera moved: its sockets follow it to the new address.
      std::string err;
      if (unicast != os::kInvalidSocket) os::CloseSocket(unicast);
      unicast = OpenUdp(currentIp, gvcp::kPort, true, &err);
      if (unicast == os::kInvalidSocket) Note("rebind failed: " + err);
      streamer.Rebind(currentIp);
      std::lock_guard<std::mutex> lock(messageMu);
      CloseMessageSocket();
      OpenMessageSocket(currentIp, &err);
    }
    now = NowUs();
    for (Outgoing& o : out) {
      if (o.dueUs > now)
        delayed.push_back(std::move(o));
      else
        os::SendTo(unicast, o.bytes.data(), o.bytes.size(), o.ip, o.port);
    }
    out.clear();
    for (auto it = delayed.begin(); it != delayed.end();) {
      if (it->dueUs <= now) {
        os::SendTo(unicast, it->bytes.data(), it->bytes.size(), it->ip, it->port);
        it = delayed.erase(it);
      } else {
        ++it;
      }
    }
  }
}

}  // namespace sim
