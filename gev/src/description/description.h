// The camera's GenICam description and its feature tree, as far as opening
// and closing a slot see them: both are released at open and at close.
#pragma once

#include <cstdint>

namespace gev {

// Frees the description text and document of the camera (record fields
// xmlData, xmlDocument, xmlRoot, and the process-local copies of the maker
// path).
void FreeDescription(uint8_t camera);
// Empty the camera's process-local feature list and feature nodes.
void ClearFeatureList(uint8_t camera);
void ClearFeatureNodes(uint8_t camera);

}  // namespace gev
