// Cameras behind two veth adapters (sim/camera_net.h) for the discovery,
// FORCEIP, heartbeat and message-channel tests, with a third adapter that
// has no address, between the two in the system's adapter list.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/device_table.h"
#include "gev/olktessel.h"
#include "os/net.h"
#include "os/time.h"
#include "sim/bootstrap.h"
#include "sim/gvcp.h"
#include "sim/camera_net.h"
#include "support/support.h"
#include "wire/gvcp.h"

namespace gevtest {

inline uint32_t Ip(const char* dotted) { return os::AddressFromString(dotted); }
inline uint32_t HostIp(const char* dotted) { return os::NetToHost32(Ip(dotted)); }

struct NetTest : ::testing::Test {
  static constexpr const char* kAdapter0 = "10.10.1.1";
  static constexpr const char* kAdapter1 = "10.10.2.1";

  void SetUp() override {
    LogSink::Clear();
    ASSERT_EQ(net.AddAdapter(kAdapter0), 0) << net.Error();
    ASSERT_TRUE(net.AddBareAdapter()) << net.Error();
    ASSERT_EQ(net.AddAdapter(kAdapter1), 1) << net.Error();
  }
  void TearDown() override {
    for (uint8_t c = 1; c <= 32; ++c) GEVClose_OLK(c);
  }

  // A camera behind adapter 0 or 1, its MAC address ending in macLast.
  sim::CameraControl* AddCamera(int adapter, const char* ip, uint8_t macLast, sim::CameraConfig cfg = {}) {
    cfg.ip = Ip(ip);
    cfg.mac[5] = macLast;
    sim::CameraControl* cam = net.AddCamera(adapter, cfg);
    EXPECT_NE(cam, nullptr) << net.Error();
    return cam;
  }

  // Opens slot `camera` on the camera at ip through adapter 0 or 1.
  uint32_t Open(uint8_t camera, int adapter, const char* ip, uint8_t access = 1, bool maker = true,
                uint16_t dataPort = 0) {
    connection = Connection(ip, adapter == 0 ? kAdapter0 : kAdapter1, 0, dataPort);
    connection.AdapterMask = Ip("255.255.255.0");
    const std::string name = net.HostInterface(adapter);
    std::snprintf(connection.AdapterName, sizeof connection.AdapterName, "%s", name.c_str());
    return maker ? GEVInit_OLK(camera, &connection, LogSink::Get(), 0, access)
                 : GEVInit(camera, &connection, LogSink::Get(), 0, access);
  }

  // Position of the host interface of adapter 0 or 1 in the adapter list.
  uint16_t AdapterNumber(int adapter) {
    std::vector<os::Adapter> list;
    EXPECT_TRUE(os::GetAdapters(&list));
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].name == net.HostInterface(adapter)) return static_cast<uint16_t>(i);
    ADD_FAILURE() << "adapter " << adapter << " not listed";
    return 0xFFFF;
  }

  // The library's shared section as this process sees it; null where the
  // test cannot reach it.
  static gev::SharedDeviceTable* Table() {
    return static_cast<gev::SharedDeviceTable*>(
        os::LoadedLibrarySection("OLKTesselLib", sizeof(gev::SharedDeviceTable)));
  }

  std::unique_ptr<sim::CameraNet> owner = sim::OpenCameraNet();
  sim::CameraNet& net = *owner;
  gev::ConnectionRecord connection{};
};

inline uint8_t ConnectionStatus(uint8_t camera) {
  uint8_t s = 0xFF;
  GEVGetConnectionStatus(camera, &s);
  return s;
}

inline bool InLog(uint64_t camera, const std::string& line) { return LogSink::Has(camera, line); }

// True when `expected` appears in the camera's lines in this order.
inline bool LinesInOrder(uint64_t camera, const std::vector<std::string>& expected) {
  size_t next = 0;
  for (const std::string& line : LogSink::Of(camera))
    if (next < expected.size() && line == expected[next]) ++next;
  return next == expected.size();
}

// Reads of CCP the camera received; while it is silent, every read it
// ignored (whose address it does not look at).
inline size_t CcpReads(sim::CameraControl& cam) {
  return cam.Log().Count([](const sim::LogEntry& e) {
    return e.kind == sim::LogKind::Request && e.command == sim::gvcp::kReadRegCmd &&
           (e.address == sim::reg::kCcp || e.note == "silent");
  });
}

}  // namespace gevtest
