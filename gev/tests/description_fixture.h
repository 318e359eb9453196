// Descriptions for the feature tests: the simulator's raw GenApi text
// brought into the flat form the feature tree reads (what the loader's style
// sheets produce: enumeration entries as elements of their own, referenced
// by pEnumEntry), and small descriptions written inline.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <string>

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
