// Exports: the storage functions.
#define CAMSDK_EXPORT __attribute__((visibility("default")))
#include "camsdk/camera_api.h"
#include "frame/frame.h"
#include "rows/rows.h"
#include "storage/storage_struct.h"

using camsdk::In;
using camsdk::InOut;
using camsdk::Out;
using camsdk::RunCommand;
namespace rows = camsdk::rows;

CAMSDK_FN OLK_GetCameraRamSize(void* handle, uint32_t* ramSize, uint16_t* pageSize) {
  return RunCommand(rows::kGetCameraRamSize, handle, {Out(ramSize), Out(pageSize)});
}

// The count of 4 means that sizes must point to room for four 32-bit values, 16 bytes in all; a
// pointer to a single variable would be overrun.
CAMSDK_FN OLK_GetCameraRamSegmentSize(void* handle, uint32_t* sizes) {
  return RunCommand(rows::kGetCameraRamSegmentSize, handle, {Out(sizes, 4)});
}

// Unlike the getter, no element count is given here: the array goes in as an in-out pointer with 0
// beside it.
CAMSDK_FN OLK_SetCameraRamSegmentSize(void* handle, uint32_t* sizes) {
  return RunCommand(rows::kSetCameraRamSegmentSize, handle, {InOut(sizes, 0)});
}

CAMSDK_FN OLK_ClearRamSegment(void* handle) { return RunCommand(rows::kClearRamSegment, handle, {}); }

CAMSDK_FN OLK_GetActiveRamSegment(void* handle, uint16_t* segment) {
  return RunCommand(rows::kGetActiveRamSegment, handle, {Out(segment)});
}

CAMSDK_FN OLK_SetActiveRamSegment(void* handle, uint16_t segment) {
  return RunCommand(rows::kSetActiveRamSegment, handle, {In(segment)});
}

CAMSDK_FN OLK_GetMaxNumberOfImagesInSegment(void* handle, uint32_t* maximum) {
  return RunCommand(rows::kGetMaxNumberOfImagesInSegment, handle, {Out(maximum)});
}

// The caller's count sets how many elements of reserved the command may fill, so it must not
// exceed the real length of that array.
CAMSDK_FN OLK_GetCompressionMode(void* handle, uint16_t* mode, uint32_t* reserved, uint16_t count) {
  return RunCommand(rows::kGetCompressionMode, handle, {Out(mode), Out(reserved, count)});
}

// The trailing count is unnamed and not passed on, so whatever the caller gives there has no
// effect; reserved itself still goes in as an in-out pointer.
CAMSDK_FN OLK_SetCompressionMode(void* handle, uint16_t mode, uint32_t* reserved, uint16_t) {
  return RunCommand(rows::kSetCompressionMode, handle, {In(mode), InOut(reserved, 0)});
}

CAMSDK_FN OLK_GetStorageStruct(void* handle, camsdk::strStorage* storage) {
  return camsdk::GetStorageStruct(handle, storage);
}

CAMSDK_FN OLK_SetStorageStruct(void* handle, camsdk::strStorage* storage) {
  return camsdk::SetStorageStruct(handle, storage);
}
