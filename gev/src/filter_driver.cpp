// Filter-driver handles of the cameras.
#include "filter_driver.h"

namespace gev {

void CloseFilterDriverHandle(DeviceRecord& rec) {
  if (!rec.driverOpen) return;
  rec.driverOpen = 0;
  if (rec.driverHandle) os::CloseHandle(rec.driverHandle);
  rec.driverHandle = os::kNoHandle;
}

}  // namespace gev
