// The shared parameter file: section names, the default entry, every
// reader's and writer's result codes, the rewrite after a read, and updates
// from two processes at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/param_file.h"
#include "helper.h"

namespace {

using namespace gige2;
using gige2test::ReadBytes;
using gige2test::WriteBytes;

// The adapter's first octet is the lowest byte of the value, so the number reads in reverse of the
// printed address.
constexpr uint64_t kMacA = 0x554433221100;  // adapter 00-11-22-33-44-55
constexpr uint64_t kMacB = 0xccbbaa211b00;  // adapter 00-1b-21-aa-bb-cc

std::string ParamPath() { return gige2test::OlkFolder() + "/VX3_GigE_param.ini"; }

// The address is stored as two decimal numbers: 21828 is 0x5544 and 857870592 is 0x33221100. There
// is no section header, so tests can put one in front.
const char kFullSection[] =
    "EthernetFlags=17\r\nEthernetHeartbeatTimoutMs=12000\r\nEthernetMAC_high=21828\r\n"
    "EthernetMAC_low=857870592\r\nEthernetPacketDelay=4050\r\nEthernetPacketSize=8000\r\n"
    "EthernetResendPercent=30\r\n";

TEST(ParamFile, SectionNamesInBothForms) {
  // The first form lists the octets from the highest byte down, the second from the lowest up,
  // both without leading zeros.
  EXPECT_EQ(AdapterSectionName(kMacA), "0x55-44-33-22-11-0");
  EXPECT_EQ(AdapterSectionNameSecond(kMacA), "0x0-11-22-33-44-55");
  EXPECT_EQ(AdapterSectionName(kMacB), "0xcc-bb-aa-21-1b-0");
  // Leading blanks and a sign are accepted, reading stops at the first character that is no digit,
  // text without digits gives 0, and too large a number is held at the largest signed 32-bit
  // value.
  EXPECT_EQ(ParamValue("  -12abc"), -12);
  EXPECT_EQ(ParamValue("abc"), 0);
  EXPECT_EQ(ParamValue("+7"), 7);
  EXPECT_EQ(ParamValue("99999999999"), 0x7FFFFFFF);
}

// Compares the exact bytes written into an empty file. The lower half of the address is printed as
// a signed number, so for kMacB 0xAA211B00 appears as -1440670976. The camera kind decides only
// the packet size, 1460 or 1280.
TEST(ParamFile, DefaultEntryBytesForBothCameraKinds) {
  struct Case {
    Gen2Kind kind;
    uint64_t mac;
    const char* bytes;
  } cases[] = {
      {Gen2Kind::Usb2, kMacA,
       "[0x55-44-33-22-11-0]\r\nEthernetFlags=1\r\nEthernetHeartbeatTimoutMs=10000\r\n"
       "EthernetMAC_high=21828\r\nEthernetMAC_low=857870592\r\nEthernetPacketDelay=4000\r\n"
       "EthernetPacketSize=1460\r\nEthernetResendPercent=30\r\n[Logging]\r\nLOGGING=0x00000000\r\n"},
      {Gen2Kind::Usb3, kMacB,
       "[0xcc-bb-aa-21-1b-0]\r\nEthernetFlags=1\r\nEthernetHeartbeatTimoutMs=10000\r\n"
       "EthernetMAC_high=52411\r\nEthernetMAC_low=-1440670976\r\nEthernetPacketDelay=4000\r\n"
       "EthernetPacketSize=1280\r\nEthernetResendPercent=30\r\n[Logging]\r\nLOGGING=0x00000000\r\n"},
  };
  for (const auto& c : cases) {
    // Starting without a file makes GetIniFilePath create it, and leaves nothing from the previous
    // case.
    os::DeleteFile(ParamPath().c_str());
    std::string path;
    ASSERT_TRUE(GetIniFilePath(&path));  // creates the empty file
    EXPECT_EQ(ReadBytes(path), "");
    ASSERT_EQ(Save2Ini(c.mac, DefaultEntry(c.mac, 0x0A00000A, c.kind), path), kParamOk);
    EXPECT_EQ(ReadBytes(path), c.bytes);
    uint32_t size = 0;
    EXPECT_EQ(ReadPacketSizeFromIni(c.mac, c.kind, &size), kParamOk);
    EXPECT_EQ(size, c.kind == Gen2Kind::Usb2 ? 1460u : 1280u);
  }
}

// The old section is replaced as a whole, so the unknown key Old goes too. [Logging] keeps its
// value but moves to the end; other sections and the comment line stay.
TEST(ParamFile, DefaultEntryReplacesTheSectionAndKeepsTheRest) {
  std::string path = ParamPath();
  WriteBytes(path,
             "; maintained by hand\r\n[Logging]\r\nLOGGING=0x1\r\n[0x55-44-33-22-11-0]\r\n"
             "EthernetPacketDelay=1\r\nOld=1\r\n[linkbenchParams]\r\nToolTip=1\r\n");
  ASSERT_EQ(Save2Ini(kMacA, DefaultEntry(kMacA, 0, Gen2Kind::Usb2), path), kParamOk);
  EXPECT_EQ(ReadBytes(path),
            "; maintained by hand\r\n[0x55-44-33-22-11-0]\r\nEthernetFlags=1\r\n"
            "EthernetHeartbeatTimoutMs=10000\r\nEthernetMAC_high=21828\r\nEthernetMAC_low=857870592\r\n"
            "EthernetPacketDelay=4000\r\nEthernetPacketSize=1460\r\nEthernetResendPercent=30\r\n"
            "[linkbenchParams]\r\nToolTip=1\r\n[Logging]\r\nLOGGING=0x1\r\n");
  // Unlike GetIniFilePath, Save2Ini does not create a missing file.
  EXPECT_EQ(Save2Ini(kMacA, DefaultEntry(kMacA, 0, Gen2Kind::Usb2), path + ".missing"),
            kParamDefaultFailed);
}

// Each reader and writer with the file in a given state; what it returns.
struct Op {
  const char* name;
  std::function<uint32_t()> run;
};
// Only the result codes count here; the values read are dropped. The order is tied to the expected
// lists in the next test, so a new entry needs a column there.
std::vector<Op> Ops() {
  return {
      {"ReadPacketDelayFromIni", [] { uint32_t v; return ReadPacketDelayFromIni(kMacA, &v); }},
      {"ReadPacketSizeFromIni", [] { uint32_t v; return ReadPacketSizeFromIni(kMacA, Gen2Kind::Usb3, &v); }},
      {"ReadFlagsFromIni", [] { uint32_t v; return ReadFlagsFromIni(kMacA, &v); }},
      {"ReadHeartbeatFromIni", [] { uint16_t v; return ReadHeartbeatFromIni(kMacA, &v); }},
      {"ReadCameraSyncFromIni", [] { bool v; return ReadCameraSyncFromIni(&v); }},
      {"WriteCameraSyncToIni", [] { return WriteCameraSyncToIni(true); }},
      {"WriteFlagsToIni", [] { return WriteFlagsToIni(5, kMacA); }},
  };
}

// A section without one of the required keys is refused as a whole: with the heartbeat missing,
// even the flags reader returns kParamNotFound. The packet size is not required, as the complete
// case lacks it and still reads. An existing [CamSync] without its key gives kParamKeyMissing
// instead, while the writers add what they need.
TEST(ParamFile, ResultCodesOfEveryReaderAndWriter) {
  const uint32_t A4 = kParamFolderUnknown, A2 = kParamNotFound, K = kParamKeyMissing, OK = 0;
  struct State {
    const char* what;
    const char* content;  // null: no file
    std::vector<uint32_t> expected;  // in the order of Ops()
  } states[] = {
      {"no file", nullptr, {A2, A2, A2, A2, A2, A2, A4}},
      {"no section", "[Other]\r\nx=1\r\n", {A2, A2, A2, A2, A2, OK, OK}},
      {"heartbeat key missing",
       "[0x55-44-33-22-11-0]\r\nEthernetFlags=1\r\nEthernetMAC_high=1\r\nEthernetMAC_low=1\r\n"
       "EthernetPacketDelay=1\r\nEthernetResendPercent=1\r\n[CamSync]\r\n",
       {A2, A2, A2, A2, K, OK, OK}},
      {"complete, second name form",
       "[0x0-11-22-33-44-55]\r\nEthernetFlags=1\r\nEthernetHeartbeatTimoutMs=1\r\n"
       "EthernetMAC_high=1\r\nEthernetMAC_low=1\r\nEthernetPacketDelay=1\r\n"
       "EthernetResendPercent=1\r\n[CamSync]\r\nMultiCameraSync=0\r\n",
       {OK, OK, OK, OK, OK, OK, OK}},
  };
  auto ops = Ops();
  for (const auto& s : states) {
    for (size_t i = 0; i < ops.size(); ++i) {
      SCOPED_TRACE(std::string(s.what) + ": " + ops[i].name);
      // The file is set up again for each call because writers change it and a successful read
      // rewrites it.
      if (s.content) WriteBytes(ParamPath(), s.content);
      else os::DeleteFile(ParamPath().c_str());
      EXPECT_EQ(ops[i].run(), s.expected[i]);
    }
  }

  // The file held open by someone else: readers and writers are refused.
  WriteBytes(ParamPath(), std::string("[0x55-44-33-22-11-0]\r\n") + kFullSection);
  // Share mode 0 denies others access for as long as the handle lives, which is to the end of the
  // test. The codes are the same as for a missing file.
  const os::UniqueHandle other(os::CreateFile(ParamPath().c_str(), os::kGenericRead | os::kGenericWrite, 0,
                                              os::kOpenExisting, os::kFileAttributeNormal));
  ASSERT_TRUE(other);
  std::vector<uint32_t> locked = {A2, A2, A2, A2, A2, A2, A4};
  for (size_t i = 0; i < ops.size(); ++i) EXPECT_EQ(ops[i].run(), locked[i]) << ops[i].name;
  std::string path;
  EXPECT_FALSE(GetIniFilePath(&path));
}

TEST(ParamFile, ResultCodesWithoutApplicationDataFolder) {
  // A file where the folder should be: the folder can be neither found nor made.
  std::string folder = os::SystemRoot() + "/ProgramData";
  // Deletes the whole tree, including parameter files and logs that earlier tests left there.
  std::filesystem::remove_all(folder);
  WriteBytes(folder, "");
  for (const auto& op : Ops()) EXPECT_EQ(op.run(), kParamFolderUnknown) << op.name;
  std::string path;
  EXPECT_FALSE(GetIniFilePath(&path));
  EXPECT_FALSE(ParamFilePath(&path));
  // With no file to ask, Gen1 loading defaults to on.
  EXPECT_TRUE(ReadLoadGige1FromIni());
  // The blocking file has to go, or later tests could not create the folder.
  std::filesystem::remove(folder);
}

TEST(ParamFile, ValuesAndDefaultsOfTheReaders) {
  std::string path = ParamPath();
  auto section = [](const char* heartbeat, bool withSize) {
    return std::string("[0x55-44-33-22-11-0]\r\nEthernetFlags=17\r\nEthernetHeartbeatTimoutMs=") +
           heartbeat + "\r\nEthernetMAC_high=0\r\nEthernetMAC_low=0\r\nEthernetPacketDelay=4050\r\n" +
           (withSize ? "EthernetPacketSize=8000\r\n" : "") + "EthernetResendPercent=30\r\n";
  };
  struct Hb {
    const char* text;
    // Values are held between 3000 and 65535. "-1" ends at the upper limit, not the lower, and "x"
    // counts as 0 and so becomes 3000.
    uint16_t value;
  } heartbeats[] = {{"8000", 8000}, {"70000", 65535}, {"1000", 3000}, {"-1", 65535}, {"x", 3000}};
  for (const auto& h : heartbeats) {
    WriteBytes(path, section(h.text, true));
    uint16_t v = 0;
    ASSERT_EQ(ReadHeartbeatFromIni(kMacA, &v), kParamOk);
    EXPECT_EQ(v, h.value) << h.text;
  }
  uint32_t v = 0;
  // The file still holds the loop's last section, whose heartbeat is "x"; an unusable value in one
  // key does not stop the others from being read.
  EXPECT_EQ(ReadPacketDelayFromIni(kMacA, &v), kParamOk);
  EXPECT_EQ(v, 4050u);
  EXPECT_EQ(ReadFlagsFromIni(kMacA, &v), kParamOk);
  EXPECT_EQ(v, 17u);
  EXPECT_EQ(ReadPacketSizeFromIni(kMacA, Gen2Kind::Usb2, &v), kParamOk);
  EXPECT_EQ(v, 8000u);
  // Without a stored size the reader falls back to the default of the camera kind it is given.
  WriteBytes(path, section("10000", false));
  EXPECT_EQ(ReadPacketSizeFromIni(kMacA, Gen2Kind::Usb3, &v), kParamOk);
  EXPECT_EQ(v, 1280u);
  EXPECT_EQ(ReadPacketSizeFromIni(kMacA, Gen2Kind::Usb2, &v), kParamOk);
  EXPECT_EQ(v, 1460u);

  struct Sync {
    const char* text;
    bool on;
  } syncs[] = {{"1", true}, {"2", true}, {"0", false}, {"abc", false}};
  for (const auto& s : syncs) {
    WriteBytes(path, std::string("[CamSync]\r\nMultiCameraSync=") + s.text + "\r\n");
    // Starts as the opposite of the expected value, so a reader that leaves it untouched fails.
    bool on = !s.on;
    ASSERT_EQ(ReadCameraSyncFromIni(&on), kParamOk);
    EXPECT_EQ(on, s.on) << s.text;
  }

  struct Gen1 {
    const char* content;
    // Off needs a value that reads as 0. "0x1" does, because decimal reading stops at the x. Names
    // match in any letter case, and a missing key means on.
    bool load;
  } gen1[] = {{"[GIGECONTROL]\r\nLOADGIGE1=0\r\n", false},
              {"[gigecontrol]\r\nloadgige1=0x1\r\n", false},
              {"[GIGECONTROL]\r\nLOADGIGE1=1\r\n", true},
              {"[GIGECONTROL]\r\n", true}};
  for (const auto& g : gen1) {
    WriteBytes(path, g.content);
    EXPECT_EQ(ReadLoadGige1FromIni(), g.load) << g.content;
  }
  os::DeleteFile(path.c_str());
  EXPECT_TRUE(ReadLoadGige1FromIni());
}

TEST(ParamFile, ReadRewritesTheFileAndKeepsWhatOthersWrote) {
  std::string path = ParamPath();
  const std::string original =
      "logging=0x3\r\n; adapter of the lab camera\r\n[0x55-44-33-22-11-0]\r\n"
      "  EthernetPacketDelay = 4050\r\n\r\nEthernetResendPercent=30\r\nEthernetFlags=1\r\n"
      "EthernetHeartbeatTimoutMs=10000\r\n# set by linkbench\r\nEthernetMAC_low=857870592\r\n"
      "EthernetMAC_high=21828\r\n[linkbenchParams]\r\nExpertView=1\r\n";
  WriteBytes(path, original);
  uint32_t delay = 0;
  ASSERT_EQ(ReadPacketDelayFromIni(kMacA, &delay), kParamOk);
  EXPECT_EQ(delay, 4050u);
  // The rewrite sorts the keys of the adapter's section by name and drops the blank line. A
  // comment travels with the key below it, here EthernetMAC_low. Blanks before a key and before
  // "=" go, but the one after "=" stays. Text outside that section is unchanged.
  EXPECT_EQ(ReadBytes(path),
            "logging=0x3\r\n; adapter of the lab camera\r\n[0x55-44-33-22-11-0]\r\n"
            "EthernetFlags=1\r\nEthernetHeartbeatTimoutMs=10000\r\nEthernetMAC_high=21828\r\n"
            "# set by linkbench\r\nEthernetMAC_low=857870592\r\nEthernetPacketDelay= 4050\r\n"
            "EthernetResendPercent=30\r\n[linkbenchParams]\r\nExpertView=1\r\n");

  // A failed read leaves the file as it was.
  WriteBytes(path, original);
  EXPECT_EQ(ReadPacketDelayFromIni(kMacB, &delay), kParamNotFound);
  EXPECT_EQ(ReadBytes(path), original);
}

TEST(ParamFile, WritersCreateWhatIsMissing) {
  std::string path = ParamPath();
  WriteBytes(path, "[0x0-11-22-33-44-55]\r\nEthernetFlags=1\r\n");
  // The value is written as an unsigned number, 4294967295 and not -1.
  EXPECT_EQ(WriteFlagsToIni(0xFFFFFFFF, kMacA), kParamOk);  // found under the second form
  EXPECT_EQ(WriteFlagsToIni(16, kMacB), kParamOk);          // created under the second form
  EXPECT_EQ(WriteCameraSyncToIni(false), kParamOk);
  EXPECT_EQ(ReadBytes(path),
            "[0x0-11-22-33-44-55]\r\nEthernetFlags=4294967295\r\n"
            "[0x0-1b-21-aa-bb-cc]\r\nEthernetFlags=16\r\n[CamSync]\r\nMultiCameraSync=0\r\n");

  WriteBytes(path, std::string("[0x55-44-33-22-11-0]\r\n") + kFullSection +
                       "[0x0-11-22-33-44-55]\r\nEthernetFlags=1\r\n");
  // Only bit 16 is switched: the stored 17 becomes 1 when it is cleared and 17 again when it is
  // set. The section in the second form also holds 1, so the step back to 17 is what shows that
  // the first form is used.
  EXPECT_EQ(KeepFlagsInStep(kMacA, false), kParamOk);  // the first form wins
  uint32_t flags = 0;
  EXPECT_EQ(ReadFlagsFromIni(kMacA, &flags), kParamOk);
  EXPECT_EQ(flags, 1u);
  EXPECT_EQ(KeepFlagsInStep(kMacA, true), kParamOk);
  EXPECT_EQ(ReadFlagsFromIni(kMacA, &flags), kParamOk);
  EXPECT_EQ(flags, 17u);
  EXPECT_EQ(KeepFlagsInStep(kMacB, true), kParamOk);  // unreadable flags count as 0
  EXPECT_NE(ReadBytes(path).find("[0x0-1b-21-aa-bb-cc]\r\nEthernetFlags=16\r\n"), std::string::npos);
}

// Each helper adds 40 sections of its own, for addresses 1000 to 1039 and 2000 to 2039, with flags
// equal to the address. If one process saved a copy read before the other's change, a section
// would be missing or hold other flags.
TEST(ParamFile, TwoProcessesUpdatingAtOnceLoseNothing) {
  std::string path;
  // Creates the file up front, so the helpers do not start with a race to make it.
  ASSERT_TRUE(GetIniFilePath(&path));
  const int kCount = 40;
  const os::UniqueHandle a = gige2test::StartHelper({"param-updates", "1000", std::to_string(kCount)});
  const os::UniqueHandle b = gige2test::StartHelper({"param-updates", "2000", std::to_string(kCount)});
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_EQ(gige2test::WaitHelper(a), 0u);
  EXPECT_EQ(gige2test::WaitHelper(b), 0u);
  for (uint64_t base : {1000u, 2000u}) {
    for (int i = 0; i < kCount; ++i) {
      uint32_t flags = 0;
      ASSERT_EQ(ReadFlagsFromIni(base + i, &flags), kParamOk) << base + i;
      EXPECT_EQ(flags, base + i);
    }
  }
  bool on = false;
  // Both helpers toggle this one switch, so only its being readable is checked, not its value.
  EXPECT_EQ(ReadCameraSyncFromIni(&on), kParamOk);
}

}  // namespace
