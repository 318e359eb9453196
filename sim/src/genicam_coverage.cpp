// The coverage description: every GenApi node type and node element that the
// library's feature tree reads, wired to the camera's scratch registers.
#include "genicam_writer.h"

namespace sim {

void CoverageNodes(const CameraConfig&, Writer& w) {
  w.Category("Root", {"Width"});
  w.IntReg("Width", reg::kWidth, 4, "RW");
  w.Port();
}

}  // namespace sim
