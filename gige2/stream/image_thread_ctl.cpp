// Start and stop of the camera's image thread.
#include "core/log.h"
#include "stream/stream_ch.h"

namespace gige2 {

namespace {

constexpr uint32_t kCancelDoneWaitMs = 10000;
constexpr uint32_t kThreadEndWaitMs = 2000;

}  // namespace

uint32_t CGEV_STREAM_CH::CreateThreads(os::ThreadRoutine routine, void* camera) {
  log_print(kLogDetail, m_LogId, "CGEV_STREAM_CH::CreateThreads: Create Thread.");
  m_DWThreadRunning.store(1);
  m_hImageThread.reset(routine ? os::CreateThread(routine, camera) : os::kNoHandle);
  if (!m_hImageThread) {
    m_DWThreadRunning.store(0);
    log_print(kLogError, m_LogId, "CGEV_STREAM_CH::CreateThreads: Create Image Thread failed - 0x%x",
              os::GetLastError());
    return kErrHandleMismatch;
  }
  log_print(kLogDetail, m_LogId, "CGEV_STREAM_CH::CreateThreads: Create image_thread succeeded - entry 0x%p",
            camera);
  return 0;
}

uint32_t CGEV_STREAM_CH::CloseThreads() {
  if (!m_hImageThread || !ThreadRunning()) return 0;
  // The thread first carries out a cancel, as Cancel_Images has it do.
  os::ResetEvent(CancelDoneEvent());
  os::SetEvent(CancelEvent());
  if (os::WaitForSingleObject(CancelDoneEvent(), kCancelDoneWaitMs) != os::kWaitObject0) {
    os::ResetEvent(CancelDoneEvent());
    log_print(kLogError, m_LogId, "CloseThreads: timeout wait set buffer");
  }
  m_DWThreadRunning.store(0);
  os::SetEvent(CancelEvent());
  os::SetEvent(m_hEvents[0].get());
  log_print(kLogDetail, m_LogId, "CloseThreads: wait until Image thread is closed");
  if (os::WaitForSingleObject(m_hImageThread.get(), kThreadEndWaitMs) != os::kWaitObject0) {
    // The thread uses this object: it must be gone before the object is.
    log_print(kLogError, m_LogId, "CloseThreads: Image thread still running - wait for its end");
    os::WaitForSingleObject(m_hImageThread.get(), os::kInfinite);
  }
  log_print(kLogDetail, m_LogId, "CloseThreads: Image thread close done");
  m_hImageThread.reset();
  return 0;
}

}  // namespace gige2
