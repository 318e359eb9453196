// Clocks and waits.
#pragma once

#include <cstdint>

#include "os/export.h"

namespace os {

// Performance counter shared by all processes (monotonic), and its frequency.
OS_API int64_t QueryPerformanceCounter();
OS_API int64_t QueryPerformanceFrequency();
// Milliseconds since boot (32-bit, wraps).
OS_API uint32_t GetTickCount();
OS_API uint64_t GetTickCount64();

struct LocalTime {
  uint16_t year, month, dayOfWeek, day, hour, minute, second, milliseconds;
};
OS_API LocalTime GetLocalTime();
// The same fields in UTC (GetSystemTime).
OS_API LocalTime GetSystemTime();

OS_API void Sleep(uint32_t milliseconds);
// Sleeps about that many microseconds. Where the system's timer cannot wait
// less than a millisecond (Windows), a shorter sleep gives up the rest of the
// thread's time slice only.
OS_API void SleepMicroseconds(uint32_t microseconds);
// Multimedia timer resolution: no effect on this platform's waits.
OS_API void TimeBeginPeriod(uint32_t milliseconds);
OS_API void TimeEndPeriod(uint32_t milliseconds);
// The smallest timer period in ms (wPeriodMin of timeGetDevCaps).
OS_API uint32_t TimerPeriodMin();

}  // namespace os
