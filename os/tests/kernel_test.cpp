// Events, mutexes, threads, waits and critical sections, within a process
// and between two.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "helper.h"
#include "os/kernel.h"
#include "os/time.h"

namespace {

// Timing starts when the object is constructed, so declare it right before the step to measure.
struct Elapsed {
  uint64_t start = os::GetTickCount64();
  uint64_t ms() const { return os::GetTickCount64() - start; }
};

// The process id separates test runs that overlap, and the counter separates calls within one run:
// the first call in process 1234 with "ev" gives "ev.1234.1".
std::string Unique(const char* base) {
  static int n = 0;
  return std::string(base) + "." + std::to_string(os::GetCurrentProcessId()) + "." + std::to_string(++n);
}

TEST(Events, ManualAndAutoReset) {
  os::Handle manual = os::CreateEvent(true, false, nullptr);
  os::Handle automatic = os::CreateEvent(false, true, nullptr);
  ASSERT_NE(manual, 0u);
  ASSERT_NE(automatic, 0u);
  // Auto reset: consumed by one wait.
  EXPECT_EQ(os::WaitForSingleObject(automatic, 0), os::kWaitObject0);
  EXPECT_EQ(os::WaitForSingleObject(automatic, 0), os::kWaitTimeout);
  // Manual reset: stays set until reset.
  EXPECT_EQ(os::WaitForSingleObject(manual, 0), os::kWaitTimeout);
  os::SetEvent(manual);
  EXPECT_EQ(os::WaitForSingleObject(manual, 0), os::kWaitObject0);
  EXPECT_EQ(os::WaitForSingleObject(manual, 0), os::kWaitObject0);
  os::ResetEvent(manual);
  EXPECT_EQ(os::WaitForSingleObject(manual, 0), os::kWaitTimeout);
  os::CloseHandle(manual);
  os::CloseHandle(automatic);
}

TEST(Events, TimeoutIsARealWait) {
  os::Handle e = os::CreateEvent(false, false, nullptr);
  Elapsed t;
  EXPECT_EQ(os::WaitForSingleObject(e, 120), os::kWaitTimeout);
  // The lower bound is 5 ms under the timeout to allow for clock rounding. The upper one is loose,
  // so a busy machine does not fail the test.
  EXPECT_GE(t.ms(), 115u);
  EXPECT_LT(t.ms(), 2000u);
  os::CloseHandle(e);
}

// Shared by four threads, hence the atomic count. It lives on the test's stack, so the test must
// wait for the threads before it goes out of scope.
struct WakeCounter {
  os::Handle event;
  std::atomic<int> woken{0};
};

uint32_t WaitOnce(void* p) {
  auto* w = static_cast<WakeCounter*>(p);
  // A timeout is not counted, so a thread that is never released ends by itself and shows up as a
  // missing wake rather than a hang.
  if (os::WaitForSingleObject(w->event, 3000) == os::kWaitObject0) ++w->woken;
  return 0;
}

TEST(Events, AutoResetReleasesOneWaiterManualAll) {
  for (bool manual : {false, true}) {
    WakeCounter w;
    w.event = os::CreateEvent(manual, false, nullptr);
    std::vector<os::Handle> threads;
    for (int i = 0; i < 4; ++i) threads.push_back(os::CreateThread(WaitOnce, &w));
    // Lets all four threads reach their wait before the event is set.
    os::Sleep(100);
    os::SetEvent(w.event);
    // Leaves time for any wrongly released thread to be counted; checking at once could miss it.
    os::Sleep(200);
    EXPECT_EQ(w.woken.load(), manual ? 4 : 1) << "manual=" << manual;
    if (!manual) {
      // Each set releases one more (a set of a set event is not counted).
      for (int i = 2; i <= 4; ++i) {
        os::SetEvent(w.event);
        // Each wake must be seen before the next set, since setting an event that is still set
        // releases nobody extra. The poll gives up after about one second.
        for (int k = 0; k < 100 && w.woken.load() < i; ++k) os::Sleep(10);
        EXPECT_EQ(w.woken.load(), i);
      }
    }
    for (auto t : threads) {
      EXPECT_EQ(os::WaitForSingleObject(t, 5000), os::kWaitObject0);
      os::CloseHandle(t);
    }
    // All four were released by the event and none ran into its timeout.
    EXPECT_EQ(w.woken.load(), 4);
    os::CloseHandle(w.event);
  }
}

TEST(Waits, LowestSignalledIndexAndOnlyThatOneAcquired) {
  os::Handle e[3];
  for (auto& h : e) h = os::CreateEvent(false, false, nullptr);
  // Index 2 is set before index 1, so the first answer of 1 shows that position decides, not the
  // order of setting.
  os::SetEvent(e[2]);
  os::SetEvent(e[1]);
  EXPECT_EQ(os::WaitForMultipleObjects(3, e, 0), os::kWaitObject0 + 1);
  // This succeeds only if the previous wait left event 2 set. The third wait then times out
  // because both events have been consumed.
  EXPECT_EQ(os::WaitForMultipleObjects(3, e, 0), os::kWaitObject0 + 2);
  EXPECT_EQ(os::WaitForMultipleObjects(3, e, 50), os::kWaitTimeout);
  for (auto h : e) os::CloseHandle(h);
}

struct DelayedSet {
  os::Handle event;
  uint32_t delayMs;
};
// The return value 7 becomes the thread's exit code, which the tests read back.
uint32_t SetLater(void* p) {
  auto* d = static_cast<DelayedSet*>(p);
  os::Sleep(d->delayMs);
  os::SetEvent(d->event);
  return 7;
}

TEST(Waits, WakesOnAnyOfManyAndRejectsBadSets) {
  std::vector<os::Handle> events(os::kMaxWaitObjects);
  for (auto& h : events) h = os::CreateEvent(true, false, nullptr);
  // The event in the last position is the one set, so the wait must watch the whole array. The 80
  // ms delay lets the wait begin first.
  DelayedSet d{events[63], 80};
  os::Handle t = os::CreateThread(SetLater, &d);
  Elapsed el;
  EXPECT_EQ(os::WaitForMultipleObjects(64, events.data(), 5000), os::kWaitObject0 + 63);
  EXPECT_LT(el.ms(), 3000u);
  EXPECT_EQ(os::WaitForSingleObject(t, 5000), os::kWaitObject0);
  uint32_t code = 0;
  EXPECT_TRUE(os::GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 7u);
  os::CloseHandle(t);

  // One handle more than the wait accepts. The event is not set, so a wait that merely looked at
  // it would report a timeout, not a failure.
  std::vector<os::Handle> tooMany(65, events[0]);
  EXPECT_EQ(os::WaitForMultipleObjects(65, tooMany.data(), 0), os::kWaitFailed);
  // A valid handle comes first, yet the one bad handle must make the whole call fail.
  os::Handle bogus[2] = {events[0], 0x7FFC};
  EXPECT_EQ(os::WaitForMultipleObjects(2, bogus, 0), os::kWaitFailed);
  EXPECT_EQ(os::GetLastError(), os::kErrorInvalidHandle);
  for (auto h : events) os::CloseHandle(h);
  // Closing a handle a second time must be reported as an error.
  EXPECT_FALSE(os::CloseHandle(events[0]));
}

// Returning without a release is the point: the mutex is left abandoned. The exit code is 0 only
// if the wait acquired it normally.
uint32_t HoldAndEnd(void* p) {
  os::Handle m = *static_cast<os::Handle*>(p);
  return os::WaitForSingleObject(m, 1000) == os::kWaitObject0 ? 0 : 1;  // ends owning it
}

TEST(Mutexes, RecursionOwnershipAndAbandonmentByThread) {
  os::Handle m = os::CreateMutex(true, nullptr);
  // The mutex was created already owned, so this wait raises the count to 2. Two releases bring it
  // to 0, and the third one fails.
  EXPECT_EQ(os::WaitForSingleObject(m, 0), os::kWaitObject0);  // recursive
  EXPECT_TRUE(os::ReleaseMutex(m));
  EXPECT_TRUE(os::ReleaseMutex(m));
  EXPECT_FALSE(os::ReleaseMutex(m));  // not the owner any more

  os::Handle t = os::CreateThread(HoldAndEnd, &m);
  // The thread must have ended first, because a mutex becomes abandoned only when its owner is
  // gone.
  ASSERT_EQ(os::WaitForSingleObject(t, 3000), os::kWaitObject0);
  os::CloseHandle(t);
  // The owner ended without releasing: the next owner is told.
  os::Handle set[2] = {os::CreateEvent(true, false, nullptr), m};
  // The index is added to the abandoned code just as for a normal wait; the unset event holds
  // index 0. Ownership passes to this thread all the same, so it must release the mutex.
  EXPECT_EQ(os::WaitForMultipleObjects(2, set, 3000), os::kWaitAbandoned0 + 1);
  EXPECT_TRUE(os::ReleaseMutex(m));
  // Abandonment is reported once: after the new owner's release, the next wait is an ordinary
  // success.
  EXPECT_EQ(os::WaitForSingleObject(m, 0), os::kWaitObject0);
  EXPECT_TRUE(os::ReleaseMutex(m));
  os::CloseHandle(set[0]);
  os::CloseHandle(m);
}

TEST(Threads, JoinWithTimeoutAndExitCode) {
  // The 300 ms delay keeps the thread running through the exit-code check and the 50 ms wait
  // below.
  DelayedSet d{os::CreateEvent(true, false, nullptr), 300};
  uint32_t tid = 0;
  os::Handle t = os::CreateThread(SetLater, &d, &tid);
  EXPECT_NE(tid, 0u);
  EXPECT_NE(tid, os::GetCurrentThreadId());
  uint32_t code = 0;
  EXPECT_TRUE(os::GetExitCodeThread(t, &code));
  EXPECT_EQ(code, os::kStillActive);
  EXPECT_EQ(os::WaitForSingleObject(t, 50), os::kWaitTimeout);
  EXPECT_EQ(os::WaitForSingleObject(t, 5000), os::kWaitObject0);
  EXPECT_TRUE(os::GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 7u);
  os::CloseHandle(t);
  os::CloseHandle(d.event);
}

struct Counter {
  os::CriticalSection cs;
  // Deliberately not atomic, so only the critical section protects it.
  long value = 0;
};
uint32_t AddMany(void* p) {
  auto* c = static_cast<Counter*>(p);
  for (int i = 0; i < 20000; ++i) {
    os::CriticalSectionLock outer(&c->cs);
    os::CriticalSectionLock inner(&c->cs);  // recursive
    // Reading and writing in separate steps means that two threads inside at once could lose an
    // addition, which would lower the final total.
    long v = c->value;
    c->value = v + 1;
  }
  return 0;
}

TEST(CriticalSections, ExcludeAndRecurse) {
  Counter c;
  os::InitializeCriticalSection(&c.cs);
  os::Handle t[4];
  for (auto& h : t) h = os::CreateThread(AddMany, &c);
  for (auto h : t) {
    EXPECT_EQ(os::WaitForSingleObject(h, 20000), os::kWaitObject0);
    os::CloseHandle(h);
  }
  // Four threads with 20000 additions each make 80000 when none is lost.
  EXPECT_EQ(c.value, 80000);
  // Entering without waiting works only if every nested entry of the ended threads was left again.
  EXPECT_TRUE(os::TryEnterCriticalSection(&c.cs));
  os::LeaveCriticalSection(&c.cs);
  os::DeleteCriticalSection(&c.cs);
}

TEST(NamedObjects, EventSetByAnotherProcess) {
  std::string name = Unique("ev");
  os::Created created;
  os::Handle e = os::CreateEvent(false, false, name.c_str(), &created);
  ASSERT_NE(e, 0u);
  EXPECT_EQ(created, os::Created::New);
  // Asks for a manual-reset event that is already set. Both wishes are ignored because the name
  // exists, so the wait below still finds it unset.
  os::Handle again = os::CreateEvent(true, true, name.c_str(), &created);
  EXPECT_EQ(created, os::Created::Existing);
  EXPECT_EQ(os::GetLastError(), os::kErrorAlreadyExists);
  EXPECT_EQ(os::WaitForSingleObject(again, 0), os::kWaitTimeout);  // existing state kept
  os::CloseHandle(again);

  os::Handle stop = os::CreateEvent(true, false, nullptr);
  os::Handle helper = ostest::StartHelper({"event-set", name});
  ASSERT_NE(helper, 0u);
  // The stop event is never set and takes index 0, so the expected answer is index 1.
  os::Handle set[2] = {stop, e};
  EXPECT_EQ(os::WaitForMultipleObjects(2, set, 10000), os::kWaitObject0 + 1);
  EXPECT_EQ(os::WaitForSingleObject(helper, 10000), os::kWaitObject0);
  uint32_t code = 99;
  EXPECT_TRUE(os::GetExitCodeProcess(helper, &code));
  EXPECT_EQ(code, 0u);
  os::CloseHandle(helper);
  os::CloseHandle(stop);
  os::CloseHandle(e);
  // The helper has ended and both handles here are closed, so nothing keeps the name alive.
  EXPECT_EQ(os::OpenEvent(name.c_str()), 0u);  // gone with its last handle
}

TEST(NamedObjects, MutexOfKilledAndExitedHolderIsAbandoned) {
  // Covers two ways for a holder to end: terminated from here, and ending by itself.
  for (const char* mode : {"mutex-hold", "mutex-exit"}) {
    std::string name = Unique("mx");
    std::string ready = Unique("ready");
    os::Handle readyEvent = os::CreateEvent(true, false, ready.c_str());
    // This handle keeps the mutex in existence after the helper ends; without it there would be no
    // object left to report as abandoned.
    os::Handle m = os::CreateMutex(false, name.c_str());
    os::Handle helper = ostest::StartHelper({mode, name, ready});
    ASSERT_NE(helper, 0u);
    // Without this wait, the test could take the mutex before the helper does.
    ASSERT_EQ(os::WaitForSingleObject(readyEvent, 10000), os::kWaitObject0) << mode;
    if (std::string(mode) == "mutex-hold") {
      // Held while the holder lives (the exiting one may be gone already).
      EXPECT_EQ(os::WaitForSingleObject(m, 100), os::kWaitTimeout) << mode;
      EXPECT_TRUE(os::TerminateProcess(helper, 9));
    }
    // Waiting for the process to end first makes sure that its ownership is over when the mutex is
    // tried.
    EXPECT_EQ(os::WaitForSingleObject(helper, 10000), os::kWaitObject0);
    EXPECT_EQ(os::WaitForSingleObject(m, 5000), os::kWaitAbandoned0) << mode;
    EXPECT_TRUE(os::ReleaseMutex(m));
    EXPECT_EQ(os::WaitForSingleObject(m, 0), os::kWaitObject0) << mode;
    EXPECT_TRUE(os::ReleaseMutex(m));
    os::CloseHandle(helper);
    os::CloseHandle(m);
    os::CloseHandle(readyEvent);
  }
}

TEST(NamedObjects, KindsDoNotShareAName) {
  std::string name = Unique("kind");
  os::Handle e = os::CreateEvent(true, false, name.c_str());
  ASSERT_NE(e, 0u);
  // Events and mutexes share one set of names, so the open event blocks a mutex of the same name
  // instead of the two existing side by side.
  EXPECT_EQ(os::CreateMutex(false, name.c_str()), 0u);
  EXPECT_EQ(os::GetLastError(), os::kErrorInvalidHandle);
  os::CloseHandle(e);
}

TEST(Processes, MissingProgramAndExitCode) {
  // The argument list ends with a null pointer, and its first entry is the program to start.
  const char* missing[] = {"/nonexistent/program", nullptr};
  EXPECT_EQ(os::CreateProcess(missing), 0u);
  // Exit code 2 comes from the helper itself; RunHelper returns 0xFFFFFFFE when it cannot start
  // the program, so the two cases stay distinct.
  EXPECT_EQ(ostest::RunHelper({"no-such-command"}), 2u);
  EXPECT_TRUE(os::IsProcessAlive(os::GetCurrentProcessId()));
}

}  // namespace
