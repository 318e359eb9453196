// The library's code started around each test, with the camera list holding
// one camera (127.0.0.1, on the adapter 127.0.0.1) and the log file on, and
// a command channel for it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "api/library.h"
#include "cmd/olk_cmd_ch.h"
#include "core/camera_list.h"
#include "fakes.h"
#include "helper.h"
#include "os/net.h"

namespace gige2test {

class ChannelTest : public ::testing::Test {
 protected:
  static constexpr char kCameraIp[] = "127.0.0.1";
  static constexpr char kAdapterIp[] = "127.0.0.1";

  void SetUp() override {
    const std::string folder = OlkFolder();
    // Every class of line the channel writes, without prefixes.
    WriteBytes(folder + "/VX3_GigE_param.ini", "[Logging]\r\nLOGGING=0x0003004F\r\n");
    WriteBytes(folder + "/VX3_GigE2.log", "");
    InstallFakeTessel();
    ResetFakeSessions();
    gige2::LibraryAttach();
    ASSERT_NE(gige2::CameraTable(), nullptr);
    FakeCamera camera = StandardCamera(1);
    camera.ip = kCameraIp;
    camera.adapterIp = kAdapterIp;
    Tessel().cameras = {camera};
    std::vector<uint8_t> block(gige2::kDiscoveryBlockSize);
    WriteDiscoveryBlock(block.data(), Tessel().cameras);
    gige2::RefreshCameraList(block.data(), 1);
  }
  void TearDown() override { gige2::LibraryDetach(false); }

  static gige2::CommandChannelSetup Setup(uint32_t timeoutMs = 300) {
    gige2::CommandChannelSetup s;
    s.discoveryNr = 1;
    s.boardNr = 1;
    s.gevCameraNr = 1;
    s.adapterAddress = os::AddressFromString(kAdapterIp);
    s.localPort = 0;
    s.cameraPort = 1111;
    s.timeoutMs = timeoutMs;
    return s;
  }
  std::shared_ptr<gige2::COLK_CMD_CH> Channel(uint32_t timeoutMs = 300) {
    uint32_t result = 1;
    auto ch = std::make_shared<gige2::COLK_CMD_CH>(Setup(timeoutMs), &result);
    EXPECT_EQ(result, 0u);
    return ch;
  }

  static std::string LogText() { return ReadBytes(OlkFolder() + "/VX3_GigE2.log"); }
  // The log's lines from the first that holds from on.
  static std::vector<std::string> LogLinesFrom(const std::string& from) {
    std::vector<std::string> lines;
    std::istringstream in(LogText());
    std::string line;
    bool on = false;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.find(from) != std::string::npos) on = true;
      if (on) lines.push_back(line);
    }
    return lines;
  }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
  }
};

// A telegram of code with params (little-endian bytes) and room for the
// check byte, which the channel writes.
inline std::vector<uint8_t> Telegram(uint16_t code, const std::vector<uint8_t>& params = {}) {
  std::vector<uint8_t> t(params.size() + 5, 0);
  os::wire::PutLe16(t.data(), code);
  os::wire::PutLe16(t.data() + 2, static_cast<uint16_t>(t.size()));
  for (size_t i = 0; i < params.size(); ++i) t[4 + i] = params[i];
  return t;
}

}  // namespace gige2test
