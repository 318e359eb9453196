// Image requests on the caller's side: queuing, the blocking read built on
// the queue, and the cancel that the image thread carries out.
#include "core/log.h"
#include "os/kernel.h"
#include "session/cgige2.h"

namespace gige2 {

namespace {

// The check adds one before comparing with >=, so the queue holds at most 29 requests: with 28
// pending, 29 >= 30 is false and the push goes ahead; with 29 pending, the next is refused.
constexpr uint32_t kMaxPendingPlusOne = 30;
constexpr uint32_t kCancelDoneWaitMs = 10000;

bool IsSet(os::Handle event) { return os::WaitForSingleObject(event, 0) == os::kWaitObject0; }

}  // namespace

// Queues the request, then signals one slot event of a ring for it. It returns without waiting for
// the image; the outcome arrives later through request.status and request.event, so both must
// outlive the request.
uint32_t CGIGE2::SetImageBuffer(const ImageRequest& request) {
  if (!stream_) return kErrDeviceNotAvailable;
  *request.status = 0;
  uint32_t pending = 0;
  {
    // Limit check, push and increment share one lock, so two callers cannot both take the last
    // free place. A failed push leaves the count as it was.
    std::lock_guard<std::mutex> lock(requestLock_);
    std::atomic<uint32_t>& count = stream_->PendingRequests();
    if (count.load() + 1 >= kMaxPendingPlusOne) {
      log_print(kLogError, handle, "Set_Image_Buffer: Max. DWPendingBuffers is %d.", static_cast<int>(kMaxPendingPlusOne));
      return kErrBadArgument;
    }
    if (!stream_->Queue().Push(request)) {
      log_print(kLogError, handle, "Set_Image_Buffer: no memory for the request");
      return kErrBadArgument;
    }
    pending = ++count;
  }
  os::ResetEvent(request.event);
  uint32_t slot = 0;
  {
    // The search starts at ringIndex_ and passes over events still set: at index 2 with 2 and 3
    // set, slot 4 is signalled and the index moves on to 5, modulo kSlotEvents. If every event is
    // set, the loop ends after one full round and the starting slot is signalled again.
    std::lock_guard<std::mutex> lock(requestLock_);
    // A slot event still set belongs to a request the thread has not taken.
    for (uint32_t skipped = 0; skipped < kSlotEvents && IsSet(stream_->Event(ringIndex_)); ++skipped) {
      log_print(kLogImage, handle, "Set_Image_Buffer: Do not overwrite buffer event 0x%p(%d)",
                reinterpret_cast<void*>(stream_->Event(ringIndex_)), static_cast<int>(ringIndex_));
      ringIndex_ = static_cast<uint8_t>((ringIndex_ + 1) % kSlotEvents);
    }
    slot = ringIndex_;
    os::SetEvent(stream_->Event(slot));
    ringIndex_ = static_cast<uint8_t>((ringIndex_ + 1) % kSlotEvents);
  }
  log_print(kLogImage, handle,
            "Set_Image_Buffer: request count %d (Size %d, Event: 0x%p, Start: %d, End %d), Pend: %d, Entry 0x%p, "
            "Event 0x%p, Status %p.",
            static_cast<int>(requestCount.load()), static_cast<int>(request.bufferSize),
            reinterpret_cast<void*>(request.event), request.firstImage, request.lastImage, static_cast<int>(pending),
            static_cast<void*>(this), reinterpret_cast<void*>(stream_->Event(slot)),
            static_cast<void*>(request.status));
  return 0;
}

uint32_t CGIGE2::CancelImages() {
  if (!stream_) return kErrDeviceNotAvailable;
  log_print(kLogImage, handle, "Cancel_Images!");
  // Must come before the cancel is signalled: a done event left over from an earlier cancel would
  // end the wait at once, and a reset afterwards could erase the new answer.
  os::ResetEvent(stream_->CancelDoneEvent());
  os::SetEvent(stream_->CancelEvent());
  cancelRunning = 1;
  const uint32_t w = os::WaitForSingleObject(stream_->CancelDoneEvent(), kCancelDoneWaitMs);
  cancelRunning = 0;
  if (w == os::kWaitObject0) {
    log_print(kLogImage, handle, "Cancel_Images - !!!!!!!!! done !!!!!!!!");
    return 0;
  }
  os::ResetEvent(stream_->CancelDoneEvent());
  log_print(kLogError, handle, "Cancel_Images: timeout wait set buffer");
  return kErrTimeout;
}

// Reads the images one by one into equal parts of buffer, waiting for each before queuing the
// next. The timeout applies per image, so three images at 1000 ms may take about 3000 ms. Images
// read before a failure stay in buffer.
uint32_t CGIGE2::GetImageQueued(uint32_t timeoutMs, int32_t segment, int32_t firstImage, int32_t lastImage,
                                int32_t mode, void* buffer, uint32_t bufferSize) {
  if (!stream_) return kErrDeviceNotAvailable;
  // One blocking read at a time: its requests share the session's event and
  // status word.
  std::lock_guard<std::mutex> reading(queuedReadLock_);
  const uint32_t t = timeoutMs ? timeoutMs : stream_->ImageTimeout();
  queuedReadTimeout = t;
  log_print(kLogImage, handle, "Get_Image_Queued: Start %d, End %d, Timeout %d", firstImage, lastImage,
            static_cast<int>(t));
  // Unsigned arithmetic avoids signed overflow. 5 to 7 gives 3; 5 to 4 gives 0 and is refused
  // here; 5 to 3 gives 4294967295, which makes perImage 0 for any smaller bufferSize.
  const uint32_t n = static_cast<uint32_t>(lastImage) - static_cast<uint32_t>(firstImage) + 1;
  if (n == 0) {
    log_print(kLogError, handle, "Get_Image_Queued: wrong parameter start or end");
    return kErrBadArgument;
  }
  // Rounds down: 1000 bytes for 3 images gives 333 each, and the last byte stays unused.
  const uint32_t perImage = bufferSize / n;
  if (perImage == 0) {
    log_print(kLogError, handle, "Get_Image_Queued: wrong parameter len is %d must be greater than %d", 0, 0);
    return kErrBadArgument;
  }
  const os::Handle event = stream_->SyncImageEvent();
  os::ResetEvent(event);
  for (uint32_t i = 0; i < n; ++i) {
    const int32_t image = firstImage + static_cast<int32_t>(i);
    queuedRead = 1;
    uint8_t* target = static_cast<uint8_t*>(buffer) + static_cast<size_t>(i) * perImage;
    if (uint32_t r = SetImageBuffer({event, segment, image, image, mode, target, perImage, &queuedStatus_})) {
      queuedRead = 0;
      return r;
    }
    const uint32_t w = os::WaitForSingleObject(event, t);
    queuedRead = 0;
    if (w != os::kWaitObject0) {
      log_print(kLogError, handle, "Get_Image_Queued: Timeout in read image queued; Image(s) canceled.");
      // The result is ignored because even a cancel that timed out does not end the request; only
      // its event does.
      CancelImages();
      // The request ends with its status and event in every case; until then
      // the thread may still write into the caller's buffer.
      os::WaitForSingleObject(event, os::kInfinite);
      return kErrQueuedTimeout;
    }
    if (queuedStatus_) {
      log_print(kLogError, handle, "Get_Image_Queued: ISOCH_READ_Q failed GetLastError() 0x%x", queuedStatus_);
      // The status keeps its bits under a fixed prefix, so 5 is returned as 0x320005.
      return queuedStatus_ | 0x320000;
    }
    log_print(kLogImage, handle, "Get_Image_Queued: Succeeded: Start %d, End %d, Seg.: %d", firstImage, lastImage,
              segment);
  }
  return 0;
}

}  // namespace gige2
