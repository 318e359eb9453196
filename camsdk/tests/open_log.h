// The process's SDK log (vx3_cam.log) open for one scope of a test that links
// the SDK's modules; Text() is what it wrote after its start block.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "helper.h"
#include "log/sdk_log.h"

namespace camsdktest {

class OpenLog {
 public:
  OpenLog() {
    Write(Olk() / "vx3_cam.log", "");
    camsdk::TheLog().Setup("vx3_cam");
    EXPECT_TRUE(camsdk::TheLog().IsOpen());
    start_ = Read(Olk() / "vx3_cam.log").size();
  }
  ~OpenLog() { camsdk::TheLog().Close(); }
  OpenLog(const OpenLog&) = delete;
  OpenLog& operator=(const OpenLog&) = delete;
  std::string Text() const { return Read(Olk() / "vx3_cam.log").substr(start_); }
  bool Has(const std::string& text) const { return Text().find(text) != std::string::npos; }

 private:
  size_t start_ = 0;
};

}  // namespace camsdktest
