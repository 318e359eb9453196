// Exports: the hardware I/O signals.
#define CAMSDK_EXPORT __attribute__((visibility("default")))
#include "camsdk/camera_api.h"
#include "signals/hw_io_signals.h"

// Like the other signal exports, this passes its arguments on unchanged and returns the callee's
// code; pointers are not tested at this level.
CAMSDK_FN OLK_GetHWIOSignalCount(void* handle, uint16_t* count) { return camsdk::GetHWIOSignalCount(handle, count); }

CAMSDK_FN OLK_GetHWIOSignalDescriptor(void* handle, uint16_t signal, camsdk::strSingleSignalDesc* desc) {
  return camsdk::GetHWIOSignalDescriptor(handle, signal, desc);
}

CAMSDK_FN OLK_GetHWIOSignal(void* handle, uint16_t signal, camsdk::strSignal* setting) {
  return camsdk::GetHWIOSignal(handle, signal, setting);
}

CAMSDK_FN OLK_SetHWIOSignal(void* handle, uint16_t signal, camsdk::strSignal* setting) {
  return camsdk::SetHWIOSignal(handle, signal, setting);
}

// The getter takes signal and select by pointer, while the setter takes both by value, so the
// called function can write them as well as timing; a caller has to supply three variables.
CAMSDK_FN OLK_GetHWIOSignalTiming(void* handle, uint16_t* signal, uint16_t* select, uint32_t* timing) {
  return camsdk::GetHWIOSignalTiming(handle, signal, select, timing);
}

CAMSDK_FN OLK_SetHWIOSignalTiming(void* handle, uint16_t signal, uint16_t select, uint32_t timing) {
  return camsdk::SetHWIOSignalTiming(handle, signal, select, timing);
}
