// The image thread of a camera: it takes the queued requests one after
// another, prepares the transfer, has the camera send the image, fetches it
// into the caller's buffer, retries after errors, writes the status word and
// sets the caller's event.
#include <cstring>

#include "core/error_codes.h"
#include "core/log.h"
#include "core/tessel.h"
#include "os/kernel.h"
#include "os/scope_guard.h"
#include "session/cgige2.h"

namespace gige2 {

namespace {

// Runs one thread per session that waits for the cancel event or a slot event and works on the
// head of the request queue. A request stays queued while PrepareImage readies the acquisition,
// ImageQueuedBulk makes the first transfer and Retry repeats it; CompleteHead then removes it,
// writes its status and sets its event. Cancel and shutdown instead empty the queue through
// CancelQueued. The queue, the pending count and ringIndex_ are shared with the requesting side
// under requestLock_. The stream channel and the acquisition must outlive the thread, which uses
// both up to its exit.
constexpr uint32_t kMaxCancelled = 30;
// These come on top of the first transfer, so a request gets at most 11 transfers.
constexpr int kRetries = 10;
// Repeats after the first send, so a camera that keeps failing is sent the cancel 11 times in a
// row.
constexpr int kCancelRepeats = 10;

// Error classes: the code without its device bits.
constexpr uint32_t ErrorClass(uint32_t code) { return code & 0xF000FFFF; }

// The mask keeps the top bit and the low 16 bits, so codes that differ in the bits between count
// as the same: 0x80322006, the code for a device not available, becomes 0x80002006 and is not
// retried. kErrBadArgument is compared as a whole.
bool NoRetry(uint32_t s) {
  const uint32_t m = s & 0x8000FFFF;
  return m == kCamImageRead || m == kCamNotSupported || m == 0x80002006 || m == 0x80002010 || s == kErrBadArgument;
}

// Tested after a repeated transfer; a code not listed here lets the loop in Retry go on to its
// next round.
bool RetryEnds(uint32_t s) {
  const uint32_t m = s & 0x8000FFFF;
  return m == 0x80002010 || m == kCamImageRead || s == kErrDeviceNotAvailable;
}

// A failed fetch names block 0 when it had no frame (no block is numbered 0);
// before the first image the last id is -1, and that is still no newer frame.
bool NewerFrame(int64_t fetched, int64_t last) { return fetched != 0 && last < fetched; }

}  // namespace

// The argument must be the CGIGE2 itself, passed as void*; the cast cannot check it.
uint32_t Image_Thread(void* session) { return static_cast<CGIGE2*>(session)->RunImageThread(); }

// A wait of 0 ms tests the event without blocking.
bool CGIGE2::CancelSet() const {
  return os::WaitForSingleObject(stream_->CancelEvent(), 0) == os::kWaitObject0;
}

// Ends every queued request with the cancel status.
void CGIGE2::CancelQueued(const char* line) {
  std::atomic<uint32_t>& pending = stream_->PendingRequests();
  // The limit of 30 makes the loop end even if new requests arrive while it empties the queue.
  for (uint32_t n = 0;; ++n) {
    if (n == kMaxCancelled) {
      log_print(kLogError, logId_, "Image_Thread: Cancel Buffer failure!");
      break;
    }
    ImageRequest r{};
    uint32_t left = 0;
    {
      // The pop and the count belong together under the lock; status and event are handled after
      // it is given back, on the local copy r.
      std::lock_guard<std::mutex> lock(requestLock_);
      if (!stream_->Queue().Pop(&r)) break;
      // The test keeps the unsigned count from wrapping below 0.
      if (pending.load()) --pending;
      left = pending.load();
    }
    *r.status = kErrCancelled;
    // The status is written before the event is set, so a caller woken by the event finds its
    // result.
    os::SetEvent(r.event);
    ++doneCount;
    // The count left is also the index of the slot event to reset: with three requests queued, the
    // rounds reset events 2, 1 and 0.
    if (left < kSlotEvents) os::ResetEvent(stream_->Event(left));
    log_print(kLogImage, logId_, line, static_cast<int>(left), reinterpret_cast<void*>(r.event),
              static_cast<void*>(this));
  }
}

// The head request is done: its status and event, and it leaves the queue.
void CGIGE2::CompleteHead(uint32_t slot, uint32_t status) {
  // An empty queue means there is nobody to tell, so it returns without touching a status or an
  // event. Otherwise the order is that of CancelQueued: off the queue under the lock, then the
  // status, then the event.
  ImageRequest r{};
  {
    std::lock_guard<std::mutex> lock(requestLock_);
    if (!stream_->Queue().Pop(&r)) return;
    std::atomic<uint32_t>& pending = stream_->PendingRequests();
    if (pending.load()) --pending;
  }
  *r.status = status;
  os::SetEvent(r.event);
  os::ResetEvent(stream_->Event(slot));
  ++doneCount;
}

uint32_t CGIGE2::RunImageThread() {
  CGEV_STREAM_CH& st = *stream_;
  log_print(kLogLife, logId_, "image_thread: Event prepared  0x%p - entry 0x%p",
            reinterpret_cast<void*>(st.CancelEvent()), static_cast<void*>(this));
  os::Handle events[1 + kSlotEvents];
  // The cancel event takes index 0, ahead of the slots, so that it is reported first when several
  // are signalled. Slot i therefore sits at index i + 1.
  events[0] = st.CancelEvent();
  for (uint32_t i = 0; i < kSlotEvents; ++i) events[1 + i] = st.Event(i);
  while (st.ThreadRunning()) {
    uint32_t w = os::WaitForMultipleObjects(1 + kSlotEvents, events, os::kInfinite);
    // Anything beyond the last slot index, such as a failed wait, is handled as a cancel. Setting
    // w to 0 also keeps events[w] below within the array.
    if (w > kSlotEvents) {
      log_print(kLogError, logId_, "Image_Thread: INTERNAL ERROR 0x%x! - Cancel Pending Buffers!", w);
      w = 0;
    }
    log_print(kLogImage, logId_, "Image_Thread: Event: 0x%p(%d), Pend: %d, Entry 0x%p, CamSync %d.",
              reinterpret_cast<void*>(events[w]), static_cast<int>(w), static_cast<int>(st.PendingRequests().load()),
              static_cast<void*>(this), CamSyncFlag());
    if (w == 0) {
      log_print(kLogImage, logId_, "Image_Thread: CancelEvent for %d pending buffers",
                static_cast<int>(st.PendingRequests().load()));
      // The cancel event can wake the thread for its shutdown too; the queue is then emptied after
      // the loop.
      if (!st.ThreadRunning()) break;
      CancelQueued("Image_Thread: Cancel Buffer_queue.pop done, Pending: %d, Event 0x%p, Entry 0x%p");
      // Sent even when no request was pending; a failure is logged and the cancel goes on.
      if (uint32_t r = command_->Send_Cancel_Image_Transfer())
        log_print(kLogError, logId_, "Image_Thread: Send_Cancel_Image_Transfer failed 0x%x", r);
      // The next PrepareAcquisition sees the mark, restarts the acquisition and clears it.
      cancelMark = 1;
      {
        // Events, pending count and ring index go back to their start values in one locked step,
        // so a thread that takes the lock sees them either before or after the reset, not in
        // between.
        std::lock_guard<std::mutex> lock(requestLock_);
        os::SetEvent(st.CancelDoneEvent());
        os::ResetEvent(st.CancelEvent());
        for (uint32_t i = 0; i < kSlotEvents; ++i) os::ResetEvent(st.Event(i));
        st.PendingRequests() = 0;
        ringIndex_ = 0;
      }
      continue;
    }
    const uint32_t slot = w - 1;
    if (!st.ThreadRunning()) break;
    ImageRequest req{};
    // Front leaves the request in the queue, so it still counts as pending during its transfer;
    // CompleteHead takes it off.
    if (st.PendingRequests().load() == 0 || !st.Queue().Front(&req)) {
      log_print(kLogImage, logId_, "Image_Thread: No Image %d, Pending %d, Entry 0x%p, Event 0x%p",
                static_cast<int>(slot), static_cast<int>(st.PendingRequests().load()), static_cast<void*>(this),
                reinterpret_cast<void*>(events[w]));
      // Nothing to take: the slot is spent, so the thread does not wake again for it.
      os::ResetEvent(events[w]);
      continue;
    }
    log_print(kLogImage, logId_, "Image_Thread: got buffer_entry: 0x%p event: 0x%p timeout: %d",
              static_cast<void*>(req.buffer), reinterpret_cast<void*>(req.event),
              static_cast<int>(st.ImageTimeout()));

    // The timeouts first: the preparation waits with the request's own.
    const uint16_t trigger = command_->TriggerMode();
    // t1 is the wait of the first transfer, t2 that of each retry. The cases below are ordered,
    // and a later one overrides what an earlier one set.
    uint32_t t1 = os::kInfinite, t2 = os::kInfinite;
    if (trigger == 0) {
      uint32_t runtime = 0;
      command_->Get_OLKCOCRuntime(&runtime);
      // Runtime plus one second plus 1 ms per 5000 bytes: a runtime of 100 and a buffer of
      // 1,000,000 bytes give 100 + 1000 + 200 = 1300 ms.
      requestTimeoutMs = runtime + 1000 + req.bufferSize / 5000;
      t1 = t2 = requestTimeoutMs.load();
    }
    // For an image read from a segment the stream's image timeout is split: 3000 ms become 2000
    // for the first transfer and 1000 for each retry.
    if (req.firstImage != 0) {
      t1 = 2 * st.ImageTimeout() / 3;
      t2 = st.ImageTimeout() / 3;
    }
    // The same split for a waiting Get_Image_Queued: its initial 4000 ms give 2666 and 1333 in
    // integer arithmetic.
    if (queuedRead.load()) {
      t1 = 2 * queuedReadTimeout.load() / 3;
      t2 = queuedReadTimeout.load() / 3;
    }
    // Comes last, so with either acquire mode on the waits have no limit, whatever was computed
    // above.
    if (command_->AcquireMode() || command_->AcquireModeEx()) t1 = t2 = os::kInfinite;
    // Kept apart from t1, so the preparation has a finite figure to work with even where the
    // transfer itself may wait without limit in trigger mode 0.
    const uint32_t prepareTimeout = trigger == 0 ? requestTimeoutMs.load() : st.ImageTimeout();

    // A failed preparation ends the request with its code; no transfer is tried and Retry is not
    // called.
    if (uint32_t r = PrepareImage(req.bufferSize, prepareTimeout)) {
      log_print(kLogError, logId_, "Image_Thread %d: PrepareImage() failed.", static_cast<int>(requestCount.load()));
      CompleteHead(slot, r);
      continue;
    }
    uint32_t status = ImageQueuedBulk(t1, req);
    if (status) status = Retry(status, t2, req);
    // The single completion for both ways, reached after the retries so the caller sees the final
    // status and not one in between.
    CompleteHead(slot, status);
    log_print(kLogImage, logId_, "Image_Thread: %d Image done - Frame Hdr %lld (Drv %d), Event 0x%p, Pending %d, Status 0x%x.",
              static_cast<int>(doneCount.load()), static_cast<long long>(st.LastBlockId()), 0,
              reinterpret_cast<void*>(req.event), static_cast<int>(st.PendingRequests().load()), status);
  }

  // Shutdown: nobody waits in vain for a request that is still queued.
  CancelQueued("Image_Thread: Cancel Buffer_queue.pop done, Pending: %d, Event 0x%p, Entry 0x%p");
  const TesselApi& tessel = Tessel();
  const uint8_t k = m_bZORBCam_Nr;
  TesselCall(tessel.GEVSetHeartbeatRate_OLK, k, 0u);
  StreamAcquisition* acq = acquisition_.get();
  // The library is asked to stop just an acquisition that runs without the filter driver on a
  // camera whose connection is up. The running flag is cleared below in any case.
  if (acq && acq->AcquisitionRunning() && !st.UseFilterDriver() && ConnectionOk(k) == 1) {
    const uint32_t r = TesselCall(IsUsb2() ? tessel.GEVAcquisitionStop_OLKGen1 : tessel.GEVAcquisitionStop_OLKGen2, k);
    if (r)
      log_print(kLogError, logId_, "Image_Thread: GEVAcquisitionStop failed 0x%x", r);
    else
      log_print(kLogLife, logId_, "Image_Thread: GEVAcquisitionStop succeeded!");
  }
  if (acq) acq->SetAcquisitionRunning(false);
  log_print(kLogLife, logId_, "!!!!!!!!!!!!!!!!!!!!!  image_thread exit !!!!!!!!!!!!!!!!!!!!!!!!!! ");
  return 0;
}

// Returns 0 as soon as one send succeeds, otherwise the code of the last one. The two arguments
// affect nothing but the log text.
uint32_t CGIGE2::CancelOnCamera(bool retrying, int retry) {
  uint32_t r = command_->Send_Cancel_Image_Transfer();
  for (int left = kCancelRepeats; r; --left) {
    log_print(kLogError, logId_, "Image_Thread: Send_Cancel_Image_Transfer failed 0x%x (%d)", r, left);
    if (left == 0) {
      if (retrying)
        log_print(kLogError, logId_, "Image_Thread: Image transfer retry failed %d", retry);
      else
        log_print(kLogError, logId_, "Image_Thread: Image transfer no retry failed!");
      break;
    }
    r = command_->Send_Cancel_Image_Transfer();
  }
  return r;
}

// Returns the status the request ends with: 0 after a successful repeat, else the code of whatever
// step stopped it. The caller's status is kept if no step replaces it.
uint32_t CGIGE2::Retry(uint32_t status, uint32_t t2, const ImageRequest& req) {
  if (NoRetry(status)) return status;
  const uint16_t trigger = command_->TriggerMode();
  log_print(kLogError, logId_,
            "Image_Thread: !!!!!!!!!!!!!!!!!!!!!!!!!!!! Image Transfer failed (%d %d %d %d) !!!!!!!!!!!!!!!!!!!!!",
            req.segment, req.firstImage, req.lastImage, trigger);
  StreamAcquisition& acq = *acquisition_;
  // With a trigger mode set, a camera image is not requested again. The camera and the acquisition
  // are just brought back to a usable state for the next request; reads from a segment go on to
  // the retries.
  if (trigger != 0 && req.firstImage == 0) {
    log_print(kLogError, logId_, "Image_Thread: Image Transfer failed 0x%x - Trigger Mode %d - No Retry", status,
              trigger);
    // The request keeps its transfer error unless the cleanup fails as well; then the later code,
    // of the cancel or the restart, wins.
    if (uint32_t c = CancelOnCamera(false, 0)) status = c;
    if (CancelSet()) log_print(kLogImage, logId_, "Image_Thread: CancelEvent before no retry!");
    if (uint32_t r = acq.RestartAcquisition(t2)) {
      log_print(kLogError, logId_, "Image_Thread: RestartAcquisition failed 0x%x (%d)", r, 0);
      status = r;
    }
    return status;
  }
  for (int i = 1; i <= kRetries && status; ++i) {
    log_print(kLogError, logId_, "Image_Thread: Image Transfer failed 0x%x - Retry %d", status, i);
    // A failed cancel replaces the status but does not end the retries; the restart and the
    // transfer are still tried.
    if (uint32_t c = CancelOnCamera(true, i)) status = c;
    // Leaves with the failed status; the event stays set and the thread's next wait then deals
    // with the requests behind this one.
    if (CancelSet()) {
      log_print(kLogImage, logId_, "Image_Thread: CancelEvent before retry %d", i);
      break;
    }
    // Without a restarted acquisition a new transfer makes no sense, so this ends the retries. The
    // wait of the retry, t2, bounds the restart too.
    if (uint32_t r = acq.RestartAcquisition(t2)) {
      log_print(kLogError, logId_, "Image_Thread: RestartAcquisition failed 0x%x (%d)", r, i);
      status = r;
      break;
    }
    if (IsUsb2()) {
      uint16_t port = 0;
      if (uint32_t r = command_->Get_OLKStreamPortNIC(&port)) {
        log_print(kLogError, logId_, "Image_Thread: Get_OLKStreamPortNIC failed 0x%x", r);
        status = r;
        break;
      }
      const uint16_t should = stream_->StreamPort();
      // The camera's stream port no longer matches the one this side uses, so images would not
      // arrive here. The whole stream is programmed again from the parameters the stream channel
      // still holds.
      if (port != should) {
        TransferParametersGigE t{};
        stream_->GetTransferParameters(&t);
        if (uint32_t r = Set_OLKStreamCh(should, t.flags, t.packetSize, t.packetDelay, t.pixelFormat)) {
          log_print(kLogError, logId_, "Image_Thread: Set_OLKStreamCh failed 0x%x", r);
          status = r;
          break;
        }
        log_print(kLogDetail, logId_, "   Set_OLKStreamCh: Is %d.", port);
        log_print(kLogDetail, logId_, "   Set_OLKStreamCh: Should %d.", should);
        log_print(kLogDetail, logId_, "   Set_OLKStreamCh: GEV Str Ch Set: %d.", should);
      }
    }
    // Overwrites the previous status; a 0 ends the loop through its condition.
    status = ImageQueuedBulk(t2, req);
    if (RetryEnds(status)) {
      log_print(kLogError, logId_, "Image_Thread: Image Transfer Retry %d failed 0x%x.", i, status);
      break;
    }
  }
  return status;
}

// One transfer of the image thread, the queued-image sequence: the request's
// checks; the driver's counters and, under multi-camera sync, the transfer
// mutex; the camera's image command; the fetch into the caller's buffer
// within the wait t; its report and the transfer's statistics line. The
// transfer mutex is held from its wait until the fetch ends.
uint32_t CGIGE2::ImageQueuedBulk(uint32_t t, const ImageRequest& req) {
  // Taken once at the start because RequestImage raises requestCount; the log lines of one
  // transfer thus share a number.
  const int count = static_cast<int>(requestCount.load());
  if (uint32_t r = CheckTransfer(req, count)) return r;
  DriverStatus ds;
  if (uint32_t r = ReadTransferCounters(t, count, &ds)) return r;
  // Read once, so that taking and releasing the mutex follow the same answer even if the flag
  // changes during the transfer.
  const bool sync = CamSyncFlag() == 1;
  if (sync)
    if (uint32_t r = TakeTransferMutex(t, count)) return r;
  uint32_t remembered = 0;
  int64_t frame = 0;
  uint32_t e = 0;
  {
    // Covers both ways out of the block, the early return and the normal end. The mutex is free
    // before the cancel follow-up and the report, so other cameras do not wait for them.
    const os::ScopeGuard release([&] {
      if (sync) ReleaseTransferMutex(count);
    });
    if (uint32_t r = RequestImage(req, count, &remembered)) return r;
    e = WaitForImage(t, req, count, remembered, sync, ds, &frame);
  }
  if (e == kErrCancelled) e = CancelAfterRequest(req, count, &frame);
  e = ReportFetch(e, req, count);
  // A pending or timed-out image command is the transfer's result only when
  // no image came: an image that arrived whole is not fetched again.
  return TallyTransfer(remembered && e ? remembered : e, count, frame, ds);
}

// Runs before anything reaches the camera. The image memory may be larger than the request but not
// smaller, and the acquisition has to be running already.
uint32_t CGIGE2::CheckTransfer(const ImageRequest& req, int count) {
  if (CancelSet()) {
    log_print(kLogImage, logId_, "Get_Image_Queued_Bulk %d: CancelEvent before request", count);
    return kErrCancelled;
  }
  StreamAcquisition& acq = *acquisition_;
  if (acq.AllocatedImageSize() < req.bufferSize) {
    log_print(kLogError, logId_, "Get_Image_Queued_Bulk %d: Wrong Size Allocated %d < %d!", count,
              static_cast<int>(acq.AllocatedImageSize()), static_cast<int>(req.bufferSize));
    return kErrWrongAnswer;
  }
  if (!acq.AcquisitionRunning()) {
    log_print(kLogError, logId_, "Get_Image_Queued_Bulk %d: Acquisition not started!", count);
    return kErrWrongAnswer;
  }
  return 0;
}

uint32_t CGIGE2::ReadTransferCounters(uint32_t t, int count, DriverStatus* ds) {
  // Cleared ahead of the image command, so the mark starts fresh for this transfer.
  command_->ClearTransferDone();
  // Taken before the image is requested; the later log lines use these values as the state at the
  // start of the transfer.
  if (uint32_t r = stream_->GetStatusDriver(t, ds, true)) {
    log_print(kLogError, logId_, "Get_Image_Queued_Bulk %d: GetStatusDriver failed 0x%x", count, r);
    return r;
  }
  log_print(kLogImage, logId_, "Get_Image_Queued_Bulk %d: GetStatusDriver succeeded!", count);
  return 0;
}

uint32_t CGIGE2::TakeTransferMutex(uint32_t t, int count) {
  CGEV_STREAM_CH& st = *stream_;
  log_print(kLogImageMutex, logId_, "Get_Image_Queued_Bulk %d: Wait for Image Transfer Mutex %p!", count,
            reinterpret_cast<void*>(st.TransferMutex()));
  // Waits for the cancel event along with the mutex, so a cancel gets through while another
  // transfer holds it.
  const os::Handle waits[2] = {st.TransferMutex(), st.CancelEvent()};
  const uint32_t w = os::WaitForMultipleObjects(2, waits, t);
  if (w == os::kWaitObject0) {
    log_print(kLogImageMutex, logId_, "Get_Image_Queued_Bulk: Got Image Transfer Mutex!");
    return 0;
  }
  if (w == os::kWaitObject0 + 1) {
    log_print(kLogImageMutex, logId_, "Get_Image_Queued_Bulk: Cancel during waiting for Image Transfer Mutex!");
    return kErrCancelled;
  }
  if (w == os::kWaitAbandoned0) {
    log_print(kLogError, logId_, "Get_Image_Queued_Bulk: Image Transfer Mutex abandoned!");
    // An abandoned mutex still passes to the waiter, so it has to be released here; the caller
    // takes a nonzero result to mean that nothing is held.
    os::ReleaseMutex(st.TransferMutex());
    return kErrTimeout;
  }
  log_print(kLogError, logId_, "Get_Image_Queued_Bulk: Timeout waiting for Image Transfer Mutex!");
  return kErrTimeout;
}

void CGIGE2::ReleaseTransferMutex(int count) {
  // A mutex can be released just by the thread that owns it; here that is the image thread, which
  // took it.
  os::ReleaseMutex(stream_->TransferMutex());
  log_print(kLogImageMutex, logId_, "Get_Image_Queued_Bulk %d: Image Transfer Mutex released!", count);
}

uint32_t CGIGE2::RequestImage(const ImageRequest& req, int count, uint32_t* remembered) {
  // A nonzero firstImage selects the read from a segment, with the same number as start and end:
  // one request fetches one image, and lastImage plays no part in the command.
  const uint32_t r = req.firstImage != 0
                         ? command_->Send_Read_Images_from_Segment(static_cast<uint16_t>(req.segment),
                                                                   static_cast<uint32_t>(req.firstImage),
                                                                   static_cast<uint32_t>(req.firstImage))
                         : command_->Send_Request_Image();
  if (!r) {
    ++requestCount;
    return 0;
  }
  log_print(kLogError, logId_, "Get_Image_Queued_Bulk %d: err %x returned from image command", count, r);
  // These codes mean that no image will come, so the transfer ends without a fetch.
  if (ErrorClass(r) == kCamImageRead || ErrorClass(r) == kCamNotSupported || r == kErrDeviceNotAvailable) return r;
  // Pending and timed-out commands may still deliver an image, so the code is kept aside and the
  // fetch is tried. It becomes the result if the fetch fails.
  if (ErrorClass(r) == kCamPending) {
    log_print(kLogError, logId_, "Get_Image_Queued_Bulk %d: Pending - Get Image data and retry image transfer!",
              count);
    *remembered = r;
  } else if (ErrorClass(r) == kCamTimeout) {
    log_print(kLogError, logId_, "Get_Image_Queued_Bulk %d: Timeout - Get Image data and retry image transfer!",
              count);
    *remembered = r;
  }
  // Any other error has been logged and is not remembered; whether an image came is then left to
  // the fetch.
  return 0;
}

// Repeats the fetch while it times out and takes 1000 ms off t per round. With t = 2500 the first
// timeout leaves 1500, the second 500, and the third ends the wait with kErrTimeout. Any other
// result of the fetch, success included, is returned directly.
uint32_t CGIGE2::WaitForImage(uint32_t t, const ImageRequest& req, int count, uint32_t remembered, bool sync,
                              const DriverStatus& ds, int64_t* frame) {
  CGEV_STREAM_CH& st = *stream_;
  StreamAcquisition& acq = *acquisition_;
  uint32_t e = acq.GetImage(req.buffer, frame);
  while (e == kErrTimeout) {
    if (CancelSet()) return kErrCancelled;
    // After a doubtful command a single fetch timeout is enough; the rest of the wait is not used
    // up and the retry comes sooner.
    if (remembered) {
      if (ErrorClass(remembered) == kCamPending)
        log_print(kLogError, logId_, "Get_Image_Queued_Bulk %d: Pending - Retry image transfer!", count);
      else
        log_print(kLogError, logId_, "Get_Image_Queued_Bulk %d: Timeout - Retry image transfer!", count);
      return kErrTimeout;
    }
    // An infinite wait is not counted down; it ends through an image, a cancel, another error or
    // the newer-frame test below.
    if (t != os::kInfinite) {
      if (t <= 1000) {
        log_print(kLogError, logId_, "Get_Image_Queued_Bulk %d: GetImage timeout and User Timeout %d", count,
                  static_cast<int>(t));
        return kErrTimeout;
      }
      log_print(kLogImage, logId_, "Get_Image_Queued_Bulk %d: GetImage timeout, but no User Timeout %d", count,
                static_cast<int>(t));
      t -= 1000;
    }
    DriverStatus now;
    if (sync) {
      // Under sync both status reads have to succeed, and a failure ends the wait with
      // kErrWrongSize. Without sync the result of the read is ignored.
      const bool ok = st.GetStatusDriver(1000, &now, false) == 0 && st.GetStatusDriver(1000, &now, true) == 0;
      e = ok ? kErrTimeout : kErrWrongSize;
    } else {
      st.GetStatusDriver(1000, &now, true);
      e = kErrTimeout;
    }
    if (now.missingPackets)
      log_print(kLogError, logId_,
                "Get_Image_Queued_Bulk: GetStatusDriver() MISSING PACKET(S) (Timeout retry) %d !!!!!!!!!!!!!!.",
                static_cast<int>(now.missingPackets));
    if (e != kErrTimeout) return e;
    // Errors or missing packets in the counters do not end the wait; they are logged and the fetch
    // is tried again.
    if (now.imageErrors || now.missingPackets) {
      log_print(kLogImage, logId_, "Get_Image_Queued_Bulk %d: GetImage() timeout retry - New Image (%d,%d) but incomplete 0x%x.",
                count, static_cast<int>(now.images), static_cast<int>(ds.images), e);
    } else if (NewerFrame(*frame, st.LastBlockId())) {
      // The fetch timed out but named a block newer than the last one, say 5 after 4, so the image
      // arrived in part. Waiting longer would not complete it, and the timeout is returned for a
      // retry. Block 0 does not count, even while the last id is -1.
      log_print(kLogError, logId_,
                "Get_Image_Queued_Bulk %d: GetImage() timeout - New Image %d (%lld > %lld) but incomplete 0x%x.",
                count, static_cast<int>(now.images), static_cast<long long>(*frame),
                static_cast<long long>(st.LastBlockId()), e);
      return e;
    } else {
      log_print(kLogImage, logId_, "Get_Image_Queued_Bulk %d: GetImage() timeout - wait for image 0x%x.", count, e);
    }
    e = acq.GetImage(req.buffer, frame);
  }
  return e;
}

// Gives an image that was already requested a chance to finish, so it does not turn up in a later
// request. Returns kErrCancelled whatever happens here. The request is not completed yet, so its
// buffer is still available for these fetches.
uint32_t CGIGE2::CancelAfterRequest(const ImageRequest& req, int count, int64_t* frame) {
  StreamAcquisition& acq = *acquisition_;
  log_print(kLogImage, logId_, "Get_Image_Queued_Bulk %d: CancelEvent after request", count);
  uint16_t state = 0;
  bool failed = false;
  if (uint32_t s = command_->Get_OLKRecordingState(&state)) {
    log_print(kLogError, logId_, "Get_Image_Queued_Bulk: Get_OLKRecordingState failed 0x%x", s);
    // A recording camera in a trigger mode is triggered so that the awaited image is produced,
    // then that image is fetched. In other states nothing more is done.
    failed = true;
  } else if (state == 1 && command_->TriggerMode() != 0) {
    if (uint32_t f = command_->ForceTrigger())
      log_print(kLogError, logId_, "Get_Image_Queued_Bulk: ForceTrigger failed 0x%x", f);
    failed = acq.GetImage(req.buffer, frame) != 0;
  }
  if (failed) {
    if (uint32_t c = command_->Send_Cancel_Image_Transfer())
      log_print(kLogError, logId_, "Get_Image_Queued_Bulk: Send_Cancel_Image_Transfer failed 0x%x", c);
    // Takes up what may still arrive after the cancel; its result does not matter.
    acq.GetImage(req.buffer, frame);
  }
  return kErrCancelled;
}

uint32_t CGIGE2::ReportFetch(uint32_t e, const ImageRequest& req, int count) {
  if (e == kErrTimeout) {
    log_print(kLogError, logId_, "Get_Image_Queued_Bulk %d: GetImage() failed TIMEOUT 0x%x.", count, e);
    ++timeoutCount;
  } else if (e == 0) {
    uint16_t words[12] = {};
    // Copies at most 24 bytes and no more than the buffer holds; the remaining words stay 0 for
    // the log line.
    std::memcpy(words, req.buffer, req.bufferSize < sizeof words ? req.bufferSize : sizeof words);
    log_print(kLogImage, logId_, "Get_Image_Queued_Bulk: %d %d %d %d %d %d %d %d %d %d %d %d", words[0], words[1],
              words[2], words[3], words[4], words[5], words[6], words[7], words[8], words[9], words[10], words[11]);
    static const uint16_t kBroken[8] = {0, 256, 0, 0, 0, 0, 4097, 1792};
    // Looks at the first 16 bytes, so smaller buffers are not compared. A match changes a
    // successful fetch into an error, which sends the request on to Retry.
    if (req.bufferSize >= sizeof kBroken && std::memcmp(words, kBroken, sizeof kBroken) == 0) {
      log_print(kLogError, logId_, "!!!!!!!!!! WORKAROUND ENTE !!!!!!!!!!!!!!!");
      e = kErrWrongSize;
    }
  } else if (e == kErrWrongSize) {
    log_print(kLogError, logId_, "Get_Image_Queued_Bulk %d: GetImage() failed GRAP_ERROR 0x%x.", count, e);
    DriverStatus now;
    stream_->GetStatusDriver(1000, &now, true);
    log_print(kLogError, logId_,
              "Get_Image_Queued_Bulk : GetStatusDriver() MISSING PACKET(S) (GrapError) %d !!!!!!!!!!!!!!.",
              static_cast<int>(now.missingPackets));
  } else {
    // Collects every code other than success, timeout and wrong size, so the word CANCEL in the
    // line does not prove a cancel.
    log_print(kLogError, logId_, "Get_Image_Queued_Bulk %d: GetImage() failed CANCEL 0x%x.", count, e);
  }
  return e;
}

// Counts the result before it looks for a cancel: an image that arrived whole raises goodCount
// even if the request is then reported as cancelled. The missing packets in the line come from ds,
// read before the transfer.
uint32_t CGIGE2::TallyTransfer(uint32_t result, int count, int64_t frame, const DriverStatus& ds) {
  if (result)
    ++errorCount;
  else
    ++goodCount;
  if (CancelSet()) {
    log_print(kLogImage, logId_, "Get_Image_Queued_Bulk %d: CancelEvent after request", count);
    return kErrCancelled;
  }
  if (result == 0)
    log_print(kLogImage, logId_, "Get_Image_Queued_Bulk: Succeeded 0x%x (Frame %d - %d Err %d Miss %d Timeout %d)",
              result, static_cast<int>(frame), static_cast<int>(goodCount.load()),
              static_cast<int>(errorCount.load()), static_cast<int>(ds.missingPackets),
              static_cast<int>(timeoutCount.load()));
  else
    log_print(kLogError, logId_,
              " Get_Image_Queued_Bulk: !!!!!!!!!!!!! Error 0x%x (Frame %d - %d Err %d Miss %d Timeout %d) !!!!!!!!!!!!!",
              result, static_cast<int>(frame), static_cast<int>(goodCount.load()),
              static_cast<int>(errorCount.load()), static_cast<int>(ds.missingPackets),
              static_cast<int>(timeoutCount.load()));
  return result;
}

// Compares the request with the size already prepared and adapts the sizes if they differ, then
// prepares the acquisition in either case. That last call is also what acts on a cancel mark when
// the size is unchanged.
uint32_t CGIGE2::PrepareImage(uint32_t size, uint32_t timeoutMs) {
  CGEV_STREAM_CH& st = *stream_;
  StreamAcquisition& acq = *acquisition_;
  // The size a USB 2.0 camera sends for its active segment, metadata lines included.
  auto expectedOf = [](const ImageSettings& s, uint32_t* width, uint32_t* height) {
    const uint32_t w = s.segment.wXRes.get();
    uint32_t h = s.segment.wYRes.get();
    // Metadata adds size / width + 1 lines: at 1280 x 1024 with 256 bytes it is 0 + 1, so 1025
    // lines and 2 * 1280 * 1025 = 2624000 bytes. The test for w avoids a division by zero.
    if (s.metadataMode == 1 && w != 0) h += s.metadataSize / w + 1;
    *width = w;
    *height = h;
    return 2 * w * h;
  };
  uint32_t w = 0, h = 0;
  // For other kinds the expected size is the request's own, so just the prepared size counts in
  // the test below. For USB 2.0 the stored settings are used and read anew if they do not fit.
  const uint32_t expected = IsUsb2() ? expectedOf(st.GetImageSettingsRecord(), &w, &h) : size;
  if (!(size == acq.ImageSize() && size == expected)) {
    // The sizes must not change under a fetch that is still running.
    if (acq.ImageFetchBusy()) {
      log_print(kLogError, logId_, "PrepareImage: PrepareImage failed - pending image %d!",
                static_cast<int>(st.PendingRequests().load()));
      return kErrDeviceOpened;
    }
    if (!IsUsb2()) {
      if (uint32_t r = acq.ResetImgSize(size)) {
        log_print(kLogError, logId_, "PrepareImage: ResetImgSize %d failed 0x%x!", static_cast<int>(size), r);
        return kErrWrongAnswer;
      }
    } else {
      if (uint32_t r = GetImageSettings()) {
        log_print(kLogError, logId_, "PrepareImage: GetImageSettings failed 0x%x", r);
        return r;
      }
      // Called for w and h, now from the fresh settings; the returned size is not needed.
      expectedOf(st.GetImageSettingsRecord(), &w, &h);
      // The comparison with the segment applies to mode 0; in the other modes the stream's width
      // is a derived word count and would not match it.
      if (st.TransferMode() == 0) {
        uint32_t width = st.ImageWidth(), height = st.ImageHeight();
        if (height != h) {
          log_print(kLogError, logId_, "PrepareImage: Image height wrong - changed %d != %d", static_cast<int>(height),
                    static_cast<int>(h));
          // The larger value wins: a stream height of 1024 against 1025 lines from the camera
          // becomes 1025, so the metadata line has room.
          height = height > h ? height : h;
        }
        if (width != w) {
          log_print(kLogError, logId_, "PrepareImage: Image width wrong - changed %d != %d", static_cast<int>(width),
                    static_cast<int>(w));
          width = width > w ? width : w;
        }
        st.SetImageSize(static_cast<uint16_t>(width), static_cast<uint16_t>(height));
        // Two bytes per pixel: 1280 x 1025 asks for a request of exactly 2624000 bytes. On a
        // mismatch the request fails, but the stream channel keeps the size set just above.
        if (size != width * height * 2) {
          log_print(kLogError, logId_,
                    "PrepareImage: Image size expected by application != Image size sent by camera (%d != %d)",
                    static_cast<int>(size), static_cast<int>(width * height * 2));
          return kErrWrongAnswer;
        }
      }
    }
    log_print(kLogImage, logId_, "PrepareImage: ResetImgSize %d succeeded!", static_cast<int>(size));
  }
  if (uint32_t r = acq.PrepareAcquisition(size, timeoutMs, &cancelMark)) {
    log_print(kLogError, logId_, "PrepareImage %d: PrepareAcquisition() failed.", static_cast<int>(requestCount.load()));
    return r;
  }
  return 0;
}

}  // namespace gige2
