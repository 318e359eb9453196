// Tests against simulated cameras: fixtures that start cameras and open
// them, the camera's request log, and the second test process (gev_helper).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "gev/olktessel.h"
#include "os/kernel.h"
#include "os/module.h"
#include "os/testing.h"
#include "sim/bootstrap.h"
#include "sim/camera.h"
#include "sim/camera_net.h"
#include "sim/gvcp.h"
#include "support/support.h"

namespace gevtest {

// Cameras at 127.0.0.1 in this process, on the loopback "adapter": the one
// camera address whose sender Wine reports truly, so these run everywhere.
struct LoopbackCameraTest : ::testing::Test {
  // Starts a camera at ip (127.0.0.1) with the given configuration.
  sim::Camera& StartCamera(const char* ip, sim::CameraConfig cfg = {}) {
    cfg.ip = os::AddressFromString(ip);
    cameras.push_back(std::make_unique<sim::Camera>(cfg));
    std::string err;
    EXPECT_TRUE(cameras.back()->Start(&err)) << err;
    return *cameras.back();
  }
  // Opens slot `camera` on the camera at ip; the chosen control port lands
  // in connection.ControlPort (GEVInit_OLK).
  uint32_t Open(uint8_t camera, const char* ip, uint8_t access = 1, bool maker = true,
                uint16_t controlPort = 0) {
    connection = Connection(ip, "127.0.0.1", controlPort);
    return maker ? GEVInit_OLK(camera, &connection, LogSink::Get(), 0, access)
                 : GEVInit(camera, &connection, LogSink::Get(), 0, access);
  }
  void SetUp() override { LogSink::Clear(); }
  void TearDown() override {
    for (uint8_t c = 1; c <= 32; ++c) GEVClose_OLK(c);
  }

  std::vector<std::unique_ptr<sim::Camera>> cameras;
  gev::ConnectionRecord connection{};
};

// Cameras behind a veth adapter, 10.10.9.1/24 (sim/camera_net.h): in this
// process on Linux, in camsim's camera service in the Windows builds.
struct CameraTest : ::testing::Test {
  static constexpr const char* kAdapterIp = "10.10.9.1";

  // Starts a camera at ip (10.10.9.x) with the given configuration; its MAC
  // address ends in x.
  sim::CameraControl& StartCamera(const char* ip, sim::CameraConfig cfg = {}) {
    cfg.ip = os::AddressFromString(ip);
    cfg.mac[5] = static_cast<uint8_t>(os::NetToHost32(cfg.ip));
    sim::CameraControl* cam = net->AddCamera(0, cfg);
    // A camera that does not start leaves the test nothing to test.
    if (!cam) throw std::runtime_error("camera " + std::string(ip) + ": " + net->Error());
    cameras.push_back(cam);
    return *cam;
  }
  // Stops and removes every camera (the next may take their addresses).
  void RemoveCameras() {
    for (sim::CameraControl* c : cameras) net->RemoveCamera(c);
    cameras.clear();
  }
  // Opens slot `camera` on the camera at ip; the chosen control port lands
  // in connection.ControlPort (GEVInit_OLK).
  uint32_t Open(uint8_t camera, const char* ip, uint8_t access = 1, bool maker = true,
                uint16_t controlPort = 0) {
    connection = Connection(ip, kAdapterIp, controlPort);
    connection.AdapterMask = os::AddressFromString("255.255.255.0");
    std::snprintf(connection.AdapterName, sizeof connection.AdapterName, "%s", net->HostInterface(0).c_str());
    return maker ? GEVInit_OLK(camera, &connection, LogSink::Get(), 0, access)
                 : GEVInit(camera, &connection, LogSink::Get(), 0, access);
  }
  void SetUp() override {
    LogSink::Clear();
    ASSERT_EQ(net->AddAdapter(kAdapterIp), 0) << net->Error();
  }
  void TearDown() override {
    for (uint8_t c = 1; c <= 32; ++c) GEVClose_OLK(c);
  }
  static uint32_t AdapterAddress() { return os::AddressFromString(kAdapterIp); }

  std::unique_ptr<sim::CameraNet> net = sim::OpenCameraNet();
  std::vector<sim::CameraControl*> cameras;
  gev::ConnectionRecord connection{};
};

// GVCP commands the camera received, in order.
inline std::vector<sim::LogEntry> Requests(sim::CameraControl& cam) {
  return cam.Log().Find([](const sim::LogEntry& e) { return e.kind == sim::LogKind::Request; });
}
// The same without the heartbeat thread's reads of CCP, which come once per
// period of a camera opened with control access.
inline std::vector<sim::LogEntry> OwnRequests(sim::CameraControl& cam) {
  return cam.Log().Find([](const sim::LogEntry& e) {
    return e.kind == sim::LogKind::Request && !(e.command == sim::gvcp::kReadRegCmd && e.address == sim::reg::kCcp);
  });
}
inline size_t CountRequests(sim::CameraControl& cam, uint16_t command, uint32_t address) {
  return cam.Log().Count([&](const sim::LogEntry& e) {
    return e.kind == sim::LogKind::Request && e.command == command && e.address == address;
  });
}

// Starts gev_helper with args; its process handle (empty on failure).
inline os::UniqueHandle StartHelper(std::vector<std::string> args) {
  static int anchor;
  const std::string path = os::ModuleFolderOf(&anchor) + "/gev_helper";
  return os::UniqueHandle(os::StartTestProgram(path, args));
}

// Runs gev_helper to its end; its exit code (0xFFFFFFFF when it hangs).
inline uint32_t RunHelper(std::vector<std::string> args, uint32_t timeoutMs = 20000) {
  const os::UniqueHandle p = StartHelper(std::move(args));
  if (!p) return 0xFFFFFFFEu;
  uint32_t code = 0xFFFFFFFFu;
  if (os::WaitForSingleObject(p.get(), timeoutMs) == os::kWaitObject0) os::GetExitCodeProcess(p.get(), &code);
  else os::TerminateProcess(p.get(), 1);
  return code;
}

}  // namespace gevtest
