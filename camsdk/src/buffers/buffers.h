// The image buffers of a camera (strOLKBuf records in strAPIManager): their
// allocation in SDK page memory or caller memory, queueing through the
// interface library's Set_Image_Buffer, status, waiting and release.
//
// Decisions: a request is queued only when the buffer takes its request size
// (else the buffer-size code, nothing queued); a freed number cannot be
// queued; pointers are checked for null only (caller memory of the given size
// is the caller's promise).
//
// The records are written on the application's thread; the interface
// library's image thread writes dwStatusDrv before it sets the event, and the
// SDK reads that word only after it found the event set.
#pragma once

#include <cstdint>

#include "camsdk/camera_structs.h"
#include "os/kernel.h"

namespace camsdk {

struct strCamera;

constexpr int kBufferNumbers = 16;

// dwStatusDll bits.
constexpr uint32_t kBufAllocated = 0x80000000u;
constexpr uint32_t kBufSdkEvent = 0x40000000u;
constexpr uint32_t kBufCallerMemory = 0x20000000u;
constexpr uint32_t kBufEventSet = 0x00008000u;
// OLK_Buflist dwStatusDll: in, reset the event of a finished buffer; out, done so.
constexpr uint32_t kBufResetEventRequest = 0x10000000u;
constexpr uint32_t kBufEventWasReset = 0x00004000u;


uint32_t AllocateBuffer(const void* handle, int16_t* number, uint32_t size, void** buffer, os::Handle* event);
uint32_t FreeBuffer(const void* handle, int16_t number);
uint32_t GetBuffer(const void* handle, int16_t number, void** buffer, os::Handle* event);
uint32_t GetBufferStatus(const void* handle, int16_t number, uint32_t* statusDll, uint32_t* statusDrv);
uint32_t AddBuffer(const void* handle, uint32_t first, uint32_t last, int16_t number);
uint32_t AddBufferEx(const void* handle, uint32_t first, uint32_t last, int16_t number, uint16_t xRes, uint16_t yRes,
                     uint16_t bitPerPixel);
uint32_t AddBufferExtern(const void* handle, os::Handle event, uint16_t segment, uint32_t first, uint32_t last,
                         uint32_t mode, void* buffer, uint32_t size, uint32_t* status);
uint32_t CancelImages(const void* handle);
uint32_t RemoveBuffer(const void* handle);
uint32_t GetPendingBuffer(const void* handle, uint32_t* count);
uint32_t WaitforBuffer(const void* handle, int32_t count, OLK_Buflist* list, uint32_t timeoutMs);

// The close's clean-up of a camera that still has buffers allocated: the
// warning line (with result), its numbers freed while the buffer list holds
// addresses. Returns the close's result (the "still allocated" warning when
// it was 0).
uint32_t FreeBuffersAtClose(strCamera& camera, uint32_t result);

}  // namespace camsdk
