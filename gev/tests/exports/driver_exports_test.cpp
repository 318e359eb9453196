// The exports of the filter-driver access and the image ring on an open
// slot: the driver-absent path with its lines, the bind request the library
// sends, the ring settings and the refusals.
#include <gtest/gtest.h>

#include <functional>

#include "drivers/standin.h"
#include "gev/olktessel.h"
#include "support/camera_fixture.h"

namespace {

using gevtest::CameraTest;
using gevtest::LogSink;

// The camera's lines of the driver exports (the heartbeat thread logs beside them).
std::vector<std::string> DriverLines(uint64_t camera) {
  // The lines keep the order in which they were logged, so a test can compare the whole vector and
  // notice a missing, extra or swapped line as well as a wrong text.
  std::vector<std::string> out;
  for (const std::string& l : LogSink::Of(camera))
    if (l.find("FilterDriver") != std::string::npos) out.push_back(l);
  return out;
}

// Both init variants end their failure with this line, and it carries the name without the _OLK
// suffix in either case. Only the line before it tells the two drivers apart.
constexpr char kCheckLine[] =
    "[INFO] - GEVInitFilterDriver: Check if driver is installed or you don't have administrator privileges.";

TEST_F(CameraTest, DriverAbsentFailsTheInitWithBothLines) {
  StartCamera("10.10.9.30");
  ASSERT_EQ(Open(1, "10.10.9.30"), 0u);
  LogSink::Clear();
  // Starting at 7 makes the zeros below meaningful: the failing version query has to write both
  // outputs itself.
  uint8_t major = 7, minor = 7;
  EXPECT_EQ(GEVGetFilterDriverVersion(1, &major, &minor, 0), gev::GEV_ERR_DRIVER_NOT_OPEN);
  EXPECT_EQ(major, 0);
  EXPECT_EQ(minor, 0);
  EXPECT_EQ(DriverLines(1), std::vector<std::string>{"[INFO] - GEVGetFilterDriverVersion: zorbGEVFilter driver is not "
                                                      "open. Open driver with GEVInitFilterDriver function."});
  LogSink::Clear();
  EXPECT_EQ(GEVInitFilterDriver_OLK(1, 0, 0), gev::GEV_ERR_DRIVER_NOT_OPEN);
  EXPECT_EQ(DriverLines(1),
            (std::vector<std::string>{"[INFO] - GEVInitFilterDriver: Can't open OLKGigE driver..", kCheckLine}));
  LogSink::Clear();
  EXPECT_EQ(GEVInitFilterDriver(1, 0, 0, nullptr), gev::GEV_ERR_DRIVER_NOT_OPEN);
  EXPECT_EQ(DriverLines(1),
            (std::vector<std::string>{"[INFO] - GEVInitFilterDriver: Can't open zorbGEVFilter driver..", kCheckLine}));
  LogSink::Clear();
  EXPECT_EQ(GEVGetFilterDriverVersion_OLK(1, &major, &minor), gev::GEV_ERR_DRIVER_NOT_OPEN);
  EXPECT_TRUE(LogSink::Has(1, "[INFO] - GEVGetFilterDriverVersion: OLKGigEDrv_G2 driver is not open. Open driver "
                              "with GEVInitFilterDriver function."));
  // Closing succeeds although no init did, so callers need not remember whether the driver was
  // ever opened.
  EXPECT_EQ(GEVCloseFilterDriver(1), 0u);
}

TEST_F(CameraTest, BindRequestNamesTheAdapterOfTheOpen) {
  ASSERT_TRUE(drivers::Install(drivers::StandIn::Gen2));
  StartCamera("10.10.9.31");
  // Through the adapter, named "lo", which the adapter table leaves out.
  connection = gevtest::Connection("10.10.9.31", kAdapterIp);
  ASSERT_EQ(GEVInit_OLK(2, &connection, LogSink::Get(), 0, 1), 0u);
  drivers::Control drv(drivers::StandIn::Gen2);
  EXPECT_EQ(GEVInitFilterDriver_OLK(2, 0, 0), gev::GEV_ERR_DRIVER_NOT_OPEN);
  auto binds = drv.Find(0x120808);
  ASSERT_EQ(binds.size(), 1u);
  EXPECT_EQ(drivers::Control::BindName(binds[0]), "\\DEVICE\\lo");
  EXPECT_EQ(binds[0].inputSize, 20u);  // UTF-16, no terminator
  // The failed init must give back its handle on the driver, otherwise a file would still be
  // counted as open here.
  EXPECT_EQ(drv.OpenFiles(), 0u);
  EXPECT_TRUE(LogSink::Has(2, kCheckLine));
}

TEST_F(CameraTest, RingSettingsOfAnOpenSlot) {
  StartCamera("10.10.9.32");
  ASSERT_EQ(Open(3, "10.10.9.32"), 0u);
  uint16_t count = 0;
  EXPECT_EQ(GEVGetBufferCount(3, &count), 0u);
  EXPECT_EQ(count, 4);
  // The accepted range is 1 to 256, so 0 and 257 are the nearest values on either side that are
  // refused.
  EXPECT_EQ(GEVSetBufferCount(3, 0), gev::GEV_STATUS_INVALID_PARAMETER);
  EXPECT_EQ(GEVSetBufferCount(3, 257), gev::GEV_STATUS_INVALID_PARAMETER);
  EXPECT_EQ(GEVSetBufferCount(3, 6), 0u);
  // The ring receives raw pointers into these vectors. They stay owned by the test and must be
  // neither resized nor destroyed while the ring may use them, which is why they are declared
  // outside the loop and outlive the release below.
  std::vector<uint8_t> buffers[3];
  for (auto& b : buffers) {
    b.resize(4096);
    // The three calls pass the same second argument and still add up: the count read below is 3,
    // not 1, and it replaces the 6 set before.
    EXPECT_EQ(GEVSetRingBuffer(3, 0, b.data()), 0u);
  }
  EXPECT_EQ(GEVSetRingBuffer(3, 0, nullptr), gev::GEV_STATUS_INVALID_PARAMETER);
  EXPECT_EQ(GEVGetBufferCount(3, &count), 0u);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(GEVReleaseRingBuffer(3), 0u);
  EXPECT_EQ(GEVGetBufferCount(3, &count), 0u);
  // Releasing the ring does not bring back the 6 or the initial 4; the count stays at the number
  // of buffers that were registered.
  EXPECT_EQ(count, 3);

  // No acquisition: nothing to deliver, no frame rate, no slot to queue.
  gev::ImageInfo info{};
  uint8_t index = 0;
  // Starts at 1 so that the 0 expected after the time-out proves that grab_image wrote the size.
  uint32_t size = 1;
  EXPECT_EQ(GEVGetImage(3, &info), gev::GEV_ERR_TIMEOUT);
  EXPECT_EQ(grab_image(3, 0, &size), gev::GEV_ERR_TIMEOUT);
  EXPECT_EQ(size, 0u);
  // A null destination is reported as a parameter error, whereas the calls around it with usable
  // pointers end in a time-out.
  EXPECT_EQ(GEVGetImageBuffer(3, &info, nullptr), gev::GEV_STATUS_INVALID_PARAMETER);
  EXPECT_EQ(GEVGetImageRingBuffer(3, &info, &index), gev::GEV_ERR_TIMEOUT);
  EXPECT_EQ(GEVQueueRingBuffer(3, 0), gev::GEV_STATUS_INVALID_PARAMETER);
  double fps = 1;
  EXPECT_EQ(GEVGetImageFPS(3, &fps), 0u);
  EXPECT_EQ(fps, 0.0);
  EXPECT_EQ(get_image_header(3, &info), 0u);
  EXPECT_EQ(info.blockId, 0u);
}

// The destinations are static so that the lambdas can name them without capturing anything.
TEST(DriverRingExports, ClosedSlotsAreRefused) {
  static gev::ImageInfo info;
  static uint8_t u8;
  static uint16_t u16;
  static uint32_t u32;
  static double d;
  static uint8_t buffer[16];
  const std::vector<std::pair<const char*, std::function<uint32_t(uint8_t)>>> exports = {
      {"GEVInitFilterDriver", [](uint8_t c) { return GEVInitFilterDriver(c, 0, 0, nullptr); }},
      {"GEVInitFilterDriver_OLK", [](uint8_t c) { return GEVInitFilterDriver_OLK(c, 0, 0); }},
      {"GEVCloseFilterDriver", [](uint8_t c) { return GEVCloseFilterDriver(c); }},
      {"GEVGetFilterDriverVersion", [](uint8_t c) { return GEVGetFilterDriverVersion(c, &u8, &u8, 0); }},
      {"GEVGetFilterDriverVersion_OLK", [](uint8_t c) { return GEVGetFilterDriverVersion_OLK(c, &u8, &u8); }},
      {"GEVGetImage", [](uint8_t c) { return GEVGetImage(c, &info); }},
      {"GEVGetImageBuffer", [](uint8_t c) { return GEVGetImageBuffer(c, &info, buffer); }},
      {"grab_image", [](uint8_t c) { return grab_image(c, 0, &u32); }},
      {"get_image_header", [](uint8_t c) { return get_image_header(c, &info); }},
      {"GEVGetImageFPS", [](uint8_t c) { return GEVGetImageFPS(c, &d); }},
      {"GEVSetBufferCount", [](uint8_t c) { return GEVSetBufferCount(c, 4); }},
      {"GEVGetBufferCount", [](uint8_t c) { return GEVGetBufferCount(c, &u16); }},
      {"GEVSetRingBuffer", [](uint8_t c) { return GEVSetRingBuffer(c, 0, buffer); }},
      {"GEVReleaseRingBuffer", [](uint8_t c) { return GEVReleaseRingBuffer(c); }},
      {"GEVGetImageRingBuffer", [](uint8_t c) { return GEVGetImageRingBuffer(c, &info, &u8); }},
      {"GEVQueueRingBuffer", [](uint8_t c) { return GEVQueueRingBuffer(c, 0); }},
  };
  // 1 and 32 are the outermost valid numbers, 0 and 33 their invalid neighbours, and both kinds
  // must give the same error. Slots 1 and 32 have to be closed when this runs, as slots belong to
  // the process and not to a test. The cast prints the number instead of a character.
  for (const auto& [name, call] : exports)
    for (uint8_t camera : {0, 1, 32, 33}) EXPECT_EQ(call(camera), gev::GEV_ERR_NOT_OPEN) << name << " " << int(camera);
}

}  // namespace
