// Two processes with cameras open through the real libraries of bin/
// (VX3_GigE, VX3_GigE2, OLKTesselLib): both see one camera list (VX3_GigE2's
// shared mapping) and one device table (OLKTesselLib's shared section), so
// neither opens the other's camera, and a camera the other closed is free,
// also when the other ended with it open.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gev/olktessel.h"
#include "programs.h"
#include "sim/camera_net.h"

namespace {

using gigetest::OpenByAddress;

// Two cameras behind an adapter, the machine as an installation leaves it,
// VX3_GigE loaded.
class SharedState : public ::testing::Test {
 protected:
  static constexpr const char* kMine = "10.10.1.10";
  static constexpr const char* kTheirs = "10.10.1.11";

  void SetUp() override {
    ASSERT_EQ(net_->AddAdapter("10.10.1.1"), 0) << net_->Error();
    for (const char* address : {kMine, kTheirs}) {
      sim::CameraConfig cfg;
      cfg.ip = os::AddressFromString(address);
      cfg.mac[5] = static_cast<uint8_t>(os::NetToHost32(cfg.ip));
      cfg.serialNumber = 4700 + cfg.mac[5];
      cfg.serialText = std::to_string(cfg.serialNumber);
      ASSERT_NE(net_->AddCamera(0, cfg), nullptr) << net_->Error();
    }
    ASSERT_EQ(gigetest::RunProgram("demo_machine", {}), 0u);
    ASSERT_EQ(library_.Load(), gige::InterfaceLibrary::LoadResult::Complete);
  }
  void TearDown() override {
    for (gige2::CameraHandle* h : {&mine, &theirs})
      if (*h) Api().Close_Cam(h);
    library_.Free();
  }
  const gige::EntryPoints& Api() const { return library_.Entries(); }

  gige2::CameraHandle mine = nullptr, theirs = nullptr;

 private:
  std::unique_ptr<sim::CameraNet> net_ = sim::OpenCameraNet();
  gige::InterfaceLibrary library_{"VX3_GigE.dll"};
};

TEST_F(SharedState, TwoProcessesWithCamerasOpenShareTheCameraListAndTheDeviceTable) {
  ASSERT_EQ(OpenByAddress(Api(), 0, kMine, &mine), 0u);
  const std::string prefix = "gigetest.shared." + std::to_string(os::GetCurrentProcessId());
  const os::UniqueHandle ready(os::CreateEvent(true, false, (prefix + ".ready").c_str()));
  const os::UniqueHandle done(os::CreateEvent(true, false, (prefix + ".done").c_str()));
  const os::UniqueHandle peer(os::StartTestProgram(gigetest::BinFolder() + "/gige_open_peer",
                                                   {kTheirs, kMine, prefix + ".ready", prefix + ".done"}));
  ASSERT_TRUE(peer);
  const os::Handle readyOrEnded[2] = {ready.get(), peer.get()};
  uint32_t code = 0xFFFF;
  if (os::WaitForMultipleObjects(2, readyOrEnded, 60000) != os::kWaitObject0) {
    os::GetExitCodeProcess(peer.get(), &code);
    FAIL() << "the peer ended (or hangs) before it was ready: " << code;
  }

  // Both cameras have an open slot in the one device table, whichever
  // process opened them.
  uint8_t slots[2] = {0xFF, 0xFF};
  for (int i = 0; i < 2; ++i) {
    const char* address = i == 0 ? kMine : kTheirs;
    SCOPED_TRACE(address);
    ASSERT_NE(GEVGetIndexByIP(&slots[i], os::AddressFromString(address)), gev::GEV_NO_INDEX);
    EXPECT_EQ(debug_info(static_cast<uint8_t>(slots[i] + 1)), 0u);
  }
  EXPECT_NE(slots[0], slots[1]);
  // The peer's camera is held in the one camera list: VX3_GigE2 refuses it,
  // and so does VX3_GigE1, which answers last.
  EXPECT_NE(OpenByAddress(Api(), 1, kTheirs, &theirs), 0u);
  EXPECT_EQ(theirs, nullptr);

  os::SetEvent(done.get());
  ASSERT_EQ(os::WaitForSingleObject(peer.get(), 60000), os::kWaitObject0);
  os::GetExitCodeProcess(peer.get(), &code);
  EXPECT_EQ(code, 0u) << "the step of the peer that failed";
  // Closed there, free here.
  EXPECT_EQ(OpenByAddress(Api(), 1, kTheirs, &theirs), 0u);
}

// The libraries' detach at the process's end closes the camera (under Wine
// it waits in vain for the threads that the process's end has stopped).
TEST_F(SharedState, AProcessThatEndsWithItsCameraOpenLeavesItFree) {
  EXPECT_EQ(gigetest::RunProgram("gige_open_peer", {kTheirs}), 0u) << "the peer's exit code";
  EXPECT_EQ(OpenByAddress(Api(), 0, kTheirs, &theirs), 0u);
}

}  // namespace
