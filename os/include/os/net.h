// UDP sockets with the Windows Sockets behaviour the libraries rely on, and
// the adapter table.
//
// Addresses are IPv4 in network byte order (as in a sockaddr) unless a name
// says "Host"; ports are in host order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "os/export.h"
#include "os/kernel.h"

namespace os {

using Socket = uintptr_t;
constexpr Socket kInvalidSocket = ~static_cast<Socket>(0);
constexpr int kSocketError = -1;

// Winsock error numbers returned by SocketLastError().
constexpr int kWsaEIntr = 10004;
constexpr int kWsaEAcces = 10013;
constexpr int kWsaEInval = 10022;
constexpr int kWsaEWouldBlock = 10035;
constexpr int kWsaENotSock = 10038;
constexpr int kWsaEMsgSize = 10040;
constexpr int kWsaEAddrInUse = 10048;
constexpr int kWsaEAddrNotAvail = 10049;
constexpr int kWsaENetUnreach = 10051;
constexpr int kWsaEConnReset = 10054;
constexpr int kWsaENoBufs = 10055;
constexpr int kWsaETimedOut = 10060;
constexpr int kWsaEHostUnreach = 10065;
constexpr int kWsaNotInitialised = 10093;
OS_API int SocketLastError();

// Winsock start-up and clean-up (counted; nothing to do on POSIX).
OS_API bool SocketStartup();
OS_API void SocketCleanup();

OS_API Socket UdpSocket();
OS_API bool CloseSocket(Socket s);
// Shutdown for sending (SD_SEND) before close, as the libraries do.
OS_API bool ShutdownSend(Socket s);

// Owner of a socket of this process (see unique.h); it closes with
// CloseSocket alone, or with ShutdownSend first.
enum class SocketClose { Close, ShutdownSendFirst };
struct SocketCloser {
  // Implicit, so that an owner is made as UniqueSocket(s, SocketClose::...).
  SocketCloser(SocketClose mode = SocketClose::Close) : how(mode) {}
  void operator()(Socket s) const {
    if (how == SocketClose::ShutdownSendFirst) ShutdownSend(s);
    CloseSocket(s);
  }
  SocketClose how;
};
using UniqueSocket = UniqueValue<Socket, kInvalidSocket, SocketCloser>;

// Binds to address (net order; 0 = any) and port (0 = any).
OS_API bool Bind(Socket s, uint32_t address, uint16_t port);
// Bind with Windows' reception rule for an interface address: a socket bound
// to an adapter's address also receives the limited (255.255.255.255) and
// subnet broadcasts arriving on that adapter. Windows does so for every
// bound socket; POSIX stacks hand broadcasts only to sockets on the wildcard
// address, so there the socket is bound to the wildcard address on the
// adapter's device and keeps only what Windows would deliver (datagrams to
// the address, its broadcasts, joined groups); GetSockName reports the
// address. The port then is taken on the whole device. For 0, a loopback
// address or where the system refuses, and on Windows, it is Bind.
OS_API bool BindReceivingBroadcasts(Socket s, uint32_t address, uint16_t port);
// Connects a datagram socket to a peer (net order; port 0 = any of its
// ports): it then receives only that peer's datagrams, and among sockets
// sharing a port by SetReuseAddress a peer's datagrams go to the socket
// connected to it rather than to an unconnected one.
OS_API bool ConnectPeer(Socket s, uint32_t address, uint16_t port);
// Address and port the socket is bound to.
OS_API bool GetSockName(Socket s, uint32_t* address, uint16_t* port);

OS_API bool SetBroadcast(Socket s, bool on);
OS_API bool SetReuseAddress(Socket s, bool on);
// Buffer sizes read back as set (Linux doubles the value internally; its
// floor of about 1 KiB stays). Without the network-administration right a
// size above the system's limit (net.core.rmem_max / wmem_max) is cut to that
// limit, and reads back as the limit.
OS_API bool SetReceiveBuffer(Socket s, int bytes);
OS_API bool SetSendBuffer(Socket s, int bytes);
OS_API bool GetReceiveBuffer(Socket s, int* bytes);
OS_API bool GetSendBuffer(Socket s, int* bytes);
// Receive time-out of blocking receives in ms (0 = none). A time-out makes
// ReceiveFrom fail with kWsaETimedOut.
OS_API bool SetReceiveTimeout(Socket s, uint32_t ms);
// Sets the don't-fragment flag on sent datagrams.
OS_API bool SetDontFragment(Socket s, bool on);
OS_API bool SetNonBlocking(Socket s, bool on);
// Multicast: join group (net order) on the interface of address (net order).
OS_API bool JoinMulticast(Socket s, uint32_t group, uint32_t interfaceAddress);
OS_API bool SetMulticastInterface(Socket s, uint32_t interfaceAddress);
OS_API bool SetMulticastTtl(Socket s, int ttl);

// Returns bytes sent or kSocketError.
OS_API int SendTo(Socket s, const void* data, size_t size, uint32_t address, uint16_t port);
// Returns bytes received (a longer datagram is cut and the call fails with
// kWsaEMsgSize, as on Windows) or kSocketError. address/port may be null.
OS_API int ReceiveFrom(Socket s, void* buffer, size_t size, uint32_t* address, uint16_t* port);

// One datagram of a batched receive: where it goes, and what arrived.
// With a place, the datagram's bytes split .. split + placeSize go there
// instead of to buffer + split (a receive straight into their destination);
// the others keep their positions at buffer, and size still counts them all
// (split + placeSize <= size, else the place is not used).
struct ReceiveSlot {
  void* buffer;       // in
  size_t size;        // in: room at buffer
  size_t length;      // out: bytes stored (at most size)
  uint32_t address;   // out: sender (net order)
  uint16_t port;      // out: sender's port
  bool truncated;     // out: the datagram was longer than size (the rest is lost)
  void* place = nullptr;  // in: optional
  size_t split = 0;
  size_t placeSize = 0;
};
constexpr size_t kMaxReceiveBatch = 64;
// Takes up to count (at most kMaxReceiveBatch) datagrams that are already
// waiting, with as few system calls as the platform allows, never blocking.
// Returns the number taken (0 when none waits) or kSocketError.
OS_API int ReceiveBatch(Socket s, ReceiveSlot* slots, size_t count);

// select() on read readiness: waits up to timeoutUs (negative = forever) for
// any of the sockets; returns the number ready (0 on time-out, -1 on error)
// and sets ready[i] for each.
OS_API int SelectRead(const Socket* sockets, size_t count, int64_t timeoutUs, bool* ready);
OS_API int SelectRead(Socket s, int64_t timeoutUs);

// WSAEventSelect for FD_READ: the event is set when data can be read (at
// once when data waits already); after that the notice is re-armed by each
// ReceiveFrom, as Windows re-enables FD_READ, so the event is set again while
// datagrams remain. The socket becomes non-blocking, as on Windows. The event
// object stays referenced while selected (closing its handle is safe).
// event 0 removes the association; CloseSocket does too.
OS_API bool EventSelectRead(Socket s, Handle event);

// --------------------------------------------------------------- adapters

struct AdapterAddress {
  uint32_t address;  // net order
  uint32_t mask;     // net order
};

struct Adapter {
  std::string name;         // stable adapter name, used in "\DEVICE\%s"
  // The adapter's braced GUID, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (38
  // characters), by which the interface list names it: on Windows its name;
  // on POSIX one derived from the interface name, the same in every call and
  // process.
  std::string guid;
  std::string description;  // human-readable
  std::string friendlyName; // connection name
  uint32_t index = 0;       // interface index
  uint8_t mac[6] = {};
  uint32_t macLength = 6;
  std::vector<AdapterAddress> addresses;  // first is the primary; 0.0.0.0 when none
  uint32_t gateway = 0;     // net order, 0 = none
  uint32_t mtu = 0;
  uint64_t speedBitsPerSecond = 0;
  bool operational = false;  // link up
  bool dhcpEnabled = false;
  uint32_t type = 6;        // MIB_IF_TYPE_ETHERNET
};

// The adapter table as Windows lists it: network cards only (no loopback),
// in a stable order (by interface index). false when it cannot be read.
// On POSIX an adapter's name is its interface name ("olkv0a"), the
// description names the driver ("veth Ethernet Adapter (olkv0a)").
OS_API bool GetAdapters(std::vector<Adapter>* adapters);

// The interface list (GetInterfaceInfo): the network cards that carry IPv4,
// by interface index, each named "\DEVICE\TCPIP_" followed by its adapter's
// GUID (Adapter::guid). false when it cannot be read.
struct InterfaceListEntry {
  uint32_t index = 0;
  std::string name;
};
OS_API bool GetInterfaceList(std::vector<InterfaceListEntry>* entries);

// The interface table (GetIfTable): every interface, loopback included, by
// interface index.
constexpr uint32_t kIfTypeOther = 1;
constexpr uint32_t kIfTypeEthernet = 6;
constexpr uint32_t kIfTypeLoopback = 24;
// Operational states as the table's rows report them.
constexpr uint32_t kIfOperStatusNonOperational = 0;
constexpr uint32_t kIfOperStatusUnreachable = 1;
constexpr uint32_t kIfOperStatusDisconnected = 2;
constexpr uint32_t kIfOperStatusConnecting = 3;
constexpr uint32_t kIfOperStatusConnected = 4;
constexpr uint32_t kIfOperStatusOperational = 5;

struct InterfaceRow {
  std::string name;         // as the adapter's name
  std::string description;  // as the adapter's description
  uint32_t index = 0;
  uint32_t type = kIfTypeOther;
  uint32_t mtu = 0;
  uint64_t speedBitsPerSecond = 0;
  uint8_t physAddr[8] = {};
  uint32_t physAddrLength = 0;
  uint32_t adminStatus = 2;  // 1 up, 2 down
  uint32_t operStatus = kIfOperStatusNonOperational;
};
OS_API bool GetInterfaceTable(std::vector<InterfaceRow>* rows);

// Text form helpers (net-order addresses).
OS_API std::string AddressToString(uint32_t address);
OS_API uint32_t AddressFromString(const char* text);  // 0xFFFFFFFF (INADDR_NONE) on error
OS_API uint32_t HostToNet32(uint32_t v);
OS_API uint32_t NetToHost32(uint32_t v);
OS_API uint16_t HostToNet16(uint16_t v);
OS_API uint16_t NetToHost16(uint16_t v);

}  // namespace os
