// What the camera is, over the fake interface library and the simulator's
// camera: type, boards and firmware devices, the general block, the firmware
// information of one block, the information texts, and what the
// initialisation after an open reads of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "camsdk/camera_structs.h"
#include "camsdk/command_codes.h"
#include "camsdk/error_code.h"
#include "fake_camera.h"
#include "general/camera_type.h"
#include "general/general.h"
#include "general/info_string.h"

namespace {

using namespace camsdktest;
namespace cmd = camsdk::cmd;
namespace err = camsdk::err;

constexpr uint32_t kNotSupported = 0x80001020;  // the camera's "Command/data not supported by this hardware."
// The fill byte is neither 0 nor a value the tests expect, so a field the SDK cleared can be told
// from one it never wrote.
constexpr uint8_t kUntouched = 0xA5;

// Works on the list of sent telegrams, so a test can require that a command went out exactly n
// times, or not at all.
size_t Count(const std::vector<uint16_t>& codes, uint16_t code) {
  return static_cast<size_t>(std::count(codes.begin(), codes.end(), code));
}

// The first byte from `from` on that is not kUntouched, or end.
size_t FirstTouched(const void* block, size_t from, size_t end) {
  // Callers compare the result with `end` to prove that nothing was written. A write of 0xA5
  // itself would go unnoticed, and an empty range gives `end`.
  const auto* bytes = static_cast<const uint8_t*>(block);
  for (size_t i = from; i < end; ++i)
    if (bytes[i] != kUntouched) return i;
  return end;
}

// The std::min keeps the range from running backwards when `from` lies behind `end`; such a range,
// like an empty one, counts as zero.
bool Zero(const void* block, size_t from, size_t end) {
  const auto* bytes = static_cast<const uint8_t*>(block);
  return std::all_of(bytes + std::min(from, end), bytes + end, [](uint8_t b) { return b == 0; });
}

// Builds a rule that plants `value` in the answer to `code`, in `width` bytes from byte `at`. By
// default one answer carries it; the device count and lens cases pass 0 telegrams because several
// answers in a row must carry the value.
sim::TelegramRule CountRule(uint16_t code, uint32_t value, uint32_t telegrams = 1, uint16_t at = 4,
                            uint8_t width = 2) {
  sim::TelegramRule rule;
  rule.fault = sim::TelegramFault::Count;
  rule.code = code;
  rule.value = value;
  rule.count = telegrams;
  rule.fieldAt = at;
  rule.fieldWidth = width;
  return rule;
}

// The first record past the board count must be empty, and the caller's copy must equal the cached
// structure byte for byte, wSize included. The log is checked for its exact column layout, one
// line per record.
TEST(CameraType, FillsTypeBoardsAndFirmwareDevicesAndLogsEachRecord) {
  OpenLog log;
  FakeCamera cam;
  camsdk::strCamType type{};
  type.wSize = sizeof type;
  ASSERT_EQ(camsdk::GetCameraType(cam.Handle(), &type), 0u);
  EXPECT_EQ(cam.Telegrams(), (std::vector<uint16_t>{cmd::GET_CAMERA_TYPE, cmd::GET_HARDWARE_VERSIONS,
                                                    cmd::GET_FIRMWARE_VERSIONS_EXT}));
  EXPECT_EQ(type.wSize, sizeof type);
  EXPECT_EQ(type.wCamType, 0x1340);
  EXPECT_EQ(type.wHWVersionCount, 2);
  EXPECT_STREQ(type.hwVersion[1].szName, "Sensor board");
  EXPECT_EQ(type.hwVersion[1].wRevision, 5);
  EXPECT_EQ(type.hwVersion[2].szName[0], '\0');
  EXPECT_EQ(type.wFWVersionCount, 3);
  EXPECT_STREQ(type.fwVersion[2].szName, "Sensor FPGA");
  EXPECT_EQ(type.fwVersion[2].bMinorRev, 1);
  EXPECT_EQ(type.fwVersion[2].wVariant, 2);
  EXPECT_EQ(std::memcmp(&type, &cam.Record().general.camType, sizeof type), 0);
  EXPECT_TRUE(log.Has("Main board       Batch   3 Rev.   12 Var.   1\r\n"
                      "Sensor board     Batch   2 Rev.    5 Var.   0\r\n"));
  EXPECT_TRUE(log.Has("Main FPGA          4.02\r\nMicrocontroller    1.03\r\nSensor FPGA        0.01\r\n"));
}

// The firmware devices beyond block 0 and hostile counts: at most ten records
// cached and logged per answer, the block loop bounded.
struct FirmwareCase {
  const char* name;
  const char* profile;
  // Copied one by one into the fake's rule array before the camera is used.
  std::vector<sim::TelegramRule> rules;
  size_t extended;  // GET_FIRMWARE_VERSIONS_EXT telegrams
  size_t plain;     // GET_FIRMWARE_VERSIONS telegrams
  uint16_t boards;
  uint16_t devices;
  // The call can fail and still deliver records, so the result is checked separately from the
  // counts.
  uint32_t result;
  const char* logged;  // a line of the log
};

class CameraTypeFirmware : public ::testing::TestWithParam<FirmwareCase> {};

// Compares what reaches the caller with what is only logged: the counts and the cache stop at ten,
// while the log line named by the case may come from a later block.
TEST_P(CameraTypeFirmware, CachesTenRecordsAndOnlyLogsTheFurtherBlocks) {
  const FirmwareCase& c = GetParam();
  OpenLog log;
  // Sets up the fake before the call under test. An ASSERT in here leaves only the lambda, so
  // after an unknown profile the test body still runs on, already marked as failed.
  FakeCamera cam([&](FakeControl& f) {
    ASSERT_TRUE(sim::NamedProfile(c.profile, &f.profile));
    for (const sim::TelegramRule& rule : c.rules) f.rules[f.ruleCount++] = rule;
  });
  camsdk::strCamType type{};
  type.wSize = sizeof type;
  // The difference to this value is checked, so telegrams sent while the camera was being set up
  // do not count.
  const uint32_t before = cam.Control().telegrams;
  EXPECT_EQ(camsdk::GetCameraType(cam.Handle(), &type), c.result);
  // Type and boards, then the firmware telegrams (more than the fake lists).
  EXPECT_EQ(cam.Control().telegrams - before, 2 + c.extended + c.plain);
  EXPECT_EQ(Count(cam.Telegrams(), cmd::GET_FIRMWARE_VERSIONS), c.plain);
  EXPECT_EQ(type.wHWVersionCount, c.boards);
  EXPECT_EQ(type.wFWVersionCount, c.devices);
  EXPECT_EQ(std::memcmp(&type, &cam.Record().general.camType, sizeof type), 0);
  EXPECT_TRUE(log.Has(c.logged));
}

// Fourteen devices take two blocks of ten, and device 13 shows up only in the log, as 13 / 4 + 1 =
// 4 and minor 13. Without the extended command ten records stay cached, yet the call returns the
// camera's error. A board count of 0xFFFF is cut to 10, the rows behind the two real boards being
// empty. A device count of 0xFFFF would mean 6554 blocks, but the loop ends after 256 telegrams.
const FirmwareCase kFirmwareCases[] = {
    {"FourteenDevices", "many-devices", {}, 2, 0, 2, 10, 0, "Device 13          4.13\r\n"},
    {"WithoutTheExtendedCommand", "no-firmware-ext", {}, 2, 1, 2, 10, kNotSupported, "Device 9           3.09\r\n"},
    {"HostileBoardCount", "plain", {CountRule(cmd::GET_HARDWARE_VERSIONS, 0xFFFF)}, 1, 0, 10, 3, 0,
     "Sensor board     Batch   2 Rev.    5 Var.   0\r\n                 Batch   0 Rev.    0 Var.   0\r\n"},
    {"HostileDeviceCount", "plain", {CountRule(cmd::GET_FIRMWARE_VERSIONS_EXT, 0xFFFF, 0)}, 256, 0, 2, 10, 0,
     "Sensor FPGA        0.01\r\n                   0.00\r\n"},
};
// gtest appends the case name to the test name, so names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Blocks, CameraTypeFirmware, ::testing::ValuesIn(kFirmwareCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The caller's wSize: 3 up to the cached 1364, written no further.
struct SizeCase {
  const char* name;
  uint16_t size;
  uint32_t result;
  bool sent;  // telegrams went out
};

class CameraTypeSizes : public ::testing::TestWithParam<SizeCase> {};

// Passes a raw byte array instead of the structure, so that sizes ending inside a field can be
// tried and the bytes behind them watched.
TEST_P(CameraTypeSizes, WriteOnlyAsFarAsTheSizeReaches) {
  const SizeCase& c = GetParam();
  OpenLog log;
  FakeCamera cam;
  // The eight spare bytes make a write past the full structure visible.
  uint8_t caller[sizeof(camsdk::strCamType) + 8];
  std::memset(caller, kUntouched, sizeof caller);
  // wSize is the first field, so the first two bytes carry the size under test.
  std::memcpy(caller, &c.size, sizeof c.size);
  EXPECT_EQ(camsdk::GetCameraType(cam.Handle(), reinterpret_cast<camsdk::strCamType*>(caller)), c.result);
  EXPECT_EQ(!cam.Telegrams().empty(), c.sent);
  // On success the bytes from 2 up to the size must match the cache; for size 3 that is the single
  // byte 2. After a refusal `end` is 2, so the comparison is empty and everything behind wSize
  // must still hold the fill byte.
  const size_t end = c.result == 0 ? c.size : 2;
  EXPECT_EQ(std::memcmp(caller + 2, reinterpret_cast<const uint8_t*>(&cam.Record().general.camType) + 2, end - 2), 0);
  EXPECT_EQ(FirstTouched(caller, end, sizeof caller), sizeof caller);
  if (c.result != 0) { EXPECT_TRUE(log.Has("---OLK_GetCameraType\r\n")); }
}

// Covers both edges: 2 holds nothing but wSize itself and is refused, 3 is the first size
// accepted, the full structure is the last, and one byte more is refused. Refusals come before any
// telegram goes out.
const SizeCase kSizeCases[] = {
    {"Two", 2, err::kBufferTooSmall, false},
    {"Three", 3, 0, true},
    {"Four", 4, 0, true},
    {"Whole", sizeof(camsdk::strCamType), 0, true},
    {"BeyondTheCache", sizeof(camsdk::strCamType) + 1, err::kBufferTooSmall, false},
};
INSTANTIATE_TEST_SUITE_P(CameraType, CameraTypeSizes, ::testing::ValuesIn(kSizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The first call fills the cache with good values, so the later checks show which parts a failing
// command clears and which keep their old content.
TEST(CameraType, AFailedTypeCommandClearsTheTypeFieldsAndStillHandsOverTheCache) {
  FakeCamera cam;
  camsdk::strCamType type{};
  type.wSize = sizeof type;
  ASSERT_EQ(camsdk::GetCameraType(cam.Handle(), &type), 0u);
  // With both firmware commands failing, the result is the error of the plain one, which is tried
  // after the extended one is not supported.
  cam.ChooseResult(cmd::GET_FIRMWARE_VERSIONS_EXT, kNotSupported);
  cam.ChooseResult(cmd::GET_FIRMWARE_VERSIONS, 0x80001016);
  // Wipes all but wSize, so the zeros and the board count expected below can only come from this
  // call.
  std::memset(reinterpret_cast<uint8_t*>(&type) + 2, kUntouched, sizeof type - 2);
  EXPECT_EQ(camsdk::GetCameraType(cam.Handle(), &type), 0x80001016u);
  EXPECT_EQ(type.wFWVersionCount, 0);
  EXPECT_EQ(type.fwVersion[0].szName[0], '\0');
  EXPECT_EQ(type.wHWVersionCount, 2);
  // Now the first command of the sequence fails: the three type fields are cleared, and the board
  // count is the one cached by the call before.
  cam.ChooseResult(cmd::GET_CAMERA_TYPE, kNotSupported);
  EXPECT_EQ(camsdk::GetCameraType(cam.Handle(), &type), kNotSupported);
  // The OR is zero only if all three fields are.
  EXPECT_EQ(type.wCamType | type.dwSerialNumber | type.dwFWVersion, 0u);
  EXPECT_EQ(type.wHWVersionCount, 2);  // the later commands were not sent
  EXPECT_EQ(camsdk::GetCameraType(cam.Handle(), nullptr), err::kMemoryInvalid);
}

// OLK_GetGeneral: the health words and temperatures, then the inner
// strCamType, each written only as far as the sizes reach.
enum class Health { Untouched, Cleared, Set };

struct GeneralCase {
  const char* name;
  // The outer wSize, which limits everything GetGeneral may write.
  uint16_t size;
  // The wSize of the embedded camType, checked on its own after the health words and temperatures
  // have been read.
  uint16_t inner;
  uint16_t failing;  // a command that fails with kNotSupported (0: none)
  uint32_t result;
  Health health;  // the caller's health words and temperatures
};

class GeneralSizes : public ::testing::TestWithParam<GeneralCase> {};

// Sizes and failing commands are combined to show the order of the work: outer size, health
// status, temperatures, inner size, then the camera type.
TEST_P(GeneralSizes, WriteNothingPastTheSizes) {
  const GeneralCase& c = GetParam();
  OpenLog log;
  FakeCamera cam;
  if (c.failing) cam.ChooseResult(c.failing, kNotSupported);
  constexpr size_t kInner = offsetof(camsdk::strGeneral, camType);
  constexpr size_t kHealthFrom = offsetof(camsdk::strGeneral, dwCamHealthWarnings);
  // The power supply temperature is the last of these fields and two bytes wide, hence the + 2.
  constexpr size_t kHealthTo = offsetof(camsdk::strGeneral, sPowerSupplyTemperature) + 2;
  uint8_t caller[sizeof(camsdk::strGeneral) + 8];
  std::memset(caller, kUntouched, sizeof caller);
  std::memcpy(caller, &c.size, 2);
  // The inner size is planted only if the outer size covers it whole; otherwise those bytes keep
  // the fill pattern, as they are not the SDK's to read.
  if (c.size >= kInner + 2) std::memcpy(caller + kInner, &c.inner, 2);
  EXPECT_EQ(camsdk::GetGeneral(cam.Handle(), reinterpret_cast<camsdk::strGeneral*>(caller)), c.result);
  EXPECT_EQ(FirstTouched(caller, c.size, sizeof caller), sizeof caller);
  const auto* cached = reinterpret_cast<const uint8_t*>(&cam.Record().general);
  // Checked only when the outer size takes in all of these fields; for shorter sizes the check on
  // the bytes past the size covers what lies behind it.
  if (c.size >= kHealthTo) {
    if (c.health == Health::Untouched) { EXPECT_EQ(FirstTouched(caller, kHealthFrom, kHealthTo), kHealthTo); }
    if (c.health == Health::Cleared) { EXPECT_TRUE(Zero(caller, kHealthFrom, kHealthTo)); }
    if (c.health == Health::Set) {
      EXPECT_EQ(std::memcmp(caller + kHealthFrom, cached + kHealthFrom, kHealthTo - kHealthFrom), 0);
      EXPECT_EQ(cam.Record().general.sCamTemperature, 31);
    }
  }
  if (c.result == 0) {
    // The nearer of the two limits ends the copy: with an outer size of 20 and a full inner size,
    // the comparison stops at byte 20. The inner wSize is skipped, since it is the caller's own
    // value.
    const size_t end = std::min<size_t>(c.size, kInner + c.inner);
    EXPECT_EQ(std::memcmp(caller + kInner + 2, cached + kInner + 2, end - kInner - 2), 0);
  }
  // The inner check fails under the name of GetCameraType and the outer call then logs its own
  // line, so both entries must appear.
  if (c.result == err::kEmbeddedTooSmall) {
    EXPECT_TRUE(log.Has("---OLK_GetCameraType\r\n"));
    EXPECT_TRUE(log.Has("---OLK_GetGeneral\r\n"));
  }
  // The type command goes out only once sizes, health status and temperatures have all passed, so
  // each failing case here must show none.
  EXPECT_EQ(Count(cam.Telegrams(), cmd::GET_CAMERA_TYPE), c.result == 0 ? 1u : 0u);
}

// A bad inner size still leaves the health fields set, because they are handed over first. A
// failing health command leaves them untouched, while a failing temperature command clears them
// all, including the health words read just before.
const GeneralCase kGeneralCases[] = {
    {"Whole", sizeof(camsdk::strGeneral), sizeof(camsdk::strCamType), 0, 0, Health::Set},
    {"InnerSizeTwo", sizeof(camsdk::strGeneral), 2, 0, err::kEmbeddedTooSmall, Health::Set},
    {"InnerBeyondTheCache", sizeof(camsdk::strGeneral), sizeof(camsdk::strCamType) + 1, 0, err::kEmbeddedTooSmall,
     Health::Set},
    {"TwentyCutsTheInner", 20, sizeof(camsdk::strCamType), 0, 0, Health::Untouched},
    {"OuterWithoutTheInnerSize", 5, sizeof(camsdk::strCamType), 0, err::kEmbeddedTooSmall, Health::Untouched},
    {"OuterBeyondTheCache", sizeof(camsdk::strGeneral) + 1, sizeof(camsdk::strCamType), 0, err::kBufferTooSmall,
     Health::Untouched},
    {"HealthFails", sizeof(camsdk::strGeneral), sizeof(camsdk::strCamType), cmd::GET_CAMERA_HEALTH_STATUS,
     kNotSupported, Health::Untouched},
    {"TemperatureFails", sizeof(camsdk::strGeneral), sizeof(camsdk::strCamType), cmd::GET_TEMPERATURE, kNotSupported,
     Health::Cleared},
};
INSTANTIATE_TEST_SUITE_P(General, GeneralSizes, ::testing::ValuesIn(kGeneralCases),
                         [](const auto& info) { return std::string(info.param.name); });

// OLK_GetFirmwareInfo: ten devices per block and the count of all.
struct FirmwareInfoCase {
  const char* name;
  const char* profile;
  uint16_t block;
  uint32_t result;
  // The total over all blocks, not the number of records in this one: block 1 of fourteen devices
  // reports 14 and holds 4.
  uint16_t count;
  uint16_t records;
  std::vector<const char*> logged;  // log entries
};

class FirmwareInfo : public ::testing::TestWithParam<FirmwareInfoCase> {};

// The structure starts out full of the fill byte, so unused records must have been cleared by the
// call and not merely left alone.
TEST_P(FirmwareInfo, GivesTheBlocksDevicesAndTheCountOfAll) {
  const FirmwareInfoCase& c = GetParam();
  OpenLog log;
  FakeCamera cam([&](FakeControl& f) { ASSERT_TRUE(sim::NamedProfile(c.profile, &f.profile)); });
  camsdk::strFirmwareInfo info;
  std::memset(&info, kUntouched, sizeof info);
  EXPECT_EQ(camsdk::GetFirmwareInfo(cam.Handle(), c.block, &info), c.result);
  EXPECT_EQ(info.wNumberOfDevices, c.count);
  for (uint16_t i = 0; i < 10; ++i) {
    const camsdk::strFWVersion& d = info.strDevice[i];
    if (i >= c.records) {
      // A result of 0 means the very first byte was overwritten; the next check then requires
      // name, major revision and variant to be zero.
      EXPECT_EQ(FirstTouched(&d, 0, sizeof d), 0u) << i;
      EXPECT_EQ(d.szName[0] | d.bMajorRev | d.wVariant, 0) << i;
      continue;
    }
    // The simulator derives each record from the device number: in block 1, record 3 is device 13,
    // with revision 4.13 and variant 0x10D.
    const unsigned device = c.block * 10u + i;
    EXPECT_EQ(std::string(d.szName), "Device " + std::to_string(device));
    EXPECT_EQ(d.bMinorRev, device);
    EXPECT_EQ(d.bMajorRev, device / 4 + 1);
    EXPECT_EQ(d.wVariant, 0x100 + device);
  }
  for (const char* entry : c.logged) EXPECT_TRUE(log.Has(entry)) << entry;
}

// Block 2 would start at device 20 of 14 and is refused, but the total is still delivered. Block
// 256, which eight bits would turn into block 0, is refused with a count of 0. Without the
// extended command only block 0 can be served, because the plain command has no further blocks.
const FirmwareInfoCase kFirmwareInfoCases[] = {
    {"Block0", "many-devices", 0, 0, 14, 10, {}},
    {"Block1", "many-devices", 1, 0, 14, 4, {}},
    {"Block2", "many-devices", 2, err::kOptionNotAvailable, 14, 0, {"---OLK_GetFirmwareInfo Check block number\r\n"}},
    {"BlockBeyondTheTelegramsField", "many-devices", 256, err::kOptionNotAvailable, 0, 0,
     {"---OLK_GetFirmwareInfo Check block number\r\n"}},
    {"Block0WithoutTheExtendedCommand", "no-firmware-ext", 0, 0, 14, 10, {}},
    {"Block1WithoutTheExtendedCommand", "no-firmware-ext", 1, err::kWrongParameter, 0, 0,
     {"---OLK_GetFirmwareInfo Check wDeviceBlock. Fallback to GET_FIRMWARE_VERSIONS\r\n",
      "   successful, but wDeviceBlock must be zero in this case!\r\n"}},
};
INSTANTIATE_TEST_SUITE_P(Blocks, FirmwareInfo, ::testing::ValuesIn(kFirmwareInfoCases),
                         [](const auto& info) { return std::string(info.param.name); });

// These two log lines write FirmWare with a capital W, unlike the other lines of the same
// function, and the test pins that spelling. A null handle still changes the caller's structure,
// and neither refusal sends a telegram.
TEST(FirmwareInfoRefusals, SpellTheFunctionAsTheirLinesHaveIt) {
  OpenLog log;
  FakeCamera cam;
  EXPECT_EQ(camsdk::GetFirmwareInfo(cam.Handle(), 0, nullptr), err::kMemoryInvalid);
  camsdk::strFirmwareInfo info;
  std::memset(&info, kUntouched, sizeof info);
  EXPECT_EQ(camsdk::GetFirmwareInfo(nullptr, 0, &info), err::kHandleInvalid);
  EXPECT_EQ(FirstTouched(&info, 0, sizeof info), 0u);
  EXPECT_TRUE(log.Has("---OLK_GetFirmWareInfo Check pointer\r\n"));
  EXPECT_TRUE(log.Has("---OLK_GetFirmWareInfo CheckHandle\r\n"));
  EXPECT_TRUE(cam.Telegrams().empty());
}

// OLK_GetInfoString on a camera that does not know GET_INFO_STRING (the
// simulator's): the SDK's own text, the camera and sensor names, and what
// is kept as an error.
struct InfoCase {
  const char* name;
  uint32_t type;
  uint16_t interfaceNumber;
  uint16_t sensorType;
  // The buffer length given to the call; the array behind it always has 160 bytes, so shorter
  // lengths leave a watched tail.
  uint16_t length;
  const char* text;
  uint32_t result;  // kNotSupported: the camera's error kept
};

class InfoString : public ::testing::TestWithParam<InfoCase> {};

TEST_P(InfoString, FallsBackToTheNamesAndStaysInsideTheBuffer) {
  const InfoCase& c = GetParam();
  OpenLog log;
  FakeCamera cam;
  // Changes the open camera's record directly, because the SDK's own text and the sensor name are
  // made from these fields.
  camsdk::strAPIManager& m = cam.Record().apiManager;
  m.wIfType = c.interfaceNumber;
  m.wCameraNumAtInterface = 2;
  m.wCameraNumber = 3;
  cam.Record().sensor.description.wSensorTypeDESC = c.sensorType;
  char text[160];
  std::memset(text, kUntouched, sizeof text);
  EXPECT_EQ(camsdk::GetInfoString(cam.Handle(), c.type, text, c.length), c.result);
  // strnlen keeps the read inside the given length, so a text without terminator fails the
  // comparison and a length of 0 gives an empty string.
  EXPECT_EQ(std::string(text, strnlen(text, c.length)), c.text);
  EXPECT_TRUE(Zero(text, std::strlen(c.text), c.length));             // zeros behind the text...
  EXPECT_EQ(FirstTouched(text, c.length, sizeof text), sizeof text);  // ...and nothing past the length
  // Type 0 is answered by the SDK alone; every other type asks the camera once before falling back
  // to the names.
  EXPECT_EQ(Count(cam.Telegrams(), cmd::GET_INFO_STRING), c.type == 0 ? 0u : 1u);
  EXPECT_TRUE(log.Has(c.result == 0 ? "\r\nOLK_GetInfoString OK.\r\n" : "\r\nOLK_GetInfoString error "));
}

// Builds the expected type 0 text. Camera number and interface number are the 3 and 2 the test
// puts into the record; an interface without a name leaves an empty line and a bare ".dll".
std::string FakeText(const char* interfaceText, const char* library) {
  return std::string("Camera: olk.raven\r\n") + interfaceText + "\r\nNumber at interface: 2\r\nCurrent num.: 3\r\n" +
         library + ".dll";
}
// These strings must stay above the case table and live as long as the program: the table keeps
// only their c_str() pointers, and objects of one file are initialised from top to bottom.
const std::string kGigEText = FakeText("Interface: GigE", "VX3_GigE");
const std::string kNamedText = FakeText("", "");
const std::string kLinkHsText = FakeText("Interface: Camera Link HS", "VX3_CLHS");

// "Gpixel GSENSE2020 Color" has 23 characters, so a length of 23 is refused with an all-zero
// buffer and 24 just holds text and terminator. A type or sensor without a name keeps the camera's
// own error, even when the length is 0.
const InfoCase kInfoCases[] = {
    {"SdkText", 0, 5, 0x5001, 160, kGigEText.c_str(), 0},
    {"SdkTextOfTheLastInterface", 0, 11, 0x5001, 160, kLinkHsText.c_str(), 0},
    {"SdkTextOfTheNamedInterface", 0, 20, 0x5001, 160, kNamedText.c_str(), 0},
    {"SdkTextOfAnUnknownInterface", 0, 0xFFFF, 0x5001, 160, kNamedText.c_str(), 0},
    {"CameraName", 1, 5, 0x5001, 160, "olk.raven", 0},
    {"SensorName", 2, 5, 0x5001, 160, "Gpixel GSENSE2020 Color", 0},
    {"FirstSensorRow", 2, 5, 0x0010, 160, "Sony ICX285AL", 0},
    {"FlimSensor", 2, 5, 0x4000, 160, "olk FLIM Sensor", 0},
    {"SensorTheTableLacks", 2, 5, 0x9999, 160, "", kNotSupported},
    {"OtherType", 7, 5, 0x5001, 160, "", kNotSupported},
    {"NoRoomForTheTerminator", 2, 5, 0x5001, 23, "", err::kMemoryInvalid},
    {"JustFits", 2, 5, 0x5001, 24, "Gpixel GSENSE2020 Color", 0},
    {"EmptyBuffer", 7, 5, 0x5001, 0, "", kNotSupported},
};
INSTANTIATE_TEST_SUITE_P(Types, InfoString, ::testing::ValuesIn(kInfoCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With both arguments null the handle error wins; the pointer error shows only once the handle is
// good.
TEST(InfoStringRefusals, CheckTheHandleBeforeThePointer) {
  OpenLog log;
  FakeCamera cam;
  EXPECT_EQ(camsdk::GetInfoString(nullptr, 0, nullptr, 10), err::kHandleInvalid);
  EXPECT_EQ(camsdk::GetInfoString(cam.Handle(), 0, nullptr, 10), err::kMemoryInvalid);
  EXPECT_TRUE(log.Has("---OLK_GetInfoString CheckHandle\r\n"));
  EXPECT_TRUE(log.Has("---OLK_GetInfoString Check pointer\r\n"));
}

// The initialisation after an open reads the general block and the health
// status and sets the lens control from status bits 0 and 1.
struct LensCase {
  const char* name;
  uint32_t status;
  uint16_t lensControl;
};

class AfterOpenLens : public ::testing::TestWithParam<LensCase> {};

// Reaches the initialisation through ResetSettingsToDefault. The status is read twice, once with
// the general block and once by itself, so the planted value must be in both answers.
TEST_P(AfterOpenLens, FollowsTheHealthStatus) {
  const LensCase& c = GetParam();
  FakeCamera cam([&](FakeControl& f) {
    f.rules[f.ruleCount++] = CountRule(cmd::GET_CAMERA_HEALTH_STATUS, c.status, 0, 12, 4);
  });
  // A value that is neither 0 nor 0xFFFF, so both expected results have to be written by the call.
  cam.Record().apiManager.wLensControl = 0x1234;
  ASSERT_EQ(camsdk::ResetSettingsToDefault(cam.Handle()), 0u);
  EXPECT_EQ(cam.Record().apiManager.wLensControl, c.lensControl);
  EXPECT_EQ(cam.Record().general.dwCamHealthStatus, c.status);
  const std::vector<uint16_t> sent = cam.Telegrams();
  EXPECT_EQ(Count(sent, cmd::GET_CAMERA_HEALTH_STATUS), 2u);
  EXPECT_EQ(Count(sent, cmd::GET_TEMPERATURE), 1u);
  EXPECT_EQ(Count(sent, cmd::GET_HARDWARE_VERSIONS), 1u);
  EXPECT_EQ(cam.Record().general.camType.wFWVersionCount, 3);
  EXPECT_EQ(cam.Record().general.sCamTemperature, 31);
}

// Only bit 1 without bit 0 gives 0: status 2 passes, 3 has bit 0 set as well, and 0x10 has neither
// bit, so both of these end at 0xFFFF.
const LensCase kLensCases[] = {
    {"LensPresent", 0x0002, 0},
    {"LensFault", 0x0003, 0xFFFF},
    {"NoLens", 0x0010, 0xFFFF},
};
INSTANTIATE_TEST_SUITE_P(Status, AfterOpenLens, ::testing::ValuesIn(kLensCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The temperatures are read before the camera type, so no type command may follow the failure. The
// log names OLK_OpenCamera even though the sequence was started by a reset, and the closing
// "REINITIALIZED" line must be missing.
TEST(AfterOpen, AFailedGeneralReadEndsTheInitialisationWithItsError) {
  OpenLog log;
  FakeCamera cam;
  cam.ChooseResult(cmd::GET_TEMPERATURE, kNotSupported);
  EXPECT_EQ(camsdk::ResetSettingsToDefault(cam.Handle()), kNotSupported);
  EXPECT_TRUE(log.Has("---OLK_OpenCamera OLK_GetGeneral\r\n"));
  EXPECT_FALSE(log.Has("REINITIALIZED TO DEFAULT"));
  EXPECT_EQ(Count(cam.Telegrams(), cmd::GET_CAMERA_TYPE), 0u);
}

}  // namespace
