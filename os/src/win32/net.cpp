// UDP sockets on Winsock and the adapter table from IP Helper.
#include "os/net.h"

#include "../common/link_speed.h"
#include "internal.h"
// After internal.h: needs the Winsock and Windows headers first.
#include <iphlpapi.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>


namespace os {

using namespace detail;

namespace {
// Wraps UDP sockets on Winsock and lists the machine's network interfaces. IPv4 addresses travel
// as 32-bit values in network byte order throughout, while ports are in host order and are swapped
// at the system calls. Socket calls report failure by their result and leave the reason in
// Winsock's last error. The table functions fetch a system table into a growing buffer, copy it
// into plain records sorted by interface index, and treat a machine without data as an empty list.
SOCKET S(Socket s) { return static_cast<SOCKET>(s); }
bool Ok(int rc) { return rc == 0; }

bool SetInt(Socket s, int level, int opt, int v) {
  return Ok(::setsockopt(S(s), level, opt, reinterpret_cast<const char*>(&v), sizeof v));
}
bool GetInt(Socket s, int level, int opt, int* v) {
  if (!v) {
    ::WSASetLastError(WSAEFAULT);
    return false;
  }
  int len = sizeof *v;
  return Ok(::getsockopt(S(s), level, opt, reinterpret_cast<char*>(v), &len));
}
// Only the port is swapped: 5000 (0x1388) is stored as 0x8813. The address is in network order
// already.
sockaddr_in Addr(uint32_t address, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = address;
  a.sin_port = HostToNet16(port);
  return a;
}
}  // namespace

// Read it directly after the failing call, before another socket call can replace it.
int SocketLastError() { return ::WSAGetLastError(); }

// Winsock counts successful start-ups, and each needs its own SocketCleanup.
bool SocketStartup() {
  WSADATA data{};
  return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}
void SocketCleanup() { ::WSACleanup(); }

Socket UdpSocket() {
  // Sockets of os need no start-up on any platform: os holds one Winsock
  // reference of its own for the process's life (SocketStartup and
  // SocketCleanup still count as Windows counts them).
  static const bool started = SocketStartup();
  (void)started;
  // Not inherited: a child process must not keep the port bound.
  SOCKET s = ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0,
                          WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return kInvalidSocket;
  return static_cast<Socket>(s);
}

bool CloseSocket(Socket s) { return Ok(::closesocket(S(s))); }

bool ShutdownSend(Socket s) {
  // An unconnected datagram socket has nothing to shut down.
  return Ok(::shutdown(S(s), SD_SEND)) || ::WSAGetLastError() == WSAENOTCONN;
}

// Port 0 lets the system choose one, which GetSockName then reports; address 0 means all
// interfaces.
bool Bind(Socket s, uint32_t address, uint16_t port) {
  sockaddr_in a = Addr(address, port);
  return Ok(::bind(S(s), reinterpret_cast<sockaddr*>(&a), sizeof a));
}

// Nothing is sent: connecting a UDP socket sets the default destination and makes it receive only
// from that peer.
bool ConnectPeer(Socket s, uint32_t address, uint16_t port) {
  sockaddr_in a = Addr(address, port);
  return Ok(::connect(S(s), reinterpret_cast<sockaddr*>(&a), sizeof a));
}

// Fails on a socket that is not yet bound. Either output may be null.
bool GetSockName(Socket s, uint32_t* address, uint16_t* port) {
  sockaddr_in a{};
  int len = sizeof a;
  if (!Ok(::getsockname(S(s), reinterpret_cast<sockaddr*>(&a), &len))) return false;
  if (address) *address = a.sin_addr.s_addr;
  if (port) *port = NetToHost16(a.sin_port);
  return true;
}

// Without this option the system refuses sends to a broadcast address.
bool SetBroadcast(Socket s, bool on) { return SetInt(s, SOL_SOCKET, SO_BROADCAST, on ? 1 : 0); }
bool SetReuseAddress(Socket s, bool on) { return SetInt(s, SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0); }
bool SetReceiveBuffer(Socket s, int bytes) { return SetInt(s, SOL_SOCKET, SO_RCVBUF, bytes); }
bool SetSendBuffer(Socket s, int bytes) { return SetInt(s, SOL_SOCKET, SO_SNDBUF, bytes); }
bool GetReceiveBuffer(Socket s, int* bytes) { return GetInt(s, SOL_SOCKET, SO_RCVBUF, bytes); }
bool GetSendBuffer(Socket s, int* bytes) { return GetInt(s, SOL_SOCKET, SO_SNDBUF, bytes); }

bool SetReceiveTimeout(Socket s, uint32_t ms) {
  // Winsock takes this timeout as a DWORD of milliseconds, not as a timeval; 0 waits without
  // limit.
  DWORD v = ms;
  return Ok(::setsockopt(S(s), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&v), sizeof v));
}

// With this on, a datagram too big for the path is not split, so the send can fail instead.
bool SetDontFragment(Socket s, bool on) { return SetInt(s, IPPROTO_IP, IP_DONTFRAGMENT, on ? 1 : 0); }

// Switching back to blocking fails while an EventSelectRead association is active.
bool SetNonBlocking(Socket s, bool on) {
  u_long v = on ? 1 : 0;
  return Ok(::ioctlsocket(S(s), FIONBIO, &v));
}

// Membership belongs to one interface; interfaceAddress 0 leaves the choice to the system.
bool JoinMulticast(Socket s, uint32_t group, uint32_t interfaceAddress) {
  ip_mreq m{};
  m.imr_multiaddr.s_addr = group;
  m.imr_interface.s_addr = interfaceAddress;
  return Ok(::setsockopt(S(s), IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char*>(&m), sizeof m));
}

// Affects outgoing multicast only; what is received depends on JoinMulticast.
bool SetMulticastInterface(Socket s, uint32_t interfaceAddress) {
  in_addr a{};
  a.s_addr = interfaceAddress;
  return Ok(::setsockopt(S(s), IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char*>(&a), sizeof a));
}

bool SetMulticastTtl(Socket s, int ttl) { return SetInt(s, IPPROTO_IP, IP_MULTICAST_TTL, ttl); }

int SendTo(Socket s, const void* data, size_t size, uint32_t address, uint16_t port) {
  // Winsock takes the length as an int, so a larger size would be mangled by the cast.
  if (size > INT_MAX) {
    ::WSASetLastError(WSAEMSGSIZE);
    return kSocketError;
  }
  sockaddr_in a = Addr(address, port);
  int n = ::sendto(S(s), static_cast<const char*>(data), static_cast<int>(size), 0,
                   reinterpret_cast<sockaddr*>(&a), sizeof a);
  return n == SOCKET_ERROR ? kSocketError : n;
}

int ReceiveFrom(Socket s, void* buffer, size_t size, uint32_t* address, uint16_t* port) {
  sockaddr_in a{};
  int len = sizeof a;
  int cap = size > INT_MAX ? INT_MAX : static_cast<int>(size);
  int n = ::recvfrom(S(s), static_cast<char*>(buffer), cap, 0, reinterpret_cast<sockaddr*>(&a), &len);
  // A datagram larger than the buffer still delivers its first part and its sender. Those are
  // passed on, and the result is kSocketError with WSAEMSGSIZE as the last error.
  if (n == SOCKET_ERROR && ::WSAGetLastError() != WSAEMSGSIZE) return kSocketError;
  if (address) *address = a.sin_addr.s_addr;
  if (port) *port = NetToHost16(a.sin_port);
  return n == SOCKET_ERROR ? kSocketError : n;
}

int ReceiveBatch(Socket s, ReceiveSlot* slots, size_t count) {
  // Winsock has no batched receive: one receive per datagram while the
  // socket reports one waiting.
  if (count > kMaxReceiveBatch) count = kMaxReceiveBatch;
  int taken = 0;
  for (size_t i = 0; i < count; ++i) {
    fd_set set;
    // Rebuilt on each round, because select overwrites the set with its result.
    FD_ZERO(&set);
    FD_SET(S(s), &set);
    // A zero timeout only polls, so even a blocking socket doesn't wait here for a datagram.
    timeval none{};
    const int ready = ::select(0, &set, nullptr, nullptr, &none);
    // Datagrams already taken are reported rather than lost; the error is returned only when there
    // are none.
    if (ready == SOCKET_ERROR) return taken ? taken : kSocketError;
    if (ready == 0) break;
    ReceiveSlot& r = slots[i];
    sockaddr_in a{};
    int len = sizeof a;
    char* const b = static_cast<char*>(r.buffer);
    const auto piece = [](void* at, size_t size) {
      return WSABUF{static_cast<ULONG>(std::min<size_t>(size, INT_MAX)), static_cast<char*>(at)};
    };
    WSABUF bufs[3] = {piece(b, r.size)};
    DWORD pieces = 1;
    // The middle of the datagram goes straight to r.place, and the rest keeps its usual offsets in
    // the buffer. With size 1500, split 100 and placeSize 1000, bytes 0 to 99 and 1100 to 1499
    // land in the buffer, and 100 to 1099 in r.place.
    if (r.place && r.split + r.placeSize <= r.size) {
      bufs[0] = piece(b, r.split);
      bufs[1] = piece(r.place, r.placeSize);
      bufs[2] = piece(b + r.split + r.placeSize, r.size - r.split - r.placeSize);
      pieces = 3;
    }
    DWORD got = 0, flags = 0;
    const int n = ::WSARecvFrom(S(s), bufs, pieces, &got, &flags, reinterpret_cast<sockaddr*>(&a), &len, nullptr,
                                nullptr);
    r.truncated = n == SOCKET_ERROR && ::WSAGetLastError() == WSAEMSGSIZE;
    if (n == SOCKET_ERROR && !r.truncated) return taken ? taken : kSocketError;
    // A truncated datagram still counts as taken; its length is given as the full slot size and
    // truncated is set.
    r.length = r.truncated ? r.size : static_cast<size_t>(got);
    r.address = a.sin_addr.s_addr;
    r.port = NetToHost16(a.sin_port);
    ++taken;
  }
  return taken;
}

int SelectRead(const Socket* sockets, size_t count, int64_t timeoutUs, bool* ready) {
  // The set holds FD_SETSIZE sockets, raised to 1024 in internal.h, and FD_SET silently drops any
  // beyond that.
  if (count > FD_SETSIZE || (count > 0 && !sockets)) {
    ::WSASetLastError(WSAEINVAL);
    return -1;
  }
  // Sleep counts in milliseconds, so the wait is rounded up: 1500 us becomes 2 ms.
  if (count == 0) {
    // Winsock refuses a select on no socket; the wait itself is wanted.
    if (timeoutUs < 0) {
      ::WSASetLastError(WSAEINVAL);
      return -1;
    }
    ::Sleep(static_cast<DWORD>((timeoutUs + 999) / 1000));
    return 0;
  }
  fd_set set;
  FD_ZERO(&set);
  for (size_t i = 0; i < count; ++i) FD_SET(S(sockets[i]), &set);
  timeval tv{};
  // A null timeout waits without limit, which is what a negative timeoutUs asks for; 0 polls.
  timeval* ptv = nullptr;
  if (timeoutUs >= 0) {
    // 2500000 us becomes 2 s and 500000 us.
    tv.tv_sec = static_cast<long>(timeoutUs / 1000000);
    tv.tv_usec = static_cast<long>(timeoutUs % 1000000);
    ptv = &tv;
  }
  int n = ::select(0, &set, nullptr, nullptr, ptv);
  if (n == SOCKET_ERROR) return -1;
  int readyCount = 0;
  // select leaves only the readable sockets in the set. Counting over the caller's list gives each
  // entry its own flag, so a socket listed twice counts twice.
  for (size_t i = 0; i < count; ++i) {
    bool r = FD_ISSET(S(sockets[i]), &set) != 0;
    if (ready) ready[i] = r;
    if (r) ++readyCount;
  }
  return readyCount;
}

int SelectRead(Socket s, int64_t timeoutUs) { return SelectRead(&s, 1, timeoutUs, nullptr); }

bool EventSelectRead(Socket s, Handle event) {
  // Ends the association, but the socket stays non-blocking until SetNonBlocking turns that off.
  if (event == 0) return Ok(::WSAEventSelect(S(s), nullptr, 0));
  // Winsock also makes the socket non-blocking here. The event is signaled for readable data only.
  return Ok(::WSAEventSelect(S(s), H(event), FD_READ));
}

// --------------------------------------------------------------- adapters

namespace {
// Calls an IP Helper table function that reports the size it needs with
// the given error, growing the buffer until the table fits.
template <class Call>
DWORD ReadTable(std::vector<unsigned char>* buf, DWORD tooSmall, Call call) {
  // A first guess that often saves a second call; the callee writes the size it needs back into
  // it.
  ULONG size = 16 * 1024;
  DWORD rc = tooSmall;
  // The table can grow between two calls, so the reported size may again be too small. After four
  // tries that error is returned like any other.
  for (int tries = 0; tries < 4 && rc == tooSmall; ++tries) {
    buf->resize(size);
    rc = call(buf->data(), &size);
  }
  return rc;
}
}  // namespace

bool GetAdapters(std::vector<Adapter>* adapters) {
  if (!adapters) return false;
  adapters->clear();
  std::vector<unsigned char> info;
  DWORD rc = ReadTable(&info, ERROR_BUFFER_OVERFLOW, [](unsigned char* p, ULONG* size) {
    return ::GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(p), size);
  });
  if (rc == ERROR_NO_DATA) return true;  // no network card: an empty table
  if (rc != NO_ERROR) return false;

  // Connection names come from the newer table.
  std::vector<unsigned char> addrs;
  rc = ReadTable(&addrs, ERROR_BUFFER_OVERFLOW, [](unsigned char* p, ULONG* size) {
    return ::GetAdaptersAddresses(AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                                  nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(p), size);
  });
  // This table is optional: if it fails, the adapters are still listed, without friendly names and
  // with the older speed values.
  const auto* addrList = rc == NO_ERROR ? reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(addrs.data()) : nullptr;

  // The entries link to each other inside info, so that buffer must stay unchanged during the
  // walk.
  for (auto* a = reinterpret_cast<const IP_ADAPTER_INFO*>(info.data()); a; a = a->Next) {
    if (a->Type == MIB_IF_TYPE_LOOPBACK) continue;
    Adapter out;
    out.type = a->Type;
    out.name = a->AdapterName;
    out.guid = a->AdapterName;  // "{GUID}"
    out.description = a->Description;
    out.index = a->Index;
    // Limits the copy to the room in out.mac.
    out.macLength = std::min<uint32_t>(a->AddressLength, sizeof out.mac);
    std::copy(a->Address, a->Address + out.macLength, out.mac);
    for (const IP_ADDR_STRING* ip = &a->IpAddressList; ip; ip = ip->Next) {
      uint32_t addr = AddressFromString(ip->IpAddress.String);
      uint32_t mask = AddressFromString(ip->IpMask.String);
      if (addr == 0xFFFFFFFFu) addr = 0;
      // For a mask those bits can be genuine, namely a single-host mask, so the text decides.
      if (mask == 0xFFFFFFFFu && std::string(ip->IpMask.String) != "255.255.255.255") mask = 0;
      out.addresses.push_back({addr, mask});
    }
    if (out.addresses.empty()) out.addresses.push_back({0, 0});
    // Only the first gateway is taken.
    uint32_t gw = AddressFromString(a->GatewayList.IpAddress.String);
    out.gateway = gw == 0xFFFFFFFFu ? 0 : gw;
    out.dhcpEnabled = a->DhcpEnabled != 0;
    MIB_IFROW row{};
    row.dwIndex = a->Index;
    // If the row can't be read, mtu and speed may still come from the newer table below.
    if (::GetIfEntry(&row) == NO_ERROR) {
      out.mtu = row.dwMtu;
      out.speedBitsPerSecond = row.dwSpeed;
      out.operational = row.dwOperStatus == IF_OPER_STATUS_OPERATIONAL ||
                        row.dwOperStatus == IF_OPER_STATUS_CONNECTED;
    }
    for (auto* p = addrList; p; p = p->Next) {
      if (p->IfIndex != a->Index) continue;
      out.friendlyName = Narrow(p->FriendlyName);
      // The older field has 32 bits and can't express 10 Gbit/s; this one has 64. All ones means
      // the speed is unknown.
      if (p->TransmitLinkSpeed && p->TransmitLinkSpeed != ~0ull) out.speedBitsPerSecond = p->TransmitLinkSpeed;
      if (!out.mtu) out.mtu = p->Mtu;
      break;
    }
    // Comes after both sources, so neither can overwrite what it sets.
    ApplyLinkSpeedOverride(out.name, &out.speedBitsPerSecond);
    adapters->push_back(std::move(out));
  }
  std::sort(adapters->begin(), adapters->end(),
            [](const Adapter& x, const Adapter& y) { return x.index < y.index; });
  return true;
}

bool GetInterfaceList(std::vector<InterfaceListEntry>* entries) {
  if (!entries) return false;
  entries->clear();
  std::vector<unsigned char> buf;
  DWORD rc = ReadTable(&buf, ERROR_INSUFFICIENT_BUFFER, [](unsigned char* p, ULONG* size) {
    return ::GetInterfaceInfo(reinterpret_cast<IP_INTERFACE_INFO*>(p), size);
  });
  if (rc == ERROR_NO_DATA) return true;
  if (rc != NO_ERROR) return false;
  const auto* info = reinterpret_cast<const IP_INTERFACE_INFO*>(buf.data());
  const IP_ADAPTER_INDEX_MAP* maps = info->Adapter;  // NumAdapters of them
  // The names are UTF-16 in this table and are stored as UTF-8.
  for (LONG i = 0; i < info->NumAdapters; ++i) entries->push_back({maps[i].Index, Narrow(maps[i].Name)});
  std::sort(entries->begin(), entries->end(),
            [](const InterfaceListEntry& x, const InterfaceListEntry& y) { return x.index < y.index; });
  return true;
}

bool GetInterfaceTable(std::vector<InterfaceRow>* rows) {
  if (!rows) return false;
  rows->clear();
  std::vector<unsigned char> buf;
  DWORD rc = ReadTable(&buf, ERROR_INSUFFICIENT_BUFFER, [](unsigned char* p, ULONG* size) {
    return ::GetIfTable(reinterpret_cast<MIB_IFTABLE*>(p), size, TRUE);
  });
  if (rc == ERROR_NO_DATA) return true;
  if (rc != NO_ERROR) return false;
  // The adapter names ("{GUID}") as the adapter table gives them.
  std::vector<Adapter> adapters;
  // The result is not checked: on failure the list is empty and the rows keep the names from their
  // own table.
  GetAdapters(&adapters);
  const auto* table = reinterpret_cast<const MIB_IFTABLE*>(buf.data());
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const MIB_IFROW& r = table->table[i];
    InterfaceRow row;
    row.index = r.dwIndex;
    row.type = r.dwType;
    row.mtu = r.dwMtu;
    row.speedBitsPerSecond = r.dwSpeed;
    // Limits the copy to the room in row.physAddr.
    row.physAddrLength = std::min<uint32_t>(r.dwPhysAddrLen, sizeof row.physAddr);
    std::copy(r.bPhysAddr, r.bPhysAddr + row.physAddrLength, row.physAddr);
    row.adminStatus = r.dwAdminStatus;
    row.operStatus = r.dwOperStatus;
    // The description need not be terminated, so the search for its end is bounded by the stated
    // length and the array's size.
    row.description.assign(reinterpret_cast<const char*>(r.bDescr),
                           strnlen(reinterpret_cast<const char*>(r.bDescr), std::min<DWORD>(r.dwDescrLen, MAXLEN_IFDESCR)));
    while (!row.description.empty() && row.description.back() == '\0') row.description.pop_back();
    row.name = Narrow(r.wszName);
    // Rows that match no adapter, such as loopback, which GetAdapters leaves out, keep their own
    // name and description.
    for (const auto& a : adapters)
      if (a.index == r.dwIndex) {
        row.name = a.name;
        row.description = a.description;
      }
    // Must follow the renaming, since it is given the final name.
    ApplyLinkSpeedOverride(row.name, &row.speedBitsPerSecond);
    rows->push_back(std::move(row));
  }
  std::sort(rows->begin(), rows->end(),
            [](const InterfaceRow& x, const InterfaceRow& y) { return x.index < y.index; });
  return true;
}

// --------------------------------------------------------- text and order

std::string AddressToString(uint32_t address) {
  // In network order the first byte in memory is the first number, so no swap is needed.
  const auto* b = reinterpret_cast<const unsigned char*>(&address);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return buf;
}

uint32_t AddressFromString(const char* text) {
  // Strict dotted quad, as inet_pton reads it.
  if (!text) return 0xFFFFFFFFu;
  unsigned char b[4];
  const char* p = text;
  for (int i = 0; i < 4; ++i) {
    // Each part must begin with a digit, which rejects empty parts such as in "1..2", as well as
    // spaces and signs.
    if (*p < '0' || *p > '9') return 0xFFFFFFFFu;
    unsigned v = 0;
    int digits = 0;
    const char* start = p;
    while (*p >= '0' && *p <= '9') {
      v = v * 10 + static_cast<unsigned>(*p - '0');
      // Checked after every digit, so v can't overflow on a long run of digits.
      if (++digits > 3 || v > 255) return 0xFFFFFFFFu;
      ++p;
    }
    // "0" is accepted but "01" is not, since some parsers read a leading zero as octal.
    if (digits > 1 && *start == '0') return 0xFFFFFFFFu;
    b[i] = static_cast<unsigned char>(v);
    // A dot must follow the first three parts; the last part is followed by the end check.
    if (i < 3 && *p++ != '.') return 0xFFFFFFFFu;
  }
  if (*p) return 0xFFFFFFFFu;
  uint32_t a;
  std::memcpy(&a, b, 4);
  return a;
}

// The four conversions swap unconditionally, which is right because Windows runs little-endian.
uint32_t HostToNet32(uint32_t v) { return __builtin_bswap32(v); }
uint32_t NetToHost32(uint32_t v) { return __builtin_bswap32(v); }
uint16_t HostToNet16(uint16_t v) { return __builtin_bswap16(v); }
uint16_t NetToHost16(uint16_t v) { return __builtin_bswap16(v); }

}  // namespace os
