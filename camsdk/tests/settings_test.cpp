// The SDK's settings file: the switches of "Init" and the interfaces of
// "Disabled", with the lines a disabled interface logs.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "config/sdk_options.h"
#include "helper.h"
#include "log/sdk_log.h"

namespace {

using namespace camsdktest;

// Each row pairs the text of a settings file with the options it must give. List disabled in
// ascending order, because the expected log lines are built from it in that order.
struct Case {
  const char* name;
  const char* ini;  // null: no settings file
  std::vector<int> disabled;
  uint8_t adjustTime, hotPixelOff, noiseOff;
};

// FirstAndLastOff writes 11 before 1 and adds a 12. It expects {1, 11}, so the log goes by
// interface number and 12 has no effect.
const Case kCases[] = {
    {"NoFile", nullptr, {}, 0, 0, 0},
    {"InterfaceOff", "[Disabled]\r\n5=0\r\n", {5}, 0, 0, 0},
    {"InterfaceOn", "[Disabled]\r\n5=1\r\n", {}, 0, 0, 0},
    {"EmptyValue", "[Disabled]\r\n5=\r\n", {}, 0, 0, 0},
    {"NotANumberReadsAsZero", "[disabled]\r\n5=x\r\n", {5}, 0, 0, 0},
    {"FirstAndLastOff", "[Disabled]\r\n11=0\r\n1=0\r\n12=0\r\n", {1, 11}, 0, 0, 0},
    {"AdjustTimeYes", "[Init]\r\nAdjustTime=yes\r\n", {}, 1, 0, 0},
    {"AdjustTimeTwo", "[Init]\r\nAdjustTime=2\r\n", {}, 0, 0, 0},
    {"FiltersOff", "[init]\r\ndisablehotpixelfilter=On\r\nDisableNoiseFilter=TRUE\r\n", {}, 0, 1, 1},
    {"FiltersOn", "[Init]\r\nDisableHotPixelFilter=off\r\nDisableNoiseFilter=0\r\n", {}, 0, 0, 0},
};

// The index is the interface number. Entry 0 is only a filler, since the numbers start at 1.
const char* const kLibraries[] = {"",        "VX3_1394",   "VX3_CL_MTX", "VX3_GENICAM", "VX3_CL_NAT", "VX3_GigE",
                                  "VX3_USB", "VX3_CL_ME4", "VX3_USB3",   "VX3_WLAN",    "VX3_CL_SER", "VX3_CLHS"};

class SdkIni : public ::testing::TestWithParam<Case> {};

TEST_P(SdkIni, Options) {
  const Case& c = GetParam();
  if (c.ini) Write(Olk() / "vx3_cam.ini", c.ini);
  Write(Olk() / "vx3_cam.log", "");
  camsdk::SdkLog log;
  log.Setup("vx3_cam");
  camsdk::SdkOptions options;
  // Starting from 1 makes an expected 0 prove that ReadSdkIni wrote the switch, even when there is
  // no file.
  options.adjustTime = options.disableHotPixelFilter = options.disableNoiseFilter = 1;
  camsdk::ReadSdkIni(&options, log);
  log.Close();

  for (int n = 1; n <= 11; ++n) {
    const bool off = std::find(c.disabled.begin(), c.disabled.end(), n) != c.disabled.end();
    // An enabled interface holds its own number, not 1, so interface 5 reads 5 when on and 0 when
    // off.
    EXPECT_EQ(options.interfaceEnable[n], off ? 0 : n) << n;
  }
  EXPECT_EQ(options.adjustTime, c.adjustTime);
  EXPECT_EQ(options.disableHotPixelFilter, c.hotPixelOff);
  EXPECT_EQ(options.disableNoiseFilter, c.noiseOff);

  const std::string time = R"(\d\d:\d\d:\d\d\.\d{3} \d\d\.\d\d\.\d{4}\r\n)";
  std::string lines;
  // With nothing disabled the pattern stays empty, so the test then demands that no entry at all
  // follows the log's header.
  if (!c.disabled.empty()) {
    lines = time + R"(\*\*\* Reading vx3_cam\.ini \*{42}\r\n)";
    for (int n : c.disabled)
      lines += time + R"(\*\*\* Interface )" + kLibraries[n] + R"( is disabled \(See vx3_cam\.ini\)! \*\*\*\r\n)";
    lines += time + R"(\*\*\* Ready reading vx3_cam\.ini \*{36}\r\n\r\n)";
  }
  const std::string file = Read(Olk() / "vx3_cam.log");
  // Skips the header: from "(32bit)" to the next blank line, then 4 characters past its two line
  // ends.
  const std::string entries = file.substr(file.find("\r\n\r\n", file.find("(32bit)")) + 4);
  EXPECT_TRUE(std::regex_match(entries, std::regex(lines))) << entries;
}

INSTANTIATE_TEST_SUITE_P(Files, SdkIni, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
