// The control block that the SDK's tests share with the fake interface
// library: how it behaves (open result, chosen Control_Command results, the
// simulated camera's profile and fault rules) and what it was asked. A named
// mapping that the test creates before it loads the library.
//
// The fake serves each opened camera number with a sim::Camera of its own,
// in-process (sim::Camera::CallTelegram): the telegram checks, fault rules
// and answers of the simulator's camera model, without a socket.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/faults.h"
#include "sim/profile.h"

namespace camsdktest {

inline constexpr char kFakeControlName[] = "CAMSDK_TEST_INTERFACE";

constexpr uint32_t kFakeCameraNumbers = 4;
constexpr uint32_t kFakeMaxCalls = 256;
constexpr uint32_t kFakeMaxResults = 8;
constexpr uint32_t kFakeMaxRules = 8;
// Ordinal of Set_SoftROI_Parameters, which the interface-library API does not number.
constexpr uint16_t kOrdSetSoftRoiParameters = 50;

// A result that Control_Command returns in place of the camera's answer
// (nothing reaches the camera, the answer buffer stays as it is): for
// telegrams of code (0: any), after skip matching ones have passed, the next
// count (0: all further ones).
struct FakeResult {
  uint16_t code = 0;
  uint32_t skip = 0;
  uint32_t count = 1;
  uint32_t result = 0;
};

struct FakeCall {
  uint16_t ordinal = 0;   // of the interface-library function
  uint16_t code = 0;      // Control_Command: the telegram's code
  uint64_t args[9] = {};  // integers zero-extended, pointers as addresses; Set_Timeouts: the command time-out
};

struct FakeControl {
  // Set by the test.
  uint32_t openResult = 0;  // not 0: Open_Cam_Ext fails with it
  // Cameras 0..cameraCount-1 are connected; a higher number gets the driver
  // layer's "no camera" error.
  uint32_t cameraCount = kFakeCameraNumbers;
  uint32_t generationResult = 0;  // not 0: Get_Generation_Count fails with it
  uint32_t cameraType = 0x1340;
  sim::DescriptionProfile profile;
  FakeResult results[kFakeMaxResults];
  uint32_t resultCount = 0;
  // Fault rules of the cameras; those added after a camera was opened reach
  // it with its next telegram.
  sim::TelegramRule rules[kFakeMaxRules];
  uint32_t ruleCount = 0;
  // -1: Set_Image_Buffer fills every request; else only this many more,
  // later ones stay pending (counted by Get_Pending_Buffer) until Cancel_Images.
  int32_t fillsLeft = -1;

  // Set by the fake.
  uint32_t loaded = 0;
  uint32_t callCount = 0;
  FakeCall calls[kFakeMaxCalls];
  uint32_t telegrams = 0;  // telegrams handed to a camera
  uint32_t images = 0;     // image requests filled
  uint32_t pending = 0;    // image requests kept pending
  uint32_t softRoiRecord[26] = {};  // the last Set_SoftROI_Parameters record, as far as its size reached
};

}  // namespace camsdktest
