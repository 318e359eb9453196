// Adapters behind veth links for the installation routines' tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "os/net.h"
#include "os/registry.h"
#include "sim/camera_net.h"

namespace setuptest {

inline uint32_t Ip(const char* dotted) { return os::NetToHost32(os::AddressFromString(dotted)); }

// The adapter of the system's table named as the net's adapter.
inline os::Adapter SystemAdapter(const sim::CameraNet& net, int adapter) {
  std::vector<os::Adapter> list;
  EXPECT_TRUE(os::GetAdapters(&list));
  for (const os::Adapter& a : list)
    if (a.name == net.HostInterface(adapter)) return a;
  ADD_FAILURE() << "adapter " << net.HostInterface(adapter) << " not listed";
  return {};
}

// Gives the adapter of this GUID a connection name, as Windows keeps it.
inline bool SetConnectionName(const std::string& guid, const char* name) {
  const std::string key =
      "SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\" + guid + "\\Connection";
  return os::RegSetString(os::kHkeyLocalMachine, key.c_str(), "Name", 0, name) == 0;
}

class AdapterNet : public ::testing::Test {
 protected:
  void SetUp() override {
    net_ = sim::OpenCameraNet();
    ASSERT_TRUE(net_);
  }
  int Add(const char* address, int prefix) {
    const int a = net_->AddAdapter(address, prefix);
    EXPECT_GE(a, 0) << net_->Error();
    return a;
  }
  std::unique_ptr<sim::CameraNet> net_;
};

}  // namespace setuptest
