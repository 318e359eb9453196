// The sensor functions' own steps: the ROI with its limits and the soft-ROI
// widening, the binning and its mode bits, the ADC operation's soft-ROI
// re-apply, the cooling setpoints, the lookup tables, the Bayer multipliers,
// the colour-correction matrix, the intensifier's limits and the sensor's
// dark offset. The rows (rows/sensor_rows.cpp) call the hooks; the exports
// call the functions.
//
// Decisions where the camera's description could make a step divide by
// zero: a ROI step of 0 and a cached binning of 0 count as 1.
//
// Runs on the caller's thread, like every camera function.
#pragma once

#include <cstdint>

#include "frame/command_row.h"

namespace camsdk {

struct strSensor;

// The caller of OLK_GetROI asks for the camera ROI even while the soft ROI is
// on when its four outputs all hold this value on entry.
constexpr uint16_t kCameraRoiRequest = 0xFFFF;
// The most data bytes one LOAD_LOOKUPTABLE carries; a longer length is refused.
constexpr uint16_t kLookupTablePacketBytes = 256;
// The setpoints of one GET_COOLING_SETPOINTS block.
constexpr uint16_t kCoolingSetpointsBlock = 10;
// The records of a GET_LOOKUPTABLE_INFO answer, which bound the camera's count.
constexpr uint16_t kLookupTableRecords = 10;

// Whether the camera has cooling: a default setpoint, a setpoint range, or
// the setpoint list.
bool CoolingPresent(const strCamera& camera);

uint32_t GetROI(const void* handle, uint16_t* x0, uint16_t* y0, uint16_t* x1, uint16_t* y1);
uint32_t SetROI(const void* handle, uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1);
uint32_t GetBinning(const void* handle, uint16_t* horizontal, uint16_t* vertical);
uint32_t SetADCOperation(const void* handle, uint16_t operation);
// count: in the capacity of setpoints, out the number the camera has.
uint32_t GetCoolingSetpoints(const void* handle, uint16_t block, uint16_t* count, int16_t* setpoints);
uint32_t GetLookupTableInfo(const void* handle, uint16_t number, uint16_t* count, char* description,
                            uint16_t descriptionSize, uint16_t* identifier, uint8_t* inputWidth, uint8_t* outputWidth,
                            uint16_t* format);
uint32_t GetActiveLookupTable(const void* handle, uint16_t* identifier, uint16_t* parameter);
uint32_t SetActiveLookupTable(const void* handle, uint16_t* identifier, uint16_t* parameter);
uint32_t LoadLookupTable(const void* handle, uint16_t* identifier, uint16_t* packet, uint16_t* word, uint16_t* length,
                         const uint8_t* data);
uint32_t GetBayerMultiplier(const void* handle, uint16_t* mode, uint16_t* multipliers);
uint32_t SetBayerMultiplier(const void* handle, uint16_t mode, const uint16_t* multipliers);
uint32_t GetColorCorrectionMatrix(const void* handle, double* matrix);
uint32_t GetSensorDarkOffset(const void* handle, uint16_t* offset);
// strSensor as a whole (wSize 552, 1872 or 8000): the descriptions, the
// signal descriptors (full size only) and the settings read in their order;
// the settings applied with their setters in their order.
uint32_t GetSensorStruct(const void* handle, strSensor* sensor);
uint32_t SetSensorStruct(const void* handle, const strSensor* sensor);
// The size of the images now (the active segment's while it holds images,
// else the current ROI; double images twice as high) and at most.
uint32_t GetSizes(const void* handle, uint16_t* xAct, uint16_t* yAct, uint16_t* xMax, uint16_t* yMax);

// Hooks of the rows.
uint32_t GetRoiTail(Call& call);
uint32_t SetRoiPrepare(Call& call);
uint32_t SetRoiTail(Call& call);
uint32_t GetBinningTail(Call& call);
uint32_t GetBinningFailed(Call& call, uint32_t error);
uint32_t SetBinningPrepare(Call& call);
uint32_t SetAdcOperationTail(Call& call);
uint32_t CoolingSetpointsTail(Call& call);
uint32_t LookupTableInfoTail(Call& call);
uint32_t WriteBackAnswerWords(Call& call);
uint32_t LoadLookupTablePrepare(Call& call);
uint32_t BayerMultipliersTail(Call& call);
uint32_t SetBayerMultiplierPrepare(Call& call);
uint32_t ColorCorrectionMatrixTail(Call& call);
uint32_t SetIntensifiedMcpPrepare(Call& call);

}  // namespace camsdk
