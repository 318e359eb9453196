// The camera-API frame: the refusal lines, the handle and interface checks,
// the getter and setter forms driven by a CommandRow (frame/command_row.h),
// the I/O-failure resynchronisation, and the interface-call form of the
// functions that call the interface library directly.
//
// Everything runs on the caller's thread; telegrams and answers live on its
// stack, and only the cached fields of the record outlive a call.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "camsdk/error_code.h"
#include "channel/command_channel.h"
#include "frame/command_row.h"

namespace camsdk {

// The interface's standard command time-out, set back after each raise.
constexpr uint32_t kStandardCommandTimeoutMs = 400;

// Writes "---<function> <reason>\r\n" (without a reason "---<function>\r\n")
// to the log with code and returns code.
uint32_t Refuse(const char* function, const char* reason, uint32_t code);

// The record of handle, or null after CheckHandle's line and the function's
// "CheckHandle" refusal (both with 0xA00A3002).
strCamera* CheckedCamera(const void* handle, const char* function);

// A driver-layer I/O failure of any device.
constexpr bool IsIoFailure(uint32_t code) { return (code & 0xFF00FFFFu) == 0x80002007u; }

// The command time-out of the record's interface camera (Set_Timeouts with a
// 4-byte record); the result of Set_Timeouts, 0 when it is not bound.
uint32_t SetCommandTimeout(strCamera& camera, uint32_t ms);

// Runs one camera function of a row: the getter form (outputs, handle,
// availability, telegram, cache and outputs) or the setter form (handle,
// availability, value rules, telegram, cache), each with its row's departures.
uint32_t RunCommand(const CommandRow& row, const void* handle, std::span<const Arg> args);
inline uint32_t RunCommand(const CommandRow& row, const void* handle, std::initializer_list<Arg> args) {
  return RunCommand(row, handle, std::span<const Arg>(args.begin(), args.size()));
}

// The interface-call form: handle check, interface check (refusal "Tried to
// call function, but handle is invalid.", 0xA00A3002), the bound function
// (call(camera) returns its result), and, while the log is open, the result
// line "<function> Handle: %0p OK %X\r\n" or "<function> Handle: %0p ---Error
// %X\r\n\r\n" with the result as code. The result is returned unchanged.
template <class Fn>
uint32_t InterfaceCall(const void* handle, const char* function, Fn&& call);

void LogInterfaceResult(const strCamera& camera, const char* function, uint32_t result);
uint32_t RefuseClosedInterface(const char* function);

template <class Fn>
uint32_t InterfaceCall(const void* handle, const char* function, Fn&& call) {
  strCamera* camera = CheckedCamera(handle, function);
  if (!camera) return err::kHandleInvalid;
  if (!InterfaceCameraOpen(*camera)) return RefuseClosedInterface(function);
  const uint32_t result = call(*camera);
  LogInterfaceResult(*camera, function, result);
  return result;
}

}  // namespace camsdk
