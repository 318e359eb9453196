// Stand-ins for the acquisition functions of OLKTesselLib that the built
// library does not export yet (only rows left empty by the binding are
// filled; the feature-based ones also while the description loader is a
// stand-in of gap_fakes.h, installed first). They record their calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gige2test {

struct SessionGaps {
  std::vector<std::string> calls;  // "start1 w h", "stop1", "start2", "stop2", "secure 0"
  uint32_t startResult = 0;
};
SessionGaps& SessionGapCalls();

void InstallSessionGaps();

}  // namespace gige2test
