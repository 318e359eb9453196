// The camera telegram wrappers against a first-generation camsim camera:
// the bytes the camera receives, the fields copied out of its answer, the
// outputs after a failure and the status texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "camera_fixture.h"
#include "sim/bootstrap.h"
#include "telegram_wrappers.h"

namespace {

using namespace gige1;
using gige1test::Telegram;
using sim::TelegramFault;
using sim::TelegramRule;

// Fills the outputs before a call, so a byte that a wrapper left alone can be told from one it set
// to zero.
constexpr uint8_t kSentinel = 0xA5;
constexpr uint32_t kRefused = 0x80001020;  // camsim's "not supported"

// Every place a wrapper writes to; each test starts with all of it kSentinel.
struct Outputs {
  uint16_t w[4];
  uint32_t d;
  uint8_t b[3];
  // Shared by the wrappers that return a record; a shorter record fills the front, and the
  // sentinel after it shows that nothing was written past its end.
  uint8_t record[kCameraDescriptionRecord];
  char name[kCameraNameLength + 1];
};

Outputs Sentinel() {
  Outputs o;
  // Filling the object as a whole covers any padding too, which matters because the outputs after
  // a failure are compared with memcmp.
  std::memset(&o, kSentinel, sizeof o);
  return o;
}

using Handle = gige2::CameraHandle;
// One row of the table: what the wrapper must send, what it must deliver on success and what it
// must leave behind on failure. The test body is the same for all rows, so a new wrapper needs a
// new row and no new test.
struct WrapperCase {
  const char* name;
  const char* logName;
  uint16_t code;
  std::vector<uint8_t> params;  // telegram bytes from offset 4, check byte excluded
  // Length of the whole telegram: two bytes each for code and size, the parameters and one check
  // byte. Ten parameter bytes therefore give 15, and none give 5.
  uint16_t size;
  std::function<uint32_t(Handle, Outputs*, std::string*)> call;
  std::function<void(Handle, sim::Camera*, const Outputs&)> check;  // after success
  // Applied to a fresh sentinel object to build the expected state, not to the outputs of the call
  // itself.
  std::function<void(Outputs*)> cleared;  // what a failure clears; null: everything kept
  // Brings the camera into the state the call needs; runs before the outputs are filled and before
  // the telegram under test is sent.
  std::function<void(Handle, sim::Camera*)> prepare = nullptr;
  const char* failedName = nullptr;  // the log name of a failure, when it differs
};
void PrintTo(const WrapperCase& c, std::ostream* os) { *os << c.name; }

class Wrapper : public gige1test::OpenedGen1Camera, public ::testing::WithParamInterface<WrapperCase> {};

// Calls the wrapper twice: first with the camera answering, to compare telegram, status and
// outputs, then with a rule that refuses the same code, to compare the error, its text and what
// became of the outputs.
TEST_P(Wrapper, SendsCopiesAndFails) {
  const WrapperCase& c = GetParam();
  if (c.prepare) c.prepare(handle_, cam_);
  Outputs o = Sentinel();
  std::string status;
  ASSERT_EQ(c.call(handle_, &o, &status), 0u) << status;
  EXPECT_EQ(status, std::string(c.logName) + ", OK");
  const std::vector<sim::LogEntry> sent = Telegrams(c.code, 1);
  ASSERT_FALSE(sent.empty());
  std::vector<uint8_t> expected = Telegram(c.code, c.size, c.params);
  // The check byte is left out on both sides: dropped from the expected telegram here and from the
  // received one below.
  expected.pop_back();
  const std::vector<uint8_t>& got = sent.back().data;
  EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.end() - 1), expected);
  c.check(handle_, cam_, o);

  // Refused by the camera: the outputs as the wrapper keeps or clears them.
  TelegramRule refuse;
  // The rule names a code and no size, so a wrapper that retries with a shorter telegram of the
  // same code is refused as well.
  refuse.code = c.code;
  refuse.count = 0;
  cam_->AddTelegramRule(refuse);
  o = Sentinel();
  EXPECT_EQ(c.call(handle_, &o, &status), kRefused);
  char text[100];
  // The code is printed without leading zeros: a refused 0x0615 gives "IMAGE_REQUEST, error
  // 0x80001020, com 0x615, Text: ", with nothing after the last blank.
  std::snprintf(text, sizeof text, "%s, error 0x%x, com 0x%x, Text: ", c.failedName ? c.failedName : c.logName,
                kRefused, c.code);
  EXPECT_EQ(status, text);
  Outputs after = Sentinel();
  if (c.cleared) c.cleared(&after);
  // Compares the whole object, so a wrapper that clears too much, too little or an output of
  // another kind fails here.
  EXPECT_EQ(std::memcmp(&o, &after, sizeof o), 0) << "outputs after the failure";
}

// The top byte is widened to unsigned before the shift, since a value from 0x80 on would not fit a
// signed int when shifted by 24.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Takes the status text of calls that only prepare or check a case; nothing reads it.
std::string Ignore;
// Has the signature of a prepare step, so rows can name it directly; other prepare steps call it
// too.
void SetStreamPort(Handle h, sim::Camera*) { ASSERT_EQ(MESSAGE_OLK_Set_StreamPort(h, kLibraryStreamPort, &Ignore), 0u); }
void NoCheck(Handle, sim::Camera*, const Outputs&) {}
void ClearW0(Outputs* o) { o->w[0] = 0; }
void ClearD(Outputs* o) { o->d = 0; }
// The count comes first and is the length of the wrapper's own record; the bytes after it must
// keep the sentinel.
void ClearRecord(size_t n, Outputs* o) { std::memset(o->record, 0, n); }

// Bytes 4 to 31 travel in the telegram, and the camera reads them as fourteen 16-bit values from 1
// to 14. As each value differs, a shifted or swapped field shows. Bytes 0 to 3 and the last byte
// are not sent.
const uint8_t kTransferMode[kImageTransferModeRecord] = {0, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7,
                                                         0, 8, 0, 9, 0, 10, 0, 11, 0, 12, 0, 13, 0, 14, 0, 0};

// clang-format off
const WrapperCase kCases[] = {
    {"ImageRequest", "IMAGE_REQUEST", 0x0615, {}, 5,
     [](Handle h, Outputs*, std::string* s) { return MESSAGE_OLK_ImageRequest(h, s); }, NoCheck, nullptr, SetStreamPort},
    {"ReadImagesFromSegment", "READ_IMAGES_FROM_SEGMENT", 0x0515, {2, 0, 1, 0, 0, 0, 3, 0, 0, 0}, 15,
     [](Handle h, Outputs*, std::string* s) { return MESSAGE_OLK_ReadImagesFromSegment(h, 2, 1, 3, s); }, NoCheck,
     nullptr, [](Handle h, sim::Camera* cam) { cam->SetRecordedImages(2, 5); SetStreamPort(h, cam); }},
    {"SetHeartbeat", "HEARTBEAT G2", 0x091F, {0xE8, 0xFD, 0x74, 0x0F}, 9,
     [](Handle h, Outputs*, std::string* s) { return MESSAGE_OLK_Set_Heartbeat(h, 65000, 3956, s); },
     [](Handle, sim::Camera* cam, const Outputs&) {
       // The parameters are little-endian: 65000 is 0xFDE8 and goes out as E8 FD, 3956 is 0x0F74
       // and goes out as 74 0F.
       EXPECT_EQ(cam->Telegrams().accessTimeMs, 65000);
       EXPECT_EQ(cam->Telegrams().controlPort, 3956);
     }, nullptr, nullptr, "HEARTBEAT"},
    {"GetHeartbeat", "HEARTBEAT", 0x151F, {}, 5,
     [](Handle h, Outputs* o, std::string* s) { return MESSAGE_OLK_Get_Heartbeat(h, &o->w[0], s); },
     [](Handle, sim::Camera*, const Outputs& o) { EXPECT_EQ(o.w[0], 1234); }, nullptr,
     [](Handle h, sim::Camera*) { ASSERT_EQ(MESSAGE_OLK_Set_Heartbeat(h, 1234, 0, &Ignore), 0u); }},
    {"SetStreamPort", "SET_GIGE_STREAMPORT", 0x0C1F, {0x1B, 0x25}, 7,
     [](Handle h, Outputs*, std::string* s) { return MESSAGE_OLK_Set_StreamPort(h, kLibraryStreamPort, s); },
     [](Handle h, sim::Camera*, const Outputs&) {
       uint16_t port = 0;
       // Reads the port back through the matching Get wrapper, so the row depends on both; 9499 is
       // 0x251B, sent as 1B 25.
       EXPECT_EQ(MESSAGE_OLK_Get_StreamPort(h, &port, &Ignore), 0u);
       EXPECT_EQ(port, 9499);
     }, nullptr},
    {"GetStreamPort", "GET_GIGE_STREAMPORT", 0x161F, {}, 5,
     [](Handle h, Outputs* o, std::string* s) { return MESSAGE_OLK_Get_StreamPort(h, &o->w[0], s); },
     [](Handle, sim::Camera*, const Outputs& o) { EXPECT_EQ(o.w[0], 9499); }, nullptr, SetStreamPort},
    {"SetPayloadSize", "PAYLOADSIZE", 0x0D1F, {0xB4, 0x05}, 7,
     [](Handle h, Outputs*, std::string* s) { return MESSAGE_OLK_Set_PayloadSize(h, kLibraryPayloadSize, s); },
     [](Handle h, sim::Camera*, const Outputs&) {
       uint16_t bytes = 0;
       // 1460 is 0x05B4, hence the parameter bytes B4 05.
       EXPECT_EQ(MESSAGE_OLK_Get_PayloadSize(h, &bytes, &Ignore), 0u);
       EXPECT_EQ(bytes, 1460);
     }, nullptr},
    {"GetPayloadSize", "GET_GIGE_PAYLOADSIZE", 0x171F, {}, 5,
     [](Handle h, Outputs* o, std::string* s) { return MESSAGE_OLK_Get_PayloadSize(h, &o->w[0], s); },
     [](Handle, sim::Camera*, const Outputs& o) { EXPECT_EQ(o.w[0], 1000); }, nullptr,
     [](Handle h, sim::Camera*) { ASSERT_EQ(MESSAGE_OLK_Set_PayloadSize(h, 1000, &Ignore), 0u); }},
    {"PixelType", "PIXELTYPE", 0x0F1F, {0x01, 0x00, 0x08, 0x01}, 9,
     [](Handle h, Outputs*, std::string* s) { return MESSAGE_OLK_PixelType(h, sim::reg::kMono8, s); },
     [](Handle, sim::Camera* cam, const Outputs&) { EXPECT_EQ(cam->ReadRegister(sim::reg::kPixelFormat), sim::reg::kMono8); },
     nullptr},
    {"GetPixelType", "GET_GIGE_PIXELTYPE", 0x191F, {}, 5,
     [](Handle h, Outputs* o, std::string* s) { return MESSAGE_OLK_Get_PixelType(h, &o->d, s); },
     [](Handle, sim::Camera*, const Outputs& o) { EXPECT_EQ(o.d, kLibraryPixelType); }, nullptr},
    {"SetPacketDelay", "PACKETDELAY", 0x0E1F, {0xD2, 0x04, 0, 0}, 9,
     [](Handle h, Outputs*, std::string* s) { return MESSAGE_OLK_Set_PacketDelay(h, 1234, s); },
     [](Handle, sim::Camera* cam, const Outputs&) { EXPECT_EQ(cam->ReadRegister(sim::reg::kScpd0), 1234u); }, nullptr},
    {"BurstMode", "BURSTMODE", 0x131F, {1}, 6,
     [](Handle h, Outputs*, std::string* s) { return MESSAGE_OLK_BurstMode(h, 1, s); },
     [](Handle, sim::Camera* cam, const Outputs&) { EXPECT_EQ(cam->Telegrams().burstMode, 1); }, nullptr},
    {"SetLed", "SET_GIGE_LED", 0x1C1F, {1, 0xFF, 0xFF}, 8,
     [](Handle h, Outputs*, std::string* s) { return MESSAGE_OLK_Set_LED(h, 1, 0xFFFF, s); },
     [](Handle, sim::Camera* cam, const Outputs&) {
       EXPECT_EQ(cam->Telegrams().settings[0x1C1F], (std::vector<uint8_t>{1, 0xFF, 0xFF}));
     }, nullptr},
    {"SetImageTransferMode", "SET_IMAGE_TRANSFER_MODE", 0x1316,
     std::vector<uint8_t>(kTransferMode + 4, kTransferMode + 32), 33,
     [](Handle h, Outputs*, std::string* s) { return MESSAGE_OLK_Set_Image_Transfer_Mode(h, kTransferMode, s); },
     [](Handle, sim::Camera* cam, const Outputs&) {
       for (int i = 0; i < 14; ++i) EXPECT_EQ(cam->Telegrams().transferMode[i], i + 1) << i;
       // Besides sending the mode, the wrapper keeps its first value in this process's entry of
       // the camera.
       EXPECT_EQ(Entry(0).wImageTransferMode, 1);
     }, nullptr},
    {"GetImageTransferMode", "GET_IMAGE_TRANSFER_MODE", 0x1216, {}, 5,
     [](Handle h, Outputs* o, std::string* s) { return MESSAGE_OLK_Get_Image_Transfer_Mode(h, o->record, s); },
     [](Handle, sim::Camera*, const Outputs& o) {
       // On success 28 bytes are copied to offset 4 and the bytes on either side stay untouched. A
       // failure clears the record from byte 0, the caller's four bytes included.
       EXPECT_EQ(std::memcmp(o.record + 4, kTransferMode + 4, 28), 0);
       EXPECT_EQ(o.record[0], kSentinel) << "bytes 0..3 are the caller's";
       EXPECT_EQ(o.record[32], kSentinel);
     },
     [](Outputs* o) { ClearRecord(kImageTransferModeRecord, o); },
     [](Handle h, sim::Camera*) { ASSERT_EQ(MESSAGE_OLK_Set_Image_Transfer_Mode(h, kTransferMode, &Ignore), 0u); }},
    {"GetClConfig", "GET_CL_CONFIGURATION", 0x3416, {}, 5,
     [](Handle h, Outputs* o, std::string* s) { return MESSAGE_OLK_Get_CLConfig(h, &o->d, &o->b[0], &o->b[1], &o->b[2], s); },
     [](Handle, sim::Camera*, const Outputs& o) {
       EXPECT_EQ(o.d, 40000000u);
       // Zero is a real result here, because the sentinel would still stand if the wrapper had not
       // written the byte.
       EXPECT_EQ(o.b[0], 0);
       EXPECT_EQ(o.b[1], 0);
       EXPECT_EQ(o.b[2], 0);
     },
     [](Outputs* o) { o->d = 0; o->b[0] = o->b[1] = o->b[2] = 0; }},
    {"CancelImageTransfer", "CANCEL_IMAGE_TRANSFER", 0x0715, {0, 0}, 7,
     [](Handle h, Outputs*, std::string* s) { return MESSAGE_OLK_CancelImageTransfer(h, s); }, NoCheck, nullptr},
    {"GetCameraName", "GET_CAMERA_NAME", 0x0910, {}, 5,
     [](Handle h, Outputs* o, std::string* s) { return MESSAGE_OLK_GetCameraName(h, o->name, sizeof o->name, s); },
     [](Handle, sim::Camera*, const Outputs& o) { EXPECT_STREQ(o.name, "olk.QUAIL_TV"); }, nullptr},
    {"GetCameraType", "GET_CAMERA_TYPE", 0x0110, {}, 5,
     [](Handle h, Outputs* o, std::string* s) { return MESSAGE_OLK_GetCameraType(h, o->record, s); },
     [](Handle, sim::Camera*, const Outputs& o) {
       EXPECT_EQ(Le16(o.record), 0x1340);
       // The fields lie at offsets 0, 4, 8, 12 and 16, so bytes 2 and 3 belong to none of the
       // values checked here.
       EXPECT_EQ(Le32(o.record + 4), 4711u);
       EXPECT_EQ(Le32(o.record + 8), 0x00010000u);
       EXPECT_EQ(Le32(o.record + 12), 0x00010203u);
       EXPECT_EQ(Le16(o.record + 16), 4);
       EXPECT_EQ(o.record[18], kSentinel) << "18 bytes";
     },
     [](Outputs* o) { ClearRecord(kCameraTypeRecord, o); }},
    {"SetCommandTimeout", "SET_GIGE_OLK_COMMAND_TIMEOUT", 0x251F, {0xBC, 0x02, 0, 0}, 9,
     [](Handle h, Outputs*, std::string* s) { return MESSAGE_OLK_Set_CommandTimeout(h, 700, s); },
     [](Handle, sim::Camera* cam, const Outputs&) { EXPECT_EQ(cam->Telegrams().commandTimeoutMs, 700u); }, nullptr},
    {"GetRecordingState", "GET_RECORDING_STATE", 0x0514, {}, 5,
     [](Handle h, Outputs* o, std::string* s) { return MESSAGE_OLK_GetRecordingState(h, &o->w[0], s); },
     [](Handle, sim::Camera*, const Outputs& o) { EXPECT_EQ(o.w[0], 0); }, ClearW0},
    {"GetBaudrate", "GET_CL_BAUDRATE", 0x3216, {}, 5,
     [](Handle h, Outputs* o, std::string* s) { return MESSAGE_OLK_GetBaudrate(h, &o->d, s); },
     [](Handle, sim::Camera*, const Outputs& o) { EXPECT_EQ(o.d, 115200u); }, ClearD},
    {"GetActiveRamSegment", "GET_ACTIVE_RAM_SEGMENT", 0x0513, {}, 5,
     [](Handle h, Outputs* o, std::string* s) { return MESSAGE_OLK_GetActiveRamSegment(h, &o->w[0], s); },
     [](Handle, sim::Camera*, const Outputs& o) { EXPECT_EQ(o.w[0], 1); }, ClearW0},
    {"GetSegmentImageSettings", "GET_SEGMENT_IMAGE_SETTINGS", 0x0115, {3, 0}, 7,
     [](Handle h, Outputs* o, std::string* s) { return MESSAGE_OLK_GetSegmentImageSettings(h, 3, o->record, s); },
     [](Handle, sim::Camera*, const Outputs& o) {
       // The record starts with the answer's own code and size, so the data begins at offset 4.
       // The answer's code is the request's with 0x80 added: 0x0115 becomes 0x0195.
       EXPECT_EQ(Le16(o.record), 0x0195) << "the whole answer";
       EXPECT_EQ(Le16(o.record + 2), 23);
       // The segment number that was asked for, returned by the camera.
       EXPECT_EQ(Le16(o.record + 4), 3);
       EXPECT_EQ(Le16(o.record + 6), 640);
       // The answer is 23 bytes long, so this is the first byte after it.
       EXPECT_EQ(o.record[23], kSentinel);
     },
     [](Outputs* o) { ClearRecord(kSegmentImageSettingsRecord, o); }},
    {"GetDoubleImgMode", "GET_DOUBLE_IMAGE_MODE", 0x0A11, {}, 5,
     [](Handle h, Outputs* o, std::string* s) { return MESSAGE_OLK_GetDoubleImgMode(h, &o->w[0], s); },
     [](Handle, sim::Camera*, const Outputs& o) { EXPECT_EQ(o.w[0], 0); }, ClearW0},
    {"ArmCamera", "ARM_CAMERA", 0x0A14, {}, 5,
     [](Handle h, Outputs*, std::string* s) { return MESSAGE_OLK_ArmCamera(h, s); }, NoCheck, nullptr},
    {"GetRoi", "GET_ROI", 0x0211, {}, 5,
     [](Handle h, Outputs* o, std::string* s) { return MESSAGE_OLK_GetROI(h, &o->w[0], &o->w[1], &o->w[2], &o->w[3], s); },
     [](Handle, sim::Camera*, const Outputs& o) {
       EXPECT_EQ(o.w[0], 1);
       EXPECT_EQ(o.w[1], 1);
       // The outputs come as two corner pairs counted from 1, so the full picture is 1, 1 to 640,
       // 480.
       EXPECT_EQ(o.w[2], 640);
       EXPECT_EQ(o.w[3], 480);
     },
     [](Outputs* o) { o->w[0] = o->w[1] = o->w[2] = o->w[3] = 0; }},
    {"GetCameraDescription", "GET_CAMERA_DESCRIPTION", 0x0111, {}, 5,
     [](Handle h, Outputs* o, std::string* s) { return MESSAGE_OLK_GetCameraDescription(h, o->record, s); },
     [](Handle, sim::Camera*, const Outputs& o) {
       EXPECT_EQ(Le16(o.record), 0x0191) << "the whole answer";
       // The size field counts the answer's code and size as well, as in the segment settings.
       EXPECT_EQ(Le16(o.record + 2), 153);
       EXPECT_EQ(Le16(o.record + 8), 4096) << "maximum width";
     },
     [](Outputs* o) { ClearRecord(kCameraDescriptionRecord, o); }},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Gen1, Wrapper, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// For behaviour that does not fit the table: a second attempt, a damaged answer and lines in the
// log.
class Wrappers : public gige1test::OpenedGen1Camera {};

TEST_F(Wrappers, HeartbeatFallsBackToTheShortForm) {
  TelegramRule refuse;
  refuse.code = 0x091F;
  // Limits the refusal to the nine-byte form, so the shorter telegram with the same code gets
  // through.
  refuse.size = 9;
  refuse.count = 0;
  cam_->AddTelegramRule(refuse);
  std::string status;
  EXPECT_EQ(MESSAGE_OLK_Set_Heartbeat(handle_, 65000, 3956, &status), 0u);
  EXPECT_EQ(status, "HEARTBEAT G1, OK");
  const std::vector<sim::LogEntry> sent = Telegrams(0x091F, 2);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].data.size(), 9u);
  // Two bytes fewer than the long form: the time still reaches the camera, while the control port
  // is not sent. The status then says G1 where the long form gives G2.
  EXPECT_EQ(sent[1].data.size(), 7u);
  EXPECT_EQ(cam_->Telegrams().accessTimeMs, 65000);
}

// The camera does answer here, but with fewer bytes than the record needs. The wrapper must report
// that as an error of its own and hand out no partly filled record.
TEST_F(Wrappers, ShortAnswerFailsAndClearsTheRecord) {
  TelegramRule cut;
  cut.fault = TelegramFault::Truncate;
  cut.code = 0x0110;
  cut.value = 21;
  cam_->AddTelegramRule(cut);
  uint8_t record[kCameraTypeRecord];
  // Without this fill, zeros that happened to be in the buffer could pass for a cleared record.
  std::memset(record, kSentinel, sizeof record);
  std::string status;
  EXPECT_EQ(MESSAGE_OLK_GetCameraType(handle_, record, &status), 0x8032200Cu);
  EXPECT_EQ(status, "GET_CAMERA_TYPE, error 0x8032200c, com 0x110, Text: ");
  EXPECT_EQ(std::vector<uint8_t>(record, record + sizeof record), std::vector<uint8_t>(sizeof record, 0));
}

TEST_F(Wrappers, SetStreamPortLogsItsSuccess) {
  std::string status;
  EXPECT_EQ(MESSAGE_OLK_Set_StreamPort(handle_, kLibraryStreamPort, &status), 0u);
  const std::vector<std::string> m = log_->Messages();
  const std::vector<std::string> lines{"----------------------------------------.",
                                       "MESSAGE_OLK_Set_StreamPort: Succeeded --.",
                                       "----------------------------------------."};
  // Guards the iterator arithmetic below, which would leave the vector if it held fewer than three
  // messages.
  ASSERT_GE(m.size(), 3u);
  // Only the end of the log is compared, as other lines may stand before it.
  EXPECT_EQ(std::vector<std::string>(m.end() - 3, m.end()), lines);
  EXPECT_EQ(MESSAGE_OLK_Set_PacketDelay(handle_, 77, &status), 0u);
  EXPECT_EQ(log_->Count("MESSAGE_OLK_Set_PacketDelay: ----------------- 77 --------------."), 1u);
}

// A name of 40 characters fills the answer without a terminator.
class LongName : public gige1test::OpenedGen1Camera {
  void ConfigureCamera(sim::CameraConfig* c) override { c->model = std::string(40, 'n'); }
};

// Checks both limits of the copy: a buffer with room to spare gets all 40 characters, a small one
// gets as many as fit before the terminator.
TEST_F(LongName, CameraNameIsAlwaysTerminated) {
  std::string status;
  char name[kCameraNameLength + 8];
  // With no zero byte in the buffer beforehand, the terminator found below must come from the
  // wrapper.
  std::memset(name, kSentinel, sizeof name);
  EXPECT_EQ(MESSAGE_OLK_GetCameraName(handle_, name, sizeof name, &status), 0u);
  EXPECT_EQ(std::string(name), std::string(40, 'n'));
  char small[10];
  // The size passed includes the terminator, so ten bytes hold nine characters, and a name that is
  // cut still counts as success.
  EXPECT_EQ(MESSAGE_OLK_GetCameraName(handle_, small, sizeof small, &status), 0u);
  EXPECT_EQ(std::string(small), std::string(9, 'n'));
}

}  // namespace
