// Filter-driver handles of the cameras.
#pragma once

#include "device_table.h"

namespace gev {

// When driverOpen: clears it and closes and clears driverHandle.
void CloseFilterDriverHandle(DeviceRecord& rec);

}  // namespace gev
