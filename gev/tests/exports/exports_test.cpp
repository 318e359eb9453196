// The exports without a camera: camera numbers, closed slots, and opens that
// fail before or at the first command.
#include <gtest/gtest.h>

#include <functional>

#include "gev/olktessel.h"
#include "os/net.h"
#include "os/time.h"
#include "support/support.h"

namespace {

using gevtest::Connection;
using gevtest::LogSink;

// Every per-camera export, called for one camera number.
const std::vector<std::pair<const char*, std::function<uint32_t(uint8_t)>>>& PerCameraExports() {
  // Shared destinations for the calls below. Their content is never checked, since each call is
  // expected to be refused.
  static uint32_t u32[4];
  static uint8_t u8;
  static double d;
  static void* p;
  static gev::ChannelParameters cp;
  // Built on the first call and kept for the rest of the process, so the returned reference stays
  // valid. A new export that takes a camera number is covered by adding one row here.
  static const std::vector<std::pair<const char*, std::function<uint32_t(uint8_t)>>> exports = {
      {"GEVClose", [](uint8_t c) { return GEVClose(c); }},
      {"GEVClose_OLK", [](uint8_t c) { return GEVClose_OLK(c); }},
      {"debug_info", [](uint8_t c) { return debug_info(c); }},
      {"GEVGetMemorySize", [](uint8_t c) { return GEVGetMemorySize(c, u32); }},
      {"GEVSetMemorySize", [](uint8_t c) { return GEVSetMemorySize(c, 16); }},
      {"GEVGetPixelPtr", [](uint8_t c) { return GEVGetPixelPtr(c, 0, &p); }},
      {"GEVGetTimeOneTick", [](uint8_t c) { return GEVGetTimeOneTick(c, &d); }},
      {"GEVReadRegister", [](uint8_t c) { return GEVReadRegister(c, 0, 1, u32); }},
      {"GEVWriteRegister", [](uint8_t c) { return GEVWriteRegister(c, 0, 1, u32); }},
      {"GEVReadMemory", [](uint8_t c) { return GEVReadMemory(c, 0, 4, u32); }},
      {"GEVWriteMemory", [](uint8_t c) { return GEVWriteMemory(c, 0, 4, u32); }},
      {"GEVSetActionCommand", [](uint8_t c) { return GEVSetActionCommand(c, 1, 1, 1, 0); }},
      {"GEVGetChannelParameter", [](uint8_t c) { return GEVGetChannelParameter(c, &cp); }},
      {"GEVSetChannelParameter", [](uint8_t c) { return GEVSetChannelParameter(c, &cp); }},
      {"GEVGetReadWriteParameter", [](uint8_t c) { return GEVGetReadWriteParameter(c, u32, &u8); }},
      {"GEVSetReadWriteParameter", [](uint8_t c) { return GEVSetReadWriteParameter(c, 200, 3); }},
      {"GEVGetDetailedLog", [](uint8_t c) { return GEVGetDetailedLog(c, &u8); }},
      {"GEVSetDetailedLog", [](uint8_t c) { return GEVSetDetailedLog(c, 1); }},
  };
  return exports;
}

TEST(Slots, NumbersOutside1To32AndClosedSlotsAreRefused) {
  // 1, 17 and 32 are valid numbers of closed slots, while 0, 33 and 255 lie outside the range. The
  // caller gets the same error for both.
  for (auto& [name, call] : PerCameraExports())
    for (uint8_t camera : {0, 1, 17, 32, 33, 255}) EXPECT_EQ(call(camera), gev::GEV_ERR_NOT_OPEN) << name << " " << int(camera);
  gev::ConnectionRecord c = Connection("127.0.0.99");
  for (uint8_t camera : {0, 33, 255}) {
    EXPECT_EQ(GEVInit(camera, &c, nullptr, 0, 0), gev::GEV_ERR_NOT_OPEN);
    EXPECT_EQ(GEVInit_OLK(camera, &c, nullptr, 0, 0), gev::GEV_ERR_NOT_OPEN);
  }
  // The number is valid here, so the null connection is what decides the result; above, the
  // connection is usable and the number decides it.
  EXPECT_EQ(GEVInit(1, nullptr, nullptr, 0, 0), gev::GEV_STATUS_INVALID_PARAMETER);
}

TEST(Slots, IndexByIpOfAnUnknownAddressLeavesTheIndex) {
  // 77 is no valid slot number, so finding it unchanged shows that the failed lookup wrote
  // nothing.
  uint8_t index = 77;
  EXPECT_EQ(GEVGetIndexByIP(&index, os::AddressFromString("10.20.30.40")), gev::GEV_NO_INDEX);
  EXPECT_EQ(index, 77);
}

TEST(Open, ControlPortInUseFailsWithASocketError) {
  LogSink::Clear();
  // Holds the port until the end of the test, so that both open variants below run into it.
  const os::UniqueSocket taken(os::UdpSocket());
  ASSERT_TRUE(os::Bind(taken.get(), os::AddressFromString("127.0.0.1"), 47100));
  gev::ConnectionRecord c = Connection("127.0.0.5", "127.0.0.1", 47100);
  EXPECT_EQ(GEVInit_OLK(3, &c, LogSink::Get(), 0, 1), gev::GEV_ERR_SOCKET);
  EXPECT_TRUE(LogSink::Has(3, "[INFO] - Open control port."));
  // The address is printed as the number a little-endian machine reads from the bytes 7F 00 00 01,
  // that is 0x0100007F, without its leading zero.
  EXPECT_TRUE(LogSink::Has(3, "[ERROR] - INVALID_SOCKET - Create control port 47100 (0x100007f)."));
  // debug_info serves as a probe for the slot state: the failed open must not leave slot 3 open.
  EXPECT_EQ(debug_info(3), gev::GEV_ERR_NOT_OPEN);

  EXPECT_EQ(GEVInit(4, &c, LogSink::Get(), 0, 1), gev::GEV_ERR_SOCKET);
  EXPECT_TRUE(LogSink::Has(4, "[ERROR] - Create control port."));
  EXPECT_EQ(debug_info(4), gev::GEV_ERR_NOT_OPEN);
}

// Nobody answers at 127.0.0.9: the first command of the open fails after
// three attempts of 200 ms, the slot stays closed and its port is free. A
// silent socket there counts the attempts.
TEST(Open, SilentCameraFailsAtTheFirstCommandAndLeavesNothing) {
  const os::UniqueSocket silent(os::UdpSocket());
  ASSERT_TRUE(silent && os::Bind(silent.get(), os::AddressFromString("127.0.0.9"), 3956));
  // Without this the counting loop below would block once the queue is empty instead of ending.
  ASSERT_TRUE(os::SetNonBlocking(silent.get(), true));
  struct Case {
    uint8_t access;
    uint32_t expected;
    const char* line;
  } cases[] = {{1, gev::GEV_ERR_DEVICE_OPENED, "[INFO] - Device already opened."},
               {0, gev::GEV_ERR_TIMEOUT, "[ERROR] - ReadRegister[0x00000934] Status: C008"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(int(k.access));
    LogSink::Clear();
    gev::ConnectionRecord c = Connection("127.0.0.9", "127.0.0.1", 47111);
    const uint64_t start = os::GetTickCount64();
    EXPECT_EQ(GEVInit_OLK(6, &c, LogSink::Get(), 0, k.access), k.expected);
    const uint64_t took = os::GetTickCount64() - start;
    // Three attempts of 200 ms make 600 ms; the bound leaves 50 ms for timer inaccuracy.
    EXPECT_GE(took, 550u);
    int attempts = 0;
    uint8_t datagram[600];
    while (os::ReceiveFrom(silent.get(), datagram, sizeof datagram, nullptr, nullptr) > 0) ++attempts;
    EXPECT_EQ(attempts, 3);
    EXPECT_TRUE(LogSink::Has(6, k.line));
    EXPECT_TRUE(LogSink::Has(6, "[INFO] - Control channel port: 47111 (0x100007f)"));
    EXPECT_EQ(debug_info(6), gev::GEV_ERR_NOT_OPEN);
    // AdapterMask is merely a convenient 32-bit destination; the read is refused.
    EXPECT_EQ(GEVReadRegister(6, 0, 1, &c.AdapterMask), gev::GEV_ERR_NOT_OPEN);

    // The second case binds the same port again, so a socket left over from the first would make
    // it fail with a socket error.
    EXPECT_TRUE(gevtest::PortFree("127.0.0.1", 47111)) << "control socket left open";
    // The callback is forgotten with the slot.
    const size_t lines = LogSink::Of(6).size();
    // The slot is already closed, so the result is of no interest; what counts is that the call
    // adds no line to the sink.
    GEVClose_OLK(6);
    EXPECT_EQ(LogSink::Of(6).size(), lines);
  }
}

}  // namespace
