// The export layer: each function checks its arguments and hands the call
// to the module that does the work; no exception crosses it.
#define OLK_INTERFACE_EXPORT __attribute__((visibility("default")))
#include "common/interface_api.h"
#include "library_log.h"

OLK_INTERFACE_FN Enable_Message_Log(uint32_t mode, const char* fileName) {
  try {
    return gige1::EnableMessageLog(mode, fileName);
  } catch (...) {
    return gige2::kErrMessageLog;
  }
}
