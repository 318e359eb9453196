// The tool's parameter-file readers and writers over fixture files: values,
// defaults, the section forms, the sync switch, the whole-section writer,
// files held open by another process, links, and values out of range.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "common/param_file.h"
#include "core/param_access.h"
#include "core/shared_files.h"
#include "os/file.h"
#include "os/kernel.h"
#include "os/module.h"
#include "os/testing.h"
#include "os/system.h"
#include "os/ui.h"

namespace {

using namespace linkbench;
using gige2::TransferParametersGigE;

// Adapter 02-10-20-30-40-50: sections "0x50-40-30-20-10-2" and "0x2-10-20-30-40-50".
constexpr uint64_t kMac = 0x504030201002ull;

std::string Folder() {
  std::string folder, file;
  // EXPECT is used because ASSERT returns without a value and so does not compile in a function
  // that returns a string.
  EXPECT_TRUE(ParamPaths(&folder, &file));
  return folder;
}
std::string File() {
  std::string folder, file;
  EXPECT_TRUE(ParamPaths(&folder, &file));
  return file;
}

// Gives the file's exact bytes, line ends included. A file that cannot be opened gives "(none)",
// whether it is missing or held by someone else, while an empty file gives "", so the tests can
// tell the two apart.
std::string Read(const std::string& path) {
  std::string text;
  os::Handle f = os::CreateFile(path.c_str(), os::kGenericRead, os::kFileShareRead, os::kOpenExisting,
                                os::kFileAttributeNormal);
  if (!f) return "(none)";
  char buffer[4096];
  uint32_t got = 0;
  while (os::ReadFile(f, buffer, sizeof buffer, &got) && got) text.append(buffer, got);
  os::CloseHandle(f);
  return text;
}

// Stores the text byte for byte and replaces what was there, so a case can begin from a file with
// bare LF lines or unsorted keys. The ASSERTs end only this function; the calling test runs on
// after a failure here.
void Write(const std::string& path, const std::string& text) {
  // This makes the parameter folder even when path lies elsewhere, which the link test relies on.
  // An existing folder is no error, so the result is not checked.
  os::CreateDirectory(Folder().c_str());
  os::Handle f = os::CreateFile(path.c_str(), os::kGenericWrite, 0, os::kCreateAlways, os::kFileAttributeNormal);
  ASSERT_NE(f, 0u) << path;
  uint32_t written = 0;
  ASSERT_TRUE(os::WriteFile(f, text.data(), static_cast<uint32_t>(text.size()), &written));
  os::CloseHandle(f);
}

// Records each box as "caption: text" and answers OK at once, so a writer that reports a failure
// runs on without a user. The type is checked here for every box: an error icon with a single OK
// button.
class Boxes : public MessageBoxes {
 public:
  int Show(uintptr_t, const std::string& text, const std::string& caption, uint32_t type) override {
    EXPECT_EQ(type, os::kMbOk | os::kMbIconError);
    shown.push_back(caption + ": " + text);
    return os::kIdOk;
  }
  std::vector<std::string> shown;
};

// A section in the first form with its keys; lines end in CR LF.
std::string Section(const char* name, const std::vector<std::string>& keys) {
  std::string text = std::string("[") + name + "]\r\n";
  for (const std::string& k : keys) text += k + "\r\n";
  return text;
}
// The bytes of kMac from the highest to the lowest, in hex without leading zeros: the last byte
// 0x02 is written "2". kSecond holds the same bytes in reverse order.
const char* const kFirst = "0x50-40-30-20-10-2";
const char* const kSecond = "0x2-10-20-30-40-50";
// Builds the keys in alphabetical order. A document is saved with its keys sorted and the cases
// compare whole file texts, so another order here would fail them. A null size leaves the packet
// size key out, which differs from a stored "0".
std::vector<std::string> Keys(const char* delay = "4050", const char* size = "1460", bool heartbeat = true) {
  std::vector<std::string> k{"EthernetFlags=17"};
  if (heartbeat) k.push_back("EthernetHeartbeatTimoutMs=10000");
  // The two halves of kMac in decimal: 0x5040 is 20544 and 0x30201002 is 807407618.
  k.insert(k.end(), {"EthernetMAC_high=20544", "EthernetMAC_low=807407618",
                     std::string("EthernetPacketDelay=") + delay});
  if (size) k.push_back(std::string("EthernetPacketSize=") + size);
  k.push_back("EthernetResendPercent=30");
  return k;
}

// ------------------------------------------------------------ the table

enum class Op { DelayUnits, Delay, Size, Section, Sync, WriteFlags, WriteSync, WriteSection };

struct ParamCase {
  const char* name;
  std::string before;  // empty: no file
  Op op;
  uint32_t code;
  // Write operations and failed reads leave the starting value 0xDEADBEEF, so those rows expect
  // kUnread.
  uint32_t value;     // the value read (Section: the packet size)
  // Since empty means unchanged, a row cannot expect a file that ends up empty.
  std::string after;  // the file afterwards; empty: as before
};
// googletest finds this by its name and prints the case name in failure messages instead of the
// bytes of the struct.
void PrintTo(const ParamCase& c, std::ostream* os) { *os << c.name; }

class ParamFile : public ::testing::TestWithParam<ParamCase> {};

// Runs one row: lays down the file, makes one call and compares the code, the value and the whole
// file afterwards. The file is compared for readers too, because a read can rewrite it in the
// document's form.
TEST_P(ParamFile, Operation) {
  const ParamCase& c = GetParam();
  // An empty text leaves the file absent instead of making one of zero length.
  if (!c.before.empty()) Write(File(), c.before);
  Boxes boxes;
  uint32_t value = 0xDEADBEEF;
  uint32_t code = 0;
  TransferParametersGigE record{};
  switch (c.op) {
    case Op::DelayUnits: code = ReadPacketDelayUnitsFromIni(kMac, &value); break;
    case Op::Delay: code = ReadPacketDelayFromIni(kMac, &value); break;
    case Op::Size: code = ReadPacketSizeFromIni(kMac, &value); break;
    case Op::Section:
      code = ReadParamFile(kMac, &record);
      // After a failure the record is not looked at; the marker is put back so that failed section
      // reads expect kUnread like the other readers.
      value = code == 0 ? record.packetSize : 0xDEADBEEF;
      break;
    case Op::Sync: code = ReadCameraSyncFromIni(&value); break;
    // 0x15 is 21, the number the expected texts hold as EthernetFlags.
    case Op::WriteFlags: code = WriteEthernetFlagsToIniFile(boxes, 0, 0x15, kMac); break;
    case Op::WriteSync: code = WriteCamSyncToIniFile(boxes, 0, 1); break;
    case Op::WriteSection:
      // The values stand in the order of the fields: delay, resend percent, flags, pixel format,
      // camera address, packet size and MAC. The pixel format and the camera address appear in no
      // key of the expected section, and its heartbeat of 10000 does not come from the record.
      record = TransferParametersGigE{5000, 30, 1, 0x01100007, 0x0A0A010A, 1440, kMac};
      // This writer returns a signed result; the cast turns its -1 into 0xFFFFFFFF, which would
      // not match the 0 that the rows expect.
      code = static_cast<uint32_t>(WriteEthernetParams(kMac, record, File()));
      break;
  }
  EXPECT_EQ(code, c.code);
  EXPECT_EQ(value, c.value);
  // With no expected text the file must equal its starting text, or still be missing if there was
  // none.
  EXPECT_EQ(Read(File()), c.after.empty() ? (c.before.empty() ? "(none)" : c.before) : c.after);
  EXPECT_TRUE(boxes.shown.empty());
}

// Must stay equal to the value that Operation starts from, or the rows for failed reads and for
// writes would fail.
constexpr uint32_t kUnread = 0xDEADBEEF;
const std::string kWhole = Section(kFirst, Keys());
const std::string kSecondOnly = Section(kSecond, Keys());
const std::string kWrittenSection = Section(
    kFirst, {"EthernetFlags=1", "EthernetHeartbeatTimoutMs=10000", "EthernetMAC_high=20544",
             "EthernetMAC_low=807407618", "EthernetPacketDelay=5000", "EthernetPacketSize=1440",
             "EthernetResendPercent=30"});

// The list's units are hundreds with the rest dropped: 4050 reads as 40 and 200 as 2. A missing
// packet size reads as 1280 in both readers, but a stored 0 becomes 1280 only in the single-value
// reader and stays 0 in the section. A missing heartbeat fails even the read of the delay alone.
// The section writer drops the foreign key Extra when a Logging section exists; without one it
// adds Logging and keeps Extra.
INSTANTIATE_TEST_SUITE_P(
    Linkbench, ParamFile,
    ::testing::Values(
        ParamCase{"DelayInListUnits", kWhole, Op::DelayUnits, 0, 40, ""},
        ParamCase{"DelayAsStored", kWhole, Op::Delay, 0, 4050, ""},
        ParamCase{"SizeAsStored", kWhole, Op::Size, 0, 1460, ""},
        ParamCase{"WholeSection", kWhole, Op::Section, 0, 1460, ""},
        ParamCase{"SecondFormIsNotReadForTheDelay", kSecondOnly, Op::DelayUnits, kIniNotFound, kUnread, ""},
        ParamCase{"SecondFormIsNotReadForTheSize", kSecondOnly, Op::Size, kIniNotFound, kUnread, ""},
        ParamCase{"SecondFormIsNotReadAsSection", kSecondOnly, Op::Section, kIniSectionIncomplete, kUnread, ""},
        ParamCase{"FlagsGoIntoTheSecondForm", kSecondOnly, Op::WriteFlags, 0, kUnread,
                  Section(kSecond, [] {
                    // The keys are the same but for the flags, 0x15 as 21. Index 0 relies on
                    // Keys() putting EthernetFlags first.
                    auto k = Keys();
                    k[0] = "EthernetFlags=21";
                    return k;
                  }())},
        ParamCase{"FlagsIntoANewSectionOfTheSecondForm", Section("Other", {"A=1"}), Op::WriteFlags, 0, kUnread,
                  Section(kSecond, {"EthernetFlags=21"}) + Section("Other", {"A=1"})},
        ParamCase{"NoSizeReadsAs1280", Section(kFirst, Keys("4050", nullptr)), Op::Size, 0, 1280, ""},
        ParamCase{"NoSizeSectionReadsWith1280", Section(kFirst, Keys("4050", nullptr)), Op::Section, 0, 1280, ""},
        ParamCase{"StoredSizeZeroReadsAs1280", Section(kFirst, Keys("4050", "0")), Op::Size, 0, 1280, ""},
        ParamCase{"StoredSizeZeroKeptInTheSection", Section(kFirst, Keys("4050", "0")), Op::Section, 0, 0, ""},
        ParamCase{"NoHeartbeatFailsTheDelay", Section(kFirst, Keys("4050", "1460", false)), Op::Delay, kIniNotFound,
                  kUnread, ""},
        ParamCase{"NoHeartbeatFailsTheSection", Section(kFirst, Keys("4050", "1460", false)), Op::Section,
                  kIniSectionIncomplete, kUnread, ""},
        ParamCase{"DelayAboveItsLimitIsRefused", Section(kFirst, Keys("20001")), Op::Delay, kIniNotFound, kUnread,
                  ""},
        ParamCase{"NegativeDelayIsRefused", Section(kFirst, Keys("-100")), Op::Section, kIniSectionIncomplete,
                  kUnread, ""},
        ParamCase{"SizeOutOfRangeIsRefused", Section(kFirst, Keys("4050", "9000")), Op::Size, kIniNotFound, kUnread,
                  ""},
        ParamCase{"ReadRewritesInTheDocumentForm", "[0x50-40-30-20-10-2]\nEthernetPacketDelay=200\n" +
                  std::string("EthernetFlags=1\nEthernetHeartbeatTimoutMs=1\nEthernetMAC_high=0\n") +
                  "EthernetMAC_low=-1\nEthernetResendPercent=0\n", Op::DelayUnits, 0, 2,
                  Section(kFirst, {"EthernetFlags=1", "EthernetHeartbeatTimoutMs=1", "EthernetMAC_high=0",
                                   "EthernetMAC_low=-1", "EthernetPacketDelay=200", "EthernetResendPercent=0"})},
        ParamCase{"NoFileForTheReaders", "", Op::Size, kIniNotFound, kUnread, ""},
        ParamCase{"SyncWithoutItsKey", Section("CamSync", {}), Op::Sync, kIniKeyMissing, kUnread, ""},
        ParamCase{"SyncWithoutItsSection", kWhole, Op::Sync, kIniNotFound, kUnread, ""},
        ParamCase{"SyncTwoIsOn", Section("CamSync", {"MultiCameraSync=2"}), Op::Sync, 0, 1, ""},
        ParamCase{"SyncMinusOneIsOn", Section("CamSync", {"MultiCameraSync=-1"}), Op::Sync, 0, 1, ""},
        ParamCase{"SyncZeroIsOff", Section("CamSync", {"MultiCameraSync=0"}), Op::Sync, 0, 0, ""},
        ParamCase{"SyncKeyAdded", Section("CamSync", {}), Op::WriteSync, 0, kUnread,
                  Section("CamSync", {"MultiCameraSync=1"})},
        ParamCase{"SyncWrittenIntoANewFile", "", Op::WriteSync, 0, kUnread, Section("CamSync", {"MultiCameraSync=1"})},
        ParamCase{"SectionWithLoggingHoldsExactlyTheSevenKeys",
                  Section(kFirst, {"Extra=1", "EthernetPacketDelay=1"}) + Section("Logging", {"LOGGING=0x1"}),
                  Op::WriteSection, 0, kUnread, kWrittenSection + Section("Logging", {"LOGGING=0x1"})},
        ParamCase{"SectionWithoutLoggingAddsItAndKeepsOtherKeys", Section(kFirst, {"Extra=1"}), Op::WriteSection, 0,
                  kUnread,
                  Section(kFirst, {"EthernetFlags=1", "EthernetHeartbeatTimoutMs=10000", "EthernetMAC_high=20544",
                                   "EthernetMAC_low=807407618", "EthernetPacketDelay=5000",
                                   "EthernetPacketSize=1440", "EthernetResendPercent=30", "Extra=1"}) +
                      Section("Logging", {"LOGGING=0x00000000"})}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ single cases

TEST(ParamFileSection, RecordOfAWholeSection) {
  // Delay 20000 is the largest accepted, as 20001 is refused in the table. The low half of the MAC
  // is negative to test the sign: -2147483640 has the bits 0x80000008.
  Write(File(), Section(kFirst, {"EthernetFlags=63", "EthernetHeartbeatTimoutMs=3000", "EthernetMAC_high=20544",
                                 "EthernetMAC_low=-2147483640", "EthernetPacketDelay=20000",
                                 "EthernetPacketSize=8192", "EthernetResendPercent=100"}));
  TransferParametersGigE r{};
  ASSERT_EQ(ReadParamFile(kMac, &r), 0u);
  EXPECT_EQ(r.packetDelay, 20000u);
  EXPECT_EQ(r.resendPercent, 100u);
  EXPECT_EQ(r.flags, 63u);
  // No key of the section holds the pixel format or the camera address, so both are 0 in the
  // record.
  EXPECT_EQ(r.pixelFormat, 0u);
  EXPECT_EQ(r.cameraAddress, 0u);
  EXPECT_EQ(r.packetSize, 8192u);
  // The MAC comes from the two keys and not from the section's name, which is that of kMac: 0x5040
  // and 0x80000008 join to 0x504080000008. Extending the sign of the low half would spoil the
  // upper bits.
  EXPECT_EQ(r.adapterMac, 0x504080000008ull) << "a negative low half reads back to its 32 bits";
}

TEST(ParamFileWriters, MissingFolderAndFileAreMadeForEveryUser) {
  std::string path;
  ASSERT_EQ(CreateParamFileIfMissing(&path), 0);
  EXPECT_EQ(path, File());
  // Empty text, not "(none)": the file exists and holds nothing yet.
  EXPECT_EQ(Read(path), "");
  ASSERT_EQ(WriteEthernetParams(kMac, TransferParametersGigE{4000, 30, 1, 0, 0, 1280, kMac}, path), 0);
  EXPECT_EQ(Read(path).find("[Logging]\r\nLOGGING=0x00000000\r\n") != std::string::npos, true) << Read(path);
  EXPECT_EQ(CreateParamFileIfMissing(&path), 0) << "an existing file is kept";
  EXPECT_NE(Read(path), "");
  // The section writer does not make a missing folder; it fails with -1.
  EXPECT_EQ(WriteEthernetParams(kMac, TransferParametersGigE{}, Folder() + "missing\\x.ini"), -1);
}

// A file that another process holds open is not read, and no writer makes it anew.
TEST(ParamFileWriters, FileHeldByAnotherProcess) {
  Write(File(), kWhole);
  // A manual-reset event, not yet signalled. It is made before the helper starts, so that it
  // exists under this name when the helper comes to signal it.
  os::Handle ready = os::CreateEvent(true, false, "calib.file.ready");
  // Only its address matters: it lies in this test's module, whose folder also holds the helper
  // program.
  static int anchor;
  os::Handle holder = os::StartTestProgram(os::ModuleFolderOf(&anchor) + "/os_helper",
                                           {"file-hold", File(), "rw", "0", "calib.file.ready"});
  ASSERT_NE(holder, 0u);
  // Without this wait the reads below could run before the helper has the file open, and would
  // then succeed.
  ASSERT_EQ(os::WaitForSingleObject(ready, 30000), os::kWaitObject0);
  uint32_t value = kUnread;
  EXPECT_EQ(ReadPacketDelayFromIni(kMac, &value), kIniNotFound);
  EXPECT_EQ(ReadCameraSyncFromIni(&value), kIniNotFound);
  // Neither failed read touched the caller's value.
  EXPECT_EQ(value, kUnread);
  Boxes boxes;
  EXPECT_EQ(WriteCamSyncToIniFile(boxes, 7, 1), kIniSaveFailed);
  EXPECT_EQ(boxes.shown, std::vector<std::string>{"Error: No OLK vx3_gige_param.ini - Please create it manually!: "
                                                  "Please create file " + File() + " first and retry!"});
  std::string path;
  EXPECT_EQ(CreateParamFileIfMissing(&path), -1);
  // The file is released only when the holder has ended, so the test waits for that; otherwise the
  // last Read could still give "(none)".
  os::TerminateProcess(holder, 0);
  os::WaitForSingleObject(holder, 10000);
  os::CloseHandle(holder);
  os::CloseHandle(ready);
  // The text is unchanged, so neither writer replaced the file it could not open.
  EXPECT_EQ(Read(File()), kWhole);
}

// The folder is writable by every user: a link put there is never followed.
TEST(ParamFileWriters, LinkOutOfTheFolderIsNotFollowed) {
  namespace fs = std::filesystem;
  std::string elsewhere;
  ASSERT_TRUE(os::GetKnownFolder(os::KnownFolder::Temp, &elsewhere));
  elsewhere += "\\secret.ini";
  // Write also makes the parameter folder, which must exist before the link can be placed in it.
  Write(elsewhere, kWhole);
  fs::create_symlink(os::NativePath(elsewhere.c_str()), os::NativePath(File().c_str()));
  uint32_t value = kUnread;
  EXPECT_EQ(ReadPacketDelayFromIni(kMac, &value), kIniNotFound);
  EXPECT_EQ(value, kUnread);
  Boxes boxes;
  EXPECT_EQ(WriteEthernetFlagsToIniFile(boxes, 0, 0x11, kMac), kIniSaveFailed);
  EXPECT_EQ(boxes.shown.size(), 1u);
  std::string path;
  EXPECT_EQ(CreateParamFileIfMissing(&path), -1);
  // This writer takes no message boxes, so its result alone reports the refusal.
  EXPECT_EQ(WriteEthernetParams(kMac, TransferParametersGigE{}, File()), -1);
  EXPECT_EQ(Read(elsewhere), kWhole) << "the file outside is untouched";
  // The link itself is still there: no writer removed it to put a plain file in its place.
  EXPECT_TRUE(fs::is_symlink(os::NativePath(File().c_str())));
}

}  // namespace
