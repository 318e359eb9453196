// The interface and transfer functions: the interface library's time-outs
// and transfer parameters, and the presence check of a camera. They call a
// bound function of the interface library directly (the interface-call form
// of frame/frame.h) and write their own result lines.
//
// Decision: a transfer-parameter record longer than kMaxTransferParameterBytes
// is refused before anything is allocated or copied.
//
// Runs on the caller's thread, like every camera function.
#pragma once

#include <cstdint>

#include "common/interface_api.h"

namespace camsdk {

struct strCamera;

// The longest transfer-parameter record the SDK passes on.
constexpr uint32_t kMaxTransferParameterBytes = 1024;
// The cached part of the last record read or written (dwTransferParam).
constexpr uint32_t kCachedTransferParameterBytes = 20;

uint32_t SetTimeouts(const void* handle, const void* record, uint32_t length);
uint32_t GetTransferParameter(const void* handle, void* record, int32_t length);
uint32_t SetTransferParameter(const void* handle, const void* record, int32_t length);
// record (may be null) receives the parameters chosen for the Camera Link
// family when its length is 20.
uint32_t SetTransferParametersAuto(const void* handle, void* record, int32_t length);
uint32_t CheckDeviceAvailability(const void* handle, uint16_t number);
uint32_t GetDeviceStatus(const void* handle, uint16_t number, uint32_t* status, uint16_t length);
// The persistent IP address of a GigE camera (taken at its next reboot);
// flags bit 0 skips the confirmation box.
uint32_t GetGigEIPAddress(const void* handle, uint8_t* a, uint8_t* b, uint8_t* c, uint8_t* d);
uint32_t SetGigEIPAddress(const void* handle, uint32_t flags, uint8_t a, uint8_t b, uint8_t c, uint8_t d);

}  // namespace camsdk
