// Feature parameter records, enable status, texts and enumeration names
// over small descriptions on a simulated camera.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "sim/bootstrap.h"
#include "support/camera_fixture.h"
#include "support/description_fixture.h"

namespace {

using gevtest::Description;

constexpr uint8_t kCam = 4;
constexpr const char* kIp = "127.0.0.1";
// Tests place their 4-byte registers at S plus multiples of 4, so two of them overlap only where a
// test gives both the same address.
constexpr uint32_t S = sim::reg::kScratchBase;
// This is 2^63, which a double holds exactly and which is one more than INT64_MAX.
constexpr double kTwo63 = 9223372036854775808.0;

// Sixteen bytes are enough for the longest result, "0xFFFFFFFF": ten characters and the
// terminator.
std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%X", v);
  return b;
}

// The extra elements land between pPort and Endianess, so a test can add limits, a sign or state
// references to a plain 4-byte big-endian register without repeating the rest. They must be
// complete elements, as the text is inserted unchanged.
std::string Reg(const std::string& name, uint32_t address, const std::string& extra = "", const char* access = "RW") {
  return "<IntReg Name=\"" + name + "\"><Address>" + Hex(address) + "</Address><Length>4</Length><AccessMode>" +
         access + "</AccessMode><pPort>Device</pPort>" + extra + "<Endianess>BigEndian</Endianess></IntReg>\n";
}

std::string Root(const std::string& features) {
  return "<Category Name=\"Root\">" + features + "</Category>\n";
}

// SetUp goes from the outside in: the camera has to run before Open can reach it, and the slot has
// to be open before Load can give it a description. A failed ASSERT in SetUp keeps the test body
// from running.
struct ParameterTest : gevtest::LoopbackCameraTest {
  void SetUp() override {
    LoopbackCameraTest::SetUp();
    sim::CameraConfig cfg;
    cfg.description = sim::DescriptionKind::Coverage;
    StartCamera(kIp, cfg);
    ASSERT_EQ(Open(kCam, kIp), 0u);
    gevtest::MakeInstallFolder({}, true);
  }
  // Replaces the description of the open camera by one made of the given nodes, so one test can
  // call it repeatedly. The Root category lists only "A"; the tests reach the other nodes by name
  // through the exports. The result is the code of GEVSetXmlFile_OLK, for the caller to check.
  uint32_t Load(const std::string& nodes) {
    const std::string path = std::string(std::getenv("OLK_SYSTEM_ROOT")) + "/parameters.xml";
    // The stream is a temporary that closes at the end of this statement, so the text is complete
    // on disk before the next line has it read. Truncation removes what a longer description left
    // there before.
    std::ofstream(os::NativePath(path.c_str()), std::ios::binary | std::ios::trunc)
        << Description(Root("<pFeature>A</pFeature>") + nodes);
    return GEVSetXmlFile_OLK(kCam, path.c_str(), 0x1000);
  }
  // The record is filled with 0xAB first, so a field that the call leaves alone shows up as
  // garbage instead of a plausible 0. A failure is only an EXPECT because ASSERT cannot be used in
  // a function that returns a value.
  gev::FeatureParameter Parameter(const char* name) {
    gev::FeatureParameter p;
    std::memset(&p, 0xAB, sizeof p);
    EXPECT_EQ(GEVGetFeatureParameter(kCam, name, &p), 0u) << name;
    return p;
  }
  void SetRegister(uint32_t address, uint32_t value) { ASSERT_EQ(GEVWriteRegister(kCam, address, 1, &value), 0u); }
};

TEST_F(ParameterTest, LimitsAndIncrements) {
  // Without limits, an unsigned 4-byte register gives 0 to 2^32-1 with increment 1. The decreasing
  // converter swaps the ends: register limits 10 and 20 become 100/10 = 10 and 100/20 = 5, so the
  // minimum is 5. A float without limits gets -2^63 to 2^63; the upper one does not fit an
  // int64_t, and both integer limits are expected as INT64_MIN.
  const struct {
    const char* name;
    std::string nodes;
    int64_t minimum, maximum;
    double floatMinimum, floatMaximum;
    int32_t increment;
    double floatIncrement;
  } cases[] = {
      {"limits of the value's register",
       "<Integer Name=\"A\"><pValue>R</pValue></Integer>" + Reg("R", S, "<Min>0</Min><Max>4095</Max>"), 0, 4095, 0,
       4095, 1, 0},
      {"no limit anywhere", Reg("A", S), 0, 4294967295, 0, 4294967295.0, 1, 0},
      {"float without limits",
       "<Float Name=\"A\"><Value>1.5</Value><Inc>0.25</Inc></Float>", INT64_MIN, INT64_MIN, -kTwo63, kTwo63, 0,
       0.25},
      {"decreasing converter",
       "<IntConverter Name=\"A\"><FormulaTo>100/FROM</FormulaTo><FormulaFrom>100/TO</FormulaFrom>"
       "<pValue>R</pValue><Slope>Decreasing</Slope></IntConverter>" +
           Reg("R", S, "<Min>10</Min><Max>20</Max>"),
       5, 10, 5, 10, 1, 0},
      {"limits and increment by reference",
       "<Integer Name=\"A\"><pValue>R</pValue><pMin>Lo</pMin><pMax>Hi</pMax><pInc>Step</pInc></Integer>" + Reg("R", S) +
           Reg("Lo", S + 4, "<Sign>Signed</Sign>") + Reg("Hi", S + 8) + Reg("Step", S + 12),
       -3, 300, -3, 300, 8, 0},
  };
  // Only the last case refers to these three registers. "Lo" is declared signed, so the stored
  // 0xFFFFFFFD has to come back as -3, not as 4294967293.
  SetRegister(S + 4, static_cast<uint32_t>(-3));
  SetRegister(S + 8, 300);
  SetRegister(S + 12, 8);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A description that fails to load ends the whole test, not just this case, since the checks
    // below would then run on the description of the case before.
    ASSERT_EQ(Load(c.nodes), 0u);
    const gev::FeatureParameter p = Parameter("A");
    EXPECT_EQ(p.minimum, c.minimum);
    EXPECT_EQ(p.maximum, c.maximum);
    EXPECT_EQ(p.floatMinimum, c.floatMinimum);
    EXPECT_EQ(p.floatMaximum, c.floatMaximum);
    EXPECT_EQ(p.increment, c.increment);
    EXPECT_EQ(p.floatIncrement, c.floatIncrement);
  }
}

TEST_F(ParameterTest, BooleansAccessModesAndAddresses) {
  ASSERT_EQ(Load("<Boolean Name=\"A\"><pValue>Flag</pValue></Boolean>" + Reg("Flag", S) +
                 "<Integer Name=\"Ro\"><ImposedAccessMode>RO</ImposedAccessMode><pValue>RwReg</pValue></Integer>" +
                 Reg("RwReg", S + 4) +
                 "<Integer Name=\"Rw\"><ImposedAccessMode>RW</ImposedAccessMode><pValue>RoReg</pValue></Integer>" +
                 Reg("RoReg", S + 8, "", "RO") + Reg("Shifted", S, "<pAddress>Base</pAddress>") +
                 "<Integer Name=\"Base\"><Value>0x20</Value></Integer>" +
                 "<Integer Name=\"Sk\"><ImposedAccessMode>RW</ImposedAccessMode><pValue>K</pValue></Integer>"
                 "<IntSwissKnife Name=\"K\"><pVariable Name=\"V\">SignedRo</pVariable><Formula>V*2</Formula>"
                 "</IntSwissKnife>" +
                 Reg("SignedRo", S + 12, "<Sign>Signed</Sign>", "RO") +
                 "<Command Name=\"Go\"><pValue>GoReg</pValue><pCommandValue>Cv</pCommandValue></Command>" +
                 Reg("GoReg", S + 16, "", "WO") + Reg("Cv", S + 20) +
                 "<IntConverter Name=\"Bad\"><FormulaTo>FROM</FormulaTo><FormulaFrom>1/(TO</FormulaFrom>"
                 "<pValue>RwReg</pValue></IntConverter>"),
            0u);
  // The value is wider than a byte on purpose: of 0x1234 only 0x34 may reach the record of "Go".
  SetRegister(S + 20, 0x1234);
  gev::FeatureParameter p = Parameter("A");
  EXPECT_EQ(p.type, 7);
  // The Boolean gives neither an on nor an off value, so these are the defaults 1 and 0.
  EXPECT_EQ(p.onValue, 1u);
  EXPECT_EQ(p.offValue, 0u);
  // "A" names no state features; without them a feature counts as implemented, available and not
  // locked.
  EXPECT_EQ(p.implemented, 1);
  EXPECT_EQ(p.available, 1);
  EXPECT_EQ(p.locked, 0);
  // Access modes are two ASCII letters in one number: 0x52 0x4F is "RO" and 0x52 0x57 is "RW". An
  // imposed mode can narrow what the register allows but cannot widen it.
  EXPECT_EQ(Parameter("Ro").accessMode, 0x524F) << "imposed RO on RW";
  EXPECT_EQ(Parameter("Rw").accessMode, 0x524F) << "imposed RW on RO stays RO";
  p = Parameter("Shifted");
  // The fixed Address and the value behind pAddress are added: S + 0x20.
  EXPECT_EQ(p.address, static_cast<int32_t>(S + 0x20));
  EXPECT_EQ(p.length, 4u);
  EXPECT_EQ(p.accessMode, 0x5257);
  // The register behind the swiss knife's variable sets its access mode and
  // sign: read-only, which the imposed "RW" does not lift.
  p = Parameter("Sk");
  EXPECT_EQ(p.accessMode, 0x524F);
  EXPECT_EQ(p.isSigned, 1);
  EXPECT_EQ(Parameter("Go").commandValue, 0x34u) << "low 8 bits of the reference";
  gev::FeatureParameter other;
  std::memset(&other, 0xAB, sizeof other);
  // The formula "1/(TO" lacks its closing parenthesis. The description still loaded with code 0
  // above; the error appears only when this feature's parameters are asked for.
  EXPECT_EQ(GEVGetFeatureParameter(kCam, "Bad", &other), gev::GEV_ERR_FORMULA);
  EXPECT_EQ(GEVGetFeatureParameter(kCam, "Nobody", &other), gev::GEV_ERR_NO_FEATURE);
  EXPECT_EQ(other.type, 0) << "zeroed first";
}

TEST_F(ParameterTest, EnableStatus) {
  ASSERT_EQ(Load("<Category Name=\"A\"/>" + Reg("Free", S) + Reg("Gone", S + 4, "<pIsAvailable>Avail</pIsAvailable>") +
                 Reg("Held", S + 8, "<pIsLocked>Lock</pIsLocked>") + Reg("Fixed", S + 12, "", "RO") +
                 Reg("Avail", S + 16, "<Sign>Signed</Sign>") + Reg("Lock", S + 20)),
            0u);
  // "Gone" depends on the first register and "Held" on the second, so 0 makes one unavailable and
  // 1 makes the other locked.
  SetRegister(S + 16, 0);
  SetRegister(S + 20, 1);
  // Enabled here means available, not locked and writable. "Gone", "Held" and "Fixed" each miss
  // exactly one of these, and a category counts as enabled.
  const struct {
    const char* name;
    uint8_t enabled;
  } cases[] = {{"A", 1}, {"Free", 1}, {"Gone", 0}, {"Held", 0}, {"Fixed", 0}};
  for (const auto& c : cases) {
    // The preset 0x55 is neither 0 nor 1, which separates a written result from one the call did
    // not touch.
    uint8_t enabled = 0x55;
    EXPECT_EQ(GEVGetFeatureEnableStatus(kCam, c.name, &enabled), 0u) << c.name;
    EXPECT_EQ(enabled, c.enabled) << c.name;
  }
  SetRegister(S + 16, 0xFFFFFFFF);
  uint8_t enabled = 0x55;
  EXPECT_EQ(GEVGetFeatureEnableStatus(kCam, "Gone", &enabled), 0u);
  EXPECT_EQ(enabled, 0) << "an available value of -1 counts as 0";
  enabled = 0x55;
  // An unknown name is reported as success, so a caller can tell it only by presetting the output.
  EXPECT_EQ(GEVGetFeatureEnableStatus(kCam, "Nobody", &enabled), 0u);
  EXPECT_EQ(enabled, 0x55) << "untouched";
}

TEST_F(ParameterTest, TextsAndEnumerationNames) {
  ASSERT_EQ(Load("<Enumeration Name=\"A\"><DisplayName>Exposure</DisplayName><ToolTip>How long</ToolTip>"
                 "<pValue>R</pValue><pEnumEntry>First</pEnumEntry><pEnumEntry>Missing</pEnumEntry>"
                 "<pEnumEntry>Second</pEnumEntry><pEnumEntry>Third</pEnumEntry></Enumeration>" +
                 Reg("R", S, "<Unit>us</Unit>") +
                 "<EnumEntry Name=\"First\"><pIsImplemented>Off</pIsImplemented><Value>0</Value></EnumEntry>"
                 "<EnumEntry Name=\"Second\"><Value>1</Value><Symbolic>Two</Symbolic></EnumEntry>"
                 "<EnumEntry Name=\"Third\"><Value>2</Value><DisplayName>Drei</DisplayName></EnumEntry>" +
                 Reg("Off", S + 4)),
            0u);
  // "First" takes its implemented state from this register, and 0 removes it from the enumeration.
  SetRegister(S + 4, 0);
  char buffer[16];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(GEVGetFeatureDisplayName(kCam, "A", buffer, 3), 0u);
  // The length is given explicitly because the three copied characters are not followed by a zero
  // byte; the fourth is still the fill 'x'.
  EXPECT_EQ(std::string(buffer, 4), "Expx") << "no terminator";
  EXPECT_EQ(GEVGetFeatureTooltip(kCam, "A", buffer, sizeof buffer), 0u);
  EXPECT_STREQ(buffer, "How long");
  EXPECT_EQ(GEVGetFeatureUnit(kCam, "R", buffer, sizeof buffer), 0u);
  EXPECT_STREQ(buffer, "us");
  // The unit belongs to register "R". The lookup does not follow the pValue of "A" to find it.
  EXPECT_EQ(GEVGetFeatureUnit(kCam, "A", buffer, sizeof buffer), gev::GEV_ERR_NO_ENTRY);
  EXPECT_EQ(GEVGetFeatureDisplayName(kCam, "Nobody", buffer, sizeof buffer), gev::GEV_ERR_NO_FEATURE);

  // Four entries are listed, but "First" is not implemented and "Missing" has no node, which
  // leaves two. Indices run over these two, so index 0 is "Second".
  EXPECT_EQ(Parameter("A").enumEntryCount, 2);
  // "Second" is shown by its Symbolic and "Third" by its DisplayName, not by their node names.
  const char* expected[] = {"Two", "Drei"};
  for (uint8_t i = 0; i < 2; ++i) {
    EXPECT_EQ(GEVGetFeatureEnumerationName(kCam, "A", i, buffer, sizeof buffer - 1), 0u);
    EXPECT_STREQ(buffer, expected[i]);
  }
  // Unlike the display name, this text is terminated after the clipped characters, so the buffer
  // needs one byte more than the size passed. That is why the calls around it pass sizeof buffer -
  // 1.
  EXPECT_EQ(GEVGetFeatureEnumerationName(kCam, "A", 0, buffer, 2), 0u);
  EXPECT_STREQ(buffer, "Tw");
  std::strcpy(buffer, "kept");
  // An index past the last usable entry returns 0 and writes nothing.
  EXPECT_EQ(GEVGetFeatureEnumerationName(kCam, "A", 2, buffer, sizeof buffer - 1), 0u);
  EXPECT_STREQ(buffer, "kept");
}

// This uses TEST without the fixture, so no camera is started here. The outputs may stay
// uninitialised because only the codes are checked.
TEST(ParameterExports, ClosedSlots) {
  gev::FeatureParameter p;
  uint8_t u8 = 0;
  char text[8];
  for (uint8_t camera : {0, 1, 33}) {
    EXPECT_EQ(GEVGetFeatureParameter(camera, "X", &p), gev::GEV_ERR_NOT_OPEN);
    EXPECT_EQ(GEVGetFeatureEnableStatus(camera, "X", &u8), gev::GEV_ERR_NOT_OPEN);
    EXPECT_EQ(GEVGetFeatureDisplayName(camera, "X", text, 4), gev::GEV_ERR_NOT_OPEN);
    EXPECT_EQ(GEVGetFeatureTooltip(camera, "X", text, 4), gev::GEV_ERR_NOT_OPEN);
    EXPECT_EQ(GEVGetFeatureUnit(camera, "X", text, 4), gev::GEV_ERR_NOT_OPEN);
    EXPECT_EQ(GEVGetFeatureEnumerationName(camera, "X", 0, text, 4), gev::GEV_ERR_NOT_OPEN);
  }
}

}  // namespace
