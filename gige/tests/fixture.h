// The dispatcher loaded by name as its callers load it, in a folder that
// holds the test doubles of the generation libraries that a case wants (or
// none); the doubles are driven and watched through their control block.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/ini_document.h"
#include "common/param_file.h"
#include "double/double_control.h"
#include "interface_library.h"
#include "os/shm.h"

namespace gigetest {

using gige2::CameraHandle;

inline CameraHandle H(uintptr_t value) { return reinterpret_cast<CameraHandle>(value); }
inline uint64_t A(const void* address) { return reinterpret_cast<uintptr_t>(address); }

class DispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Made before the dispatcher loads a double, so that it outlives them.
    mapping_ = os::CreateFileMapping(kControlName, sizeof(DoubleControl));
    ASSERT_NE(mapping_, 0u);
    control_ = static_cast<DoubleControl*>(os::MapViewOfFile(mapping_));
    ASSERT_NE(control_, nullptr);
    ASSERT_EQ(dispatcher_.Load(), gige::InterfaceLibrary::LoadResult::Complete);
  }

  void TearDown() override {
    dispatcher_.Free();
    if (control_) os::UnmapViewOfFile(control_);
    if (mapping_) os::CloseHandle(mapping_);
  }

  const gige::EntryPoints& Api() const { return dispatcher_.Entries(); }
  DoubleLibrary& Gen1() { return control_->library[kGen1]; }
  DoubleLibrary& Gen2() { return control_->library[kGen2]; }

  // The number of calls the doubles recorded so far, and the calls since.
  uint32_t Mark() const { return control_->callCount; }
  std::vector<DoubleCall> CallsSince(uint32_t mark) const {
    const uint32_t end = std::min(control_->callCount, kMaxCalls);
    return mark < end ? std::vector<DoubleCall>(control_->calls + mark, control_->calls + end)
                      : std::vector<DoubleCall>{};
  }

  // Opens number through the dispatcher, expecting success; the handle.
  CameraHandle Open(uint32_t number) {
    CameraHandle handle = nullptr;
    EXPECT_EQ(Api().Open_Cam_Ext(number, &handle, nullptr), 0u) << "camera " << number;
    return handle;
  }

  // Writes LOADGIGE1 into GIGECONTROL of the parameter file.
  static void WriteLoadGige1(const std::string& value) {
    std::string path;
    ASSERT_TRUE(gige2::GetIniFilePath(&path));
    gige2::IniDocument doc;
    doc.SetValue(gige2::kSectionGigeControl, gige2::kKeyLoadGige1, value);
    ASSERT_TRUE(doc.Save(path));
  }

  gige::InterfaceLibrary dispatcher_{"VX3_GigE.dll"};
  os::Handle mapping_ = 0;
  DoubleControl* control_ = nullptr;
};

}  // namespace gigetest
