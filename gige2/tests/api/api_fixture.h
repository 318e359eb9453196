// The library's code linked into the test binary, started and stopped around
// each test, with OLKTesselLib and the camera sessions replaced by fakes.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/library.h"
#include "api/session_table.h"
#include "common/interface_api.h"
#include "core/camera_list.h"
#include "fakes.h"
#include "os/kernel.h"
#include "os/module.h"
#include "os/net.h"
#include "os/testing.h"

namespace gige2test {

class ApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallFakeTessel();
    ResetFakeSessions();
    gige2::LibraryAttach();
    ASSERT_NE(gige2::CameraTable(), nullptr);
  }
  void TearDown() override { gige2::LibraryDetach(false); }

  static void Discover(std::vector<FakeCamera> cameras) {
    Tessel().cameras = std::move(cameras);
  }
  static std::vector<FakeCamera> Standard(int count) {
    std::vector<FakeCamera> v;
    for (int n = 1; n <= count; ++n) v.push_back(StandardCamera(n));
    return v;
  }
  static gige2::CameraHandle Open(uint32_t number) {
    gige2::CameraHandle h = nullptr;
    EXPECT_EQ(Open_Cam(number, &h), 0u) << number;
    return h;
  }
  // The shared block as bytes, read at the offsets the format gives.
  static uint8_t* Raw() { return reinterpret_cast<uint8_t*>(gige2::CameraTable()); }
  static uint32_t Raw32(size_t offset) {
    uint32_t v;
    std::memcpy(&v, Raw() + offset, 4);
    return v;
  }
  static void SetRaw32(size_t offset, uint32_t v) { std::memcpy(Raw() + offset, &v, 4); }
  static uint32_t Ip(const char* dotted) { return os::AddressFromString(dotted); }
};

// Starts one of the test programs beside the test binary; returns its
// handle (empty on failure).
inline os::UniqueHandle StartProgram(const char* program, const std::vector<std::string>& args,
                                     uint32_t* processId = nullptr) {
  static int anchor;
  std::string path = os::ModuleFolderOf(&anchor) + "/" + program;
#if defined(_WIN32)
  path += ".exe";
#endif
  return os::UniqueHandle(os::StartTestProgram(path, args, processId));
}

// Runs a test program to its end: its exit code, 0xFFFFFFFF when it hangs.
inline uint32_t RunProgram(const char* program, const std::vector<std::string>& args,
                           uint32_t timeoutMs = 20000) {
  const os::UniqueHandle p = StartProgram(program, args);
  return p ? os::WaitTestProgram(p.get(), timeoutMs) : 0xFFFFFFFEu;
}

inline std::string Hex(uint64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
  return buf;
}

}  // namespace gige2test
