// The camera's control thread: GVCP sockets on port 3956 (its own address,
// and the wildcard one for broadcasts), the telegram socket on port 1111,
// delayed answers, heartbeat and reboot.
#include <algorithm>

#include "camera_impl.h"
#include "sim/gvcp.h"

namespace sim {

os::Socket OpenUdpSocket(uint32_t ip, uint16_t port, bool reuse, std::string* error) {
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

namespace {

bool IsLoopback(uint32_t ip) { return (os::NetToHost32(ip) >> 24) == 127; }

}  // namespace

bool CameraImplState::OpenControlSockets(std::string* error) {
  unicast = OpenUdpSocket(currentIp, gvcp::kPort, true, error);
  if (unicast == os::kInvalidSocket) return false;
  // Loopback carries no broadcasts: a camera on 127/8 answers unicast only,
  // and leaves port 3956 of the wildcard address to others.
  if (!IsLoopback(currentIp)) {
    broadcast = OpenUdpSocket(0, gvcp::kPort, true, error);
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
  auto send = [this](const Outgoing& o) {
    os::Socket s = o.via == Via::Telegram ? telegram : o.via == Via::TelegramOther ? telegramOther : unicast;
    os::SendTo(s, o.bytes.data(), o.bytes.size(), o.ip, o.port);
  };
  while (!stop) {
    int64_t waitUs = 10000;
    int64_t now = NowUs();
    for (const Outgoing& d : delayed) waitUs = std::min(waitUs, std::max<int64_t>(0, d.dueUs - now));
    // GVCP unicast, the telegram port, and GVCP broadcasts when the camera
    // has a socket for them.
    os::Socket socks[3] = {unicast, telegram, broadcast};
    size_t n = broadcast == os::kInvalidSocket ? 2 : 3;
    bool ready[3] = {false, false, false};
    if (cfg.busyControl && streamer.Acquiring()) waitUs = 0;
    int r = os::SelectRead(socks, n, waitUs, ready);
    for (size_t i = 0; r > 0 && i < n; ++i) {
      if (!ready[i]) continue;
      uint32_t ip = 0;
      uint16_t port = 0;
      int got = os::ReceiveFrom(socks[i], buf.data(), buf.size(), &ip, &port);
      if (got < 0) continue;
      if (socks[i] == telegram) {
        HandleTelegram(buf.data(), static_cast<size_t>(got), ip, port, &out);
        continue;
      }
      // Our own broadcast acknowledges come back on the wildcard socket.
      if (ip == currentIp && port == gvcp::kPort) continue;
      HandleGvcp(buf.data(), static_cast<size_t>(got), ip, port, &out);
    }
    {
      std::lock_guard<std::mutex> lock(queuedMu);
      for (Outgoing& o : queued) out.push_back(std::move(o));
      queued.clear();
    }
    bool rebind = false;
    {
      std::lock_guard<std::mutex> lock(mu);
      TickLocked();
      TickRebootLocked();
      rebind = ipChangePending;
      ipChangePending = false;
    }
    if (rebind) {
      // The camera moved: its sockets follow it to the new address.
      std::string err;
      if (unicast != os::kInvalidSocket) os::CloseSocket(unicast);
      unicast = OpenUdpSocket(currentIp, gvcp::kPort, true, &err);
      if (unicast == os::kInvalidSocket) Note("rebind failed: " + err);
      CloseTelegramSockets();
      if (!OpenTelegramSockets(&err)) Note("rebind failed: " + err);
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
        send(o);
    }
    out.clear();
    for (auto it = delayed.begin(); it != delayed.end();) {
      if (it->dueUs <= now) {
        send(*it);
        Note(kDelayedSentNote);
        it = delayed.erase(it);
      } else {
        ++it;
      }
    }
  }
}

}  // namespace sim
