// camsim's camera service: runs the cameras of test programs that cannot run
// them themselves (a Windows program under Wine sees a camera on 127.0.0.x
// as 127.0.0.1, and has no network namespaces), behind veth links that the
// service makes in its own network namespace, which is the test program's.
//
// The service answers a control channel on a UDP port of 127.0.0.1
// (src/remote_wire.h); sim::OpenCameraNet (sim/camera_net.h) is its client.
// Each client's net holds adapters, cameras and camera-side sockets; they go
// when the client closes it, and all of them when the service stops. Every
// call runs on a thread of its own, so that a call that waits (an event's
// acknowledge, a receive) holds up no other.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace sim {

class CameraService {
 public:
  CameraService();
  ~CameraService();  // Stop
  CameraService(const CameraService&) = delete;
  CameraService& operator=(const CameraService&) = delete;

  // Listens on 127.0.0.1:port (0: any free port).
  bool Start(uint16_t port, std::string* error);
  uint16_t Port() const;
  // Ends the channel, waits for the calls in progress, removes every net.
  void Stop();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace sim
