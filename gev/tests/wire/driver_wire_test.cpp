// The filter-driver records as the library builds them, the result mappings
// of failed requests and the statistics lines.
#include <gtest/gtest.h>

#include <cstring>

#include "os/kernel.h"
#include "os/net.h"
#include "support/image_support.h"
#include "wire/filter_driver_wire.h"

namespace {

namespace drv = gev::driver;

TEST(DriverWire, BindTextIsUtf16WithoutTerminator) {
  const std::vector<uint8_t> b = drv::BindRequest("olkh0");
  const char text[] = "\\DEVICE\\olkh0";
  // sizeof text counts the literal's null, so 13 characters remain and the request must be 26
  // bytes long.
  ASSERT_EQ(b.size(), 2 * (sizeof text - 1));
  for (size_t i = 0; i < sizeof text - 1; ++i) {
    // The low byte of each UTF-16 unit comes first, and the high byte is zero for ASCII.
    EXPECT_EQ(b[2 * i], static_cast<uint8_t>(text[i]));
    EXPECT_EQ(b[2 * i + 1], 0);
  }
  // A name of 600 characters is cut, so that prefix and name together stop at the character limit,
  // two bytes each.
  EXPECT_EQ(drv::BindRequest(std::string(600, 'a').c_str()).size(), 2 * drv::kMaxBindCharacters);
}

TEST(DriverWire, ImageInformationKeepsEveryByteOfTheDriversRecord) {
  drv::ImageInfoRecord r{};
  uint8_t pattern[sizeof r.info];
  // Neighbouring bytes differ and the first is not zero, so a field that is dropped, moved or
  // byte-swapped fails the comparison.
  for (size_t i = 0; i < sizeof pattern; ++i) pattern[i] = static_cast<uint8_t>(i + 1);
  std::memcpy(&r.info, pattern, sizeof pattern);
  const gev::ImageInfo info = drv::ImageInfoOf(r);
  // Equal sizes keep the memcmp below inside info and leave no byte of the driver's record without
  // a place.
  static_assert(sizeof info == sizeof pattern);
  EXPECT_EQ(std::memcmp(&info, pattern, sizeof pattern), 0);
}

TEST(DriverWire, StartRecordComesFromTheRecord) {
  // The payload size and camera number expected below come from these two arguments; 614400 is 640
  // x 480 at two bytes a pixel.
  imagetest::Record rec(614400, 7);
  rec->width = 640;
  rec->height = 480;
  rec->cameraIp = os::AddressFromString("10.1.2.3");
  rec->adapterIp = os::AddressFromString("10.1.2.1");
  rec->dataPort = 50000;
  rec->controlPort = 50001;
  rec->pixelFormat = 0x01100007;
  rec->packetPayload = 1464;
  rec->packetResend = 1;
  rec->scPckResend = 500;
  rec->scTimeoutImg = 1500;
  rec->requestId = 0x1234;
  rec->streamChannel = 1;
  drv::StartRecord r = drv::BuildStartRecord(*rec);
  EXPECT_EQ(r.width, 640u);
  EXPECT_EQ(r.height, 480u);
  EXPECT_EQ(r.cameraIp, rec->cameraIp);
  EXPECT_EQ(r.dataPort, 50000);
  EXPECT_EQ(r.controlPort, 50001);
  EXPECT_EQ(r.destinationIp, rec->adapterIp);
  EXPECT_EQ(r.payloadSize, 614400u);
  EXPECT_EQ(r.packetPayload, 1464);
  EXPECT_EQ(r.packetResend, 1);
  EXPECT_EQ(r.maxResends, 500);
  EXPECT_EQ(r.camera, 7);
  EXPECT_EQ(r.imageTimeoutMs, 1500u);
  EXPECT_EQ(r.requestId, 0x1234);
  EXPECT_EQ(r.streamChannel, 1);
  // A group that is set takes the adapter's place as destination. The builder also has to swap it,
  // because the start record holds addresses in network order: 0xEF010203 becomes 239.1.2.3.
  rec->multicastGroup = 0xEF010203;  // host order in the record
  EXPECT_EQ(drv::BuildStartRecord(*rec).destinationIp, os::AddressFromString("239.1.2.3"));
  const drv::StartRecord stop = drv::BuildStopRecord(7);
  uint8_t bytes[44];
  // Looking at raw bytes proves the fields that are not named zero as well. A stop request differs
  // from an all-zero record only at byte 34, the camera number.
  std::memcpy(bytes, &stop, sizeof bytes);
  for (int i = 0; i < 44; ++i) EXPECT_EQ(bytes[i], i == 34 ? 7 : 0) << i;
}

TEST(DriverWire, FailedRequestsMapToTheirResults) {
  // One row holds an error and the status each mapping gives for it; the same error can mean
  // different things by request. The last column is the fetch with its flag set, which changes the
  // outcome only for the timeout row: 0xC008 becomes 0xC010.
  struct Case {
    uint32_t error;
    uint16_t start, delivery, fetch, fetchResendError;
  } cases[] = {
      {os::kErrorInvalidHandle, 0xC019, 0xC010, 0xC010, 0xC010},
      {os::kErrorNotEnoughMemory, 0xC007, 0xC010, 0xC010, 0xC010},
      {os::kErrorSemTimeout, 0xC011, 0xC008, 0xC008, 0xC010},
      {os::kErrorInvalidParameter, 0xC011, 0xC027, 0xC005, 0xC005},
      {drv::kErrorBadExeFormat, 0xC011, 0xC010, 0xC027, 0xC027},
      {os::kErrorGenFailure, 0xC011, 0xC010, 0xC010, 0xC010},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(drv::StartFailureStatus(c.error), c.start) << c.error;
    EXPECT_EQ(drv::DeliveryReadStatus(c.error), c.delivery) << c.error;
    EXPECT_EQ(drv::FetchReadStatus(c.error, false), c.fetch) << c.error;
    EXPECT_EQ(drv::FetchReadStatus(c.error, true), c.fetchResendError) << c.error;
  }
}

TEST(DriverWire, StatisticsLines) {
  drv::StatisticsRecord s{};
  s.imagesReceived = 12;
  // An idle state B is not a resend error, so it adds no line to the two Status texts that follow.
  s.resendStateB = drv::kResendIdle;
  // Status request: only what is worth saying.
  EXPECT_EQ(drv::StatisticsText(s, drv::StatisticsLines::Status),
            std::vector<std::string>{"[INFO] - Packet Resend disabled!"});
  s.resendEnabled = 1;
  EXPECT_TRUE(drv::StatisticsText(s, drv::StatisticsLines::Status).empty());
  // The packet and resend counters are printed in hexadecimal without a prefix, so 0x1F reads 1f
  // and 0x3E8 reads 3e8. The image number is decimal: 12 stays 12.
  s.missingPackets = 0x1F;
  s.imageErrors = 3;
  s.resendsDone = 0x20;
  s.resendMaximum = 0x3E8;
  s.resendStateA = 2;
  s.resendStateB = 0;
  const std::vector<std::string> all = {"[INFO] - Missing Packets: 1f", "[INFO] - Image Error: Image 12 - error 3",
                                        "[INFO] - Resend Max: 3e8", "[INFO] - Resends: 20",
                                        "[INFO] - Resend Errors: 2 0"};
  // Vector equality also fixes the order of the lines, not just their presence.
  EXPECT_EQ(drv::StatisticsText(s, drv::StatisticsLines::Status), all);
  EXPECT_TRUE(drv::HasResendError(s));
  // Log request: missing packets and image error always, resend lines when on.
  drv::StatisticsRecord quiet{};
  // Resends are off in this record, yet the Log text leaves out the "disabled" line that the
  // Status text gives for the same setting.
  EXPECT_EQ(drv::StatisticsText(quiet, drv::StatisticsLines::Log),
            (std::vector<std::string>{"[INFO] - Missing Packets: 0", "[INFO] - Image Error: Image 0 - error 0"}));
  EXPECT_FALSE(drv::HasResendError(quiet));
}

}  // namespace
