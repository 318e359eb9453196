// Network namespaces over setns/unshare, links and addresses over rtnetlink,
// batched sends over sendmmsg.
#include "os/netns.h"

#include <fcntl.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/veth.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <thread>

namespace os {

namespace {

// Builds virtual networks out of Linux namespaces and sends UDP datagrams in batches. A namespace
// is held as an open descriptor; the link, address and route operations run through InNamespace,
// which puts the calling thread there for the length of the operation, so that interface names and
// netlink sockets belong to it. Changes are composed in an NlRequest and count as done once Run
// has the kernel's acknowledge. SendBatch is independent of this: it tries segmented sends for
// datagrams of one size and otherwise sends one message per datagram, while g_segmentation
// remembers for all threads what the kernel can do.
int OpenOwnNamespace() { return ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC); }

// Several addresses of one subnet share an interface (several cameras behind
// one link): removing the first must not take the others with it.
void PromoteSecondaries() {
  // The "default" entry is what interfaces created later start with, so this has to run before any
  // link is added to the namespace.
  for (const char* path : {"/proc/sys/net/ipv4/conf/all/promote_secondaries",
                           "/proc/sys/net/ipv4/conf/default/promote_secondaries"}) {
    int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    // Best effort: a setting that cannot be opened or written is passed over, and the namespace is
    // still created.
    if (fd < 0) continue;
    ssize_t n = ::write(fd, "1", 1);
    (void)n;
    ::close(fd);
  }
}

// A netlink request under construction: message, attributes and nests.
class NlRequest {
 public:
  NlRequest(uint16_t type, uint16_t flags) {
    // The zeroed buffer lets callers set only the fields they need in a Body; the rest, such as a
    // route's prefix length, count as zero.
    std::memset(buf_, 0, sizeof buf_);
    hdr()->nlmsg_len = NLMSG_LENGTH(0);
    hdr()->nlmsg_type = type;
    // NLM_F_ACK makes the kernel answer a success too; without it Run would wait for a reply that
    // never comes.
    hdr()->nlmsg_flags = static_cast<uint16_t>(NLM_F_REQUEST | NLM_F_ACK | flags);
    hdr()->nlmsg_seq = 1;
  }
  // Reserves a zeroed T at the aligned end of the message and returns a pointer into buf_ for the
  // caller to fill in. Used for the header after nlmsghdr, and again inside a nest that starts
  // with its own header.
  template <class T>
  T* Body() {
    void* p = Tail();
    hdr()->nlmsg_len = NLMSG_ALIGN(hdr()->nlmsg_len) + NLMSG_ALIGN(sizeof(T));
    return static_cast<T*>(p);
  }
  void Attr(uint16_t type, const void* data, size_t len) {
    rtattr* a = static_cast<rtattr*>(Tail());
    a->rta_type = type;
    // rta_len counts the header and the data without padding, while the message grows by the
    // padded size. For "veth" with its zero, rta_len is 4 + 5 = 9 and the message grows by 12.
    a->rta_len = static_cast<uint16_t>(RTA_LENGTH(len));
    if (len) std::memcpy(RTA_DATA(a), data, len);
    hdr()->nlmsg_len = NLMSG_ALIGN(hdr()->nlmsg_len) + RTA_ALIGN(a->rta_len);
  }
  void Attr32(uint16_t type, uint32_t v) { Attr(type, &v, sizeof v); }
  void AttrStr(uint16_t type, const char* s) { Attr(type, s, std::strlen(s) + 1); }
  // Opens a nest as an empty attribute. What is added until the matching End becomes its content,
  // so nests must be closed innermost first.
  rtattr* Begin(uint16_t type) {
    rtattr* a = static_cast<rtattr*>(Tail());
    Attr(type, nullptr, 0);
    return a;
  }
  void End(rtattr* nest) {
    // Only now is the content's size known: the distance from the nest's header to the current
    // tail, padding included.
    nest->rta_len = static_cast<uint16_t>(reinterpret_cast<char*>(Tail()) -
                                          reinterpret_cast<char*>(nest));
  }
  nlmsghdr* hdr() { return reinterpret_cast<nlmsghdr*>(buf_); }

  // Sends the request on a netlink socket of the calling thread's namespace
  // and waits for its acknowledge.
  bool Run() {
    // A netlink socket belongs to the namespace its thread is in when it is created, so a fresh
    // one is opened for each request instead of sharing one.
    int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return false;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    bool ok = ::sendto(fd, buf_, hdr()->nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
                       sizeof kernel) == static_cast<ssize_t>(hdr()->nlmsg_len);
    // Stands when the send fails or the socket gives no acknowledge; the caller then finds EIO in
    // errno.
    int error = EIO;
    while (ok) {
      char reply[4096];
      ssize_t n = ::recv(fd, reply, sizeof reply, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      nlmsghdr* h = reinterpret_cast<nlmsghdr*>(reply);
      // The acknowledge is itself an NLMSG_ERROR message: error 0 means success, otherwise it is a
      // negative errno value. Messages of other types are skipped.
      if (NLMSG_OK(h, static_cast<unsigned>(n)) && h->nlmsg_type == NLMSG_ERROR) {
        error = -static_cast<nlmsgerr*>(NLMSG_DATA(h))->error;
        break;
      }
    }
    ::close(fd);
    // Set after close, which could overwrite errno.
    errno = error;
    return ok && error == 0;
  }

 private:
  void* Tail() { return buf_ + NLMSG_ALIGN(hdr()->nlmsg_len); }
  alignas(nlmsghdr) char buf_[1024];
};

// RTM_NEWLINK without NLM_F_CREATE changes the existing link. The name is looked up in the
// thread's current namespace.
bool LinkUp(const char* name, bool up) {
  unsigned index = ::if_nametoindex(name);
  if (index == 0) return false;
  NlRequest r(RTM_NEWLINK, 0);
  ifinfomsg* ifi = r.Body<ifinfomsg>();
  ifi->ifi_family = AF_UNSPEC;
  ifi->ifi_index = static_cast<int>(index);
  ifi->ifi_flags = up ? IFF_UP : 0;
  // The change mask limits the request to IFF_UP; the link's other flags stay as they are.
  ifi->ifi_change = IFF_UP;
  return r.Run();
}

// Adds or removes one IPv4 address, depending on type. address and mask are in network order.
bool ChangeAddress(uint16_t type, const char* name, uint32_t address, uint32_t mask) {
  unsigned index = ::if_nametoindex(name);
  if (index == 0) return false;
  // With replace, adding an address that is already there succeeds instead of failing with EEXIST.
  NlRequest r(type, type == RTM_NEWADDR ? NLM_F_CREATE | NLM_F_REPLACE : 0);
  ifaddrmsg* ifa = r.Body<ifaddrmsg>();
  ifa->ifa_family = AF_INET;
  ifa->ifa_prefixlen = static_cast<unsigned char>(__builtin_popcount(mask));
  ifa->ifa_index = index;
  r.Attr32(IFA_LOCAL, address);
  if (type == RTM_NEWADDR) {  // a removal by local address alone matches any prefix
    r.Attr32(IFA_ADDRESS, address);
    r.Attr32(IFA_BROADCAST, address | ~mask);
  }
  return r.Run();
}

// Flags of a link (IFF_*), or 0 when it cannot be read.
unsigned LinkFlags(const char* name) {
  unsigned index = ::if_nametoindex(name);
  if (index == 0) return 0;
  int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) return 0;
  struct {
    nlmsghdr h;
    ifinfomsg i;
  } req{};
  req.h.nlmsg_len = sizeof req;
  req.h.nlmsg_type = RTM_GETLINK;
  // No acknowledge is asked for, because the reply is the link itself; a failure arrives as
  // NLMSG_ERROR and leaves flags at 0.
  req.h.nlmsg_flags = NLM_F_REQUEST;
  req.i.ifi_family = AF_UNSPEC;
  req.i.ifi_index = static_cast<int>(index);
  unsigned flags = 0;
  if (::send(fd, &req, sizeof req, 0) == static_cast<ssize_t>(sizeof req)) {
    alignas(nlmsghdr) char reply[8192];
    ssize_t n = ::recv(fd, reply, sizeof reply, 0);
    nlmsghdr* h = reinterpret_cast<nlmsghdr*>(reply);
    if (n > 0 && NLMSG_OK(h, static_cast<unsigned>(n)) && h->nlmsg_type == RTM_NEWLINK)
      flags = static_cast<ifinfomsg*>(NLMSG_DATA(h))->ifi_flags;
  }
  ::close(fd);
  return flags;
}

// Runs op inside ns on the calling thread.
template <class Op>
bool InNamespace(NetNamespace ns, Op op) {
  // The scope covers the whole of op, so op must finish its namespace work before it returns. When
  // the switch fails op does not run.
  ScopedNetNamespace scope(ns);
  return scope.ok() && op();
}

}  // namespace

NetNamespace CreateNetNamespace() {
  // A helper thread leaves the caller's namespace untouched; the handle keeps
  // the new namespace alive after the thread ends.
  int fd = -1;
  std::thread t([&fd] {
    // unshare moves only the calling thread, so ending this thread leaves nothing to switch back.
    if (::unshare(CLONE_NEWNET) != 0) return;
    PromoteSecondaries();
    // The descriptor must come from this thread's own /proc entry; the process's entry shows the
    // main thread's namespace. It is opened before loopback is set up, and closed again if that
    // fails.
    fd = OpenOwnNamespace();
    if (fd >= 0 && !LinkUp("lo", true)) {
      ::close(fd);
      fd = -1;
    }
  });
  // fd is written by the helper through a reference, so it may be read only after the join.
  t.join();
  return fd < 0 ? kNoNetNamespace : fd;
}

NetNamespace CurrentNetNamespace() {
  int fd = OpenOwnNamespace();
  return fd < 0 ? kNoNetNamespace : fd;
}

bool CloseNetNamespace(NetNamespace ns) {
  return ns != kNoNetNamespace && ::close(static_cast<int>(ns)) == 0;
}

bool EnterNetNamespace(NetNamespace ns) {
  return ns != kNoNetNamespace && ::setns(static_cast<int>(ns), CLONE_NEWNET) == 0;
}

bool CreateVethPair(NetNamespace nsA, const char* nameA, NetNamespace nsB, const char* nameB,
                    uint32_t mtu) {
  return InNamespace(nsA, [&] {
    // NLM_F_EXCL makes the request fail when nameA is already taken, instead of changing that
    // link.
    NlRequest r(RTM_NEWLINK, NLM_F_CREATE | NLM_F_EXCL);
    r.Body<ifinfomsg>()->ifi_family = AF_UNSPEC;
    r.AttrStr(IFLA_IFNAME, nameA);
    // An mtu of 0 leaves the kernel's default. Otherwise both ends get the same value, here and in
    // the peer's nest.
    if (mtu) r.Attr32(IFLA_MTU, mtu);
    rtattr* info = r.Begin(IFLA_LINKINFO);
    r.AttrStr(IFLA_INFO_KIND, "veth");
    rtattr* data = r.Begin(IFLA_INFO_DATA);
    rtattr* peer = r.Begin(VETH_INFO_PEER);
    // The peer's nest begins with a link header of its own, followed by the peer's attributes; the
    // kernel expects this order.
    r.Body<ifinfomsg>()->ifi_family = AF_UNSPEC;
    r.AttrStr(IFLA_IFNAME, nameB);
    if (mtu) r.Attr32(IFLA_MTU, mtu);
    // Creates the peer directly in nsB. Without this attribute it lands in the same namespace as
    // nameA.
    if (nsB != kNoNetNamespace) r.Attr32(IFLA_NET_NS_FD, static_cast<uint32_t>(nsB));
    r.End(peer);
    r.End(data);
    r.End(info);
    return r.Run();
  });
}

bool DeleteInterface(NetNamespace ns, const char* name) {
  return InNamespace(ns, [&] {
    unsigned index = ::if_nametoindex(name);
    if (index == 0) return false;
    NlRequest r(RTM_DELLINK, 0);
    ifinfomsg* ifi = r.Body<ifinfomsg>();
    ifi->ifi_family = AF_UNSPEC;
    ifi->ifi_index = static_cast<int>(index);
    return r.Run();
  });
}

bool SetInterfaceUp(NetNamespace ns, const char* name, bool up) {
  return InNamespace(ns, [&] { return LinkUp(name, up); });
}

bool WaitInterfaceRunning(NetNamespace ns, const char* name, uint32_t timeoutMs) {
  return InNamespace(ns, [&] {
    // The flags are read before the timeout is checked, so a timeout of 0 still looks once. With
    // 12 ms the link is read at 0, 5, 10 and 15 ms; only the sleeps are counted.
    for (uint32_t waited = 0;; waited += 5) {
      if (LinkFlags(name) & IFF_RUNNING) return true;
      if (waited >= timeoutMs) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
}

bool AddDefaultRoute(NetNamespace ns, const char* name) {
  return InNamespace(ns, [&] {
    unsigned index = ::if_nametoindex(name);
    if (index == 0) return false;
    NlRequest r(RTM_NEWROUTE, NLM_F_CREATE | NLM_F_REPLACE);
    rtmsg* rt = r.Body<rtmsg>();
    rt->rtm_family = AF_INET;
    rt->rtm_table = RT_TABLE_MAIN;
    rt->rtm_protocol = RTPROT_BOOT;
    // Link scope without a gateway treats each destination as directly reachable on the interface.
    // The destination length left at zero makes it the default route.
    rt->rtm_scope = RT_SCOPE_LINK;
    rt->rtm_type = RTN_UNICAST;
    r.Attr32(RTA_OIF, index);
    return r.Run();
  });
}

bool AddInterfaceAddress(NetNamespace ns, const char* name, uint32_t address, uint32_t mask) {
  return InNamespace(ns, [&] { return ChangeAddress(RTM_NEWADDR, name, address, mask); });
}

bool RemoveInterfaceAddress(NetNamespace ns, const char* name, uint32_t address, uint32_t mask) {
  return InNamespace(ns, [&] { return ChangeAddress(RTM_DELADDR, name, address, mask); });
}

namespace {

#ifndef UDP_SEGMENT
// For system headers that do not define the option yet.
#define UDP_SEGMENT 103
#endif

// 0 = not tried, 1 = the kernel segments UDP datagrams, -1 = it does not.
std::atomic<int> g_segmentation{0};

int SendEach(int fd, const DatagramSlice* d, size_t count, sockaddr_in* to) {
  iovec iov[kMaxBatch][2];
  mmsghdr msgs[kMaxBatch];
  std::memset(msgs, 0, sizeof(mmsghdr) * count);
  for (size_t i = 0; i < count; ++i) {
    iov[i][0] = {const_cast<void*>(d[i].head), d[i].headSize};
    iov[i][1] = {const_cast<void*>(d[i].body), d[i].bodySize};
    msgs[i].msg_hdr.msg_name = to;
    msgs[i].msg_hdr.msg_namelen = sizeof *to;
    msgs[i].msg_hdr.msg_iov = iov[i];
    // An empty body is left out, so the datagram is sent from its head alone.
    msgs[i].msg_hdr.msg_iovlen = d[i].bodySize ? 2 : 1;
  }
  int n;
  do {
    n = ::sendmmsg(fd, msgs, static_cast<unsigned>(count), MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return n;
}

// Datagrams of one size (the last may be shorter) leave as few large sends
// that the kernel cuts at the datagram size (UDP segmentation offload): one
// pass through the stack for up to 64 KB instead of one per datagram.
int SendSegmented(int fd, const DatagramSlice* d, size_t count, sockaddr_in* to, size_t size) {
  // Datagrams per send, held to 65000 bytes and 64 segments. At 1400 bytes that is 46, so 50
  // datagrams take two sends, of 46 and 4. Above 32500 bytes not even two fit, and -2 tells
  // SendBatch that nothing was tried.
  const size_t perSend = std::min<size_t>(65000 / size, 64);
  if (perSend < 2) return -2;
  const size_t sends = (count + perSend - 1) / perSend;
  static thread_local iovec iov[kMaxBatch * 2];
  mmsghdr msgs[kMaxBatch];
  alignas(cmsghdr) char control[kMaxBatch][CMSG_SPACE(sizeof(uint16_t))];
  std::memset(msgs, 0, sizeof(mmsghdr) * sends);
  size_t k = 0;
  for (size_t m = 0; m < sends; ++m) {
    size_t first = k, n = std::min(perSend, count - k);
    for (size_t i = 0; i < n; ++i, ++k) {
      // Each datagram takes two entries even when its body is empty; the count of sent datagrams
      // below relies on it.
      iov[2 * k] = {const_cast<void*>(d[k].head), d[k].headSize};
      iov[2 * k + 1] = {const_cast<void*>(d[k].body), d[k].bodySize};
    }
    msghdr& h = msgs[m].msg_hdr;
    h.msg_name = to;
    h.msg_namelen = sizeof *to;
    h.msg_iov = &iov[2 * first];
    h.msg_iovlen = 2 * n;
    // A send that carries a single datagram needs no cutting and goes out without the control
    // message.
    if (n > 1) {
      h.msg_control = control[m];
      h.msg_controllen = CMSG_SPACE(sizeof(uint16_t));
      cmsghdr* c = CMSG_FIRSTHDR(&h);
      c->cmsg_level = IPPROTO_UDP;
      c->cmsg_type = UDP_SEGMENT;
      c->cmsg_len = CMSG_LEN(sizeof(uint16_t));
      uint16_t seg = static_cast<uint16_t>(size);
      std::memcpy(CMSG_DATA(c), &seg, sizeof seg);
    }
  }
  int n;
  do {
    n = ::sendmmsg(fd, msgs, static_cast<unsigned>(sends), MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return -1;
  // Datagrams carried by the sends that went out.
  size_t sent = 0;
  // sendmmsg may stop early and returns the messages it sent, so their datagrams are added up from
  // the entries, two for each.
  for (int m = 0; m < n; ++m) sent += msgs[m].msg_hdr.msg_iovlen / 2;
  return static_cast<int>(sent);
}

}  // namespace

// Returns how many datagrams were sent, which can be fewer than count: a batch is cut to kMaxBatch
// and the kernel may stop partway. The caller has to send the rest.
int SendBatch(Socket s, const DatagramSlice* datagrams, size_t count, uint32_t address,
              uint16_t port, BatchMode mode) {
  if (s == kInvalidSocket || count == 0) return kSocketError;
  if (count > kMaxBatch) count = kMaxBatch;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = address;
  to.sin_port = htons(port);
  int fd = static_cast<int>(s);
  size_t size = datagrams[0].headSize + datagrams[0].bodySize;
  bool uniform = mode == BatchMode::Segmented && count > 2 && g_segmentation.load() >= 0;
  for (size_t i = 1; uniform && i < count; ++i) {
    size_t si = datagrams[i].headSize + datagrams[i].bodySize;
    // Only the last datagram may be shorter, since the kernel cuts at fixed steps: 1200, 1200, 300
    // qualifies, 1200, 300, 1200 does not.
    uniform = si == size || (i == count - 1 && si < size && si > 0);
  }
  if (uniform) {
    int n = SendSegmented(fd, datagrams, count, &to, size);
    if (n >= 0) {
      g_segmentation = 1;
      return n;
    }
    // These errors can mean that segmentation is not supported. They switch it off only while it
    // has never worked; after a success the batch just falls through to SendEach and later batches
    // try again.
    if (n == -1 && (errno == EIO || errno == EINVAL || errno == ENOPROTOOPT || errno == EOPNOTSUPP) &&
        g_segmentation.load() == 0)
      g_segmentation = -1;  // the kernel cannot: send one by one from now on
    // Other errors concern the send itself, so repeating it one by one is pointless.
    if (n == -1 && errno != EIO && errno != EINVAL && errno != ENOPROTOOPT && errno != EOPNOTSUPP)
      return kSocketError;
  }
  int n = SendEach(fd, datagrams, count, &to);
  return n < 0 ? kSocketError : n;
}

}  // namespace os
