// Tests against simulated cameras on loopback addresses: a fixture that
// starts cameras and opens them, the camera's request log, and the second
// test process (gev_helper).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gev/olktessel.h"
#include "os/kernel.h"
#include "os/module.h"
#include "os/testing.h"
#include "sim/bootstrap.h"
#include "sim/camera.h"
#include "sim/gvcp.h"
#include "support/support.h"

namespace gevtest {

struct CameraTest : ::testing::Test {
  // Starts a camera at ip (127.0.0.x) with the given configuration.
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

// GVCP commands the camera received, in order.
inline std::vector<sim::LogEntry> Requests(sim::Camera& cam) {
  return cam.Log().Find([](const sim::LogEntry& e) { return e.kind == sim::LogKind::Request; });
}
// The same without the heartbeat thread's reads of CCP, which come once per
// period of a camera opened with control access.
inline std::vector<sim::LogEntry> OwnRequests(sim::Camera& cam) {
  return cam.Log().Find([](const sim::LogEntry& e) {
    return e.kind == sim::LogKind::Request && !(e.command == sim::gvcp::kReadRegCmd && e.address == sim::reg::kCcp);
  });
}
inline size_t CountRequests(sim::Camera& cam, uint16_t command, uint32_t address) {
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
