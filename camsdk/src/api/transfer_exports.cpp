// Exports: the interface and transfer functions.
#define CAMSDK_EXPORT __attribute__((visibility("default")))
#include "camsdk/camera_api.h"
#include "transfer/image_parameters.h"
#include "transfer/transfer.h"

// The length is unsigned here but signed in the transfer parameter calls below, so a negative
// value passed by mistake arrives as a very large one.
CAMSDK_FN OLK_SetTimeouts(void* handle, void* record, uint32_t length) {
  return camsdk::SetTimeouts(handle, record, length);
}

// The record is untyped at this boundary, so length is the one hint about its size that travels
// with it; it must describe the memory really behind record.
CAMSDK_FN OLK_GetTransferParameter(void* handle, void* record, int32_t length) {
  return camsdk::GetTransferParameter(handle, record, length);
}

CAMSDK_FN OLK_SetTransferParameter(void* handle, void* record, int32_t length) {
  return camsdk::SetTransferParameter(handle, record, length);
}

CAMSDK_FN OLK_SetTransferParametersAuto(void* handle, void* record, int32_t length) {
  return camsdk::SetTransferParametersAuto(handle, record, length);
}

CAMSDK_FN OLK_CheckDeviceAvailability(void* handle, uint16_t number) {
  return camsdk::CheckDeviceAvailability(handle, number);
}

CAMSDK_FN OLK_GetDeviceStatus(void* handle, uint16_t number, uint32_t* status, uint16_t length) {
  return camsdk::GetDeviceStatus(handle, number, status, length);
}

// Each pointer receives one byte of the address, so four separate variables are needed.
CAMSDK_FN OLK_GetGigEIPAddress(void* handle, uint8_t* a, uint8_t* b, uint8_t* c, uint8_t* d) {
  return camsdk::GetGigEIPAddress(handle, a, b, c, d);
}

// Note the order: flags come before the four address bytes, which go in by value.
CAMSDK_FN OLK_SetGigEIPAddress(void* handle, uint32_t flags, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return camsdk::SetGigEIPAddress(handle, flags, a, b, c, d);
}

// The trailing pointer and length are unnamed and dropped; x, y and flags are what reaches the
// callee.
CAMSDK_FN OLK_SetImageParameters(void* handle, uint16_t x, uint16_t y, uint32_t flags, void*, int32_t) {
  return camsdk::SetImageParameters(handle, x, y, flags);
}

CAMSDK_FN OLK_CamLinkSetImageParameters(void* handle, uint16_t x, uint16_t y) {
  return camsdk::CamLinkSetImageParameters(handle, x, y);
}

// The mode structure is typed here, yet its length is still passed along with it.
CAMSDK_FN OLK_GetImageTransferMode(void* handle, gige2::ImageTransferMode* mode, int32_t length) {
  return camsdk::GetImageTransferMode(handle, mode, length);
}

CAMSDK_FN OLK_SetImageTransferMode(void* handle, gige2::ImageTransferMode* mode, int32_t length) {
  return camsdk::SetImageTransferMode(handle, mode, length);
}
