// Windows' reception rule for sockets bound to an interface address, on
// Linux: such a socket also gets the broadcasts that arrive on that
// interface. Linux hands a broadcast only to sockets bound to the wildcard
// or to the broadcast address, so the socket is bound to the wildcard
// address on the interface's device instead, with a socket filter that
// keeps what Windows would deliver: datagrams to the address itself, the
// limited and the subnet broadcast, and the multicast groups the socket
// joins.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/filter.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "internal.h"
#include "os/net.h"

namespace os {

namespace {

std::mutex g_lock;                          // guards g_bound
std::unordered_map<int, uint32_t> g_bound;  // descriptor -> address it stands for (net)

struct BroadcastInterface {
  std::string name;
  uint32_t broadcast = 0;  // net
};

// The broadcast-capable interface (not loopback) that holds address.
bool FindInterface(uint32_t address, BroadcastInterface* out) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  bool found = false;
  for (ifaddrs* i = list; i && !found; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    if (reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr != address) continue;
    if (!(i->ifa_flags & IFF_BROADCAST) || (i->ifa_flags & IFF_LOOPBACK)) continue;
    out->name = i->ifa_name;
    out->broadcast = i->ifa_broadaddr ? reinterpret_cast<sockaddr_in*>(i->ifa_broadaddr)->sin_addr.s_addr
                                      : 0xFFFFFFFFu;
    found = true;
  }
  ::freeifaddrs(list);
  return found;
}

// Keeps datagrams whose IPv4 destination is address, the limited or the
// subnet broadcast, or a multicast group (only joined groups reach the
// socket, see IP_MULTICAST_ALL below).
bool AttachDestinationFilter(int fd, uint32_t address, uint32_t broadcast) {
  sock_filter code[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<uint32_t>(SKF_NET_OFF) + 16),  // destination
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ntohl(address), 4, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0xFFFFFFFFu, 3, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ntohl(broadcast), 2, 0),
      BPF_STMT(BPF_ALU | BPF_AND | BPF_K, 0xF0000000u),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0xE0000000u, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, 0xFFFFFFFFu),  // keep
      BPF_STMT(BPF_RET | BPF_K, 0),            // drop
  };
  sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
  return ::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0;
}

void Undo(int fd) {
  ::setsockopt(fd, SOL_SOCKET, SO_DETACH_FILTER, nullptr, 0);
  ::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, "", 0);
}

}  // namespace

bool BindReceivingBroadcasts(Socket s, uint32_t address, uint16_t port) {
  BroadcastInterface itf;
  if (address == 0 || s == kInvalidSocket || s > 0x7FFFFFFF || !FindInterface(address, &itf))
    return Bind(s, address, port);
  const int fd = static_cast<int>(s);
  const int off = 0;
  // Without the right to bind to a device (kernels before 5.7 ask for it)
  // the socket keeps the POSIX reception.
  if (::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, itf.name.c_str(),
                   static_cast<socklen_t>(itf.name.size())) != 0)
    return Bind(s, address, port);
  if (!AttachDestinationFilter(fd, address, itf.broadcast) ||
      ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off) != 0 || !Bind(s, 0, port)) {
    Undo(fd);
    return Bind(s, address, port);
  }
  std::lock_guard<std::mutex> g(g_lock);
  g_bound[fd] = address;
  return true;
}

uint32_t detail::InterfaceBinding(int fd) {
  std::lock_guard<std::mutex> g(g_lock);
  auto it = g_bound.find(fd);
  return it == g_bound.end() ? 0 : it->second;
}

void detail::ForgetInterfaceBinding(int fd) {
  std::lock_guard<std::mutex> g(g_lock);
  g_bound.erase(fd);
}

}  // namespace os
