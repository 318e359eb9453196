// The camera's hot-pixel lists, read and written in packets of 64
// coordinate pairs; a pair without a coordinate is 0xFFFF, 0xFFFF.
//
// Runs on the caller's thread, like every camera function.
#pragma once

#include <cstdint>

#include "frame/command_row.h"

namespace camsdk {

constexpr uint16_t kHotPixelsPerPacket = 64;
constexpr uint16_t kNoHotPixel = 0xFFFF;

// n entries of x and y (both or neither) receive the list; valid and maximum
// are the camera's counts.
uint32_t ReadHotPixelList(const void* handle, uint16_t list, uint16_t n, uint16_t* valid, uint16_t* maximum,
                          uint16_t* x, uint16_t* y);
uint32_t WriteHotPixelList(const void* handle, uint16_t list, uint16_t count, const uint16_t* x, const uint16_t* y);

// Hooks of the rows.
uint32_t HotPixelPacketPrepare(Call& call);
uint32_t HotPixelPacketTail(Call& call);

}  // namespace camsdk
