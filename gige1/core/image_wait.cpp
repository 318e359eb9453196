/*
 * Runs the thread that serves one camera's queued image requests, one at a time. The outer loop
 * sleeps until a cancel or a queued request wakes it, gains the right to transfer, sends the
 * request and then waits on the driver's events. One handler for each event decides whether to
 * deliver, repair, repeat or give up, and returns whether to wait again. Handlers also steer the
 * next pass through shared fields: send_ makes it send the request anew, lostMode_ makes it wait
 * with short timeouts that drive packet resends. Several handlers set a driver event themselves,
 * so that the next wait finishes the job.
 */
#include "image_wait.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bandwidth.h"
#include "camera_open.h"
#include "camera_threads.h"
#include "driver_interface.h"
#include "drv_entry.h"
#include "gvcp_messages.h"
#include "image_queue.h"
#include "image_requests.h"
#include "library_log.h"
#include "library_state.h"
#include "os/time.h"
#include "telegram_wrappers.h"

namespace gige1 {

namespace {

using gige2::kErrCancelled;
using gige2::kErrWrongSize;

// In force until SafetyMode runs for the first time, which replaces it or steps it towards the
// entry's packet delay.
constexpr uint16_t kInitialDelay = 6000;
constexpr uint16_t kDelayStep = 2000;
constexpr uint32_t kSafetyModeFromMs = 4000;
// The packet delay goes up only when all three recorded loss counts are above this; a count of
// exactly 15 doesn't raise it.
constexpr uint32_t kLossRaisesAbove = 15;
constexpr uint32_t kRetryWaitMs = 500;
constexpr uint32_t kSegmentResendWaitMs = 100;
constexpr uint32_t kCancelCheckWaitMs = 100;
constexpr uint32_t kLostModeFirstTimeoutMs = 35;
constexpr uint16_t kStreamChannel = 1;
constexpr uint32_t kWholeBlockLast = 0xFFFFFFFF;
constexpr size_t kWaitEvents = 6;
// Leaves out the last event in WaitDriver's array, the one for a new leader, so in lost mode
// OnLeader can't run. This holds only while that event stays last.
constexpr size_t kLostModeEvents = 5;
constexpr char kFrame[] = "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!";
// Tested with HasAllBits, so an error that carries further bits still matches.
constexpr uint32_t kErrorsOfFailingKind[] = {0x8000101F, 0x8000101E};

bool HasAllBits(uint32_t value, uint32_t bits) { return (value & bits) == bits; }

// Leave ends the work on the current request, WaitAgain keeps it going. Neither tells whether an
// image was delivered; that is in the request's status.
enum class Next { WaitAgain, Leave };

class WaitThread {
 public:
  explicit WaitThread(DrvEntry* entry) : e_(*entry), camera_(EntryNumber(entry)), id_(LogId(entry)) {}
  uint32_t Run();

 private:
  // A copy of the driver's image record made by Refresh. The ids and sizes stay readable after
  // GiveBack, but data points to driver memory and must not be used then.
  struct Frame {
    uint32_t infoId = 0, blockId = 0, size = 0, width = 0, height = 0;
    uintptr_t data = 0;
  };

  // Reads the shared record on each call. It gives 0 when the entry has no record, so code that
  // sets or resets an event tests the handle first.
  os::Handle DriverEvent(gige1::DriverEvent which) const {
    const SharedDevRecord* r = OwnRecord(camera_);
    return r ? static_cast<os::Handle>(r->driverEvents[which]) : 0;
  }
  bool Triggered() const { return e_.wTriggerMode != 0; }
  bool Cancelling() { return CancelUnderWay(&e_); }
  // Block ids are 16 bits wide and wrap: 65535 is followed by 0.
  uint16_t NextBlock() const { return static_cast<uint16_t>(e_.wLastBlockID + 1); }

  // Operations on the current request and frame.
  void Refresh();
  void GiveBack();
  bool CopyImage();
  void RestartDriver();
  void RestartRequest();
  void Fail(uint32_t status);
  void Complete();
  void FramedError(const std::string& text);
  void ResendBlock(uint16_t block);
  void RestartAfterPause(uint32_t pauseMs, bool countImage);
  void CancelPair();

  // The outer loop.
  void HandleCancel();
  void ServeQueued();
  bool TakeMutex();
  void ReleaseMutex(const char* line);
  void SafetyMode();
  void SendDelay();
  void SendRequest();
  bool SendOnce(uint32_t* error);
  void RetryAfterRefusal(const char* line);

  // The driver wait.
  Next WaitDriver();
  Next OnComplete();
  Next OnFailedDll();
  Next OnLeaderLost();
  Next OnLostPackets();
  Next OnCancelled();
  Next OnLeader();
  Next OnTimeout();
  Next RecoveryPass();
  Next CheckAndDeliver();
  void Deliver();
  void RecordLoss(uint32_t lost);

  DrvEntry& e_;
  const uint32_t camera_;
  const uintptr_t id_;
  os::Handle mutex_ = 0;  // the thread's own handle of "ImgReqBusy"
  bool holdsMutex_ = false;

  uint16_t currentDelay_ = kInitialDelay;
  // The last three loss counts, kept twice because SafetyMode overwrites only lossA_ after
  // changing the delay. lossA_ decides on raising the delay, lossB_ on lowering it.
  uint32_t lossA_[3] = {};
  uint32_t lossB_[3] = {};
  uint8_t j_ = 0;
  // True from SafetyMode until a driver event arrives for the request. Meanwhile a segment read
  // has a limited wait and is sent again on a timeout.
  bool firstWait_ = false;
  bool lostMode_ = false;
  uint32_t lostTimeout_ = 0;
  // Milliseconds of recovery, summed from the timeouts chosen by RecoveryPass and not measured by
  // a clock.
  uint32_t lostTime_ = 0;
  bool imageEnd_ = false;
  // Set when a recovery pass finds no packet missing, and used up by the next delivery.
  bool falseAlarm_ = false;
  uint16_t currentLostBlock_ = 0xFFFF;
  bool send_ = false;
  uint32_t waitTimeout_ = os::kInfinite;
  // A copy of the queue's front. The queue keeps its own entry until Complete or Deliver pops it.
  BufferEntry request_ = {};
  Frame frame_;
  bool held_ = false;  // frame_ is the driver's until it is given back
  uint32_t driverResult_ = 0;
};

// ------------------------------------------------------------ operations

void WaitThread::Refresh() {
  // When the driver has no image, frame_ keeps the values of the previous one. Handlers that
  // compare block ids afterwards then see the old id, and driverResult_ is the only sign of the
  // failure.
  driverResult_ = DRIVER_GetImageInfo(&e_, &e_.DriverImageInfo, camera_);
  held_ = driverResult_ == 0;
  if (!held_) return;
  const os::gen1_driver::ImageInfoRecord& i = e_.DriverImageInfo;
  frame_ = Frame{i.infoId, i.blockId, i.imageSize, i.width, i.height, i.data};
}

void WaitThread::GiveBack() {
  // Cleared before the pop and whatever its result, so CopyImage can't read the driver's memory
  // afterwards. The pop names the last infoId seen, even if nothing is held.
  held_ = false;
  if (DRIVER_PopImage(&e_, camera_, frame_.infoId) != 0)
    WriteLogLine(kLogError, id_, "THREAD_WaitForImage: Clear current image from driver-buffer failed (1) %d",
                 frame_.blockId);
}

// Copies the held frame, never beyond the caller's buffer; true when the
// image went in whole.
bool WaitThread::CopyImage() {
  // Moves on before the checks, so a frame that couldn't be copied still counts as the last block.
  // Code that needs the former id must use it before calling this.
  e_.wLastBlockID = static_cast<uint16_t>(frame_.blockId);
  if (!held_ || !request_.buffer || frame_.data == 0) return false;
  // A frame larger than the buffer is cut to fit and the result is then false. The lock belongs to
  // the shared library state and is held just for the copy.
  const uint32_t n = std::min(frame_.size, request_.size);
  os::CriticalSectionLock hold(&State().imageCopyLock);
  std::memcpy(request_.buffer, reinterpret_cast<const void*>(frame_.data), n);
  return n == frame_.size;
}

void WaitThread::RestartDriver() {
  (void)DRIVER_CancelImage(1, e_.dwIP, 0);
  (void)DRIVER_CancelImage(0, e_.dwIP, 0);
  // Reset after the cancels, so that a signal left from the abandoned image can't wake the next
  // wait. The two failed events are not touched: Fail signals through one of them.
  for (gige1::DriverEvent d : {kImgLost, kImgComplete, kImgNew})
    if (const os::Handle h = DriverEvent(d)) os::ResetEvent(h);
}

// Leaves the events as they are, unlike RestartDriver.
void WaitThread::CancelPair() {
  (void)DRIVER_CancelImage(1, e_.dwIP, 1);
  (void)DRIVER_CancelImage(0, e_.dwIP, 0);
}

// Touches only the thread's own fields. The driver and a held frame are left alone, which
// RestartAfterPause takes care of when needed.
void WaitThread::RestartRequest() {
  waitTimeout_ = os::kInfinite;
  send_ = true;
  lostMode_ = false;
  lostTimeout_ = 0;
  lostTime_ = 0;
}

// Doesn't finish the request. The event wakes the next WaitDriver, where OnFailedDll signals the
// requester and pops the queues, so callers must let that wait run and clear send_, or the request
// would be sent once more.
void WaitThread::Fail(uint32_t status) {
  if (request_.status) *request_.status = status;
  if (const os::Handle h = DriverEvent(kImgFailedDll)) os::SetEvent(h);
}

// The status must be written before this call, since the requester may read it as soon as its
// event is set. Each queue loses at most its front entry, and the pending count stops at 0 instead
// of wrapping.
void WaitThread::Complete() {
  if (request_.event) os::SetEvent(request_.event);
  for (SbQueue* q : {&BufferQueue(&e_), &BufferQueueMax(&e_)})
    if (!q->empty()) (void)q->pop();
  if (e_.dwPendBuf > 0) --e_.dwPendBuf;
}

void WaitThread::FramedError(const std::string& text) {
  WriteLogLine(kLogError, id_, "%s", kFrame);
  WriteLogLine(kLogError, id_, "%s", text.c_str());
  WriteLogLine(kLogError, id_, "%s", kFrame);
}

void WaitThread::ResendBlock(uint16_t block) {
  (void)Message_GIGE_PacketResend(e_, kStreamChannel, block, 0, kWholeBlockLast);
}

// Restart the request, count it, pause, restart the driver and give back
// what it holds.
void WaitThread::RestartAfterPause(uint32_t pauseMs, bool countImage) {
  // The driver is cancelled after the pause, so that what arrives during it is dropped too.
  // Refresh then supplies the id that GiveBack pops.
  RestartRequest();
  if (countImage) ++e_.dwImageCount;
  os::Sleep(pauseMs);
  RestartDriver();
  Refresh();
  GiveBack();
}

// ------------------------------------------------------------ the outer loop

uint32_t WaitThread::Run() {
  WriteLogLine(kLogSocket, id_, "THREAD_WaitForImage opened");
  uint64_t mac = 0;
  // The first eight bytes behind the handle are compared with the MAC of each entry. Exactly one
  // must match; no match and several matches are logged differently but end in the same error.
  std::memcpy(&mac, e_.pHandle, sizeof mac);
  uint32_t matches = 0;
  for (uint32_t i = 0; i < kEntryCount; ++i) matches += Entry(i).ui64MAC == mac;
  WriteLogLine(kLogCourse, id_, "THREAD_WaitForImage: Thread Opened for device 0x%x", e_.dwIP);
  if (matches != 1) {
    WriteLogLine(kLogError, id_, matches ? "THREAD_WaitForImage: driver entry struct failure"
                                         : "THREAD_WaitForImage: Device not availiable");
    return gige2::kErrDeviceNotAvailable;
  }
  // A handle of its own: Close_Cam of another camera closes the process's.
  mutex_ = os::CreateMutex(false, kImgReqBusyName);
  e_.maxSpeedOutstanding = 0;
  e_.ringIndex = 0;
  // The cancel event comes first because the wait reports the lowest signalled index: with both
  // set, the cancel is handled before the request.
  const os::Handle wake[] = {e_.hdlCancelImageWait, e_.hdlBufferQueued};
  while (RunWaitThread(&e_)) {
    const uint32_t w = os::WaitForMultipleObjects(2, wake, os::kInfinite);
    WriteLogLine(kLogSocket, id_, "THREAD_WaitForImage: IEvent set %d", static_cast<int>(w));
    os::SetEvent(e_.hdlWaitThreadAwake);
    if (w == os::kWaitObject0) {
      HandleCancel();
    } else if (w == os::kWaitObject0 + 1) {
      ServeQueued();
      // A wake serves one request, and the wakes of requests queued
      // meanwhile fold into one: wake again while requests wait.
      if (!Cancelling() && !BufferQueue(&e_).empty()) os::SetEvent(e_.hdlBufferQueued);
      if (e_.dwPendBuf == 0 && e_.dwPendBufMaxSpeed == 0)
        if (SharedDevRecord* r = OwnRecord(camera_)) r->reserved276 = 0;
    }
  }
  if (mutex_) os::CloseHandle(mutex_);
  SetRunWaitThread(&e_, false);
  WriteLogLine(kLogSocket, id_, "THREAD_WaitForImage closed.");
  return 0;
}

void WaitThread::HandleCancel() {
  e_.dwRequestCount = e_.dwMaxSpeedRequestCount = e_.dwImageCount = 0;
  WriteLogLine(kLogImageRequest, id_, "THREAD_WaitForImage: Image(s) canceled; PendBuf: %d",
               static_cast<int>(e_.dwPendBuf));
  // Reset before and after the pause, so a request queued in either period leaves no wake behind.
  // The cancel flag falls last, which keeps Cancelling() true for the whole time. A closing thread
  // skips the pause.
  os::ResetEvent(e_.hdlBufferQueued);
  if (RunWaitThread(&e_)) os::Sleep(kCancelCheckWaitMs);
  os::ResetEvent(e_.hdlBufferQueued);
  SetCancelFlag(&e_, false);
  currentLostBlock_ = 0xFFFF;
}

bool WaitThread::TakeMutex() {
  WriteLogLine(kLogParameters, id_, "THREAD_WaitForImage: !!!!!!!!!!!! Wait for MUTEX %p !!!!!!!!!",
               reinterpret_cast<void*>(mutex_));
  if (Triggered()) os::Sleep(0);
  const os::Handle objects[] = {e_.hdlCancelImageWait, mutex_};
  // Without a mutex the call ends as if cancelled. If cancel and mutex are ready together, the
  // cancel wins and the mutex is not taken. An abandoned mutex, whose owner ended without
  // releasing it, is owned after the wait like any other and has to be released.
  const uint32_t w = mutex_ ? os::WaitForMultipleObjects(2, objects, os::kInfinite) : os::kWaitObject0;
  if (w == os::kWaitObject0 + 1 || w == os::kWaitAbandoned0 + 1) {
    holdsMutex_ = true;
    return true;
  }
  WriteLogLine(kLogImageRequest, id_, "THREAD_WaitForImage: Image(s) canceled hdlMutexReq.");
  WriteLogLine(kLogParameters, id_, "THREAD_WaitForImage: !!!!!!!!!!!! Release for MUTEX %p - Cancel !!!!!!!!!",
               reinterpret_cast<void*>(mutex_));
  return false;
}

void WaitThread::ReleaseMutex(const char* line) {
  // May be called without owning the mutex, because the paths that skip TakeMutex leave by the
  // same exits. The line is a format with one %p.
  if (holdsMutex_) os::ReleaseMutex(mutex_);
  holdsMutex_ = false;
  WriteLogLine(kLogParameters, id_, line, reinterpret_cast<void*>(mutex_));
}

void WaitThread::ServeQueued() {
  static const char kRelease[] = "THREAD_WaitForImage: !!!!!!!!!!!! Release for MUTEX %p !!!!!!!!!";
  // In this mode the mutex is not used. Camera 1 waits for an event in camera 0's record instead,
  // and a missing event is treated as a cancel; camera 0 goes straight on.
  if ((e_.transfer.flags & kBandwidthMask) == kBandwidthAll2Max) {
    lostTime_ = 0;
    e_.bMaxSpeed = 0;
    WriteLogLine(kLogSocket, id_, "THREAD_WaitForImage: bandwidth mode all to maximum.");
    if (camera_ == 1) {
      const SharedDevRecord* other = OwnRecord(0);
      const os::Handle objects[] = {e_.hdlCancelImageWait, static_cast<os::Handle>(other->driverEvents[kImgMaxSpeed])};
      const uint32_t w = objects[1] ? os::WaitForMultipleObjects(2, objects, os::kInfinite) : os::kWaitObject0;
      // Reset after a cancel as well, so an old signal can't let a later request through.
      if (objects[1]) os::ResetEvent(objects[1]);
      WriteLogLine(kLogSocket, id_, "THREAD_WaitForImage: %p %p ", reinterpret_cast<void*>(e_.pHandle),
                   reinterpret_cast<void*>(objects[1]));
      if (w != os::kWaitObject0 + 1) {
        WriteLogLine(kLogParameters, id_, "THREAD_WaitForImage: Image(s) canceled hdlWaitForOtherCam.");
        return;
      }
    }
  } else {
    // The mutex is skipped only while bMaxSpeed is set and no more than two images are
    // outstanding. If a cancel ends the wait for it, the request stays in the queue.
    if (!(e_.bMaxSpeed && e_.maxSpeedOutstanding <= 2) && !TakeMutex()) return;
    SafetyMode();
  }
  if (BufferQueue(&e_).empty()) {
    ReleaseMutex(kRelease);
    return;
  }
  request_ = BufferQueue(&e_).front();
  WriteLogLine(kLogParameters, id_, "THREAD_WaitForImage: Buffer Entry 0x%p start %d, end %d",
               reinterpret_cast<void*>(request_.event), static_cast<int>(request_.first),
               static_cast<int>(request_.last));
  if (request_.first != request_.last) {
    // Served only one image at a time: such a request fails and the next
    // one is taken.
    WriteLogLine(kLogError, id_, "THREAD_WaitForImage: wrong parameter start %d, end %d",
                 static_cast<int>(request_.first), static_cast<int>(request_.last));
    if (request_.status) *request_.status = gige2::kErrBadArgument;
    Complete();
    ReleaseMutex(kRelease);
    return;
  }
  if (Cancelling()) {
    ReleaseMutex(kRelease);
    return;
  }
  const uint32_t half = e_.dwImageTimeout / 2;
  // Only a segment read in its first wait gets a limit. A timeout of 4000 gives 2000 ms; a timeout
  // of 2000 would give 1000, which is under 1500, so the full 2000 is used.
  waitTimeout_ = firstWait_ && request_.first != 0 ? (half < 1500 ? e_.dwImageTimeout : half) : os::kInfinite;
  send_ = true;
  // Each pass handles one driver event. The wait always follows the send, also when sending
  // failed, which is what lets the event set by Fail be picked up.
  while (!Cancelling() && RunWaitThread(&e_)) {
    if (send_) SendRequest();
    if (WaitDriver() == Next::Leave) break;
  }
  ReleaseMutex(kRelease);
  os::Sleep(0);
}

void WaitThread::SendDelay() {
  if (MESSAGE_OLK_Set_PacketDelay(e_.pHandle, currentDelay_, nullptr) == 0)
    WriteLogLine(kLogCourse, id_, "THREAD_WaitForImage: Packet Delay set to %d", currentDelay_);
}

void WaitThread::SafetyMode() {
  lostTime_ = 0;
  firstWait_ = true;
  // With a short image timeout the delay is taken from the entry and the loss history is not
  // consulted.
  if (e_.dwImageTimeout < kSafetyModeFromMs) {
    currentDelay_ = static_cast<uint16_t>(e_.transfer.packetDelay);
    WriteLogLine(kLogSocket, id_, "THREAD_WaitForImage: OLK Savety mode not active.");
    return;
  }
  e_.bMaxSpeed = 0;
  WriteLogLine(kLogCourse, id_, "THREAD_WaitForImage: OLK Savety mode active.");
  const uint32_t d = e_.transfer.packetDelay;
  auto all = [](const uint32_t* h, auto test) { return test(h[0]) && test(h[1]) && test(h[2]); };
  // With d = 2000, three counts above 15 take the delay from 2000 to 4000, three more to 6000, and
  // there d + 4000 stops it. A delay below d jumps to d. Zeroing lossA_ makes three new counts
  // necessary for the next step.
  if (currentDelay_ < d + 4000 && all(lossA_, [](uint32_t v) { return v > kLossRaisesAbove; })) {
    currentDelay_ = static_cast<uint16_t>(currentDelay_ < d ? d : currentDelay_ + kDelayStep);
    std::fill(std::begin(lossA_), std::end(lossA_), 0u);
    j_ = 0;
    SendDelay();
  }
  // lossB_ is not refilled, so without losses the delay drops one step per request. As it starts
  // out zero, the first requests already step down from 6000 if d is lower. lossA_ now exceeds the
  // limit in every slot, so the next call raises the delay again unless a low count has been
  // recorded in between.
  if (currentDelay_ > d && all(lossB_, [](uint32_t v) { return v == 0; })) {
    currentDelay_ = static_cast<uint16_t>(currentDelay_ - kDelayStep);
    std::fill(std::begin(lossA_), std::end(lossA_), 0xFFFFFFFFu);
    j_ = 0;
    SendDelay();
  }
}

// One IMAGE_REQUEST or READ_IMAGES_FROM_SEGMENT; its result in *error.
bool WaitThread::SendOnce(uint32_t* error) {
  // A nonzero first image number selects a read from the segment; 0 means a live image.
  if (request_.first != 0) {
    *error = MESSAGE_OLK_ReadImagesFromSegment(e_.pHandle, static_cast<uint16_t>(request_.segment), request_.first,
                                               request_.last, nullptr);
    if (*error == 0)
      WriteLogLine(kLogImageRequest, id_, "THREAD_WaitForImage: Read_Images_from_Segment by application (%d...%d): %d",
                   static_cast<int>(request_.first), static_cast<int>(request_.last),
                   static_cast<int>(e_.dwRequestCount));
    else
      WriteLogLine(kLogError, id_, "THREAD_WaitForImage: SEND_READ_IMAGES_FROM_SEGMENT App: Failed 0x%x.", *error);
    return *error == 0;
  }
  *error = MESSAGE_OLK_ImageRequest(e_.pHandle, nullptr);
  if (*error == 0) {
    WriteLogLine(kLogImageRequest, id_, "THREAD_WaitForImage: image_request by application: %d",
                 static_cast<int>(e_.dwRequestCount));
  } else if (e_.wRecordingState == 0) {
    WriteLogLine(kLogImageRequest, id_, "THREAD_WaitForImage: IMAGE_REQUEST App: RecState 0.");
  } else {
    WriteLogLine(kLogError, id_, "THREAD_WaitForImage: IMAGE_REQUEST App: Failed.");
  }
  return *error == 0;
}

// Leaves send_ set, so the caller's loop can simply try again. The line is a format with one
// integer, the block expected next.
void WaitThread::RetryAfterRefusal(const char* line) {
  RestartAfterPause(kRetryWaitMs, false);
  WriteLogLine(kLogError, id_, line, NextBlock());
}

// Sends until the camera takes the request, refuses it for good, or a
// cancel or close comes.
void WaitThread::SendRequest() {
  bool sent = false;
  while (!sent && !Cancelling() && RunWaitThread(&e_)) {
    uint32_t error = 0;
    if ((sent = SendOnce(&error))) break;
    const bool failingKind = std::any_of(std::begin(kErrorsOfFailingKind), std::end(kErrorsOfFailingKind),
                                         [&](uint32_t bits) { return HasAllBits(error, bits); });
    // For a segment read either error pattern is final. Other errors are retried every 500 ms,
    // with no limit on the attempts, until a cancel or close.
    if (request_.first != 0) {
      if (failingKind) {
        Fail(Cancelling() ? kErrCancelled : error);
        send_ = false;
        return;
      }
      RetryAfterRefusal("THREAD_WaitForImage: Retry Read Image From Segment %d");
      continue;
    }
    if (HasAllBits(error, kErrorsOfFailingKind[0])) {
      WriteLogLine(kLogError, id_, "THREAD_WaitForImage: IMAGE_REQUEST App: %d.", kErrorsOfFailingKind[0]);
      // Pops the frame seen last, fetches the one behind it and copies that to the caller. The
      // request still ends with kErrImageRefused, even if the copy was complete.
      GiveBack();
      Refresh();
      (void)CopyImage();
      GiveBack();
      Fail(kErrImageRefused);
      send_ = false;
      return;
    }
    // A triggered camera gets one more attempt at once and then the request fails. Without a
    // trigger the loop pauses and goes on trying.
    if (Triggered()) {
      if ((sent = SendOnce(&error))) break;
      Fail(Cancelling() ? kErrCancelled : error);
      send_ = false;
      return;
    }
    RetryAfterRefusal("THREAD_WaitForImage: Retry Image Request %d");
  }
  // Reached without success only through a cancel or close; send_ stays set and the request isn't
  // counted.
  if (!sent) return;
  ++e_.dwRequestCount;
  send_ = false;
}

// ------------------------------------------------------------ the driver wait

Next WaitThread::WaitDriver() {
  // The order is both the numbering of the switch below and the priority: when several events are
  // set, the lowest index wins, so a complete image is handled before a loss.
  const os::Handle events[kWaitEvents] = {DriverEvent(kImgComplete), DriverEvent(kImgFailedDll),
                                          DriverEvent(kImgFailedDrv), DriverEvent(kImgLost),
                                          e_.hdlImgCrashed,           DriverEvent(kImgNew)};
  const uint32_t count = lostMode_ ? kLostModeEvents : kWaitEvents;
  const uint32_t w = os::WaitForMultipleObjects(count, events, lostMode_ ? lostTimeout_ : waitTimeout_);
  WriteLogLine(kLogSocket, id_, "THREAD_WaitForImage: Driver event set %d", static_cast<int>(w));
  switch (w) {
    case os::kWaitObject0 + 0: return OnComplete();
    case os::kWaitObject0 + 1: return OnFailedDll();
    case os::kWaitObject0 + 2: return OnLeaderLost();
    case os::kWaitObject0 + 3: return OnLostPackets();
    case os::kWaitObject0 + 4: return OnCancelled();
    case os::kWaitObject0 + 5: return OnLeader();
    case os::kWaitTimeout: return OnTimeout();
    // Any other result, a failed wait included, ends the work on the request.
    default: return Next::Leave;
  }
}

void WaitThread::RecordLoss(uint32_t lost) {
  // The index runs 0, 1, 2, 0, so the oldest count is overwritten. SafetyMode asks only about all
  // three slots together, so their order doesn't matter.
  lossA_[j_] = lossB_[j_] = lost;
  j_ = static_cast<uint8_t>((j_ + 1) % 3);
}

Next WaitThread::OnComplete() {
  firstWait_ = false;
  // An image that needed recovery isn't counted as free of loss; RecoveryPass has recorded its
  // count.
  if (!lostMode_) RecordLoss(0);
  lostTimeout_ = 0;
  lostTime_ = 0;
  Refresh();
  if (lostMode_) {
    // A frame older than the lost block is dropped and the driver asked for the next one. If a
    // segment read still finds an older frame, it starts again; a live image goes on with whatever
    // is there now.
    if (frame_.blockId < currentLostBlock_ && !Cancelling()) {
      FramedError(Printf("THREAD_WaitForImage: Wrong Block - Lost %d != Got %d.", currentLostBlock_, frame_.blockId));
      Refresh();
      GiveBack();
      Refresh();
      if (request_.first != 0 && frame_.blockId < currentLostBlock_) {
        RestartRequest();
        FramedError(Printf("THREAD_WaitForImage: Leader Lost 2 - Resent Block %d.", e_.wLostBlockID));
        return Next::WaitAgain;
      }
    } else if (frame_.blockId > currentLostBlock_) {
      FramedError(Printf("THREAD_WaitForImage: Block Lost: %d < Got %d.", currentLostBlock_, frame_.blockId));
      if (Triggered()) {
        GiveBack();
        Refresh();
        (void)CopyImage();
        GiveBack();
        Fail(kErrWrongSize);
        send_ = false;
      } else {
        RestartAfterPause(kRetryWaitMs, true);
        WriteLogLine(kLogError, id_, "THREAD_WaitForImage: Resend Image %d", NextBlock());
      }
      return Next::WaitAgain;
    }
  }
  // The driver still shows the last block, so it is popped once and the next frame looked at.
  if (frame_.blockId == e_.wLastBlockID) {
    FramedError(Triggered() ? Printf("THREAD_WaitForImage: Block Same: %d == Got %d (Trigger).", e_.wLastBlockID,
                                   frame_.blockId)
                            : Printf("THREAD_WaitForImage: Block Same: %d == Got %d.", e_.wLastBlockID, frame_.blockId));
    GiveBack();
    Refresh();
    if (frame_.blockId == e_.wLastBlockID) {
      // Everything but a live triggered image is simply requested again. That one gets a driver
      // cancel and a third look; if the id is still the same, say 7, block 8 is asked for by a
      // packet resend.
      if (!Triggered() || request_.first != 0) {
        RestartRequest();
        WriteLogLine(kLogError, id_,
                     Triggered() ? "THREAD_WaitForImage: Resend Image - Trigger Mode - No Live %d"
                                 : "THREAD_WaitForImage: Resend Image - No Trigger Mode - No Live & Live %d",
                     static_cast<int>(request_.first));
        return Next::WaitAgain;
      }
      CancelPair();
      Refresh();
      if (frame_.blockId == e_.wLastBlockID) {
        send_ = false;
        waitTimeout_ = os::kInfinite;
        lostMode_ = false;
        ResendBlock(NextBlock());
        lostTimeout_ = e_.dwImageTimeout;
        WriteLogLine(kLogError, id_, "THREAD_WaitForImage: Resend Block - Trigger Mode - Live %d", NextBlock());
        return Next::WaitAgain;
      }
    }
  }
  lostMode_ = false;
  // The result of the latest Refresh, tested this late because the comparisons above also work on
  // the last known frame.
  if (driverResult_ != 0) {
    WriteLogLine(kLogSocket, id_, "THREAD_WaitForImage: DRIVER_GetImageInfo failed.");
    return Next::Leave;
  }
  return CheckAndDeliver();
}

Next WaitThread::CheckAndDeliver() {
  const uint32_t s = frame_.size, r = request_.size, w = frame_.width, h = frame_.height;
  const uint32_t ew = e_.WCurSizeX, eh = e_.WCurSizeY;
  // An expected width or height of 0 turns the geometry check off, and only the buffer size
  // counts.
  if (s <= r && ((w == ew && h == eh) || ew == 0 || eh == 0)) {
    Deliver();
    return Next::Leave;
  }
  // The frame fits the buffer but has other dimensions than expected. A triggered request fails
  // and the frame is given back; otherwise the same request is sent again.
  if (s <= r) {
    WriteLogLine(kLogError, id_,
                 "THREAD_WaitForImage: Call OLK_CamLinkSetImageParameters() function: Size %d (%d), x %d (%d), y %d (%d).",
                 s, r, w, ew, h, eh);
    if (Triggered()) {
      Refresh();
      e_.wLastBlockID = static_cast<uint16_t>(frame_.blockId);
      GiveBack();
      Fail(kErrWrongSize);
      send_ = false;
    } else {
      RestartRequest();
      WriteLogLine(kLogError, id_, "THREAD_WaitForImage: Resend Block B %d", NextBlock());
    }
    return Next::WaitAgain;
  }
  WriteLogLine(kLogError, id_, "THREAD_WaitForImage: Wrong Image Parameters: Size %d (%d), x %d (%d), y %d (%d).", s,
               r, w, ew, h, eh);
  // A frame too big for the buffer ends the request right here through Complete, without the
  // detour over the failed event that Fail takes.
  if (request_.status) *request_.status = kErrImageLost;
  request_.size = 0;
  Complete();
  ++e_.dwLostImageCount;
  GiveBack();
  return Next::Leave;
}

void WaitThread::Deliver() {
  // Must come before CopyImage, which moves wLastBlockID. A gap adds one lost image however wide
  // it is: block 10 after 7 counts once. The first image after a cancel is not tested.
  if (e_.dwImageCount != 0 && e_.wLastBlockID != 0 && frame_.blockId != NextBlock()) {
    ++e_.dwLostImageCount;
    WriteLogLine(kLogTelegram, id_, "THREAD_WaitForImage: Image Lost %d (%d != %d)",
                 static_cast<int>(e_.dwLostImageCount), frame_.blockId, NextBlock());
  }
  const bool whole = CopyImage();
  const uint8_t* b = static_cast<const uint8_t*>(request_.buffer);
  // Reads two bytes, low byte first, and gives 0 beyond the frame. CheckAndDeliver has made sure
  // that the frame fits the buffer, so the reads stay inside it.
  auto word = [&](uint32_t at) { return at + 2 <= frame_.size && b ? b[at] | b[at + 1] << 8 : 0; };
  WriteLogLine(kLogSocket, id_, "BUFFER CONTENT !!!! %d %d %d %d %d %d %d", word(0), word(2), word(4), word(6),
               word(8), word(110), word(140));
  uint32_t status = whole ? 0 : kErrImageLost;
  // The copied image stays in the buffer with its full size; only the status reports the conflict.
  if (whole && e_.dwActiveTransfers > 1 && (e_.transfer.flags & kBandwidthTwoActive)) {
    WriteLogLine(kLogError, id_, "THREAD_WaitForImage: OLK_ERROR_FIRMWARE_GIGE_BANDWIDTH_CONFLICT %d",
                 static_cast<int>(e_.dwActiveTransfers));
    status = kErrBandwidthConflict;
  }
  if (request_.status) *request_.status = status;
  request_.size = whole ? frame_.size : 0;
  ++e_.dwImageCount;
  GiveBack();
  // Failed events still set from a false alarm would end the next request, so they are cleared
  // along with the flag.
  if (falseAlarm_) {
    WriteLogLine(kLogError, id_, "THREAD_WaitForImage: FALSE ALARM; Reset Buffers %d", frame_.blockId);
    for (gige1::DriverEvent d : {kImgFailedDll, kImgFailedDrv})
      if (const os::Handle h = DriverEvent(d)) os::ResetEvent(h);
    falseAlarm_ = false;
  }
  RestartDriver();
  // Lowered before the event is set, so a requester that wakes at once sees the new count; its
  // status is already stored as well.
  if (e_.dwPendBuf > 0) --e_.dwPendBuf;
  WriteLogLine(kLogImageRequest, id_, "THREAD_WaitForImage: Image succeeded: Pending %d, Event %p, BlockID: %d",
               static_cast<int>(e_.dwPendBuf), reinterpret_cast<void*>(request_.event), frame_.blockId);
  WriteLogLine(kLogSocket, id_, " ");
  if (request_.event) os::SetEvent(request_.event);
  for (SbQueue* q : {&BufferQueue(&e_), &BufferQueueMax(&e_)})
    if (!q->empty()) (void)q->pop();
}

// Finishes what Fail began. The status is left as whoever set the event wrote it.
Next WaitThread::OnFailedDll() {
  firstWait_ = false;
  lostMode_ = false;
  lostTimeout_ = 0;
  lostTime_ = 0;
  request_.size = 0;
  Complete();
  WriteLogLine(kLogError, id_, "THREAD_WaitForImage: image failed dll");
  return Next::Leave;
}

Next WaitThread::OnLeaderLost() {
  WriteLogLine(kLogError, id_, "THREAD_WaitForImage: Driver Image Failed - Lost Leader Packet (%d).", NextBlock());
  firstWait_ = false;
  if (Cancelling()) return Next::WaitAgain;
  if (Triggered()) {
    CancelPair();
    lostTime_ = 0;
    send_ = false;
    waitTimeout_ = os::kInfinite;
    lostMode_ = false;
    // Before the first image there is no last block of its own to count from, so the driver's
    // current id serves as the base for NextBlock().
    if (e_.dwImageCount == 0) {
      (void)DRIVER_GetCurBlockID(&e_, &e_.wLastBlockID, camera_);
      if (currentLostBlock_ == 0) currentLostBlock_ = NextBlock();
    }
    // With a trigger the lost block itself is asked for. The other branch gives it up and requests
    // a new image.
    ResendBlock(NextBlock());
    lostTimeout_ = e_.dwImageTimeout;
    FramedError(Printf("THREAD_WaitForImage: Leader Lost 1 Var1 - Resend Block %d.", NextBlock()));
  } else {
    RestartAfterPause(kRetryWaitMs, false);
    FramedError(Printf("THREAD_WaitForImage: Leader Lost 1 Var2 - Resend Block %d.", NextBlock()));
  }
  return Next::WaitAgain;
}

Next WaitThread::OnLostPackets() {
  firstWait_ = false;
  // With resend off a loss is final, except for the first image, which goes on to the cases below.
  // The event set here brings the next wait to OnFailedDll.
  if (e_.bPacketResend != 1 && e_.dwImageCount != 0) {
    if (request_.status) *request_.status = kErrImageLost;
    ++e_.dwLostImageCount;
    if (const os::Handle h = DriverEvent(kImgFailedDll)) os::SetEvent(h);
    WriteLogLine(kLogError, id_, "THREAD_WaitForImage: Image failed because of a lost packet");
    return Next::WaitAgain;
  }
  if (e_.dwImageCount != 0 || Triggered()) {
    uint16_t block = 0;
    (void)DRIVER_GetCurBlockID(&e_, &block, camera_);
    // An id of 0 counts as unknown, and the block expected next is used instead.
    currentLostBlock_ = block ? block : NextBlock();
    WriteLogLine(kLogError, id_, "THREAD_WaitForImage: Drv set lost packet event %d.", currentLostBlock_);
    lostMode_ = true;
    lostTimeout_ = kLostModeFirstTimeoutMs;
    // The lost block is not newer than the last one. Stepping back makes NextBlock() name it
    // again: last 9 and lost 9 become last 8 and next 9.
    if (e_.wLastBlockID >= currentLostBlock_ && e_.dwImageCount != 0) {
      e_.wLastBlockID = static_cast<uint16_t>(currentLostBlock_ - 1);
      CancelPair();
      if (Triggered()) {
        lostTime_ = 0;
        send_ = false;
        waitTimeout_ = os::kInfinite;
        lostMode_ = false;
        ResendBlock(currentLostBlock_);
        lostTimeout_ = e_.dwImageTimeout;
      } else {
        RestartRequest();
      }
      WriteLogLine(kLogError, id_, "THREAD_WaitForImage: Wrong Image; Resend Image %d <= %d", currentLostBlock_,
                   NextBlock());
    }
    return Next::WaitAgain;
  }
  // The first image without a trigger is not repaired packet by packet but requested afresh.
  RestartAfterPause(kRetryWaitMs, true);
  WriteLogLine(kLogError, id_, "THREAD_WaitForImage: Resend Image %d", NextBlock());
  return Next::WaitAgain;
}

// Writes only the status; the request's event and the queues are not touched here.
Next WaitThread::OnCancelled() {
  firstWait_ = false;
  if (request_.status) *request_.status = kErrCancelled;
  WriteLogLine(kLogSocket, id_, "THREAD_WaitForImage: Image Crashed!");
  return Next::Leave;
}

Next WaitThread::OnLeader() {
  firstWait_ = false;
  // With a delay of 6000 and 2800000 bytes this gives (60 + 4) * 2800000 / 200000 = 896 ms. The
  // product is formed in 64 bits so that it can't overflow. A small image that comes out as 0
  // waits 1500 ms, not the lower limit of 100.
  const uint64_t t = (uint64_t{currentDelay_} / 100 + 4) * request_.size / 200000;
  waitTimeout_ = t == 0 ? 1500 : static_cast<uint32_t>(std::clamp<uint64_t>(t, 100, 5000));
  WriteLogLine(kLogSocket, id_, "THREAD_WaitForImage: Wait For Image END %d (%d).", static_cast<int>(waitTimeout_),
               NextBlock());
  imageEnd_ = true;
  return Next::WaitAgain;
}

Next WaitThread::OnTimeout() {
  if (firstWait_ && request_.first != 0) {
    RestartAfterPause(kSegmentResendWaitMs, true);
    WriteLogLine(kLogSocket, id_, "THREAD_WaitForImage: Image From Segment resend.");
    return Next::WaitAgain;
  }
  // Without a trigger recovery ends after half the image timeout, and a new image is requested.
  if (lostTime_ > e_.dwImageTimeout / 2 && !Triggered()) {
    RestartAfterPause(kSegmentResendWaitMs, true);
    WriteLogLine(kLogSocket, id_, "THREAD_WaitForImage: Small Image WORKAROUND.");
    return Next::WaitAgain;
  }
  // A timeout outside lost mode is turned into a loss event, so OnLostPackets decides what happens
  // next.
  if (imageEnd_ && !lostMode_) {
    if (const os::Handle h = DriverEvent(kImgLost)) os::SetEvent(h);
    WriteLogLine(kLogSocket, id_, "THREAD_WaitForImage: Wait For Image END Timeout.");
    return Next::WaitAgain;
  }
  // Mostly reached with a trigger, since the test at half the time comes first otherwise. The
  // request ends through OnFailedDll in the next wait.
  if (lostTime_ >= e_.dwImageTimeout) {
    lostMode_ = false;
    if (request_.status) *request_.status = kErrImageLost;
    ++e_.dwLostImageCount;
    if (const os::Handle h = DriverEvent(kImgFailedDll)) os::SetEvent(h);
    WriteLogLine(kLogSocket, id_, "THREAD_WaitForImage: Pkt resend WAIT_TIMEOUT");
    return Next::WaitAgain;
  }
  return RecoveryPass();
}

// Milliseconds to wait after a resend: 66 for one missing packet, 200 for two to nine and also for
// none, 500 from ten, 1000 from a hundred.
uint32_t LostTimeoutFor(uint32_t missing) {
  if (missing >= 100) return 1000;
  if (missing >= 10) return 500;
  return missing == 1 ? 66 : 200;
}

Next WaitThread::RecoveryPass() {
  os::gen1_driver::LostSummary s{};
  if (DRIVER_GetLostPacketIds(&e_, camera_, &s) != 0) {
    WriteLogLine(kLogError, id_, "THREAD_WaitForImage: get lost packet ids failed");
    return Next::WaitAgain;
  }
  currentLostBlock_ = s.blockId;
  // A block's loss goes into the history once, with the count of its first pass. Later passes over
  // the same block don't add to it.
  if (s.blockId != e_.wLostBlockID) {
    RecordLoss(s.missing);
    e_.wLostBlockID = s.blockId;
  }
  lostTimeout_ = LostTimeoutFor(s.missing);
  // Adds the wait still to come. If one packet stays missing, a 4000 ms timeout without trigger
  // allows 31 passes: 31 * 66 = 2046 exceeds half of it.
  lostTime_ += lostTimeout_;
  // Reversed ids would make the packet count below wrap around.
  if (s.lastId < s.firstId) {
    WriteLogLine(kLogError, id_, "THREAD_WaitForImage: Buffer size failed");
    if (request_.status) *request_.status = kErrWrongSize;
    return Next::Leave;
  }
  // The driver's summary is bounded by the frame's packets.
  const uint32_t n = s.lastId - s.firstId + 1;
  // Filled with 0, which means missing; a received packet is marked 1.
  std::vector<uint8_t> map(n, 0);
  if (DRIVER_GetLostPacketBuffer(&e_, camera_, map.data(), n) != 0) {
    // Without the map nothing shows the packets came: no false alarm, the
    // wait goes on until the lost time runs out.
    WriteLogLine(kLogError, id_, "THREAD_WaitForImage: get lost packet buffer failed");
    return Next::WaitAgain;
  }
  // Entry 0, the packet firstId itself, is not counted. It is asked for with the first range,
  // which starts there unless firstId is 0.
  const uint32_t missing = static_cast<uint32_t>(std::count(map.begin() + 1, map.end(), 0));
  const uint16_t block = s.blockId;
  // Everything has arrived, so the completion event is set by hand and the next wait runs
  // OnComplete. The one resent packet is firstId.
  if (missing == 0) {
    falseAlarm_ = true;
    if (!Triggered()) lostMode_ = true;
    (void)Message_GIGE_PacketResend(e_, kStreamChannel, block, s.firstId, s.firstId);
    WriteLogLine(kLogSocket, id_, "THREAD_WaitForImage: Block %d, Last %d, First %d, Num %d resend (%d.2)", block,
                 s.firstId, s.firstId, s.missing, lostTime_);
    if (const os::Handle h = DriverEvent(kImgComplete)) os::SetEvent(h);
    WriteLogLine(kLogError, id_, "FALSE ALARM !!!!!!!!!!!!!!!!!!!!!!");
    return Next::WaitAgain;
  }
  // Ranges close after five received packets or at the map's end.
  uint32_t start = s.firstId, end = s.firstId, run = 0;
  // With ids 100 to 112 and 100, 103, 110 and 112 missing, the range 100 to 103 is sent on
  // reaching 109, after 104 to 108 were counted as received. Then 110 opens a new range, which the
  // end of the map closes at 112. Received packets inside a range are asked for again. A start of
  // 0 means that no range is open.
  for (uint32_t i = 1; i < n; ++i) {
    if (map[i] == 0) {
      end = s.firstId + i;
      if (start == 0) start = s.firstId + i;
    }
    if ((run >= 5 || i == n - 1) && start != 0 && end >= start) {
      (void)Message_GIGE_PacketResend(e_, kStreamChannel, block, start, end);
      WriteLogLine(kLogSocket, id_, "THREAD_WaitForImage: Block %d, Last %d, First %d, Num %d resend (%d.2)", block,
                   end, start, s.missing, lostTime_);
      start = end = run = 0;
    } else {
      run = map[i] == 1 ? run + 1 : 0;
    }
  }
  return Next::WaitAgain;
}

}  // namespace

// The entry must outlive the thread, which works on it by reference. The remaining state lives on
// this stack frame, so a restarted thread begins with the initial delay and an empty history.
uint32_t THREAD_WaitForImage(void* entry) {
  WaitThread thread(static_cast<DrvEntry*>(entry));
  return thread.Run();
}

}  // namespace gige1
