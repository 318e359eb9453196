// Parsing, schema check and preprocessing of the description text, and the
// routing of libxml2's and libxslt's messages to the camera's log.
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>
#include <libxslt/transform.h>
#include <libxslt/xsltutils.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "description/description_load.h"
#include "device/device_table.h"
#include "os/file.h"
#include "os/module.h"

namespace gev {

namespace {

uint8_t g_xmlErrorCamera = 0;

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

// Formats the library's message into a buffer of the size it needs and logs
// it as it is.
void XmlErrorHandler(void*, const char* format, ...) {
  if (g_xmlErrorCamera == 0 || !format) return;
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (n >= 0) {
    std::vector<char> text(static_cast<size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    DeviceLog(g_xmlErrorCamera, text.data());
  }
  va_end(again);
}

void FreeDoc(xmlDocPtr& doc) {
  if (doc) xmlFreeDoc(doc);
  doc = nullptr;
}

// The parse under way, for the entity loader below.
struct ParseState {
  uint8_t camera = 0;
  bool refused = false;  // an external entity was asked for
};
ParseState g_parse;

xmlParserInputPtr RefuseExternalEntity(const char* url, const char*, xmlParserCtxtPtr) {
  DeviceLogF(g_parse.camera, "[ERROR] - External entity %s refused.", url ? url : "");
  g_parse.refused = true;
  return nullptr;
}

// The first entity reference left in the document: one to an entity the
// text does not define (say, one of an external subset, which is never
// read). The style sheets would drop it silently.
const xmlNode* EntityReference(xmlDocPtr doc) {
  const xmlNode* n = xmlDocGetRootElement(doc);
  while (n) {
    if (n->type == XML_ENTITY_REF_NODE) return n;
    if (n->type == XML_ELEMENT_NODE && n->children) {
      n = n->children;
      continue;
    }
    while (n && !n->next) n = n->parent && n->parent->type == XML_ELEMENT_NODE ? n->parent : nullptr;
    if (n) n = n->next;
  }
  return nullptr;
}

// Parses the text with its internal entities substituted (within libxml2's
// limits on their amplification), so that no text is lost. External
// entities are never read, from files or the network: a text that refers
// to one, or to an entity it does not define, does not parse. Null when the
// text does not parse.
xmlDocPtr Parse(uint8_t camera, const DescriptionText& text) {
  g_parse = {camera, false};
  const xmlExternalEntityLoader previous = xmlGetExternalEntityLoader();
  xmlSetExternalEntityLoader(&RefuseExternalEntity);
  xmlDocPtr doc = xmlReadMemory(text.bytes.data(), static_cast<int>(text.size), "noname.xml", nullptr,
                                XML_PARSE_NOENT | XML_PARSE_NONET);
  xmlSetExternalEntityLoader(previous);
  if (g_parse.refused) FreeDoc(doc);
  if (const xmlNode* reference = doc ? EntityReference(doc) : nullptr) {
    DeviceLogF(camera, "[ERROR] - Entity %s not defined.", reinterpret_cast<const char*>(reference->name));
    FreeDoc(doc);
  }
  return doc;
}

// Major and minor schema version of the description (1.0 when not given).
void SchemaVersion(xmlDocPtr doc, int* major, int* minor) {
  *major = 1;
  *minor = 0;
  for (xmlNodePtr n = doc->children; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE || xmlStrcmp(n->name, X("RegisterDescription")) != 0) continue;
    auto read = [&](const char* attribute, int* out) {
      xmlChar* v = xmlGetProp(n, X(attribute));
      if (v) *out = static_cast<int>(std::strtol(reinterpret_cast<const char*>(v), nullptr, 10));
      xmlFree(v);
    };
    read("SchemaMajorVersion", major);
    read("SchemaMinorVersion", minor);
    return;
  }
}

uint16_t Validate(uint8_t camera, const std::string& folder, xmlDocPtr doc) {
  int major = 0, minor = 0;
  SchemaVersion(doc, &major, &minor);
  char path[600];
  std::snprintf(path, sizeof path, "%s\\GenApiSchema_Version_%d_%d.xsd", folder.c_str(), major, minor);
  DeviceLogF(camera, "[INFO] - Use %s schema file.", path);
  const std::string native = os::NativePath(path);
  xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(native.c_str());
  xmlSchemaPtr schema = parser ? xmlSchemaParse(parser) : nullptr;
  xmlSchemaValidCtxtPtr valid = schema ? xmlSchemaNewValidCtxt(schema) : nullptr;
  const bool ok = valid && xmlSchemaValidateDoc(valid, doc) == 0;
  if (valid) xmlSchemaFreeValidCtxt(valid);
  if (schema) xmlSchemaFree(schema);
  if (parser) xmlSchemaFreeParserCtxt(parser);
  return ok ? 0 : GEV_ERR_SCHEMA;
}

// Applies PreProcess_1.xsl to PreProcess_4.xsl; *doc becomes the result.
uint16_t Transform(uint8_t camera, const std::string& folder, xmlDocPtr* doc) {
  xmlDocPtr current = *doc;  // the document as parsed, or the last result
  for (int n = 1; n <= 4; ++n) {
    char path[600];
    std::snprintf(path, sizeof path, "%s\\PreProcess_%d.xsl", folder.c_str(), n);
    xsltStylesheetPtr sheet = xsltParseStylesheetFile(X(os::NativePath(path).c_str()));
    if (!sheet) {
      DeviceLogF(camera, "[ERROR] - Unable to parse stylesheet file PreProcess_%d.xsl.", n);
      if (current != *doc) xmlFreeDoc(current);
      return GEV_ERR_STYLE_SHEET;
    }
    xmlDocPtr result = xsltApplyStylesheet(sheet, current, nullptr);
    xsltFreeStylesheet(sheet);
    if (current != *doc) xmlFreeDoc(current);  // an intermediate result
    current = result;
    if (!current) {
      DeviceLog(camera, "[ERROR] - Unable to get xml root element.");
      return GEV_ERR_NO_ROOT;
    }
  }
  FreeDoc(*doc);
  *doc = current;
  return 0;
}

}  // namespace

Document::~Document() {
  if (doc) xmlFreeDoc(doc);
}

void BeginXmlMessages(uint8_t camera) {
  // libxml2 and libxslt keep process-wide state (locks, each thread's data
  // with its destructor) that must stay mapped when this library is unloaded.
  static std::once_flag pinned;
  std::call_once(pinned, [] {
    static const int self = 0;
    os::PinLibraryOf(reinterpret_cast<const void*>(&xmlInitParser), &self);
    os::PinLibraryOf(reinterpret_cast<const void*>(&xsltApplyStylesheet), &self);
  });
  g_xmlErrorCamera = camera;
  xmlSetGenericErrorFunc(nullptr, &XmlErrorHandler);
  xsltSetGenericErrorFunc(nullptr, &XmlErrorHandler);
}

// The handlers go with the load: none of this library's code stays behind in
// the libraries' state.
void EndXmlMessages() {
  xmlSetGenericErrorFunc(nullptr, nullptr);
  xsltSetGenericErrorFunc(nullptr, nullptr);
  g_xmlErrorCamera = 0;
}

uint16_t PrepareDocument(uint8_t camera, const std::string& folder, const DescriptionText& text, Document* out) {
  xmlDocPtr doc = Parse(camera, text);
  if (!doc) return GEV_ERR_PARSE;
  uint16_t status = Validate(camera, folder, doc);
  if (status == 0) status = Transform(camera, folder, &doc);
  if (status != 0) {
    FreeDoc(doc);
    return status;
  }
  xmlNodePtr root = xmlDocGetRootElement(doc);
  if (!root) {
    DeviceLog(camera, "[ERROR] - Unable to get xml root element.");
    FreeDoc(doc);
    return GEV_ERR_NO_ROOT;
  }
  out->doc = doc;
  out->root = root;
  return 0;
}

}  // namespace gev
