/*
 * Holds the process's table of camera entries and turns an export's handle into an entry. The
 * handle is first checked against this process's block, then the MAC it points at is searched for
 * in the table. One look-up takes the first match, the other insists on a unique one, and
 * EntryForExport adds a log line and error code to the latter.
 */
#include "drv_entry.h"

#include <cstring>

#include "library_log.h"
#include "library_state.h"

namespace gige1 {

namespace {

constinit DrvEntry g_entries[kEntryCount];

// The MAC that a handle of this process's block points at; a free record's
// (0) names no camera.
bool MacAtHandle(gige2::CameraHandle handle, uint64_t* mac) {
  const LibraryState& st = State();
  // The check must precede the copy, which reads through the caller's pointer.
  if (!RecordOfHandle(st.view, st.instance, handle)) return false;
  std::memcpy(mac, handle, sizeof *mac);
  return *mac != 0;
}

}  // namespace

DrvEntry& Entry(uint32_t camera) { return g_entries[camera]; }

DrvEntry* FirstEntryOfHandle(gige2::CameraHandle handle) {
  uint64_t mac = 0;
  if (!MacAtHandle(handle, &mac)) return nullptr;
  for (DrvEntry& e : g_entries)
    if (e.ui64MAC == mac) return &e;
  return nullptr;
}

Lookup EntryOfHandle(gige2::CameraHandle handle, DrvEntry** entry) {
  *entry = nullptr;
  uint64_t mac = 0;
  if (!MacAtHandle(handle, &mac)) return Lookup::None;
  uint32_t matches = 0;
  // The scan runs to the end to count duplicates: two matches give Several and a null entry.
  for (DrvEntry& e : g_entries)
    if (e.ui64MAC == mac) {
      ++matches;
      *entry = &e;
    }
  if (matches == 1) return Lookup::Found;
  *entry = nullptr;
  return matches ? Lookup::Several : Lookup::None;
}

DrvEntry* EntryForExport(const char* function, gige2::CameraHandle handle, uint32_t* error) {
  DrvEntry* entry = nullptr;
  switch (EntryOfHandle(handle, &entry)) {
    case Lookup::Found: return entry;
    case Lookup::None: WriteLogLine(kLogError, kNoCamera, "%s: Device not availiable", function); break;
    case Lookup::Several: WriteLogLine(kLogError, kNoCamera, "%s: driver entry struct failure", function); break;
  }
  *error = gige2::kErrDeviceNotAvailable;
  return nullptr;
}

}  // namespace gige1
