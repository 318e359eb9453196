// The image thread's start and stop, the request queue the stream channel
// holds, and the driver counters with the preparation mutex.
#include <gtest/gtest.h>

#include <atomic>

#include "gev_fixture.h"
#include "os/time.h"

namespace gige2test {
namespace {

using gige2::CGEV_STREAM_CH;

// An image thread that keeps only the stop protocol: a cancel while it runs
// is confirmed with the cancel-done event; it ends when told to stop.
struct ProtocolThread {
  CGEV_STREAM_CH* ch = nullptr;
  std::atomic<int> cancels{0};
  std::atomic<bool> ended{false};

  // Waits on the cancel event in slot 0 and the channel's own events behind it, so one wait covers
  // both the stop protocol and ordinary wake-ups.
  static uint32_t Run(void* argument) {
    auto* self = static_cast<ProtocolThread*>(argument);
    CGEV_STREAM_CH* ch = self->ch;
    os::Handle events[1 + gige2::kSlotEvents];
    events[0] = ch->CancelEvent();
    for (uint32_t i = 0; i < gige2::kSlotEvents; ++i) events[1 + i] = ch->Event(i);
    while (ch->ThreadRunning()) {
      const uint32_t w = os::WaitForMultipleObjects(1 + gige2::kSlotEvents, events, os::kInfinite);
      // The flag is read again after the wait because the wake-up may be the stop itself. Without
      // this check that wake-up could be counted as a second cancel.
      if (!ch->ThreadRunning()) break;
      if (w == os::kWaitObject0) {
        ++self->cancels;
        // The reset comes before the confirmation. In the reverse order it could wipe out a cancel
        // raised after the confirmation.
        os::ResetEvent(ch->CancelEvent());
        os::SetEvent(ch->CancelDoneEvent());
      } else {
        os::ResetEvent(events[w]);
      }
    }
    // Set as the last step, so a true value after CloseThreads shows that the call waited until
    // the loop had been left.
    self->ended = true;
    return 0;
  }
};

TEST_F(GevTest, CloseThreadsHasTheThreadCancelThenStopsIt) {
  Start(Config(sim::CameraKind::Gen2Usb3), Section(1024));
  auto ch = Stream(0);
  ProtocolThread t;
  // Must be set before CreateThreads, since Run reads it as soon as the thread starts.
  t.ch = ch.get();
  ASSERT_EQ(ch->CreateThreads(&ProtocolThread::Run, &t), 0u);
  EXPECT_TRUE(ch->ThreadRunning());
  EXPECT_EQ(ch->CloseThreads(), 0u);
  EXPECT_TRUE(t.ended);
  // Exactly one handshake is expected: the wake-up that ends the loop must not count as a cancel.
  EXPECT_EQ(t.cancels, 1);
  EXPECT_FALSE(ch->ThreadRunning());
  EXPECT_EQ(ch->CloseThreads(), 0u);  // a second stop finds no thread
  EXPECT_FALSE(Logged("CloseThreads: timeout wait set buffer"));
  EXPECT_TRUE(Logged("CloseThreads: wait until Image thread is closed"));
  EXPECT_TRUE(Logged("CloseThreads: Image thread close done"));
}

TEST_F(GevTest, AThreadThatCannotStartIsReported) {
  Start(Config(sim::CameraKind::Gen2Usb3), Section(1024));
  auto ch = Stream(0);
  // A null routine makes the thread creation fail. The call must return the error and leave the
  // channel without a running thread.
  EXPECT_EQ(ch->CreateThreads(nullptr, nullptr), 0xA0322002u);
  EXPECT_FALSE(ch->ThreadRunning());
  EXPECT_TRUE(Logged("CGEV_STREAM_CH::CreateThreads: Create Image Thread failed - 0x"));
}

TEST_F(GevTest, RequestsLeftInTheQueueEndCancelledWhenTheChannelGoes) {
  Start(Config(sim::CameraKind::Gen2Usb3), Section(1024));
  // Declared outside the inner block because the requests point to these variables and handles,
  // which are still used when the channel goes.
  uint32_t status[2] = {0, 0};
  const os::UniqueHandle events[2] = {os::UniqueHandle(os::CreateEvent(true, false, nullptr)),
                                      os::UniqueHandle(os::CreateEvent(true, false, nullptr))};
  {
    auto ch = Stream(0);
    for (int i = 0; i < 2; ++i) {
      gige2::ImageRequest r{events[i].get(), 0, 0, 0, 0, nullptr, 0, &status[i]};
      ASSERT_TRUE(ch->Queue().Push(r));
    }
    // Front only looks at the oldest request: it is the one pushed first, and the size is still 2
    // afterwards.
    gige2::ImageRequest head{};
    ASSERT_TRUE(ch->Queue().Front(&head));
    EXPECT_EQ(head.status, &status[0]);
    EXPECT_EQ(ch->Queue().Size(), 2u);
  }
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(status[i], gige2::kErrCancelled);
    // The zero timeout only polls, so the event must already be signalled once the channel is
    // gone.
    EXPECT_EQ(os::WaitForSingleObject(events[i].get(), 0), os::kWaitObject0);
  }
}

// ------------------------------------------------------------ driver counters

uint32_t HoldUntilSet(void* argument) {
  auto* events = static_cast<os::Handle*>(argument);  // mutex, held, release
  os::WaitForSingleObject(events[0], os::kInfinite);
  // Signalled only once the mutex is owned, so whoever waits for this event can count on finding
  // the mutex taken.
  os::SetEvent(events[1]);
  os::WaitForSingleObject(events[2], os::kInfinite);
  os::ReleaseMutex(events[0]);
  return 0;
}

uint32_t TakeAndEnd(void* argument) {
  os::WaitForSingleObject(*static_cast<os::Handle*>(argument), os::kInfinite);
  return 0;  // ends owning it: the mutex is abandoned
}

// Has to run on a thread of its own: the owner of a mutex can take it again, so a try from the
// test thread would succeed even if GetStatusDriver had kept it.
uint32_t TryTake(void* argument) {
  const uint32_t w = os::WaitForSingleObject(*static_cast<os::Handle*>(argument), 0);
  if (w == os::kWaitObject0) os::ReleaseMutex(*static_cast<os::Handle*>(argument));
  return w;
}

// Runs the routine to its end and returns its exit code, which for TryTake is the result of its
// wait.
uint32_t RunThread(os::ThreadRoutine routine, void* argument) {
  const os::UniqueHandle t(os::CreateThread(routine, argument));
  os::WaitForSingleObject(t.get(), os::kInfinite);
  uint32_t code = 0;
  os::GetExitCodeThread(t.get(), &code);
  return code;
}

TEST_F(GevTest, GetStatusDriverWaitsForThePrepareMutexWhenAskedTo) {
  Start(Config(sim::CameraKind::Gen2Usb3), Section(1024));
  auto ch = Stream(0);
  const os::UniqueHandle owned(os::OpenMutex("IMG_PREPARE_1"));
  os::Handle mutex = owned.get();
  ASSERT_NE(mutex, 0u);
  const os::UniqueHandle held(os::CreateEvent(true, false, nullptr)), release(os::CreateEvent(true, false, nullptr));
  os::Handle objects[3] = {mutex, held.get(), release.get()};
  gige2::DriverStatus s;
  {
    const os::UniqueHandle holder(os::CreateThread(&HoldUntilSet, objects));
    // Without this wait GetStatusDriver could reach the mutex before the holder does and succeed.
    ASSERT_EQ(os::WaitForSingleObject(held.get(), 5000), os::kWaitObject0);
    EXPECT_EQ(ch->GetStatusDriver(50, &s, true), gige2::kErrTimeout);
    EXPECT_TRUE(Logged("GetStatusDriver: Timeout waiting for Mutex"));
    EXPECT_EQ(ch->GetStatusDriver(50, &s, false), 0u);  // without the lock it goes on
    // Must come before the wait for the holder, which would otherwise stay blocked on this event
    // for ever.
    os::SetEvent(release.get());
    os::WaitForSingleObject(holder.get(), os::kInfinite);
  }

  // An abandoned mutex fails the call once and is not kept owned.
  RunThread(&TakeAndEnd, &mutex);
  EXPECT_EQ(ch->GetStatusDriver(50, &s, true), 0xA0322002u);
  EXPECT_TRUE(Logged("GetStatusDriver: Mutex abandoned"));
  EXPECT_EQ(RunThread(&TryTake, &mutex), os::kWaitObject0);
  EXPECT_EQ(ch->GetStatusDriver(50, &s, true), 0u);
  EXPECT_EQ(RunThread(&TryTake, &mutex), os::kWaitObject0);
}

TEST_F(GevTest, TheMissingPacketTotalAddsWhatEachReadReported) {
  Start(Config(sim::CameraKind::Gen2Usb3), Section(1024));
  auto ch = Stream(0);
  gige2::DriverStatus first, second;
  ASSERT_EQ(ch->GetStatusDriver(1000, &first, true), 0u);
  ASSERT_EQ(ch->GetStatusDriver(1000, &second, false), 0u);
  // If the two reads report 3 and 2, the channel must say 5. A total that only kept the latest
  // read would say 2.
  EXPECT_EQ(ch->MissingPackets(), first.missingPackets + second.missingPackets);
}

}  // namespace
}  // namespace gige2test
