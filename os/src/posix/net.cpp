// UDP sockets on POSIX with Winsock's observable behaviour.
#include "os/net.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "internal.h"

namespace os {

namespace {
// One error per thread, as with WSAGetLastError. Success does not clear it, so it has meaning only
// after a call that reported failure.
thread_local int t_sockError = 0;

// Two pairs share a result. A refused datagram shows up as ECONNREFUSED on Linux, where Windows
// reports a connection reset. An errno not listed becomes kWsaEInval.
int MapErrno(int e) {
  switch (e) {
    case EINTR: return kWsaEIntr;
    case EAGAIN: return kWsaETimedOut;  // receive time-out of a blocking socket
    case EMSGSIZE: return kWsaEMsgSize;
    case EADDRINUSE: return kWsaEAddrInUse;
    case EADDRNOTAVAIL: return kWsaEAddrNotAvail;
    case ENETUNREACH: return kWsaENetUnreach;
    case EHOSTUNREACH: return kWsaEHostUnreach;
    case ECONNREFUSED:
    case ECONNRESET: return kWsaEConnReset;
    case ENOBUFS:
    case ENOMEM: return kWsaENoBufs;
    default: return kWsaEInval;
  }
}
// Must directly follow the failed call, before anything else can change errno. It returns false so
// that callers can write "call == 0 || Fail()".
bool Fail() {
  t_sockError = MapErrno(errno);
  return false;
}
int Fd(Socket s) { return static_cast<int>(s); }
// Checks the range alone: a larger value would be cut to some other number by Fd. A closed
// descriptor passes and is refused later by the system call.
bool Valid(Socket s) {
  if (s == kInvalidSocket || s > 0x7FFFFFFF) {
    t_sockError = kWsaENotSock;
    return false;
  }
  return true;
}
// The address is already in network order and is stored as it is, while the port comes in host
// order and is converted. The functions below keep to the same convention.
sockaddr_in Addr(uint32_t address, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = address;
  a.sin_port = htons(port);
  return a;
}
}  // namespace

int SocketLastError() { return t_sockError; }
void detail::SetSocketError(int wsaError) { t_sockError = wsaError; }
// POSIX sockets need no process-wide start-up, so this pair keeps no count and the order of calls
// does not matter.
bool SocketStartup() { return true; }
void SocketCleanup() {}

Socket UdpSocket() {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) {
    Fail();
    return kInvalidSocket;
  }
  // Descriptor 0 is handed out when standard input is closed. The duplicate takes the lowest free
  // number from 3 up, which also keeps it off the standard streams.
  if (fd == 0) {
    // Records keep 0 for "no socket", as a Windows socket is never 0.
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    if (moved < 0) {
      Fail();
      return kInvalidSocket;
    }
    fd = moved;
  }
  return static_cast<Socket>(fd);
}

bool CloseSocket(Socket s) {
  if (!Valid(s)) return false;
  // Event selection and the stored binding are dropped before the close. Once closed, the number
  // may at once be given to a new socket on another thread, and the clean-up would then hit that
  // one.
  EventSelectRead(s, 0);
  detail::ForgetInterfaceBinding(Fd(s));
  return ::close(Fd(s)) == 0 || Fail();
}

bool ShutdownSend(Socket s) {
  if (!Valid(s)) return false;
  // UDP sockets are not connected: Linux answers ENOTCONN where Windows
  // accepts the call. Nothing else is to be done for a datagram socket.
  return true;
}

bool Bind(Socket s, uint32_t address, uint16_t port) {
  if (!Valid(s)) return false;
  sockaddr_in a = Addr(address, port);
  return ::bind(Fd(s), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 || Fail();
}

// For a datagram socket this sends nothing. It sets the default peer and makes the kernel drop
// datagrams from other senders.
bool ConnectPeer(Socket s, uint32_t address, uint16_t port) {
  if (!Valid(s)) return false;
  sockaddr_in a = Addr(address, port);
  return ::connect(Fd(s), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 || Fail();
}

bool GetSockName(Socket s, uint32_t* address, uint16_t* port) {
  if (!Valid(s)) return false;
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (::getsockname(Fd(s), reinterpret_cast<sockaddr*>(&a), &len) != 0) return Fail();
  // A socket bound to the wildcard address reports 0. The value that InterfaceBinding returns for
  // this descriptor is given instead.
  if (address) *address = a.sin_addr.s_addr != 0 ? a.sin_addr.s_addr : detail::InterfaceBinding(Fd(s));
  if (port) *port = ntohs(a.sin_port);
  return true;
}

namespace {
bool SetInt(Socket s, int level, int opt, int v) {
  if (!Valid(s)) return false;
  return ::setsockopt(Fd(s), level, opt, &v, sizeof v) == 0 || Fail();
}
// A null v returns false without setting the socket error.
bool GetInt(Socket s, int level, int opt, int* v) {
  if (!Valid(s) || !v) return false;
  socklen_t len = sizeof *v;
  return ::getsockopt(Fd(s), level, opt, v, &len) == 0 || Fail();
}
}  // namespace

bool SetBroadcast(Socket s, bool on) { return SetInt(s, SOL_SOCKET, SO_BROADCAST, on ? 1 : 0); }
// On Linux several UDP sockets can share a port this way, provided each of them sets the option
// before it binds.
bool SetReuseAddress(Socket s, bool on) { return SetInt(s, SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0); }

// Linux stores twice the requested size and reports that; halve on read-back
// so that a size reads back as set. Where the limit (rmem_max) would cut the
// request, the privileged form sets it anyway, as Windows does.
bool SetReceiveBuffer(Socket s, int bytes) {
  // The forced form needs CAP_NET_ADMIN. Without it this attempt fails and leaves a socket error
  // behind, even when the plain form below then succeeds.
  if (SetInt(s, SOL_SOCKET, SO_RCVBUFFORCE, bytes)) return true;
  return SetInt(s, SOL_SOCKET, SO_RCVBUF, bytes);
}
bool SetSendBuffer(Socket s, int bytes) {
  if (SetInt(s, SOL_SOCKET, SO_SNDBUFFORCE, bytes)) return true;
  return SetInt(s, SOL_SOCKET, SO_SNDBUF, bytes);
}
// After a request for 65536 the kernel holds and reports 131072, and halving gives 65536 again.
bool GetReceiveBuffer(Socket s, int* bytes) {
  if (!GetInt(s, SOL_SOCKET, SO_RCVBUF, bytes)) return false;
  *bytes /= 2;
  return true;
}
bool GetSendBuffer(Socket s, int* bytes) {
  if (!GetInt(s, SOL_SOCKET, SO_SNDBUF, bytes)) return false;
  *bytes /= 2;
  return true;
}

// 1500 ms becomes 1 s and 500000 us. Zero means no time-out, so a receive then blocks until data
// comes. An expired wait ends in EAGAIN, which MapErrno turns into kWsaETimedOut.
bool SetReceiveTimeout(Socket s, uint32_t ms) {
  if (!Valid(s)) return false;
  timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
  return ::setsockopt(Fd(s), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0 || Fail();
}

bool SetDontFragment(Socket s, bool on) {
  // PROBE sets the don't-fragment bit and ignores the learned path MTU; a datagram too large for
  // the interface then fails with EMSGSIZE. DONT leaves the bit clear and lets routers fragment.
  return SetInt(s, IPPROTO_IP, IP_MTU_DISCOVER, on ? IP_PMTUDISC_PROBE : IP_PMTUDISC_DONT);
}

bool SetNonBlocking(Socket s, bool on) {
  if (!Valid(s)) return false;
  // The current flags are read first so that changing O_NONBLOCK keeps the others.
  int fl = ::fcntl(Fd(s), F_GETFL);
  if (fl < 0) return Fail();
  fl = on ? (fl | O_NONBLOCK) : (fl & ~O_NONBLOCK);
  return ::fcntl(Fd(s), F_SETFL, fl) == 0 || Fail();
}

// Both addresses are in network order. An interface address of 0 leaves the choice of interface to
// the kernel.
bool JoinMulticast(Socket s, uint32_t group, uint32_t interfaceAddress) {
  if (!Valid(s)) return false;
  ip_mreq m{};
  m.imr_multiaddr.s_addr = group;
  m.imr_interface.s_addr = interfaceAddress;
  return ::setsockopt(Fd(s), IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) == 0 || Fail();
}

bool SetMulticastInterface(Socket s, uint32_t interfaceAddress) {
  if (!Valid(s)) return false;
  in_addr a{};
  a.s_addr = interfaceAddress;
  return ::setsockopt(Fd(s), IPPROTO_IP, IP_MULTICAST_IF, &a, sizeof a) == 0 || Fail();
}

bool SetMulticastTtl(Socket s, int ttl) { return SetInt(s, IPPROTO_IP, IP_MULTICAST_TTL, ttl); }

int SendTo(Socket s, const void* data, size_t size, uint32_t address, uint16_t port) {
  if (!Valid(s)) return kSocketError;
  sockaddr_in a = Addr(address, port);
  ssize_t n;
  do {
    n = ::sendto(Fd(s), data, size, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof a);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    Fail();
    return kSocketError;
  }
  return static_cast<int>(n);
}

void RearmEventSelect(Socket s);  // net_events.cpp

int ReceiveFrom(Socket s, void* buffer, size_t size, uint32_t* address, uint16_t* port) {
  if (!Valid(s)) return kSocketError;
  sockaddr_in a{};
  socklen_t len = sizeof a;
  iovec iov{buffer, size};
  // recvmsg is used because its msg_flags tell whether the datagram was cut, which the plain byte
  // count does not.
  msghdr mh{};
  mh.msg_name = &a;
  mh.msg_namelen = len;
  mh.msg_iov = &iov;
  mh.msg_iovlen = 1;
  ssize_t n;
  do {
    n = ::recvmsg(Fd(s), &mh, 0);
  } while (n < 0 && errno == EINTR);
  RearmEventSelect(s);
  if (n < 0) {
    int e = errno;
    // EAGAIN has two meanings: nothing to read on a non-blocking socket, or an expired receive
    // time-out on a blocking one. The descriptor's mode decides which Windows error fits.
    if (e == EAGAIN && (::fcntl(Fd(s), F_GETFL) & O_NONBLOCK)) {
      t_sockError = kWsaEWouldBlock;
    } else {
      // The fcntl above may have changed errno, and Fail reads it.
      errno = e;
      Fail();
    }
    return kSocketError;
  }
  if (address) *address = a.sin_addr.s_addr;
  if (port) *port = ntohs(a.sin_port);
  // Tested after the sender was stored, so the caller still learns who sent it. A 1500-byte
  // datagram read into 1000 bytes leaves its first 1000 in the buffer and returns an error, as
  // Windows does.
  if (mh.msg_flags & MSG_TRUNC) {
    t_sockError = kWsaEMsgSize;
    return kSocketError;
  }
  return static_cast<int>(n);
}

// Takes what is already queued and does not wait: 0 means nothing was there. The result is the
// number of slots filled from the front; later slots are left alone. A cut datagram sets truncated
// in its slot instead of failing the call.
int ReceiveBatch(Socket s, ReceiveSlot* slots, size_t count) {
  if (!Valid(s)) return kSocketError;
  // The arrays below have this fixed length. A larger request is served in part, and the caller
  // can call again.
  if (count > kMaxReceiveBatch) count = kMaxReceiveBatch;
  if (count == 0) return 0;
  mmsghdr msgs[kMaxReceiveBatch];
  iovec iov[kMaxReceiveBatch][3];
  sockaddr_in from[kMaxReceiveBatch];
  std::memset(msgs, 0, sizeof(mmsghdr) * count);
  for (size_t i = 0; i < count; ++i) {
    const ReceiveSlot& r = slots[i];
    msgs[i].msg_hdr.msg_name = &from[i];
    msgs[i].msg_hdr.msg_namelen = sizeof from[i];
    msgs[i].msg_hdr.msg_iov = iov[i];
    uint8_t* const b = static_cast<uint8_t*>(r.buffer);
    // Scatters one datagram so that its middle lands in r.place without a further copy. With size
    // 1500, split 12 and placeSize 1000, bytes 0-11 go to the buffer, 12-1011 to r.place and the
    // last 488 to buffer offset 1012. That part of the buffer is not written. If the place does
    // not fit within size, the whole datagram goes to the buffer.
    if (r.place && r.split + r.placeSize <= r.size) {
      iov[i][0] = {b, r.split};
      iov[i][1] = {r.place, r.placeSize};
      iov[i][2] = {b + r.split + r.placeSize, r.size - r.split - r.placeSize};
      msgs[i].msg_hdr.msg_iovlen = 3;
    } else {
      iov[i][0] = {b, r.size};
      msgs[i].msg_hdr.msg_iovlen = 1;
    }
  }
  int n;
  do {
    n = ::recvmmsg(Fd(s), msgs, static_cast<unsigned>(count), MSG_DONTWAIT, nullptr);
  } while (n < 0 && errno == EINTR);
  RearmEventSelect(s);
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    Fail();
    return kSocketError;
  }
  for (int i = 0; i < n; ++i) {
    ReceiveSlot& r = slots[i];
    r.length = msgs[i].msg_len < r.size ? msgs[i].msg_len : r.size;
    r.truncated = (msgs[i].msg_hdr.msg_flags & MSG_TRUNC) != 0;
    r.address = from[i].sin_addr.s_addr;
    r.port = ntohs(from[i].sin_port);
  }
  return n;
}

// Returns the number of readable sockets, 0 on time-out and -1 on error. A negative timeout waits
// without limit, and zero merely looks. ready may be null; otherwise it needs count entries.
int SelectRead(const Socket* sockets, size_t count, int64_t timeoutUs, bool* ready) {
  // A few sockets (a receive thread's wait, many times a second) need no
  // memory of their own.
  pollfd few[8];
  std::vector<pollfd> many;
  pollfd* fds = few;
  if (count > sizeof few / sizeof few[0]) {
    many.resize(count);
    fds = many.data();
  }
  for (size_t i = 0; i < count; ++i) {
    if (!Valid(sockets[i])) return -1;
    fds[i] = pollfd{};
    fds[i].fd = Fd(sockets[i]);
    fds[i].events = POLLIN;
  }
  // poll has millisecond resolution; round up so that a short wait still waits.
  timespec ts{};
  timespec* pts = nullptr;
  if (timeoutUs >= 0) {
    // 1500250 us becomes 1 s and 500250000 ns, so ppoll gets the full microsecond value.
    ts.tv_sec = static_cast<time_t>(timeoutUs / 1000000);
    ts.tv_nsec = static_cast<long>(timeoutUs % 1000000) * 1000;
    pts = &ts;
  }
  int n;
  do {
    n = ::ppoll(fds, count, pts, nullptr);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    Fail();
    return -1;
  }
  int readyCount = 0;
  for (size_t i = 0; i < count; ++i) {
    // A pending socket error counts as ready, since a receive would return at once and report it.
    bool r = (fds[i].revents & (POLLIN | POLLERR)) != 0;
    if (ready) ready[i] = r;
    if (r) ++readyCount;
  }
  return readyCount;
}

int SelectRead(Socket s, int64_t timeoutUs) { return SelectRead(&s, 1, timeoutUs, nullptr); }

std::string AddressToString(uint32_t address) {
  in_addr a{};
  a.s_addr = address;
  char buf[INET_ADDRSTRLEN] = {0};
  inet_ntop(AF_INET, &a, buf, sizeof buf);
  return buf;
}

// Takes the full four-part dotted form alone. The failure value equals the broadcast address, so
// the two cannot be told apart by the result.
uint32_t AddressFromString(const char* text) {
  in_addr a{};
  if (!text || inet_pton(AF_INET, text, &a) != 1) return 0xFFFFFFFFu;
  return a.s_addr;
}

// On a little-endian machine 0x01020304 becomes 0x04030201; on a big-endian one these four return
// their argument.
uint32_t HostToNet32(uint32_t v) { return htonl(v); }
uint32_t NetToHost32(uint32_t v) { return ntohl(v); }
uint16_t HostToNet16(uint16_t v) { return htons(v); }
uint16_t NetToHost16(uint16_t v) { return ntohs(v); }

}  // namespace os
