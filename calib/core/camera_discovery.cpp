/*
 * Finds cameras on each adapter in turn and changes or probes their addresses. DiscoverCameras
 * refills the adapter table and lets DiscoverOn append to one shared list, with Accept completing
 * each record and dropping repeats while the answers come in. ForceIpOnAdapter and ProbeCameraAtIp
 * rely on the adapter table as last refilled, so a discovery or RefreshAdapters has to come first.
 * Each of these calls opens its own socket on the adapter's address and closes it before any fixed
 * wait.
 */
#include "core/camera_discovery.h"

#include <cstring>

#include "os/net.h"
#include "os/wire.h"

namespace linkbench {

namespace gvcp = gige1::gvcp;
using os::wire::PutBe32;
using os::wire::PutLe32;

namespace {

constexpr uint32_t kForceIpWaitMs = 2000;
constexpr uint32_t kProbeAnsweredWaitMs = 10000;
constexpr uint32_t kForceIpDrainMs = 100;
constexpr uint16_t kForceIpRequestId = 2;

// The tool's socket on one adapter, for the time of one call.
class ToolSocket {
 public:
  explicit ToolSocket(uint32_t adapterIp) : started_(os::SocketStartup()) {
    // Opened in the body rather than the initializer list, because endpoint_ is declared after
    // started_ and has to be constructed first.
    open_ = started_ && gvcp::OpenEndpoint(gvcp::kLinkbench.socket, nullptr, adapterIp, kToolGvcpPort, &endpoint_) ==
                            gvcp::kOk;
  }
  ~ToolSocket() {
    // The endpoint goes before the socket library is released, and the cleanup runs only to
    // balance a startup that succeeded.
    gvcp::CloseEndpoint(&endpoint_);
    if (started_) os::SocketCleanup();
  }
  // A copy would close the same endpoint and release the library a second time.
  ToolSocket(const ToolSocket&) = delete;
  ToolSocket& operator=(const ToolSocket&) = delete;
  bool Open() const { return open_; }
  const gvcp::Endpoint& Endpoint() const { return endpoint_; }

 private:
  bool started_;
  bool open_ = false;
  gvcp::Endpoint endpoint_;
};

}  // namespace

// What the accept hook of one adapter's discovery needs.
struct CameraNetwork::Collecting {
  const NicRecord& nic;
  const uint8_t* list;         // the camera list: earlier adapters' records, then this call's
  uint32_t listed;             // records of earlier adapters
  const uint32_t* accepted;    // this call's count
};

bool CameraNetwork::Accept(uint8_t* record, void* context) {
  const Collecting& c = *static_cast<const Collecting*>(context);
  const bool inSubnet = (gvcp::AckIp(record) & gvcp::AckMask(record)) == (c.nic.ip & c.nic.mask);
  PutLe32(record + gvcp::kAckSubnetFlag, inSubnet ? 1 : 0);
  PutBe32(record + gvcp::kAckAdapterIp, c.nic.ip);  // network order
  PutBe32(record + gvcp::kAckAdapterMask, c.nic.mask);
  // A camera met before in this run with the same address and subnet flag.
  for (uint32_t i = 0; i < c.listed + *c.accepted; ++i) {
    const uint8_t* other = c.list + size_t{i} * gvcp::kDiscoveryAckSize;
    // A camera heard through two adapters stays in the list twice if it lies in the subnet of just
    // one of them, as the flags then differ.
    if (gvcp::AckIp(other) == gvcp::AckIp(record) &&
        gvcp::Le32(other + gvcp::kAckSubnetFlag) == gvcp::Le32(record + gvcp::kAckSubnetFlag))
      return false;
  }
  return true;
}

void CameraNetwork::DiscoverOn(uint8_t adapter, uint32_t waitMs) {
  const NicRecord& nic = nics_.records[adapter];
  // No socket on an adapter without an address: its broadcasts would leave
  // through another adapter and the answers be taken for this one's.
  if (nic.ip == 0) return;
  ToolSocket socket(nic.ip);
  if (!socket.Open()) return;
  // New records go straight behind those of earlier adapters, and the capacity passed below is
  // what remains of the 48 places.
  uint8_t* first = cameras_ + size_t{cameraCount_} * gvcp::kDiscoveryAckSize;
  uint32_t found = 0;
  Collecting collecting{nic, cameras_, cameraCount_, &found};
  gvcp::DiscoveryCall call;
  call.records = first;
  call.capacity = kMaxCameras - cameraCount_;
  call.count = &found;
  call.waitMs = waitMs;
  call.accept = &CameraNetwork::Accept;
  call.context = &collecting;
  (void)gvcp::Discover(gvcp::kLinkbench, nullptr, socket.Endpoint(), call);
  for (uint32_t i = 0; i < found; ++i) {
    uint8_t* record = first + size_t{i} * gvcp::kDiscoveryAckSize;
    // Probing starts once the collection is over, on the same socket; a result of 0 means that the
    // camera allowed the access.
    const bool allowed = gvcp::ProbeAccess(gvcp::kLinkbench, nullptr, socket.Endpoint(), gvcp::AckIp(record)) == 0;
    PutLe32(record + gvcp::kAckAccessWord, allowed ? 1 : 0);
    gvcp::PutLe16(record + gvcp::kAckAdapterIndex, adapter);
  }
  // Added last, since first and the hook's listed count both rest on the old total.
  cameraCount_ += found;
}

uint32_t CameraNetwork::DiscoverCameras(uint8_t* region, uint32_t capacity, uint32_t* count, uint32_t waitMs) {
  if (capacity > kMaxRegionBytes) return kErrBufferSize;
  (void)EnumerateNics(&nics_);
  if (*count != 0) return 0;
  cameraCount_ = 0;
  std::memset(cameras_, 0, sizeof cameras_);
  for (uint8_t a = 0; a < nics_.count; ++a) DiscoverOn(a, waitMs);
  *count = cameraCount_;
  const size_t bytes = size_t{cameraCount_} * gvcp::kDiscoveryAckSize;
  // The count is already set here, so a caller whose buffer is too small learns the size needed: 3
  // cameras take 768 bytes, and a capacity of 512 fails with *count at 3.
  if (capacity < bytes) return kErrBufferSize;
  std::memcpy(region, cameras_, bytes);
  return 0;
}

uint32_t GvcpForceIp(uint32_t recordIp, uint32_t ip, uint32_t mask, uint32_t gateway, uint16_t macHigh,
                     uint32_t macLow, const gvcp::Endpoint& socket, bool broadcast) {
  gvcp::Drain(socket, kForceIpDrainMs);
  if (gateway == 0) gateway = (ip & 0xFFFFFF00u) | 1;
  const gvcp::ForceIpCommand command = gvcp::BuildForceIp(kForceIpRequestId, macHigh, macLow, ip, mask, gateway);
  // The broadcast reaches a camera whose present address lies outside the adapter's subnet, where
  // a directed datagram would not be delivered locally.
  const uint32_t to = broadcast ? 0xFFFFFFFFu : os::NetToHost32(recordIp);
  return gvcp::SendDatagram(gvcp::kLinkbench.send, nullptr, socket, command.bytes, sizeof command.bytes, to,
                            gvcp::kPort) == gvcp::kOk
             ? 0
             : kErrForceIpSend;
}

uint32_t CameraNetwork::ForceIpOnAdapter(const uint8_t* record, uint32_t length, uint32_t ip, uint32_t mask,
                                         uint32_t gateway) {
  if (length < gvcp::kDiscoveryAckSize) return kErrBufferSize;
  // The adapter by its address: the library numbers adapters otherwise.
  const int adapter = AdapterOfRecord(nics_, record);
  if (adapter < 0) return kErrForceIpSend;
  uint32_t result;
  {
    // The inner block closes the socket before the wait. The wait follows a failed send too, but
    // not the early returns.
    ToolSocket socket(nics_.records[adapter].ip);
    if (!socket.Open()) return kErrForceIpSend;
    const bool inSubnet = gvcp::Le32(record + gvcp::kAckSubnetFlag) == 1;
    result = GvcpForceIp(gvcp::NetField(record + gvcp::kAckCurrentIp), ip, mask, gateway,
                         gvcp::Be16(record + gvcp::kAckMacHigh), gvcp::Be32(record + gvcp::kAckMacLow),
                         socket.Endpoint(), !inSubnet);
  }
  clock_.Sleep(kForceIpWaitMs);
  return result;
}

int CameraNetwork::ProbeCameraAtIp(uint32_t ip, uint32_t adapter) {
  if (adapter >= nics_.count) return 0;
  uint32_t result;
  {
    ToolSocket socket(nics_.records[adapter].ip);
    if (!socket.Open()) return 0;
    result = gvcp::ProbeAccess(gvcp::kLinkbench, nullptr, socket.Endpoint(), ip);
  }
  if (result != 0) return 0;
  // Reached only after the probe was allowed and the socket closed; a refused or unanswered probe
  // costs no fixed wait.
  clock_.Sleep(kProbeAnsweredWaitMs);
  return 1;
}

uint64_t CameraNetwork::GetNicMac(uint32_t adapter) const {
  return adapter < nics_.count ? nics_.records[adapter].mac : 0;
}

}  // namespace linkbench
