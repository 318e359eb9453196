// The log thread of a process: flushes the file every FLUSHLINES lines and
// copies it away (rotation) when it has grown beyond LOGFILELEN, on the
// signals of log_print. It runs while the process has a camera open.
#include <string>
#include <utility>

#include "log/gen2_log.h"
#include "log/log_state.h"
#include "os/file.h"
#include "os/module.h"

namespace gige2 {

namespace {

// Runs one background thread per process and counts its users. init_logthread creates the events
// and the thread on the first call and later only counts; exit_logthread_t counts down and, at the
// last user, signals the end event, waits and closes the handles. Between them logthread sleeps on
// the three events and does the slow file work. threadLock serialises start and stop, while
// log_crisec guards the shared log state and is held only for short steps, never during the wait
// for the thread.
unsigned Hex(os::Handle h) { return static_cast<unsigned>(h); }

// The event's usual name with the process id appended: two processes whose
// first cameras have the same number must not share them.
std::string EventName(const std::string& library, const char* kind, uint32_t number) {
  // Library "abc", kind "COPY", number 2 in process 1234 gives "LOG_abc_COPY_EV_2_1234".
  return "LOG_" + library + "_" + kind + "_EV_" + std::to_string(number) + "_" +
         std::to_string(os::GetCurrentProcessId());
}

// An empty handle is skipped without a log line, so this also fits a thread that was never
// started.
void CloseEvent(os::UniqueHandle& h, const char* what) {
  if (!h) return;
  log_print(kLogSelf, 1, "exit_logthread_t() close %s 0x%x", what, Hex(h.get()));
  h.reset();
}

struct ThreadStart {
  // Borrowed handles: init_logthread and later LogState own the events, and the thread never
  // closes them.
  os::Handle copyEvent, flushEvent, endEvent;
};

uint32_t logthread(void* arg) {
  // The thread owns the heap block from here on: it copies the handles and frees it at once.
  ThreadStart events = *static_cast<ThreadStart*>(arg);
  delete static_cast<ThreadStart*>(arg);
  LogState& st = State();
  log_print(kLogSelf, 1, "logthread() started id 0x%x", os::GetCurrentThreadId());
  // The thread's own handle, apart from the one log lines are written through. If the open fails
  // it stays empty, and copying and flushing are skipped while the loop goes on.
  os::UniqueHandle own;
  {
    std::lock_guard<std::recursive_mutex> lock(st.crisec);
    if (st.gl && st.gl->logPath[0])
      own.reset(os::CreateFile(st.gl->logPath, os::kGenericRead | os::kGenericWrite,
                               os::kFileShareRead | os::kFileShareWrite, os::kOpenExisting,
                               os::kFileAttributeNormal));
  }
  // The order matters: the wait reports an index into this array, and the lowest one wins when
  // several are signalled. A pending copy or flush is thus served before the end event.
  const os::Handle waits[3] = {events.copyEvent, events.flushEvent, events.endEvent};
  for (;;) {
    uint32_t w = os::WaitForMultipleObjects(3, waits, 30000);
    if (w == os::kWaitTimeout) continue;
    if (w == os::kWaitObject0) {
      log_print(kLogSelf, 1, "logthread() copy file");
      std::lock_guard<std::recursive_mutex> lock(st.crisec);
      if (!st.gl) break;  // the log has ended meanwhile
      // log_crisec first, then the file lock. RotateLocked and AppendLocked both need the two
      // held.
      LogFileLock fl(st);
      if (own && RotateLocked(st, own.get())) {
        // Written only after a successful rotation, so the emptied file begins with this note and
        // the version lines.
        AppendLocked(st, std::string(st.gl->logPath) + "\r\nlogfile continued at " + DateTimeNow() +
                             "\r\n\r\n");
        log_write_version();
        os::FlushFileBuffers(own.get());
      }
    } else if (w == os::kWaitObject0 + 1) {
      std::lock_guard<std::recursive_mutex> lock(st.crisec);
      if (!st.gl) break;
      if (own) os::FlushFileBuffers(own.get());
      log_print(kLogSelf, 1, "logthread() flush buffers done");
    } else {
      // The end event, or the events are gone.
      log_print(kLogSelf, 1, "logthread() end Event");
      break;
    }
  }
  own.reset();
  log_print(kLogSelf, 1, "logthread() before return");
  return 0;
}

}  // namespace

void init_logthread(uint32_t number) {
  LogState& st = State();
  if (st.threadEnable == 0) return;
  std::lock_guard<std::mutex> tlock(st.threadLock);
  std::string library;
  {
    // The name is copied here so that log_crisec need not be held while events and thread are
    // created.
    std::lock_guard<std::recursive_mutex> lock(st.crisec);
    if (!st.gl) return;
    library = st.name;
  }
  ++st.initCount;
  log_print(kLogSelf, 1, "init_logthread() init_count %d copy_event 0x%x", st.initCount,
            Hex(st.copyEvent.get()));
  // A set copyEvent marks a running setup; further calls stop here, having raised the count.
  if (st.copyEvent) return;

  // Kept in locals until the thread exists: an early return closes them and leaves LogState
  // untouched.
  os::UniqueHandle events[2];
  const char* kinds[2] = {"COPY", "FLUSH"};
  for (int i = 0; i < 2; ++i) {
    std::string name = EventName(library, kinds[i], number);
    events[i].reset(os::CreateEvent(false, false, name.c_str()));
    log_print(kLogSelf, 1, "init_logthread() Event %s created 0x%x", name.c_str(), Hex(events[i].get()));
    log_print(kLogSelf, 1, "init_logthread() GetLastError returned %d", os::GetLastError());
  }
  os::UniqueHandle end(os::CreateEvent(false, false, nullptr));
  log_print(kLogSelf, 1, "init_logthread() end_event created 0x%x", Hex(end.get()));
  os::UniqueHandle thread;
  if (events[0] && events[1] && end) {
    auto* start = new ThreadStart{events[0].get(), events[1].get(), end.get()};
    thread.reset(os::CreateThread(logthread, start));
    // No thread took over the block, so it is freed here.
    if (!thread) delete start;
    log_print(kLogSelf, 1, "init_logthread() log_thread created 0x%x", Hex(thread.get()));
  }
  if (!thread) return;  // no thread: no events left behind either
  std::lock_guard<std::recursive_mutex> lock(st.crisec);
  st.copyEvent = std::move(events[0]);
  st.flushEvent = std::move(events[1]);
  st.endEvent = std::move(end);
  st.thread = std::move(thread);
}

void exit_logthread_t(uint32_t timeoutMs) {
  LogState& st = State();
  std::lock_guard<std::mutex> tlock(st.threadLock);
  {
    std::lock_guard<std::recursive_mutex> lock(st.crisec);
    if (!st.gl) return;
  }
  // After two init calls the count is 2: the first exit lowers it to 1 and returns, the second
  // goes on to end the thread.
  if (st.initCount >= 2) {
    --st.initCount;
    log_print(kLogSelf, 1, "exit_logthread_t() init_count %d return", st.initCount);
    return;
  }
  st.initCount = 0;
  if (const os::Handle thread = st.thread.get()) {
    uint32_t code = 0;
    // The thread may have ended by itself, for instance on finding the log closed; then there is
    // nothing to signal or wait for.
    if (os::GetExitCodeThread(thread, &code) && code == os::kStillActive) {
      log_print(kLogSelf, 1, "exit_logthread_t() close log_thread 0x%x has exit_code %d", Hex(thread), code);
      os::SetEvent(st.endEvent.get());
      log_print(kLogSelf, 1, "exit_logthread_t() set end_event 0x%x", Hex(st.endEvent.get()));
      uint32_t w = os::WaitForSingleObject(thread, timeoutMs);
      // Unloading the library (not ending the process) must not leave the
      // thread running in code that goes away.
      if (w == os::kWaitTimeout && !os::ProcessIsExiting())
        w = os::WaitForSingleObject(thread, 5000);
      log_print(kLogSelf, 1, "exit_logthread_t() log_thread closed wait returned %d", w);
    }
    log_print(kLogSelf, 1, "exit_logthread_t() close copy_thread 0x%x", Hex(thread));
    st.thread.reset();
  }
  // Taken only after the wait: logthread needs log_crisec to finish a copy or flush, so holding it
  // earlier would stall both. The events go last because the thread waits on them.
  std::lock_guard<std::recursive_mutex> lock(st.crisec);
  CloseEvent(st.copyEvent, "copy_event");
  CloseEvent(st.flushEvent, "flush_event");
  CloseEvent(st.endEvent, "end_event");
}

}  // namespace gige2
