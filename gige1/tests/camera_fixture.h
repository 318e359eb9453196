// One first-generation camsim camera behind a veth adapter, opened the way
// the library's core routines leave an opened camera: the adapter table and
// sockets, the command mutex, the camera's record filled from its
// acknowledge and the device entry from the record.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "command_channel.h"
#include "device_support.h"
#include "drv_entry.h"
#include "library.h"
#include "library_state.h"
#include "nic_table.h"
#include "os/net.h"
#include "sim/camera.h"
#include "sim/topology.h"
#include "support.h"

namespace gige1test {

class OpenedGen1Camera : public ::testing::Test {
 protected:
  static constexpr char kCameraIp[] = "10.10.1.10";
  static constexpr uint32_t kCommandTimeoutMs = 400;

  void SetUp() override {
    ASSERT_EQ(net_.AddAdapter("10.10.1.1"), 0) << net_.Error();
    sim::CameraConfig c;
    c.kind = sim::CameraKind::Gen1;
    c.model = "olk.QUAIL_TV";
    c.manufacturerInfo = "olk.quail CS";  // knows the command time-out telegram
    c.ip = os::AddressFromString(kCameraIp);
    c.mac[5] = 0x10;
    ConfigureCamera(&c);
    cam_ = net_.AddCamera(0, c);
    ASSERT_NE(cam_, nullptr) << net_.Error();
    gige1::LibraryAttach();
    ASSERT_NE(gige1::State().view, nullptr);
    log_ = std::make_unique<LogCapture>();
    ASSERT_EQ(gige1::UDP_WINSOCK_InitNICs(0), 0u);
    ASSERT_EQ(gige1::Nics().count, 1u);
    ASSERT_EQ(gige1::DLL_SUPPORT_InitSockets(0), 0u);
    ASSERT_EQ(gige1::CreateCommandMutex(), 0u);
    record_ = gige1::OwnRecord(0);
    ASSERT_NE(record_, nullptr);
    const Ack ack = MakeAck(0x000B4F000010, os::NetToHost32(c.ip), 0, "olk.QUAIL_TV");
    ASSERT_EQ(gige1::DLL_SUPPORT_SetSharedDevList(record_, ack.data(), 0), 0u);
    gige1::DrvEntry& e = gige1::Entry(0);
    e.bOpened = 1;
    e.pHandle = gige1::HandleOf(record_);
    e.dwDeviceNum = record_->dwDeviceNum;
    e.ui64MAC = record_->ui64MAC;
    e.dwIP = record_->dwIP;
    e.dwMask = record_->dwMask;
    e.byNIC = record_->byNIC;
    e.dwCommandTimeout = kCommandTimeoutMs;
    handle_ = e.pHandle;
  }
  void TearDown() override {
    gige1::Entry(0) = gige1::DrvEntry{};
    gige1::ClearNicTable();
    gige1::LibraryDetach(false);
  }
  virtual void ConfigureCamera(sim::CameraConfig*) {}

  // The telegrams of one code the camera received, once n of them came.
  std::vector<sim::LogEntry> Telegrams(uint16_t code, size_t n) const {
    auto match = [code](const sim::LogEntry& e) { return e.kind == sim::LogKind::Telegram && e.command == code; };
    EXPECT_TRUE(cam_->Log().WaitFor(match, 10000, n));
    return cam_->Log().Find(match);
  }

  sim::Topology net_;
  sim::Camera* cam_ = nullptr;
  std::unique_ptr<LogCapture> log_;
  gige1::SharedDevRecord* record_ = nullptr;
  gige2::CameraHandle handle_ = nullptr;
};

// A telegram of code and size with the given parameter bytes from offset 4
// (the check byte left 0).
inline std::vector<uint8_t> Telegram(uint16_t code, uint16_t size, std::vector<uint8_t> params = {}) {
  std::vector<uint8_t> t(size, 0);
  t[0] = static_cast<uint8_t>(code);
  t[1] = static_cast<uint8_t>(code >> 8);
  t[2] = static_cast<uint8_t>(size);
  t[3] = static_cast<uint8_t>(size >> 8);
  for (size_t i = 0; i < params.size() && 4 + i < t.size(); ++i) t[4 + i] = params[i];
  return t;
}

}  // namespace gige1test
