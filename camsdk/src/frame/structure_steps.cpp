/*
 * Guards a caller's structure while several member commands fill or read it. CallerStruct takes
 * the size from the structure's first two bytes and bounds its accesses by it.
 * StructureSteps::Begin must run first, since it sets the policy, camera and structure that the
 * other methods use; Step then keeps the first result that ends the run.
 */
#include "frame/structure_steps.h"

#include <algorithm>
#include <cstring>

#include "camsdk/error_code.h"
#include "frame/frame.h"
#include "log/sdk_log.h"

namespace camsdk {

// A null structure gets size 0, so reads give 0 and writes are dropped without touching the
// pointer.
CallerStruct::CallerStruct(void* structure)
    : bytes_(static_cast<uint8_t*>(structure)), size_(structure ? static_cast<uint16_t>(LoadValue(bytes_, 2)) : 0) {}

uint32_t CallerStruct::Get(size_t offset, size_t width) const {
  return Covers(offset, width) ? LoadValue(bytes_ + offset, width) : 0;
}

void CallerStruct::Put(size_t offset, size_t width, uint32_t value) {
  if (Covers(offset, width)) StoreValue(bytes_ + offset, width, value);
}

void CallerStruct::PutBlock(size_t offset, const void* data, size_t size) {
  // Without this return, size_ - offset would wrap to a huge length.
  if (offset >= size_) return;
  std::memcpy(bytes_ + offset, data, std::min<size_t>(size, size_ - offset));
}

// Bytes 0 and 1 are skipped so that the caller's wSize survives the copy.
void CallerStruct::CopyFrom(const void* member, size_t memberSize) {
  const size_t end = std::min<size_t>(size_, memberSize);
  if (end > 2) std::memcpy(bytes_ + 2, static_cast<const uint8_t*>(member) + 2, end - 2);
}

void CallerStruct::CopyTo(void* member, size_t memberSize) const {
  const size_t end = std::min<size_t>(size_, memberSize);
  if (end > 2) std::memcpy(static_cast<uint8_t*>(member) + 2, bytes_ + 2, end - 2);
}

void CallerStruct::ClearBehindSize() {
  if (size_ > 2) std::memset(bytes_ + 2, 0, size_ - 2u);
}

bool CallerStruct::HoldsFill(size_t first, size_t end, size_t width) const {
  const uint32_t fill = width == 4 ? 0xCDCDCDCDu : 0xCDCDu;
  // A word cut by the caller's size ends the scan: with size 7, first 2 and width 2, the words at
  // 2 and 4 are tested, the one at 6 is not.
  for (size_t at = first; at + width <= end && Covers(at, width); at += width)
    if (LoadValue(bytes_ + at, width) == fill) return true;
  return false;
}

uint32_t StructureSteps::Begin(const void* handle, void* structure, const StructurePolicy& policy) {
  policy_ = &policy;
  if (!structure) return Refuse(policy.function, "Check pointer", err::kMemoryInvalid);
  camera_ = CheckedCamera(handle, policy.function);
  if (!camera_) return err::kHandleInvalid;
  caller_ = CallerStruct(structure);
  const uint16_t size = caller_.Size();
  // A list of sizes replaces the range entirely; minSize and fullSize are then not consulted here.
  const bool accepted = policy.sizes.empty()
                            ? size >= policy.minSize && size <= policy.fullSize
                            : std::find(policy.sizes.begin(), policy.sizes.end(), size) != policy.sizes.end();
  if (!accepted) return Refuse(policy.function, policy.sizeReason, err::kBufferTooSmall);
  if (policy.fillWarning && caller_.HoldsFill(policy.fillFirst, policy.fillEnd, policy.fillWidth))
    TheLog().Write(0, policy.fillWarning);
  return 0;
}

bool StructureSteps::Step(uint32_t result, bool strict) {
  if (result == 0 || (!strict && IsNotSupported(result))) return true;
  result_ = result;
  return false;
}

}  // namespace camsdk
