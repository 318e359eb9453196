// The camera's image memory: a movable memory block (imageMemoryHandle),
// kept locked at imageMemory, of imageMemorySize bytes. Owner process only.
#pragma once

#include <cstdint>

#include "device/device_table.h"

namespace gev {

// Replaces any old block by a zeroed one of bytes; 0xC007 on failure (the
// record then holds no block).
uint16_t AllocateImageMemory(DeviceRecord& rec, uint32_t bytes);
// Resizes the block (growth zero-filled; a new block when there is none);
// on failure 0xC007 and the old block, pointer and size stay as they were.
uint16_t ResizeImageMemory(DeviceRecord& rec, uint32_t bytes);
// Unlocks and frees the block.
void FreeImageMemory(DeviceRecord& rec);

}  // namespace gev
