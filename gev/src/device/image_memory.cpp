// The camera's image memory.
#include "device/image_memory.h"

#include "os/memory.h"

namespace gev {

// Keeps a camera's image memory in one movable block that stays locked between calls, so the
// record's pointer can be used directly. Allocation frees the old block before it asks for the new
// one, and resizing turns into allocation when the record holds no handle.
uint16_t AllocateImageMemory(DeviceRecord& rec, uint32_t bytes) {
  FreeImageMemory(rec);
  const os::Handle block = os::GlobalAlloc(os::kMemMoveable | os::kMemZeroInit, bytes);
  void* data = block ? os::GlobalLock(block) : nullptr;
  if (!data) {
    if (block) os::GlobalFree(block);
    return GEV_ERR_MEMORY;
  }
  rec.imageMemoryHandle = block;
  rec.imageMemory = data;
  rec.imageMemorySize = bytes;
  return 0;
}

uint16_t ResizeImageMemory(DeviceRecord& rec, uint32_t bytes) {
  if (!rec.imageMemoryHandle) return AllocateImageMemory(rec, bytes);
  // Unlocked so that the reallocation is free to move the block. From here until the new lock
  // below, imageMemory may point to the old place.
  os::GlobalUnlock(rec.imageMemoryHandle);
  const os::Handle resized = os::GlobalReAlloc(rec.imageMemoryHandle, bytes, os::kMemMoveable | os::kMemZeroInit);
  // On failure the old block is still valid: lock it again where it was.
  const os::Handle block = resized ? resized : rec.imageMemoryHandle;
  void* data = os::GlobalLock(block);
  rec.imageMemoryHandle = block;
  rec.imageMemory = data;
  if (!resized || !data) return GEV_ERR_MEMORY;
  rec.imageMemorySize = bytes;
  return 0;
}

void FreeImageMemory(DeviceRecord& rec) {
  if (rec.imageMemoryHandle) {
    os::GlobalUnlock(rec.imageMemoryHandle);
    os::GlobalFree(rec.imageMemoryHandle);
  }
  rec.imageMemoryHandle = os::kNoHandle;
  rec.imageMemory = nullptr;
}

}  // namespace gev
