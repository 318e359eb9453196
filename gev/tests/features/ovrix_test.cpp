// The Ovrix functions against the simulated camera's standard description:
// video window, gain, exposure time, pixel format, lookup table and the
// Camera Link serial port (whose far end echoes what is sent).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "sim/bootstrap.h"
#include "sim/gvcp.h"
#include "support/camera_fixture.h"
#include "support/description_fixture.h"

namespace {

constexpr uint8_t kCam = 5;
constexpr const char* kIp = "127.0.0.1";

// Opening alone is not enough for these tests: GEVInitXml follows it in SetUp, and a test that
// reopens the slot has to repeat both. The camera pointer gives access to the request log and the
// answer rules; the fixture does not delete it.
struct OvrixTest : gevtest::LoopbackCameraTest {
  void SetUp() override {
    LoopbackCameraTest::SetUp();
    cam = &StartCamera(kIp);
    ASSERT_EQ(Open(kCam, kIp), 0u);
    ASSERT_EQ(GEVInitXml(kCam), 0u);
  }
  // Reads the camera's register directly, so a setter is not checked merely by the getter that
  // belongs to it. A failed read is reported and gives 0.
  uint32_t Register(uint32_t address) {
    uint32_t v = 0;
    EXPECT_EQ(GEVReadRegister(kCam, address, 1, &v), 0u);
    return v;
  }
  sim::Camera* cam = nullptr;
};

TEST_F(OvrixTest, VideoWindow) {
  // The refused call comes first, while the width still has its starting value of 640. After an
  // accepted window the next check could not show that nothing was written.
  EXPECT_EQ(OvrixSetVideoWindow(kCam, 8, 4, 1022, 100), 3u);
  EXPECT_EQ(Register(sim::reg::kWidth), 640u) << "nothing written";
  ASSERT_EQ(OvrixSetVideoWindow(kCam, 8, 4, 320, 200), 0u);
  uint16_t x = 0, y = 0, w = 0, h = 0;
  ASSERT_EQ(OvrixGetVideoWindow(kCam, &x, &y, &w, &h), 0u);
  EXPECT_EQ(std::vector<uint16_t>({x, y, w, h}), std::vector<uint16_t>({8, 4, 320, 200}));
  ASSERT_EQ(OvrixGetMaxVideoWindow(kCam, &w, &h), 0u);
  // The maximum is still 4096 each way although a window of 320 by 200 is set.
  EXPECT_EQ(w, 4096);
  EXPECT_EQ(h, 4096);
  uint32_t format = 0;
  ASSERT_EQ(OvrixGetPixelFormat(kCam, &format), 0u);
  EXPECT_EQ(format, sim::reg::kMono16);
}

TEST_F(OvrixTest, GainAndExposureTime) {
  // 200 is above the maximum, so the gain is cut down to it and the call still succeeds.
  ASSERT_EQ(OvrixSetGain(kCam, 200), 0u);
  uint8_t gain = 0;
  ASSERT_EQ(OvrixGetGain(kCam, &gain), 0u);
  EXPECT_EQ(gain, sim::reg::kGainMax) << "only the maximum applies";
  // The presets differ from the expected results, so an output that was not written is noticed.
  uint8_t gmin = 1, gmax = 0;
  ASSERT_EQ(OvrixGetGainMinMax(kCam, &gmin, &gmax), 0u);
  EXPECT_EQ(gmin, 0);
  EXPECT_EQ(gmax, sim::reg::kGainMax);

  uint32_t t = 0;
  // As with the gain, a value above the maximum is cut down without an error. The lower limit is
  // not applied in the same way, as the write of 1 below shows.
  ASSERT_EQ(OvrixSetExposureTime(kCam, 5000000), 0u);
  ASSERT_EQ(OvrixGetExposureTime(kCam, &t), 0u);
  EXPECT_EQ(t, sim::reg::kExposureMax);
  ASSERT_EQ(OvrixSetExposureTime(kCam, 1), 0u);
  EXPECT_EQ(Register(sim::reg::kExposureTime), 1u) << "a time below the minimum goes unchanged";
  uint32_t tmin = 0, tmax = 0;
  ASSERT_EQ(OvrixGetExposureTimeMinMax(kCam, &tmin, &tmax), 0u);
  EXPECT_EQ(tmin, sim::reg::kExposureMin);
  EXPECT_EQ(tmax, sim::reg::kExposureMax);

  ASSERT_EQ(OvrixSetGainAuto(kCam, 1), 0u);
  EXPECT_EQ(Register(sim::reg::kAutoGainControl), 1u);
  // Any value other than 0 switches on: the 7 arrives in the register as 1.
  ASSERT_EQ(OvrixSetExposureTimeAuto(kCam, 7), 0u);
  EXPECT_EQ(Register(sim::reg::kAutoExposureControl), 1u);
  ASSERT_EQ(OvrixSetExposureTimeAuto(kCam, 0), 0u);
  EXPECT_EQ(Register(sim::reg::kAutoExposureControl), 0u);
}

// A camera without the auto switches: the gain and exposure functions give
// their codes before touching anything.
TEST_F(OvrixTest, MissingAutoFeatures) {
  gevtest::MakeInstallFolder({}, true);
  const std::string path = std::string(std::getenv("OLK_SYSTEM_ROOT")) + "/bare.xml";
  // The stream closes at the end of this statement, so the file is complete before
  // GEVSetXmlFile_OLK opens it. That call then replaces the description loaded by SetUp.
  std::ofstream(os::NativePath(path.c_str()), std::ios::trunc)
      << gevtest::Description("<Category Name=\"Root\"><pFeature>GlobalGain</pFeature></Category>"
                              "<Integer Name=\"GlobalGain\"><Value>3</Value></Integer>"
                              "<Integer Name=\"Width\"><Value>64</Value></Integer>"
                              "<Integer Name=\"Height\"><Value>48</Value></Integer>"
                              "<Integer Name=\"OffsetX\"><Value>2</Value></Integer>");
  ASSERT_EQ(GEVSetXmlFile_OLK(kCam, path.c_str(), 0x1000), 0u);
  uint8_t u8 = 0;
  uint32_t u32 = 0;
  // "GlobalGain" is present with a value of 3, yet even reading it fails: 0xC016 comes from the
  // missing automatic switch. The exposure functions below answer 0xC017 in the same way.
  EXPECT_EQ(OvrixGetGain(kCam, &u8), 0xC016u);
  EXPECT_EQ(OvrixSetGain(kCam, 1), 0xC016u);
  EXPECT_EQ(OvrixGetGainMinMax(kCam, &u8, &u8), 0xC016u);
  EXPECT_EQ(OvrixSetGainAuto(kCam, 1), 0xC016u);
  EXPECT_EQ(OvrixGetExposureTime(kCam, &u32), 0xC017u);
  EXPECT_EQ(OvrixSetExposureTime(kCam, 1), 0xC017u);
  EXPECT_EQ(OvrixGetExposureTimeMinMax(kCam, &u32, &u32), 0xC017u);
  EXPECT_EQ(OvrixSetExposureTimeAuto(kCam, 1), 0xC017u);
  EXPECT_EQ(OvrixGetLut(kCam, 0, &u8), gev::GEV_ERR_NO_FEATURE);
  // No "OffsetY": the outputs read before it keep their values.
  uint16_t x = 0, y = 0x55, w = 0, h = 0;
  EXPECT_EQ(OvrixGetVideoWindow(kCam, &x, &y, &w, &h), gev::GEV_ERR_NO_FEATURE);
  // Offset X, width and height were stored before the missing "OffsetY" ended the call. A caller
  // must not take the outputs as unchanged after an error.
  EXPECT_EQ(std::vector<uint16_t>({x, y, w, h}), std::vector<uint16_t>({2, 0x55, 64, 48}));
}

// Four 8-bit entries per "LUTEntry" value (the "LUTIndex" increment); the
// simulated table starts as entry i = i.
TEST_F(OvrixTest, LookupTable) {
  // Collects the values written to one register since the log was last cleared, in the order they
  // were sent.
  const auto written = [this](uint32_t address) {
    std::vector<uint32_t> values;
    for (const sim::LogEntry& e : gevtest::Requests(*cam))
      if (e.command == sim::gvcp::kWriteRegCmd && e.address == address) values.push_back(e.value);
    return values;
  };
  cam->Log().Clear();
  uint8_t v = 0;
  // Entry 5 belongs to the group that starts at 5 - 5 % 4 = 4, so 4 is written to the index. The
  // value read is 0x07060504 with the lowest entry in the lowest byte, and byte 1 of it is 5.
  ASSERT_EQ(OvrixGetLut(kCam, 5, &v), 0u);
  EXPECT_EQ(v, 5) << "byte 1 of the value of entries 4 to 7";
  EXPECT_EQ(written(sim::reg::kLutIndex), std::vector<uint32_t>{4});
  // Changing one entry means reading its group, replacing one byte and writing the group back:
  // 0x07060504 becomes 0x07EE0504. One write of the index serves both the read and the write, so
  // the log holds just one more 4.
  ASSERT_EQ(OvrixSetLut(kCam, 6, 0xEE), 0u);
  EXPECT_EQ(written(sim::reg::kLutIndex), (std::vector<uint32_t>{4, 4}));
  EXPECT_EQ(written(sim::reg::kLutEntry), std::vector<uint32_t>{0x07EE0504}) << "only byte 2 changes";
  ASSERT_EQ(OvrixGetLut(kCam, 6, &v), 0u);
  EXPECT_EQ(v, 0xEE);
  // Entry 7 shares the group with entry 6 and has to survive its change.
  ASSERT_EQ(OvrixGetLut(kCam, 7, &v), 0u);
  EXPECT_EQ(v, 7);
}

// Increments of "LUTIndex" that do not pack 8-bit entries are refused before
// anything is written.
TEST_F(OvrixTest, LookupTableIncrementRefused) {
  gevtest::MakeInstallFolder({}, true);
  const std::string path = std::string(std::getenv("OLK_SYSTEM_ROOT")) + "/lut.xml";
  // A "LUTEntry" value is 4 bytes long. An increment of 0 gives no group to round an index down
  // to, and 5 entries of 8 bits do not fit into it.
  for (const char* increment : {"0", "5"}) {
    SCOPED_TRACE(increment);
    // The first literal is made a std::string because two character pointers, the literal and the
    // increment, cannot be added.
    std::ofstream(os::NativePath(path.c_str()), std::ios::trunc) << gevtest::Description(
        std::string("<Category Name=\"Root\"><pFeature>LUTIndex</pFeature></Category>"
                    "<Integer Name=\"LUTIndex\"><pValue>LUTIndexReg</pValue><Inc>") +
        increment +
        "</Inc></Integer><IntReg Name=\"LUTIndexReg\"><Address>" +
        std::to_string(sim::reg::kLutIndex) + "</Address><Length>4</Length>"
        "<AccessMode>RW</AccessMode><pPort>Device</pPort><Endianess>BigEndian</Endianess></IntReg>"
        "<IntReg Name=\"LUTEntry\"><Address>" + std::to_string(sim::reg::kLutEntry) + "</Address><Length>4</Length><AccessMode>RW</AccessMode>"
        "<pPort>Device</pPort><Endianess>BigEndian</Endianess></IntReg>");
    ASSERT_EQ(GEVSetXmlFile_OLK(kCam, path.c_str(), 0x1000), 0u);
    // Cleared after the load, so the count below covers only the two lookup table calls.
    cam->Log().Clear();
    uint8_t v = 0x55;
    EXPECT_EQ(OvrixGetLut(kCam, 5, &v), gev::GEV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(OvrixSetLut(kCam, 5, 1), gev::GEV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(v, 0x55);
    EXPECT_EQ(gevtest::CountRequests(*cam, sim::gvcp::kWriteRegCmd, sim::reg::kLutIndex), 0u);
  }
}

TEST_F(OvrixTest, SerialPort) {
  ASSERT_EQ(OvrixInitClinkSerial(kCam, 115200), 0u);
  EXPECT_EQ(Register(sim::reg::kClSerialBaudrate), 115200u);
  const uint8_t text[] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
  // The far end echoes the ten bytes, so they are soon waiting to be received.
  ASSERT_EQ(OvrixSendClink(kCam, sizeof text, text), 0u);
  uint8_t status[6] = {};
  ASSERT_EQ(OvrixGetClinkStatus(kCam, status), 0u);
  // The first byte counts the 10 bytes waiting, and the second is what remains of 255: 245.
  EXPECT_EQ(std::vector<uint8_t>(status, status + 6), (std::vector<uint8_t>{10, 245, 0, 0, 0, 1}));
  uint8_t buffer[16] = {};
  uint8_t received = 0;
  // Asking for more than is waiting is no error: the call returns the 10 bytes there are and their
  // number.
  ASSERT_EQ(OvrixReceiveClink(kCam, 16, buffer, &received), 0u);
  EXPECT_EQ(received, 10);
  ASSERT_EQ(OvrixGetClinkStatus(kCam, status), 0u);
  EXPECT_EQ(status[0], 0);

  // The transmit buffer holds 255 bytes: a send of ten after 250 stops
  // after the fifth, when the status shows it full; the next write fails.
  std::vector<uint8_t> many(250, 'x');
  ASSERT_EQ(OvrixSendClink(kCam, 250, many.data()), 0u);
  // Without this the 250 writes of the send before would be counted too.
  cam->Log().Clear();
  // 250 + 5 = 255 fills the buffer, so five of the ten bytes have gone out when the error is
  // returned. A caller that repeats the whole send would send those five twice.
  EXPECT_EQ(OvrixSendClink(kCam, 10, text), 0xC01Bu);
  EXPECT_EQ(gevtest::CountRequests(*cam, sim::gvcp::kWriteRegCmd, sim::reg::kClSerialSend), 5u);
  ASSERT_EQ(OvrixGetClinkStatus(kCam, status), 0u);
  // Compared with the status above, 255 are waiting, none are free and the third byte has changed
  // to 1.
  EXPECT_EQ(std::vector<uint8_t>(status, status + 6), (std::vector<uint8_t>{255, 0, 1, 0, 0, 1}));
  EXPECT_EQ(OvrixSendClink(kCam, 1, text), 0xC01Bu) << "a refused write";
}

// Receives of the ten echoed bytes "0123456789" in pieces of the given
// sizes: every byte arrives once and in order, and each is read from the
// camera once (three reads of "ReceiveCLSerial" in all).
struct ReceiveCase {
  const char* name;
  // The sizes asked for, one call each. The list below gives the number of bytes each of these
  // calls has to return, so both have the same length.
  std::vector<uint8_t> counts;
  std::vector<uint8_t> received;
};
// GoogleTest finds this function by its name and prints the case name instead of the raw bytes of
// the struct.
void PrintTo(const ReceiveCase& c, std::ostream* os) { *os << c.name; }

// Takes the open camera from OvrixTest and the pieces from the parameter.
struct ClinkReceive : OvrixTest, ::testing::WithParamInterface<ReceiveCase> {};

TEST_P(ClinkReceive, EveryByteReachesTheCallerOnce) {
  const std::string sent = "0123456789";
  ASSERT_EQ(OvrixSendClink(kCam, 10, reinterpret_cast<const uint8_t*>(sent.data())), 0u);
  cam->Log().Clear();
  std::string got;
  std::vector<uint8_t> received;
  for (uint8_t count : GetParam().counts) {
    // The largest size used in the cases is 16, which is what this buffer holds.
    uint8_t buffer[16];
    uint8_t n = 0xEE;
    ASSERT_EQ(OvrixReceiveClink(kCam, count, buffer, &n), 0u);
    received.push_back(n);
    // Only the first n bytes are defined; the rest of the buffer was never filled.
    got.append(reinterpret_cast<char*>(buffer), n);
  }
  EXPECT_EQ(received, GetParam().received);
  EXPECT_EQ(got, sent);
  // One read brings up to 4 bytes, so ten bytes take 4 + 4 + 2. In "Threes" the first call reads 4
  // and holds 1 back, the second adds 4 and holds 2, the third adds the last 2 and holds 1, and
  // the fourth needs no read. A call with nothing waiting does not read the register either.
  EXPECT_EQ(gevtest::CountRequests(*cam, sim::gvcp::kReadRegCmd, sim::reg::kClSerialReceive), 3u);
}

// "AllAtOnce" and "ByteByByte" end with one call more than there are bytes; it has to succeed with
// 0 bytes. The lambda makes the case names part of the test names.
INSTANTIATE_TEST_SUITE_P(
    Pieces, ClinkReceive,
    ::testing::Values(ReceiveCase{"AllAtOnce", {16, 16}, {10, 0}},
                      ReceiveCase{"SixThenTheRest", {6, 16}, {6, 4}},
                      ReceiveCase{"Fives", {5, 5}, {5, 5}},
                      ReceiveCase{"Threes", {3, 3, 3, 3}, {3, 3, 3, 1}},
                      ReceiveCase{"ByteByByte", std::vector<uint8_t>(11, 1), {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Bytes read but not yet received count as waiting.
TEST_F(OvrixTest, StatusCountsTheBytesNotYetReceived) {
  const uint8_t text[] = {'a', 'b', 'c', 'd', 'e', 'f'};
  ASSERT_EQ(OvrixSendClink(kCam, sizeof text, text), 0u);
  uint8_t buffer[8] = {};
  uint8_t received = 0;
  // One byte is asked for, but the register gives four: 'a' is returned and "bcd" is held back.
  ASSERT_EQ(OvrixReceiveClink(kCam, 1, buffer, &received), 0u);
  uint8_t status[6] = {};
  ASSERT_EQ(OvrixGetClinkStatus(kCam, status), 0u);
  EXPECT_EQ(status[0], 5) << "two at the camera, three read";
  // The camera's own count, in the top byte, is only 2. The function has to add the 3 bytes it
  // holds to report 5.
  EXPECT_EQ(Register(sim::reg::kClSerialStatus) >> 24, 2u);
}

// A read that fails loses none of the bytes the call read before it.
TEST_F(OvrixTest, AFailedReceiveKeepsTheBytesItRead) {
  const uint8_t text[] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
  ASSERT_EQ(OvrixSendClink(kCam, sizeof text, text), 0u);
  sim::AckRule fail;
  fail.fault = sim::AckFault::Status;
  fail.command = sim::gvcp::kReadRegCmd;
  fail.address = sim::reg::kClSerialReceive;
  // The first read passes and the second is answered with an error. Eight bytes need two reads, so
  // the call fails halfway.
  fail.skip = 1;
  cam->AddAckRule(fail);
  uint8_t buffer[16] = {};
  uint8_t received = 0xEE;
  EXPECT_EQ(OvrixReceiveClink(kCam, 8, buffer, &received), 0xC01Cu);
  // The failed call does not write the count, so a caller cannot learn from it that bytes were
  // read.
  EXPECT_EQ(received, 0xEE);
  // The camera gave "4567" up with the failed answer; "0123" waits here.
  ASSERT_EQ(OvrixReceiveClink(kCam, 16, buffer, &received), 0u);
  // The result is the held "0123" followed by "89", which the camera still had.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), received), "012389");
}

// Bytes held for a caller belong to the session that read them.
TEST_F(OvrixTest, AnOpenStartsWithoutTheBytesOfTheSessionBefore) {
  const uint8_t text[] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
  ASSERT_EQ(OvrixSendClink(kCam, sizeof text, text), 0u);
  uint8_t buffer[16] = {};
  uint8_t received = 0;
  // This reads "0123" from the camera and returns '0', which leaves "123" held back when the slot
  // is closed.
  ASSERT_EQ(OvrixReceiveClink(kCam, 1, buffer, &received), 0u);
  ASSERT_EQ(GEVClose_OLK(kCam), 0u);
  ASSERT_EQ(Open(kCam, kIp), 0u);
  ASSERT_EQ(GEVInitXml(kCam), 0u);
  ASSERT_EQ(OvrixReceiveClink(kCam, 16, buffer, &received), 0u);
  // The camera kept running and still has the six bytes that were not read. "123" is gone with the
  // old session; if it had survived, the text would start with it.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), received), "456789");
}

// No camera is started. Passing one variable for several outputs is fine here, since only the
// codes are looked at.
TEST(OvrixExports, ClosedSlots) {
  uint8_t u8 = 0, st[6];
  uint16_t u16 = 0;
  uint32_t u32 = 0;
  for (uint8_t c : {0, 1, 33}) {
    EXPECT_EQ(OvrixGetVideoWindow(c, &u16, &u16, &u16, &u16), gev::GEV_ERR_NOT_OPEN);
    EXPECT_EQ(OvrixSetVideoWindow(c, 0, 0, 4, 4), gev::GEV_ERR_NOT_OPEN);
    EXPECT_EQ(OvrixGetLut(c, 0, &u8), gev::GEV_ERR_NOT_OPEN);
    EXPECT_EQ(OvrixSetLut(c, 0, 0), gev::GEV_ERR_NOT_OPEN);
    EXPECT_EQ(OvrixGetGain(c, &u8), gev::GEV_ERR_NOT_OPEN);
    EXPECT_EQ(OvrixSetGain(c, 0), gev::GEV_ERR_NOT_OPEN);
    EXPECT_EQ(OvrixGetExposureTime(c, &u32), gev::GEV_ERR_NOT_OPEN);
    EXPECT_EQ(OvrixSetExposureTime(c, 0), gev::GEV_ERR_NOT_OPEN);
    EXPECT_EQ(OvrixGetPixelFormat(c, &u32), gev::GEV_ERR_NOT_OPEN);
    EXPECT_EQ(OvrixGetMaxVideoWindow(c, &u16, &u16), gev::GEV_ERR_NOT_OPEN);
    EXPECT_EQ(OvrixGetGainMinMax(c, &u8, &u8), gev::GEV_ERR_NOT_OPEN);
    EXPECT_EQ(OvrixGetExposureTimeMinMax(c, &u32, &u32), gev::GEV_ERR_NOT_OPEN);
    EXPECT_EQ(OvrixSetGainAuto(c, 1), gev::GEV_ERR_NOT_OPEN);
    EXPECT_EQ(OvrixSetExposureTimeAuto(c, 1), gev::GEV_ERR_NOT_OPEN);
    EXPECT_EQ(OvrixInitClinkSerial(c, 9600), gev::GEV_ERR_NOT_OPEN);
    EXPECT_EQ(OvrixGetClinkStatus(c, st), gev::GEV_ERR_NOT_OPEN);
    EXPECT_EQ(OvrixSendClink(c, 1, st), gev::GEV_ERR_NOT_OPEN);
    EXPECT_EQ(OvrixReceiveClink(c, 1, st, &u8), gev::GEV_ERR_NOT_OPEN);
  }
}

}  // namespace
