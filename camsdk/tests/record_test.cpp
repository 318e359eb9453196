// The camera record: its creation defaults and dump, the open-camera list,
// and the module version reader that the dump and the binding use.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "open_log.h"
#include "interface/module_version.h"
#include "os/module.h"
#include "record/camera_record.h"
#include "record/fill_camera.h"
#include "record/open_cameras.h"
#include "text/pointer_text.h"

namespace {

using namespace camsdktest;
using camsdk::strCamera;

// The dump's member lines. The record's size and the two records with
// pointer-sized fields differ by width: the i386 build prints the positions
// of the camera API, the x86-64 build its own.
struct WidthLines {
  const char* camera;
  const char* apiManager;
  const char* olkBuf;
};
// The API manager's size and position differ by width and the total follows from them: 0x380C is
// 14348, plus 2976 plus the 80 reserved bytes gives 17404; 0x3810 is 14352, plus 3264 plus 80
// gives 17696.
constexpr WidthLines kI386{"strCamera       17404", "  strAPIManager  2976 (0000380C)",
                           "    strOLKBuf     100 (00003868)\r\n"};
constexpr WidthLines kX64{"strCamera       17696", "  strAPIManager  3264 (00003810)",
                          "    strOLKBuf     112 (000038C8)\r\n"};
// Sizes are decimal, positions hexadecimal from the record's start, the same in both widths. The
// outer members lie without gaps: strGeneral at 4 with 1460 bytes ends at 1464, which is 0x5B8,
// where strSensor starts. A member that grows therefore shifts the positions of those behind it.
constexpr const char* kMembers[] = {
    "  strGeneral     1460 (00000004)", "    strCamType   1364 (00000008)", "  strSensor      8000 (000005B8)",
    "    strDesc.      436 (000005BC)", "    strDesc.2     296 (00000770)", "    strDesc.Int.  160 (00000898)",
    "    strDesc.3     192 (00000938)", "  strTiming      2352 (000024F8)", "  strStorage      188 (00002E28)",
    "  strRecording    100 (00002EE4)", "  strImage       2244 (00002F48)", "    strSegment    108 (00002F4C)",
    "    strColorSet   216 (000036E4)",
};

// The whole log text is compared, so the order of the lines, their blanks and their CRLF ends
// count as well. The log has to be open before FillCamera runs, since the dump is written during
// that call.
TEST(FillCamera, DumpsEveryMembersSizeAndPositionAndTheCallingProgram) {
  OpenLog log;
  auto record = std::make_unique<strCamera>();
  camsdk::FillCamera(record.get());
  const WidthLines& width = camsdk::kWide ? kX64 : kI386;
  std::string expected = "FillCamera\r\n" + std::string(width.camera) + "\r\n";
  for (const char* line : kMembers) expected += std::string(line) + "\r\n";
  // olkBuf already ends in CRLF, so the one added here makes the empty line before the calling
  // program's part.
  expected += std::string(width.apiManager) + "\r\n" + width.olkBuf + "\r\n";
  char program[261] = {};
  ASSERT_TRUE(os::GetModuleFileNameOfProcess(program, sizeof program));
  // A test program has no version information.
  expected += "Called by application:\r\n  " + std::string(program) + "\r\n\r\n";
  EXPECT_EQ(log.Text(), expected);
}

// No OpenLog is made here. The check looks for the file itself, so a vx3_cam.log left behind by
// another test would make it fail.
TEST(FillCamera, WithoutALogWritesNothing) {
  auto record = std::make_unique<strCamera>();
  camsdk::FillCamera(record.get());
  EXPECT_FALSE(fs::exists(Olk() / "vx3_cam.log"));
}

TEST(FillCamera, SetsEverySizeAndTheDefaultsTheChecksNeed) {
  auto record = std::make_unique<strCamera>();
  // make_unique hands over a zeroed record, in which the expected zeros and null pointers would
  // pass by chance. After the 0xAB fill, each expected value has to be one that FillCamera wrote
  // itself.
  std::memset(record.get(), 0xAB, sizeof *record);
  camsdk::FillCamera(record.get());
  const strCamera& c = *record;
  EXPECT_EQ(c.wSize, sizeof(strCamera));
  EXPECT_EQ(c.wReserved, 0x0066);
  EXPECT_EQ(c.general.camType.wSize, 1364);
  EXPECT_EQ(c.general.camType.wCamType, 0x0260);
  EXPECT_EQ(c.general.camType.dwSerialNumber, 1u);
  const uint8_t fixed[4] = {0xF8, 0xEE, 0xF0, 0x0D};
  EXPECT_EQ(std::memcmp(c.general.camType.ucFixedWord, fixed, 4), 0);
  EXPECT_EQ(c.general.sCCDTemperature, -5);
  EXPECT_EQ(c.general.sPowerSupplyTemperature, 40);
  const camsdk::strSensor& s = c.sensor;
  EXPECT_EQ(s.description.wSize, 436);
  EXPECT_EQ(s.description2.wSize, 296);
  EXPECT_EQ(s.descriptionIntensified.wSize, 160);
  EXPECT_EQ(s.description3.wSize, 192);
  EXPECT_EQ(s.signalDesc.wSize, 6100);
  EXPECT_EQ(s.signalDesc.singleSignalDesc[19].wSize, 200);
  EXPECT_EQ(s.description.dwPixelRateDESC[3], 40000000u);
  EXPECT_EQ(s.description.wConvFactDESC[3], 855);
  EXPECT_EQ(s.description.dwMaxDelayDESC, 0xFFFFFFFFu);
  EXPECT_EQ(s.description.wOpaqueA, 1);
  EXPECT_EQ(s.description.sDefaultCoolSetDESC, -12);
  EXPECT_EQ(s.description.dwGeneralCapsDESC1, 0u);
  EXPECT_EQ(s.wRoiX1, 4000);
  EXPECT_EQ(s.wRoiY1, 2600);
  EXPECT_EQ(s.dwPixelRate, 5000000u);
  EXPECT_EQ(s.wConvFact, 255);
  EXPECT_EQ(s.sCoolSet, -12);
  EXPECT_EQ(c.timing.signal[19].wSize, 60);
  EXPECT_EQ(c.timing.dwExposureTable[0], 1000u);
  EXPECT_EQ(c.timing.dwFPSExposureTime, 1000u);
  EXPECT_EQ(c.timing.dwFrameRateExposure, 1000000u);
  EXPECT_EQ(c.storage.dwRamSegSize[3], 209715u);
  EXPECT_EQ(c.storage.wActiveRamSegment, 1);
  EXPECT_EQ(c.image.segment[3].wSize, 108);
  EXPECT_EQ(c.image.colorSet.wSize, 216);
  EXPECT_EQ(c.apiManager.wSize, sizeof(camsdk::strAPIManager));
  EXPECT_EQ(c.apiManager.olkBuf[15].wSize, sizeof(camsdk::strOLKBuf));
  EXPECT_EQ(c.apiManager.hIfCamera, nullptr);
  EXPECT_EQ(c.apiManager.functions.Control_Command, nullptr);
  EXPECT_EQ(c.ucReserved[79], 0);
}

// The count of 2 needs a list that is empty when the test starts. b was added last and comes out
// first, and a is still found behind it. Once b is removed, a second removal gives false, and
// CheckHandle returns null and logs the pointer.
TEST(OpenCameras, NewRecordsGoToTheFrontAndOnlyMembersAreFound) {
  OpenLog log;
  strCamera a{}, b{};
  camsdk::AddOpenCamera(&a);
  camsdk::AddOpenCamera(&b);
  EXPECT_EQ(camsdk::OpenCameraCount(), 2u);
  EXPECT_EQ(camsdk::FirstOpenCamera(), &b);
  EXPECT_EQ(camsdk::CheckHandle(&a), &a);
  EXPECT_TRUE(camsdk::RemoveOpenCamera(&b));
  EXPECT_FALSE(camsdk::RemoveOpenCamera(&b));
  EXPECT_EQ(camsdk::CheckHandle(&b), nullptr);
  EXPECT_TRUE(
      log.Has("ERROR A00A3002:\r\n---CheckHandle error! Handle 0x" + camsdk::PointerText(&b) + " is invalid!\r\n"));
  // The records live on this stack frame, so both have to leave the list before the test ends; a
  // remaining entry would point to a dead record.
  EXPECT_TRUE(camsdk::RemoveOpenCamera(&a));
  EXPECT_EQ(camsdk::FirstOpenCamera(), nullptr);
  EXPECT_EQ(camsdk::OpenCameraCount(), 0u);
}

struct VersionCase {
  const char* name;
  const char* text;
  uint16_t major, minor, build;
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

class ModuleVersionText : public ::testing::TestWithParam<VersionCase> {};

// The third number is skipped: 1, 3, 0, 3 gives 1, 3 and 3. Numbers that are absent stay 0. With a
// comma in the text the comma is the separator, so 1.2,5.6 splits into 1.2 and 5.6 and yields 1
// and 5.
TEST_P(ModuleVersionText, TakesTheFirstSecondAndFourthNumber) {
  const camsdk::ModuleVersionNumbers v = camsdk::ParseModuleVersion(GetParam().text);
  EXPECT_EQ(v.major, GetParam().major);
  EXPECT_EQ(v.minor, GetParam().minor);
  EXPECT_EQ(v.build, GetParam().build);
}

INSTANTIATE_TEST_SUITE_P(
    ModuleVersion, ModuleVersionText,
    ::testing::Values(VersionCase{"Commas", "1,0,0,0", 1, 0, 0}, VersionCase{"CommasAndBlanks", "1, 3, 0, 3", 1, 3, 3},
                      VersionCase{"Dots", "2.1.9.7", 2, 1, 7}, VersionCase{"TwoNumbers", "1.2", 1, 2, 0},
                      VersionCase{"ACommaWins", "1.2,5.6", 1, 5, 0}, VersionCase{"Empty", "", 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModuleVersion, ReadsALibrarysFileAndRefusesAFileWithoutVersion) {
  // The address of a static object lies inside this test's module, which is how ModuleFolderOf can
  // find the folder; the library has to stand in the same one.
  static const int anchor = 0;
  const std::string folder = os::ModuleFolderOf(&anchor);
  const std::string library = folder + "/" + os::LibraryFileName("VX3_Cam.dll");
  camsdk::ModuleVersionNumbers v;
  char text[8];
  ASSERT_EQ(camsdk::ReadModuleVersion(library.c_str(), &v, text, sizeof text), 0);
  EXPECT_STREQ(text, "2.1.0.0");
  EXPECT_EQ(v.major, 2);
  EXPECT_EQ(v.minor, 1);
  EXPECT_EQ(v.build, 0);
  char program[261] = {};
  ASSERT_TRUE(os::GetModuleFileNameOfProcess(program, sizeof program));
  // An existing program without version information and a missing file give the same -1, so the
  // result does not tell them apart.
  EXPECT_EQ(camsdk::ReadModuleVersion(program, &v, text, sizeof text), -1);
  EXPECT_EQ(camsdk::ReadModuleVersion((folder + "/none.dll").c_str(), &v, text, sizeof text), -1);
}

}  // namespace
