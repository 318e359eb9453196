// The structure functions of strStorage: the storage getters and setters run
// in a fixed order over a caller's structure, through StructureSteps
// (frame/structure_steps.h): every read and write stays within the caller's
// wSize, and a member the camera does not know counts as success.
#pragma once

#include <cstdint>

namespace camsdk {

struct strStorage;

// RAM and page size, the four segment sizes and the active segment (the
// compression mode is not read).
uint32_t GetStorageStruct(const void* handle, strStorage* storage);
// The four segment sizes, then the active segment; the cache takes the
// camera's answers.
uint32_t SetStorageStruct(const void* handle, const strStorage* storage);

}  // namespace camsdk
