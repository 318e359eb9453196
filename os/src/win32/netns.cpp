// Windows has no network namespaces: the topology functions fail, and a batch
// is sent one datagram after the other.
#include "os/netns.h"

#include <cstring>
#include <vector>

namespace os {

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

int SendBatch(Socket s, const DatagramSlice* datagrams, size_t count, uint32_t address,
              uint16_t port, BatchMode) {
  std::vector<unsigned char> buf;
  int sent = 0;
  for (size_t i = 0; i < count && i < kMaxBatch; ++i) {
    const DatagramSlice& d = datagrams[i];
    buf.resize(d.headSize + d.bodySize);
    if (d.headSize) std::memcpy(buf.data(), d.head, d.headSize);
    if (d.bodySize) std::memcpy(buf.data() + d.headSize, d.body, d.bodySize);
    if (SendTo(s, buf.data(), buf.size(), address, port) < 0) break;
    ++sent;
  }
  return sent ? sent : kSocketError;
}

}  // namespace os
