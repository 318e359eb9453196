// Exports: the application's hold on the SDK log.
#define CAMSDK_EXPORT __attribute__((visibility("default")))
#include "api/guard.h"
#include "camsdk/camera_api.h"
#include "log/log_name.h"
#include "log/sdk_log.h"
#include "record/open_cameras.h"

// Lets the application control the SDK log: 0 starts it unless it is already set up, 1 closes it
// only while the open-camera count is zero, and 2 requests a flush. Other numbers do nothing, and
// the result is 0 even after an exception.
CAMSDK_FN OLK_LogFile(int32_t type) {
  return camsdk::Guarded(0, [type] {
    camsdk::SdkLog& log = camsdk::TheLog();
    switch (type) {
      case 0:
        if (!log.IsSetUp()) camsdk::StartLog(log, "VX3_Cam");
        break;
      case 1:
        if (camsdk::OpenCameraCount() == 0) log.Close();
        break;
      case 2:
        log.RequestFlush();
        break;
      default:
        break;
    }
    return 0u;
  });
}
