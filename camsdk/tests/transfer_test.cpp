// The interface and transfer functions over the fake interface library:
// the time-out record, the transfer parameters and their cache, the presence
// check and the device status with its lost mark.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "camsdk/error_code.h"
#include "camsdk/telegram.h"
#include "os/testing.h"
#include "os/ui.h"
#include "fake_camera.h"
#include "frame/frame.h"
#include "rows/rows.h"
#include "sensor/sensor.h"
#include "transfer/transfer.h"

namespace {

using namespace camsdktest;
namespace err = camsdk::err;

// Each test builds a FakeCamera, passes its handle to an SDK function and compares the result code
// with what was left behind: the calls the fake recorded, the fields of the SDK's camera record,
// and the text OpenLog collected. States such as an invalid interface or another interface type
// are set up by writing to the camera record directly. Refusal tests expect an empty call list,
// which pins the argument checks ahead of the first interface call. The parameterised suites take
// their cases from tables whose name member becomes the test name.
TEST(SetTimeouts, ThePointerIsCheckedFirstAndTheRecordIsDumpedTenBytesALine) {
  OpenLog log;
  FakeCamera cam;
  EXPECT_EQ(camsdk::SetTimeouts(nullptr, nullptr, 4), err::kMemoryInvalid);
  EXPECT_TRUE(log.Has("---OLK_SetTimeouts Check pointer\r\n"));
  // The first four bytes, lowest first, make 0x2710 = 10000, the word expected below in args[1].
  // The remaining bytes differ from each other so that the dump shows their order.
  const uint8_t record[12] = {0x10, 0x27, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(camsdk::SetTimeouts(cam.Handle(), record, sizeof record), 0u);
  ASSERT_EQ(cam.Calls().size(), 1u);
  EXPECT_EQ(cam.Calls()[0].ordinal, gige2::kOrdSetTimeouts);
  EXPECT_EQ(cam.Calls()[0].args[1], 10000u);
  EXPECT_TRUE(log.Has("SetTimeouts OK.\r\n\r\ndata:\r\n10 27 00 00 01 02 03 04 05 06 \r\n07 08 \r\n")) << log.Text();
  // A length of 0 is not refused: it reaches the interface library too, and the dump says so in
  // words instead of bytes.
  ASSERT_EQ(camsdk::SetTimeouts(cam.Handle(), record, 0), 0u);
  EXPECT_TRUE(log.Has("data:\r\nNo data.\r\n"));
  // The handle still points to the same camera record. Clearing this bit alone has to be enough
  // for the function to refuse it.
  cam.Record().apiManager.wCamState &= ~camsdk::kCamStateInterfaceValid;
  EXPECT_EQ(camsdk::SetTimeouts(cam.Handle(), record, 4), err::kHandleInvalid);
  EXPECT_TRUE(log.Has("---OLK_SetTimeouts Tried to call function, but handle is invalid.\r\n"));
  // The two are the 12-byte and the zero-length call. Neither the null handle nor the cleared
  // state bit added one.
  EXPECT_EQ(cam.CallsTo(gige2::kOrdSetTimeouts), 2u);
}

TEST(GetTransferParameter, FillsTheCallersLengthAndCachesTwentyBytes) {
  OpenLog log;
  FakeCamera cam;
  // The values run from 1 to 32, so none is 0 and a cleared byte cannot be mistaken for a
  // transferred one.
  std::vector<uint8_t> sent(32);
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<uint8_t>(i + 1);
  ASSERT_EQ(camsdk::SetTransferParameter(cam.Handle(), sent.data(), 32), 0u);
  // One byte longer than the length passed below, so that the last element is a guard that must
  // keep 0xEE.
  std::vector<uint8_t> read(27, 0xEE);
  // 26 bytes hold six whole words, so 24 bytes are transferred while bytes 24 and 25 are only
  // cleared.
  ASSERT_EQ(camsdk::GetTransferParameter(cam.Handle(), read.data(), 26), 0u);
  EXPECT_EQ(cam.Calls().back().args[2], 24u);  // rounded down to whole words
  EXPECT_EQ(std::vector<uint8_t>(read.begin(), read.begin() + 24),
            std::vector<uint8_t>(sent.begin(), sent.begin() + 24));
  EXPECT_EQ(read[24], 0);     // cleared over the caller's length ...
  EXPECT_EQ(read[26], 0xEE);  // ... and nothing beyond it
  // The cache is five 32-bit words, so it takes the first 20 of the 24 bytes read.
  EXPECT_EQ(std::memcmp(cam.Record().apiManager.dwTransferParam, sent.data(), 20), 0);
  EXPECT_TRUE(log.Has("GetTransferParameter OK.\r\n0x01 0x02 0x03 "));
}

struct RefusedRead {
  const char* name;
  // False passes a null pointer in place of the buffer.
  bool record;
  int32_t length;
  uint32_t code;
  const char* line;
};

class GetTransferParameterRefused : public ::testing::TestWithParam<RefusedRead> {};

TEST_P(GetTransferParameterRefused, CallsNothing) {
  OpenLog log;
  FakeCamera cam;
  // The buffer is longer than the longest length in the table, the maximum plus 4, so even a
  // length accepted by mistake would stay inside it.
  std::vector<uint8_t> record(camsdk::kMaxTransferParameterBytes + 8);
  const RefusedRead& c = GetParam();
  EXPECT_EQ(camsdk::GetTransferParameter(cam.Handle(), c.record ? record.data() : nullptr, c.length), c.code);
  EXPECT_TRUE(log.Has(c.line)) << log.Text();
  EXPECT_TRUE(cam.Calls().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GetTransferParameterRefused,
    ::testing::Values(
        RefusedRead{"NullRecord", false, 20, err::kMemoryInvalid, "---OLK_GetTransferParameter Check pointer\r\n"},
        RefusedRead{"Negative", true, -4, err::kWrongParameter, "---OLK_GetTransferParameter Check length\r\n"},
        RefusedRead{"TooLong", true, camsdk::kMaxTransferParameterBytes + 4, err::kWrongParameter,
                    "---OLK_GetTransferParameter Check length\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct TransferWrite {
  const char* name;
  bool record;
  int32_t length;
  uint32_t code;
  int64_t sentLength;  // -1: Set_Transfer_Parameters is not called
  // True when the cache must hold the record's first bytes afterwards, false when it must be
  // untouched.
  bool cached;
};

class SetTransferParameterCases : public ::testing::TestWithParam<TransferWrite> {};

TEST_P(SetTransferParameterCases, CallsTheInterfaceAndCachesOnlyARecord) {
  FakeCamera cam;
  const TransferWrite& c = GetParam();
  uint32_t* cache = cam.Record().apiManager.dwTransferParam;
  // The cache starts with a known pattern, so the final comparison also catches words that were
  // written although they should have stayed.
  std::fill(cache, cache + 5, 0x55555555u);
  std::vector<uint8_t> record(24);
  for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(0xA0 + i);
  EXPECT_EQ(camsdk::SetTransferParameter(cam.Handle(), c.record ? record.data() : nullptr, c.length), c.code);
  if (c.sentLength < 0) {
    EXPECT_TRUE(cam.Calls().empty());
  } else {
    ASSERT_EQ(cam.Calls().size(), 1u);
    EXPECT_EQ(cam.Calls()[0].ordinal, gige2::kOrdSetTransferParameters);
    // Lengths are cut to whole 32-bit words: 22 is sent as 20, and 8 stays 8.
    EXPECT_EQ(cam.Calls()[0].args[2], static_cast<uint64_t>(c.sentLength));
  }
  uint32_t expected[5];
  std::fill(expected, expected + 5, 0x55555555u);
  // At most five words are cached. Record8 replaces two words and leaves three with the pattern,
  // while Record22 replaces all five.
  if (c.cached) std::memcpy(expected, record.data(), std::min<int32_t>(c.length, 20));
  EXPECT_EQ(std::memcmp(cache, expected, sizeof expected), 0);
}

// A null record is accepted only together with length 0, and that call still reaches the interface
// but leaves the cache alone. A negative length gives kMemoryInvalid here, whereas
// GetTransferParameter answers kWrongParameter.
INSTANTIATE_TEST_SUITE_P(Cases, SetTransferParameterCases,
                         ::testing::Values(TransferWrite{"NoRecordLengthZero", false, 0, 0, 0, false},
                                           TransferWrite{"Negative", true, -1, err::kMemoryInvalid, -1, false},
                                           TransferWrite{"NullWithLength", false, 8, err::kMemoryInvalid, -1, false},
                                           TransferWrite{"Record22", true, 22, 0, 20, true},
                                           TransferWrite{"Record8", true, 8, 0, 8, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceStatus, ANumberOtherThanTheCamerasCallsNothing) {
  OpenLog log;
  FakeCamera cam;
  cam.Record().apiManager.wCameraNumber = 2;
  uint32_t status[2] = {7, 7};
  EXPECT_EQ(camsdk::GetDeviceStatus(cam.Handle(), 3, status, 2), err::kHandleInvalid);
  EXPECT_TRUE(log.Has("---OLK_GetDeviceStatus Wrong value. wNum does not equal camera number.\r\n"));
  EXPECT_TRUE(cam.Calls().empty());
}

TEST(DeviceStatus, APresentCameraGivesBit31AndTheGenerationCount) {
  FakeCamera cam;
  // The third element lies beyond the count of 2 passed below and must keep its 5.
  uint32_t status[3] = {5, 5, 5};
  ASSERT_EQ(camsdk::GetDeviceStatus(cam.Handle(), cam.Record().apiManager.wCameraNumber, status, 2), 0u);
  EXPECT_EQ(status[0], 0x80000000u);
  EXPECT_EQ(status[1], 1u);  // the fake's count
  EXPECT_EQ(status[2], 5u);
  // With room for one word the status is still delivered, but the generation count is not fetched:
  // the total stays at the one call made before.
  EXPECT_EQ(camsdk::GetDeviceStatus(cam.Handle(), cam.Record().apiManager.wCameraNumber, status, 1), 0u);
  EXPECT_EQ(cam.CallsTo(gige2::kOrdGetGenerationCount), 1u);
}

TEST(DeviceStatus, AMissingCameraIsMarkedLostAndReopenedWhenItIsBack) {
  FakeCamera cam;
  camsdk::strAPIManager& m = cam.Record().apiManager;
  m.wCameraNumAtInterface = kFakeCameraNumbers;  // the fake knows no such camera
  // The preset has every bit set, so the 0 expected below must have been written by the failing
  // call.
  uint32_t status[2] = {0xFFFFFFFF, 9};
  EXPECT_NE(camsdk::GetDeviceStatus(cam.Handle(), m.wCameraNumber, status, 2), 0u);
  EXPECT_EQ(status[0], 0u);
  // Both bits are compared at once: the valid bit must have gone and the lost bit must have come.
  // The next status call relies on that state to reopen the camera.
  EXPECT_EQ(m.wCamState & (camsdk::kCamStateInterfaceValid | camsdk::kCamStateConnectionLost),
            camsdk::kCamStateConnectionLost);
  // Back again, through an interface library without Open_Cam_Ext: reopened with Open_Cam.
  m.wCameraNumAtInterface = 0;
  // With this entry null, the reopening has to go through the table's Open_Cam entry, which needs
  // no open parameters.
  m.functions.Open_Cam_Ext = nullptr;
  m.functions.Close_Cam(&m.hIfCamera);
  ASSERT_EQ(camsdk::GetDeviceStatus(cam.Handle(), m.wCameraNumber, status, 2), 0u);
  // The reverse of the state above: a successful reopening sets the valid bit and takes the lost
  // mark away in the same call.
  EXPECT_EQ(m.wCamState & (camsdk::kCamStateInterfaceValid | camsdk::kCamStateConnectionLost),
            camsdk::kCamStateInterfaceValid);
  EXPECT_NE(m.hIfCamera, nullptr);
  EXPECT_EQ(cam.CallsTo(gige2::kOrdOpenCamExt), 1u);  // the fake's Open_Cam is Open_Cam_Ext
  EXPECT_EQ(status[1], 1u);
}

// ------------------------------------------------------------ the GigE address

class GigEAddress : public ::testing::Test {
 protected:
  // The address functions accept interface type 4; the tests below set 2 to have them refuse. The
  // constructor body runs after all members exist, so cam can be used here.
  GigEAddress() { cam.Record().general.camType.wInterfaceType = 4; }
  // Members are destroyed in reverse order, so the log and the message box recorder outlive the
  // camera.
  OpenLog log;
  os::MessageBoxRecorder boxes;
  FakeCamera cam;
};

// The address, mask and gateway arguments appear in reading order from bytes 10, 14 and 18. All 64
// bytes are compared, so the fixed bytes, the zeros and the last byte are pinned as well.
TEST_F(GigEAddress, TheDescriptorIsTheOneTheCameraChecks) {
  const uint8_t golden[64] = {0x49, 0x50, 0x49, 0x4E, 0x46, 0x00, 0x00, 0x40, 0x00, 0x01, 10,   10,   1,    20,
                              255,  255,  255,  0,    192,  168,  144,  1,    0x4F, 0x4C, 0x4B, 0x47, 0,    0,
                              0,    0,    'O',  'L',  'K',  'G',  'I',  'G',  'E',  'C',  'O',  'N',  'F',  0,
                              0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                              0,    0,    0,    0,    0,    0,    0,    0x56};
  const camsdk::tel::IpSetupDesc d =
      camsdk::tel::MakeIpSetupDesc({10, 10, 1, 20}, {255, 255, 255, 0}, {192, 168, 144, 1});
  EXPECT_EQ(std::memcmp(&d, golden, sizeof golden), 0);
}

TEST_F(GigEAddress, WithoutConfirmationTheCameraKeepsTheAddressUnderTheRaisedTimeout) {
  // Flag value 1 skips the question to the user; 0 asks it, as the refusal by the user below
  // shows.
  ASSERT_EQ(camsdk::SetGigEIPAddress(cam.Handle(), 1, 10, 10, 1, 20), 0u);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_TRUE(log.Has("OLK_SetGigEIPAddress OK.\r\nREBOOT camera!!!\r\n"));
  // The command time-out is first raised to 10000 and afterwards set back to 400. The order of the
  // two entries matters, since the reverse would leave the camera with the long time-out.
  EXPECT_EQ(cam.CommandTimeouts(), (std::vector<uint64_t>{10000, 400}));
  uint8_t a = 0, b = 0, c = 0, d = 0;
  ASSERT_EQ(camsdk::GetGigEIPAddress(cam.Handle(), &a, &b, &c, &d), 0u);  // the camera took it as genuine
  EXPECT_EQ(std::vector<int>({a, b, c, d}), std::vector<int>({10, 10, 1, 20}));
  EXPECT_TRUE(log.Has("OLK_GetGigEIPAddress OK.\r\nGot 10.10.1.20\r\n"));
}

TEST_F(GigEAddress, ALostAnswerStillSetsTheTimeoutBack) {
  sim::TelegramRule drop;
  // Only the answer to the address command is dropped, so the call fails after the time-out has
  // been raised. Setting it back must therefore not depend on success.
  drop.fault = sim::TelegramFault::Drop;
  drop.code = camsdk::tel::kSetIpConfigurationCode;
  cam.AddRule(drop);
  EXPECT_NE(camsdk::SetGigEIPAddress(cam.Handle(), 1, 10, 10, 1, 20), 0u);
  EXPECT_EQ(cam.CommandTimeouts(), (std::vector<uint64_t>{10000, 400}));
}

TEST_F(GigEAddress, TheUsersNoRefuses) {
  // The answer is queued before the call because the box is shown, and answered, inside it.
  boxes.QueueAnswer(os::kIdNo);
  EXPECT_EQ(camsdk::SetGigEIPAddress(cam.Handle(), 0, 10, 1, 1, 5), err::kWrongParameter);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "IP address will be set to 10.1.1.5! Continue?");
  EXPECT_EQ(boxes.Boxes()[0].caption, "VX3_Cam.dll");
  EXPECT_TRUE(log.Has("---OLK_SetGigEIPAddress: Refused by user.\r\n"));
  // The question comes before any traffic, so a refusal leaves even the command time-out
  // untouched.
  EXPECT_TRUE(cam.Calls().empty());
}

struct RefusedAddress {
  const char* name;
  uint16_t interfaceType;
  uint32_t flags;
  uint8_t octets[4];
  const char* line;
};

// GigEAddress is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class GigEAddressRefused : public GigEAddress, public ::testing::WithParamInterface<RefusedAddress> {};

TEST_P(GigEAddressRefused, WithoutBoxOrTelegram) {
  const RefusedAddress& r = GetParam();
  // Replaces the 4 set by the fixture's constructor, so each row decides the interface type
  // itself.
  cam.Record().general.camType.wInterfaceType = r.interfaceType;
  EXPECT_EQ(camsdk::SetGigEIPAddress(cam.Handle(), r.flags, r.octets[0], r.octets[1], r.octets[2], r.octets[3]),
            err::kWrongParameter);
  EXPECT_TRUE(log.Has(r.line)) << log.Text();
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_TRUE(cam.Calls().empty());
}

// The Broadcast row has flags 0, which would ask the user, yet no box may appear: the address is
// checked before the question. The Flags and NotGigE rows use a valid address, so that only the
// named fault can refuse them.
INSTANTIATE_TEST_SUITE_P(
    Cases, GigEAddressRefused,
    ::testing::Values(
        RefusedAddress{"Broadcast", 4, 0, {192, 168, 0, 255}, "---OLK_SetGigEIPAddress: Invalid IP address.\r\n"},
        RefusedAddress{"ZeroOctet", 4, 1, {0, 168, 0, 1}, "---OLK_SetGigEIPAddress: Invalid IP address.\r\n"},
        RefusedAddress{"Flags", 4, 2, {10, 1, 1, 5}, "---OLK_SetGigEIPAddress: Invalid dwFlags set\r\n"},
        RefusedAddress{"NotGigE", 2, 1, {10, 1, 1, 5}, "---OLK_SetGigEIPAddress: Invalid interface.\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GigEAddress, AnotherInterfaceIsNotAsked) {
  cam.Record().general.camType.wInterfaceType = 2;
  uint8_t a = 9, b = 9, c = 9, d = 9;
  EXPECT_EQ(camsdk::GetGigEIPAddress(cam.Handle(), &a, &b, &c, &d), err::kWrongParameter);
  // The octets are added as int, so nothing wraps and the sum is 0 only if each 9 was replaced by
  // 0.
  EXPECT_EQ(a + b + c + d, 0);
  EXPECT_TRUE(log.Has("---OLK_GetGigEIPAddress: Invalid interface.\r\n"));
  // The interface type is still wrong here, so kMemoryInvalid shows that the pointers are checked
  // before it.
  EXPECT_EQ(camsdk::GetGigEIPAddress(cam.Handle(), &a, nullptr, &c, &d), err::kMemoryInvalid);
  EXPECT_TRUE(cam.Calls().empty());
}

// ------------------------------------------------------------ automatic choice

struct AutoCase {
  const char* name;
  uint16_t type;
  uint16_t roiX1;
  uint32_t dataFormat;
  uint16_t table;
};

class TransferParametersAuto : public ::testing::TestWithParam<AutoCase> {};

TEST_P(TransferParametersAuto, TheCameraLinkFamilyChoosesFormatAndLookupTable) {
  FakeCamera cam;
  camsdk::strCamera& r = cam.Record();
  r.general.camType.wCamType = GetParam().type;
  r.sensor.wRoiX0 = 1;
  // The width is wRoiX1 - wRoiX0 + 1, so with a start of 1 the table's roiX1 is the width itself:
  // 2048 or 1920.
  r.sensor.wRoiX1 = GetParam().roiX1;
  r.sensor.description.dwPixelRateDESC[0] = 12000000;
  r.sensor.dwPixelRate = 24000000;  // the higher rate
  // The 0x30 set here reappears in the expected data formats, 0x30 | 9 = 0x39 and 0x30 | 5 = 0x35:
  // the automatic choice replaces the low part and keeps this one.
  ASSERT_EQ(camsdk::RunCommand(camsdk::rows::kSetInterfaceOutputFormat, cam.Handle(),
                               {camsdk::In<uint16_t>(2), camsdk::In<uint16_t>(0x30), camsdk::In<uint16_t>(0),
                                camsdk::In<uint16_t>(0)}),
            0u);
  uint32_t record[5] = {};
  ASSERT_EQ(camsdk::SetTransferParametersAuto(cam.Handle(), record, sizeof record), 0u);
  EXPECT_EQ(record[3], GetParam().dataFormat);
  EXPECT_EQ(r.apiManager.dwTransferParam[3], GetParam().dataFormat);
  // The preset 0xEEEE makes an expected 0 meaningful, because the call must have written it.
  uint16_t table = 0xEEEE, parameter = 0;
  ASSERT_EQ(camsdk::GetActiveLookupTable(cam.Handle(), &table, &parameter), 0u);
  EXPECT_EQ(table, GetParam().table);
}

// The first row is the base, and each other row changes one input: the camera type or the width.
// Either change alone gives format 5 and no lookup table.
INSTANTIATE_TEST_SUITE_P(Cases, TransferParametersAuto,
                         ::testing::Values(AutoCase{"WideFast1300", 0x1300, 2048, 0x30 | 9, 0x1612},
                                           AutoCase{"WideFast1310", 0x1310, 2048, 0x30 | 5, 0},
                                           AutoCase{"Narrow1300", 0x1300, 1920, 0x30 | 5, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TransferParametersAuto, OtherCamerasPassTheRecordOnOrDoNothing) {
  OpenLog log;
  FakeCamera cam;
  ASSERT_EQ(camsdk::SetTransferParametersAuto(cam.Handle(), nullptr, 0), 0u);
  EXPECT_TRUE(log.Has("OLK_SetTransferParametersAuto ...nothing to do(no buffer and len).\r\n"));
  EXPECT_TRUE(cam.Calls().empty());
  const uint32_t record[5] = {1, 2, 3, 4, 5};
  // The parameter is not const because the automatic choice writes its result into the record. On
  // this path the record is passed on as it is, with 22 cut to 20 bytes.
  ASSERT_EQ(camsdk::SetTransferParametersAuto(cam.Handle(), const_cast<uint32_t*>(record), 22), 0u);
  EXPECT_EQ(cam.Calls().back().args[2], 20u);
  EXPECT_EQ(std::memcmp(cam.Record().apiManager.dwTransferParam, record, sizeof record), 0);
  EXPECT_TRUE(log.Has("OLK_SetTransferParametersAuto OK (default path).\r\n"));
  // Null is taken as nothing to do only when the length is 0 as well.
  EXPECT_EQ(camsdk::SetTransferParametersAuto(cam.Handle(), nullptr, 4), err::kMemoryInvalid);
}

}  // namespace
