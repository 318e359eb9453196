// The hardware I/O signals: their count and descriptors (cached in
// strSensor's strSignalDesc), their settings (the signal array of strTiming)
// and the timing parameter of the select that has the timing function.
// Every function but the count needs the count read first; the timing
// functions search the cached settings that OLK_GetHWIOSignal filled.
//
// Counts from the camera are bounded by the arrays they index: at most
// kMaxSignals signals and four selects per signal.
//
// Runs on the caller's thread, like every camera function.
#pragma once

#include <cstdint>

namespace camsdk {

struct strSingleSignalDesc;
struct strSignal;

// In place of a signal number or a select: the one that has the timing
// function.
constexpr uint16_t kFindTimingSignal = 0xA000;
// The functionality code of the timing function.
constexpr uint32_t kTimingFunctionality = 7;
// The largest timing parameter (accepted itself).
constexpr uint32_t kMaxSignalTiming = 16;

uint32_t GetHWIOSignalCount(const void* handle, uint16_t* count);
uint32_t GetHWIOSignalDescriptor(const void* handle, uint16_t signal, strSingleSignalDesc* desc);
uint32_t GetHWIOSignal(const void* handle, uint16_t signal, strSignal* setting);
uint32_t SetHWIOSignal(const void* handle, uint16_t signal, const strSignal* setting);
// signal and select are in and out.
uint32_t GetHWIOSignalTiming(const void* handle, uint16_t* signal, uint16_t* select, uint32_t* timing);
uint32_t SetHWIOSignalTiming(const void* handle, uint16_t signal, uint16_t select, uint32_t timing);

}  // namespace camsdk
