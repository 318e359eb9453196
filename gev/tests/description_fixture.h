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
