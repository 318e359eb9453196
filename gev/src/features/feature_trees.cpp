// The cameras' feature trees and their build steps with the log lines.
#include "features/feature_trees.h"

#include "device/device_table.h"
#include "os/module.h"

namespace gev {

namespace {

uint16_t Report(uint8_t camera, const BuildOutcome& outcome) {
  const char* d = outcome.detail.c_str();
  switch (outcome.result) {
    case BuildResult::Ok: return 0;
    case BuildResult::CategoryCycle: DeviceLogF(camera, "[ERROR] - Category %s contains itself.", d); break;
    case BuildResult::TooDeep: DeviceLogF(camera, "[ERROR] - Categories nested too deeply at %s.", d); break;
    case BuildResult::TooManyEntries: DeviceLogF(camera, "[ERROR] - Feature list too long at %s.", d); break;
    case BuildResult::GroupingEndless:
      DeviceLogF(camera, "[ERROR] - Selected features of %s cannot be grouped.", d);
      break;
  }
  return static_cast<uint16_t>(GEV_ERR_FEATURE_LIST);
}

// The trees outlive the library's static objects at process exit, when
// another library's detach may still close a camera, which clears its tree;
// an unload while the process goes on frees them.
FeatureTree* const g_trees = new FeatureTree[kMaxCameras];
struct TreesOwner {
  ~TreesOwner() {
    if (!os::ProcessIsExiting()) delete[] g_trees;
  }
} g_treesOwner;

}  // namespace

FeatureTree& CameraTree(uint8_t camera) { return g_trees[camera - 1]; }

uint16_t BuildFeatureList(uint8_t camera, const _xmlNode* root) {
  return Report(camera, CameraTree(camera).BuildList(root));
}

void BuildFeatureTree(uint8_t camera, const _xmlNode* root) { CameraTree(camera).BuildNodes(root); }

void CheckInvalidators(uint8_t camera) {
  for (const auto& [node, invalidator] : CameraTree(camera).MissingInvalidators())
    DeviceLogF(camera, "[ERROR] - In node %s invalidator %s not found", node.c_str(), invalidator.c_str());
}

uint16_t GroupSelectedFeatures(uint8_t camera) { return Report(camera, CameraTree(camera).GroupSelectedFeatures()); }

void ClearFeatureList(uint8_t camera) {
  if (ValidCamera(camera)) CameraTree(camera).ClearList();
}

void ClearFeatureNodes(uint8_t camera) {
  if (ValidCamera(camera)) CameraTree(camera).ClearNodes();
}

}  // namespace gev
