// Visibility of the platform layer's own functions (os is a shared library of
// its own, so that process-wide state such as hooks and stand-in drivers is
// one per process).
#pragma once

#if defined(_WIN32)
#if defined(OS_BUILDING)
#define OS_API __declspec(dllexport)
#else
#define OS_API __declspec(dllimport)
#endif
#else
#define OS_API __attribute__((visibility("default")))
#endif
