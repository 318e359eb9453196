// The GenICam description: both kinds validate against the GenApi schema;
// it is fetched over GVCP from camera memory, plain or zipped, or named by a
// file URL.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>
#include <zip.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "gvcp_client.h"
#include "sim/camera.h"

using simtest::GvcpClient;
using simtest::Ip;

namespace {

// True only if the schema loads, the text parses and the document conforms. why is filled only
// when the schema can't be loaded; a document that breaks the schema returns false and leaves it
// as it was.
bool Validates(const std::string& xml, std::string* why) {
  std::string xsd = std::string(OLK_GENICAM_DIR) + "/GenApiSchema_Version_1_1.xsd";
  xmlSchemaParserCtxtPtr pc = xmlSchemaNewParserCtxt(xsd.c_str());
  // Each step runs only if the one before it gave a result, so a missing schema file ends in r =
  // -1 instead of a null pointer passed on.
  xmlSchemaPtr schema = pc ? xmlSchemaParse(pc) : nullptr;
  xmlSchemaValidCtxtPtr vc = schema ? xmlSchemaNewValidCtxt(schema) : nullptr;
  xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "camera.xml", nullptr, 0);
  int r = vc && doc ? xmlSchemaValidateDoc(vc, doc) : -1;
  if (!schema) *why = "schema " + xsd + " not readable";
  if (doc) xmlFreeDoc(doc);
  if (vc) xmlSchemaFreeValidCtxt(vc);
  if (schema) xmlSchemaFree(schema);
  if (pc) xmlSchemaFreeParserCtxt(pc);
  return r == 0;
}

// The description as a client reads it: first URL, then the memory it names.
std::vector<uint8_t> Fetch(GvcpClient& c, std::string* url) {
  std::vector<uint8_t> d;
  EXPECT_EQ(c.ReadMem(0x0200, 512, &d), 0);
  *url = reinterpret_cast<const char*>(d.data());
  // The URL has three parts split by semicolons, with address and length in hex. In
  // "Local:olk_camera.xml;10000;5A3", s1 is 20 and s2 is 26, which gives address 0x10000 and
  // length 1443.
  size_t s1 = url->find(';'), s2 = url->find(';', s1 + 1);
  uint32_t address = static_cast<uint32_t>(std::stoul(url->substr(s1 + 1, s2 - s1 - 1), nullptr, 16));
  uint32_t length = static_cast<uint32_t>(std::stoul(url->substr(s2 + 1), nullptr, 16));
  std::vector<uint8_t> all;
  for (uint32_t off = 0; off < length; off += 512) {
    // Reads are made in blocks of 512 bytes and the last is rounded up to a whole number of 4-byte
    // words. For a length of 1443 the reads are 512, 512 and 420, since the remaining 419 bytes
    // round up to 420.
    uint32_t n = std::min<uint32_t>(512, (length - off + 3) & ~3u);
    std::vector<uint8_t> chunk;
    EXPECT_EQ(c.ReadMem(address + off, static_cast<uint16_t>(n), &chunk), 0);
    all.insert(all.end(), chunk.begin(), chunk.end());
  }
  // Cuts off the bytes that the rounding added, 1444 back to 1443 in that example; a zip or a text
  // compare would otherwise see extra bytes at the end.
  all.resize(length);
  return all;
}

// Unpacks the first entry of the archive. The archive reads straight from z without a copy, so z
// has to stay unchanged until zip_close. If the archive can't be opened the result is an empty
// string, which then fails the caller's compare.
std::string Unzip(const std::vector<uint8_t>& z) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(z.data(), z.size(), 0, &err);
  zip_t* archive = zip_open_from_source(src, ZIP_RDONLY, &err);
  std::string text;
  zip_stat_t st;
  if (archive && zip_stat_index(archive, 0, 0, &st) == 0) {
    zip_file_t* f = zip_fopen_index(archive, 0, 0);
    // st.size is the unpacked size, so a single read can take in the whole entry.
    text.resize(st.size);
    zip_fread(f, text.data(), st.size);
    zip_fclose(f);
  }
  if (archive) zip_close(archive);
  zip_error_fini(&err);
  return text;
}

TEST(Description, BothKindsValidateAgainstTheSchema) {
  for (auto kind : {sim::DescriptionKind::Standard, sim::DescriptionKind::Coverage}) {
    sim::CameraConfig cfg;
    cfg.description = kind;
    // The camera is never started: its description text is available without a socket.
    sim::Camera cam(cfg);
    std::string why;
    EXPECT_TRUE(Validates(cam.DescriptionText(), &why)) << why;
  }
  // The node types the library's feature tree knows all occur.
  sim::CameraConfig cfg;
  cfg.description = sim::DescriptionKind::Coverage;
  sim::Camera cam(cfg);
  // The search is for "<", the type and a space. The space matters, as without it "<String" would
  // also be found in "<StringReg" and "<Float" in "<FloatReg".
  for (const char* type : {"Category", "Integer", "MaskedIntReg", "IntReg", "IntSwissKnife", "IntConverter",
                           "EnumEntry", "Float", "FloatReg", "SwissKnife", "Converter", "StringReg", "String",
                           "Enumeration", "Command", "Boolean", "Register", "Port"})
    EXPECT_NE(cam.DescriptionText().find(std::string("<") + type + " "), std::string::npos) << type;
}

TEST(Description, FetchedFromMemoryPlainAndZipped) {
  for (bool zipped : {false, true}) {
    sim::CameraConfig cfg;
    cfg.ip = Ip("127.0.0.9");
    cfg.zipDescription = zipped;
    // The camera lives for one round of the loop, so its address is free again when the second
    // round starts another one there.
    sim::Camera cam(cfg);
    std::string err;
    ASSERT_TRUE(cam.Start(&err)) << err;
    GvcpClient c(Ip("127.0.0.1"));
    c.SetTarget(cfg.ip);
    std::string url;
    std::vector<uint8_t> got = Fetch(c, &url);
    // rfind with position 0 can match only at the start, which makes this a prefix test; the
    // address and length that follow are left open.
    EXPECT_EQ(url.rfind(zipped ? "Local:olk_camera.zip;" : "Local:olk_camera.xml;", 0), 0u) << url;
    std::string text = zipped ? Unzip(got) : std::string(got.begin(), got.end());
    EXPECT_EQ(text, cam.DescriptionText());
  }
}

TEST(Description, FileUrl) {
  std::string path = std::string(std::getenv("OLK_SYSTEM_ROOT")) + "/camera.xml";
  sim::CameraConfig cfg;
  cfg.ip = Ip("127.0.0.9");
  cfg.descriptionFile = path;
  sim::Camera cam(cfg);
  std::string err;
  ASSERT_TRUE(cam.Start(&err)) << err;
  GvcpClient c(Ip("127.0.0.1"));
  c.SetTarget(cfg.ip);
  std::vector<uint8_t> d;
  ASSERT_EQ(c.ReadMem(0x0200, 512, &d), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.data())), "file:" + path);
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  // The test itself writes nothing to path, so the text found there has to come from the camera.
  EXPECT_EQ(s.str(), cam.DescriptionText());
}

}  // namespace
