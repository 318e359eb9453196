/*
 * Starts the threads an open needs; the loops here sleep on an event and read a run flag again
 * after each wake. Ending such a thread therefore takes two steps in this order: clear the flag,
 * then signal the event. A camera's threads share the flag in its entry, the update threads the
 * one in the library state.
 */
#include "camera_threads.h"

#include <atomic>

#include "image_wait.h"
#include "library_log.h"
#include "library_state.h"

namespace gige1 {

namespace {

constexpr int kPriorityNormal = 0;
constexpr int kPriorityHighest = 2;

os::Handle NewResetEvent() {
  const os::Handle event = os::CreateEvent(false, false, nullptr);
  if (event) os::ResetEvent(event);
  return event;
}

// The two maximum-speed threads: woken by their event, ended with the image
// wait thread.
uint32_t WaitWhileRunning(DrvEntry* e, os::Handle wake) {
  while (RunWaitThread(e)) (void)os::WaitForSingleObject(wake, os::kInfinite);
  return 0;
}
uint32_t THREAD_DoRequestMaxSpeed(void* argument) {
  DrvEntry* e = static_cast<DrvEntry*>(argument);
  return WaitWhileRunning(e, e->hdlMaxSpeedRequest);
}
uint32_t THREAD_WaitForImageMaxSpeed(void* argument) {
  DrvEntry* e = static_cast<DrvEntry*>(argument);
  return WaitWhileRunning(e, e->hdlMaxSpeedWait);
}

// The heartbeat (1) and rediscovery (2) threads: until their stop event.
uint32_t THREAD_UpdateDeviceList(void* argument) {
  // The argument is the handle value itself, not a pointer to it, so no storage has to outlive the
  // call that starts the thread.
  const os::Handle stop = reinterpret_cast<os::Handle>(argument);
  while (State().runUpdateThreads.load()) (void)os::WaitForSingleObject(stop, os::kInfinite);
  return 0;
}

os::Handle Start(os::ThreadRoutine routine, void* argument, int priority) {
  const os::Handle thread = os::CreateThread(routine, argument);
  if (thread) (void)os::SetThreadPriority(thread, priority);
  return thread;
}

}  // namespace

void SetRunWaitThread(DrvEntry* entry, bool run) { std::atomic_ref<uint8_t>(entry->bRunWaitThread).store(run); }
bool RunWaitThread(DrvEntry* entry) { return std::atomic_ref<uint8_t>(entry->bRunWaitThread).load() == 1; }

void StartCameraThreads(DrvEntry* entry) {
  DrvEntry& e = *entry;
  e.hdlBufferQueued = NewResetEvent();
  e.hdlWaitThreadAwake = NewResetEvent();
  // The flag must be set before the threads start, since the loops test it first and would end at
  // once. The maximum-speed events must exist by then too, because their handles are read once at
  // thread start.
  SetRunWaitThread(&e, true);
  e.hWaitForImageThread = Start(THREAD_WaitForImage, &e, kPriorityNormal);
  e.hDoRequestMaxSpeedThread = Start(THREAD_DoRequestMaxSpeed, &e, kPriorityNormal);
  e.hWaitForImageMaxSpeedThread = Start(THREAD_WaitForImageMaxSpeed, &e, kPriorityNormal);
}

void StartUpdateThreads() {
  LibraryState& st = State();
  if (!st.updateStop1) st.updateStop1 = os::CreateEvent(true, false, nullptr);
  if (!st.updateStop2) st.updateStop2 = os::CreateEvent(true, false, nullptr);
  if (st.updateThread1 && st.updateThread2) return;
  // The stop events are manual-reset and stay signalled after a close; without the reset a new
  // thread's wait would return at once, over and over.
  os::ResetEvent(st.updateStop1);
  os::ResetEvent(st.updateStop2);
  st.runUpdateThreads.store(true);
  if (!st.updateThread1) {
    st.updateThread1 = Start(THREAD_UpdateDeviceList, reinterpret_cast<void*>(st.updateStop1), kPriorityHighest);
    WriteLogLine(kLogCourse, kNoCamera, "Open_Cam_Ext: THREAD_UpdateDeviceList1 created.");
  }
  if (!st.updateThread2) {
    st.updateThread2 = Start(THREAD_UpdateDeviceList, reinterpret_cast<void*>(st.updateStop2), kPriorityHighest);
    WriteLogLine(kLogCourse, kNoCamera, "Open_Cam_Ext: THREAD_UpdateDeviceList2 created.");
  }
}

}  // namespace gige1
