// The description loader against simulated cameras: the fetch through the
// URL registers (chunks, read failures, second URL, "file:" and zipped
// descriptions), the maker's load, the image memory, and one fixture per
// failure code.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "os/testing.h"
#include "os/ui.h"
#include "sim/bootstrap.h"
#include "sim/faults.h"
#include "sim/gvcp.h"
#include "support/camera_fixture.h"
#include "support/description_fixture.h"

namespace {

using gevtest::LogSink;

constexpr uint8_t kCam = 2;
constexpr const char* kIp = "127.0.0.1";  // the one sender address Wine reports truly

std::string Root() { return std::getenv("OLK_SYSTEM_ROOT"); }

std::string Url(const char* name, size_t length) {
  char text[96];
  std::snprintf(text, sizeof text, "Local:%s;%X;%zX", name, sim::reg::kDescriptionBase, length);
  return text;
}

// The simulator's description with text replaced.
std::string Edited(const std::string& from, const std::string& to) {
  std::string xml = sim::Camera(sim::CameraConfig{}).DescriptionText();
  const size_t at = xml.find(from);
  if (at != std::string::npos) xml.replace(at, from.size(), to);
  return xml;
}

struct DescriptionTest : gevtest::LoopbackCameraTest {
  sim::Camera& Start(sim::CameraConfig cfg = {}, uint8_t saveXml = 0) {
    sim::Camera& cam = StartCamera(kIp, cfg);
    connection = gevtest::Connection(kIp);
    EXPECT_EQ(GEVInit_OLK(kCam, &connection, LogSink::Get(), saveXml, 1), 0u);
    return cam;
  }
  // A camera whose URL names the bytes image (under name).
  sim::Camera& StartWith(const std::string& image, const char* name = "olk_camera.xml") {
    sim::CameraConfig cfg;
    cfg.descriptionImage = image;
    cfg.urlText = Url(name, image.size());
    return Start(cfg);
  }
  // The byte counts of the READMEMs of the description.
  static std::vector<uint32_t> Chunks(sim::Camera& cam) {
    std::vector<uint32_t> counts;
    for (const sim::LogEntry& e : gevtest::OwnRequests(cam))
      if (e.command == sim::gvcp::kReadMemCmd && e.address >= sim::reg::kDescriptionBase) counts.push_back(e.count);
    return counts;
  }
  static uint32_t MemorySize() {
    uint32_t bytes = 0;
    EXPECT_EQ(GEVGetMemorySize(kCam, &bytes), 0u);
    return bytes;
  }
  static bool HasFeature(const char* name) {
    int64_t v = 0;
    return GEVGetFeatureInteger(kCam, name, &v) == 0;
  }
  static void FailReads(sim::Camera& cam, uint32_t address, uint32_t skip, uint32_t count, uint16_t status) {
    sim::AckRule rule;
    rule.fault = sim::AckFault::Status;
    rule.command = sim::gvcp::kReadMemCmd;
    rule.address = address;
    rule.skip = skip;
    rule.count = count;
    rule.status = status;
    cam.AddAckRule(rule);
  }
};

// Plain, zipped, lower-case and "file:" descriptions through both loads:
// the tree is built and the image memory sized from "PayloadSize".
TEST_F(DescriptionTest, LoadsFromTheCameraBuildTheTreeAndSizeTheImageMemory) {
  const std::string file = Root() + "/camera.zip";
  const struct {
    const char* name;
    bool zipped;
    const char* prefix;
    std::string descriptionFile;
    bool maker;
    const char* extracted;  // log line prefix, or null
  } cases[] = {
      {"plain", false, "Local:", "", false, nullptr},
      {"zipped", true, "Local:", "", false, "[INFO] - Successfully extracted file, size "},
      {"lower case", false, "local:", "", false, nullptr},
      {"file", false, "Local:", file, false, "[INFO] - Successfully extracted file, size "},
      {"maker", false, "Local:", "", true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::CameraConfig cfg;
    cfg.zipDescription = c.zipped;
    cfg.urlPrefix = c.prefix;
    cfg.descriptionFile = c.descriptionFile;
    Start(cfg);
    if (c.maker) gevtest::MakeInstallFolder();
    LogSink::Clear();
    ASSERT_EQ(c.maker ? GEVInitXml_OLK(kCam, 0) : GEVInitXml(kCam), 0u);
    EXPECT_TRUE(LogSink::Has(kCam, "[INFO] - Get xml and parse it."));
    EXPECT_EQ(c.extracted != nullptr, LogSink::HasPrefix(kCam, c.extracted ? c.extracted : "-"));
    EXPECT_TRUE(LogSink::HasPrefix(kCam, "[INFO] - Use "));
    int64_t width = 0;
    EXPECT_EQ(GEVGetFeatureInteger(kCam, "Width", &width), 0u);
    EXPECT_EQ(width, 640);
    char text[16] = {};
    EXPECT_EQ(GEVGetFeatureEnumeration(kCam, "PixelFormat", text, sizeof text - 1), 0u);
    EXPECT_STREQ(text, "Mono16");
    EXPECT_EQ(MemorySize(), 640u * 480 * 2);
    GEVClose_OLK(kCam);
    cameras.clear();
  }
}

// The text is read in chunks of 512 bytes, the last rounded up to 4; four
// failed reads spread over a fetch are repeated, the fifth ends it.
TEST_F(DescriptionTest, ChunksAndReadFailures) {
  const std::string xml = sim::Camera(sim::CameraConfig{}).DescriptionText();
  {
    sim::Camera& cut = StartWith(xml.substr(0, 0x203));
    EXPECT_EQ(GEVInitXml(kCam), 0xC026u) << "a cut text does not parse";
    EXPECT_EQ(Chunks(cut), (std::vector<uint32_t>{512, 4}));
    GEVClose_OLK(kCam);
    cameras.clear();
  }
  sim::Camera& cam = Start();
  const uint32_t length = static_cast<uint32_t>(xml.size());
  std::vector<uint32_t> expected(length / 512, 512);
  if (length % 512) expected.push_back((length % 512 + 3) & ~3u);
  FailReads(cam, sim::kAnyAddress, 2, 1, 0x8FFF);  // the second chunk
  FailReads(cam, sim::kAnyAddress, 5, 3, 0x8FFF);  // three later ones
  ASSERT_EQ(GEVInitXml(kCam), 0u);
  std::vector<uint32_t> chunks = Chunks(cam);
  EXPECT_EQ(chunks.size(), expected.size() + 4);
  EXPECT_TRUE(HasFeature("Width"));

  cam.ClearFaults();
  cam.Log().Clear();
  FailReads(cam, sim::kAnyAddress, 3, 5, 0x8FFF);
  LogSink::Clear();
  EXPECT_EQ(GEVInitXml(kCam), 0xC022u);
  EXPECT_TRUE(LogSink::Has(kCam, "[ERROR] - Unable to read xml file from memory."));
  EXPECT_TRUE(HasFeature("Width")) << "a failed fetch keeps the tree";
}

// A first URL that cannot be read gives way to the second; 0x8006 does not.
TEST_F(DescriptionTest, SecondUrl) {
  sim::Camera& cam = Start();
  FailReads(cam, 0x0200, 0, 1, 0x8FFF);
  ASSERT_EQ(GEVInitXml(kCam), 0u);
  EXPECT_EQ(gevtest::CountRequests(cam, sim::gvcp::kReadMemCmd, 0x0400), 1u);
  EXPECT_TRUE(HasFeature("Width"));

  cam.Log().Clear();
  FailReads(cam, 0x0200, 0, 1, 0x8006);
  LogSink::Clear();
  EXPECT_EQ(GEVInitXml(kCam), 0x8006u);
  EXPECT_TRUE(LogSink::Has(kCam, "[ERROR] - Can't get first url from memory."));
  EXPECT_EQ(gevtest::CountRequests(cam, sim::gvcp::kReadMemCmd, 0x0400), 0u);

  FailReads(cam, 0x0200, 0, 1, 0x8FFF);
  FailReads(cam, 0x0400, 0, 1, 0x8FFF);
  LogSink::Clear();
  EXPECT_EQ(GEVInitXml(kCam), 0xC021u);
  EXPECT_TRUE(LogSink::Has(kCam, "[ERROR] - Can't get url from memory."));
}

// The maker's load: the payload size given sizes the image memory without
// "PayloadSize"; the text starts at its "<", at most at offset 10.
TEST_F(DescriptionTest, MakerLoad) {
  gevtest::MakeInstallFolder();
  const std::string xml = sim::Camera(sim::CameraConfig{}).DescriptionText();
  {
    sim::Camera& cam = StartWith(std::string(10, 'x') + xml);
    ASSERT_EQ(GEVInitXml_OLK(kCam, 1000000), 0u);
    EXPECT_EQ(MemorySize(), 1000000u);
    EXPECT_EQ(gevtest::CountRequests(cam, sim::gvcp::kReadRegCmd, sim::reg::kPayloadSize), 0u);
    EXPECT_TRUE(HasFeature("Width"));
    GEVClose_OLK(kCam);
    cameras.clear();
  }
  StartWith(std::string(11, 'x') + xml);
  os::MessageBoxRecorder boxes;
  EXPECT_EQ(GEVInitXml_OLK(kCam, 0), 0xC026u);
  const char* line = "[ERROR] - get_xml_memory_OLK: no start char \"<\" found!";
  EXPECT_TRUE(LogSink::Has(kCam, line));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, line);
  EXPECT_EQ(boxes.Boxes()[0].caption, "Error: Exception OLKTesselLib.dll");
  EXPECT_EQ(boxes.Boxes()[0].type & 0xF0, os::kMbIconWarning);
}

// Without a stream channel the image memory stays as it was.
TEST_F(DescriptionTest, NoStreamChannelKeepsTheImageMemory) {
  sim::CameraConfig cfg;
  cfg.streamChannels = 0;
  sim::Camera& cam = Start(cfg);
  ASSERT_EQ(GEVSetMemorySize(kCam, 4096), 0u);
  ASSERT_EQ(GEVInitXml(kCam), 0u);
  EXPECT_EQ(MemorySize(), 4096u);
  EXPECT_EQ(gevtest::CountRequests(cam, sim::gvcp::kReadRegCmd, sim::reg::kPayloadSize), 0u);
}

// One fixture for each failure of a load from the camera.
TEST_F(DescriptionTest, FailureCodes) {
  const std::string xml = sim::Camera(sim::CameraConfig{}).DescriptionText();
  const struct {
    const char* name;
    std::string image;
    std::string url;
    uint32_t status;
    const char* line;
  } cases[] = {
      {"no URL form", xml, "http://camera/olk_camera.xml", 0xC021,
       "[ERROR] - Unable to parse first URL for \"local:\" format."},
      {"file URL without file", xml, "file:" + Root() + "/none.xml", 0xC013, nullptr},
      {"size 0", xml, Url("olk_camera.xml", 0), 0xC023, "[ERROR] - Xml file size is 0."},
      {"no separator", xml, "Local:olk_camera.xml", 0xC023, "[ERROR] - Xml file size is 0."},
      {"absurd length", xml, "Local:olk_camera.xml;200000;FFFFFFFF", 0xC023, nullptr},
      {"not an archive", xml, Url("olk_camera.zip", xml.size()), 0xC024,
       "[ERROR] - mz_zip_reader_init_file() failed!"},
      {"not xml", "<RegisterDescription", "", 0xC026, nullptr},
      {"junk first", "junk" + xml, "", 0xC026, nullptr},
      {"schema violation", Edited("<Port Name=", "<Bogus/><Port Name="), "", 0xC028, nullptr},
      {"no schema file", Edited("SchemaMinorVersion=\"1\"", "SchemaMinorVersion=\"9\""), "", 0xC028,
       nullptr},
      {"no Root category", Edited("<Category Name=\"Root\"", "<Category Name=\"Top\""), "", 0xC02A,
       "[ERROR] - Can't create feature list."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::CameraConfig cfg;
    cfg.descriptionImage = c.image;
    cfg.urlText = c.url.empty() ? Url("olk_camera.xml", c.image.size()) : c.url;
    Start(cfg);
    LogSink::Clear();
    EXPECT_EQ(GEVInitXml(kCam), c.status);
    if (c.line) {
      EXPECT_TRUE(LogSink::Has(kCam, c.line));
    }
    EXPECT_FALSE(HasFeature("Width"));
    GEVClose_OLK(kCam);
    cameras.clear();
  }
  EXPECT_EQ(GEVInitXml(kCam), gev::GEV_ERR_NOT_OPEN);
  EXPECT_EQ(GEVInitXml_OLK(kCam, 0), gev::GEV_ERR_NOT_OPEN);
  EXPECT_EQ(GEVSetXmlFile_OLK(33, nullptr, 0), gev::GEV_ERR_NOT_OPEN);
}

// The maker's schema and style sheets come from the install folder: a
// missing folder, sheet or schema, and a sheet that leaves no root.
TEST_F(DescriptionTest, InstallFolderFiles) {
  Start();
  EXPECT_EQ(GEVInitXml_OLK(kCam, 0), 0xC026u) << "no uninstall entry";

  const std::string folder = gevtest::MakeInstallFolder({"PreProcess_3.xsl"});
  LogSink::Clear();
  EXPECT_EQ(GEVInitXml_OLK(kCam, 0), 0xC029u);
  EXPECT_TRUE(LogSink::Has(kCam, "[ERROR] - Unable to parse stylesheet file PreProcess_3.xsl."));

  gevtest::MakeInstallFolder({"GenApiSchema_Version_1_1.xsd"});
  EXPECT_EQ(GEVInitXml_OLK(kCam, 0), 0xC028u);

  gevtest::MakeInstallFolder();
  std::ofstream(os::NativePath((folder + "/PreProcess_4.xsl").c_str()), std::ios::trunc)
      << "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
         "<xsl:template match=\"/\"/></xsl:stylesheet>\n";
  LogSink::Clear();
  EXPECT_EQ(GEVInitXml_OLK(kCam, 0), 0xC025u);
  EXPECT_TRUE(LogSink::Has(kCam, "[ERROR] - Unable to get xml root element."));
  EXPECT_FALSE(HasFeature("Width"));

  gevtest::MakeInstallFolder();
  EXPECT_EQ(GEVInitXml_OLK(kCam, 0), 0u);
}

// The style sheets flatten groups, inline enumeration entries and struct
// registers into the nodes the tree reads.
TEST_F(DescriptionTest, StyleSheetsFlattenTheDescription) {
  Start();
  gevtest::MakeInstallFolder({}, true);
  const std::string path = Root() + "/flatten.xml";
  std::ofstream(os::NativePath(path.c_str()), std::ios::binary | std::ios::trunc)
      << "<?xml version=\"1.0\"?>\n<RegisterDescription>\n"
         "<!-- comment -->\n"
         "<Category Name=\"Root\"><pFeature>Mode</pFeature><pFeature>Low</pFeature><pFeature>High</pFeature>"
         "</Category>\n"
         "<Group Comment=\"g\"><Enumeration Name=\"Mode\"><EnumEntry Name=\"EntryA\"><Value>1</Value></EnumEntry>"
         "<EnumEntry Name=\"EntryB\"><Value>2</Value></EnumEntry><pValue>ModeReg</pValue></Enumeration>\n"
         "<IntReg Name=\"ModeReg\"><Address>0x110000</Address><Length>4</Length><AccessMode>RW</AccessMode>"
         "<pPort>Device</pPort><Endianess>BigEndian</Endianess></IntReg></Group>\n"
         "<StructReg Comment=\"s\"><Address>0x110004</Address><Length>4</Length><AccessMode>RW</AccessMode>"
         "<pPort>Device</pPort><Endianess>BigEndian</Endianess>"
         "<StructEntry Name=\"Low\"><LSB>7</LSB><MSB>0</MSB></StructEntry>"
         "<StructEntry Name=\"High\"><AccessMode>RO</AccessMode><LSB>15</LSB><MSB>8</MSB></StructEntry>"
         "</StructReg>\n<Port Name=\"Device\"/>\n</RegisterDescription>\n";
  ASSERT_EQ(GEVSetXmlFile_OLK(kCam, path.c_str(), 0x1000), 0u);
  ASSERT_EQ(GEVSetFeatureEnumeration(kCam, "Mode", "EntryB"), 0u);
  char text[16] = {};
  EXPECT_EQ(GEVGetFeatureEnumeration(kCam, "Mode", text, sizeof text - 1), 0u);
  EXPECT_STREQ(text, "EntryB");
  ASSERT_EQ(GEVSetFeatureInteger(kCam, "Low", 0x5A), 0u);
  int64_t v = 0;
  EXPECT_EQ(GEVGetFeatureInteger(kCam, "Low", &v), 0u);
  EXPECT_EQ(v, 0x5A);
  EXPECT_EQ(GEVSetFeatureInteger(kCam, "High", 1), gev::GEV_STATUS_ACCESS_DENIED) << "the entry's own access mode";
}

// A "PayloadSize" that no image memory can have is refused, not cut to 32
// bits.
TEST_F(DescriptionTest, AnImpossiblePayloadSizeIsAMemoryError) {
  Start();
  gevtest::MakeInstallFolder({}, true);
  for (const char* value : {"-1", "0x100001000"}) {
    SCOPED_TRACE(value);
    const std::string path = Root() + "/payload.xml";
    std::ofstream(os::NativePath(path.c_str()), std::ios::binary | std::ios::trunc)
        << gevtest::Description("<Category Name=\"Root\"><pFeature>PayloadSize</pFeature></Category>\n"
                                "<Integer Name=\"PayloadSize\"><Value>" + std::string(value) + "</Value></Integer>\n");
    LogSink::Clear();
    EXPECT_EQ(GEVSetXmlFile_OLK(kCam, path.c_str(), 0), gev::GEV_ERR_MEMORY);
    EXPECT_TRUE(LogSink::HasPrefix(kCam, "[ERROR] - Can't alloc memory. PayloadSize = "));
    EXPECT_EQ(MemorySize(), 0u);
  }
}

// Entities of the description's own document type: internal ones are
// substituted (within libxml2's limits on their amplification); external
// ones are never read, and a description that refers to one fails to load.
struct EntityCase {
  const char* name;
  std::string doctype;  // after "<!DOCTYPE RegisterDescription"
  const char* toolTip;       // the text of feature A's tool tip
  uint32_t status;
  std::string expected;  // status 0: the tool tip as read; else a log line, or empty
};

void PrintTo(const EntityCase& c, std::ostream* os) { *os << c.name; }

class DescriptionEntities : public DescriptionTest, public ::testing::WithParamInterface<EntityCase> {};

// Files an external entity could name, with a text that must not show up.
std::string MarkerUrl(const char* file) {
  std::string path = Root() + "/" + file;
  std::replace(path.begin(), path.end(), '\\', '/');  // a Windows path as a URL: file:///Z:/...
  return (path[0] == '/' ? "file://" : "file:///") + path;
}

std::vector<EntityCase> EntityCases() {
  std::string laughs = "<!ENTITY l0 \"ha\">";
  for (int i = 1; i < 10; ++i) {
    const std::string previous = "&l" + std::to_string(i - 1) + ";";
    std::string value;
    for (int k = 0; k < 10; ++k) value += previous;
    laughs += "<!ENTITY l" + std::to_string(i) + " \"" + value + "\">";
  }
  const auto subset = [](const std::string& declarations) { return " [" + declarations + "]"; };
  return {
      {"Internal", subset("<!ENTITY a \"EXPANDED\"><!ENTITY b \"(&a;)\">"), "x&a;&b;y", 0, "xEXPANDED(EXPANDED)y"},
      {"ExternalSystemFile", subset("<!ENTITY e SYSTEM \"file:///etc/passwd\">"), "x&e;y", 0xC026,
       "[ERROR] - External entity file:///etc/passwd refused."},
      // The parser may write a local path its own way (on Windows too): the
      // file's name is what the line must end with.
      {"ExternalMarkerFile", subset("<!ENTITY e SYSTEM \"" + MarkerUrl("marker.txt") + "\">"), "x&e;y", 0xC026,
       "/marker.txt refused."},
      {"ExternalParameterEntity", subset("<!ENTITY % p SYSTEM \"" + MarkerUrl("marker.dtd") + "\">%p;"), "x&s;y",
       0xC026, "/marker.dtd refused."},
      // The external subset is not read: its entities stay unknown.
      {"ExternalSubset", " SYSTEM \"" + MarkerUrl("marker.dtd") + "\"", "x&s;y", 0xC026,
       "[ERROR] - Entity s not defined."},
      {"Amplification", subset(laughs), "x&l9;y", 0xC026, ""},
  };
}

TEST_P(DescriptionEntities, InternalAreSubstitutedExternalAreNeverRead) {
  const EntityCase& c = GetParam();
  Start();
  gevtest::MakeInstallFolder({}, true);
  std::ofstream(os::NativePath((Root() + "/marker.txt").c_str()), std::ios::trunc) << "SECRET";
  std::ofstream(os::NativePath((Root() + "/marker.dtd").c_str()), std::ios::trunc) << "<!ENTITY s \"SECRET\">";
  std::string xml = gevtest::Description("<Category Name=\"Root\"><pFeature>A</pFeature></Category>\n"
                                         "<Integer Name=\"A\"><ToolTip>" + std::string(c.toolTip) +
                                         "</ToolTip><Value>1</Value></Integer>\n");
  xml.insert(xml.find('\n') + 1, "<!DOCTYPE RegisterDescription" + c.doctype + ">\n");
  const std::string path = Root() + "/entities.xml";
  std::ofstream(os::NativePath(path.c_str()), std::ios::binary | std::ios::trunc) << xml;
  LogSink::Clear();
  ASSERT_EQ(GEVSetXmlFile_OLK(kCam, path.c_str(), 0x1000), c.status);
  char text[64] = {};
  if (c.status == 0) {
    EXPECT_EQ(GEVGetFeatureTooltip(kCam, "A", text, sizeof text - 1), 0u);
    EXPECT_EQ(std::string(text), c.expected);
  } else {
    EXPECT_EQ(GEVGetFeatureTooltip(kCam, "A", text, sizeof text - 1), gev::GEV_ERR_NO_FEATURE);
    if (c.expected.rfind("/", 0) == 0) {
      const std::string prefix = "[ERROR] - External entity ";
      bool found = false;
      for (const std::string& line : LogSink::Of(kCam))
        found |= line.rfind(prefix, 0) == 0 && line.size() >= c.expected.size() &&
                 line.compare(line.size() - c.expected.size(), c.expected.size(), c.expected) == 0;
      EXPECT_TRUE(found) << prefix << "..." << c.expected;
    } else if (!c.expected.empty()) {
      EXPECT_TRUE(LogSink::Has(kCam, c.expected)) << c.expected;
    }
  }
  for (const std::string& line : LogSink::Of(kCam)) EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(Declared, DescriptionEntities, ::testing::ValuesIn(EntityCases()),
                         [](const ::testing::TestParamInfo<EntityCase>& info) { return info.param.name; });

// A description from a file never leaves a copy; a copy of a camera's
// description whose name is no plain file name is refused, the load goes on.
TEST_F(DescriptionTest, SavedCopyNames) {
  sim::CameraConfig cfg;
  const std::string xml = sim::Camera(cfg).DescriptionText();
  cfg.descriptionImage = xml;
  cfg.urlText = Url("..", xml.size());
  Start(cfg, 1);
  LogSink::Clear();
  ASSERT_EQ(GEVInitXml(kCam), 0u);
  EXPECT_TRUE(LogSink::Has(kCam, "[INFO] - Save xml file."));
  EXPECT_TRUE(LogSink::Has(kCam, "[ERROR] - Can't create xml file."));

  const std::string path = Root() + "/copy.xml";
  std::ofstream(os::NativePath(path.c_str()), std::ios::binary | std::ios::trunc) << xml;
  LogSink::Clear();
  ASSERT_EQ(GEVSetXmlFile(kCam, path.c_str()), 0u);
  EXPECT_FALSE(LogSink::Has(kCam, "[INFO] - Save xml file."));
}

}  // namespace
