// Stand-in of the description loader: GEVSetXmlFile from a file that holds a
// description in the transformed form, without schema check or style
// sheets, building the feature tree as the loader does. The loader replaces
// this file.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <exception>
#include <vector>

#include "export_checks.h"
#include "feature_trees.h"
#include "os/file.h"

using namespace gev;

namespace {

// Loads a camera's feature tree from an XML file on disk. The export clears the old list and
// nodes, reads the whole file into memory, parses it, then builds the list before the nodes and
// finishes with invalidators and selected features. A failure after the clearing leaves the tree
// empty, so the previous tree is lost even when the file can't be opened.
uint32_t ReadWholeFile(const char* path, std::vector<char>* text) {
  const os::Handle f = os::CreateFile(path, os::kGenericRead, os::kFileShareRead, os::kOpenExisting,
                                      os::kFileAttributeNormal);
  if (!f) return 0xC013;
  uint64_t size = 0;
  uint32_t got = 0;
  // Staying below 1 GiB keeps the later casts to uint32_t and int lossless. An empty file passes
  // here and gets 0xC023 in Build.
  bool ok = os::GetFileSize(f, &size) && size < 0x40000000u;
  if (ok) {
    text->resize(static_cast<size_t>(size));
    ok = size == 0 || (os::ReadFile(f, text->data(), static_cast<uint32_t>(size), &got) && got == size);
  }
  os::CloseHandle(f);
  return ok ? 0 : 0xC012;
}

uint32_t Build(uint8_t camera, const std::vector<char>& text) {
  if (text.empty()) {
    DeviceLog(camera, "[ERROR] - Xml file size is 0.");
    return 0xC023;
  }
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "noname.xml", nullptr, 0);
  if (!doc) return 0xC026;
  const xmlNode* root = xmlDocGetRootElement(doc);
  uint32_t status = 0;
  if (!root) {
    DeviceLog(camera, "[ERROR] - Unable to get xml root element.");
    status = 0xC025;
  } else if ((status = BuildFeatureList(camera, root)) != 0 || CameraTree(camera).ListSize() == 0) {
    DeviceLog(camera, "[ERROR] - Can't create feature list.");
    // Replaces the builder's own code and covers a build that returned 0 but listed nothing.
    status = GEV_ERR_FEATURE_LIST;
  } else if (BuildFeatureTree(camera, root), CameraTree(camera).NodeCount() == 0) {
    // The comma runs BuildFeatureTree first; the node count afterwards decides.
    DeviceLog(camera, "[ERROR] - Can't create features.");
    status = GEV_ERR_FEATURE_LIST;
  }
  // root points into doc, so the document has to live until both builds are done.
  xmlFreeDoc(doc);
  if (status == 0) {
    CheckInvalidators(camera);
    status = GroupSelectedFeatures(camera);
  }
  return status;
}

}  // namespace

OLKTESSEL_API uint32_t GEVSetXmlFile(uint8_t camera, const char* path) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  if (!path) return GEV_ERR_NOT_SUPPORTED;
  // Cleared only after the checks above: a null path keeps the existing tree.
  ClearFeatureList(camera);
  ClearFeatureNodes(camera);
  uint32_t status = 0;
  try {
    std::vector<char> text;
    status = ReadWholeFile(path, &text);
    if (status == 0) status = Build(camera, text);
  } catch (const std::exception&) {
    status = GEV_ERR_MEMORY;
  }
  if (status != 0) {
    ClearFeatureList(camera);
    ClearFeatureNodes(camera);
  }
  return status;
}
