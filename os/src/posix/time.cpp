// Clocks on POSIX. The performance counter runs at 10 MHz from the monotonic
// clock, which all processes share.
#include "os/time.h"

#include <time.h>

#include <cerrno>

namespace os {

namespace {
// Counters and calendar times come from two system clocks. The tick and performance counters scale
// one monotonic nanosecond reading, so setting the wall clock does not make them jump, while local
// and UTC times split a single real-time reading into fields. Sleeps resume after a signal until
// the requested span is used up.
int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}
}  // namespace

int64_t QueryPerformanceCounter() { return MonotonicNs() / 100; }
int64_t QueryPerformanceFrequency() { return 10000000; }
// Keeps the low 32 bits, so the count wraps to 0 after 2^32 ms, about 49.7 days.
uint32_t GetTickCount() { return static_cast<uint32_t>(GetTickCount64()); }
uint64_t GetTickCount64() { return static_cast<uint64_t>(MonotonicNs() / 1000000); }

namespace {
LocalTime CalendarTime(bool utc) {
  timespec ts{};
  // One reading supplies both the seconds and the milliseconds, so the two cannot disagree at a
  // second boundary.
  clock_gettime(CLOCK_REALTIME, &ts);
  time_t secs = ts.tv_sec;
  tm t{};
  if (utc) gmtime_r(&secs, &t);
  else localtime_r(&secs, &t);
  LocalTime lt{};
  lt.year = static_cast<uint16_t>(t.tm_year + 1900);
  lt.month = static_cast<uint16_t>(t.tm_mon + 1);
  lt.dayOfWeek = static_cast<uint16_t>(t.tm_wday);
  lt.day = static_cast<uint16_t>(t.tm_mday);
  lt.hour = static_cast<uint16_t>(t.tm_hour);
  lt.minute = static_cast<uint16_t>(t.tm_min);
  lt.second = static_cast<uint16_t>(t.tm_sec);
  lt.milliseconds = static_cast<uint16_t>(ts.tv_nsec / 1000000);
  return lt;
}
}  // namespace

LocalTime GetLocalTime() { return CalendarTime(false); }
LocalTime GetSystemTime() { return CalendarTime(true); }

void Sleep(uint32_t milliseconds) {
  timespec req{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  // nanosleep writes the unslept rest back into req, so an interrupted sleep continues, not
  // restarts: 2500 ms begins as 2 s and 500,000,000 ns.
  while (nanosleep(&req, &req) != 0 && errno == EINTR) {
  }
}

void SleepMicroseconds(uint32_t microseconds) {
  timespec req{static_cast<time_t>(microseconds / 1000000), static_cast<long>(microseconds % 1000000) * 1000L};
  while (nanosleep(&req, &req) != 0 && errno == EINTR) {
  }
}

void TimeBeginPeriod(uint32_t) {}
void TimeEndPeriod(uint32_t) {}
uint32_t TimerPeriodMin() { return 1; }

}  // namespace os
