// Windows has no network namespaces: the topology functions fail, and a batch
// is sent one datagram after the other.
#include "os/netns.h"

#include "internal.h"

namespace os {

// Stubs out network-namespace management and implements batched sending with plain Winsock calls.
// A caller sees namespace creation yield kNoNetNamespace and the other topology calls yield false,
// while SendBatch still delivers datagrams.
NetNamespace CreateNetNamespace() { return kNoNetNamespace; }
NetNamespace CurrentNetNamespace() { return kNoNetNamespace; }
bool CloseNetNamespace(NetNamespace) { return false; }
bool EnterNetNamespace(NetNamespace) { return false; }
bool CreateVethPair(NetNamespace, const char*, NetNamespace, const char*, uint32_t) { return false; }
bool DeleteInterface(NetNamespace, const char*) { return false; }
bool SetInterfaceUp(NetNamespace, const char*, bool) { return false; }
bool WaitInterfaceRunning(NetNamespace, const char*, uint32_t) { return false; }
bool AddDefaultRoute(NetNamespace, const char*) { return false; }
bool AddInterfaceAddress(NetNamespace, const char*, uint32_t, uint32_t) { return false; }
bool RemoveInterfaceAddress(NetNamespace, const char*, uint32_t, uint32_t) { return false; }

// Returns how many datagrams went out, stopping at the first failure: if the third of five fails,
// the result is 2. kSocketError means that none was sent, which includes a count of 0. Entries
// past kMaxBatch are left for the caller to send again.
int SendBatch(Socket s, const DatagramSlice* datagrams, size_t count, uint32_t address,
              uint16_t port, BatchMode) {
  // One gathering send per datagram: head and body leave without a copy.
  sockaddr_in to{};
  to.sin_family = AF_INET;
  // The address is stored as given, so it must already be in network byte order; the port comes in
  // host order.
  to.sin_addr.s_addr = address;
  to.sin_port = HostToNet16(port);
  int sent = 0;
  for (size_t i = 0; i < count && i < kMaxBatch; ++i) {
    const DatagramSlice& d = datagrams[i];
    WSABUF parts[2] = {{static_cast<ULONG>(d.headSize), static_cast<char*>(const_cast<void*>(d.head))},
                       {static_cast<ULONG>(d.bodySize), static_cast<char*>(const_cast<void*>(d.body))}};
    DWORD bytes = 0;
    if (::WSASendTo(static_cast<SOCKET>(s), parts, 2, &bytes, 0, reinterpret_cast<sockaddr*>(&to), sizeof to,
                    nullptr, nullptr) != 0)
      break;
    ++sent;
  }
  return sent ? sent : kSocketError;
}

}  // namespace os
