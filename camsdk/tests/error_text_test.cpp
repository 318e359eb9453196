// Error texts: the line of every kind of code, the tables' edges and the
// buffer rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "text/error_text.h"

namespace {

struct Case {
  const char* name;
  uint32_t code;
  // The length told to the function, not that of the real buffer, which is 256 bytes in every
  // case.
  uint32_t length;
  const char* text;  // null: the buffer stays untouched
};

// In 0x80322007 the leading 8 marks an error (C a warning), 0x32 is the device, the digit 2 the
// driver layer and 007 the number. A leading A with device 0 takes its text from the common table,
// whatever the layer. Number zero gives OK even with device and layer set, as in 0x80322000. A
// line of 50 characters needs a length of 51 for its terminator; in 50 the short notice replaces
// it, and below 40 nothing is written, not even OK.
constexpr Case kCases[] = {
    {"GigEIoFailure", 0x80322007, 100, "Driver error 80322007 at device 'GigE driver': I/O operation failed."},
    {"FirmwareWithoutDevice", 0x80001020, 100,
     "Firmware error 80001020 at device 'Unknown device': Command/data not supported by this hardware."},
    {"HandleInvalid", 0xA00A3002, 100, "SDK DLL error a00a3002 at device 'camera sdk dll': Handle is invalid."},
    {"NumberWithoutText", 0x80002003, 100, "Driver error 80002003 at device 'Unknown device': "},
    {"CommonUnderDriver", 0xA0002019, 100, "Driver error a0002019 at device 'Unknown device': Read file failed"},
    {"CommonUnderUndefinedLayer", 0xA0000001, 100,
     "Undefined layer error a0000001 at device 'Unknown device': Function call with wrong parameter."},
    {"SdkErrorBeyondTable", 0x800A3025, 100,
     "SDK DLL error 800a3025 at device 'camera sdk dll': Error code out of range."},
    {"DriverWarningOne", 0xC0322001, 100, "Driver warning c0322001 at device 'GigE driver': Error code out of range."},
    {"FirmwareWarningLast", 0xC0051005, 100,
     "Firmware warning c0051005 at device 'VX3 Main FPGA': App must reload cam.descriptor as it changed."},
    {"FirmwareWarningBeyond", 0xC0051006, 100,
     "Firmware warning c0051006 at device 'VX3 Main FPGA': Error code out of range."},
    {"FirmwareErrorLast", 0x800E10A0, 100, "Firmware error 800e10a0 at device 'VX3 GigE board': Sync PLL not locked."},
    {"FirmwareErrorBeyond", 0x800E10A1, 100,
     "Firmware error 800e10a1 at device 'VX3 GigE board': Error code out of range."},
    {"MisspellingKept", 0x80001005, 100, "Firmware error 80001005 at device 'Unknown device': Data is inkonsistent."},
    {"SdkWarningLast", 0xC00A3011, 100, "SDK DLL warning c00a3011 at device 'camera sdk dll': Files already exist"},
    {"SdkWarningBeyond", 0xC00A3012, 100,
     "SDK DLL warning c00a3012 at device 'camera sdk dll': Error code out of range."},
    {"ApplicationWarningLast", 0xC0124003, 100,
     "Application warning c0124003 at device 'SDK Application': Memory recorder buffer is wrapped."},
    {"ApplicationWarningBeyond", 0xC0124004, 100,
     "Application warning c0124004 at device 'SDK Application': Error code out of range."},
    {"OlderDriverFamilyDevice", 0x800B2007, 100, "Driver error 800b2007 at device 'Unknown device': I/O operation failed."},
    {"UndefinedLayer", 0x80005001, 100, "Undefined layer error 80005001 at device 'Unknown device': No error text available!"},
    {"Success", 0, 40, "OK."},
    {"NumberZero", 0x80322000, 40, "OK."},
    {"BufferOf39", 0xA00A3002, 39, nullptr},
    {"BufferOf39ForSuccess", 0, 39, nullptr},
    {"BufferOf40", 0xA00A3002, 40, "Error buffer too short. err: a00a3002"},
    {"LineOf50In50", 0x80002003, 50, "Error buffer too short. err: 80002003"},
    {"LineOf50In51", 0x80002003, 51, "Driver error 80002003 at device 'Unknown device': "},
};

class ErrorText : public ::testing::TestWithParam<Case> {};

TEST_P(ErrorText, Line) {
  const Case& c = GetParam();
  char buffer[256];
  // The fill leaves the last byte free for the terminator, so an untouched buffer reads as a
  // string of 255 number signs.
  std::memset(buffer, '#', sizeof buffer - 1);
  buffer[sizeof buffer - 1] = '\0';
  camsdk::WriteErrorText(c.code, buffer, c.length);
  // The string ends at the first terminator, so this also checks that one was written directly
  // behind the text. For a null text, the whole fill must still be there.
  EXPECT_EQ(std::string(buffer), c.text ? std::string(c.text) : std::string(sizeof buffer - 1, '#'));
}

INSTANTIATE_TEST_SUITE_P(Codes, ErrorText, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// There is nothing to compare: the test passes if the call returns without writing through the
// null pointer.
TEST(ErrorTextBuffer, NullTextIsLeftAlone) { camsdk::WriteErrorText(0xA00A3002, nullptr, 100); }

}  // namespace
