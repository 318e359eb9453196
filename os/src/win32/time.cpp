// Clocks and waits: the system's own.
#include "os/time.h"

#include "internal.h"
// After internal.h: needs the Winsock and Windows headers first.
#include <timeapi.h>


namespace os {

int64_t QueryPerformanceCounter() {
  LARGE_INTEGER v{};
  ::QueryPerformanceCounter(&v);
  return v.QuadPart;
}

// Ticks per second: dividing a difference of two counter values by it gives seconds.
int64_t QueryPerformanceFrequency() {
  LARGE_INTEGER v{};
  ::QueryPerformanceFrequency(&v);
  return v.QuadPart;
}

// The 32-bit count of milliseconds wraps after about 49.7 days. Without the leading :: this
// function would call itself.
uint32_t GetTickCount() { return ::GetTickCount(); }
uint64_t GetTickCount64() { return ::GetTickCount64(); }

namespace {
// The fields are filled by position, with the weekday before the day of the month, so the order
// must match LocalTime's declaration.
LocalTime FromSystemTime(const SYSTEMTIME& st) {
  return LocalTime{st.wYear, st.wMonth, st.wDayOfWeek, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
}
}  // namespace

LocalTime GetLocalTime() {
  SYSTEMTIME st{};
  ::GetLocalTime(&st);
  return FromSystemTime(st);
}

LocalTime GetSystemTime() {
  SYSTEMTIME st{};
  ::GetSystemTime(&st);
  return FromSystemTime(st);
}

void Sleep(uint32_t milliseconds) { ::Sleep(milliseconds); }
void SleepMicroseconds(uint32_t microseconds) { ::Sleep(microseconds / 1000); }
// Each call needs a matching TimeEndPeriod with the same value.
void TimeBeginPeriod(uint32_t milliseconds) { ::timeBeginPeriod(milliseconds); }
void TimeEndPeriod(uint32_t milliseconds) { ::timeEndPeriod(milliseconds); }

// Falls back to 1 ms when the device query fails.
uint32_t TimerPeriodMin() {
  TIMECAPS caps{};
  return ::timeGetDevCaps(&caps, sizeof caps) == MMSYSERR_NOERROR ? caps.wPeriodMin : 1;
}

}  // namespace os
