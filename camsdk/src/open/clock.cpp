/*
 * Keeps a never-null, process-wide pointer to the clock table in use; a replacement table must
 * outlive its use.
 */
#include "open/clock.h"

namespace camsdk {

namespace {

constexpr Clock kSystemClock{os::GetLocalTime, os::QueryPerformanceCounter, os::QueryPerformanceFrequency};
const Clock* g_clock = &kSystemClock;

}  // namespace

const Clock& TheClock() { return *g_clock; }

void SetClock(const Clock* clock) { g_clock = clock ? clock : &kSystemClock; }

}  // namespace camsdk
