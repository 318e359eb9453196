// The factory-IP reset against camsim cameras behind a veth adapter: the
// typed MAC's camera moved to 192.168.144.200 and confirmed, a second camera
// that keeps the confirmation from ever seeing one, an all-zero MAC, and
// "<< Back" while the confirmation passes run.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/camera_discovery.h"
#include "core/force_ip.h"
#include "core/tessel_port.h"
#include "os/net.h"
#include "os/testing.h"
#include "sim/camera.h"
#include "sim/gvcp.h"
#include "sim/topology.h"
#include "tool_fakes.h"

namespace {

using namespace linkbench;
using testing_fakes::NoWaits;
using testing_fakes::RecordingShell;
using Boxes = testing_fakes::RecordingBoxes;

// What the dialog showed; the sequence may run on a thread of its own.
class FakeView : public ForceIpView {
 public:
  void SetStatus(const std::string& text) override { Locked([&] { statuses.push_back(text); }); }
  void SetProgress(int percent) override { Locked([&] { progress = percent; }); }
  void EnableSet(bool on) override { Locked([&] { setEnabled = on; }); }
  void SetSetLabel(const std::string& text) override { Locked([&] { label = text; }); }
  void SetGroupText(const std::string&) override {}
  void SetMacPart(int, const std::string&) override {}
  void EnableMacParts(bool) override {}
  // Copies the text under the lock, so the caller's string stays valid while the sequence adds
  // further entries. Before the first status it is empty.
  std::string LastStatus() {
    std::string s;
    Locked([&] { s = statuses.empty() ? "" : statuses.back(); });
    return s;
  }
  // The mutex is not recursive: a function passed in here must not call another method that locks.
  template <class Fn>
  void Locked(Fn fn) {
    std::lock_guard<std::mutex> g(lock_);
    fn();
  }
  // The tests read these members without the lock only while no sequence is running, in the Back
  // test after the join. During a sequence use LastStatus.
  std::vector<std::string> statuses;
  // Starts at a value that is neither 0 nor 100, so an expected 0 proves that the progress was
  // really set.
  int progress = -1;
  bool setEnabled = false;
  std::string label;

 private:
  std::mutex lock_;
};

constexpr uint8_t kTargetMac[6] = {0x00, 0x08, 0x5E, 0x00, 0x04, 0x90};
// The bytes of kTargetMac as six typed parts, with a lower-case "5e" for 0x5E. Both must name the
// same MAC.
const std::array<std::string, 6> kTyped = {"00", "08", "5e", "00", "04", "90"};

class ForceIpNet : public testing::Test {
 protected:
  // The adapter has to exist before AddCamera, which attaches each camera to adapter 0. A failed
  // assertion here keeps the test body from running.
  void SetUp() override {
    ASSERT_EQ(net_.AddAdapter("192.168.144.1"), 0) << net_.Error();
    ASSERT_TRUE(tessel_.Bind());
  }
  // Returns null if the camera could not be added, so callers assert on the result. GoogleTest's
  // ASSERT macros need a void function, hence the EXPECT.
  sim::Camera* AddCamera(const char* ip, const uint8_t* mac) {
    sim::CameraConfig c;
    c.kind = sim::CameraKind::Gen2Usb3;
    c.model = "olk.cedar";
    c.ip = os::AddressFromString(ip);
    std::memcpy(c.mac, mac, 6);
    sim::Camera* cam = net_.AddCamera(0, c);
    EXPECT_NE(cam, nullptr) << net_.Error();
    return cam;
  }
  // Counts the force-IP requests that reached this camera, which lets a test prove that none was
  // sent.
  size_t ForceIps(sim::Camera* cam) { return cam->Log().Find([](const sim::LogEntry& e) {
      return e.kind == sim::LogKind::Request && e.command == sim::gvcp::kForceIpCmd;
    }).size(); }

  sim::Topology net_;
  BoundTessel tessel_;
  NoWaits clock_;
  CameraNetwork network_{clock_};
  Boxes boxes_;
  FakeView view_;
  uint8_t record_[256] = {};  // no camera was found
  // Declared last because it is built from the members above it. They are constructed earlier and
  // destroyed later than the dialog that uses them.
  ForceIpDialog dialog_{{tessel_, network_, clock_, boxes_}, view_, record_, false};
};

TEST_F(ForceIpNet, CameraAtAnUnusableAddressIsFoundAtTheFactoryAddress) {
  // Outside the adapter's 192.168.144 range, so the camera has to be addressed by its MAC.
  sim::Camera* cam = AddCamera("10.99.0.5", kTargetMac);
  ASSERT_NE(cam, nullptr);
  dialog_.OnInitDialog();
  for (int k = 0; k < 6; ++k) {
    // The sixth part is first typed as a single digit. Five full parts and a "9" must leave the
    // button disabled; only "90" enables it.
    dialog_.OnMacPartChanged(k, k == 5 ? "9" : kTyped[k]);
    EXPECT_EQ(view_.setEnabled, false) << k;
  }
  dialog_.OnMacPartChanged(5, "90");
  EXPECT_TRUE(view_.setEnabled);
  // False means that the dialog stays open, not that the reset failed; the outcome is read from
  // Succeeded().
  EXPECT_FALSE(dialog_.OnSetFactoryIp(kTyped));
  EXPECT_TRUE(dialog_.Succeeded());
  EXPECT_EQ(view_.LastStatus(), "Force camera IP address succeeded! Press 'Quit' ");
  EXPECT_EQ(view_.progress, 100);
  EXPECT_EQ(view_.label, "Quit");
  EXPECT_EQ(boxes_.Shown().size(), 1u);
  EXPECT_EQ(cam->CurrentIp(), os::AddressFromString("192.168.144.200"));
  EXPECT_TRUE(dialog_.OnSetFactoryIp(kTyped)) << "\"Quit\" closes with IDOK";
}

TEST_F(ForceIpNet, WithTwoCamerasConnectedTheResetFails) {
  ASSERT_NE(AddCamera("10.99.0.5", kTargetMac), nullptr);
  const uint8_t other[6] = {0x00, 0x08, 0x5E, 0x00, 0x04, 0x91};
  ASSERT_NE(AddCamera("192.168.144.20", other), nullptr);
  EXPECT_FALSE(dialog_.OnSetFactoryIp(kTyped));
  EXPECT_FALSE(dialog_.Succeeded());
  EXPECT_EQ(view_.LastStatus(), "Force camera IP address failed - please try again!");
  EXPECT_EQ(view_.progress, 0);
  // After a failure the button is enabled again so that the user can retry.
  EXPECT_TRUE(view_.setEnabled);
  EXPECT_TRUE(boxes_.Shown().empty());
}

TEST_F(ForceIpNet, AnAllZeroMacSendsNothing) {
  sim::Camera* cam = AddCamera("10.99.0.5", kTargetMac);
  ASSERT_NE(cam, nullptr);
  EXPECT_FALSE(dialog_.OnSetFactoryIp({"00", "00", "00", "00", "00", "00"}));
  // Compares the whole list, so no progress status may come before or after the message.
  EXPECT_EQ(view_.statuses, std::vector<std::string>{"Invalid MAC address - please try again!"});
  EXPECT_EQ(ForceIps(cam), 0u);
  EXPECT_TRUE(view_.setEnabled);
}

TEST_F(ForceIpNet, BackDuringThePassesCancelsAndReturns) {
  ASSERT_NE(AddCamera("10.99.0.5", kTargetMac), nullptr);
  // No camera here has this MAC, so the confirmation cannot succeed and the passes are still
  // running when Back is pressed.
  std::thread sequence([this] { EXPECT_FALSE(dialog_.OnSetFactoryIp({"00", "11", "22", "33", "44", "55"})); });
  // Only the beginning of the status is compared. Without this wait OnBack could come before the
  // sequence has started and return as if idle.
  EXPECT_TRUE(os::WaitUntil(
      [this] { return view_.LastStatus().rfind("Force to factory IP address in progress", 0) == 0; }, 30000));
  dialog_.OnBack();
  EXPECT_FALSE(dialog_.Busy()) << "acknowledged before Back returned";
  // Joined before the view is read again, as progress is read without the lock.
  sequence.join();
  EXPECT_EQ(view_.LastStatus(), "Canceled by user!");
  EXPECT_EQ(view_.progress, 0);
  dialog_.OnBack();  // idle: returns at once
}

}  // namespace
