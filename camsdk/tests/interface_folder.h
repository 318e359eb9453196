// The interface folder of the tests (fake interface libraries under the
// interface table's names) as the SDK folder, a fresh camera record, the
// fake's control block, the log and the message boxes; every interface
// library is unloaded and the open state reset at the end.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "camsdk/camera_api.h"
#include "fake/fake_control.h"
#include "interface/interface_library.h"
#include "open/open_camera.h"
#include "open_log.h"
#include "os/file.h"
#include "os/module.h"
#include "os/shm.h"
#include "os/testing.h"
#include "record/camera_record.h"
#include "record/fill_camera.h"

namespace camsdktest {

inline int g_anchor;
inline std::string ProgramFolder() { return os::ModuleFolderOf(&g_anchor); }
// With the separator of the program's folder.
inline std::string InterfaceFolder() {
  const std::string program = ProgramFolder();
  return program + (program.find('\\') != std::string::npos ? "\\" : "/") + "camsdk_interfaces";
}
inline std::string File(const char* name) { return os::LibraryFileName((std::string(name) + ".dll").c_str()); }

class Interfaces : public ::testing::Test {
 protected:
  Interfaces() {
    camsdk::SetSdkFolder(os::NativePath(InterfaceFolder().c_str()));
    mapping_.reset(os::CreateFileMapping(kFakeControlName, sizeof(FakeControl)));
    void* view = mapping_ ? os::MapViewOfFile(mapping_.get()) : nullptr;
    EXPECT_NE(view, nullptr);
    control_ = new (view) FakeControl{};
    record_ = std::make_unique<camsdk::strCamera>();
    camsdk::FillCamera(record_.get());
  }
  ~Interfaces() override {
    camsdk::ResetOpenState();
    camsdk::ResetInterfaceLibraries();
    if (control_) os::UnmapViewOfFile(control_);
  }

  int Bind(int number, const OpenRecord* open = nullptr) {
    return camsdk::BindInterfaceLibrary(record_.get(), number, open);
  }
  camsdk::strAPIManager& Manager() { return record_->apiManager; }
  // The file the bound Open_Cam lies in, by its last part.
  std::string BoundFile() {
    const std::string path = os::ModulePathOf(reinterpret_cast<const void*>(Manager().functions.Open_Cam));
    return path.substr(path.find_last_of("/\\") + 1);
  }
  // How often the fake was called with ordinal.
  int CallsOf(uint16_t ordinal) const {
    int n = 0;
    for (uint32_t i = 0; i < std::min(control_->callCount, kFakeMaxCalls); ++i) n += control_->calls[i].ordinal == ordinal;
    return n;
  }

  OpenLog log_;
  os::MessageBoxRecorder boxes_;
  os::UniqueHandle mapping_;
  FakeControl* control_ = nullptr;
  std::unique_ptr<camsdk::strCamera> record_;
};

}  // namespace camsdktest
