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
// only (AddAdapter fails elsewhere).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "os/netns.h"
#include "sim/camera.h"

namespace sim {

class Topology {
 public:
  Topology();
  ~Topology();
  Topology(const Topology&) = delete;
  Topology& operator=(const Topology&) = delete;

  // A new adapter with its host-side address (dotted) and prefix length;
  // returns its index, or -1 (see Error()).
  int AddAdapter(const char* hostAddress, int prefixLength = 24, uint32_t mtu = 1500);
  // Creates and starts a camera behind the adapter (config.netns and
  // config.onAddressChange are set here). The topology owns it.
  Camera* AddCamera(int adapter, CameraConfig config);
  // Makes the adapter the host side's default route (the test namespace has
  // none), for sends to addresses outside every adapter's subnet.
  bool SetDefaultRoute(int adapter);

  size_t AdapterCount() const { return adapters_.size(); }
  std::string HostInterface(int adapter) const;
  std::string CameraInterface(int adapter) const;
  uint32_t HostAddress(int adapter) const;  // net order
  uint32_t HostMask(int adapter) const;     // net order
  os::NetNamespace CameraNamespace(int adapter) const;
  const std::string& Error() const { return error_; }

 private:
  struct Adapter {
    std::string hostName, cameraName;
    uint32_t address = 0, mask = 0;
    os::NetNamespace ns = os::kNoNetNamespace;
  };
  std::vector<Adapter> adapters_;
  std::vector<std::unique_ptr<Camera>> cameras_;
  std::string error_;
};

}  // namespace sim
