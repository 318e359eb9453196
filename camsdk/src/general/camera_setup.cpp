/*
 * Passes the caller's pointers and lengths to RunCommand as argument lists whose order must match
 * the argument indices in the rows.
 */
#include "general/camera_setup.h"

#include "camsdk/error_code.h"
#include "frame/frame.h"
#include "rows/rows.h"

namespace camsdk {

uint32_t GetCameraName(const void* handle, char* text, uint16_t length) {
  return RunCommand(rows::kGetCameraName, handle, {Out(text, length)});
}

uint32_t GetBatteryStatus(const void* handle, uint16_t* type, uint16_t* level, uint16_t* power, uint16_t* reserved,
                          uint16_t count) {
  // No single output is mandatory, so this all-null check has to stand apart from the per-argument
  // one in RunCommand.
  if (!type && !level && !power && !reserved)
    return Refuse(rows::kGetBatteryStatus.function, "Check pointer", err::kMemoryInvalid);
  return RunCommand(rows::kGetBatteryStatus, handle, {Out(type), Out(level), Out(power), Out(reserved, count)});
}

uint32_t GetCameraSetup(const void* handle, uint16_t* type, uint32_t* words, uint16_t* length) {
  // *type and *length are read into the list before RunCommand starts, because a getter clears its
  // outputs first.
  return RunCommand(rows::kGetCameraSetup, handle,
                    {InOut(type, type ? *type : 0), Out(words, length ? *length : 0), InOut(length, length ? *length : 0)});
}

uint32_t SetCameraSetup(const void* handle, uint16_t type, uint32_t* words, uint16_t length) {
  return RunCommand(rows::kSetCameraSetup, handle, {In(type), InOut(words, 0), In(length)});
}

}  // namespace camsdk
