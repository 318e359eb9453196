// The structure functions (OLK_GetSensorStruct, OLK_SetTimingStruct, ...):
// one caller structure, several member functions run in a fixed order.
// StructureSteps holds what they share:
// - the caller's wSize policy: the refusals of pointer, handle and size, and
//   every read and write of the caller's structure bounded by its wSize
//   (CallerStruct);
// - the warning about a structure that was never cleared (0xCDCD words of a
//   debug heap), scanned after the size check and within the caller's size;
// - the tolerance of a member function that the camera does not know;
// - the stop after the first steps when the caller's wSize is not the full size.
//
//   StructureSteps run;
//   if (uint32_t refused = run.Begin(handle, caller, kTimingPolicy)) return refused;
//   if (!run.Step(RunCommand(rows::kGetTriggerMode, handle, {Out(&mode)}))) return run.Result();
//   ...
//   if (!run.Full()) return run.Result();
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace camsdk {

struct strCamera;

// The camera does not know the command: (code & 0x8000FFFF) == 0x80001020,
// the firmware's "Command/data not supported by this hardware." of any
// device. The one test that every tolerating function uses; other firmware
// errors (0x80001030, ...) and the SDK's own codes stay errors.
constexpr bool IsNotSupported(uint32_t code) { return (code & 0x8000FFFFu) == 0x80001020u; }

// A caller's structure seen through its own wSize: reads outside it give 0,
// writes outside it are dropped.
class CallerStruct {
 public:
  CallerStruct() = default;
  explicit CallerStruct(void* structure);

  uint16_t Size() const { return size_; }
  bool Covers(size_t offset, size_t width) const { return offset + width <= size_; }
  uint32_t Get(size_t offset, size_t width) const;
  void Put(size_t offset, size_t width, uint32_t value);
  // size bytes of data at offset, as far as the structure covers them.
  void PutBlock(size_t offset, const void* data, size_t size);
  // Bytes 2 .. Size() - 1 from or to a member of memberSize bytes (never past
  // either), and cleared.
  void CopyFrom(const void* member, size_t memberSize);
  void CopyTo(void* member, size_t memberSize) const;
  void ClearBehindSize();
  // Whether a word of width bytes (2 or 4) between offsets first and end, as
  // far as the structure covers them, holds only 0xCD bytes.
  bool HoldsFill(size_t first, size_t end, size_t width) const;

 private:
  uint8_t* bytes_ = nullptr;
  uint16_t size_ = 0;
};

struct StructurePolicy {
  const char* function = "";
  uint16_t minSize = 3;   // the caller's wSize is accepted from ...
  uint16_t fullSize = 0;  // ... up to the full size (the cached member's wSize)
  // In place of the range: the only sizes accepted (older layouts and the full size).
  std::span<const uint16_t> sizes{};
  const char* sizeReason = "";  // the refusal's reason (0x800A3002)
  // The reserved words that are scanned for 0xCDCD, and the warning (code 0).
  uint16_t fillFirst = 0;
  uint16_t fillEnd = 0;
  uint8_t fillWidth = 2;
  const char* fillWarning = nullptr;
};

class StructureSteps {
 public:
  // The checks in their order: pointer ("Check pointer", 0x800A3006), handle
  // ("CheckHandle", 0xA00A3002), size (0x800A3002), then the fill scan, which
  // only warns. 0 to go on, else the refusal's code.
  uint32_t Begin(const void* handle, void* structure, const StructurePolicy& policy);

  strCamera& Camera() { return *camera_; }
  CallerStruct& Caller() { return caller_; }
  // The caller's wSize is the full size: the steps after the first ones run.
  bool Full() const { return caller_.Size() == policy_->fullSize; }

  // One member function's result. A result the camera does not know
  // (IsNotSupported) counts as success; with strict it does not. False when
  // the run ends: its result is then Result().
  bool Step(uint32_t result, bool strict = false);
  uint32_t Result() const { return result_; }

 private:
  const StructurePolicy* policy_ = nullptr;
  strCamera* camera_ = nullptr;
  CallerStruct caller_;
  uint32_t result_ = 0;
};

}  // namespace camsdk
