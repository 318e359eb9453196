// Exports: the sensor functions.
#define CAMSDK_EXPORT __attribute__((visibility("default")))
#include "camsdk/camera_api.h"
#include "frame/frame.h"
#include "rows/rows.h"
#include "sensor/sensor.h"

using camsdk::In;
using camsdk::Out;
using camsdk::RunCommand;
namespace rows = camsdk::rows;

// Offers the sensor calls: format, region, binning, pixel rate, cooling, noise and offset modes,
// lookup tables, colour and the intensifier. Where a call maps to one command, it runs the row
// through RunCommand, with In for values sent and Out for pointers filled from the answer. Where
// arrays, structures or further handling are involved, it goes to a camsdk function. Some settings
// use both routes, one for reading and the other for writing, so look at both before changing
// either.
CAMSDK_FN OLK_GetSensorFormat(void* handle, uint16_t* format) {
  return RunCommand(rows::kGetSensorFormat, handle, {Out(format)});
}

CAMSDK_FN OLK_SetSensorFormat(void* handle, uint16_t format) {
  return RunCommand(rows::kSetSensorFormat, handle, {In(format)});
}

// The region is given by two corners, x0/y0 and x1/y1, not by a corner with a width and a height.
CAMSDK_FN OLK_GetROI(void* handle, uint16_t* x0, uint16_t* y0, uint16_t* x1, uint16_t* y1) {
  return camsdk::GetROI(handle, x0, y0, x1, y1);
}

// Takes the corners in the order in which OLK_GetROI returns them, so values read there can be
// passed back unchanged.
CAMSDK_FN OLK_SetROI(void* handle, uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1) {
  return camsdk::SetROI(handle, x0, y0, x1, y1);
}

// Reads through camsdk::GetBinning, while the setter below runs its command row directly.
CAMSDK_FN OLK_GetBinning(void* handle, uint16_t* horizontal, uint16_t* vertical) {
  return camsdk::GetBinning(handle, horizontal, vertical);
}

CAMSDK_FN OLK_SetBinning(void* handle, uint16_t horizontal, uint16_t vertical) {
  return RunCommand(rows::kSetBinning, handle, {In(horizontal), In(vertical)});
}

// The rate is a 32-bit value, unlike the 16-bit settings around it.
CAMSDK_FN OLK_GetPixelRate(void* handle, uint32_t* rate) {
  return RunCommand(rows::kGetPixelRate, handle, {Out(rate)});
}

CAMSDK_FN OLK_SetPixelRate(void* handle, uint32_t rate) { return RunCommand(rows::kSetPixelRate, handle, {In(rate)}); }

CAMSDK_FN OLK_GetConversionFactor(void* handle, uint16_t* factor) {
  return RunCommand(rows::kGetConversionFactor, handle, {Out(factor)});
}

CAMSDK_FN OLK_SetConversionFactor(void* handle, uint16_t factor) {
  return RunCommand(rows::kSetConversionFactor, handle, {In(factor)});
}

CAMSDK_FN OLK_GetDoubleImageMode(void* handle, uint16_t* mode) {
  return RunCommand(rows::kGetDoubleImageMode, handle, {Out(mode)});
}

CAMSDK_FN OLK_SetDoubleImageMode(void* handle, uint16_t mode) {
  return RunCommand(rows::kSetDoubleImageMode, handle, {In(mode)});
}

CAMSDK_FN OLK_GetADCOperation(void* handle, uint16_t* operation) {
  return RunCommand(rows::kGetADCOperation, handle, {Out(operation)});
}

// Goes through camsdk::SetADCOperation, although the getter runs its row directly; whatever is
// done beyond the plain command belongs in that function.
CAMSDK_FN OLK_SetADCOperation(void* handle, uint16_t operation) { return camsdk::SetADCOperation(handle, operation); }

CAMSDK_FN OLK_GetIRSensitivity(void* handle, uint16_t* ir) {
  return RunCommand(rows::kGetIRSensitivity, handle, {Out(ir)});
}

CAMSDK_FN OLK_SetIRSensitivity(void* handle, uint16_t ir) {
  return RunCommand(rows::kSetIRSensitivity, handle, {In(ir)});
}

// The temperature is a signed 16-bit number, here and in the setter, so setpoints below zero can
// be expressed.
CAMSDK_FN OLK_GetCoolingSetpointTemperature(void* handle, int16_t* temperature) {
  return RunCommand(rows::kGetCoolingSetpointTemperature, handle, {Out(temperature)});
}

CAMSDK_FN OLK_SetCoolingSetpointTemperature(void* handle, int16_t temperature) {
  return RunCommand(rows::kSetCoolingSetpointTemperature, handle, {In(temperature)});
}

// block is passed by value, count by pointer and setpoints as an array of signed words. No
// separate size for the array is passed, so count is the one argument that can carry it.
CAMSDK_FN OLK_GetCoolingSetpoints(void* handle, uint16_t block, uint16_t* count, int16_t* setpoints) {
  return camsdk::GetCoolingSetpoints(handle, block, count, setpoints);
}

CAMSDK_FN OLK_GetOffsetMode(void* handle, uint16_t* mode) {
  return RunCommand(rows::kGetOffsetMode, handle, {Out(mode)});
}

CAMSDK_FN OLK_SetOffsetMode(void* handle, uint16_t mode) {
  return RunCommand(rows::kSetOffsetMode, handle, {In(mode)});
}

CAMSDK_FN OLK_GetNoiseFilterMode(void* handle, uint16_t* mode) {
  return RunCommand(rows::kGetNoiseFilterMode, handle, {Out(mode)});
}

CAMSDK_FN OLK_SetNoiseFilterMode(void* handle, uint16_t mode) {
  return RunCommand(rows::kSetNoiseFilterMode, handle, {In(mode)});
}

// The reserved word is read back as well, so the caller has to supply a variable for it even when
// only the mode is of interest.
CAMSDK_FN OLK_GetDSNUAdjustMode(void* handle, uint16_t* mode, uint16_t* reserved) {
  return RunCommand(rows::kGetDSNUAdjustMode, handle, {Out(mode), Out(reserved)});
}

CAMSDK_FN OLK_SetDSNUAdjustMode(void* handle, uint16_t mode, uint16_t reserved) {
  return RunCommand(rows::kSetDSNUAdjustMode, handle, {In(mode), In(reserved)});
}

// Has the same arguments as OLK_SetDSNUAdjustMode but runs a different row, so the compiler would
// not notice if the two were mixed up.
CAMSDK_FN OLK_InitDSNUAdjustment(void* handle, uint16_t mode, uint16_t reserved) {
  return RunCommand(rows::kInitDSNUAdjustment, handle, {In(mode), In(reserved)});
}

CAMSDK_FN OLK_GetCDIMode(void* handle, uint16_t* mode) { return RunCommand(rows::kGetCDIMode, handle, {Out(mode)}); }

CAMSDK_FN OLK_SetCDIMode(void* handle, uint16_t mode) { return RunCommand(rows::kSetCDIMode, handle, {In(mode)}); }

// descriptionSize belongs to the text buffer just before it, while the pointers after it are for
// single values. inputWidth and outputWidth are byte pointers, not word pointers like the others.
CAMSDK_FN OLK_GetLookupTableInfo(void* handle, uint16_t number, uint16_t* count, char* description,
                                 uint16_t descriptionSize, uint16_t* identifier, uint8_t* inputWidth,
                                 uint8_t* outputWidth, uint16_t* format) {
  return camsdk::GetLookupTableInfo(handle, number, count, description, descriptionSize, identifier, inputWidth,
                                    outputWidth, format);
}

CAMSDK_FN OLK_GetActiveLookupTable(void* handle, uint16_t* identifier, uint16_t* parameter) {
  return camsdk::GetActiveLookupTable(handle, identifier, parameter);
}

// Both values come by pointer although this is a setter, which gives it the same signature as the
// getter: a call to the wrong one of the two still compiles.
CAMSDK_FN OLK_SetActiveLookupTable(void* handle, uint16_t* identifier, uint16_t* parameter) {
  return camsdk::SetActiveLookupTable(handle, identifier, parameter);
}

// identifier, packet, word and length are pointers too, so the called function can change the
// caller's variables; data is a plain byte array whose size is not passed in an argument of its
// own by value.
CAMSDK_FN OLK_LoadLookupTable(void* handle, uint16_t* identifier, uint16_t* packet, uint16_t* word, uint16_t* length,
                              uint8_t* data) {
  return camsdk::LoadLookupTable(handle, identifier, packet, word, length, data);
}

// multipliers is an array passed without a size, so the caller has to provide as many words as
// camsdk::GetBayerMultiplier fills.
CAMSDK_FN OLK_GetBayerMultiplier(void* handle, uint16_t* mode, uint16_t* multipliers) {
  return camsdk::GetBayerMultiplier(handle, mode, multipliers);
}

CAMSDK_FN OLK_SetBayerMultiplier(void* handle, uint16_t mode, uint16_t* multipliers) {
  return camsdk::SetBayerMultiplier(handle, mode, multipliers);
}

// Returns floating-point numbers, unlike the integer calls around it. No size is passed here
// either, so the array has to be large enough for the whole matrix.
CAMSDK_FN OLK_GetColorCorrectionMatrix(void* handle, double* matrix) {
  return camsdk::GetColorCorrectionMatrix(handle, matrix);
}

CAMSDK_FN OLK_GetIntensifiedGatingMode(void* handle, uint16_t* mode, uint16_t* reserved) {
  return RunCommand(rows::kGetIntensifiedGatingMode, handle, {Out(mode), Out(reserved)});
}

// The last argument is ignored and only mode is sent, whereas the getter does return a reserved
// word.
CAMSDK_FN OLK_SetIntensifiedGatingMode(void* handle, uint16_t mode, uint16_t) {
  return RunCommand(rows::kSetIntensifiedGatingMode, handle, {In(mode)});
}

// Five values come back from one command: two of the pointers are for 16-bit words, voltage and
// reserved1, and the other three for 32-bit ones.
CAMSDK_FN OLK_GetIntensifiedMCP(void* handle, uint16_t* voltage, uint16_t* reserved1, uint32_t* decay,
                                uint32_t* reserved2, uint32_t* reserved3) {
  return RunCommand(rows::kGetIntensifiedMCP, handle,
                    {Out(voltage), Out(reserved1), Out(decay), Out(reserved2), Out(reserved3)});
}

// Has a flags word that the getter does not return, so the positions differ: reserved1 is the
// second value read but the third value set, and decay moves from third to fourth. Values read
// from the getter must be matched by name and not by position.
CAMSDK_FN OLK_SetIntensifiedMCP(void* handle, uint16_t voltage, uint16_t flags, uint16_t reserved1, uint32_t decay,
                                uint32_t reserved2, uint32_t reserved3) {
  return RunCommand(rows::kSetIntensifiedMCP, handle,
                    {In(voltage), In(flags), In(reserved1), In(decay), In(reserved2), In(reserved3)});
}

CAMSDK_FN OLK_GetSensorStruct(void* handle, camsdk::strSensor* sensor) {
  return camsdk::GetSensorStruct(handle, sensor);
}

// The structure comes by a non-const pointer, so the called function may change it.
CAMSDK_FN OLK_SetSensorStruct(void* handle, camsdk::strSensor* sensor) {
  return camsdk::SetSensorStruct(handle, sensor);
}

// The pair for the actual size comes before the pair for the maximum size, and all four are 16-bit
// pointers, so a mix-up between the pairs would compile.
CAMSDK_FN OLK_GetSizes(void* handle, uint16_t* xAct, uint16_t* yAct, uint16_t* xMax, uint16_t* yMax) {
  return camsdk::GetSizes(handle, xAct, yAct, xMax, yMax);
}

CAMSDK_FN OLK_GetSensorDarkOffset(void* handle, uint16_t* offset) {
  return camsdk::GetSensorDarkOffset(handle, offset);
}
