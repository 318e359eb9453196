// Feature access against a simulated camera, checked in its request log:
// registers and fields, caching, converters and formulas, enumerations,
// strings and blocks, access modes, indices, failures and reference cycles;
// and the tree exports over a loaded description.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "mathparser/mathparser.h"
#include "os/module.h"
#include "sim/bootstrap.h"
#include "support/camera_fixture.h"
#include "support/description_fixture.h"

namespace {

using gevtest::Description;
using gevtest::LogSink;

// The expected traces spell this base out as 110000, so S + 0x04 shows up there as 110004. Moving
// the simulator's scratch area means changing those strings too.
constexpr uint32_t S = sim::reg::kScratchBase;
constexpr uint8_t kCam = 3;
constexpr const char* kIp = "127.0.0.1";  // the one sender address Wine reports truly

// Upper case with no prefix or leading zeros, since the trace strings are compared literally.
// Callers that build XML add the "0x" themselves.
std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%X", v);
  return b;
}

// The extra text is pasted in unescaped as the last child of the node, so it must be complete XML
// elements such as a Sign or Cachable entry.
std::string IntReg(const std::string& name, uint32_t address, const std::string& extra = "",
                   const char* access = "RW") {
  return "<IntReg Name=\"" + name + "\"><Address>0x" + Hex(address) + "</Address><Length>4</Length><AccessMode>" +
         access + "</AccessMode><pPort>Device</pPort>" + extra + "</IntReg>\n";
}

// A description without a Root category fails to load, so the test descriptions start from this.
// One listed feature is enough: nodes outside the category can still be read and written by name.
std::string Root(const std::string& feature) {
  return "<Category Name=\"Root\"><pFeature>" + feature + "</pFeature></Category>\n";
}

// Fixture with one simulated camera, already open in slot kCam but with no description loaded. A
// test must call Load or LoadCoverage before it uses a feature by name. Tests change camera state
// behind the library's back with Set, act through the exports, then compare Trace with the exact
// requests expected.
struct FeatureCamera : gevtest::LoopbackCameraTest {
  void SetUp() override {
    LoopbackCameraTest::SetUp();
    sim::CameraConfig cfg;
    // This choice also decides what DescriptionText returns, and LoadCoverage loads that text. The
    // Cov names in the tests come from it.
    cfg.description = sim::DescriptionKind::Coverage;
    cam = &StartCamera(kIp, cfg);
    ASSERT_EQ(Open(kCam, kIp), 0u);
    gevtest::MakeInstallFolder({}, true);
  }

  // Loads a description through a file on the maker's path (whose schema
  // 1.0 takes any description; the image memory sized without
  // "PayloadSize").
  uint32_t Load(const std::string& xml) {
    // OLK_SYSTEM_ROOT must be set by now, because a std::string cannot be built from the null
    // pointer that getenv gives for a missing variable.
    const std::string path = std::string(std::getenv("OLK_SYSTEM_ROOT")) + "/description.xml";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the library opens the file. A named stream would still hold buffered text at that point.
    // Truncation keeps the tail of a longer earlier description out of the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << xml;
    const uint32_t status = GEVSetXmlFile_OLK(kCam, path.c_str(), 0x1000);
    // Requests caused by the load are dropped here, so the next Trace starts with the test's own
    // first access. The status is returned unchecked because some tests expect the load to fail.
    cam->Log().Clear();
    return status;
  }
  void LoadCoverage() { ASSERT_EQ(Load(cam->DescriptionText()), 0u); }

  // The register and memory requests since the last call: "R a", "W a=v",
  // "RM a+n", "WM a+n" (hexadecimal addresses and values); the heartbeat's
  // reads of CCP left out.
  std::string Trace() {
    // Builds one comma-separated string in log order. An access that spans several registers gives
    // one item per request, as in "W 110008=11223344, W 11000C=55667788".
    std::string t;
    for (const sim::LogEntry& e : gevtest::OwnRequests(*cam)) {
      std::string s;
      switch (e.command) {
        case 0x80: s = "R " + Hex(e.address); break;
        case 0x82: s = "W " + Hex(e.address) + "=" + Hex(e.value); break;
        case 0x84: s = "RM " + Hex(e.address) + "+" + Hex(e.count); break;
        case 0x86: s = "WM " + Hex(e.address) + "+" + Hex(e.count); break;
        // Skipping here, before the separator is added, keeps other commands from leaving empty
        // items in the string.
        default: continue;
      }
      t += (t.empty() ? "" : ", ") + s;
    }
    // Reading the trace also empties it, so consecutive calls cover separate stretches of a test.
    // A bare Trace() call is used to discard traffic that the next check should not see.
    cam->Log().Clear();
    return t;
  }
  // Goes straight to the simulated camera, so it leaves no entry in the trace and the library does
  // not learn of the change. That is what lets the caching tests tell a cached value from a fresh
  // one.
  void Set(uint32_t address, uint32_t value) { ASSERT_EQ(cam->WriteRegister(address, value), 0); }
  uint32_t Get(uint32_t address) { return cam->ReadRegister(address); }

  // The odd start value is returned when a call fails without touching its output, so a test can
  // check both things at once, as in Int("Missing", ...) == -12345. The status check does not stop
  // the test.
  int64_t Int(const char* name, uint32_t expect = 0) {
    int64_t v = -12345;
    EXPECT_EQ(GEVGetFeatureInteger(kCam, name, &v), expect) << name;
    return v;
  }
  double Float(const char* name, uint32_t expect = 0) {
    double v = -12345;
    EXPECT_EQ(GEVGetFeatureFloat(kCam, name, &v), expect) << name;
    return v;
  }
  // The buffer is filled with '#' so that a missing terminator shows up as trailing characters.
  // The length counts text without the terminator: 3 yields "Cov" plus a zero byte, so 63 is the
  // largest value that fits the 64 bytes.
  std::string Enum(const char* name, uint32_t length = 63) {
    char b[64];
    std::memset(b, '#', sizeof b);
    EXPECT_EQ(GEVGetFeatureEnumeration(kCam, name, b, length), 0u) << name;
    return b;
  }

  sim::Camera* cam = nullptr;
};

TEST_F(FeatureCamera, IntRegReadsAndWritesOneRegister) {
  LoadCoverage();
  // The top bit is set on purpose. Sign extension would turn this value into -2147483647 instead
  // of 2147483649.
  Set(S + 0x04, 0x80000001);
  EXPECT_EQ(Int("CovCopy"), 0x80000001) << "unsigned: zero-extended";
  EXPECT_EQ(Trace(), "R 110004");
  EXPECT_EQ(GEVSetFeatureInteger(kCam, "CovCopy", 0x1234), 0u);
  EXPECT_EQ(Trace(), "W 110004=1234");
  // Through an Integer: its register, then its value copy.
  EXPECT_EQ(GEVSetFeatureInteger(kCam, "CovInteger", 77), 0u);
  EXPECT_EQ(Trace(), "W 110000=4D, W 110004=4D");
}

TEST_F(FeatureCamera, MaskedWritesChangeOnlyTheirField) {
  LoadCoverage();
  // Both nodes must select the same bits, 16 to 23, which hold 0xBB in 0xAABBCCDD. The
  // expectations are therefore shared between them.
  for (const char* name : {"CovMaskedLittle", "CovMaskedBig"}) {
    Set(S + 0x30, 0xAABBCCDD);
    EXPECT_EQ(Int(name), 0xBB) << name;
    EXPECT_EQ(GEVSetFeatureInteger(kCam, name, 5), 0u);
    // The first read belongs to the Int call above. The second is the write fetching the current
    // word, so that AA, CC and DD survive around the new 05.
    EXPECT_EQ(Trace(), "R 110030, R 110030, W 110030=AA05CCDD") << name;
    // A value wider than the field keeps to the field.
    EXPECT_EQ(GEVSetFeatureInteger(kCam, name, 0x1FF), 0u);
    // 0x1FF is cut to its low eight bits, 0xFF. The ninth bit must not spill into the neighbouring
    // 0xAA.
    EXPECT_EQ(Get(S + 0x30), 0xAAFFCCDDu) << name;
    // Discards this round's traffic, so the second name starts with an empty trace.
    Trace();
  }
}

TEST_F(FeatureCamera, SignedFieldsAreSignExtended) {
  // Field and Plain cover the same bits 4 to 7 and differ only in the Sign element, so one
  // register value shows both readings.
  ASSERT_EQ(Load(Description(Root("Wide") +
                             IntReg("Wide", S, "<Sign>Signed</Sign>") +
                             "<MaskedIntReg Name=\"Field\"><Address>0x" + Hex(S) + "</Address><Length>4</Length>"
                             "<AccessMode>RW</AccessMode><pPort>Device</pPort><LSB>4</LSB><MSB>7</MSB>"
                             "<Sign>Signed</Sign></MaskedIntReg>" +
                             "<MaskedIntReg Name=\"Plain\"><Address>0x" + Hex(S) + "</Address><Length>4</Length>"
                             "<AccessMode>RW</AccessMode><pPort>Device</pPort><LSB>4</LSB><MSB>7</MSB></MaskedIntReg>")),
            0u);
  Set(S, 0xFFFFFFFE);
  EXPECT_EQ(Int("Wide"), -2);
  // Bits 4 to 7 hold 0xE. As a signed four-bit number that is 14 - 16 = -2, and without a sign it
  // is 14.
  Set(S, 0x000000E0);
  EXPECT_EQ(Int("Field"), -2);
  EXPECT_EQ(Int("Plain"), 14);
  EXPECT_EQ(GEVSetFeatureInteger(kCam, "Field", -1), 0u);
  // -1 has all its bits set, so the field becomes 0xF and the word goes from 0xE0 to 0xF0. The
  // sign bits above the field must not reach bits 8 and up.
  EXPECT_EQ(Get(S), 0xF0u);
}

TEST_F(FeatureCamera, SixtyFourBitRegisterSpansTwoWords) {
  LoadCoverage();
  EXPECT_EQ(GEVSetFeatureInteger(kCam, "CovIntReg64", 0x1122334455667788), 0u);
  // The high half goes to the lower address, and the value travels as two register writes, not as
  // one memory write.
  EXPECT_EQ(Trace(), "W 110008=11223344, W 11000C=55667788");
  // Write-around on a read-write register: read from the camera every time.
  EXPECT_EQ(Int("CovIntReg64"), 0x1122334455667788);
  EXPECT_EQ(Int("CovIntReg64"), 0x1122334455667788);
  EXPECT_EQ(Trace(), "R 110008, R 11000C, R 110008, R 11000C");
}

TEST_F(FeatureCamera, WriteThroughIsReadOnceUntilTheNextWrite) {
  LoadCoverage();
  Set(S, 0xFFFFFFFE);
  EXPECT_EQ(Int("CovIntReg"), -2) << "signed register";
  // Changes the camera only. The library still answers -2 from its cache, and the trace shows a
  // single read for the two calls.
  Set(S, 9);
  EXPECT_EQ(Int("CovIntReg"), -2) << "cached";
  EXPECT_EQ(Trace(), "R 110000");
  EXPECT_EQ(GEVSetFeatureInteger(kCam, "CovIntReg", 4), 0u);
  EXPECT_EQ(Int("CovIntReg"), 4);
  EXPECT_EQ(Int("CovIntReg"), 4);
  // The write drops the cached value without storing the new one, so the first read after it goes
  // to the camera and the second is answered from the cache.
  EXPECT_EQ(Trace(), "W 110000=4, R 110000");
}

TEST_F(FeatureCamera, ReadOnlyWriteAroundIsCachedForGood) {
  // The same caching mode on the read-write CovIntReg64 reads from the camera each time. Here no
  // write can pass through the node, so the first value read is kept even after the register
  // changes to 4.
  ASSERT_EQ(Load(Description(Root("Ro") + IntReg("Ro", S, "<Cachable>WriteAround</Cachable>", "RO"))), 0u);
  Set(S, 3);
  EXPECT_EQ(Int("Ro"), 3);
  Set(S, 4);
  EXPECT_EQ(Int("Ro"), 3);
  EXPECT_EQ(Trace(), "R 110000");
}

TEST_F(FeatureCamera, SwissKnivesEvaluateOverTheirVariables) {
  LoadCoverage();
  // The library's variable tables, as the library itself binds them.
  const os::Handle parser = os::LoadLibrary("MathParser.dll");
  ASSERT_NE(parser, 0u);
  const auto intExists =
      reinterpret_cast<MathParserExistsFn>(os::GetProcAddressByOrdinal(parser, MATHPARSER_ORDINAL_INT_EXISTS));
  ASSERT_NE(intExists, nullptr);
  Set(S, 3);
  EXPECT_EQ(Int("CovSwissInt"), 6);
  EXPECT_EQ(intExists("A"), 0) << "defined on first use";
  // Written through the feature, not with Set: this register's value was cached by the evaluation
  // above, and a change made only in the camera would still give 6.
  EXPECT_EQ(GEVSetFeatureInteger(kCam, "CovIntReg", 21), 0u);
  EXPECT_EQ(Int("CovSwissInt"), 42);
  // The float form takes a float register as a number, not as bits.
  Set(S + 0x50, 0x40400000);  // 3.0f
  // 3.0 gives 1.5. Taken as an integer, the same bits would be 1077936128 and the result would be
  // far off.
  EXPECT_DOUBLE_EQ(Float("CovSwissFloat"), 1.5);
  os::FreeLibrary(parser);
}

TEST_F(FeatureCamera, ConvertersRoundTripThroughTheirFormulas) {
  LoadCoverage();
  // FormulaTo FROM/2 into the register, FormulaFrom TO*2*K back (K = 1).
  EXPECT_EQ(GEVSetFeatureInteger(kCam, "CovIntConverter", 10), 0u);
  // 10/2 = 5 is written, and the read turns it back with 5*2*1 = 10. The write needs no read of
  // the register first.
  EXPECT_EQ(Trace(), "W 110040=5");
  EXPECT_EQ(Int("CovIntConverter"), 10);
  EXPECT_EQ(Trace(), "R 110040");
  // A Float over a float converter (FROM*10 / TO/10) over an integer register:
  // the converted value is written as its ceiling.
  EXPECT_EQ(GEVSetFeatureFloat(kCam, "CovFloat", 2.1), 0u);
  // 2.1*10 comes out as exactly 21 in double precision, which is 0x15. With a ceiling, even a tiny
  // excess would have given 22, so the choice of test value matters. Reading gives 21/10 = 2.1
  // again.
  EXPECT_EQ(Trace(), "W 110044=15");
  EXPECT_DOUBLE_EQ(Float("CovFloat"), 2.1);
  EXPECT_EQ(GEVSetFeatureFloat(kCam, "CovFloat", 2.01), 0u);
  EXPECT_EQ(Get(S + 0x44), 21u) << "20.1 up to 21";
  // An Integer over an IntConverter over a register.
  ASSERT_EQ(Load(Description(Root("Value") +
                             "<Integer Name=\"Value\"><pValue>Half</pValue></Integer>"
                             "<IntConverter Name=\"Half\"><FormulaTo>FROM/2</FormulaTo><FormulaFrom>TO*2</FormulaFrom>"
                             "<pValue>Reg</pValue></IntConverter>" + IntReg("Reg", S + 0x40))),
            0u);
  EXPECT_EQ(GEVSetFeatureInteger(kCam, "Value", 10), 0u);
  EXPECT_EQ(Trace(), "W 110040=5");
  EXPECT_EQ(Int("Value"), 10);
}

TEST_F(FeatureCamera, FloatRegistersHoldSinglePrecision) {
  LoadCoverage();
  Set(S + 0x50, 0x3F800000);
  EXPECT_DOUBLE_EQ(Float("CovFloatReg"), 1.0);
  EXPECT_EQ(GEVSetFeatureFloat(kCam, "CovFloatReg", 2.5), 0u);
  // The read comes from the Float call. The write replaces the whole register, so it needs no read
  // of its own, and 2.5 is 0x40200000 in single precision.
  EXPECT_EQ(Trace(), "R 110050, W 110050=40200000");
}

TEST_F(FeatureCamera, EnumerationsByEntryText) {
  LoadCoverage();
  // The value 7 has no entry. Reading it still succeeds and gives an empty text, because Enum
  // checks for status 0 as well.
  const struct {
    uint32_t value;
    const char* text;
  } cases[] = {{0, "Off"}, {1, "On"}, {2, "CovEnum_Auto"}, {7, ""}};
  for (const auto& c : cases) {
    Set(S + 0x60, c.value);
    EXPECT_EQ(Enum("CovEnum"), c.text) << c.value;
  }
  Set(S + 0x60, 2);
  EXPECT_EQ(Enum("CovEnum", 3), "Cov") << "clipped and terminated";
  Trace();
  EXPECT_EQ(GEVSetFeatureEnumeration(kCam, "CovEnum", "On"), 0u);
  // Setting by text reads the register before writing. The refused texts below show the same read
  // without the write that would follow it.
  EXPECT_EQ(Trace(), "R 110060, W 110060=1");
  EXPECT_EQ(GEVSetFeatureEnumeration(kCam, "CovEnum", "Nothing"), gev::GEV_ERR_NO_ENTRY);
  EXPECT_EQ(GEVSetFeatureEnumeration(kCam, "CovEnum", "on"), gev::GEV_ERR_NO_ENTRY) << "exact";
  EXPECT_EQ(Trace(), "R 110060, R 110060") << "nothing written";
  // CovBoolean works on the same register as CovEnum: the "On" written above reads back as 1, and
  // writing 0 here makes the enumeration read "Off".
  uint32_t on = 0;
  EXPECT_EQ(GEVGetFeatureBoolean(kCam, "CovBoolean", &on), 0u);
  EXPECT_EQ(on, 1u);
  EXPECT_EQ(GEVSetFeatureBoolean(kCam, "CovBoolean", 0), 0u);
  EXPECT_EQ(Enum("CovEnum"), "Off");
}

TEST_F(FeatureCamera, StringsAndBlocks) {
  LoadCoverage();
  char text[64] = {};
  EXPECT_EQ(GEVGetFeatureString(kCam, "CovString", text), 0u);
  EXPECT_STREQ(text, "coverage text");
  EXPECT_EQ(GEVSetFeatureString(kCam, "CovString", "other"), 0u);
  EXPECT_EQ(GEVGetFeatureString(kCam, "CovString", text), 0u);
  EXPECT_STREQ(text, "other");
  // Neither the reads nor the write of CovString reach the camera, so its text lives on the
  // library's side.
  EXPECT_EQ(Trace(), "");

  EXPECT_EQ(GEVSetFeatureString(kCam, "CovStringReg", "abcde"), 0u);
  // The text is sent in words of four characters, with the last one filled up with zeros: "abcd",
  // then "e" and three zero bytes. The remaining eight bytes of the register are not written.
  EXPECT_EQ(Trace(), "W 110100=61626364, W 110104=65000000");
  std::memset(text, '#', sizeof text);
  EXPECT_EQ(GEVGetFeatureString(kCam, "CovStringReg", text), 0u);
  EXPECT_EQ(Trace(), "RM 110100+10");
  // The lengths are given explicitly because the expected text contains zero bytes. All 16
  // register bytes are copied and the '#' after them survives, so a text that fills the register
  // comes back without a terminator.
  EXPECT_EQ(std::string(text, 17), std::string("abcde\0\0\0", 8) + std::string(8, '\0') + "#");
  EXPECT_EQ(GEVSetFeatureString(kCam, "CovStringReg", "0123456789abcdef"), 0u) << "exactly its length";
  EXPECT_EQ(Trace(), "W 110100=30313233, W 110104=34353637, W 110108=38396162, W 11010C=63646566");
  // Seventeen characters against a register of 16 bytes. The length is checked before anything is
  // sent, so no partial text reaches the camera.
  EXPECT_EQ(GEVSetFeatureString(kCam, "CovStringReg", "0123456789abcdefg"), gev::GEV_STATUS_INVALID_PARAMETER);
  EXPECT_EQ(Trace(), "");

  uint8_t block[16], back[16] = {};
  for (int i = 0; i < 16; ++i) block[i] = static_cast<uint8_t>(0xA0 + i);
  EXPECT_EQ(GEVSetFeatureRegister(kCam, "CovRegister", 16, block), 0u);
  EXPECT_EQ(GEVGetFeatureRegister(kCam, "CovRegister", 16, back), 0u);
  EXPECT_EQ(std::memcmp(block, back, 16), 0);
  // A block write is one memory request, preceded by a read of register 934. The block read has no
  // such read before it.
  EXPECT_EQ(Trace(), "R 934, WM 110200+10, RM 110200+10");
  EXPECT_EQ(GEVSetFeatureRegister(kCam, "CovRegister", 17, block), gev::GEV_STATUS_INVALID_PARAMETER);

  // Long blocks go in pieces of 512 bytes; the rest is read in whole words.
  ASSERT_EQ(Load(Description(Root("Big") + "<Register Name=\"Big\"><Address>0x" + Hex(S + 0x400) +
                             "</Address><Length>2048</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></Register>")),
            0u);
  // The prefilled 0xEE marks bytes the library has not written. The last source byte, 1030*7
  // modulo 256, is 0x2A, so a copy of one byte too many would be noticed.
  std::vector<uint8_t> big(1031, 0x5A), got(1031, 0xEE);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  EXPECT_EQ(GEVSetFeatureRegister(kCam, "Big", 1031, big.data()), 0u);
  // 1031 = 512 + 512 + 7. The last 7 bytes are padded to 8, and the read of 934 is repeated before
  // each piece.
  EXPECT_EQ(Trace(), "R 934, WM 110400+200, R 934, WM 110600+200, R 934, WM 110800+8") << "the rest, zero-padded to a word";
  EXPECT_EQ(GEVGetFeatureRegister(kCam, "Big", 1030, got.data()), 0u);
  // 1030 = 512 + 512 + 6. The last request fetches 8 bytes, of which only 6 may be copied out.
  EXPECT_EQ(Trace(), "RM 110400+200, RM 110600+200, RM 110800+8");
  EXPECT_TRUE(std::equal(big.begin(), big.begin() + 1030, got.begin()));
  EXPECT_EQ(got[1030], 0xEE) << "only the bytes asked for";
}

TEST_F(FeatureCamera, ReadOnlyFeaturesRefuseWritesUnsent) {
  // Covers three ways to be read-only: the register's own AccessMode, an ImposedAccessMode over a
  // writable register, and an enumeration that takes the restriction from the RoInt behind it.
  ASSERT_EQ(Load(Description(Root("RoInt") + IntReg("RoInt", S, "", "RO") + IntReg("RwInt", S + 4) +
                             "<Integer Name=\"Imposed\"><ImposedAccessMode>RO</ImposedAccessMode><pValue>RwInt</pValue></Integer>"
                             "<FloatReg Name=\"RoFloat\"><Address>0x" + Hex(S + 8) + "</Address><Length>4</Length>"
                             "<AccessMode>RO</AccessMode><pPort>Device</pPort></FloatReg>"
                             "<StringReg Name=\"RoText\"><Address>0x" + Hex(S + 16) + "</Address><Length>16</Length>"
                             "<AccessMode>RO</AccessMode><pPort>Device</pPort></StringReg>"
                             "<Register Name=\"RoBlock\"><Address>0x" + Hex(S + 32) + "</Address><Length>16</Length>"
                             "<AccessMode>RO</AccessMode><pPort>Device</pPort></Register>"
                             "<Enumeration Name=\"RoEnum\"><pEnumEntry>RoEnum_A</pEnumEntry><pValue>RoInt</pValue></Enumeration>"
                             "<EnumEntry Name=\"RoEnum_A\"><Value>0</Value></EnumEntry>")),
            0u);
  const uint8_t data[4] = {1, 2, 3, 4};
  EXPECT_EQ(GEVSetFeatureInteger(kCam, "RoInt", 1), gev::GEV_STATUS_ACCESS_DENIED);
  EXPECT_EQ(GEVSetFeatureInteger(kCam, "Imposed", 1), gev::GEV_STATUS_ACCESS_DENIED);
  EXPECT_EQ(GEVSetFeatureBoolean(kCam, "RoInt", 1), gev::GEV_STATUS_ACCESS_DENIED);
  EXPECT_EQ(GEVSetFeatureFloat(kCam, "RoFloat", 1.0), gev::GEV_STATUS_ACCESS_DENIED);
  EXPECT_EQ(GEVSetFeatureString(kCam, "RoText", "x"), gev::GEV_STATUS_ACCESS_DENIED);
  EXPECT_EQ(GEVSetFeatureRegister(kCam, "RoBlock", 4, data), gev::GEV_STATUS_ACCESS_DENIED);
  EXPECT_EQ(GEVSetFeatureEnumeration(kCam, "RoEnum", "RoEnum_A"), gev::GEV_STATUS_ACCESS_DENIED);
  EXPECT_EQ(Trace(), "R 110000") << "only the enumeration's read of its value";
  // Proves that RwInt itself is writable, so the refusal of Imposed came from its imposed mode and
  // not from the register beneath.
  EXPECT_EQ(GEVSetFeatureInteger(kCam, "RwInt", 1), 0u);
}

TEST_F(FeatureCamera, CommandsWriteTheirValue) {
  LoadCoverage();
  // Starts at 99 so that the 0 below must have been stored by the call.
  uint32_t state = 99;
  EXPECT_EQ(GEVGetFeatureCommand(kCam, "CovCommand", &state), 0u);
  EXPECT_EQ(state, 0u) << "a write-only register is not read";
  EXPECT_EQ(GEVSetFeatureCommand(kCam, "CovCommand", 7), 0u);
  // Covers both calls above: reading the state added no request, and setting it sent the value 7
  // unchanged.
  EXPECT_EQ(Trace(), "W 110064=7");
}

// What a command feature writes when the acquisition executes it: the value
// of its pCommandValue, else its CommandValue (0 as well: a standard
// camera's AcquisitionStop clears the register that AcquisitionStart sets),
// else 1.
struct CommandValueCase {
  // Also becomes the suffix of the test's name, so it must be unique in the list and consist of
  // characters that GoogleTest accepts in names.
  const char* name;
  // Raw XML pasted behind the pValue element. Empty means the command states no value at all.
  const char* elements;  // of the command "AcquisitionStop"
  uint32_t written;
};

// Without this, GoogleTest would print the raw bytes of the struct in failure messages. It finds
// the function through the argument's type, so it must stay in the same namespace as the struct.
void PrintTo(const CommandValueCase& c, std::ostream* os) { *os << c.name; }

struct ExecutedCommand : FeatureCamera, ::testing::WithParamInterface<CommandValueCase> {};

TEST_P(ExecutedCommand, WritesItsCommandValue) {
  ASSERT_EQ(Load(Description(Root("AcquisitionStop") + IntReg("StartStop", S) +
                             "<Integer Name=\"Three\"><Value>3</Value></Integer>"
                             "<Integer Name=\"Zero\"><Value>0</Value></Integer>"
                             "<Command Name=\"AcquisitionStop\"><pValue>StartStop</pValue>" +
                             GetParam().elements + "</Command>")),
            0u);
  // 0xAA differs from the values expected below. A stop that wrote nothing would fail even in the
  // cases where the expected value is 0.
  Set(S, 0xAA);
  EXPECT_EQ(GEVAcquisitionStop(kCam), 0u);
  EXPECT_EQ(Get(S), GetParam().written);
}

// The last case lists CommandValue 0 first and still expects 3, so the reference wins whatever the
// order of the elements.
INSTANTIATE_TEST_SUITE_P(
    Values, ExecutedCommand,
    ::testing::Values(CommandValueCase{"Zero", "<CommandValue>0</CommandValue>", 0},
                      CommandValueCase{"Hexadecimal", "<CommandValue>0x5</CommandValue>", 5},
                      CommandValueCase{"NoneGiven", "", 1},
                      CommandValueCase{"Reference", "<pCommandValue>Three</pCommandValue>", 3},
                      CommandValueCase{"ReferenceToZero", "<pCommandValue>Zero</pCommandValue>", 0},
                      CommandValueCase{"ReferenceBeforeValue",
                                       "<CommandValue>0</CommandValue><pCommandValue>Three</pCommandValue>", 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FeatureCamera, IndexAndOffsetChooseTheRegister) {
  LoadCoverage();
  // Address S+0x10 from CovBase, index CovIndex (1) times the literal Offset 4.
  Set(S + 0x14, 41);
  EXPECT_EQ(Int("CovPointedReg"), 41);
  EXPECT_EQ(Trace(), "R 110014");
  // Index times pOffset CovOffset (8) for a read-only register.
  Set(S + 0x28, 42);
  EXPECT_EQ(Int("CovOffsetReg"), 42);
  EXPECT_EQ(Trace(), "R 110028");
  EXPECT_EQ(GEVSetFeatureInteger(kCam, "CovIndex", 2), 0u);
  Int("CovOffsetReg");
  // Setting CovIndex sends nothing, since its value is not held in a camera register. The trace
  // therefore has only the read at the new address.
  EXPECT_EQ(Trace(), "R 110030");

  // Indexed values: the entry of the index, else the default.
  Set(S, 55);
  // A 55 in the table is a value fetched from the register at S. The other integers come from the
  // description itself.
  const struct {
    int64_t index;
    int64_t indexed, indexedDefault;
    double floatIndexed;
  } cases[] = {{0, 10, 55, 1.5}, {1, 55, 55, 2.5}, {3, 5, 30, 1.5}};
  for (const auto& c : cases) {
    ASSERT_EQ(GEVSetFeatureInteger(kCam, "CovIndex", c.index), 0u);
    EXPECT_EQ(Int("CovIndexed"), c.indexed) << c.index;
    EXPECT_EQ(Int("CovIndexedDefault"), c.indexedDefault) << c.index;
    EXPECT_DOUBLE_EQ(Float("CovFloatIndexed"), c.floatIndexed) << c.index;
  }
  // A write goes to the entry of the index: its value, or its feature.
  ASSERT_EQ(GEVSetFeatureInteger(kCam, "CovIndex", 0), 0u);
  // Replaces the 10 that the table above found at index 0, which the next read confirms.
  EXPECT_EQ(GEVSetFeatureInteger(kCam, "CovIndexed", 11), 0u);
  EXPECT_EQ(Int("CovIndexed"), 11);
  ASSERT_EQ(GEVSetFeatureInteger(kCam, "CovIndex", 1), 0u);
  // Drops the reads of the loop and the checks above, leaving only the indexed write for the
  // comparison: 12 is C in hexadecimal.
  Trace();
  EXPECT_EQ(GEVSetFeatureInteger(kCam, "CovIndexed", 12), 0u);
  EXPECT_EQ(Trace(), "W 110000=C");
}

// The formula grammar through SwissKnife nodes of both forms; failures give
// 0xC01E and the two log lines.
TEST_F(FeatureCamera, FormulasOfBothForms) {
  // These label the table rows: the choice decides both the node type written into the XML and the
  // getter used to evaluate it.
  constexpr bool kFloat = true, kInt = false;
  // With I = 5 and J = 9, the integer rows fix the less obvious rules: -7 / 2 is -3 because
  // division truncates toward zero, J % 4 - 2 ** 3 is 1 - 8 = -7, a comparison yields 1, and
  // sixteen F digits wrap to -1. Operators such as < and & are written as entities because the
  // formula is pasted into XML unescaped.
  const struct {
    bool floating;
    const char* formula;  // XML text
    double value;         // the result, or
    bool fails;           // an error
    const char* error;    // with this text (when given)
  } cases[] = {
      {kInt, "0x10 + 3*2", 22, false, nullptr},
      {kInt, "-7 / 2", -3, false, nullptr},
      {kInt, "(1 &lt;&lt; 4) | 1", 17, false, nullptr},
      {kInt, "~0 &amp; 0xFF", 255, false, nullptr},
      {kInt, "(I &gt; 3) ? I * 2 : 0", 10, false, nullptr},
      {kInt, "I = 5 &amp;&amp; J &lt;&gt; 5", 1, false, nullptr},
      {kInt, "J % 4 - 2 ** 3", -7, false, nullptr},
      {kInt, "0xFFFFFFFFFFFFFFFF", -1, false, nullptr},
      {kFloat, "SQRT(16) + F", 4.5, false, nullptr},
      {kFloat, "ROUND(2.5) + TRUNC(-1.7)", 2, false, nullptr},
      {kFloat, "LN(E) + LG(100) + COS(0)", 4, false, nullptr},
      {kFloat, "ABS(NEG(F)) * SGN(-3)", -0.5, false, nullptr},
      {kFloat, "CEIL(F) + FLOOR(-F)", 0, false, nullptr},
      {kFloat, "ATAN(1) * 4 - PI + J / I", 1.8, false, nullptr},
      {kInt, "I / 0", 0, true, "division by zero at position 3"},
      {kInt, "I +", 0, true, nullptr},
      {kInt, "Nobody * 2", 0, true, nullptr},
      {kFloat, "SQRT(0 - 1)", 0, true, nullptr},
      {kFloat, "F / (I - 5)", 0, true, nullptr},
  };
  // One description holds a node for each row, and the row number ties the table to the names K0,
  // K1 and so on. The three variables are constants, which keeps the camera out of the evaluation.
  std::string nodes = Root("K0") + "<Integer Name=\"Int5\"><Value>5</Value></Integer>"
                                   "<Integer Name=\"Int9\"><Value>9</Value></Integer>"
                                   "<Float Name=\"Half\"><Value>0.5</Value></Float>";
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string tag = cases[i].floating ? "SwissKnife" : "IntSwissKnife";
    nodes += "<" + tag + " Name=\"K" + std::to_string(i) + "\"><pVariable Name=\"I\">Int5</pVariable>"
             "<pVariable Name=\"J\">Int9</pVariable><pVariable Name=\"F\">Half</pVariable><Formula>" +
             cases[i].formula + "</Formula></" + tag + ">\n";
  }
  ASSERT_EQ(Load(Description(nodes)), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const std::string name = "K" + std::to_string(i);
    // Cleared for each row, so the exact count of two lines below refers to this formula alone.
    LogSink::Clear();
    int64_t iv = 0;
    double fv = 0;
    const uint32_t status = c.floating ? GEVGetFeatureFloat(kCam, name.c_str(), &fv)
                                       : GEVGetFeatureInteger(kCam, name.c_str(), &iv);
    if (c.fails) {
      EXPECT_EQ(status, gev::GEV_ERR_FORMULA) << c.formula;
      const std::vector<std::string> lines = LogSink::Of(kCam);
      // Must end the test on failure, because the lines after it index into the vector.
      ASSERT_EQ(lines.size(), 2u) << c.formula;
      EXPECT_EQ(lines[0], "[ERROR] - MathParser: ") << c.formula;
      EXPECT_FALSE(lines[1].empty()) << c.formula;
      if (c.error) {
        // For "I / 0" the position is 3, where the slash stands when counting from one.
        EXPECT_EQ(lines[1], c.error) << c.formula;
      }
    } else if (c.floating) {
      EXPECT_EQ(status, 0u) << c.formula;
      // The tolerance absorbs rounding in rows such as ATAN(1) * 4 - PI + 9/5, about 1.8. The
      // float form divides as real numbers here, LG is the base-ten logarithm, and ROUND(2.5) must
      // be 3 for 3 + (-1) to give 2.
      EXPECT_NEAR(fv, c.value, 1e-12) << c.formula;
    } else {
      EXPECT_EQ(status, 0u) << c.formula;
      EXPECT_EQ(iv, static_cast<int64_t>(c.value)) << c.formula;
    }
  }
  EXPECT_EQ(Trace(), "") << "constant variables: no camera traffic";
}

TEST_F(FeatureCamera, AFailingVariableReadEndsTheAccess) {
  // Gone points at an address the camera refuses with 0x8003. In Knife the first variable, Here,
  // reads without error, so the failure comes in the middle of collecting the variables and the
  // formula must not yield a partial result.
  ASSERT_EQ(Load(Description(Root("Knife") + IntReg("Gone", 0x00F00000) + IntReg("Here", S) +
                             "<IntSwissKnife Name=\"Knife\"><pVariable Name=\"A\">Here</pVariable>"
                             "<pVariable Name=\"B\">Gone</pVariable><Formula>A+B</Formula></IntSwissKnife>"
                             "<IntReg Name=\"Pointed\"><pAddress>Gone</pAddress><Length>4</Length>"
                             "<AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>"
                             "<IntSwissKnife Name=\"Lost\"><pVariable Name=\"A\">Nobody</pVariable><Formula>A</Formula></IntSwissKnife>")),
            0u);
  EXPECT_EQ(Int("Knife", 0x8003), -12345) << "the register read's status, the output untouched";
  EXPECT_EQ(Int("Pointed", 0x8003), -12345);
  EXPECT_EQ(Int("Lost", gev::GEV_ERR_NO_FEATURE), -12345);
  EXPECT_EQ(Int("Missing", gev::GEV_ERR_NO_FEATURE), -12345);
  // A write fails in the same way, since the target address has to be read from Gone before
  // anything can be sent.
  EXPECT_EQ(GEVSetFeatureInteger(kCam, "Pointed", 1), 0x8003u);
}

TEST_F(FeatureCamera, ReferenceCyclesEndWithAnError) {
  // D0 to D39 each use the next node twice, so there is no cycle, but the work doubles with each
  // level: D0 would need 2^40 readings of D40.
  std::string dag = Root("D0");
  for (int i = 0; i < 40; ++i)
    dag += "<IntSwissKnife Name=\"D" + std::to_string(i) + "\"><pVariable Name=\"A\">D" + std::to_string(i + 1) +
           "</pVariable><pVariable Name=\"B\">D" + std::to_string(i + 1) + "</pVariable><Formula>A+B</Formula></IntSwissKnife>";
  dag += "<Integer Name=\"D40\"><Value>1</Value></Integer>";
  ASSERT_EQ(Load(Description(
                Root("Self") +
                "<IntSwissKnife Name=\"Self\"><pVariable Name=\"X\">Self</pVariable><Formula>X+1</Formula></IntSwissKnife>"
                "<SwissKnife Name=\"FloatSelf\"><pVariable Name=\"X\">FloatSelf</pVariable><Formula>X</Formula></SwissKnife>"
                "<IntReg Name=\"AddressLoop\"><pAddress>AddressLoop</pAddress><Length>4</Length><AccessMode>RW</AccessMode>"
                "<pPort>Device</pPort></IntReg>"
                "<IntReg Name=\"LengthLoop\"><Address>0x" + Hex(S) + "</Address><pLength>LengthLoop</pLength>"
                "<AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>"
                "<Integer Name=\"IndexLoop\"><pIndex>IndexLoop</pIndex><ValueIndexed Index=\"0\">1</ValueIndexed></Integer>"
                "<IntConverter Name=\"ConverterLoop\"><FormulaTo>FROM</FormulaTo><FormulaFrom>TO</FormulaFrom>"
                "<pValue>ConverterLoop</pValue></IntConverter>"
                "<Integer Name=\"CopyA\"><pValueCopy>CopyB</pValueCopy></Integer>"
                "<Integer Name=\"CopyB\"><pValueCopy>CopyA</pValueCopy></Integer>")),
            0u);
  // The write flag selects the direction in which the loop is followed. CopyA and CopyB pass a
  // written value to each other, while AddressLoop needs its own address for reading and for
  // writing and so appears twice.
  const struct {
    const char* name;
    bool write;
  } cases[] = {{"Self", false},          {"FloatSelf", false},    {"AddressLoop", false}, {"LengthLoop", false},
               {"IndexLoop", false},     {"ConverterLoop", true}, {"CopyA", true},        {"AddressLoop", true}};
  for (const auto& c : cases) {
    LogSink::Clear();
    int64_t v = 0;
    double d = 0;
    // FloatSelf is the one case that goes through the float getter, so the loop check is exercised
    // for that form as well.
    const uint32_t status = c.write ? GEVSetFeatureInteger(kCam, c.name, 1)
                            : std::strcmp(c.name, "FloatSelf") == 0 ? GEVGetFeatureFloat(kCam, c.name, &d)
                                                                   : GEVGetFeatureInteger(kCam, c.name, &v);
    EXPECT_EQ(status, gev::GEV_ERR_NO_FEATURE) << c.name;
    // The status is the one a missing name gives too, so the log line is checked along with it.
    EXPECT_TRUE(LogSink::HasPrefix(kCam, "[ERROR] - Feature ")) << c.name;
  }
  // A description whose references fan out without end is cut off as well.
  ASSERT_EQ(Load(Description(dag)), 0u);
  // D20 is twenty levels above the constant and would need about a million readings, so it is cut
  // off. D38 stays within the limit: D39 is 1 + 1 = 2 and D38 is 2 + 2 = 4.
  EXPECT_EQ(Int("D20", gev::GEV_ERR_NO_FEATURE), -12345);
  EXPECT_EQ(Int("D38"), 4);
}

TEST_F(FeatureCamera, TreeExportsBrowseTheLoadedDescription) {
  const gev::FeatureListEntry* head = nullptr;
  uint8_t deepest = 9, count = 0;
  char name[64];
  // The camera is open but nothing has been loaded yet, which gives a different error from a
  // closed slot.
  EXPECT_EQ(GEVGetFeatureList(kCam, &head, &deepest), gev::GEV_ERR_FEATURE_LIST);
  EXPECT_EQ(get_root_count(kCam, &count), gev::GEV_ERR_FEATURE_LIST);
  LoadCoverage();
  ASSERT_EQ(GEVGetFeatureList(kCam, &head, &deepest), 0u);
  ASSERT_NE(head, nullptr);
  EXPECT_STREQ(head->name, "CovCategory");
  EXPECT_EQ(head->next->index, 2u);
  EXPECT_EQ(deepest, 2) << "the selector's features below it";
  EXPECT_EQ(get_root_count(kCam, &count), 0u);
  EXPECT_EQ(count, 4);
  // Positions count from one, so 4 is the last root entry and 5, tried further down, is past the
  // end.
  EXPECT_EQ(get_root_name(kCam, 4, name, 63), 0u);
  EXPECT_STREQ(name, "CovRegister");
  EXPECT_EQ(get_feature_count(kCam, 1, &count), 0u);
  EXPECT_EQ(count, 21);
  EXPECT_EQ(get_feature_name(kCam, 1, 21, name, 63), 0u);
  EXPECT_STREQ(name, "CovSelector");
  EXPECT_EQ(get_sub_feature_count(kCam, 1, 21, &count), 0u);
  EXPECT_EQ(count, 2);
  // Length 4 clips the name to four characters. The terminator comes on top, so the buffer needs
  // one byte more than the length passed.
  EXPECT_EQ(get_sub_feature_name(kCam, 1, 21, 2, name, 4), 0u);
  EXPECT_STREQ(name, "CovS");
  EXPECT_EQ(get_subsub_feature_count(kCam, 1, 21, 2, &count), 0u);
  EXPECT_EQ(count, 0);
  // The count above is 0, so even position 1 is out of range.
  EXPECT_EQ(get_subsub_feature_name(kCam, 1, 21, 2, 1, name, 63), gev::GEV_STATUS_INVALID_PARAMETER);
  EXPECT_EQ(get_feature_name(kCam, 1, 0, name, 63), gev::GEV_STATUS_INVALID_PARAMETER);
  EXPECT_EQ(get_feature_name(kCam, 1, 1, nullptr, 63), gev::GEV_STATUS_INVALID_PARAMETER);
  EXPECT_EQ(get_feature_name(kCam, 1, 1, name, 0), gev::GEV_STATUS_INVALID_PARAMETER);
  EXPECT_EQ(get_feature_name(kCam, 5, 1, name, 63), gev::GEV_STATUS_INVALID_PARAMETER);

  // Closing the camera empties its tree.
  GEVClose_OLK(kCam);
  // After the close the two exports differ: this one reports an absent list, while get_root_count
  // reports the slot as not open.
  EXPECT_EQ(GEVGetFeatureList(kCam, &head, &deepest), gev::GEV_ERR_FEATURE_LIST);
  EXPECT_EQ(get_root_count(kCam, &count), gev::GEV_ERR_NOT_OPEN);
}

TEST_F(FeatureCamera, HostileDescriptionsFailTheLoad) {
  // A category that lists itself, a description without Root, and two selectors with overlapping
  // groups: X would have to stand beside Y under S1 and beside Z under S2.
  const struct {
    std::string xml;
    const char* line;
  } cases[] = {
      {Description(Root("A") + "<Category Name=\"A\"><pFeature>A</pFeature></Category>"),
       "[ERROR] - Category A contains itself."},
      {Description("<Category Name=\"Other\"/>"), "[ERROR] - Can't create feature list."},
      {Description("<Category Name=\"Root\"><pFeature>X</pFeature><pFeature>Y</pFeature><pFeature>Z</pFeature>"
                   "<pFeature>S1</pFeature><pFeature>S2</pFeature></Category>"
                   "<Integer Name=\"S1\"><pSelected>X</pSelected><pSelected>Y</pSelected></Integer>"
                   "<Integer Name=\"S2\"><pSelected>X</pSelected><pSelected>Z</pSelected></Integer>"),
       "[ERROR] - Selected features of S2 cannot be grouped."},
  };
  for (const auto& c : cases) {
    // Loads a good description first in each round, so there is an old tree whose removal can be
    // checked after the failure.
    LoadCoverage();
    LogSink::Clear();
    EXPECT_EQ(Load(c.xml), gev::GEV_ERR_FEATURE_LIST) << c.line;
    EXPECT_TRUE(LogSink::Has(kCam, c.line)) << c.line;
    int64_t v = 0;
    EXPECT_EQ(GEVGetFeatureInteger(kCam, "CovIntReg", &v), gev::GEV_ERR_NO_FEATURE) << "the old tree is gone";
    const gev::FeatureListEntry* head = nullptr;
    uint8_t deepest = 0;
    EXPECT_EQ(GEVGetFeatureList(kCam, &head, &deepest), gev::GEV_ERR_FEATURE_LIST);
  }
  LogSink::Clear();
  // An unknown invalidator is only logged. The load still succeeds, unlike the cases above.
  EXPECT_EQ(Load(Description(Root("A") + "<Integer Name=\"A\"><pInvalidator>Nobody</pInvalidator></Integer>")), 0u);
  EXPECT_TRUE(LogSink::Has(kCam, "[ERROR] - In node A invalidator Nobody not found"));
  EXPECT_EQ(GEVSetXmlFile(kCam, "/no/such/file.xml"), 0xC013u);
}

TEST_F(FeatureCamera, WritesWithoutControlAccessAreRefused) {
  LoadCoverage();
  GEVClose_OLK(kCam);
  ASSERT_EQ(Open(kCam, kIp, 0), 0u);
  // Needed a second time because closing the camera emptied the feature tree.
  LoadCoverage();
  EXPECT_EQ(GEVSetFeatureInteger(kCam, "CovCopy", 1), gev::GEV_ERR_NOT_SUPPORTED);
  EXPECT_EQ(Int("CovCopy"), 0) << "reads still work";
  // Only the read appears, so the refused write was stopped before it reached the camera.
  EXPECT_EQ(Trace(), "R 110004");
}

// Every feature export refuses a closed slot, and null arguments.
TEST(FeatureExports, ClosedSlotsAndNullArguments) {
  // Static storage lets the lambdas below use these variables without capturing them, and keeps
  // them valid for as long as the calls are made.
  static int64_t i64;
  static uint32_t u32;
  static uint8_t u8;
  static double d;
  static char text[8];
  static const gev::FeatureListEntry* head;
  // The arguments besides the slot are non-null, so the refusal must come from the slot.
  // GEVSetXmlFile also shows the order of checks: a slot that is not open is reported before the
  // file is looked for.
  const std::vector<std::pair<const char*, std::function<uint32_t(uint8_t)>>> exports = {
      {"GEVSetXmlFile", [](uint8_t c) { return GEVSetXmlFile(c, "x.xml"); }},
      {"get_root_count", [](uint8_t c) { return get_root_count(c, &u8); }},
      {"get_root_name", [](uint8_t c) { return get_root_name(c, 1, text, 4); }},
      {"get_feature_count", [](uint8_t c) { return get_feature_count(c, 1, &u8); }},
      {"get_feature_name", [](uint8_t c) { return get_feature_name(c, 1, 1, text, 4); }},
      {"get_sub_feature_count", [](uint8_t c) { return get_sub_feature_count(c, 1, 1, &u8); }},
      {"get_sub_feature_name", [](uint8_t c) { return get_sub_feature_name(c, 1, 1, 1, text, 4); }},
      {"get_subsub_feature_count", [](uint8_t c) { return get_subsub_feature_count(c, 1, 1, 1, &u8); }},
      {"get_subsub_feature_name", [](uint8_t c) { return get_subsub_feature_name(c, 1, 1, 1, 1, text, 4); }},
      {"GEVGetFeatureInteger", [](uint8_t c) { return GEVGetFeatureInteger(c, "X", &i64); }},
      {"GEVSetFeatureInteger", [](uint8_t c) { return GEVSetFeatureInteger(c, "X", 1); }},
      {"GEVGetFeatureFloat", [](uint8_t c) { return GEVGetFeatureFloat(c, "X", &d); }},
      {"GEVSetFeatureFloat", [](uint8_t c) { return GEVSetFeatureFloat(c, "X", 1); }},
      {"GEVGetFeatureBoolean", [](uint8_t c) { return GEVGetFeatureBoolean(c, "X", &u32); }},
      {"GEVSetFeatureBoolean", [](uint8_t c) { return GEVSetFeatureBoolean(c, "X", 1); }},
      {"GEVGetFeatureCommand", [](uint8_t c) { return GEVGetFeatureCommand(c, "X", &u32); }},
      {"GEVSetFeatureCommand", [](uint8_t c) { return GEVSetFeatureCommand(c, "X", 1); }},
      {"GEVGetFeatureEnumeration", [](uint8_t c) { return GEVGetFeatureEnumeration(c, "X", text, 4); }},
      {"GEVSetFeatureEnumeration", [](uint8_t c) { return GEVSetFeatureEnumeration(c, "X", "A"); }},
      {"GEVGetFeatureString", [](uint8_t c) { return GEVGetFeatureString(c, "X", text); }},
      {"GEVSetFeatureString", [](uint8_t c) { return GEVSetFeatureString(c, "X", "A"); }},
      {"GEVGetFeatureRegister", [](uint8_t c) { return GEVGetFeatureRegister(c, "X", 4, text); }},
      {"GEVSetFeatureRegister", [](uint8_t c) { return GEVSetFeatureRegister(c, "X", 4, text); }},
  };
  // Slots 1 and 32 are closed here, while 0 and 33 lie just outside that range. The same status is
  // expected for both kinds.
  for (auto& [name, call] : exports)
    for (uint8_t camera : {0, 1, 32, 33}) EXPECT_EQ(call(camera), gev::GEV_ERR_NOT_OPEN) << name << " " << int(camera);
  // Kept out of the table because it behaves differently: on the closed slot 1 it reports a
  // missing feature list, and only 0 and 33 count as not open.
  for (uint8_t camera : {0, 33}) EXPECT_EQ(GEVGetFeatureList(camera, &head, &u8), gev::GEV_ERR_NOT_OPEN);
  // The null check comes before the look at the tree, since the same slot with a valid pointer
  // gives the list error below.
  EXPECT_EQ(GEVGetFeatureList(1, nullptr, &u8), gev::GEV_STATUS_INVALID_PARAMETER);
  EXPECT_EQ(GEVGetFeatureList(1, &head, &u8), gev::GEV_ERR_FEATURE_LIST);
}

}  // namespace
