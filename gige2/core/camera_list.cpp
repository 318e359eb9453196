/*
 * Keeps a table in named shared memory through which the processes using the library agree on
 * which cameras were discovered and which are open. AttachCameraList maps it and claims a DLL
 * number, whose row then holds this process's sessions; until that is done the functions that rely
 * on the mapping return neutral values or do nothing. RefreshCameraList fills the entries from a
 * discovery block, the two searches pick a list number from them, and RecordOpen and RecordClose
 * enter and remove the session. DetachCameraList gives the row back, and PruneDeadClaims does the
 * same for processes that ended without detaching. DLL, list and library camera numbers count from
 * 1 with 0 for none, whereas the session index i counts from 0.
 */
#include "core/camera_list.h"

#include <atomic>
#include <cstring>

#include "common/interface_api.h"
#include "core/log.h"
#include "os/kernel.h"
#include "os/shm.h"
#include "os/wire.h"

namespace gige2 {

namespace {

// This process's mapping, view and DLL number: set at library attach, before
// any export runs, and cleared at detach. The mapping is closed there, not by
// a static destructor: at process exit the view stays until the process is
// gone.
os::Handle g_mapping = 0;
// Null means not attached. The exported functions test this before they use g_dllNumber, because a
// number of 0 would index the row before the first.
SharedCameraTable* g_table = nullptr;
uint32_t g_dllNumber = 0;

// Owner word of a DLL number whose row a process is clearing.
constexpr uint32_t kOwnerClearing = 0xFFFFFFFFu;

// Atomic views of the aligned counters (the view is page aligned; the
// offsets are multiples of the field size).
template <class T>
std::atomic_ref<T> At(SharedCameraTable* t, size_t offset) {
  // atomic_ref works on the shared bytes in place, so a change made here is seen by the other
  // processes. It has to be lock free for that, as a lock inside this process would not hold back
  // another one.
  return std::atomic_ref<T>(*reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(t) + offset));
}
std::atomic_ref<uint32_t> AttachCountOf(SharedCameraTable* t) {
  return At<uint32_t>(t, offsetof(SharedCameraTable, attachCount));
}
std::atomic_ref<int32_t> OpenCountAllOf(SharedCameraTable* t) {
  return At<int32_t>(t, offsetof(SharedCameraTable, openCountAll));
}
std::atomic_ref<uint8_t> DllOpenCountOf(SharedCameraTable* t, uint32_t d) {
  return At<uint8_t>(t, offsetof(SharedCameraTable, dllOpenCount) + (d - 1));
}
// Owner words are 4 bytes wide, so number 3 lies 8 bytes past the start of the array. A word holds
// 0 for a free number, a process id, or kOwnerClearing.
std::atomic_ref<uint32_t> OwnerOf(SharedCameraTable* t, uint32_t d) {
  return At<uint32_t>(t, offsetof(SharedCameraTable, dllOwner) + (d - 1) * 4);
}

// Counts down, never below 0.
template <class T>
void DecrementToZero(std::atomic_ref<T> v) {
  // A failed exchange reloads cur, so the test against 0 is repeated with the fresh value. Without
  // it, two processes counting down from 1 could wrap an unsigned counter round to its maximum.
  T cur = v.load();
  while (cur > 0 && !v.compare_exchange_weak(cur, static_cast<T>(cur - 1))) {
  }
}

// The discovery-running word lies at an odd offset (inside one cache line),
// so it is reached with the compiler's atomic operations on a plain pointer.
int32_t* DiscoveryWord(SharedCameraTable* t) {
  // std::atomic_ref demands an aligned object, which this word is not.
  return reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(t) +
                                    offsetof(SharedCameraTable, discoveryRunning));
}

// Clears the row of DLL number d and takes its open cameras off the counts.
void ClearDllRow(SharedCameraTable* t, uint32_t d) {
  // The caller must hold the row, by a claim or by kOwnerClearing, since the cells are written as
  // plain memory. A row left with two open cameras lowers the common count by 2.
  for (uint32_t i = 0; i < kMaxCameras; ++i) {
    if (t->openFlag[d - 1][i] == 1) DecrementToZero(OpenCountAllOf(t));
    t->openFlag[d - 1][i] = 0;
    t->listNumber[d - 1][i] = 0;
  }
  // This count belongs to the one row, so it is set to 0 outright rather than counted down.
  DllOpenCountOf(t, d).store(0);
}

bool ClaimDllNumber(SharedCameraTable* t, uint32_t pid, uint32_t* number) {
  // Pruning comes first so that numbers held by ended processes are free again for the search
  // below.
  PruneDeadClaims(t);
  for (uint32_t d = 1; d <= kMaxDllNumbers; ++d) {
    // Set anew in each pass, because a failed exchange overwrites it with the current owner.
    uint32_t expected = 0;
    if (OwnerOf(t, d).compare_exchange_strong(expected, pid)) {
      // A fresh claim starts with an empty row.
      ClearDllRow(t, d);
      AttachCountOf(t).fetch_add(1);
      *number = d;
      return true;
    }
  }
  // All numbers are held by other claims; the attach then fails.
  return false;
}

// An all-zero acknowledge is what ClearEntry leaves. Such gaps can lie below listCount when a
// higher position is still in use.
bool EntryEmpty(const uint8_t* ack) {
  for (size_t i = 0; i < kAckSize; ++i)
    if (ack[i]) return false;
  return true;
}

void CopyEntry(SharedCameraTable* t, uint32_t n, const uint8_t* ack, const uint8_t* record) {
  std::memcpy(t->acks[n - 1], ack, kAckSize);
  std::memcpy(t->records[n - 1], record, kRecordSize);
  // The camera handle is the address of this slot, so the identifier has to follow the acknowledge
  // whenever an entry is replaced.
  t->identifiers[n - 1] = IdentifierOf(ack);
}

void ClearEntry(SharedCameraTable* t, uint32_t n) {
  std::memset(t->acks[n - 1], 0, kAckSize);
  std::memset(t->records[n - 1], 0, kRecordSize);
  t->identifiers[n - 1] = 0;
}

// The lines of one camera copied into the list ("Camera" or "Added Camera").
void LogListedCamera(const char* what, uint32_t n, const uint8_t* ack, const uint8_t* record) {
  Octets ip = OctetsOf(AckCurrentIp(ack));
  uint32_t nicIp;
  // Copied without byte swapping: the address stays in network order, as OctetsOf expects.
  std::memcpy(&nicIp, record + kRecAdapterIp, 4);
  Octets nic = OctetsOf(nicIp);
  std::string model = FieldText(ack + kAckModel, 32);
  int serial = static_cast<int>(AckU32(ack, kAckSerialNumber));
  int type = static_cast<int>(AckU32(ack, kAckCameraType));
  int available = static_cast<int>(AckU32(ack, kAckAvailable));
  if (KindOf(ack) == CameraKind::Gen1) {
    log_print(kLogLife, kNoCameraLogId,
              "       %s %d Gen1: %s (Ip: %d.%d.%d.%d, SNr.: %d, Type.: %d) at NIC Ip %d.%d.%d.%d - %d.",
              what, static_cast<int>(n), model.c_str(), ip.a, ip.b, ip.c, ip.d, serial, type, nic.a,
              nic.b, nic.c, nic.d, available);
    return;
  }
  log_print(kLogLife, kNoCameraLogId,
            "       %s %d Gen2: %s (Ip: %d.%d.%d.%d, SNr.: %d, Type.: %d) at NIC Ip %d.%d.%d.%d.", what,
            static_cast<int>(n), model.c_str(), ip.a, ip.b, ip.c, ip.d, serial, type, nic.a, nic.b,
            nic.c, nic.d);
  if (IsRaven(ack)) log_print(kLogLife, kNoCameraLogId, "            olk.raven CS discovered!");
  log_print(kLogLife, kNoCameraLogId, "            Access %d (%d)!", available,
            static_cast<int>(record[kRecAccessStatus]));
}

// Whether all listed cameras are open already (the test both list searches
// start with).
bool AllListedCamerasOpen(SharedCameraTable* t, const char* function) {
  // Compares the list with the sessions of all processes. An empty list with nothing open also
  // matches, as 0 equals 0, and ends the search the same way.
  if (static_cast<int32_t>(t->listCount) != OpenCountAllOf(t).load()) return false;
  log_print(kLogError, kNoCameraLogId, "%s: All discovered cameras already open!", function);
  return true;
}

}  // namespace

// ------------------------------------------------------------ attachment

bool AttachCameraList() {
  // A repeated attach succeeds without claiming a second DLL number.
  if (g_table) return true;
  // An existing table is opened first and a new one is created when there is none.
  os::UniqueHandle mapping(os::OpenFileMapping(kSharedCameraTableName));
  if (!mapping) mapping.reset(os::CreateFileMapping(kSharedCameraTableName, sizeof(SharedCameraTable)));
  if (!mapping) return false;
  // A new mapping arrives zeroed from the platform layer; zeroing it here
  // again could wipe the claim of a process that opened it meanwhile.
  auto* table = static_cast<SharedCameraTable*>(os::MapViewOfFile(mapping.get()));
  if (!table) return false;
  uint32_t number = 0;
  // The view has no owning wrapper, so it is unmapped by hand here; the mapping handle closes
  // itself on return.
  if (!ClaimDllNumber(table, os::GetCurrentProcessId(), &number)) {
    os::UnmapViewOfFile(table);
    return false;
  }
  // The globals are set after the last step that can fail, so a failed attach leaves the process
  // plainly detached.
  g_mapping = mapping.release();
  g_table = table;
  g_dllNumber = number;
  return true;
}

void DetachCameraList(bool processExit) {
  SharedCameraTable* t = g_table;
  if (!t) return;
  PruneDeadClaims(t);
  // The order matters: the row is emptied while the number is still owned, and the owner word goes
  // to 0 last. Otherwise another process could claim the number and have its fresh row wiped.
  // Sessions still open are taken off the common count here.
  ClearDllRow(t, g_dllNumber);
  DecrementToZero(AttachCountOf(t));
  OwnerOf(t, g_dllNumber).store(0);
  // Cleared before the view is unmapped, so that later calls find no table instead of a stale
  // address.
  g_table = nullptr;
  g_dllNumber = 0;
  // At process exit other threads (image threads, OLKTesselLib's callbacks)
  // may still write into the view: it stays mapped until the process is gone.
  if (processExit) return;
  os::UnmapViewOfFile(t);
  os::CloseHandle(g_mapping);
  g_mapping = 0;
}

// A detached process answers true. Ended processes are pruned first so that they do not count, and
// the 1 that remains is this process's own claim.
bool IsLastAttachedProcess() {
  if (!g_table) return true;
  PruneDeadClaims(g_table);
  return AttachCountOf(g_table).load() <= 1;
}

SharedCameraTable* CameraTable() { return g_table; }
uint32_t DllNumber() { return g_dllNumber; }

// Returns how many claims were cleared.
uint32_t PruneDeadClaims(SharedCameraTable* t) {
  uint32_t cleared = 0;
  const uint32_t self = os::GetCurrentProcessId();
  for (uint32_t d = 1; d <= kMaxDllNumbers; ++d) {
    uint32_t owner = OwnerOf(t, d).load();
    if (owner == 0 || owner == kOwnerClearing || owner == self || os::IsProcessAlive(owner)) continue;
    // The exchange lets one process win the dead claim, so its sessions and its attachment are
    // taken off the counts once. kOwnerClearing also keeps the number from being claimed until the
    // row is empty.
    if (!OwnerOf(t, d).compare_exchange_strong(owner, kOwnerClearing)) continue;
    ClearDllRow(t, d);
    DecrementToZero(AttachCountOf(t));
    OwnerOf(t, d).store(0);
    ++cleared;
  }
  return cleared;
}

// ------------------------------------------------------------ entries

const uint8_t* AckOf(const SharedCameraTable* t, uint32_t n) { return t->acks[n - 1]; }
// n is not checked here or in AckOf; it must be from 1 to kMaxCameras.
const uint8_t* RecordOf(const SharedCameraTable* t, uint32_t n) { return t->records[n - 1]; }

// Returns the raw bytes in network order, unlike AckU32, which reads little endian. Addresses are
// therefore compared with each other in this form and split by OctetsOf.
uint32_t AckCurrentIp(const uint8_t* ack) {
  uint32_t v;
  std::memcpy(&v, ack + kAckCurrentIp, 4);
  return v;
}

uint32_t AckU32(const uint8_t* ack, size_t offset) { return os::wire::GetLe32(ack + offset); }

// A field may be filled to its last byte without a terminator, so the search for the end also
// stops at size.
std::string FieldText(const uint8_t* field, size_t size) {
  size_t n = 0;
  while (n < size && field[n]) ++n;
  return std::string(reinterpret_cast<const char*>(field), n);
}

// Any version text other than the two known ones counts as Gen1, an empty one included. The search
// for a vacant camera passes over such entries.
CameraKind KindOf(const uint8_t* ack) {
  std::string version = FieldText(ack + kAckDeviceVersion, 32);
  if (version == kDeviceVersionUsb2) return CameraKind::Usb2;
  if (version == kDeviceVersionUsb3) return CameraKind::Usb3;
  return CameraKind::Gen1;
}

bool IsRaven(const uint8_t* ack) { return FieldText(ack + kAckManufacturerInfo, 48) == kRavenInfo; }

uint64_t IdentifierOf(const uint8_t* ack) {
  // Widened before the shift, which would be undefined on 32 bits. High part 0x0011 and low part
  // 0x22334455 give 0x001122334455.
  return uint64_t{os::wire::GetLe16(ack + kAckMacHigh)} << 32 | AckU32(ack, kAckMacLow);
}

uint64_t RecordAdapterMac(const uint8_t* record) {
  uint64_t v;
  std::memcpy(&v, record + kRecAdapterMac, 8);
  return v;
}

// The handle is an address inside this process's view, so it differs between processes and ends
// with the detach. List number 3 lies 16 bytes past the first slot; a number out of range gives 0.
uintptr_t HandleOfListNumber(uint32_t n) {
  if (!g_table || n < 1 || n > kMaxCameras) return 0;
  return reinterpret_cast<uintptr_t>(g_table) + offsetof(SharedCameraTable, identifiers) + (n - 1) * 8;
}

Octets OctetsOf(uint32_t networkOrder) {
  uint8_t b[4];
  // The bytes are taken in memory order, so the first octet comes out first on any host.
  std::memcpy(b, &networkOrder, 4);
  return {b[0], b[1], b[2], b[3]};
}

// Places new cameras in the positions that no session uses and leaves the used ones untouched.
// With position 2 in use and three new cameras, they go to 1, 3 and 4, and listCount becomes 4.
void RefreshCameraList(const uint8_t* block, uint32_t count) {
  SharedCameraTable* t = g_table;
  if (!t) return;
  // Taken before the list changes, as it chooses the wording for every camera logged below.
  const bool wasEmpty = t->listCount == 0;
  if (wasEmpty) {
    log_print(kLogLife, kNoCameraLogId,
              "__________________ Empty Camera List: %d Camera(s) discovered ___________________________",
              static_cast<int>(count));
  } else {
    log_print(kLogLife, kNoCameraLogId,
              "___________ Search for new camera Camera List: %d Camera in List - %d Camera(s) "
              "discovered _____________",
              static_cast<int>(t->listCount), static_cast<int>(count));
  }
  // Positions that open sessions (of any process) refer to stay as they are.
  bool used[kMaxCameras + 1] = {};
  uint32_t highestUsed = 0;
  for (uint32_t n = 1; n <= kMaxCameras; ++n) {
    used[n] = DllNumberUsingListNumber(t, n) != 0;
    if (used[n]) highestUsed = n;
  }
  // A camera that is open is discovered again too. Skipping it by its address keeps it from being
  // listed a second time in a free position.
  auto ipInUsedEntry = [&](uint32_t ip) {
    for (uint32_t n = 1; n <= kMaxCameras; ++n)
      if (used[n] && AckCurrentIp(t->acks[n - 1]) == ip) return true;
    return false;
  };
  uint32_t next = 1;
  for (uint32_t j = 0; j < count && j < kMaxCameras; ++j) {
    const uint8_t* ack = block + kDiscoveryAcksOffset + j * kAckSize;
    const uint8_t* record = block + kDiscoveryRecordsOffset + j * kRecordSize;
    if (ipInUsedEntry(AckCurrentIp(ack))) continue;
    while (next <= kMaxCameras && used[next]) ++next;
    // No free position is left, so the remaining cameras of the block are dropped.
    if (next > kMaxCameras) break;
    // Has to be worked out before CopyEntry overwrites the old address. A camera that keeps its
    // position is thus not logged again.
    const bool changed = next > t->listCount || AckCurrentIp(t->acks[next - 1]) != AckCurrentIp(ack);
    CopyEntry(t, next, ack, record);
    if (wasEmpty) {
      LogListedCamera("Camera", next, ack, record);
    } else if (changed) {
      LogListedCamera("Added Camera", next, ack, record);
    }
    ++next;
  }
  // Cameras that were not found again leave the list.
  for (uint32_t n = next; n <= kMaxCameras; ++n)
    if (!used[n]) ClearEntry(t, n);
  // The list must reach up to the highest used position even if fewer cameras were found: with one
  // new camera at 1 and position 2 in use, next is 2 and the count is 2, not 1.
  t->listCount = static_cast<uint8_t>(next - 1 > highestUsed ? next - 1 : highestUsed);
}

// n must be at least 1, since unused cells hold 0 and would match a search for 0.
uint32_t DllNumberUsingListNumber(const SharedCameraTable* t, uint32_t n) {
  for (uint32_t d = 1; d <= kMaxDllNumbers; ++d)
    for (uint32_t i = 0; i < kMaxCameras; ++i)
      if (t->listNumber[d - 1][i] == static_cast<int32_t>(n)) return d;
  return 0;
}

// Chooses a list number without reserving it; the position counts as used once RecordOpen has
// entered it. *listNumber is written on success alone.
uint32_t GetNextVacantCameraFromDiscoveryList(uint32_t* listNumber) {
  SharedCameraTable* t = g_table;
  if (!t || AllListedCamerasOpen(t, "GetNextVacantCameraFromDiscoveryList")) return kErrDeviceNotAvailable;
  // A free camera (its available flag set) is taken before an earlier one
  // that another application holds, whose open would fail; the first
  // second-generation camera no process of the library has open otherwise.
  uint32_t first = 0, firstFree = 0;
  for (uint32_t n = 1; n <= t->listCount; ++n) {
    const uint8_t* ack = t->acks[n - 1];
    if (EntryEmpty(ack)) continue;
    Octets ip = OctetsOf(AckCurrentIp(ack));
    if (uint32_t d = DllNumberUsingListNumber(t, n)) {
      log_print(kLogDetail, kNoCameraLogId,
                "GetNextVacantCameraFromDiscoveryList: Camera with Ip address %d.%d.%d.%d already "
                "opened by Dll Num %d!",
                ip.a, ip.b, ip.c, ip.d, static_cast<int>(d));
      continue;
    }
    if (KindOf(ack) == CameraKind::Gen1) {
      log_print(kLogDetail, kNoCameraLogId,
                "GetNextVacantCameraFromDiscoveryList: GigE Camera Gen 1 - Open camera with old "
                "dll(Ip address %d.%d.%d.%d)!",
                ip.a, ip.b, ip.c, ip.d);
      continue;
    }
    // Say position 1 is open in the library, 2 has its available flag at 0 and 3 has it set: first
    // is 2, firstFree is 3, and 3 is taken. Were 3 not available either, 2 would be returned,
    // still with result 0.
    if (!first) first = n;
    if (AckU32(ack, kAckAvailable)) {
      firstFree = n;
      break;
    }
  }
  const uint32_t n = firstFree ? firstFree : first;
  if (!n) return kErrDeviceNotAvailable;
  const uint8_t* ack = t->acks[n - 1];
  Octets ip = OctetsOf(AckCurrentIp(ack));
  int access = t->records[n - 1][kRecAccessStatus];
  if (firstFree) {
    log_print(kLogDetail, kNoCameraLogId,
              "GetNextVacantCameraFromDiscoveryList: Camera with Ip address %d.%d.%d.%d vacant - "
              "Access %d!",
              ip.a, ip.b, ip.c, ip.d, access);
  } else {
    log_print(kLogDetail, kNoCameraLogId,
              "GetNextVacantCameraFromDiscoveryList: Camera with Ip address %d.%d.%d.%d already "
              "opened - Access %d!",
              ip.a, ip.b, ip.c, ip.d, access);
  }
  *listNumber = n;
  return 0;
}

// The address is in network order, like the listed ones. The first entry that has it decides, and
// an open one is refused.
uint32_t GetCameraWithSpecIPFromDiscoveryList(uint32_t address, uint32_t* listNumber) {
  SharedCameraTable* t = g_table;
  if (!t || AllListedCamerasOpen(t, "GetCameraWithSpecIPFromDiscoveryList")) return kErrDeviceNotAvailable;
  Octets ip = OctetsOf(address);
  for (uint32_t n = 1; n <= t->listCount; ++n) {
    if (AckCurrentIp(t->acks[n - 1]) != address) continue;
    log_print(kLogDetail, kNoCameraLogId,
              "GetCameraWithSpecIPFromDiscoveryList: Camera with spec. Ip address listed %d.",
              static_cast<int>(n));
    if (DllNumberUsingListNumber(t, n)) {
      log_print(kLogError, kNoCameraLogId,
                "GetCameraWithSpecIPFromDiscoveryList: Camera with spec. Ip address %d.%d.%d.%d "
                "already opened!",
                ip.a, ip.b, ip.c, ip.d);
      return kErrDeviceNotAvailable;
    }
    *listNumber = n;
    return 0;
  }
  log_print(kLogError, kNoCameraLogId,
            "GetCameraWithSpecIPFromDiscoveryList: Camera with spec. Ip address %d.%d.%d.%d not listed!",
            ip.a, ip.b, ip.c, ip.d);
  return kErrDeviceNotAvailable;
}

// ------------------------------------------------------------ bookkeeping

uint8_t TakeLibraryCameraNumber() {
  SharedCameraTable* t = g_table;
  if (!t) return 0;
  // Gives the lowest free number, which indexes the connection fields of the table. 0 means that
  // none is free or that the process is not attached.
  for (uint32_t k = 1; k <= kMaxCameras; ++k) {
    if (t->inUse[k - 1] == 0) {
      t->inUse[k - 1] = 1;
      return static_cast<uint8_t>(k);
    }
  }
  return 0;
}

void ReleaseLibraryCameraNumber(uint8_t k) {
  // Numbers out of range are ignored, so the 0 of a failed TakeLibraryCameraNumber may be passed
  // in.
  if (g_table && k >= 1 && k <= kMaxCameras) g_table->inUse[k - 1] = 0;
}

bool OpenFlag(uint32_t i) {
  return g_table && i < kMaxCameras && g_table->openFlag[g_dllNumber - 1][i] == 1;
}

uint32_t RecordedListNumber(uint32_t i) {
  if (!g_table || i >= kMaxCameras) return 0;
  return static_cast<uint32_t>(g_table->listNumber[g_dllNumber - 1][i]);
}

// The session index i is local to this process's row, while k and the list number apply to the
// whole table. A 0 means nothing was recorded or no handle exists for the list number.
uintptr_t RecordOpen(uint32_t i, uint32_t listNumber, uint8_t k) {
  SharedCameraTable* t = g_table;
  if (!t || i >= kMaxCameras || k < 1 || k > kMaxCameras) return 0;
  t->generation[k - 1] += 1;
  t->connectionOk[k - 1] = 1;
  // From here on the list position counts as used for every process, so a refresh leaves it in
  // place and the searches pass it over.
  t->listNumber[g_dllNumber - 1][i] = static_cast<int32_t>(listNumber);
  OpenCountAllOf(t).fetch_add(1);
  DllOpenCountOf(t, g_dllNumber).fetch_add(1);
  t->openFlag[g_dllNumber - 1][i] = 1;
  return HandleOfListNumber(listNumber);
}

bool RecordClose(uint32_t i) {
  SharedCameraTable* t = g_table;
  // A session that is not open is refused, so a second close cannot lower the counts again. The
  // library camera number is not freed here; ReleaseLibraryCameraNumber does that.
  if (!t || i >= kMaxCameras || t->openFlag[g_dllNumber - 1][i] != 1) return false;
  t->listNumber[g_dllNumber - 1][i] = 0;
  t->openFlag[g_dllNumber - 1][i] = 0;
  DecrementToZero(OpenCountAllOf(t));
  DecrementToZero(DllOpenCountOf(t, g_dllNumber));
  return true;
}

namespace {
bool ValidK(uint8_t k) { return g_table && k >= 1 && k <= kMaxCameras; }
}  // namespace

// An invalid number reads as 0, which cannot be told from a stored 0. The getters below behave
// alike, and the setters ignore such a number.
int32_t ConnectionOk(uint8_t k) { return ValidK(k) ? g_table->connectionOk[k - 1] : 0; }
void SetConnectionOk(uint8_t k, int32_t value) {
  if (ValidK(k)) g_table->connectionOk[k - 1] = value;
}
int32_t Generation(uint8_t k) { return ValidK(k) ? g_table->generation[k - 1] : 0; }
// RecordOpen raises the same counter, so a new session under k also changes the generation.
void IncrementGeneration(uint8_t k) {
  if (ValidK(k)) g_table->generation[k - 1] += 1;
}
int32_t ConnectionError(uint8_t k) { return ValidK(k) ? g_table->connectionError[k - 1] : 0; }
void SetConnectionError(uint8_t k, int32_t value) {
  if (ValidK(k)) g_table->connectionError[k - 1] = value;
}
// One value for the whole table, not one per camera.
int32_t CamSyncFlag() { return g_table ? g_table->camSync : 0; }
void SetCamSyncFlag(int32_t value) {
  if (g_table) g_table->camSync = value;
}

// ------------------------------------------------------------ discovery word

bool TryClaimDiscovery() {
  // Changes the word from 0 to 1 in one step, so of several processes one gets true. A detached
  // process gets false.
  int32_t expected = 0;
  return g_table && __atomic_compare_exchange_n(DiscoveryWord(g_table), &expected, 1, false,
                                                __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

// Does not check who set the word, so it is for the holder of a successful TryClaimDiscovery to
// call. Until then every further claim fails.
void ClearDiscovery() {
  if (g_table) __atomic_store_n(DiscoveryWord(g_table), 0, __ATOMIC_SEQ_CST);
}

}  // namespace gige2
