// Exports: the general camera functions.
#define CAMSDK_EXPORT __attribute__((visibility("default")))
#include "camsdk/camera_api.h"
#include "frame/frame.h"
#include "general/camera_setup.h"
#include "general/camera_type.h"
#include "general/general.h"
#include "general/info_string.h"
#include "rows/rows.h"

using camsdk::In;
using camsdk::Out;
using camsdk::RunCommand;
namespace rows = camsdk::rows;

// Offers the general camera calls along two routes. Simple ones run a command row directly through
// RunCommand, with In for values sent and Out for pointers filled from the answer; the others go
// to a camsdk function that takes over the whole job. Either way the result code is returned as it
// comes, and no argument is checked before it is passed on.
CAMSDK_FN OLK_GetCameraType(void* handle, camsdk::strCamType* type) { return camsdk::GetCameraType(handle, type); }

CAMSDK_FN OLK_GetGeneral(void* handle, camsdk::strGeneral* general) { return camsdk::GetGeneral(handle, general); }

CAMSDK_FN OLK_GetCameraHealthStatus(void* handle, uint32_t* warnings, uint32_t* errors, uint32_t* status) {
  return camsdk::GetCameraHealthStatus(handle, warnings, errors, status);
}

// The three values are signed 16-bit numbers, so readings below zero can be returned.
CAMSDK_FN OLK_GetTemperature(void* handle, int16_t* ccd, int16_t* cam, int16_t* power) {
  return RunCommand(rows::kGetTemperature, handle, {Out(ccd), Out(cam), Out(power)});
}

// count is not an entry of its own in the list: it goes into Out together with reserved and gives
// the length of that array.
CAMSDK_FN OLK_GetFanControlParameters(void* handle, uint16_t* mode, uint16_t* value, uint16_t* reserved,
                                      uint16_t count) {
  return RunCommand(rows::kGetFanControlParameters, handle, {Out(mode), Out(value), Out(reserved, count)});
}

// The last argument is ignored; the command is given mode and value alone.
CAMSDK_FN OLK_SetFanControlParameters(void* handle, uint16_t mode, uint16_t value, uint16_t) {
  return RunCommand(rows::kSetFanControlParameters, handle, {In(mode), In(value)});
}

CAMSDK_FN OLK_GetPowerSaveMode(void* handle, uint16_t* mode, uint16_t* delay) {
  return RunCommand(rows::kGetPowerSaveMode, handle, {Out(mode), Out(delay)});
}

CAMSDK_FN OLK_SetPowerSaveMode(void* handle, uint16_t mode, uint16_t delay) {
  return RunCommand(rows::kSetPowerSaveMode, handle, {In(mode), In(delay)});
}

// The empty list means that the command has no arguments and returns no values, just the result
// code.
CAMSDK_FN OLK_InitiateSelftestProcedure(void* handle) {
  return RunCommand(rows::kInitiateSelftestProcedure, handle, {});
}

// One command in both directions: the address is sent and data is filled from the answer. The
// unnamed last argument is ignored.
CAMSDK_FN OLK_ReadHeadEEProm(void* handle, uint16_t address, uint8_t* data, uint16_t) {
  return RunCommand(rows::kReadHeadEEProm, handle, {In(address), Out(data)});
}

// The byte is passed by value, so writing a range takes one call for each address.
CAMSDK_FN OLK_WriteHeadEEProm(void* handle, uint16_t address, uint8_t data, uint16_t) {
  return RunCommand(rows::kWriteHeadEEProm, handle, {In(address), In(data)});
}

CAMSDK_FN OLK_RebootCamera(void* handle) { return camsdk::RebootCamera(handle); }

CAMSDK_FN OLK_GetCameraName(void* handle, char* text, uint16_t length) {
  return camsdk::GetCameraName(handle, text, length);
}

CAMSDK_FN OLK_GetInfoString(void* handle, uint32_t type, char* text, uint16_t length) {
  return camsdk::GetInfoString(handle, type, text, length);
}

CAMSDK_FN OLK_GetFirmwareInfo(void* handle, uint16_t block, camsdk::strFirmwareInfo* info) {
  return camsdk::GetFirmwareInfo(handle, block, info);
}

CAMSDK_FN OLK_GetBatteryStatus(void* handle, uint16_t* type, uint16_t* level, uint16_t* power, uint16_t* reserved,
                               uint16_t count) {
  return camsdk::GetBatteryStatus(handle, type, level, power, reserved, count);
}

// length is a pointer here, which lets the called function both read it and change it;
// OLK_SetCameraSetup takes it by value.
CAMSDK_FN OLK_GetCameraSetup(void* handle, uint16_t* type, uint32_t* words, uint16_t* length) {
  return camsdk::GetCameraSetup(handle, type, words, length);
}

CAMSDK_FN OLK_SetCameraSetup(void* handle, uint16_t type, uint32_t* words, uint16_t length) {
  return camsdk::SetCameraSetup(handle, type, words, length);
}

CAMSDK_FN OLK_ResetSettingsToDefault(void* handle) { return camsdk::ResetSettingsToDefault(handle); }
