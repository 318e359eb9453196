// Exports: the image buffers, the image wait and the image reads, metadata,
// soft ROI and management data.
#define CAMSDK_EXPORT __attribute__((visibility("default")))
#include "buffers/buffers.h"
#include "buffers/image_read.h"
#include "camsdk/camera_api.h"
#include "image/soft_roi.h"

// Forwards the C calls for image buffers, image transfer and metadata to functions in the camsdk
// namespace and returns their result unchanged. The handle and the other arguments go on without a
// check at this level, so null pointers and odd numbers are left to the called function. Two small
// adaptations happen on the way: typed buffer pointers are cast to void**, and arguments that have
// no use further down are left unnamed and dropped.
CAMSDK_FN OLK_AllocateBuffer(void* handle, int16_t* number, uint32_t size, uint16_t** buffer, os::Handle* event) {
  return camsdk::AllocateBuffer(handle, number, size, reinterpret_cast<void**>(buffer), event);
}

CAMSDK_FN OLK_FreeBuffer(void* handle, int16_t number) { return camsdk::FreeBuffer(handle, number); }

// The cast reinterprets the address of the caller's own pointer variable, with no temporary in
// between, so whatever is stored through it lands directly in that variable.
CAMSDK_FN OLK_GetBuffer(void* handle, int16_t number, uint16_t** buffer, os::Handle* event) {
  return camsdk::GetBuffer(handle, number, reinterpret_cast<void**>(buffer), event);
}

CAMSDK_FN OLK_GetBufferStatus(void* handle, int16_t number, uint32_t* statusDll, uint32_t* statusDrv) {
  return camsdk::GetBufferStatus(handle, number, statusDll, statusDrv);
}

CAMSDK_FN OLK_AddBuffer(void* handle, uint32_t first, uint32_t last, int16_t number) {
  return camsdk::AddBuffer(handle, first, last, number);
}

// Here the caller states the resolution and the bits per pixel along with the image range;
// OLK_AddBuffer has no arguments for them.
CAMSDK_FN OLK_AddBufferEx(void* handle, uint32_t first, uint32_t last, int16_t number, uint16_t xRes, uint16_t yRes,
                          uint16_t bitPerPixel) {
  return camsdk::AddBufferEx(handle, first, last, number, xRes, yRes, bitPerPixel);
}

CAMSDK_FN OLK_AddBufferExtern(void* handle, os::Handle event, uint16_t segment, uint32_t first, uint32_t last,
                              uint32_t mode, void* buffer, uint32_t size, uint32_t* status) {
  return camsdk::AddBufferExtern(handle, event, segment, first, last, mode, buffer, size, status);
}

CAMSDK_FN OLK_CancelImages(void* handle) { return camsdk::CancelImages(handle); }

CAMSDK_FN OLK_RemoveBuffer(void* handle) { return camsdk::RemoveBuffer(handle); }

CAMSDK_FN OLK_GetPendingBuffer(void* handle, uint32_t* count) { return camsdk::GetPendingBuffer(handle, count); }

// count is signed and goes on as given, so a zero or negative value reaches camsdk::WaitforBuffer
// too.
CAMSDK_FN OLK_WaitforBuffer(void* handle, int32_t count, camsdk::OLK_Buflist* list, uint32_t timeoutMs) {
  return camsdk::WaitforBuffer(handle, count, list, timeoutMs);
}

CAMSDK_FN OLK_GetImage(void* handle, uint16_t segment, uint32_t first, uint32_t last, int16_t number) {
  return camsdk::GetImage(handle, segment, first, last, number);
}

CAMSDK_FN OLK_GetImageEx(void* handle, uint16_t segment, uint32_t first, uint32_t last, int16_t number, uint16_t xRes,
                         uint16_t yRes, uint16_t bitPerPixel) {
  return camsdk::GetImageEx(handle, segment, first, last, number, xRes, yRes, bitPerPixel);
}

// The two unnamed numbers keep their place in the exported signature, but their values have no
// effect.
CAMSDK_FN OLK_GetMetaData(void* handle, int16_t number, void* metaData, uint32_t, uint32_t) {
  return camsdk::GetMetaData(handle, number, metaData);
}

CAMSDK_FN OLK_GetMetaDataExtern(void* handle, void* block, void* metaData, uint32_t, uint32_t) {
  return camsdk::GetMetaDataExtern(handle, block, metaData);
}

// Of the arguments after the handle, flags alone is passed on; the unnamed pointer is neither read
// nor written.
CAMSDK_FN OLK_EnableSoftROI(void* handle, uint16_t flags, void*, uint32_t) {
  return camsdk::EnableSoftROI(handle, flags);
}

CAMSDK_FN OLK_GetAPIManagement(void* handle, uint16_t* flags, camsdk::strAPIManager* manager) {
  return camsdk::GetAPIManagement(handle, flags, manager);
}
