// A camera of the simulator's "full" profile, whose user-interface port has
// the scripted lens adapter behind it, bound to the fake interface library
// with its description read; the SDK log open; the port's fixed waits
// recorded instead of slept, so that every poll finds what the adapter has
// queued without depending on the scheduler.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "camsdk/command_codes.h"
#include "description/description.h"
#include "fake_camera.h"
#include "open_log.h"
#include "sim/profile.h"
#include "user_interface/user_interface.h"

namespace camsdktest {

constexpr uint16_t kPort = 1;  // the adapter port's interface number

class PortCamera : public ::testing::Test {
 protected:
  PortCamera() {
    Waits().clear();
    camsdk::SetPortSleep([](uint32_t ms) { Waits().push_back(ms); });
    Reopen([](sim::LensAdapterScript&) {});
  }
  ~PortCamera() override { camsdk::SetPortSleep(nullptr); }

  // The camera opened anew with the adapter script that script makes.
  template <class Script>
  void Reopen(Script script) {
    camera_.reset();
    camera_ = std::make_unique<FakeCamera>([&](FakeControl& f) {
      ASSERT_TRUE(sim::NamedProfile("full", &f.profile));
      script(f.profile.adapter);
    });
    camsdk::strDescription d{};
    d.wSize = sizeof d;
    EXPECT_EQ(camsdk::GetCameraDescription(camera_->Handle(), &d), 0u);
    camera_->Control().callCount = 0;
    Waits().clear();
  }
  // Receive answers from now on carry count as their number of bytes.
  void AddCountRule(uint16_t count) {
    sim::TelegramRule rule;
    rule.fault = sim::TelegramFault::Count;
    rule.code = camsdk::cmd::USER_INTERFACE_RECEIVE_DATA;
    rule.count = 0;
    rule.value = count;
    rule.fieldAt = 6;
    camera_->AddRule(rule);
  }
  static std::vector<uint32_t>& Waits() {
    static std::vector<uint32_t> waits;
    return waits;
  }
  size_t Sleeps() const { return Waits().size(); }
  FakeCamera& Cam() { return *camera_; }
  const FakeCamera& Cam() const { return *camera_; }
  void* Handle() { return camera_->Handle(); }
  camsdk::strCamera& Record() { return camera_->Record(); }

  OpenLog log_;
  std::unique_ptr<FakeCamera> camera_;
};

}  // namespace camsdktest
