/*
 * Address arithmetic over the shared camera list: atomic access to its two counters, the driver
 * event names, and conversion between a record and the camera handle that points into it.
 */
#include "shared_dev_list.h"

#include <cstdio>

namespace gige1 {

// The counter is the list's first field, so the list's own address serves; no reference to a
// packed member is bound.
std::atomic_ref<uint32_t> AttachedProcesses(SharedDevList* list) {
  return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(list));
}

std::atomic_ref<uint32_t> OpenedCameras(SharedDevList* list) {
  return std::atomic_ref<uint32_t>(
      *reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(list) + offsetof(SharedDevList, openedCameras)));
}

const char* const kDriverEventNames[kDriverEvents] = {
    "OLKGIGE_GIGE_DRV_IMG_COMPLETE",   "OLKGIGE_GIGE_DRV_IMG_NEW",
    "OLKGIGE_GIGE_DRV_IMG_FAILED_DLL", "OLKGIGE_GIGE_DRV_IMG_FAILED_DRV",
    "OLKGIGE_GIGE_DRV_IMG_LOST",       "OLKGIGE_GIGE_DRV_LEADER_PCK",
};

// For example, kImgNew of camera 3 in instance 1 gives "OLKGIGE_GIGE_DRV_IMG_NEW03_1".
void DriverEventName(DriverEvent event, uint32_t camera, uint32_t instance, char* name, size_t size) {
  std::snprintf(name, size, "%s%02u_%u", kDriverEventNames[event], camera, instance);
}

gige2::CameraHandle HandleOf(SharedDevRecord* record) {
  return reinterpret_cast<uint8_t*>(record) + offsetof(SharedDevRecord, ui64MAC);
}

SharedDevRecord* RecordOfHandle(SharedDevList* list, uint32_t instance, gige2::CameraHandle handle) {
  if (!list || instance >= kMaxInstances || !handle) return nullptr;
  const uintptr_t first = reinterpret_cast<uintptr_t>(HandleOf(&list->blocks[instance].records[0]));
  const uintptr_t at = reinterpret_cast<uintptr_t>(handle);
  // Handles lie 277 bytes apart: first + 554 is record 2, first + 555 leaves a remainder and gives
  // null.
  if (at < first || at - first >= sizeof(InstanceBlock) || (at - first) % sizeof(SharedDevRecord)) return nullptr;
  return &list->blocks[instance].records[(at - first) / sizeof(SharedDevRecord)];
}

}  // namespace gige1
