// What the camera is: its type answer, its boards and firmware devices
// (cached in strCamType), the general block with health and temperatures,
// and the firmware information of one block of ten devices.
//
// Every function writes a caller's structure only as far as its wSize
// reaches; counts from the camera are bounded by the ten records of an
// answer.
#pragma once

#include <cstdint>

namespace camsdk {

struct strCamType;
struct strCamera;
struct strFirmwareInfo;
struct strGeneral;

// The six fields of a GET_CAMERA_TYPE answer into the cache.
void StoreCameraTypeAnswer(strCamType& type, const uint8_t* answer);

// Type, boards (one log entry) and firmware block 0 (one log entry; the
// further blocks only logged) into the cache and then into *type (wSize 3 up
// to the cached wSize).
uint32_t GetCameraType(const void* handle, strCamType* type);

// Health words and temperatures, then the inner strCamType as
// OLK_GetCameraType; an inner wSize out of range gives 0x800A3001.
uint32_t GetGeneral(const void* handle, strGeneral* general);

// The devices of block (ten per block) and the camera's count of all
// devices; the 642-byte block cleared first.
uint32_t GetFirmwareInfo(const void* handle, uint16_t block, strFirmwareInfo* info);

}  // namespace camsdk
