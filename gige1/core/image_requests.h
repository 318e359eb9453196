// The request side of the image path: Set_Image_Buffer queues one request
// for the image wait thread, Get_Image_Queued requests a run of images into
// slices of one buffer and waits for them, Get_Pending_Buffer counts,
// Cancel_Images ends every request of the camera.
//
// Called on the callers' threads while the camera's threads run; the
// queues have their own locks, the counts and flags are plain fields
// written from both sides. Until a request's event is set, its buffer,
// event and status word are written only by the library.
#pragma once

#include <cstdint>

#include "common/interface_api.h"
#include "drv_entry.h"

namespace gige1 {

constexpr uint32_t kMaxPendingRequests = 29;
constexpr uint32_t kErrTooManyRequests = 0x80322020;

uint32_t SetImageBuffer(gige2::CameraHandle handle, uintptr_t event, int32_t segment, int32_t first, int32_t last,
                        int32_t mode, void* buffer, uint32_t size, uint32_t* status);
uint32_t GetImageQueued(gige2::CameraHandle handle, uint32_t timeoutMs, int32_t segment, int32_t first, int32_t last,
                        int32_t mode, void* buffer, uint32_t length);
uint32_t GetPendingBuffer(gige2::CameraHandle handle, uint32_t* count);
uint32_t CancelImages(gige2::CameraHandle handle);

// Empties both queues: each request's status word gets 0x80322010, then its
// event is set. 0.
uint32_t DLL_SUPPORT_CancelImageBufEntries(DrvEntry* entry);

// The cancel flag, shared with the image wait thread.
bool CancelUnderWay(DrvEntry* entry);
void SetCancelFlag(DrvEntry* entry, bool on);

}  // namespace gige1
