#include "library.h"

#include <cstdio>
#include <cstring>

#include "driver_interface.h"
#include "drv_entry.h"
#include "image_queue.h"
#include "library_log.h"
#include "library_state.h"
#include "nic_table.h"
#include "os/shm.h"
#include "os/time.h"

namespace gige1 {

namespace {

// Releases this process's handles of the mapping and the claim.
void ReleaseView(LibraryState& st) {
  if (st.view) os::UnmapViewOfFile(st.view);
  if (st.mapping) os::CloseHandle(st.mapping);
  if (st.blockClaim) os::CloseHandle(st.blockClaim);
  st.view = nullptr;
  st.mapping = 0;
  st.blockClaim = 0;
}

void ClaimName(uint32_t block, char* name, size_t size) { std::snprintf(name, size, kBlockClaimName, block); }

// The lowest block whose claim this process creates; false when all are held.
bool ClaimBlock(LibraryState& st) {
  for (uint32_t k = 0; k < kMaxInstances; ++k) {
    char name[32];
    ClaimName(k, name, sizeof name);
    os::Created created = os::Created::Existing;
    const os::Handle claim = os::CreateEvent(true, false, name, &created);
    if (claim && created == os::Created::New) {
      st.blockClaim = claim;
      st.instance = static_cast<uint8_t>(k);
      return true;
    }
    if (claim) os::CloseHandle(claim);
  }
  return false;
}

// The blocks that a living process holds.
uint32_t HeldBlocks() {
  uint32_t held = 0;
  for (uint32_t k = 0; k < kMaxInstances; ++k) {
    char name[32];
    ClaimName(k, name, sizeof name);
    if (const os::Handle claim = os::OpenEvent(name)) {
      ++held;
      os::CloseHandle(claim);
    }
  }
  return held;
}

// Held while a process claims or gives back its block and counts the
// attached processes anew, so that claims and counts of processes that
// attach or detach at once follow one another. The count is that of the
// blocks held, so that a process that died without its detach drops out of
// it.
class BlocksLock {
 public:
  BlocksLock() : mutex_(os::CreateMutex(false, kBlocksLockName)) {
    if (!mutex_) return;
    const uint32_t w = os::WaitForSingleObject(mutex_, 10000);
    held_ = w == os::kWaitObject0 || w == os::kWaitAbandoned0;
  }
  ~BlocksLock() {
    if (held_) os::ReleaseMutex(mutex_);
    if (mutex_) os::CloseHandle(mutex_);
  }
  BlocksLock(const BlocksLock&) = delete;
  BlocksLock& operator=(const BlocksLock&) = delete;

 private:
  os::Handle mutex_;
  bool held_ = false;
};

void ResetState(LibraryState& st) {
  ReleaseView(st);
  st.instance = 0;
  st.driver = st.commandMutex = st.imgReqBusy = 0;
  st.discoveredDevices = -1;
  st.openedCameras = 0;
  st.generationCount.store(0);
  st.openedByNumber = st.openedByIp = false;
  st.updateThread1 = st.updateThread2 = st.updateStop1 = st.updateStop2 = 0;
  st.runUpdateThreads.store(false);
  st.lastCameraError.store(0);
  for (uint32_t i = 0; i < kEntryCount; ++i) Entry(i) = DrvEntry{};
}

void CloseIfOpen(os::Handle* handle) {
  if (*handle) os::CloseHandle(*handle);
  *handle = 0;
}

// Empties this process's block, giving back the events its records hold.
void ClearOwnBlock() {
  InstanceBlock* block = OwnBlock();
  for (SharedDevRecord& r : block->records)
    for (uint8_t e = 0; e < kDriverEvents; ++e)
      if (r.driverEvents[e]) os::CloseHandle(static_cast<os::Handle>(r.driverEvents[e]));
  std::memset(block, 0, sizeof *block);
}

}  // namespace

void LibraryAttach() {
  LibraryState& st = State();
  ResetState(st);
  ClearNicTable();

  st.mapping = os::OpenFileMapping(kSharedDevListName);
  if (!st.mapping) st.mapping = os::CreateFileMapping(kSharedDevListName, sizeof(SharedDevList));
  if (st.mapping) st.view = static_cast<SharedDevList*>(os::MapViewOfFile(st.mapping));
  // A new mapping arrives zeroed; zeroing it here again could wipe what a
  // process that opened it meanwhile wrote.
  uint32_t attached = 0;
  bool claimed = false;
  if (st.view) {
    BlocksLock lock;
    claimed = ClaimBlock(st);
    // What a process that died left in the block is not ours to keep.
    if (claimed) std::memset(OwnBlock(), 0, sizeof(InstanceBlock));
    attached = HeldBlocks();
    AttachedProcesses(st.view).store(attached);
  }
  if (!claimed) ReleaseView(st);

  InitLogFile(attached);
  if (!claimed)
    WriteLogLine(kLogError, kNoCamera, "DllMain: No shared memory for this process (%d processes attached).",
                 static_cast<int>(attached));
  st.discoveredDevices = -1;
  st.imageDataSwitch.store(1);
  st.timerPeriodMs = os::TimerPeriodMin();
  WriteLogLine(kLogCourse, kNoCamera, "DllMain: Minimum timer resolution in ms %d", static_cast<int>(st.timerPeriodMs));
  std::memset(st.accepted, 0, sizeof st.accepted);
  std::memset(st.refused, 0, sizeof st.refused);
  if (!st.locksReady) {
    os::InitializeCriticalSection(&st.imageCopyLock);
    os::InitializeCriticalSection(&st.maxSpeedLock);
    InitImageQueues();
    st.locksReady = true;
  }
  WriteLogLine(kLogCourse, kNoCamera, " ");
  WriteLogLine(kLogCourse, kNoCamera, " ");
}

void LibraryDetach(bool processExit) {
  LibraryState& st = State();
  WriteLogLine(kLogCourse, kNoCamera, "%s", "");
  WriteLogLine(kLogCourse, kNoCamera, "%s", "");
  WriteLogLine(kLogCourse, kNoCamera, "DllMain: DLL_PROCESS_DETACH.");
  // At process exit other threads of the library may still run: their
  // locks, the view and the block's content stay until the process is gone.
  if (st.locksReady && !processExit) {
    os::DeleteCriticalSection(&st.imageCopyLock);
    os::DeleteCriticalSection(&st.maxSpeedLock);
    DestroyImageQueues();
    st.locksReady = false;
  }
  if (!st.view) {
    WriteLogLine(kLogError, kNoCamera, "DllMain: Detach - Address to shared memory invalid");
    EndLog();
    return;
  }
  uint32_t attached = 0;
  {
    BlocksLock lock;
    if (!processExit) ClearOwnBlock();
    os::CloseHandle(st.blockClaim);
    st.blockClaim = 0;
    attached = HeldBlocks();
    AttachedProcesses(st.view).store(attached);
  }
  if (attached == 0) WriteLogLine(kLogCourse, kNoCamera, "DllMain: Last Opened DLL.");
  if (st.driver == kInvalidDriverHandle) st.driver = 0;  // a failed open holds nothing
  CloseIfOpen(&st.driver);
  CloseIfOpen(&st.commandMutex);
  if (!processExit) ReleaseView(st);
  EndLog();
}

}  // namespace gige1
