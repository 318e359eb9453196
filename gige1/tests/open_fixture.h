// A first-generation camsim camera (or several) behind one veth adapter,
// the Gen1 stand-in installed (or not), the library attached with its log
// captured; Open and Close go through Open_Cam_Ext and Close_Cam, and what
// a case leaves open is closed after it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "camera_open.h"
#include "drivers/standin.h"
#include "drv_entry.h"
#include "library.h"
#include "library_state.h"
#include "nic_table.h"
#include "os/net.h"
#include "os/ui.h"
#include "sim/camera.h"
#include "sim/topology.h"
#include "support.h"

namespace gige1test {

using gige2::CameraHandle;
using gige1::Entry;
using gige1::OwnRecord;
using gige1::State;

struct BoxCall {
  std::string text, caption;
  uint32_t type = 0;
};

inline int RecordBox(void* context, uintptr_t, const char* text, const char* caption, uint32_t type) {
  static_cast<std::vector<BoxCall>*>(context)->push_back({text, caption, type});
  return 1;
}

// Cameras 10.10.1.10, .11, ... behind one adapter; the library attached
// with its log captured.
class Gen1Open : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(net_.AddAdapter("10.10.1.1"), 0) << net_.Error();
    for (int i = 0; i < Cameras(); ++i) {
      sim::CameraConfig c;
      c.kind = sim::CameraKind::Gen1;
      // GigE Vision 1.x: 8-byte stream headers, so that a payload of 1460
      // fits the adapter's MTU of 1500.
      c.versionMajor = 1;
      c.versionMinor = 2;
      c.model = "olk.QUAIL_TV";
      c.manufacturerInfo = "olk.quail CS";
      c.ip = os::AddressFromString(("10.10.1." + std::to_string(10 + i)).c_str());
      c.mac[5] = static_cast<uint8_t>(0x10 + i);
      Configure(&c);
      cams_.push_back(net_.AddCamera(0, c));
      ASSERT_NE(cams_.back(), nullptr) << net_.Error();
    }
    if (DriverInstalled()) {
      ASSERT_TRUE(drivers::Install(drivers::StandIn::Gen1, DriverVersion()));
    }
    os::SetMessageBoxHook(RecordBox, &boxes_);
    gige1::LibraryAttach();
    ASSERT_NE(State().view, nullptr);
    log_ = std::make_unique<LogCapture>();
  }
  void TearDown() override {
    for (CameraHandle& h : opened_)
      if (h) (void)gige1::CloseCam(&h);
    gige1::ClearNicTable();
    gige1::LibraryDetach(false);
    os::SetMessageBoxHook(nullptr, nullptr);
  }
  virtual int Cameras() const { return 1; }
  virtual void Configure(sim::CameraConfig*) const {}
  virtual bool DriverInstalled() const { return true; }
  virtual const char* DriverVersion() const { return nullptr; }

  uint32_t Open(uint32_t number, CameraHandle* h, uint32_t ip = 0) {
    gige2::OpenParams p{};
    p.dwOpenOptions[0] = ip;
    const uint32_t r = gige1::OpenCamExt(number, h, ip ? &p : nullptr);
    if (r == 0) opened_.push_back(*h);
    return r;
  }
  uint32_t Close(CameraHandle h) {
    for (CameraHandle& o : opened_)
      if (o == h) o = nullptr;
    return gige1::CloseCam(&h);
  }
  static bool Empty(const void* p, size_t size) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < size; ++i)
      if (b[i]) return false;
    return true;
  }
  static bool EntryEmpty(uint32_t n) { return Entry(n).ui64MAC == 0 && Entry(n).dwIP == 0 && !Entry(n).bOpened; }

  sim::Topology net_;
  std::vector<sim::Camera*> cams_;
  std::vector<BoxCall> boxes_;
  std::vector<CameraHandle> opened_;
  std::unique_ptr<LogCapture> log_;
};

}  // namespace gige1test
