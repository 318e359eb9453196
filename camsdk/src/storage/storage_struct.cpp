/*
 * Moves the camera's storage data between strStorage and the camera: RAM size, page size, the
 * sizes of four RAM segments and the active segment. Both functions let StructureSteps check the
 * call, run one command per step and supply the final code. Fields go through CallerStruct by
 * offset and width, not by direct member access.
 */
#include "storage/storage_struct.h"

#include <cstddef>

#include "frame/frame.h"
#include "frame/structure_steps.h"
#include "record/camera_record.h"
#include "rows/rows.h"

namespace camsdk {

namespace {

constexpr uint16_t kSegments = 4;
constexpr size_t kSegmentSizesAt = offsetof(strStorage, dwRamSegSize);

// Sets no fill range, unlike the policy for setting, which covers everything from wReserved4 to
// the end of the structure in units of two bytes.
constexpr StructurePolicy kGetPolicy{
    .function = "OLK_GetStorageStruct",
    .fullSize = sizeof(strStorage),
};

constexpr StructurePolicy kSetPolicy{
    .function = "OLK_SetStorageStruct",
    .fullSize = sizeof(strStorage),
    .fillFirst = offsetof(strStorage, wReserved4),
    .fillEnd = sizeof(strStorage),
    .fillWidth = 2,
    .fillWarning =
        "---OLK_SetStorageStruct warning! Set struct to zero!!\r\n"
        "       Please do a memset(&strStorage.wSize, 0, sizeof(strStorage));\r\n",
};

}  // namespace

uint32_t GetStorageStruct(const void* handle, strStorage* storage) {
  StructureSteps run;
  if (const uint32_t refused = run.Begin(handle, storage, kGetPolicy)) return refused;
  CallerStruct& caller = run.Caller();
  uint32_t ramSize = 0;
  uint16_t pageSize = 0;
  bool going = run.Step(RunCommand(rows::kGetCameraRamSize, handle, {Out(&ramSize), Out(&pageSize)}));
  // Written before the result is looked at, so after a failed step the fields still get the
  // variables, which start at zero.
  caller.Put(offsetof(strStorage, dwRamSize), sizeof ramSize, ramSize);
  caller.Put(offsetof(strStorage, wPageSize), sizeof pageSize, pageSize);
  if (!going) return run.Result();
  uint32_t sizes[kSegments] = {};
  going = run.Step(RunCommand(rows::kGetCameraRamSegmentSize, handle, {Out(sizes, kSegments)}));
  // Four bytes per segment: the size for index 2 goes to 8 bytes past the start of dwRamSegSize.
  for (uint16_t i = 0; i < kSegments; ++i) caller.Put(kSegmentSizesAt + 4 * i, 4, sizes[i]);
  if (!going) return run.Result();
  uint16_t segment = 0;
  (void)run.Step(RunCommand(rows::kGetActiveRamSegment, handle, {Out(&segment)}));
  caller.Put(offsetof(strStorage, wActiveRamSegment), sizeof segment, segment);
  return run.Result();
}

uint32_t SetStorageStruct(const void* handle, const strStorage* storage) {
  StructureSteps run;
  if (const uint32_t refused = run.Begin(handle, const_cast<strStorage*>(storage), kSetPolicy)) return refused;
  const CallerStruct& caller = run.Caller();
  uint32_t sizes[kSegments];
  for (uint16_t i = 0; i < kSegments; ++i) sizes[i] = caller.Get(kSegmentSizesAt + 4 * i, 4);
  // The sizes go first, and if that step stops the run, the active segment is not changed.
  if (!run.Step(RunCommand(rows::kSetCameraRamSegmentSize, handle, {InOut(sizes, 0)}))) return run.Result();
  const uint32_t segment = caller.Get(offsetof(strStorage, wActiveRamSegment), 2);
  (void)run.Step(RunCommand(rows::kSetActiveRamSegment, handle, {In(static_cast<uint16_t>(segment))}));
  return run.Result();
}

}  // namespace camsdk
