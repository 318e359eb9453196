// Device I/O on Win32: DeviceIoControl and overlapped requests go to the
// system, or to a stand-in driver that registered the device in this process
// (devdriver.h), as on POSIX. A stand-in open is a handle of os's own
// (AddOwnHandle); its requests complete into the caller's Overlapped record
// and event as the system's do.
#include "os/devio.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devices.h"
#include "internal.h"
#include "os/devdriver.h"
#include "os/module.h"
#include "os/registry.h"

namespace os {
namespace detail {
namespace {

// Overlapped.internal: STATUS_PENDING while a request runs, then 0 or the
// error in HRESULT form (never equal to STATUS_PENDING).
constexpr uintptr_t kStatusPending = 0x103;
// Success stays 0; an error keeps its low 16 bits, so ERROR_OPERATION_ABORTED (995, 0x3E3) is
// stored as 0x800703E3 and decodes to 995 again.
uintptr_t EncodeError(uint32_t error) { return error ? (0x80070000u | (error & 0xFFFFu)) : 0; }
// The pending mark would decode to 259 as if it were an error, so test for kStatusPending before
// calling this.
uint32_t DecodeError(uintptr_t internal) { return static_cast<uint32_t>(internal & 0xFFFFu); }

// Declared ahead because the two types refer to each other: an open owns its pending requests, and
// a request points back weakly.
struct DeviceOpen;

class StandInRequest : public driver::Request {
 public:
  // The input is copied, so the caller may reuse that buffer at once. The output is only pointed
  // to and must stay valid until the request finishes. A null buffer counts as size 0 whatever
  // size was passed. The issuing thread is recorded for CancelIo.
  StandInRequest(driver::RequestKind kind, uint32_t code, const void* input, uint32_t inputSize, void* output,
                 uint32_t outputSize, Overlapped* overlapped, std::weak_ptr<DeviceOpen> owner)
      : kind_(kind),
        code_(code),
        input_(static_cast<const char*>(input), static_cast<const char*>(input) + (input ? inputSize : 0)),
        output_(static_cast<char*>(output)),
        outputSize_(output ? outputSize : 0),
        overlapped_(overlapped),
        owner_(std::move(owner)),
        thread_(::GetCurrentThreadId()),
        done_(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~StandInRequest() override {
    if (done_) ::CloseHandle(done_);
  }

  driver::RequestKind Kind() const override { return kind_; }
  uint32_t Code() const override { return code_; }
  const void* Input() const override { return input_.data(); }
  uint32_t InputSize() const override { return static_cast<uint32_t>(input_.size()); }
  uint32_t OutputSize() const override { return outputSize_; }

  bool WriteOutput(uint32_t offset, const void* data, uint32_t size) override {
    std::lock_guard<std::mutex> g(lock_);
    // Comparing size with the room left avoids the 32-bit wrap that offset + size could have. With
    // 16 bytes of output, offset 12 takes 4 bytes but not 5.
    if (finished_ || offset > outputSize_ || size > outputSize_ - offset || (size && !data)) return false;
    // Copied under the lock, so the request cannot finish, and the caller cannot take its buffer
    // back, halfway through the copy.
    if (size) std::memcpy(output_ + offset, data, size);
    return true;
  }

  // Defined after DeviceOpen, whose members it needs.
  bool Complete(uint32_t error, uint32_t bytesReturned) override;
  bool Cancelled() const override {
    std::lock_guard<std::mutex> g(lock_);
    return cancelled_;
  }

  // The caller must hold its own reference: Complete drops the one in the pending list, and this
  // method still uses the request afterwards.
  bool Cancel() {
    // Called before lock_ is taken here, because Complete takes the same non-recursive mutex.
    if (!Complete(ERROR_OPERATION_ABORTED, 0)) return false;
    std::lock_guard<std::mutex> g(lock_);
    cancelled_ = true;
    return true;
  }
  // Result once finished: error and bytes.
  bool Finished(uint32_t* error, uint32_t* bytes) const {
    // Before the request finishes both values read as 0, so they mean something only when the
    // return value is true.
    std::lock_guard<std::mutex> g(lock_);
    if (error) *error = error_;
    if (bytes) *bytes = bytes_;
    return finished_;
  }
  // done_ is a manual-reset event, so a wait that starts after completion returns at once and
  // several waiters are all released.
  void Wait() const { ::WaitForSingleObject(done_, INFINITE); }
  Overlapped* overlapped() const { return overlapped_; }
  DWORD thread() const { return thread_; }

 private:
  const driver::RequestKind kind_;
  const uint32_t code_;
  const std::vector<char> input_;
  char* const output_;
  const uint32_t outputSize_;
  Overlapped* const overlapped_;
  // Weak, since the open's pending list holds the request strongly; a strong pointer back would
  // keep both alive while the request is unfinished.
  const std::weak_ptr<DeviceOpen> owner_;
  const DWORD thread_;
  const HANDLE done_;
  mutable std::mutex lock_;  // guards the fields below and the caller's buffers
  bool finished_ = false;
  bool cancelled_ = false;
  uint32_t error_ = 0;
  uint32_t bytes_ = 0;
};

struct DeviceOpen {
  std::unique_ptr<driver::File> file;
  bool overlapped = false;
  Handle handle = 0;
  std::mutex lock;  // guards pending
  // Unfinished requests; Complete takes each one out again.
  std::vector<std::shared_ptr<StandInRequest>> pending;
};

bool StandInRequest::Complete(uint32_t error, uint32_t bytesReturned) {
  {
    std::lock_guard<std::mutex> g(lock_);
    if (finished_) return false;
    finished_ = true;
    error_ = error;
    // An error reports no bytes, and a driver's count is capped by the output size: 40 returned
    // for a 16-byte buffer becomes 16.
    bytes_ = error ? 0 : std::min(bytesReturned, outputSize_);
    if (overlapped_) {
      // The byte count goes in before the status. The fence pairs with the acquire fence in
      // GetOverlappedResult, so whoever sees the final status also sees the count.
      overlapped_->internalHigh = bytes_;
      std::atomic_thread_fence(std::memory_order_release);
      overlapped_->internal = EncodeError(error_);
      if (overlapped_->event) ::SetEvent(H(overlapped_->event));
    }
  }
  ::SetEvent(done_);
  // lock_ is already released here, so a request's lock and its open's lock are not held together
  // and cannot deadlock. If the open is gone there is no list to clean.
  if (auto owner = owner_.lock()) {
    std::lock_guard<std::mutex> g(owner->lock);
    auto& p = owner->pending;
    p.erase(std::remove_if(p.begin(), p.end(), [this](const auto& r) { return r.get() == this; }), p.end());
  }
  return true;
}

// ---------------------------------------------------------------- tables

std::string Upper(std::string s) {
  // The cast matters: toupper is undefined for negative char values.
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

struct Tables {
  std::mutex lock;  // guards both maps
  std::map<std::string, std::shared_ptr<driver::Device>> devices;  // by upper-case name
  std::map<Handle, std::shared_ptr<DeviceOpen>> opens;
};
Tables& T() {
  // Allocated once and not freed, so calls made during process exit still find valid tables.
  static auto* t = new Tables;
  return *t;
}

std::shared_ptr<driver::Device> FindDevice(const std::string& name) {
  Tables& t = T();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.devices.find(Upper(name));
  // The shared pointer keeps the device alive for the caller even if it is unregistered right
  // after the lock is released.
  return it == t.devices.end() ? nullptr : it->second;
}

std::shared_ptr<DeviceOpen> FindOpen(Handle h) {
  Tables& t = T();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.opens.find(h);
  return it == t.opens.end() ? nullptr : it->second;
}

// The device name of "\\.\NAME" or "\\.\Globals\NAME"; empty for other paths.
std::string DeviceName(const char* path) {
  // path must not be null. "//./globals/Foo" becomes "\\.\globals\Foo" and yields "Foo".
  std::string p = path;
  for (auto& c : p)
    if (c == '/') c = '\\';
  if (p.rfind("\\\\.\\", 0) != 0) return std::string();
  p.erase(0, 4);
  for (const char* ns : {"GLOBALS\\", "GLOBAL\\"})
    if (Upper(p.substr(0, std::strlen(ns))) == ns) {
      p.erase(0, std::strlen(ns));
      break;
    }
  // A backslash left in the rest means a deeper namespace, such as "\\.\pipe\x", which is left to
  // the system.
  return p.find('\\') == std::string::npos ? p : std::string();
}

// A driver installed as a stand-in: its service key names the library that
// registers the device from its entry point.
std::shared_ptr<driver::Device> LoadInstalledStandIn(const std::string& name) {
  std::string module;
  std::string key = "SYSTEM\\CurrentControlSet\\Services\\" + name;
  if (RegGetString(kHkeyLocalMachine, key.c_str(), "StandInModule", 0, &module) != 0 || module.empty())
    return nullptr;
  // The library registers its device during this call, which takes the table lock; that lock must
  // not be held here. The lookup is then repeated, and gives null if the library registered
  // another name.
  if (!LoadLibrary(module.c_str())) return nullptr;  // stays loaded, as a driver does
  return FindDevice(name);
}

void CancelRequests(const std::shared_ptr<DeviceOpen>& open, Overlapped* only, bool callerThreadOnly,
                    bool* found) {
  // Collected first and cancelled after the lock is released, because Cancel ends in Complete,
  // which takes open->lock to remove the request.
  std::vector<std::shared_ptr<StandInRequest>> victims;
  {
    std::lock_guard<std::mutex> g(open->lock);
    for (const auto& r : open->pending)
      if ((!only || r->overlapped() == only) && (!callerThreadOnly || r->thread() == ::GetCurrentThreadId()))
        victims.push_back(r);
  }
  // Tells whether a request matched, not whether cancelling it won against the driver.
  if (found) *found = !victims.empty();
  // The driver is told only of requests that Cancel really ended; one it completed first is
  // skipped.
  for (const auto& r : victims)
    if (r->Cancel()) open->file->Cancelled(r.get());
}

void CloseOpen(const std::shared_ptr<DeviceOpen>& open) {
  // Outstanding requests end first, so their waiters wake up and the driver hears of them while
  // its file is still open.
  CancelRequests(open, nullptr, false, nullptr);
  open->file->Close();
  Tables& t = T();
  std::lock_guard<std::mutex> g(t.lock);
  t.opens.erase(open->handle);
}

// Issues a request and, unless it may run on (overlapped handle and record),
// waits for it. The result as the system's calls give it.
bool Issue(const std::shared_ptr<DeviceOpen>& open, driver::RequestKind kind, uint32_t code, const void* input,
           uint32_t inputSize, void* output, uint32_t outputSize, uint32_t* bytes, Overlapped* overlapped) {
  // The record is prepared before Submit, since the driver may complete inside that call and a
  // later reset would wipe out the result.
  if (overlapped) {
    overlapped->internal = kStatusPending;
    overlapped->internalHigh = 0;
    if (overlapped->event) ::ResetEvent(H(overlapped->event));
  }
  auto req = std::make_shared<StandInRequest>(kind, code, input, inputSize, output, outputSize, overlapped, open);
  {
    // Listed before Submit too, so that an immediate Complete finds the entry to remove and
    // another thread can cancel the request.
    std::lock_guard<std::mutex> g(open->lock);
    open->pending.push_back(req);
  }
  open->file->Submit(req);
  uint32_t error = 0, n = 0;
  // A request finished within Submit returns its result directly, even on an overlapped handle.
  // Otherwise only an overlapped handle with a record runs on; either one alone waits.
  if (!req->Finished(nullptr, nullptr)) {
    if (open->overlapped && overlapped) {
      ::SetLastError(ERROR_IO_PENDING);
      // False with ERROR_IO_PENDING means the request is under way; *bytes is left untouched and
      // the result comes through the record.
      return false;
    }
    req->Wait();
  }
  req->Finished(&error, &n);
  if (bytes) *bytes = n;
  if (error) {
    ::SetLastError(error);
    return false;
  }
  return true;
}

}  // namespace

bool OpenStandInDevice(const char* path, uint32_t access, uint32_t shareMode, uint32_t flags, Handle* result) {
  std::string name = DeviceName(path);
  if (name.empty()) return false;
  auto device = FindDevice(name);
  if (!device) device = LoadInstalledStandIn(name);
  if (!device) return false;  // the system's device, if there is one
  auto open = std::make_shared<DeviceOpen>();
  open->overlapped = (flags & kFileFlagOverlapped) != 0;
  uint32_t rc = device->Open(access, shareMode, &open->file);
  // A driver that reports success but supplies no file is treated as a failed open with
  // ERROR_GEN_FAILURE.
  if (rc != 0 || !open->file) {
    ::SetLastError(rc ? rc : ERROR_GEN_FAILURE);
    *result = 0;
    return true;
  }
  // The close action holds a reference to the open, and closing the handle runs CloseOpen.
  open->handle = AddOwnHandle([open] { CloseOpen(open); });
  if (!open->handle) {
    open->file->Close();
    *result = 0;
    return true;
  }
  {
    Tables& t = T();
    std::lock_guard<std::mutex> g(t.lock);
    // From here on FindOpen recognises the handle, which routes reads and control calls to the
    // driver.
    t.opens[open->handle] = open;
  }
  ::SetLastError(ERROR_SUCCESS);
  *result = open->handle;
  return true;
}

bool IsStandInDevice(Handle h) { return FindOpen(h) != nullptr; }

bool StandInRead(Handle h, void* buffer, uint32_t size, uint32_t* bytesRead, Overlapped* overlapped) {
  auto open = FindOpen(h);
  if (!open) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return Issue(open, driver::RequestKind::Read, 0, nullptr, 0, buffer, size, bytesRead, overlapped);
}

}  // namespace detail

using namespace detail;

bool DeviceIoControl(Handle device, uint32_t code, const void* input, uint32_t inputSize, void* output,
                     uint32_t outputSize, uint32_t* bytesReturned, Overlapped* overlapped) {
  if (auto open = FindOpen(device))
    return Issue(open, driver::RequestKind::Control, code, input, inputSize, output, outputSize, bytesReturned,
                 overlapped);
  // A local count, because the system requires a place for it when there is no overlapped record,
  // while callers here may pass null.
  DWORD n = 0;
  bool ok = ::DeviceIoControl(H(device), code, const_cast<void*>(input), inputSize, output, outputSize, &n,
                              reinterpret_cast<OVERLAPPED*>(overlapped)) != 0;
  if (bytesReturned) *bytesReturned = n;
  return ok;
}

bool GetOverlappedResult(Handle device, Overlapped* overlapped, uint32_t* bytes, bool wait) {
  if (!overlapped) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  auto open = FindOpen(device);
  if (!open) {
    DWORD n = 0;
    bool ok = ::GetOverlappedResult(H(device), reinterpret_cast<OVERLAPPED*>(overlapped), &n, wait) != 0;
    if (bytes) *bytes = n;
    return ok;
  }
  // Only unfinished requests are listed. If none matches, the outcome is read from the record
  // itself.
  std::shared_ptr<StandInRequest> req;
  {
    std::lock_guard<std::mutex> g(open->lock);
    for (const auto& r : open->pending)
      if (r->overlapped() == overlapped) req = r;
  }
  if (req && !req->Finished(nullptr, nullptr)) {
    if (!wait) {
      ::SetLastError(ERROR_IO_INCOMPLETE);
      return false;
    }
    // req is a reference of its own, so the request outlives its removal from the list during the
    // wait.
    req->Wait();
  }
  std::atomic_thread_fence(std::memory_order_acquire);
  if (overlapped->internal == kStatusPending) {  // not a request of this handle
    ::SetLastError(ERROR_IO_INCOMPLETE);
    return false;
  }
  uint32_t error = DecodeError(overlapped->internal);
  if (bytes) *bytes = static_cast<uint32_t>(overlapped->internalHigh);
  if (error) {
    ::SetLastError(error);
    return false;
  }
  return true;
}

bool CancelIoEx(Handle device, Overlapped* overlapped) {
  auto open = FindOpen(device);
  if (!open) return ::CancelIoEx(H(device), reinterpret_cast<OVERLAPPED*>(overlapped)) != 0;
  bool found = false;
  // A null record matches all requests of the handle, from whatever thread they came.
  CancelRequests(open, overlapped, false, &found);
  if (!found) {
    ::SetLastError(ERROR_NOT_FOUND);
    return false;
  }
  return true;
}

bool CancelIo(Handle device) {
  auto open = FindOpen(device);
  if (!open) return ::CancelIo(H(device)) != 0;
  // Limited to requests the calling thread issued; having none still counts as success.
  CancelRequests(open, nullptr, true, nullptr);
  return true;
}

namespace driver {

bool RegisterDevice(const char* name, std::shared_ptr<Device> device) {
  if (!name || !*name || !device) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // The library that holds the driver's code stays loaded from now on, even
  // if whoever loaded it frees it: opens may come at any time.
  HMODULE pinned = nullptr;
  ::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       static_cast<LPCSTR>(*reinterpret_cast<void**>(device.get())), &pinned);
  Tables& t = T();
  std::lock_guard<std::mutex> g(t.lock);
  // Names are stored in upper case, so "Foo" and "FOO" are one device. Registering a name again
  // replaces the device for later opens; existing opens keep the file they have.
  t.devices[Upper(name)] = std::move(device);
  return true;
}

bool UnregisterDevice(const char* name) {
  Tables& t = T();
  std::lock_guard<std::mutex> g(t.lock);
  // Only the name goes: handles already open continue to work through their own file.
  if (!name || t.devices.erase(Upper(name)) == 0) {
    ::SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  return true;
}

}  // namespace driver
}  // namespace os
