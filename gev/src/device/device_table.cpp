// The shared section, process attach and detach, instance numbers and the
// per-camera log sink.
#include "device/device_table.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "device/device_open.h"
#include "os/module.h"
#include "os/shm.h"
#include "os/ui.h"

namespace gev {

namespace {

OS_SHARED_SECTION_IN("ShareDLL", SharedDeviceTable, Section, "OLKTesselLib", {.messageThreadStop = 1})

static_assert(std::atomic_ref<uint8_t>::is_always_lock_free);

// Process-local state.
uint8_t g_instance = 0;
// Held while this load lives; closed at detach, not by a static destructor
// (whose order against the detach is not fixed).
os::Handle g_instanceObject = os::kNoHandle;
char g_libraryFolder[260] = {};

// Named object per instance number (and width, since each width has its own
// section): it exists exactly while the process with that number lives.
std::string InstanceObjectName(uint8_t instance) {
  return std::string(sizeof(void*) == 8 ? "OLKTesselLib64" : "OLKTesselLib32") + "_Instance_" +
         std::to_string(instance);
}

bool NumberOfAnOpenSlot(uint8_t instance) {
  SharedDeviceTable& t = Table();
  for (uint8_t c = 1; c <= kMaxCameras; ++c)
    if (SlotOpen(c) && t.records[c - 1].ownerInstance == instance) return true;
  return false;
}

// Starts at the attach counter's value and takes the first number that no
// live process holds and no open slot names (a slot of a process that ended
// must not pass to a newcomer).
uint8_t ChooseInstance(uint8_t counter) {
  for (int k = 0; k < 255; ++k) {
    const uint8_t candidate = static_cast<uint8_t>((counter + 254 + k) % 255 + 1);
    if (NumberOfAnOpenSlot(candidate)) continue;
    os::Created created = os::Created::Existing;
    os::UniqueHandle h(os::CreateEvent(true, false, InstanceObjectName(candidate).c_str(), &created));
    if (h && created == os::Created::New) {
      g_instanceObject = h.release();
      return candidate;
    }
  }
  return counter == 0 ? 1 : counter;
}

void ProcessAttach() {
  if (!os::SocketStartup()) os::MessageBox(0, "Can't init Winsock", "OLKTesselLib DLL", os::kMbIconError);
  const std::string folder = os::ModuleFolderOf(reinterpret_cast<const void*>(&ProcessAttach));
  std::snprintf(g_libraryFolder, sizeof g_libraryFolder, "%s", folder.c_str());
  SharedDeviceTable& t = Table();
  const uint8_t counter = std::atomic_ref<uint8_t>(t.attachCount).fetch_add(1) + 1;
  g_instance = ChooseInstance(counter);
}

void ProcessDetach() {
  // Cameras still open stay open. Their threads run code of this library, so
  // an unload while the process goes on stops them; at process exit the
  // other threads are left alone.
  if (!os::ProcessIsExiting()) StopThreadsOfThisProcess();
  os::SocketCleanup();
  std::atomic_ref<uint8_t>(Table().attachCount).fetch_sub(1);
  CloseHandleField(g_instanceObject);
}

// What the creator and a starting thread share; the last of the two to let
// go of it frees it.
struct ThreadStart {
  os::ThreadRoutine routine;
  void* argument;
  os::Handle running;  // set by the thread
  std::atomic<int> holders{2};
};

void Free(ThreadStart* start) {
  os::CloseHandle(start->running);
  delete start;
}

void Release(ThreadStart* start) {
  if (start->holders.fetch_sub(1) == 1) Free(start);
}

uint32_t BeginThread(void* argument) {
  auto* start = static_cast<ThreadStart*>(argument);
  const os::ThreadRoutine routine = start->routine;
  void* const routineArgument = start->argument;
  os::SetEvent(start->running);
  Release(start);
  return routine(routineArgument);
}

void Entry(os::ModuleEvent event) {
  if (event == os::ModuleEvent::ProcessAttach) ProcessAttach();
  else ProcessDetach();
}

}  // namespace

SharedDeviceTable& Table() { return *Section(); }

os::Handle StartStoppableThread(os::ThreadRoutine routine, void* argument) {
  auto* start = new ThreadStart{routine, argument, os::CreateEvent(true, false, nullptr)};
  if (!start->running) {
    delete start;
    return os::kNoHandle;
  }
  const os::Handle thread = os::CreateThread(&BeginThread, start);
  if (!thread) {
    Free(start);  // no thread holds it
    return os::kNoHandle;
  }
  os::WaitForSingleObject(start->running, 10000);
  Release(start);
  return thread;
}

DeviceRecord& Record(uint8_t camera) { return Table().records[camera - 1]; }

bool SlotOpen(uint8_t camera) {
  return std::atomic_ref<uint8_t>(Table().ovrix_init[camera - 1]).load(std::memory_order_acquire) == 1;
}

bool ClaimSlot(uint8_t camera) {
  uint8_t expected = 0;
  return std::atomic_ref<uint8_t>(Table().ovrix_init[camera - 1]).compare_exchange_strong(expected, 1);
}

void ReleaseSlot(uint8_t camera) {
  std::atomic_ref<uint8_t>(Table().ovrix_init[camera - 1]).store(0, std::memory_order_release);
}

int OpenSlotCount(uint8_t except) {
  int n = 0;
  for (uint8_t c = 1; c <= kMaxCameras; ++c)
    if (c != except && SlotOpen(c)) ++n;
  return n;
}

uint8_t InstanceNumber() { return g_instance; }

const char* LibraryFolder() { return g_libraryFolder; }

bool InstanceAlive(uint8_t instance) {
  if (instance == g_instance) return true;
  return static_cast<bool>(os::UniqueHandle(os::OpenEvent(InstanceObjectName(instance).c_str())));
}

void DeviceLog(uint8_t camera, const char* text) {
  if (!ValidCamera(camera)) return;
  const DeviceRecord& rec = Record(camera);
  const LogCallback callback = rec.logCallback;
  if (callback && OwnedHere(rec)) callback(camera, text);
}

void DeviceLogF(uint8_t camera, const char* format, ...) {
  if (!ValidCamera(camera) || !Record(camera).logCallback) return;
  char small[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof small) {
    DeviceLog(camera, small);
    return;
  }
  std::vector<char> big(static_cast<size_t>(n) + 1);
  va_start(args, format);
  std::vsnprintf(big.data(), big.size(), format, args);
  va_end(args);
  DeviceLog(camera, big.data());
}

}  // namespace gev

OS_LIBRARY_ENTRY(gev::Entry)
