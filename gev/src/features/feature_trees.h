// The process-local feature trees of the cameras (camera n, 1..32) and the
// tree operations by camera number that the description loader and feature
// access use. Unguarded: only the process that loaded a camera's description
// uses its features, one thread at a time, and never while it loads.
//
// A load builds the tree in this order (after parsing and transforming):
//   BuildFeatureList(camera, root)   0, or 0xC02A: the load fails
//   (the list empty: the load fails, "[ERROR] - Can't create feature list.")
//   BuildFeatureTree(camera, root)   (no node: "[ERROR] - Can't create features.")
//   ... the document may be freed: the tree holds copies ...
//   CheckInvalidators(camera)
//   GroupSelectedFeatures(camera)    0, or 0xC02A: the load fails
// and clears it with ClearFeatureList and ClearFeatureNodes (description.h)
// on failure.
#pragma once

#include <cstdint>

#include "description/description.h"
#include "features/feature_tree.h"

namespace gev {

FeatureTree& CameraTree(uint8_t camera);

// Builds the feature list; a description that cannot give one (a category
// that contains itself, nesting too deep, too many entries) is logged and
// leaves the list empty with 0xC02A.
uint16_t BuildFeatureList(uint8_t camera, const _xmlNode* root);
void BuildFeatureTree(uint8_t camera, const _xmlNode* root);
// Logs "[ERROR] - In node %s invalidator %s not found" for each invalidator
// that names no node.
void CheckInvalidators(uint8_t camera);
// Moves selected features below their selectors; 0xC02A (logged) when the
// selectors of the description would regroup for ever.
uint16_t GroupSelectedFeatures(uint8_t camera);

inline FeatureNode* FindFeatureNode(uint8_t camera, const char* name) { return CameraTree(camera).FindNode(name); }

}  // namespace gev
