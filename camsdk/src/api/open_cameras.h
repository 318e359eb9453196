// The SDK's list of open cameras, as far as the functions here need it.
#pragma once

#include <cstddef>

namespace camsdk {

// The number of cameras in the open-camera list.
size_t OpenCameraCount();

}  // namespace camsdk
