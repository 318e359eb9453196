// The feature tree from a description's XML text: the list, the nodes, the
// selector grouping, and browsing and lookups over what was built.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include "features/feature_tree.h"
#include "fuzz_input.h"

namespace {

// Leaves libxml2's complaints about broken inputs unprinted.
void Quiet(void*, const char*, ...) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  xmlSetGenericErrorFunc(nullptr, Quiet);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  const fuzz::Input text(data, size);
  // As the library reads a description, and never from the network.
  xmlDocPtr doc = xmlReadMemory(reinterpret_cast<const char*>(text.data()), static_cast<int>(size),
                                "noname.xml", nullptr, XML_PARSE_NONET);
  if (!doc) return 0;
  const xmlNode* root = xmlDocGetRootElement(doc);
  {
    gev::FeatureTree tree;
    tree.BuildList(root);
    tree.BuildNodes(root);
    tree.GroupSelectedFeatures();
    tree.MissingInvalidators();
    for (const gev::FeatureListEntry* e = tree.ListHead(); e; e = e->next) {
      fuzz::Touch(e->name, std::strlen(e->name));
      if (tree.FindListEntry(e->name) < 0) __builtin_trap();
    }
    for (size_t i = 0; i < tree.NodeCount(); ++i) {
      const gev::FeatureNode& n = tree.NodeAt(i);
      if (!tree.FindNode(n.name)) __builtin_trap();
    }
    uint8_t path[4] = {1, 1, 1, 1};
    for (int depth = 0; depth <= 4; ++depth) {
      tree.Browse(path, depth < 1 ? 1 : depth);
      if (depth < 4) tree.BrowseCount(path, depth);
    }
  }
  xmlFreeDoc(doc);
  return 0;
}
