// The stream channel's creation against the simulated camera: the missing
// filter driver and its messages, the packet sizes per camera kind, the
// multi-camera sync switch, the image mutexes, and what a failed step leaves.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "gev_fixture.h"
#include "os/registry.h"
#include "os/testing.h"
#include "sim/bootstrap.h"
#include "stream/driver_check.h"

namespace gige2test {
namespace {

using gige2::CGEV_STREAM_CH;
using gige2::TransferParametersGigE;

// These are the same three keys that InstallFolderBesideTheLibraries tries, so a case that makes
// one of them also decides where that helper writes UninstallDir during Start.
constexpr char kOlkEntry[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\olk.gige";
constexpr char kPartnerEntry[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Morlund.gige";
constexpr char kWowEntry[] = "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\olk.gige";

// ------------------------------------------------------------ no filter driver

template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  // Google Test builds the test's name from this, so the names within a suite must be unique and
  // free of spaces and punctuation.
  return info.param.name;
}

struct DriverCase {
  const char* name;
  uint32_t major, minor;
  uintptr_t root;      // 0: no uninstall entry
  const char* entry;
  // The DLLsOnly value written to the entry; unused when root is 0.
  uint32_t dllsOnly;
  // How many message boxes the creation is expected to show.
  size_t boxes;
};

// Lets Google Test print a failing case by its name instead of as raw bytes.
void PrintTo(const DriverCase& c, std::ostream* out) { *out << c.name; }

class NoDriverTest : public GevTest, public ::testing::WithParamInterface<DriverCase> {};

// No driver is installed here, so its initialisation fails with 0xc00d, yet the creation still
// returns 0 and the channel reports that it works without the driver. The Windows version and
// DLLsOnly only decide which lines are logged and whether the user sees a box.
TEST_P(NoDriverTest, TheStreamGoesToTheSocketWithTheBoxTheVersionAndEntryCallFor) {
  const DriverCase& c = GetParam();
  // Set before the library starts; the fixture's TearDown takes the override back.
  ASSERT_TRUE(os::SetOsVersionOverride(c.major, c.minor, 1));
  // The entry has to exist before Start, whose install folder helper takes the first key that
  // opens. In the other order it would find none and write to the olk.gige key under HKCU, also in
  // the partner and Wow6432Node cases.
  if (c.root) {
    ASSERT_EQ(os::RegSetDword(c.root, c.entry, "DLLsOnly", 0, c.dllsOnly), 0u);
  }
  Start(Config(sim::CameraKind::Gen2Usb3), Section(1024));
  // Must exist before the channel, as the box comes up inside the constructor.
  os::MessageBoxRecorder boxes;
  {
    auto ch = Stream(0);
    EXPECT_FALSE(ch->UseFilterDriver());
  }
  const std::vector<os::MessageBoxRecorder::Box> shown = boxes.Boxes();
  // Fatal on a mismatch, because shown[0] is read next.
  ASSERT_EQ(shown.size(), c.boxes);
  if (c.boxes) {
    EXPECT_EQ(shown[0].caption, gige2::kNoDriverCaption);
    EXPECT_EQ(shown[0].text, gige2::kNoDriverText);
    EXPECT_EQ(shown[0].owner, 0u);
    // The mask keeps the icon bits, so the buttons and other flags of the box are left open.
    EXPECT_EQ(shown[0].type & 0xF0, os::kMbIconWarning);
  }
  char version[64];
  std::snprintf(version, sizeof version, "CGEV_STREAM_CH: Win Version V%u.%u.", c.major, c.minor);
  EXPECT_TRUE(Logged(version));
  EXPECT_TRUE(Logged("CGEV_STREAM_CH: First GEVInitFilterDriver_OLK failed - 0xc00d!"));
  // Exactly one of these two lines is expected: version 10 gets the first, older versions the
  // second, whether or not a box was shown.
  EXPECT_EQ(Logged("CGEV_STREAM_CH: GEVInitFilterDriver not supported by Windows 10!"), c.major == 10);
  EXPECT_EQ(Logged("CGEV_STREAM_CH: GEVInitFilterDriver failed - 0xc00d!"), c.major != 10);
}

// Version 10 shows no box, with or without an entry. Older versions show one unless DLLsOnly is
// exactly 1: a missing entry, 0 and 2 each give a box, while 1 suppresses it under any of the
// three keys.
INSTANTIATE_TEST_SUITE_P(
    Versions, NoDriverTest,
    ::testing::Values(DriverCase{"Windows10", 10, 0, 0, nullptr, 0, 0},
                      DriverCase{"Windows10WithDllsOnly0", 10, 0, os::kHkeyCurrentUser, kOlkEntry, 0, 0},
                      DriverCase{"Windows7NoEntry", 6, 1, 0, nullptr, 0, 1},
                      DriverCase{"Windows7DllsOnly0", 6, 1, os::kHkeyCurrentUser, kOlkEntry, 0, 1},
                      DriverCase{"Windows7DllsOnly1", 6, 1, os::kHkeyCurrentUser, kOlkEntry, 1, 0},
                      DriverCase{"Windows7PartnerEntry", 6, 1, os::kHkeyCurrentUser, kPartnerEntry, 1, 0},
                      DriverCase{"Windows7Wow64Entry", 6, 1, os::kHkeyLocalMachine, kWowEntry, 1, 0},
                      DriverCase{"Windows81DllsOnly2", 6, 3, os::kHkeyCurrentUser, kOlkEntry, 2, 1}),
    CaseName<DriverCase>);

// ------------------------------------------------------------ packet sizes

struct SizeCase {
  const char* name;
  sim::CameraKind kind;
  const char* info;
  uint16_t versionMajor;
  int filePacketSize;  // -1: no section at all
  // The size the channel reports afterwards, without the header bytes that scps includes.
  uint32_t expected;
  uint32_t scps;       // 0: the camera's SCPS0 stays as it was
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

class PacketSizeTest : public GevTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(PacketSizeTest, CreationTakesThePacketSizeOfTheCameraKindAndProgramsIt) {
  const SizeCase& c = GetParam();
  sim::CameraConfig cfg = Config(c.kind, c.info);
  cfg.versionMajor = c.versionMajor;
  Start(cfg, c.filePacketSize < 0 ? "" : Section(c.filePacketSize));
  // Read before the channel exists, for the cases in which the creation must leave the register
  // alone.
  const uint32_t before = Register(sim::reg::kScps0);
  auto ch = Stream(0);
  TransferParametersGigE p{};
  ch->GetTransferParameters(&p);
  EXPECT_EQ(p.packetSize, c.expected);
  EXPECT_EQ(Register(sim::reg::kScps0), c.scps ? c.scps : before);
  char line[96];
  std::snprintf(line, sizeof line, "CGEV_STREAM_CH: Ethernet Packet Size initialized to %u!", c.expected);
  // The USB 2.0 kind takes its fixed 1460 without logging this line.
  EXPECT_EQ(Logged(line), c.kind != sim::CameraKind::Gen2Usb2);
}

// The expected SCPS0 values are this bit plus the header bytes plus the packet size. With 1400 the
// low part is 48 + 1400 = 1448 for version 2 and 36 + 1400 = 1436 for version 1.
constexpr uint32_t kDf = 0x40000000;
// The raven rows fit rounding down to a multiple of 256 with a floor of 576: 1500 gives 5 x 256 =
// 1280, 700 would give 512 and is raised to 576, and 1024 stays. The last row's 8000 exceeds the
// fixture's MTU of 1500, so the default 1280 is reported and SCPS0 is not written.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PacketSizeTest,
    ::testing::Values(
        SizeCase{"Usb2AlwaysTakes1460", sim::CameraKind::Gen2Usb2, "olk.edge", 2, 1024, 1460, 0},
        SizeCase{"Usb2WithoutSection", sim::CameraKind::Gen2Usb2, "olk.edge", 2, -1, 1460, 0},
        SizeCase{"Usb3WithoutSection", sim::CameraKind::Gen2Usb3, "olk.edge", 2, -1, 1280, 0},
        SizeCase{"Usb3FromTheFile", sim::CameraKind::Gen2Usb3, "olk.edge", 2, 1400, 1400, kDf + 48 + 1400},
        SizeCase{"Usb3VersionOneHeader", sim::CameraKind::Gen2Usb3, "olk.edge", 1, 1400, 1400, kDf + 36 + 1400},
        SizeCase{"RavenRoundsDown", sim::CameraKind::Gen2Usb3, "olk.raven CS", 2, 1500, 1280, kDf + 48 + 1280},
        SizeCase{"RavenAtLeast576", sim::CameraKind::Gen2Usb3, "olk.raven CS", 2, 700, 576, kDf + 48 + 576},
        SizeCase{"RavenWholeMultiple", sim::CameraKind::Gen2Usb3, "olk.raven CS", 2, 1024, 1024, kDf + 48 + 1024},
        SizeCase{"AboveTheMtuTakesTheDefault", sim::CameraKind::Gen2Usb3, "olk.edge", 2, 8000, 1280, 0}),
    CaseName<SizeCase>);

// ------------------------------------------------------------ transfer parameters

TEST_F(GevTest, APacketSizeAboveTheMtuIsRefusedAndChangesNothing) {
  Start(Config(sim::CameraKind::Gen2Usb3), Section(1024));
  auto ch = Stream(0, 1500);
  TransferParametersGigE before{};
  ch->GetTransferParameters(&before);
  const uint32_t scps = Register(sim::reg::kScps0);

  // The delay, flags and pixel format are changed along with the size, so a call that stored some
  // fields before refusing would show in the comparison below.
  TransferParametersGigE p = before;
  p.packetSize = 1501;
  p.packetDelay = 1234;
  p.flags = 3;
  p.pixelFormat = 0x01080001;
  EXPECT_EQ(ch->SetTransferParameter(&p), gige2::kErrStreamRefused);
  TransferParametersGigE after{};
  ch->GetTransferParameters(&after);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  EXPECT_EQ(Register(sim::reg::kScps0), scps);
  EXPECT_TRUE(Logged("SetTransferParameter: Packet Size 1501 > NIC MTU 1500!"));

  p.packetSize = 1500;  // the MTU itself is taken
  // p still carries the delay, flags and format of the refused call, and this time all of them are
  // taken over.
  EXPECT_EQ(ch->SetTransferParameter(&p), 0u);
  ch->GetTransferParameters(&after);
  EXPECT_EQ(after.packetSize, 1500u);
  EXPECT_EQ(after.packetDelay, 1234u);
  EXPECT_EQ(after.flags, 3u);
  EXPECT_EQ(after.pixelFormat, 0x01080001u);
  EXPECT_EQ(Register(sim::reg::kScps0), kDf + 48 + 1500);
  EXPECT_TRUE(Logged("SetTransferParameter: Packet Delay changed from 4000 to 1234!"));
  // Matched only up to the bracket, which leaves the tested value open.
  EXPECT_TRUE(Logged("SetTransferParameter: Packet Size changed from 1024 to 1500 (Tested: "));
}

TEST_F(GevTest, ARavensPacketSizeIsCorrectedInTheCallersRecordToo) {
  Start(Config(sim::CameraKind::Gen2Usb3, "olk.raven CS"), Section(1024));
  auto ch = Stream(0);
  TransferParametersGigE p{};
  ch->GetTransferParameters(&p);
  // Not a multiple of 256, so it comes down to 5 x 256 = 1280. The caller must read the size back
  // from its own record, as the call returns 0 and gives no other sign of the change.
  p.packetSize = 1400;
  EXPECT_EQ(ch->SetTransferParameter(&p), 0u);
  EXPECT_EQ(p.packetSize, 1280u);
  EXPECT_EQ(Register(sim::reg::kScps0), kDf + 48 + 1280);
  EXPECT_TRUE(Logged("SetTransferParameter: Correct PacketSize from ini from 1400 to 1280!"));
}

TEST_F(GevTest, AFailedPacketSizeProgrammingIsTheCallersResult) {
  Start(Config(sim::CameraKind::Gen2Usb3), Section(1024));
  auto ch = Stream(0);
  // The rule is added after the creation, which writes SCPS0 itself and would otherwise fail
  // already. The camera's status 0x8002 then comes back unchanged as the result.
  sim::AckRule refuse;
  refuse.fault = sim::AckFault::Status;
  refuse.command = 0x0082;  // WRITEREG
  refuse.address = sim::reg::kScps0;
  refuse.status = 0x8002;
  cam->AddAckRule(refuse);
  TransferParametersGigE p{};
  ch->GetTransferParameters(&p);
  p.packetSize = 1400;
  EXPECT_EQ(ch->SetTransferParameter(&p), 0x8002u);
  ch->GetTransferParameters(&p);
  // The record was filled anew, so 1024 is what the channel kept: a size the camera refused is not
  // stored.
  EXPECT_EQ(p.packetSize, 1024u);
}

// ------------------------------------------------------------ multi-camera sync

std::string FlagsOfSection(const std::string& ini) {
  // 14 is the length of "EthernetFlags=", and the value runs to the next line end, so
  // "EthernetFlags=17" gives "17". Only the first such key in the file is read, and a file without
  // one gives an empty string.
  const size_t at = ini.find("EthernetFlags=");
  return at == std::string::npos ? "" : ini.substr(at + 14, ini.find_first_of("\r\n", at) - at - 14);
}

TEST_F(GevTest, SyncSwitchedOnKeepsEthernetFlagsBitFourInStepAndStaysOn) {
  Start(Config(sim::CameraKind::Gen2Usb3), Section(1024, 1) + "[CamSync]\r\nMultiCameraSync=0\r\n");
  auto ch = Stream(0);
  EXPECT_EQ(gige2::CamSyncFlag(), 0);
  EXPECT_EQ(FlagsOfSection(ParamText()), "1");

  EXPECT_EQ(ch->SetMultiCameraSync(true), 0u);
  EXPECT_EQ(gige2::CamSyncFlag(), 1);
  // The file holds the flags in decimal: 1 + 16 = 17, with bit 4 set and bit 0 kept.
  EXPECT_EQ(FlagsOfSection(ParamText()), "17");
  bool on = false;
  EXPECT_EQ(gige2::ReadCameraSyncFromIni(&on), 0u);
  EXPECT_TRUE(on);
  TransferParametersGigE p{};
  ch->GetTransferParameters(&p);
  EXPECT_EQ(p.flags & gige2::kTransferFlagMultiCameraSync, gige2::kTransferFlagMultiCameraSync);

  // Once the file says on, a request to switch it off is refused.
  EXPECT_EQ(ch->SetMultiCameraSync(false), gige2::kErrStreamRefused);
  EXPECT_EQ(gige2::CamSyncFlag(), 1);
  EXPECT_EQ(FlagsOfSection(ParamText()), "17");
  // Asking for the state that already holds is accepted.
  EXPECT_EQ(ch->SetMultiCameraSync(true), 0u);
}

TEST_F(GevTest, CreationTakesTheSyncSwitchFromTheFileIntoTheFlags) {
  Start(Config(sim::CameraKind::Gen2Usb3), Section(1024, 1) + "[CamSync]\r\nMultiCameraSync=1\r\n");
  auto ch = Stream(0);
  EXPECT_EQ(gige2::CamSyncFlag(), 1);
  // The flag is also written back to the file at creation, not just held in the channel: 1 becomes
  // 17.
  EXPECT_EQ(FlagsOfSection(ParamText()), "17");
  TransferParametersGigE p{};
  ch->GetTransferParameters(&p);
  EXPECT_EQ(p.flags, 0x11u);
}

TEST_F(GevTest, WithoutASyncSwitchInTheFileSyncIsOffAndBitFourCleared) {
  Start(Config(sim::CameraKind::Gen2Usb3), Section(1024, 0x11));
  // Set on purpose, like the 0x11 in the file, so that the creation has to clear a leftover from
  // both places.
  gige2::SetCamSyncFlag(1);
  auto ch = Stream(0);
  EXPECT_EQ(gige2::CamSyncFlag(), 0);
  EXPECT_TRUE(Logged("CGEV_STREAM_CH: ReadCameraSyncFromIni failed - 0x"));
  // Accepted here, because the file does not say that sync is on.
  EXPECT_EQ(ch->SetMultiCameraSync(false), 0u);
  EXPECT_EQ(FlagsOfSection(ParamText()), "1");
}

// ------------------------------------------------------------ life cycle

TEST_F(GevTest, CreationAndDestructionLogTheirLinesAndTheStreamChannel) {
  // The USB 2.0 kind: no packet test at creation moves the stream port.
  Start(Config(sim::CameraKind::Gen2Usb2), Section(1024));
  {
    auto ch = Stream(0);
    EXPECT_NE(ch->StreamPort(), 0);
    // The camera was told the port on which the channel receives.
    EXPECT_EQ(Register(sim::reg::kScp0), ch->StreamPort());
    EXPECT_EQ(Register(sim::reg::kScda0), 0x7F000001u);
    // One preparation mutex per camera, named by its library camera number.
    EXPECT_TRUE(os::UniqueHandle(os::OpenMutex("IMG_PREPARE_1")));
    // OpenMutex gives 0 for a name that does not exist. The handles that do open are closed at
    // once by UniqueHandle.
    EXPECT_EQ(os::OpenMutex("IMG_PREPARE_2"), 0u);
    EXPECT_TRUE(os::UniqueHandle(os::OpenMutex("IMG_TRANSFER")));
  }
  // Closing the channel sets the camera's stream port back to 0.
  EXPECT_EQ(Register(sim::reg::kScp0), 0u);
  const std::string log = LogText();
  for (const char* line :
       {"CGEV_STREAM_CH: Constructor.", "CGEV_STREAM_CH: Packet Resend enabled!", "CGEV_STREAM_CH: Init XML succeeded!",
        "CGEV_STREAM_CH: Packet Delay initialized to 4000!", "CGEV_STREAM_CH: Destructor.",
        "CGEV_STREAM_CH: Close Stream Channel succeeded!", "CGEV_STREAM_CH: Image Prepare Mutex closed!"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  // The port differs from run to run, so the line is checked in two pieces around it.
  EXPECT_NE(log.find("CGEV_STREAM_CH: Create Stream Channel Port "), std::string::npos);
  EXPECT_NE(log.find(" to NIC 127.0.0.1 succeeded!"), std::string::npos);
}

TEST_F(GevTest, AFailedStepEndsCreationWithItsCodeAndLeavesADestroyableObject) {
  // The USB 2.0 kind's stream channel opening leaves SCDA0 to the creation.
  Start(Config(sim::CameraKind::Gen2Usb2), Section(1024));
  // Added before the channel is created, so that the creation itself meets the refusal and passes
  // on the status 0x8006.
  sim::AckRule refuse;
  refuse.fault = sim::AckFault::Status;
  refuse.command = 0x0082;
  refuse.address = sim::reg::kScda0;
  refuse.status = 0x8006;
  cam->AddAckRule(refuse);
  {
    auto ch = Stream(0x8006);
    EXPECT_TRUE(Logged("CGEV_STREAM_CH: Set GEV Destination IP failed - 0x8006"));
  }
  // The destructor ran to its log line even though the creation had stopped halfway.
  EXPECT_TRUE(Logged("CGEV_STREAM_CH: Destructor."));
}

}  // namespace
}  // namespace gige2test
