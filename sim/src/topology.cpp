/*
 * Builds virtual links on which simulated cameras run as if behind real network adapters. A link
 * is a veth pair with one end on the host and the other in a network namespace of its own, where
 * the cameras get their addresses. AddAdapter comes first, and the index it returns selects the
 * link in the other calls. Cameras and their adapter indexes sit in two parallel vectors that must
 * change together. Methods that build something leave the reason for a failure in error_.
 */
#include "sim/topology.h"

#include <atomic>

namespace sim {

namespace {

std::atomic<int> g_nextLink{0};  // link names stay unique within the process

// A UDP socket on the camera side of a link. It goes on working there after the caller has left
// the namespace, because a socket stays in the one it was created in.
class LocalSocket final : public CameraSideSocket {
 public:
  explicit LocalSocket(os::UniqueSocket s) : owner_(std::move(s)), s_(owner_.get()) {
    // Asks for the bound port, so a socket bound to port 0 reports the one the system chose.
    os::GetSockName(s_, nullptr, &port_);
  }
  uint16_t Port() const override { return port_; }
  bool SendTo(const std::vector<uint8_t>& data, uint32_t address, uint16_t port) override {
    return os::SendTo(s_, data.data(), data.size(), address, port) == static_cast<int>(data.size());
  }
  bool Receive(uint32_t timeoutMs, std::vector<uint8_t>* data, uint32_t* address, uint16_t* port) override {
    // A timeout and a failed wait both return false. The timeout is turned from milliseconds into
    // microseconds.
    if (os::SelectRead(s_, int64_t{timeoutMs} * 1000) != 1) return false;
    // Larger than any UDP payload, so no datagram is cut; the buffer then shrinks to what arrived.
    // An empty datagram is a success with empty data.
    data->resize(65536);
    const int n = os::ReceiveFrom(s_, data->data(), data->size(), address, port);
    if (n < 0) return false;
    data->resize(static_cast<size_t>(n));
    return true;
  }

 private:
  // Must be declared before s_, which is initialised from it. This member closes the socket; s_ is
  // just the plain handle.
  const os::UniqueSocket owner_;
  const os::Socket s_;
  uint16_t port_ = 0;
};

}  // namespace

Topology::Topology() = default;

Topology::~Topology() {
  // Cameras go first, while the links and namespaces they run in still exist.
  cameras_.clear();
  for (std::vector<Adapter>* list : {&adapters_, &bare_})
    for (Adapter& a : *list) {
      os::DeleteInterface(os::kNoNetNamespace, a.hostName.c_str());  // takes its peer with it
      os::CloseNetNamespace(a.ns);
    }
}

// Makes a link whose host end is up but gets no address here. It is kept apart from adapters_, so
// it has no index and shifts none.
bool Topology::AddBareAdapter() {
  Adapter a;
  if (!NewLink("olkz", "olkzb", 0, &a)) return false;
  if (!os::SetInterfaceUp(os::kNoNetNamespace, a.hostName.c_str(), true)) {
    error_ = "cannot set up the link " + a.hostName;
    os::DeleteInterface(os::kNoNetNamespace, a.hostName.c_str());
    os::CloseNetNamespace(a.ns);
    return false;
  }
  bare_.push_back(a);
  return true;
}

// On success the caller owns the link and the namespace and must release both if a later step
// fails. On failure the namespace is already closed.
bool Topology::NewLink(const char* hostPrefix, const char* farPrefix, uint32_t mtu, Adapter* a) {
  a->ns = os::CreateNetNamespace();
  if (a->ns == os::kNoNetNamespace) {
    error_ = "cannot create a network namespace";
    return false;
  }
  // Another process's topology may hold a name already.
  for (int attempt = 0; attempt < 16; ++attempt) {
    // The counter moves on after a failed attempt too, so the next try uses a new name. Both ends
    // share the number, such as olkh3 and olkc3.
    const std::string n = std::to_string(g_nextLink++);
    a->hostName = hostPrefix + n;
    a->cameraName = farPrefix + n;
    if (os::CreateVethPair(os::kNoNetNamespace, a->hostName.c_str(), a->ns, a->cameraName.c_str(), mtu)) return true;
  }
  error_ = std::string("cannot make a link ") + hostPrefix + "<n>";
  os::CloseNetNamespace(a->ns);
  return false;
}

std::unique_ptr<CameraSideSocket> Topology::OpenCameraSideSocket(int adapter, uint32_t address, uint16_t port) {
  if (adapter < 0 || static_cast<size_t>(adapter) >= adapters_.size()) {
    error_ = "no such adapter";
    return nullptr;
  }
  const Adapter& a = adapters_[adapter];
  // Puts the thread into the link's namespace until the function returns; the socket created next
  // belongs to that namespace.
  os::ScopedNetNamespace inside(a.ns);
  os::UniqueSocket s(os::UdpSocket());
  if (!inside.ok() || !s) {
    error_ = "cannot open a socket behind " + a.hostName;
    return nullptr;
  }
  // Binding fails while the address is not on the interface, so it is added and the bind tried
  // once more. A camera's own address binds at the first try.
  if (!os::Bind(s.get(), address, port)) {
    os::AddInterfaceAddress(a.ns, a.cameraName.c_str(), address, a.mask);
    if (!os::Bind(s.get(), address, port)) {
      error_ = "cannot bind " + os::AddressToString(address) + " behind " + a.hostName;
      return nullptr;
    }
  }
  return std::make_unique<LocalSocket>(std::move(s));
}

int Topology::AddAdapter(const char* hostAddress, int prefixLength, uint32_t mtu) {
  Adapter a;
  a.address = os::AddressFromString(hostAddress);
  a.mask = prefixLength <= 0 ? 0 : os::HostToNet32(~0u << (32 - prefixLength));
  if (a.address == 0xFFFFFFFFu) {
    error_ = std::string("bad address ") + hostAddress;
    return -1;
  }
  if (!NewLink("olkh", "olkc", mtu, &a)) return -1;
  // The steps run in this order and stop at the first failure. Both ends are brought up before
  // either is waited for, since a veth end has no carrier while its peer is down.
  if (!os::AddInterfaceAddress(os::kNoNetNamespace, a.hostName.c_str(), a.address, a.mask) ||
      !os::SetInterfaceUp(os::kNoNetNamespace, a.hostName.c_str(), true) ||
      !os::SetInterfaceUp(a.ns, a.cameraName.c_str(), true) ||
      !os::WaitInterfaceRunning(os::kNoNetNamespace, a.hostName.c_str(), 2000) ||
      !os::WaitInterfaceRunning(a.ns, a.cameraName.c_str(), 2000) ||
      // A camera answers whoever asks on its link, whatever the subnets (it
      // replies to the sender's hardware address): everything is on-link.
      !os::AddDefaultRoute(a.ns, a.cameraName.c_str())) {
    error_ = "cannot set up the link " + a.hostName;
    os::DeleteInterface(os::kNoNetNamespace, a.hostName.c_str());
    os::CloseNetNamespace(a.ns);
    return -1;
  }
  // Adapters are not removed before the destructor, so an index stays valid.
  adapters_.push_back(a);
  return static_cast<int>(adapters_.size() - 1);
}

Camera* Topology::AddCamera(int adapter, CameraConfig config) {
  if (adapter < 0 || static_cast<size_t>(adapter) >= adapters_.size()) {
    error_ = "no such adapter";
    return nullptr;
  }
  const Adapter& a = adapters_[adapter];
  // A zero mask means the camera takes the adapter's.
  if (config.mask == 0) config.mask = a.mask;
  // The address has to be on the link before Start, so that the camera can bind to it.
  if (!os::AddInterfaceAddress(a.ns, a.cameraName.c_str(), config.ip, config.mask)) {
    error_ = "cannot give " + a.cameraName + " the address " + os::AddressToString(config.ip);
    return nullptr;
  }
  config.netns = a.ns;
  os::NetNamespace ns = a.ns;
  std::string ifname = a.cameraName;
  // Captures copies, not the adapter entry, which moves when adapters_ grows. An old address of
  // zero means there is none to remove.
  config.onAddressChange = [ns, ifname](uint32_t oldIp, uint32_t newIp, uint32_t mask) {
    if (oldIp) os::RemoveInterfaceAddress(ns, ifname.c_str(), oldIp, 0xFFFFFFFFu);
    // Removing a link's last address takes its routes along: the on-link
    // default route is laid anew.
    return os::AddInterfaceAddress(ns, ifname.c_str(), newIp, mask) && os::AddDefaultRoute(ns, ifname.c_str());
  };
  auto cam = std::make_unique<Camera>(std::move(config));
  if (!cam->Start(&error_)) return nullptr;
  cameras_.push_back(std::move(cam));
  cameraAdapters_.push_back(adapter);
  // The pointer stays valid as more cameras are added, until RemoveCamera or the destructor.
  return cameras_.back().get();
}

// A camera that is not in the list is ignored.
void Topology::RemoveCamera(CameraControl* camera) {
  for (size_t i = 0; i < cameras_.size(); ++i) {
    if (cameras_[i].get() != camera) continue;
    const Adapter& a = adapters_[cameraAdapters_[i]];
    // Read before the stop, and not taken from the configuration, because the address may have
    // changed since the start.
    const uint32_t ip = cameras_[i]->CurrentIp();
    cameras_[i]->Stop();
    os::RemoveInterfaceAddress(a.ns, a.cameraName.c_str(), ip, 0xFFFFFFFFu);
    os::AddDefaultRoute(a.ns, a.cameraName.c_str());  // in case it was the link's last address
    cameras_.erase(cameras_.begin() + static_cast<std::ptrdiff_t>(i));
    cameraAdapters_.erase(cameraAdapters_.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

// Sends host traffic that has no more specific route through this adapter.
bool Topology::SetDefaultRoute(int adapter) {
  if (adapter < 0 || static_cast<size_t>(adapter) >= adapters_.size()) return false;
  if (os::AddDefaultRoute(os::kNoNetNamespace, adapters_[adapter].hostName.c_str())) return true;
  error_ = "cannot route through " + adapters_[adapter].hostName;
  return false;
}

// These getters throw std::out_of_range on a bad index, where the methods above return a failure.
std::string Topology::HostInterface(int adapter) const { return adapters_.at(adapter).hostName; }
std::string Topology::CameraInterface(int adapter) const { return adapters_.at(adapter).cameraName; }
uint32_t Topology::HostAddress(int adapter) const { return adapters_.at(adapter).address; }
uint32_t Topology::HostMask(int adapter) const { return adapters_.at(adapter).mask; }
os::NetNamespace Topology::CameraNamespace(int adapter) const { return adapters_.at(adapter).ns; }

}  // namespace sim
