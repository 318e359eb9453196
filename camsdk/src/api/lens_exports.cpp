// Exports: the lens adapter.
#define CAMSDK_EXPORT __attribute__((visibility("default")))
#include "camsdk/camera_api.h"
#include "camsdk/error_code.h"
#include "frame/frame.h"
#include "lens/birger_reply.h"
#include "lens/lens_control.h"

// Forwards the lens adapter calls to the camsdk lens functions. OLK_InitLensControl takes a camera
// handle and a pointer for the lens handle, and the calls that work on a lens take that lens
// handle instead of the camera's. The last export needs neither, as it parses reply text that the
// caller already has.
CAMSDK_FN OLK_InitLensControl(void* handle, void** lens) { return camsdk::InitLensControl(handle, lens); }

CAMSDK_FN OLK_CloseLensControl(void* lens) { return camsdk::CloseLensControl(lens); }

// Takes no handle, so it cannot be limited to one lens.
CAMSDK_FN OLK_CleanupLensControl() { return camsdk::CleanupLensControl(); }

CAMSDK_FN OLK_GetAperture(void* lens, uint16_t* step, uint32_t* status) {
  return camsdk::GetAperture(lens, step, status);
}

// step is a pointer although this is a setter, so the called function can change the caller's
// value.
CAMSDK_FN OLK_SetAperture(void* lens, uint16_t* step, uint32_t flags, uint32_t* status) {
  return camsdk::SetAperture(lens, step, flags, status);
}

CAMSDK_FN OLK_GetApertureF(void* lens, uint32_t* fNumber, uint16_t* step, uint32_t* status) {
  return camsdk::GetApertureF(lens, fNumber, step, status);
}

// The unnamed argument is ignored, unlike flags in OLK_SetAperture, which is passed on.
CAMSDK_FN OLK_SetApertureF(void* lens, uint32_t* fNumber, uint32_t, uint32_t* status) {
  return camsdk::SetApertureF(lens, fNumber, status);
}

CAMSDK_FN OLK_GetLensFocus(void* lens, int32_t* focus, uint32_t* status) {
  return camsdk::GetLensFocus(lens, focus, status);
}

CAMSDK_FN OLK_SetLensFocus(void* lens, int32_t* focus, uint32_t flags, uint32_t* status) {
  return camsdk::SetLensFocus(lens, focus, flags, status);
}

CAMSDK_FN OLK_SendBirgerCommandTimeout(void* lens, camsdk::strBirgerData* data, char* command, uint16_t lines,
                                       uint32_t waitMs) {
  return camsdk::SendBirgerCommand(lens, data, command, lines, waitMs);
}

// Same path as OLK_SendBirgerCommandTimeout, with kCommandMs as the wait instead of a time chosen
// by the caller.
CAMSDK_FN OLK_SendBirgerCommand(void* lens, camsdk::strBirgerData* data, char* command, uint16_t lines) {
  return camsdk::SendBirgerCommand(lens, data, command, lines, camsdk::kCommandMs);
}

CAMSDK_FN OLK_GetDataFromBirger(char* reply, uint16_t, uint16_t, camsdk::strBirgerData* data) {
  // Both pointers are tested before the parser gets them; if either is null, the call ends here
  // with the result of Refuse for err::kMemoryInvalid.
  if (!reply || !data) return camsdk::Refuse("OLK_GetDataFromBirger", "Check pointer", camsdk::err::kMemoryInvalid);
  return camsdk::ParseBirgerReply(reply, data);
}
