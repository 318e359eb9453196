// Exports: the texts of error codes.
#define CAMSDK_EXPORT __attribute__((visibility("default")))
#include "camsdk/camera_api.h"
#include "text/error_text.h"

// Writes the text of an error code into the caller's buffer; both calls take the same path and
// return 0 for every code.
CAMSDK_FN OLK_GetErrorTextSDK(uint32_t code, char* text, uint32_t length) {
  camsdk::WriteErrorText(code, text, length);
  return 0;
}

CAMSDK_FN OLK_GetErrorText(uint32_t code, char* text, uint32_t length) {
  return OLK_GetErrorTextSDK(code, text, length);
}
