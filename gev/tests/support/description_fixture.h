// Descriptions for the feature tests: the simulator's raw GenApi text
// brought into the flat form the feature tree reads (what the loader's style
// sheets produce: enumeration entries as elements of their own, referenced
// by pEnumEntry), and small descriptions written inline.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "os/file.h"
#include "os/module.h"
#include "os/registry.h"
#include "sim/camera.h"

namespace gevtest {

inline const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

// Moves every EnumEntry out of its Enumeration, behind it, and names it in a
// pEnumEntry of the enumeration.
inline std::string Flatten(const std::string& xml) {
  xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "flat.xml", nullptr, 0);
  if (!doc) return {};
  xmlNodePtr root = xmlDocGetRootElement(doc);
  for (xmlNodePtr n = root ? root->children : nullptr; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE || xmlStrcmp(n->name, X("Enumeration")) != 0) continue;
    xmlNodePtr after = n;
    for (xmlNodePtr c = n->children; c;) {
      xmlNodePtr next = c->next;
      if (c->type == XML_ELEMENT_NODE && xmlStrcmp(c->name, X("EnumEntry")) == 0) {
        xmlChar* name = xmlGetProp(c, X("Name"));
        xmlUnlinkNode(c);
        xmlNewTextChild(n, n->ns, X("pEnumEntry"), name);
        after = xmlAddNextSibling(after, c);
        xmlFree(name);
      }
      c = next;
    }
  }
  xmlChar* text = nullptr;
  int size = 0;
  xmlDocDumpMemory(doc, &text, &size);
  std::string out(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
  xmlFree(text);
  xmlFreeDoc(doc);
  return out;
}

// The simulator's coverage description, flat.
inline std::string CoverageDescription() {
  sim::CameraConfig cfg;
  cfg.description = sim::DescriptionKind::Coverage;
  return Flatten(sim::Camera(cfg).DescriptionText());
}

// A description of the given nodes (element text) under the usual root.
inline std::string Description(const std::string& nodes) {
  return "<?xml version=\"1.0\"?>\n<RegisterDescription ModelName=\"T\" VendorName=\"T\">\n" + nodes +
         "<Port Name=\"Device\"/>\n</RegisterDescription>\n";
}

// A description of the given number of features, all in "Root", in every
// form the style sheets rewrite: attributes of other namespaces, runs of 16
// features in groups and among the other nodes by turns, comments and
// processing instructions among them, enumerations with their entries (each
// selecting the feature behind it), struct registers whose entries give
// some of the register's elements themselves; in the GenApi namespace when
// asked (kAnySchema takes only descriptions without).
inline std::string GeneratedDescription(size_t features, bool genApiNamespace = false) {
  std::string root = "<Category Name=\"Root\">";
  std::string nodes;
  size_t made = 0, kind = 0;
  for (size_t run = 0; made < features; ++run) {
    const bool grouped = run % 2 == 0;
    if (grouped) nodes += "<Group Comment=\"g" + std::to_string(run) + "\">\n";
    nodes += "<!-- run " + std::to_string(run) + " -->\n";
    for (size_t i = 0; i < 16 && made < features; ++i) {
      const std::string n = "F" + std::to_string(made);
      const std::string address = std::to_string(0x10000 + 4 * made);
      auto feature = [&](const std::string& name) {
        root += "<pFeature>" + name + "</pFeature>";
        ++made;
      };
      switch (kind++ % 5) {
        case 0:
          nodes += "<IntReg Name=\"" + n + "\" x:Tag=\"" + n + "\"><ToolTip>int " + n + "</ToolTip><Address>" +
                   address + "</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>\n";
          feature(n);
          break;
        case 1:
          nodes += "<Enumeration Name=\"" + n + "\"><DisplayName>enum</DisplayName><pSelected>F" +
                   std::to_string(made + 1) + "</pSelected>" +
                   "<EnumEntry Name=\"" + n + "_A\"><Value>0</Value></EnumEntry>\n  " +
                   "<EnumEntry Name=\"" + n + "_B\"><!-- b --><Value>1</Value></EnumEntry>" +
                   "<Value>0</Value></Enumeration>\n";
          feature(n);
          break;
        case 2:
          nodes += "<Float Name=\"" + n + "\"><?tool note?><Value>1.5</Value><Unit>ms</Unit></Float>\n";
          feature(n);
          break;
        case 3:
          nodes += "<StructReg Comment=\"" + n + "\"><Address>" + address +
                   "</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>" +
                   "<StructEntry Name=\"" + n + "\"><Bit>0</Bit></StructEntry>\n" +
                   "<StructEntry Name=\"" + n + "_H\"><AccessMode>RO</AccessMode><LSB>15</LSB><MSB>8</MSB>" +
                   "</StructEntry></StructReg>\n";
          feature(n);
          if (made < features) feature(n + "_H");
          break;
        default:
          nodes += "<Boolean Name=\"" + n + "\"><Value>true</Value></Boolean>\n";
          feature(n);
          break;
      }
    }
    if (grouped) nodes += "</Group>\n";
  }
  return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n") +
         "<RegisterDescription ModelName=\"T\" VendorName=\"T\" SchemaMajorVersion=\"1\" SchemaMinorVersion=\"0\""
         " xmlns:x=\"urn:x\"" + (genApiNamespace ? " xmlns=\"http://www.genicam.org/GenApi/Version_1_0\"" : "") +
         " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"urn:a b\">\n" +
         root + "</Category>\n" + nodes + "<Port Name=\"Device\"/>\n</RegisterDescription>\n";
}

// A description whose categories nest depth deep: "Root" holds C1, C1
// holds C2, and so on.
inline std::string CategoryChain(size_t depth) {
  std::string nodes;
  for (size_t i = 0; i < depth; ++i)
    nodes += "<Category Name=\"" + (i == 0 ? std::string("Root") : "C" + std::to_string(i)) + "\"><pFeature>C" +
             std::to_string(i + 1) + "</pFeature></Category>\n";
  nodes += "<Integer Name=\"C" + std::to_string(depth) + "\"><Value>1</Value></Integer>\n";
  return Description(nodes);
}

// A schema of version 1.0 that accepts every description: for descriptions
// already in the transformed form.
constexpr const char* kAnySchema =
    "<?xml version=\"1.0\"?>\n<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">"
    "<xs:element name=\"RegisterDescription\"><xs:complexType><xs:sequence>"
    "<xs:any processContents=\"skip\" minOccurs=\"0\" maxOccurs=\"unbounded\"/></xs:sequence>"
    "<xs:anyAttribute processContents=\"skip\"/></xs:complexType></xs:element></xs:schema>\n";

// The maker's install folder "install" in the test's machine-state root,
// registered as UninstallDir: the schemas and style sheets that lie beside
// the library, less the files left out; with anySchema, version 1.0 is
// kAnySchema.
inline std::string MakeInstallFolder(const std::vector<std::string>& leftOut = {}, bool anySchema = false) {
  static int anchor;
  const std::string from = os::ModuleFolderOf(&anchor);
  const std::string folder = std::string(std::getenv("OLK_SYSTEM_ROOT")) + "/install";
  os::CreateDirectory(folder.c_str());
  for (const char* name : {"GenApiSchema_Version_1_0.xsd", "GenApiSchema_Version_1_1.xsd", "PreProcess_1.xsl",
                           "PreProcess_2.xsl", "PreProcess_3.xsl", "PreProcess_4.xsl"}) {
    const std::string to = folder + "/" + name;
    os::DeleteFile(to.c_str());
    bool skip = false;
    for (const std::string& l : leftOut) skip = skip || l == name;
    // Copied by content: the originals may be read-only.
    if (!skip)
      std::ofstream(os::NativePath(to.c_str()), std::ios::binary | std::ios::trunc)
          << std::ifstream(os::NativePath((from + "/" + name).c_str()), std::ios::binary).rdbuf();
  }
  if (anySchema)
    std::ofstream(os::NativePath((folder + "/GenApiSchema_Version_1_0.xsd").c_str()), std::ios::trunc) << kAnySchema;
  os::RegSetString(os::kHkeyCurrentUser, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\olk.gige",
                   "UninstallDir", 0, folder.c_str());
  return folder;
}

// A parsed description, freed with it.
class ParsedDescription {
 public:
  explicit ParsedDescription(const std::string& xml)
      : doc_(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "test.xml", nullptr, 0)) {}
  ~ParsedDescription() {
    if (doc_) xmlFreeDoc(doc_);
  }
  ParsedDescription(const ParsedDescription&) = delete;
  ParsedDescription& operator=(const ParsedDescription&) = delete;
  const xmlNode* root() const { return doc_ ? xmlDocGetRootElement(doc_) : nullptr; }

 private:
  xmlDocPtr doc_;
};

}  // namespace gevtest
