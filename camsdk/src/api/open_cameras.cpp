// The open-camera list. Cameras are opened by the open procedure, which is
// not part of this library yet: the list stays empty.
#include "open_cameras.h"

namespace camsdk {

size_t OpenCameraCount() { return 0; }

}  // namespace camsdk
