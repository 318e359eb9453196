// Network topology fixture for tests: simulated cameras behind real links.
//
// The test's own network namespace is the host side. Each adapter is a veth
// pair: its host end "olkh<N>" carries the adapter's address in the test's
// namespace, its far end "olkc<N>" lies in a namespace of its own (the
// adapter's camera side), where the cameras behind that adapter have their
// addresses and sockets. Broadcasts from the host end (discovery, FORCEIP)
// cross the link to every camera behind it and to no other; a camera that
// takes a new address (FORCEIP, IP restart) moves it on its link. On the
// camera side everything is on-link, so a camera outside the adapter's subnet
// still answers the host, as a real one answers the sender's hardware address.
//
//   sim::Topology net;
//   int a = net.AddAdapter("10.10.1.1");            // olkh0, 10.10.1.1/24
//   int b = net.AddAdapter("10.10.2.1");            // olkh1, 10.10.2.1/24
//   sim::CameraConfig cfg;
//   cfg.ip = os::AddressFromString("10.10.1.10");
//   sim::Camera* cam = net.AddCamera(a, cfg);       // started, or null (net.Error())
//   ... os::GetAdapters lists olkh0 and olkh1; discover, open, stream ...
//
// Everything is removed when the object goes: cameras stop, links and
// namespaces are deleted. Needs the test isolation (tools/olk-isolate); Linux
// only (AddAdapter fails elsewhere: there camsim's camera service runs the
// cameras, see sim/camera_net.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "os/netns.h"
#include "sim/camera.h"
#include "sim/camera_net.h"

namespace sim {

class Topology final : public CameraNet {
 public:
  Topology();
  ~Topology() override;
  Topology(const Topology&) = delete;
  Topology& operator=(const Topology&) = delete;

  int AddAdapter(const char* hostAddress, int prefixLength = 24, uint32_t mtu = 1500) override;
  // The bare link is "olkz<N>" (host end) and "olkzb<N>" (far end).
  bool AddBareAdapter() override;
  // config.netns and config.onAddressChange are set here.
  Camera* AddCamera(int adapter, CameraConfig config) override;
  void RemoveCamera(CameraControl* camera) override;
  bool SetDefaultRoute(int adapter) override;
  std::unique_ptr<CameraSideSocket> OpenCameraSideSocket(int adapter, uint32_t address, uint16_t port) override;

  size_t AdapterCount() const override { return adapters_.size(); }
  std::string HostInterface(int adapter) const override;  // the host end's interface name
  uint32_t HostAddress(int adapter) const override;
  uint32_t HostMask(int adapter) const override;
  const std::string& Error() const override { return error_; }

  std::string CameraInterface(int adapter) const;
  os::NetNamespace CameraNamespace(int adapter) const;

 private:
  struct Adapter {
    std::string hostName, cameraName;
    uint32_t address = 0, mask = 0;
    os::NetNamespace ns = os::kNoNetNamespace;
  };
  // A namespace and a veth pair into it, named by the prefixes and the
  // process's next link number (one that another process's topology holds
  // in this namespace is passed over).
  bool NewLink(const char* hostPrefix, const char* farPrefix, uint32_t mtu, Adapter* a);

  std::vector<Adapter> adapters_;
  std::vector<Adapter> bare_;
  std::vector<std::unique_ptr<Camera>> cameras_;
  std::vector<int> cameraAdapters_;  // the adapter of each camera
  std::string error_;
};

}  // namespace sim
