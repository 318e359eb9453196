// The description loader's exports: the generic load (GEVInitXml,
// GEVSetXmlFile) and the maker's load (GEVInitXml_OLK, GEVSetXmlFile_OLK).
// Both fetch or read the text, prepare the document, build the camera's
// feature tree and size its image memory.
#include <libxml/parser.h>

#include <exception>
#include <string>

#include "description/description_load.h"
#include "device/control_channel.h"
#include "device/image_memory.h"
#include "exports/export_checks.h"
#include "features/feature_access.h"
#include "features/feature_trees.h"

using namespace gev;

namespace {

constexpr uint32_t kStreamChannelCount = 0x0904;
constexpr uint32_t kImageMemorySlack = 0x10000;

// The record's view of a running generic load.
void ShowInRecord(uint8_t camera, const DescriptionText* text, const Document* doc) {
  DeviceRecord& rec = Record(camera);
  rec.xmlData = text ? const_cast<char*>(text->bytes.data()) : nullptr;
  rec.xmlSize = text ? text->size : 0;
  rec.xmlDocument = doc ? doc->doc : nullptr;
  rec.xmlRoot = doc ? doc->root : nullptr;
}

// Builds the camera's tree from the transformed document; on failure the
// tree is left empty.
uint16_t BuildTree(uint8_t camera, const Document& doc) {
  uint16_t status = 0;
  if (BuildFeatureList(camera, doc.root) != 0 || CameraTree(camera).ListSize() == 0) {
    DeviceLog(camera, "[ERROR] - Can't create feature list.");
    status = static_cast<uint16_t>(GEV_ERR_FEATURE_LIST);
  } else if (BuildFeatureTree(camera, doc.root), CameraTree(camera).NodeCount() == 0) {
    DeviceLog(camera, "[ERROR] - Can't create features.");
    status = static_cast<uint16_t>(GEV_ERR_FEATURE_LIST);
  }
  if (status != 0) {
    ClearFeatureList(camera);
    ClearFeatureNodes(camera);
  }
  return status;
}

// Invalidators, selected features and the image memory (payload 0: the
// feature "PayloadSize").
uint16_t FinishLoad(uint8_t camera, bool fromFile, uint32_t payload) {
  CheckInvalidators(camera);
  if (uint16_t status = GroupSelectedFeatures(camera)) {
    ClearFeatureList(camera);
    ClearFeatureNodes(camera);
    return status;
  }
  DeviceRecord& rec = Record(camera);
  if (fromFile) FreeImageMemory(rec);
  uint32_t channels = 0;
  if (uint16_t status = ReadRegister(rec, kStreamChannelCount, &channels)) return status;
  if (channels == 0) return 0;
  if (payload == 0) {
    int64_t value = 0;
    if (uint16_t status = FeatureAccess(camera).ReadInteger("PayloadSize", &value)) return status;
    // Out of range of any image memory: refused below, not cut to 32 bits.
    payload = value < 0 || value > int64_t{UINT32_MAX} ? UINT32_MAX : static_cast<uint32_t>(value);
  }
  if (payload > UINT32_MAX - kImageMemorySlack || AllocateImageMemory(rec, payload + kImageMemorySlack) != 0) {
    FreeImageMemory(rec);
    rec.imageMemorySize = 0;
    DeviceLogF(camera, "[ERROR] - Can't alloc memory. PayloadSize = %d", static_cast<int>(payload));
    return static_cast<uint16_t>(GEV_ERR_MEMORY);
  }
  rec.imageMemorySize = payload;
  return 0;
}

// The text of a load: from the file, or fetched from the camera (then saved
// when asked for, and unzipped on the generic path).
uint16_t LoadText(uint8_t camera, LoadPath path, const char* file, DescriptionText* text) {
  uint16_t status = file ? ReadDescriptionFile(file, text) : FetchDescription(camera, path, text);
  if (status != 0) return status;
  if (!text->present()) {
    DeviceLog(camera, "[ERROR] - Xml file size is 0.");
    return GEV_ERR_DESCRIPTION_EMPTY;
  }
  SaveDescriptionCopy(camera, *text);
  if (path == LoadPath::Generic && text->zipped) status = UnzipDescription(camera, text);
  return status;
}

uint16_t Load(uint8_t camera, LoadPath path, const char* file, uint32_t payload) {
  if (file) {
    ClearFeatureList(camera);
    ClearFeatureNodes(camera);
  }
  BeginXmlMessages(camera);
  DescriptionText text;
  uint16_t status = LoadText(camera, path, file, &text);
  std::string folder;
  if (status == 0) {
    if (path == LoadPath::Generic) folder = LibraryFolder();
    else if (!InstallFolder(&folder)) status = GEV_ERR_PARSE;
  }
  Document doc;
  if (status == 0) {
    if (path == LoadPath::Generic) ShowInRecord(camera, &text, nullptr);
    status = PrepareDocument(camera, folder, text, &doc);
  }
  if (status == 0) {
    if (path == LoadPath::Generic) ShowInRecord(camera, &text, &doc);
    status = BuildTree(camera, doc);
  }
  // The tree holds copies: text and document go.
  ShowInRecord(camera, nullptr, nullptr);
  text = DescriptionText{};
  if (doc.doc) xmlFreeDoc(doc.doc);
  doc.doc = nullptr;
  EndXmlMessages();
  xmlCleanupParser();
  if (status != 0) return status;
  return FinishLoad(camera, file != nullptr, payload);
}

uint32_t Run(uint8_t camera, LoadPath path, const char* file, uint32_t payload) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  try {
    return Load(camera, path, file, payload);
  } catch (const std::exception&) {
    EndXmlMessages();
    return GEV_ERR_MEMORY;
  }
}

}  // namespace

namespace gev {

void FreeDescription(uint8_t camera) {
  if (ValidCamera(camera)) ShowInRecord(camera, nullptr, nullptr);
}

}  // namespace gev

OLKTESSEL_API uint32_t GEVSetXmlFile(uint8_t camera, const char* path) {
  return Run(camera, LoadPath::Generic, path, 0);
}

OLKTESSEL_API uint32_t GEVInitXml(uint8_t camera) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  DeviceLog(camera, "[INFO] - Get xml and parse it.");
  return GEVSetXmlFile(camera, nullptr);
}

OLKTESSEL_API uint32_t GEVSetXmlFile_OLK(uint8_t camera, const char* path, uint32_t payloadSize) {
  return Run(camera, LoadPath::Maker, path, payloadSize);
}

OLKTESSEL_API uint32_t GEVInitXml_OLK(uint8_t camera, uint32_t payloadSize) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  DeviceLog(camera, "[INFO] - Get xml and parse it.");
  return GEVSetXmlFile_OLK(camera, nullptr, payloadSize);
}
