// The pieces of the description loader: fetching the text (camera memory
// through the URL registers, or a file), saving and unzipping it, parsing,
// validating and transforming it. The loader's exports (description_load.cpp)
// run them in order; everything here is process-local and unguarded: a
// process loads one description at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct _xmlDoc;
struct _xmlNode;

namespace gev {

// Descriptions larger than this are refused before anything is allocated.
constexpr uint32_t kMaxDescriptionBytes = 64u << 20;

// A first or second URL, as far as the loader reads it.
struct DescriptionUrl {
  enum class Form : uint8_t { None, File, Local };
  Form form = Form::None;
  std::string path;         // File: everything after "file:"
  bool separated = false;   // Local: the text has a ";"
  std::string name;         // Local: from offset 6 up to the first ";"
  std::string marker;       // Local: the three characters before the first ";"
  uint32_t address = 0;
  uint32_t length = 0;
};
// Reads the URL text up to its terminating zero (at most size bytes).
DescriptionUrl ParseDescriptionUrl(const char* text, size_t size);

// The name under which a copy of the description is saved: the last part of
// name, refused (empty) when that is no plain file name or does not fit the
// 256-byte name field.
std::string SavedDescriptionName(const std::string& name);

// The description text of one load.
struct DescriptionText {
  std::vector<char> bytes;  // at least size bytes
  uint32_t size = 0;
  bool zipped = false;      // the type marker names a zip archive
  bool fromCamera = false;  // fetched through the URL registers
  bool present() const { return size != 0 && !bytes.empty(); }
};

enum class LoadPath : uint8_t { Generic, Maker };

// ReadFirstUrlXml (generic) and get_xml_memory_OLK (maker).
uint16_t FetchDescription(uint8_t camera, LoadPath path, DescriptionText* text);
// ReadXmlFile.
uint16_t ReadDescriptionFile(const char* path, DescriptionText* text);
// The copy in the library's folder, when the slot asks for one; failures
// are logged only.
void SaveDescriptionCopy(uint8_t camera, const DescriptionText& text);
// Replaces a zipped text by its entry 0; 0 or 0xC024 (logged).
uint16_t UnzipDescription(uint8_t camera, DescriptionText* text);

// A parsed and transformed document.
struct Document {
  _xmlDoc* doc = nullptr;
  _xmlNode* root = nullptr;
  Document() = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  ~Document();
};
// Parses the text, validates it against the schema of its schema version
// and applies the four style sheets, all from folder.
uint16_t PrepareDocument(uint8_t camera, const std::string& folder, const DescriptionText& text, Document* out);
// The install folder (registry value UninstallDir); false when no key opens.
bool InstallFolder(std::string* folder);

// Routes libxml2's and libxslt's messages to the camera's log while a load runs.
void BeginXmlMessages(uint8_t camera);
void EndXmlMessages();

}  // namespace gev
