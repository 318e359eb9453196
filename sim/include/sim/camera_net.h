// Where a test's cameras live: behind veth adapters of the test's network
// namespace, the same on every platform.
//
// The test's namespace is the host side: each adapter is a veth pair whose
// host end carries the adapter's address there and whose far end, in a
// namespace of its own, holds the cameras behind it (sim/topology.h tells
// the rest). A Linux test program runs the cameras itself (sim::Topology);
// a program that cannot, a Windows program under Wine, asks camsim's camera
// service for them (sim/remote.h), which the test launcher starts beside it
// in the same namespace (tools/olk-isolate --camsim) and names in
// OLK_CAMSIM. OpenCameraNet picks the form:
//
//   std::unique_ptr<sim::CameraNet> net = sim::OpenCameraNet();
//   int a = net->AddAdapter("10.10.1.1");
//   sim::CameraControl* cam = net->AddCamera(a, cfg);   // or null (net->Error())
//   ... the adapter table lists the host end; discover, open, stream ...
//
// Everything goes with the object: cameras stop, links and namespaces are
// deleted. Needs the test isolation (tools/olk-isolate).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/camera.h"

namespace sim {

// A UDP socket on the camera side of an adapter, for datagrams that seem to
// come from a camera or from another device behind it.
class CameraSideSocket {
 public:
  virtual ~CameraSideSocket() = default;
  virtual uint16_t Port() const = 0;
  virtual bool SendTo(const std::vector<uint8_t>& data, uint32_t address, uint16_t port) = 0;
  // The next datagram that arrives within timeoutMs; false when none did.
  virtual bool Receive(uint32_t timeoutMs, std::vector<uint8_t>* data, uint32_t* address = nullptr,
                       uint16_t* port = nullptr) = 0;
};

class CameraNet {
 public:
  virtual ~CameraNet() = default;

  // A new adapter with its host-side address (dotted) and prefix length;
  // returns its index, or -1 (see Error()).
  virtual int AddAdapter(const char* hostAddress, int prefixLength = 24, uint32_t mtu = 1500) = 0;
  // A link whose host end is up but has no address: the adapter table lists
  // it in its place; no camera sits behind it, and it takes no index here.
  virtual bool AddBareAdapter() = 0;
  // Creates and starts a camera behind the adapter (the form sets netns and
  // onAddressChange). The net owns it; null on failure.
  virtual CameraControl* AddCamera(int adapter, CameraConfig config) = 0;
  // Stops the camera and takes it away; its address leaves the link.
  virtual void RemoveCamera(CameraControl* camera) = 0;
  // Makes the adapter the host side's default route (the test namespace has
  // none), for sends to addresses outside every adapter's subnet.
  virtual bool SetDefaultRoute(int adapter) = 0;
  // A socket bound to address:port (port 0: any) behind the adapter; the
  // far end takes the address when it has none. Null on failure.
  virtual std::unique_ptr<CameraSideSocket> OpenCameraSideSocket(int adapter, uint32_t address,
                                                                 uint16_t port) = 0;

  virtual size_t AdapterCount() const = 0;
  virtual uint32_t HostAddress(int adapter) const = 0;  // net order
  virtual uint32_t HostMask(int adapter) const = 0;     // net order
  // The adapter's name in the system's adapter table (os::GetAdapters).
  virtual std::string HostInterface(int adapter) const = 0;
  virtual const std::string& Error() const = 0;
};

// The camera service named by OLK_CAMSIM, else cameras in this process.
std::unique_ptr<CameraNet> OpenCameraNet();
// A net of the camera service on 127.0.0.1:port (sim/remote.h).
std::unique_ptr<CameraNet> ConnectCameraService(uint16_t port);
// True when OpenCameraNet asks the camera service.
bool CamerasRunElsewhere();

}  // namespace sim
