// The control block that the dispatcher's tests share with the test doubles
// of the generation libraries: how each double behaves, what it was asked
// and whether it is loaded. A named mapping that the test creates before
// the dispatcher loads a double, so that it outlives the doubles' unloads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gigetest {

inline constexpr char kControlName[] = "GIGE_TEST_DOUBLES";

// Index of a double in the block: the dispatcher's library flag.
constexpr uint32_t kGen1 = 0;  // as VX3_GigE1
constexpr uint32_t kGen2 = 1;  // as VX3_GigE2

constexpr uint32_t kDoubleNumbers = 48;  // camera numbers a double keeps
constexpr uint32_t kMaxCalls = 256;

struct DoubleCall {
  uint32_t library;
  uint32_t ordinal;   // of the interface-library function
  uint64_t args[9];   // integers zero- or sign-extended, pointers as addresses
};

struct DoubleLibrary {
  // Set by the double.
  int32_t loaded;                   // 1 while the double is in memory
  uint32_t loads;                   // process attaches so far
  uint32_t openAtUnload;            // cameras still open at its last detach
  uint32_t badNumbers;              // camera numbers out of its range it was given
  uintptr_t handles[kDoubleNumbers];  // handle of the open camera by number; 0 = closed

  // Set by the test.
  uint64_t cameras;         // bit n: a camera of number n can be opened
  uint32_t openFailure;     // result of an open without a camera (0: 0x80322001)
  uint32_t closeFailure;    // not 0: Close_Cam fails with it, the camera stays open
  uint32_t callResult;      // result of the handle-taking calls with a known handle
  uint32_t cameraError;     // Get_Camera_Error
  uint32_t messageLogResult;
  uintptr_t handleBase;     // handles are handleBase + 16 * k, k = 1, 2, ...
  uintptr_t nextHandle;     // not 0: the next new camera gets this handle
};

struct DoubleControl {
  DoubleLibrary library[2];  // [kGen1], [kGen2]
  uint32_t callCount;
  DoubleCall calls[kMaxCalls];
};

}  // namespace gigetest
