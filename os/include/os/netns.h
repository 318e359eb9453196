// Network namespaces, veth pairs and interface addresses for test topologies,
// and batched datagram sends for fast streams.
//
// A network namespace belongs to a thread: a thread that enters one creates
// its sockets there, and sockets stay in the namespace they were made in. A
// test can thus put a simulated camera's sockets behind the far end of a veth
// pair, so that its broadcasts really cross a link. Interface names must start
// with "olk" (the test isolation check accepts only lo and olk* interfaces).
// POSIX only; on Windows every namespace function fails and SendBatch sends
// one datagram after the other.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/export.h"
#include "os/net.h"

namespace os {

using NetNamespace = intptr_t;
constexpr NetNamespace kNoNetNamespace = -1;

// A new namespace with its loopback up; close it with CloseNetNamespace (it
// lives on while a thread is inside it or a socket of it is open).
OS_API NetNamespace CreateNetNamespace();
// The calling thread's namespace (a new handle to close).
OS_API NetNamespace CurrentNetNamespace();
OS_API bool CloseNetNamespace(NetNamespace ns);
// Moves the calling thread into ns.
OS_API bool EnterNetNamespace(NetNamespace ns);

// A veth pair: nameA in nsA, nameB in nsB (kNoNetNamespace: the caller's),
// both with the given MTU (0: the default) and down.
OS_API bool CreateVethPair(NetNamespace nsA, const char* nameA, NetNamespace nsB,
                           const char* nameB, uint32_t mtu);
OS_API bool DeleteInterface(NetNamespace ns, const char* name);
OS_API bool SetInterfaceUp(NetNamespace ns, const char* name, bool up);
// Waits until the link carries traffic (both ends up); false after timeoutMs.
OS_API bool WaitInterfaceRunning(NetNamespace ns, const char* name, uint32_t timeoutMs);
// IPv4 address (net order) with its mask (net order) and the subnet's
// broadcast address.
OS_API bool AddInterfaceAddress(NetNamespace ns, const char* name, uint32_t address, uint32_t mask);
OS_API bool RemoveInterfaceAddress(NetNamespace ns, const char* name, uint32_t address,
                                   uint32_t mask);

// A default route through the interface (the link is taken as on-link
// everywhere), so that sends to addresses of no known subnet leave there.
OS_API bool AddDefaultRoute(NetNamespace ns, const char* name);

// Runs the calling thread inside ns for the lifetime of the object.
class ScopedNetNamespace {
 public:
  explicit ScopedNetNamespace(NetNamespace ns) {
    if (ns == kNoNetNamespace) return;
    saved_ = CurrentNetNamespace();
    ok_ = saved_ != kNoNetNamespace && EnterNetNamespace(ns);
  }
  ~ScopedNetNamespace() {
    if (saved_ == kNoNetNamespace) return;
    EnterNetNamespace(saved_);
    CloseNetNamespace(saved_);
  }
  bool ok() const { return ok_; }
  ScopedNetNamespace(const ScopedNetNamespace&) = delete;
  ScopedNetNamespace& operator=(const ScopedNetNamespace&) = delete;

 private:
  NetNamespace saved_ = kNoNetNamespace;
  bool ok_ = true;
};

// One datagram of a batch: a header and a body sent back to back.
struct DatagramSlice {
  const void* head;
  size_t headSize;
  const void* body;
  size_t bodySize;
};
constexpr size_t kMaxBatch = 64;
// How a batch leaves. Segmented hands runs of equal-sized datagrams to the
// kernel as large sends that it cuts into the datagrams (segmentation
// offload): far cheaper, and every receiving socket still gets the single
// datagrams, but a packet tap on a link (packet capture, raw-socket
// receivers) sees one large packet. Use it only towards loopback.
enum class BatchMode { Datagrams, Segmented };
// Sends up to kMaxBatch datagrams to one destination with as few system calls
// as the platform allows. Returns the number sent (a datagram the kernel
// refuses ends the batch), or kSocketError when none was.
OS_API int SendBatch(Socket s, const DatagramSlice* datagrams, size_t count, uint32_t address,
                     uint16_t port, BatchMode mode = BatchMode::Datagrams);

}  // namespace os
