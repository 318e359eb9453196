// A camera record bound to the fake interface library as the open will bind
// one: the library loaded by name, its functions in the record's table, its
// camera opened, the record in the open-camera list.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "fake/fake_control.h"
#include "interface/interface_library.h"
#include "open_log.h"
#include "os/kernel.h"
#include "os/module.h"
#include "os/shm.h"
#include "record/camera_record.h"
#include "record/fill_camera.h"
#include "record/open_cameras.h"

namespace camsdktest {

class FakeCamera {
 public:
  // setup changes the control block before the camera is opened.
  template <class Setup>
  explicit FakeCamera(Setup setup) {
    mapping_.reset(os::CreateFileMapping(kFakeControlName, sizeof(FakeControl)));
    void* view = mapping_ ? os::MapViewOfFile(mapping_.get()) : nullptr;
    EXPECT_NE(view, nullptr);
    control_ = new (view) FakeControl{};
    setup(*control_);
    module_ = os::LoadLibrary("VX3_TestIf.dll");
    EXPECT_NE(module_, 0u) << os::GetLastError();
    record_ = std::make_unique<camsdk::strCamera>();
    camsdk::FillCamera(record_.get());
    Bind();
    camsdk::strAPIManager& m = record_->apiManager;
    EXPECT_EQ(m.functions.Open_Cam_Ext(0, &m.hIfCamera, nullptr), 0u);
    m.wCamState = camsdk::kCamStateOpened | camsdk::kCamStateInterfaceValid;
    camsdk::AddOpenCamera(record_.get());
    control_->callCount = 0;
  }
  FakeCamera() : FakeCamera([](FakeControl&) {}) {}
  ~FakeCamera() {
    camsdk::RemoveOpenCamera(record_.get());
    camsdk::strAPIManager& m = record_->apiManager;
    if (m.functions.Close_Cam) m.functions.Close_Cam(&m.hIfCamera);
    if (module_) os::FreeLibrary(module_);
    if (control_) os::UnmapViewOfFile(control_);
  }
  FakeCamera(const FakeCamera&) = delete;
  FakeCamera& operator=(const FakeCamera&) = delete;

  camsdk::strCamera& Record() { return *record_; }
  void* Handle() { return record_.get(); }
  FakeControl& Control() { return *control_; }

  // Control_Command returns result for the next count telegrams of code (0: any).
  void ChooseResult(uint16_t code, uint32_t result, uint32_t count = 1) {
    control_->results[control_->resultCount++] = FakeResult{code, 0, count, result};
  }
  void AddRule(const sim::TelegramRule& rule) { control_->rules[control_->ruleCount++] = rule; }

  // The calls the fake got, in order.
  std::vector<FakeCall> Calls() const {
    return std::vector<FakeCall>(control_->calls, control_->calls + std::min(control_->callCount, kFakeMaxCalls));
  }
  // How often the interface function of ordinal was called.
  size_t CallsTo(uint16_t ordinal) const {
    size_t n = 0;
    for (const FakeCall& c : Calls()) n += c.ordinal == ordinal;
    return n;
  }
  // The command time-outs given to Set_Timeouts, in order.
  std::vector<uint64_t> CommandTimeouts() const {
    std::vector<uint64_t> ms;
    for (const FakeCall& c : Calls())
      if (c.ordinal == gige2::kOrdSetTimeouts) ms.push_back(c.args[1]);
    return ms;
  }
  // The codes of the telegrams that reached Control_Command, in order.
  std::vector<uint16_t> Telegrams() const {
    std::vector<uint16_t> codes;
    for (const FakeCall& c : Calls())
      if (c.ordinal == gige2::kOrdControlCommand) codes.push_back(c.code);
    return codes;
  }

 private:
  void Bind() {
    camsdk::strInterfaceFunctions& f = record_->apiManager.functions;
    camsdk::BindInterfaceFunctions(module_, &f);
    EXPECT_TRUE(f.Open_Cam && f.Close_Cam && f.Set_Image_Buffer && f.Cancel_Images && f.Get_Image_Queued &&
                f.Get_Pending_Buffer && f.Check_Device_Availability && f.Get_Generation_Count &&
                f.Set_Transfer_Parameters && f.Get_Transfer_Parameters && f.Control_Command && f.Get_Camera_Error &&
                f.Set_Timeouts && f.Set_Image_Parameters && f.Open_Cam_Ext && f.Set_Image_Transfer_Mode &&
                f.Get_Image_Transfer_Mode && f.Set_SoftROI_Parameters);
  }

  os::UniqueHandle mapping_;
  FakeControl* control_ = nullptr;
  os::Handle module_ = 0;
  std::unique_ptr<camsdk::strCamera> record_;
};

}  // namespace camsdktest
