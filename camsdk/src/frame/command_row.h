// The camera-API frame as one engine driven by rows. A camera function that
// sends one telegram is a CommandRow and an export that hands its arguments
// to RunCommand (frame/frame.h):
//
//   CAMSDK_FN OLK_GetTemperature(void* handle, int16_t* ccd, int16_t* cam, int16_t* power) {
//     return camsdk::RunCommand(camsdk::rows::kGetTemperature, handle, {Out(ccd), Out(cam), Out(power)});
//   }
//
// The row says what the function's telegram carries (code, sizes, the request
// values and where they come from, the answer values and the cached fields
// and outputs they go to), which outputs are required, when the feature is
// available, which values are refused, what a failure leaves in the cache,
// how an I/O failure is resynchronised, whether the command time-out is
// raised, and the function's own steps before sending and after success. The
// frame runs the steps in the order of its form, writes each refusal line
// ("---", the function's name, a blank, the reason, "\r\n") with its code,
// and returns the frame's codes.
#pragma once

#include <cstdint>
#include <span>

#include "camsdk/telegram.h"
#include "record/camera_record.h"

namespace camsdk {

constexpr int8_t kNoArg = -1;

// One argument of a camera function after the handle: an output that the
// function writes (an array of count elements), or an input value (16-bit
// arguments come as 32-bit values; a field takes as many bytes as it is wide).
struct Arg {
  void* out = nullptr;
  uint32_t value = 0;
  uint8_t width = 0;  // bytes of one output element
  uint16_t count = 1;
};
template <class T>
Arg Out(T* p, uint16_t count = 1) {
  return Arg{p, 0, static_cast<uint8_t>(sizeof(T)), count};
}
// An argument that the function's own steps read (value) and write: the
// frame neither clears it nor stores an answer value in it.
template <class T>
Arg InOut(T* p, uint32_t value) {
  return Arg{p, value, 0, 1};
}
template <class T>
Arg In(T v) {
  return Arg{nullptr, static_cast<uint32_t>(v), static_cast<uint8_t>(sizeof(T)), 1};
}

// One value of a telegram: width bytes at offset at, the caller's argument it
// belongs to (kNoArg: none) and its cached field (none: not cached).
// - In a request: sent from the argument's value, or value when there is no
//   argument; stored in the cached field when the command succeeds.
// - In an answer: stored in the cached field on success and then given to the
//   argument's output (from the cache when there is one); after a failure the
//   cached field takes value, unless the row keeps the cache.
struct TelegramField {
  uint16_t at = 0;
  uint8_t width = 0;
  int8_t arg = kNoArg;
  RecordField cache{};
  uint32_t value = 0;
};

// Whether the cached description announces the function's feature.
struct Availability {
  RecordField word{};                               // a capability word; without one the feature is always there
  uint32_t mask = 0;                                // available when word & mask is not 0
  bool (*test)(const strCamera& camera) = nullptr;  // in place of word and mask
  const char* reason = "Check availability";        // null: refused without a log line
};

// A check of an input value; 0xA00A3001 when it fails.
struct ValueRule {
  enum class Kind : uint8_t {
    Above,   // refused above limit
    AnyBit,  // refused when a bit of limit is set
    Test,    // refused when test says false
  };
  int8_t arg = 0;
  Kind kind = Kind::Above;
  uint32_t limit = 0;
  bool (*test)(const strCamera& camera, uint32_t value) = nullptr;
  const char* reason = "Check limits";  // null: refused without a log line
};

enum class Form : uint8_t {
  Getter,  // outputs checked and cleared before the handle check
  Setter,  // handle check first, then availability and the value rules
};

// After an I/O failure (driver error 7 of any device: the code ANDed with
// 0xFF00FFFF is 0x80002007) the function logs "IOFAILURE. Trying
// GetTriggerMode." and sends GET_TRIGGER_MODE (rows::kGetTriggerMode) on the
// same handle, so that one cheap command brings a connection that dropped a
// telegram back into step. What follows:
enum class Resync : uint8_t {
  None,       // no resynchronisation
  ErrorKept,  // the first error is returned whatever the trigger-mode call gave
  Resumed,    // unless that call failed with the same code, the function goes on
              // as after success with an all-zero answer
};

struct Call;

struct CommandRow {
  const char* function = "";  // the camera function's exported name
  uint16_t code = 0;
  uint16_t requestSize = tel::kMinSize;
  uint16_t answerSize = tel::kMinSize;
  Form form = Form::Getter;
  std::span<const TelegramField> request{};
  std::span<const TelegramField> answer{};
  uint32_t required = 0;  // bit n: argument n is an output that must be given
  Availability availability{};
  std::span<const ValueRule> rules{};
  bool keepOnFailure = false;  // a failed command leaves the cached fields
  Resync resync = Resync::None;
  uint32_t timeoutMs = 0;  // the interface's command time-out during the telegram (0: unchanged)
  // The function's own steps: prepare runs after the checks, once the
  // request is built (it may refuse, or change the request); tail runs after
  // success (also a resumed one) and gives the function's result.
  uint32_t (*prepare)(Call& call) = nullptr;
  uint32_t (*tail)(Call& call) = nullptr;
  // After a failed command (not a resumed one), in place of returning its
  // error: what the outputs then hold; gives the function's result.
  uint32_t (*failed)(Call& call, uint32_t error) = nullptr;
};

// One camera function while it runs.
struct Call {
  const CommandRow& row;
  strCamera& camera;
  const void* handle;
  std::span<const Arg> args;
  uint8_t request[tel::kMaxSize + 1] = {};
  uint8_t answer[tel::kMaxSize + 1] = {};
  bool resumed = false;  // an I/O failure was resumed: the answer is all zero
};

}  // namespace camsdk
