/*
 * Queues image requests, wakes the camera's threads through events and ends the requests again on
 * cancel. SetImageBuffer puts a copy of each request into both queues of the entry and signals the
 * threads; the caller then waits for its own event and reads its status word. GetImageQueued is
 * built on it, keeping one or two requests outstanding until a run of images is done. CancelImages
 * stops the transfer, drains the queues and returns events, ring state and counts to idle, and
 * GetImageQueued relies on it to end its own requests after a failure.
 */
#include "image_requests.h"

#include <atomic>

#include "driver_interface.h"
#include "image_queue.h"
#include "library_log.h"
#include "library_state.h"
#include "os/time.h"
#include "telegram_wrappers.h"

namespace gige1 {

namespace {

using gige2::kErrBadArgument;
using gige2::kErrDeviceNotAvailable;

constexpr uint32_t kAwakeWaitMs = 20;
constexpr uint32_t kFailedDrvWaitMs = 200;
// With the driver present but neither awaited event arriving, the fixed waits of a cancel add up
// to 200 + 400 + 300 (inside DRIVER_CancelImage) + 200 + 200 = 1300 ms.
constexpr uint32_t kCancelSettleMs = 400;
constexpr uint32_t kIdleWaitMs = 200;
constexpr uint32_t kCountersSettleMs = 200;

// The entry of a request export: a null handle logs "<function>: Get device
// failure".
DrvEntry* RequestEntry(const char* function, gige2::CameraHandle handle, uint32_t* error) {
  if (!handle) {
    WriteLogLine(kLogError, kNoCamera, "%s: Get device failure", function);
    *error = kErrDeviceNotAvailable;
    return nullptr;
  }
  return EntryForExport(function, handle, error);
}

// Gives 0 when the camera has no shared record, so callers must test the handle before waiting on
// it; Reset does that itself.
os::Handle DriverEventOf(const DrvEntry& e, DriverEvent event) {
  const SharedDevRecord* record = OwnRecord(e.dwDeviceNum);
  return record ? static_cast<os::Handle>(record->driverEvents[event]) : 0;
}

void Reset(os::Handle h) {
  if (h) os::ResetEvent(h);
}

void ResetRings(DrvEntry& e) {
  for (os::Handle h : e.requestEvents) Reset(h);
  for (os::Handle h : e.completionEvents) Reset(h);
}

// Both callers clear the ring events first, so the threads woken here find no old ring signal.
void WakeMaxSpeedThreads(DrvEntry& e) {
  if (e.hdlMaxSpeedRequest) os::SetEvent(e.hdlMaxSpeedRequest);
  if (e.hdlMaxSpeedWait) os::SetEvent(e.hdlMaxSpeedWait);
}

// Drains one queue, failing each request as cancelled.
void CancelQueue(SbQueue& queue, const DrvEntry& e) {
  while (!queue.empty()) {
    const BufferEntry request = queue.front();
    WriteLogLine(kLogImageRequest, LogId(&e), "DLL_SUPPORT_CancelImageBufEntries: Image canceled %p.",
                 reinterpret_cast<void*>(request.event));
    // Written before the event is set, because the waiting caller may read it as soon as it wakes.
    if (request.status) *request.status = gige2::kErrCancelled;
    if (request.event) os::SetEvent(request.event);
    (void)queue.pop();
  }
}

// One slot of Get_Image_Queued: its event, status word and whether a
// request of it is outstanding.
struct QueuedSlot {
  os::Handle event = 0;
  // The library writes here through a pointer, so the slot must outlive its request.
  uint32_t status = 0;
  bool busy = false;
};

}  // namespace

bool CancelUnderWay(DrvEntry* entry) { return std::atomic_ref<uint32_t>(entry->cancelFlag).load() != 0; }
void SetCancelFlag(DrvEntry* entry, bool on) { std::atomic_ref<uint32_t>(entry->cancelFlag).store(on ? 1 : 0); }

uint32_t SetImageBuffer(gige2::CameraHandle handle, uintptr_t event, int32_t segment, int32_t first, int32_t last,
                        int32_t mode, void* buffer, uint32_t size, uint32_t* status) {
  // Compared as unsigned: a first of -1 becomes 0xFFFFFFFF and is refused with a last of 5.
  const uint32_t f = static_cast<uint32_t>(first), l = static_cast<uint32_t>(last);
  if (!event) {
    WriteLogLine(kLogError, kNoCamera, "Set_Image_Buffer: Wrong Handle for hEvent");
    return kErrBadArgument;
  }
  if (f > l) {
    WriteLogLine(kLogError, kNoCamera, "Set_Image_Buffer: Wrong values start must be smaller then end");
    return kErrBadArgument;
  }
  // Only a range that starts at 0 may have a different end: (0, 0), (0, 5) and (5, 5) pass, (3, 5)
  // fails.
  if (f != 0 && l != f) {
    WriteLogLine(kLogError, kNoCamera, "Set_Image_Buffer: Wrong values start must be equal to end");
    return kErrBadArgument;
  }
  // The thread writes into both: a request without them cannot be served.
  if (!buffer || !status) {
    WriteLogLine(kLogError, kNoCamera, "Set_Image_Buffer: Wrong buffer or status pointer");
    return kErrBadArgument;
  }
  uint32_t error = 0;
  DrvEntry* e = RequestEntry("Set_Image_Buffer", handle, &error);
  if (!e) return error;
  // With 28 pending, 28 + 1 is not above 29 and the request is taken; with 29 it is refused before
  // any count or queue changes.
  if (e->dwPendBuf + 1 > kMaxPendingRequests) {
    WriteLogLine(kLogError, LogId(e), "Set_Image_Buffer: Max. buffer Entries are %d", kMaxPendingRequests + 1);
    return kErrTooManyRequests;
  }
  // Counted before the push, so the request is already in the counts when a camera thread can
  // first see it.
  ++e->dwPendBuf;
  if (e->bMaxSpeed) ++e->dwPendBufMaxSpeed;
  const BufferEntry request{static_cast<os::Handle>(event), static_cast<uint32_t>(segment), f, l,
                            static_cast<uint32_t>(mode) & 0xFF, buffer, size, status};
  *status = 0;
  (void)BufferQueue(e).push(request);
  (void)BufferQueueMax(e).push(request);
  WriteLogLine(kLogParameters, LogId(e),
               "Set_Image_Buffer: Pending Buffer Event %d: 0x%p, PenMax: %d, Pen: %d (%d, %d), Delay: %d, Len: %d",
               static_cast<int>(e->dwDeviceNum), reinterpret_cast<void*>(event), static_cast<int>(e->dwPendBufMaxSpeed),
               static_cast<int>(e->dwPendBuf), first, last, static_cast<int>(e->transfer.packetDelay),
               static_cast<int>(size));
  os::ResetEvent(request.event);
  os::SetEvent(e->hdlBufferQueued);
  if (e->bMaxSpeed) {
    // The two events of the current ring slot are signalled before the index moves on; after slot
    // 7 it returns to 0.
    os::SetEvent(e->requestEvents[e->ringIndex]);
    os::SetEvent(e->completionEvents[e->ringIndex]);
    e->ringIndex = static_cast<uint8_t>((e->ringIndex + 1) % 8);
    ++e->maxSpeedOutstanding;
    WriteLogLine(kLogParameters, LogId(e), "Set_Image_Buffer: Start Max-Speed-Threads Idx: %d, Num:%d", e->ringIndex.load(),
                 e->maxSpeedOutstanding.load());
  }
  // Gives the wait thread a chance to run, then waits up to 20 ms for its sign of life. A timeout
  // is only logged: the request stays queued and the result is still 0.
  os::Sleep(0);
  if (os::WaitForSingleObject(e->hdlWaitThreadAwake, kAwakeWaitMs) == os::kWaitTimeout)
    WriteLogLine(kLogParameters, LogId(e), "Set_Image_Buffer: Wait Timeout in Wait_For_Image - Thread!");
  return 0;
}

uint32_t GetImageQueued(gige2::CameraHandle handle, uint32_t timeoutMs, int32_t segment, int32_t first, int32_t last,
                        int32_t mode, void* buffer, uint32_t length) {
  const uint32_t f = static_cast<uint32_t>(first), l = static_cast<uint32_t>(last);
  if (f > l) {
    WriteLogLine(kLogError, kNoCamera, "Get_Image_Queued: Wrong values start must be smaller then end");
    return kErrDeviceNotAvailable;
  }
  uint32_t error = 0;
  DrvEntry* e = RequestEntry("Get_Image_Queued", handle, &error);
  if (!e) return error;
  // The timeout bounds each wait for the next image to end, not the whole run.
  if (timeoutMs == 0) timeoutMs = 2 * e->dwImageTimeout;
  // Computed in 64 bits, since the range 0 to 0xFFFFFFFF holds 2^32 images, which would wrap to a
  // divisor of 0. For images 1 to 4 and a length of 1000000, n is 4 and each slice 250000 bytes; a
  // length below n gives slice 0 and is refused.
  const uint64_t n = uint64_t{l} - f + 1;
  const uint32_t slice = static_cast<uint32_t>(length / n);
  if (slice == 0 || !buffer) {
    WriteLogLine(kLogError, LogId(e), "Get_Image_Queued: wrong parameter len is %d must be greater than %d",
                 static_cast<int>(length), 0);
    return kErrBadArgument;
  }
  const uintptr_t id = LogId(e);
  static const char kRule[] = " __________________________________________________________________ ";
  WriteLogLine(kLogParameters, id, "%s", kRule);
  WriteLogLine(kLogParameters, id, " ");
  WriteLogLine(kLogParameters, id, "Get_Image_Queued: Number %d, Buffer %p, Len %d", static_cast<int>(n), buffer,
               static_cast<int>(length));
  WriteLogLine(kLogParameters, id, "%s", kRule);
  QueuedSlot slots[2];
  // The second slot lets maximum-speed mode have the next image requested while the first is still
  // under way.
  const uint32_t slotCount = e->bMaxSpeed && n > 1 ? 2 : 1;
  for (uint32_t s = 0; s < slotCount; ++s) slots[s].event = os::CreateEvent(false, false, nullptr);
  e->queuedTransfer = 1;
  uint32_t result = 0;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  uint64_t k = 0;
  bool done = false;
  // Each pass refills the idle slots, then waits for one to end. For images 1 to 3 on two slots, 1
  // and 2 are requested together and 3 goes to whichever slot ends first; the loop then runs on
  // until both are idle.
  while (!done && (k < n || slots[0].busy || slots[1].busy)) {
    for (uint32_t s = 0; s < slotCount && k < n && result == 0; ++s) {
      if (slots[s].busy) continue;
      // The position in the run fixes the slice, whatever the order of completion: in the run 1 to
      // 4, image 3 has k = 2 and lands at 2 * slice.
      const uint32_t image = static_cast<uint32_t>(f + k);
      result = SetImageBuffer(handle, slots[s].event, segment, static_cast<int32_t>(image), static_cast<int32_t>(image),
                              mode, out + k * slice, slice, &slots[s].status);
      slots[s].busy = result == 0;
      ++k;
    }
    // The other slot may still be busy here; the cancel after the loop ends its request.
    if (result != 0) break;
    os::Handle events[2];
    uint32_t waiting[2];
    uint32_t count = 0;
    for (uint32_t s = 0; s < slotCount; ++s)
      if (slots[s].busy) {
        events[count] = slots[s].event;
        // Maps the wait's index back to a slot: if only slot 1 is busy, its event is events[0] and
        // waiting[0] is 1.
        waiting[count++] = s;
      }
    const uint32_t w = os::WaitForMultipleObjects(count, events, timeoutMs);
    if (w < count) {
      QueuedSlot& slot = slots[waiting[w]];
      slot.busy = false;
      if (slot.status != 0) {
        // The OR leaves 0x80322010 as it is, while 0x80002010 would become 0x80322010.
        result = slot.status | 0x320000;
        done = true;
      }
    } else {
      (void)CancelImages(handle);
      WriteLogLine(kLogError, id, "Get_Image_Queued: Timeout; Image canceled Cancel_Images().");
      result = gige2::kErrTimeout;
      // CancelImages has just been called for these requests, so clearing the marks keeps the code
      // after the loop from cancelling a second time. A failed wait takes this path as well as a
      // timeout.
      slots[0].busy = slots[1].busy = false;
      done = true;
    }
  }
  // A request still outstanding would write into the buffer after the
  // return: it is cancelled first.
  if (slots[0].busy || slots[1].busy) (void)CancelImages(handle);
  e->queuedTransfer = 0;
  if (result)
    WriteLogLine(kLogError, id, "Get_Image_Queued: Failed 0x%x: Start %d, End %d, Seg.: %d", result, first, last,
                 segment);
  else
    WriteLogLine(kLogParameters, id, "Get_Image_Queued: Succeeded: Start %d, End %d, Seg.: %d", first, last, segment);
  ResetRings(*e);
  WakeMaxSpeedThreads(*e);
  // Closed last, since the library signals these events when requests end or are cancelled.
  for (QueuedSlot& s : slots)
    if (s.event) os::CloseHandle(s.event);
  return result;
}

uint32_t GetPendingBuffer(gige2::CameraHandle handle, uint32_t* count) {
  if (!handle) {
    WriteLogLine(kLogError, kNoCamera, "Get_Pending_Buffer: Invalid Driver Handle.");
    return kErrDeviceNotAvailable;
  }
  uint32_t error = 0;
  DrvEntry* e = EntryForExport("Get_Pending_Buffer", handle, &error);
  if (!e) return error;
  // In maximum-speed mode the smaller count is reported: requests queued before the mode was
  // switched on raised only dwPendBuf, so 5 pending with 3 of maximum speed gives 3.
  if (!count) return kErrBadArgument;
  *count = e->bMaxSpeed ? std::min(e->dwPendBuf, e->dwPendBufMaxSpeed) : e->dwPendBuf;
  WriteLogLine(kLogTelegram, LogId(e), "Get_Pending_Buffer: count %d", static_cast<int>(*count));
  return 0;
}

// Blocks the caller through several fixed waits. Once the entry is found the result is 0, as the
// results of the telegram and the driver requests are discarded.
uint32_t CancelImages(gige2::CameraHandle handle) {
  uint32_t error = 0;
  DrvEntry* found = RequestEntry("Cancel_Images", handle, &error);
  if (!found) return error;
  DrvEntry& e = *found;
  const uintptr_t id = LogId(&e);
  (void)MESSAGE_OLK_CancelImageTransfer(handle, nullptr);
  // Raised before the events below, so that a thread they wake finds CancelUnderWay true.
  SetCancelFlag(&e, true);
  Reset(e.hdlBufferQueued);
  os::SetEvent(e.hdlCancelImageWait);
  os::SetEvent(e.hdlImgCrashed);
  WriteLogLine(kLogParameters, id, "Cancel_Images: Wait for Image end.");
  const os::Handle failedDrv = DriverEventOf(e, kImgFailedDrv);
  // Reset first, or a signal left from an earlier image would end the wait at once.
  Reset(failedDrv);
  if (failedDrv) (void)os::WaitForSingleObject(failedDrv, kFailedDrvWaitMs);
  os::SetEvent(e.hdlCancelImageWait);
  // Leaves the camera's threads time to react to the cancel events before the queues are drained.
  os::Sleep(kCancelSettleMs);
  (void)DLL_SUPPORT_CancelImageBufEntries(&e);
  (void)DRIVER_CancelImage(1, e.dwIP, 1);
  (void)DRIVER_CancelImage(0, e.dwIP, 0);
  // The two cancel events are manual-reset and stay signalled until this point; left set, they
  // would also end the waits of later requests.
  for (os::Handle h : {e.hdlBufferQueued, e.hdlCancelImageWait, e.hdlImgCrashed}) Reset(h);
  for (DriverEvent d : {kImgComplete, kImgFailedDll, kImgFailedDrv, kImgLost, kImgNew}) Reset(DriverEventOf(e, d));
  e.ringIndex = 0;
  e.maxSpeedOutstanding = 0;
  ResetRings(e);
  WakeMaxSpeedThreads(e);
  WriteLogLine(kLogParameters, id, "Cancel_Images: Wait for Image Idle.");
  // This event was reset above, so only a completion signalled since then ends the wait early.
  if (const os::Handle complete = DriverEventOf(e, kImgComplete)) (void)os::WaitForSingleObject(complete, kIdleWaitMs);
  WriteLogLine(kLogParameters, id, "Cancel_Images: Driver entry index %d", static_cast<int>(e.dwDeviceNum));
  Reset(e.hdlBufferQueued);
  e.dwRequestCount = e.dwMaxSpeedRequestCount = e.dwImageCount = 0;
  os::Sleep(kCountersSettleMs);
  // Fetches the driver's current image information and pops that image by its infoId; if the
  // information cannot be read, nothing is popped.
  if (DRIVER_GetImageInfo(&e, &e.DriverImageInfo, e.dwDeviceNum) == 0)
    (void)DRIVER_PopImage(&e, e.dwDeviceNum, e.DriverImageInfo.infoId);
  return 0;
}

uint32_t DLL_SUPPORT_CancelImageBufEntries(DrvEntry* entry) {
  DrvEntry& e = *entry;
  CancelQueue(BufferQueue(&e), e);
  CancelQueue(BufferQueueMax(&e), e);
  // Zeroed as a whole instead of per request, because each request sits in both queues and would
  // otherwise be subtracted twice.
  e.dwPendBuf = e.dwPendBufMaxSpeed = 0;
  WriteLogLine(kLogImageRequest, LogId(&e), "DLL_SUPPORT_CancelImageBufEntries: Pending Buffers canceled.");
  if (SharedDevRecord* record = OwnRecord(e.dwDeviceNum)) record->reserved276 = 0;
  return 0;
}

}  // namespace gige1
