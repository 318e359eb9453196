// Kernel objects on POSIX: futex-based events and mutexes (in shared
// segments when named), threads, processes, waits and critical sections.
#include "os/kernel.h"

#include <errno.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "internal.h"
#include "os/time.h"

namespace os {
namespace detail {

namespace {
// Provides Windows-style handles, waits and last-error codes on top of Linux futexes, pthreads and
// child processes. Creating calls put an object into one process-wide handle table; later calls
// look the handle up and cast it to the kind they need. A wait registers on its objects' words,
// tries to take each object in turn, then sleeps until Signal changes the word or a time slice
// ends. Named events and mutexes keep their state in a shared segment, so the same steps work
// between processes.
thread_local uint32_t t_lastError = 0;
// Caches the kernel id so that taking a mutex needs no gettid call each time; 0 means not asked
// yet.
thread_local uint32_t t_tid = 0;
}  // namespace

uint32_t ThreadId() {
  if (t_tid == 0) t_tid = static_cast<uint32_t>(syscall(SYS_gettid));
  return t_tid;
}

bool ThreadAlive(uint32_t pid, uint32_t tid) {
  // Signal 0 delivers nothing and only tests that the thread exists. EPERM also proves existence:
  // the thread is there but belongs to another user.
  if (syscall(SYS_tgkill, static_cast<pid_t>(pid), static_cast<pid_t>(tid), 0) == 0) return true;
  return errno == EPERM;
}

std::string EnvOr(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  // A variable that is set but empty counts as missing and gives the fallback.
  return (v && *v) ? std::string(v) : std::string(fallback);
}

// The kernel sleeps only while the word still equals expected, so a change made just before the
// call is not slept through. The result is dropped: a wake, a timeout, an interruption and a
// changed value look alike, and the caller must check its condition again.
void FutexWait(std::atomic<uint32_t>* word, uint32_t expected, uint32_t timeoutMs) {
  timespec ts{};
  timespec* pts = nullptr;
  if (timeoutMs != kInfinite) {
    ts.tv_sec = timeoutMs / 1000;
    // For example, 1500 ms becomes 1 s and 500000000 ns.
    ts.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000L;
    pts = &ts;
  }
  // Not FUTEX_PRIVATE: words of named objects live in memory shared between
  // processes.
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT, expected, pts, nullptr, 0);
}

void FutexWakeAll(std::atomic<uint32_t>* word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

// The object's state must be changed before this call, because woken threads look at it at once.
void Signal(WaitWord* w) {
  // The increment comes before the counters are read, while a sleeper raises its counter before it
  // reads the word. So either this side sees the sleeper, or the sleeper sees the new value and
  // does not sleep.
  w->seq.fetch_add(1);
  if (w->waiters.load() != 0) FutexWakeAll(&w->seq);
  // Multi-object sleepers all share one word, so each of them wakes and checks its own set again.
  if (w->multi.load() != 0) {
    std::atomic<uint32_t>* m = MultiWaitWord();
    if (m) {
      m->fetch_add(1);
      FutexWakeAll(m);
    }
  }
}

// ---------------------------------------------------------------- handles

namespace {
// The lock guards both vectors. An index listed in free has a null slot, so a closed handle finds
// nothing until the slot is used again.
struct HandleTable {
  std::mutex lock;
  std::vector<std::shared_ptr<KObject>> slots;
  std::vector<size_t> free;
};
HandleTable& Table() {
  static HandleTable* t = new HandleTable;  // never destroyed: used at exit
  return *t;
}
}  // namespace

// Reuses the slot freed last before growing the table, so the value of a closed handle can soon
// name a different object.
Handle AddHandle(std::shared_ptr<KObject> object) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  size_t index;
  if (!t.free.empty()) {
    index = t.free.back();
    t.free.pop_back();
    t.slots[index] = std::move(object);
  } else {
    index = t.slots.size();
    t.slots.push_back(std::move(object));
  }
  // Index 0 gives handle 4 and index 2 gives 12; lookup reverses it with 12 / 4 - 1 = 2. Zero
  // stays free to mean failure.
  return static_cast<Handle>((index + 1) * 4);
}

std::shared_ptr<KObject> LookupHandle(Handle h) {
  if (h == 0 || (h & 3) != 0) return nullptr;
  size_t index = h / 4 - 1;
  HandleTable& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  if (index >= t.slots.size()) return nullptr;
  // The caller gets its own reference, so the object outlives a CloseHandle made by another thread
  // meanwhile.
  return t.slots[index];
}

bool RemoveHandle(Handle h) {
  if (h == 0 || (h & 3) != 0) return false;
  size_t index = h / 4 - 1;
  std::shared_ptr<KObject> victim;
  HandleTable& t = Table();
  {
    std::lock_guard<std::mutex> g(t.lock);
    if (index >= t.slots.size() || !t.slots[index]) return false;
    // Moving the pointer out leaves the slot null, and a second close of the same handle then
    // fails above.
    victim = std::move(t.slots[index]);
    t.free.push_back(index);
  }
  return true;  // victim released outside the lock
}

// ---------------------------------------------------------------- events

namespace {

// For a named event this struct lies in memory shared by processes, so it holds plain words and no
// pointers, and its layout must agree in each of them.
struct EventState {
  WaitWord w;
  std::atomic<uint32_t> signalled;
  uint32_t manual;
  std::atomic<uint32_t> pulseSeq;
  std::atomic<uint32_t> pulseTickets;  // auto-reset pulse: waiters it may release
};

// The state is either private (own_) or inside a segment. seg_ is held only to keep that memory
// mapped while st_ points into it.
class EventObject : public KObject {
 public:
  EventObject(std::shared_ptr<Segment> seg, EventState* st) : seg_(std::move(seg)), st_(st) {}
  explicit EventObject(bool manual, bool initial) : own_(std::make_unique<EventState>()) {
    st_ = own_.get();
    st_->manual = manual ? 1 : 0;
    st_->signalled.store(initial ? 1 : 0);
  }
  WaitWord* Word() override { return &st_->w; }
  const char* Kind() const override { return "event"; }
  Acquire TryAcquire(bool) override {
    // A manual-reset event stays set, so each waiter that looks succeeds until it is reset.
    if (st_->manual) return st_->signalled.load() ? Acquire::Yes : Acquire::No;
    uint32_t one = 1;
    // Signal may wake many waiters of an auto-reset event, but only the one that swaps 1 to 0 gets
    // it; the others sleep again.
    return st_->signalled.compare_exchange_strong(one, 0) ? Acquire::Yes : Acquire::No;
  }
  EventState* State() { return st_; }

 private:
  std::shared_ptr<Segment> seg_;
  std::unique_ptr<EventState> own_;
  EventState* st_ = nullptr;
};

// ---------------------------------------------------------------- mutexes

struct MutexState {
  WaitWord w;
  std::atomic<uint64_t> owner;  // pid << 32 | tid, 0 = free
  uint32_t recursion;           // touched by the owner only
  uint32_t pad;
};

// Process 2 with thread 3 gives 0x0000000200000003. Both halves are kept because ThreadAlive needs
// the two ids to test an owner in another process.
uint64_t SelfOwner() {
  return (static_cast<uint64_t>(static_cast<uint32_t>(getpid())) << 32) | ThreadId();
}

// Ownership is one 64-bit word changed by compare-and-swap, so a free mutex is taken without a
// futex call. All zero bytes mean free, which lets a new segment start without prepared content.
class MutexObject : public KObject {
 public:
  MutexObject(std::shared_ptr<Segment> seg, MutexState* st) : seg_(std::move(seg)), st_(st) {}
  MutexObject() : own_(std::make_unique<MutexState>()) { st_ = own_.get(); }
  WaitWord* Word() override { return &st_->w; }
  const char* Kind() const override { return "mutex"; }
  Acquire TryAcquire(bool checkOwner) override {
    const uint64_t self = SelfOwner();
    uint64_t cur = st_->owner.load();
    if (cur == self) {
      // The owner may take the mutex again without blocking; three acquisitions need three
      // releases.
      ++st_->recursion;
      return Acquire::Yes;
    }
    if (cur == 0) {
      if (st_->owner.compare_exchange_strong(cur, self)) {
        st_->recursion = 1;
        return Acquire::Yes;
      }
      return Acquire::No;
    }
    if (checkOwner && !ThreadAlive(static_cast<uint32_t>(cur >> 32), static_cast<uint32_t>(cur))) {
      // The swap succeeds only if the dead owner is still recorded, so when several waiters notice
      // the death just one takes over. It becomes the full owner, and the result tells it that the
      // guarded data may be half changed.
      if (st_->owner.compare_exchange_strong(cur, self)) {
        st_->recursion = 1;
        return Acquire::Abandoned;
      }
    }
    return Acquire::No;
  }
  // Fails for any thread but the owner. Only the last release frees the mutex, and recursion is
  // lowered before owner is cleared, since the next owner may write it straight afterwards.
  bool Release() {
    if (st_->owner.load() != SelfOwner()) return false;
    if (--st_->recursion == 0) {
      st_->owner.store(0);
      Signal(&st_->w);
    }
    return true;
  }

 private:
  std::shared_ptr<Segment> seg_;
  std::unique_ptr<MutexState> own_;
  MutexState* st_ = nullptr;
};

// ---------------------------------------------------------------- threads

class ThreadObject : public KObject {
 public:
  WaitWord* Word() override { return &w_; }
  const char* Kind() const override { return "thread"; }
  Acquire TryAcquire(bool) override { return done_.load() ? Acquire::Yes : Acquire::No; }

  WaitWord w_{};
  std::atomic<uint32_t> done_{0};
  // Reads as kStillActive until the routine has returned.
  std::atomic<uint32_t> exitCode_{kStillActive};
  std::atomic<uint32_t> tid_{0};
  pthread_t thread_{};
  ThreadRoutine routine_ = nullptr;
  void* argument_ = nullptr;
  std::shared_ptr<ThreadObject> self_;  // keeps the object alive while running
};

// Runs on the new thread. Taking over self_ breaks the object's reference to itself, and keep then
// holds it until the end, even if the handle is closed while the routine runs.
void* ThreadTrampoline(void* p) {
  auto* t = static_cast<ThreadObject*>(p);
  std::shared_ptr<ThreadObject> keep = std::move(t->self_);
  keep->tid_.store(ThreadId());
  uint32_t code = keep->routine_(keep->argument_);
  // The code is stored before done_, so whoever sees the thread finished also reads its final
  // code; Signal comes last for the same reason.
  keep->exitCode_.store(code);
  keep->done_.store(1);
  Signal(&keep->w_);
  return nullptr;
}

// ---------------------------------------------------------------- processes

class ProcessObject : public KObject {
 public:
  WaitWord* Word() override { return nullptr; }  // polled
  const char* Kind() const override { return "process"; }
  // Asks the kernel without blocking whether the child has ended. A child can be collected only
  // once, so the result is remembered and later calls answer from reaped_.
  Acquire TryAcquire(bool) override {
    std::lock_guard<std::mutex> g(lock_);
    if (reaped_) return Acquire::Yes;
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      reaped_ = true;
      // A normal exit gives its status. Death by a signal gives the code passed to
      // TerminateProcess if that is not zero, else 0xC0000000 plus the signal: signal 11 gives
      // 0xC000000B.
      if (WIFEXITED(status))
        exitCode_ = static_cast<uint32_t>(WEXITSTATUS(status));
      else if (WIFSIGNALED(status))
        exitCode_ = killedCode_ ? killedCode_ : 0xC0000000u + static_cast<uint32_t>(WTERMSIG(status));
      return Acquire::Yes;
    }
    // ECHILD means there is no such child left to wait for, so the process counts as ended and the
    // stored exit code is left alone.
    if (r < 0 && errno == ECHILD) {
      reaped_ = true;
      return Acquire::Yes;
    }
    return Acquire::No;
  }
  ~ProcessObject() override {
    // Reap a finished child so that it does not linger as a zombie.
    if (!reaped_) {
      int status;
      waitpid(pid_, &status, WNOHANG);
    }
  }
  std::mutex lock_;
  pid_t pid_ = 0;
  bool reaped_ = false;
  uint32_t exitCode_ = kStillActive;
  uint32_t killedCode_ = 0;
};

// Maps a wait on any set of objects onto futex sleeps. Objects without a word
// (processes) and mutexes (whose owner may die) are looked at again after a
// short slice.
uint32_t WaitObjects(std::vector<std::shared_ptr<KObject>>& objs, uint32_t timeoutMs) {
  const size_t n = objs.size();
  const uint64_t start = GetTickCount64();
  bool polled = false;
  bool hasMutex = false;
  for (auto& o : objs) {
    if (!o->Word()) polled = true;
    if (std::strcmp(o->Kind(), "mutex") == 0) hasMutex = true;
  }
  std::atomic<uint32_t>* word = nullptr;
  // A single object with a word is slept on directly, so signals to other objects do not disturb
  // the wait.
  if (n == 1 && !polled) {
    objs[0]->Word()->waiters.fetch_add(1);
    word = &objs[0]->Word()->seq;
  } else {
    for (auto& o : objs)
      if (o->Word()) o->Word()->multi.fetch_add(1);
    // A plain futex wait takes one word, so a set of objects sleeps on the common word that Signal
    // bumps whenever an object's multi count is not zero.
    word = MultiWaitWord();
    if (!word) polled = true;
  }
  // Must undo exactly the counter raised above, on each way out. A count left behind would make
  // later signals pay for a needless system call.
  auto unregister = [&]() {
    if (n == 1 && objs[0]->Word() && word == &objs[0]->Word()->seq) {
      objs[0]->Word()->waiters.fetch_sub(1);
    } else {
      for (auto& o : objs)
        if (o->Word()) o->Word()->multi.fetch_sub(1);
    }
  };
  bool checkOwner = false;
  for (;;) {
    // Read before the objects are tried. If one is signalled between the attempt and the sleep,
    // the word differs from the snapshot and FutexWait returns at once.
    const uint32_t snapshot = word ? word->load() : 0;
    for (size_t i = 0; i < n; ++i) {
      Acquire a = objs[i]->TryAcquire(checkOwner);
      if (a != Acquire::No) {
        unregister();
        return static_cast<uint32_t>(i) + (a == Acquire::Abandoned ? kWaitAbandoned0 : kWaitObject0);
      }
    }
    uint32_t remaining = kInfinite;
    if (timeoutMs != kInfinite) {
      // Time is measured from the start, so early wakes do not lengthen the wait: 30 ms into a 100
      // ms wait, 70 ms remain. Objects were tried first, so a timeout of 0 still takes a ready
      // one.
      uint64_t elapsed = GetTickCount64() - start;
      if (elapsed >= timeoutMs) {
        unregister();
        return kWaitTimeout;
      }
      remaining = static_cast<uint32_t>(timeoutMs - elapsed);
    }
    uint32_t slice = remaining;
    // A process end bumps no word, hence at most 5 ms between looks. With a mutex the limit is 50
    // ms, because an owner that dies does not signal either.
    if (polled && slice > 5) slice = 5;
    if (hasMutex && slice > 50) slice = 50;
    // Without a word polled is set, so the slice slept below is at most 5 ms.
    if (word)
      FutexWait(word, snapshot, slice);
    else
      ::usleep(slice * 1000);
    // The first attempt skips the owner test and its system call; attempts after a sleep include
    // it.
    checkOwner = hasMutex;
  }
}

std::string ObjectName(const char* name) { return std::string(name); }

}  // namespace
}  // namespace detail

using namespace detail;

uint32_t GetLastError() { return t_lastError; }
void SetLastError(uint32_t code) { t_lastError = code; }

const char* ObjectPrefix() {
  static const std::string* prefix = new std::string(EnvOr("OLK_OBJECT_PREFIX", "olk"));
  return prefix->c_str();
}

Handle CreateEvent(bool manualReset, bool initialState, const char* name, Created* created) {
  // Cleared first, so that after a success a caller can tell a new event from an existing one by
  // the last error.
  SetLastError(0);
  if (!name || !*name) {
    if (created) *created = Created::New;
    return AddHandle(std::make_shared<EventObject>(manualReset, initialState));
  }
  // This content is used only by the creator. Opening an existing event leaves its state and its
  // reset mode as they are, whatever arguments were passed here.
  EventState init{};
  init.manual = manualReset ? 1 : 0;
  init.signalled.store(initialState ? 1 : 0);
  Created c;
  uint32_t err = 0;
  auto seg = AttachSegment(ObjectName(name), kSegEvent, sizeof(EventState), true, &init, &c, &err);
  if (!seg) {
    SetLastError(err);
    return 0;
  }
  if (created) *created = c;
  if (c == Created::Existing) SetLastError(kErrorAlreadyExists);
  auto* st = static_cast<EventState*>(seg->data);
  return AddHandle(std::make_shared<EventObject>(seg, st));
}

Handle OpenEvent(const char* name) {
  if (!name || !*name) {
    SetLastError(kErrorInvalidParameter);
    return 0;
  }
  uint32_t err = 0;
  auto seg = AttachSegment(ObjectName(name), kSegEvent, sizeof(EventState), false, nullptr, nullptr, &err);
  if (!seg) {
    // A failure that reports no error code of its own is given as file not found.
    SetLastError(err ? err : kErrorFileNotFound);
    return 0;
  }
  return AddHandle(std::make_shared<EventObject>(seg, static_cast<EventState*>(seg->data)));
}


namespace detail {
bool SetEventObject(KObject* object) {
  auto* e = dynamic_cast<EventObject*>(object);
  if (!e) return false;
  EventState* st = e->State();
  // The flag is set before Signal, otherwise a woken waiter could find it still 0 and sleep again.
  st->signalled.store(1);
  Signal(&st->w);
  return true;
}
}  // namespace detail

bool SetEvent(Handle event) {
  auto e = LookupAs<EventObject>(event);
  if (!e) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  return SetEventObject(e.get());
}

bool ResetEvent(Handle event) {
  auto e = LookupAs<EventObject>(event);
  if (!e) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  e->State()->signalled.store(0);
  return true;
}

bool PulseEvent(Handle event) {
  auto e = LookupAs<EventObject>(event);
  if (!e) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  // Set, let the present sleepers run, reset. Waiters that are not asleep at
  // this moment may miss it, as on Windows.
  EventState* st = e->State();
  st->signalled.store(1);
  Signal(&st->w);
  sched_yield();
  st->signalled.store(0);
  return true;
}

Handle CreateMutex(bool initialOwner, const char* name, Created* created) {
  SetLastError(0);
  std::shared_ptr<MutexObject> m;
  Created c = Created::New;
  if (!name || !*name) {
    m = std::make_shared<MutexObject>();
  } else {
    uint32_t err = 0;
    // No initial content is passed: a zeroed state is a free mutex.
    auto seg = AttachSegment(ObjectName(name), kSegMutex, sizeof(MutexState), true, nullptr, &c, &err);
    if (!seg) {
      SetLastError(err);
      return 0;
    }
    m = std::make_shared<MutexObject>(seg, static_cast<MutexState*>(seg->data));
  }
  if (created) *created = c;
  // As on Windows, initial ownership is only taken by the creator.
  if (initialOwner && c == Created::New) m->TryAcquire(false);
  Handle h = AddHandle(m);
  if (c == Created::Existing) SetLastError(kErrorAlreadyExists);
  return h;
}

Handle OpenMutex(const char* name) {
  if (!name || !*name) {
    SetLastError(kErrorInvalidParameter);
    return 0;
  }
  uint32_t err = 0;
  auto seg = AttachSegment(ObjectName(name), kSegMutex, sizeof(MutexState), false, nullptr, nullptr, &err);
  if (!seg) {
    SetLastError(err ? err : kErrorFileNotFound);
    return 0;
  }
  return AddHandle(std::make_shared<MutexObject>(seg, static_cast<MutexState*>(seg->data)));
}

bool ReleaseMutex(Handle mutex) {
  auto m = LookupAs<MutexObject>(mutex);
  if (!m) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  if (!m->Release()) {
    SetLastError(288);  // ERROR_NOT_OWNER
    return false;
  }
  return true;
}

uint32_t WaitForSingleObject(Handle object, uint32_t timeoutMs) {
  return WaitForMultipleObjects(1, &object, timeoutMs);
}

uint32_t WaitForMultipleObjects(uint32_t count, const Handle* objects, uint32_t timeoutMs) {
  if (count == 0 || count > kMaxWaitObjects || !objects) {
    SetLastError(kErrorInvalidParameter);
    return kWaitFailed;
  }
  // All handles are resolved before anything is taken, so one bad handle fails the call without
  // side effects. The vector's references keep the objects alive if their handles are closed
  // during the wait.
  std::vector<std::shared_ptr<KObject>> objs;
  objs.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    auto o = LookupHandle(objects[i]);
    if (!o) {
      SetLastError(kErrorInvalidHandle);
      return kWaitFailed;
    }
    objs.push_back(std::move(o));
  }
  return WaitObjects(objs, timeoutMs);
}

// Drops only the table's reference. A running thread goes on, as does a running process.
bool CloseHandle(Handle object) {
  if (!RemoveHandle(object)) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  return true;
}

Handle CreateThread(ThreadRoutine routine, void* argument, uint32_t* threadId) {
  if (!routine) {
    SetLastError(kErrorInvalidParameter);
    return 0;
  }
  auto t = std::make_shared<ThreadObject>();
  t->routine_ = routine;
  t->argument_ = argument;
  // Set before the thread starts, because the trampoline moves it out as its first step.
  t->self_ = t;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Nobody joins the thread; its end is learned from done_ and the object's word, so pthread
  // resources are freed without further calls.
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  // Keep the other threads small; the 8 MiB default multiplies with cameras.
  pthread_attr_setstacksize(&attr, 1024 * 1024);
  ThreadObject* raw = t.get();
  int rc = pthread_create(&t->thread_, &attr, ThreadTrampoline, raw);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    // No trampoline will run to release it, and an object that refers to itself would never be
    // freed.
    t->self_.reset();
    SetLastError(kErrorNotEnoughMemory);
    return 0;
  }
  if (threadId) {
    // The kernel id is known once the thread runs.
    while (t->tid_.load() == 0 && !t->done_.load()) sched_yield();
    *threadId = t->tid_.load();
  }
  return AddHandle(t);
}

bool GetExitCodeThread(Handle thread, uint32_t* exitCode) {
  auto t = LookupAs<ThreadObject>(thread);
  if (!t || !exitCode) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  *exitCode = t->exitCode_.load();
  return true;
}

uint32_t GetCurrentThreadId() { return ThreadId(); }

// The priority is ignored; the result only tells whether the handle names a thread.
bool SetThreadPriority(Handle thread, int) { return LookupAs<ThreadObject>(thread) != nullptr; }
int GetThreadPriority(Handle thread) { return LookupAs<ThreadObject>(thread) ? 0 : 0x7FFFFFFF; }

uint32_t GetCurrentProcessorNumber() {
  int cpu = sched_getcpu();
  return cpu < 0 ? 0 : static_cast<uint32_t>(cpu);
}

uint32_t GetCurrentProcessId() { return static_cast<uint32_t>(getpid()); }

bool IsProcessAlive(uint32_t processId) {
  // kill with pid 0 would address the caller's whole process group, so 0 is refused first.
  if (processId == 0) return false;
  if (kill(static_cast<pid_t>(processId), 0) == 0) return true;
  return errno == EPERM;
}

Handle CreateProcess(const char* const* argv, uint32_t* processId) {
  if (!argv || !argv[0]) {
    SetLastError(kErrorInvalidParameter);
    return 0;
  }
  // Check the program first so that a missing one fails here, not in the child.
  if (access(argv[0], X_OK) != 0) {
    SetLastError(kErrorFileNotFound);
    return 0;
  }
  pid_t pid = fork();
  if (pid < 0) {
    SetLastError(kErrorNotEnoughMemory);
    return 0;
  }
  if (pid == 0) {
    // The path is used as given, without a search of PATH, and argv must end with a null pointer.
    // On success execv does not return.
    execv(argv[0], const_cast<char* const*>(argv));
    // _exit leaves out the exit handlers and buffered output copied from the parent, which exit
    // would run and write a second time.
    _exit(127);
  }
  auto p = std::make_shared<ProcessObject>();
  p->pid_ = pid;
  if (processId) *processId = static_cast<uint32_t>(pid);
  return AddHandle(p);
}

bool GetExitCodeProcess(Handle process, uint32_t* exitCode) {
  auto p = LookupAs<ProcessObject>(process);
  if (!p || !exitCode) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  // Collects the status if the child has just ended. It must come before the guard, since
  // TryAcquire takes the same lock, which is not recursive.
  p->TryAcquire(false);
  std::lock_guard<std::mutex> g(p->lock_);
  *exitCode = p->exitCode_;
  return true;
}

bool TerminateProcess(Handle process, uint32_t exitCode) {
  auto p = LookupAs<ProcessObject>(process);
  if (!p) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  // Holding the lock keeps TryAcquire from collecting the child between the check and kill; once
  // collected, its pid could belong to another process.
  std::lock_guard<std::mutex> g(p->lock_);
  if (p->reaped_) return true;
  p->killedCode_ = exitCode;
  return kill(p->pid_, SIGKILL) == 0;
}

bool GetModuleFileNameOfProcess(char* buffer, size_t size) {
  if (!buffer || size == 0) return false;
  // readlink writes no terminator, so one byte is kept back for it. A longer path is cut: a
  // 16-byte buffer holds 15 characters.
  ssize_t n = readlink("/proc/self/exe", buffer, size - 1);
  if (n < 0) return false;
  buffer[n] = 0;
  return true;
}

// ---------------------------------------------------------------- critical sections

static_assert(sizeof(pthread_mutex_t) <= sizeof(CriticalSection));

void InitializeCriticalSection(CriticalSection* cs) {
  pthread_mutexattr_t a;
  pthread_mutexattr_init(&a);
  // Recursive, so the owning thread may enter again, and must leave as often as it entered.
  pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(reinterpret_cast<pthread_mutex_t*>(cs->storage), &a);
  pthread_mutexattr_destroy(&a);
}
void DeleteCriticalSection(CriticalSection* cs) {
  pthread_mutex_destroy(reinterpret_cast<pthread_mutex_t*>(cs->storage));
  std::memset(cs->storage, 0, sizeof(cs->storage));
}
void EnterCriticalSection(CriticalSection* cs) {
  pthread_mutex_lock(reinterpret_cast<pthread_mutex_t*>(cs->storage));
}
bool TryEnterCriticalSection(CriticalSection* cs) {
  // Does not block. It also succeeds when the caller already owns the section, and that entry
  // needs its own leave.
  return pthread_mutex_trylock(reinterpret_cast<pthread_mutex_t*>(cs->storage)) == 0;
}
void LeaveCriticalSection(CriticalSection* cs) {
  pthread_mutex_unlock(reinterpret_cast<pthread_mutex_t*>(cs->storage));
}

}  // namespace os
