// Clocks, movable and page memory, the progress window and the isolation check.
#include <gtest/gtest.h>

#include <cstring>

#include "os/kernel.h"
#include "os/memory.h"
#include "os/testing.h"
#include "os/time.h"
#include "os/ui.h"

namespace {

TEST(Time, CounterIsMonotonicAtItsFrequency) {
  EXPECT_EQ(os::QueryPerformanceFrequency(), 10000000);
  int64_t a = os::QueryPerformanceCounter();
  os::Sleep(50);
  int64_t b = os::QueryPerformanceCounter();
  EXPECT_GE(b - a, 45 * 10000);
  EXPECT_LT(b - a, 2000 * 10000);
  os::LocalTime t = os::GetLocalTime();
  EXPECT_GE(t.year, 2024);
  EXPECT_LT(t.milliseconds, 1000);
  const os::LocalTime u = os::GetSystemTime();
  EXPECT_GE(u.year, 2024);
  EXPECT_LT(u.hour, 24);
  EXPECT_LT(u.minute, 60);
  EXPECT_LT(u.milliseconds, 1000);
}

TEST(Memory, MovableBlockGrowsZeroFilled) {
  os::Handle h = os::GlobalAlloc(os::kMemMoveable | os::kMemZeroInit, 16);
  ASSERT_NE(h, 0u);
  auto* p = static_cast<unsigned char*>(os::GlobalLock(h));
  std::memset(p, 0xAB, 16);
  os::GlobalUnlock(h);
  ASSERT_EQ(os::GlobalReAlloc(h, 1 << 20, os::kMemMoveable | os::kMemZeroInit), h);
  EXPECT_EQ(os::GlobalSize(h), 1u << 20);
  p = static_cast<unsigned char*>(os::GlobalLock(h));
  EXPECT_EQ(p[15], 0xAB);
  EXPECT_EQ(p[16], 0);
  EXPECT_EQ(p[(1 << 20) - 1], 0);
  os::GlobalUnlock(h);
  // A failed resize keeps the block.
  EXPECT_EQ(os::GlobalReAlloc(h, static_cast<size_t>(-1) - 4096, os::kMemMoveable), 0u);
  EXPECT_EQ(os::GlobalSize(h), 1u << 20);
  EXPECT_EQ(os::GlobalFree(h), 0u);
}

// A block is committed zero-filled, takes a second commit within its pages
// at its own address with its contents kept, refuses one beyond them, and
// is released once.
TEST(Memory, PageBlockCommitsAgainOnlyWithinItsPages) {
  EXPECT_EQ(os::CommitPages(0), nullptr);
  constexpr size_t kPages = 4 * 4096;
  auto* p = static_cast<unsigned char*>(os::CommitPages(kPages - 100));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[kPages - 1], 0);
  std::memset(p, 0x5A, kPages);
  EXPECT_EQ(os::CommitPagesAt(p, kPages), p);
  EXPECT_EQ(os::CommitPagesAt(p, 100), p);
  EXPECT_EQ(p[kPages - 1], 0x5A);
  EXPECT_EQ(os::CommitPagesAt(p, kPages + 1), nullptr);
  EXPECT_EQ(p[0], 0x5A);
  EXPECT_FALSE(os::ReleasePages(p + 4096));
  EXPECT_TRUE(os::ReleasePages(p));
  EXPECT_FALSE(os::ReleasePages(p));
  EXPECT_EQ(os::CommitPagesAt(p, 100), nullptr);
}

// Made, changed and destroyed on its own thread, as a progress dialog is;
// where no window can be made every call still takes the 0 it returned.
TEST(ProgressWindow, LivesOnItsOwnThread) {
  struct Run {
    bool done = false;
  } run;
  os::Handle t = os::CreateThread(
      [](void* p) -> uint32_t {
        const uintptr_t w = os::CreateProgressWindow("Camera Scanner  ", os::TopWindowOfThread(os::GetCurrentThreadId()));
        for (int percent : {0, 50, 100}) {
          os::SetProgressWindow(w, percent, "Scanning VX3_GigE");
          os::PumpWindowMessages();
        }
        os::DestroyProgressWindow(w, 0);
        static_cast<Run*>(p)->done = true;
        return 0;
      },
      &run);
  ASSERT_NE(t, 0u);
  EXPECT_EQ(os::WaitForSingleObject(t, 30000), os::kWaitObject0);
  os::CloseHandle(t);
  EXPECT_TRUE(run.done);
  EXPECT_EQ(os::TopWindowOfThread(os::GetCurrentThreadId()), 0u);  // a test program has no window
}

TEST(Isolation, TestsRunIsolated) { EXPECT_EQ(os::TestIsolationProblem(), ""); }

}  // namespace
