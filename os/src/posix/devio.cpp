// Device I/O against stand-in drivers registered in-process.
//
// A request lives in the device handle's pending list from its issue until
// its driver completes it or the caller cancels it; whichever comes first
// ends it (under the request's lock), so a late completion never touches the
// caller's buffer or OVERLAPPED. Completion stores the result in the
// OVERLAPPED (internal: 0, or 0xC0000000 | error; internalHigh: bytes) and
// sets its event, which the request referenced at issue time.
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "internal.h"
#include "os/devdriver.h"
#include "os/devio.h"
#include "os/module.h"
#include "os/registry.h"

namespace os {

namespace {

// Carries reads and control calls from device handles to drivers as requests that can be waited
// for or cancelled. OpenDevice finds the Device by name, loading its library if needed, and wraps
// the opened File in a DeviceObject. Issue lists a RequestImpl, submits it and then waits or
// reports it pending. Complete and Cancel both go through Finish, which lets the first of them
// win. Neither a request's lock nor the list's lock is held while the other is taken.
constexpr uintptr_t kStatusPending = 0x103;
constexpr uintptr_t kStatusErrorFlag = 0xC0000000u;

using driver::Device;
using driver::File;
using driver::Request;
using driver::RequestKind;

// ------------------------------------------------------------ device table

struct DeviceTable {
  std::mutex lock;  // guards devices
  std::map<std::string, std::shared_ptr<Device>> devices;  // by lower-case name
};
DeviceTable& Devices() {
  // Built on first use, so it works however early a library registers, and never destroyed, so it
  // still works during exit.
  static DeviceTable* t = new DeviceTable;  // drivers register from library entry points
  return *t;
}

std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The shared reference keeps the device alive after the lock is released, even if its name is
// unregistered meanwhile.
std::shared_ptr<Device> FindDevice(const std::string& name) {
  DeviceTable& t = Devices();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.devices.find(Lower(name));
  return it == t.devices.end() ? nullptr : it->second;
}

// A driver that the machine-state root lists as installed is loaded on its
// first open; its library registers the device.
std::shared_ptr<Device> LoadInstalledDriver(const std::string& name) {
  std::string module;
  std::string key = "SYSTEM\\CurrentControlSet\\Services\\" + name;
  if (RegGetString(kHkeyLocalMachine, key.c_str(), "StandInModule", kKeyWow64_64Key, &module) !=
          kErrorSuccess ||
      module.empty())
    return nullptr;
  static std::mutex* loading = new std::mutex;  // one load at a time
  // This is a separate lock from the table's, because the library calls RegisterDevice while it
  // loads and that takes the table lock.
  std::lock_guard<std::mutex> g(*loading);
  // Another thread may have loaded the driver while this one waited.
  if (auto d = FindDevice(name)) return d;
  if (!LoadLibrary(module.c_str())) return nullptr;  // kept loaded for the process's life
  return FindDevice(name);
}

// ------------------------------------------------------------ requests

class DeviceObject;

class RequestImpl : public Request {
 public:
  RequestImpl(RequestKind kind, uint32_t code, const void* input, uint32_t inputSize, void* output,
              uint32_t outputSize, Overlapped* ov)
      : kind_(kind), code_(code), output_(static_cast<char*>(output)), outputSize_(outputSize), ov_(ov),
        thread_(GetCurrentThreadId()) {
    // The input is copied, so the caller may reuse its buffer at once. The output is only pointed
    // to and must stay valid until the request ends.
    if (input && inputSize) input_.assign(static_cast<const char*>(input), static_cast<const char*>(input) + inputSize);
    if (ov && ov->event) event_ = detail::LookupHandle(ov->event);
  }
  RequestKind Kind() const override { return kind_; }
  uint32_t Code() const override { return code_; }
  const void* Input() const override { return input_.data(); }
  uint32_t InputSize() const override { return static_cast<uint32_t>(input_.size()); }
  uint32_t OutputSize() const override { return outputSize_; }
  bool WriteOutput(uint32_t offset, const void* data, uint32_t size) override {
    std::lock_guard<std::mutex> g(lock_);
    // Compares size with the room left, since offset + size could wrap in 32 bits: with
    // outputSize_ 16 and offset 12, at most 4 bytes are accepted.
    if (done_ || offset > outputSize_ || size > outputSize_ - offset || (size && !output_)) return false;
    std::memcpy(output_ + offset, data, size);
    return true;
  }
  bool Complete(uint32_t error, uint32_t bytesReturned) override;
  bool Cancelled() const override {
    std::lock_guard<std::mutex> g(lock_);
    return cancelled_;
  }

  // Ends the request as cancelled; false when it had ended already.
  bool Cancel() { return Finish(kErrorOperationAborted, 0, true); }
  void Wait() {
    std::unique_lock<std::mutex> g(lock_);
    cv_.wait(g, [&] { return done_; });
  }
  bool Done() const {
    std::lock_guard<std::mutex> g(lock_);
    return done_;
  }
  // Error and Bytes take no lock. Read them only after Wait returned or Done was true; from then
  // on the values no longer change.
  uint32_t Error() const { return error_; }
  uint32_t Bytes() const { return bytes_; }
  Overlapped* Ov() const { return ov_; }
  uint32_t Thread() const { return thread_; }
  void SetOwner(std::weak_ptr<DeviceObject> owner) { owner_ = std::move(owner); }

 private:
  bool Finish(uint32_t error, uint32_t bytes, bool cancel);

  const RequestKind kind_;
  const uint32_t code_;
  std::vector<char> input_;
  char* const output_;
  const uint32_t outputSize_;
  Overlapped* const ov_;
  const uint32_t thread_;
  std::shared_ptr<detail::KObject> event_;
  // Weak, because the owner's pending list holds the request and a strong pointer back would keep
  // both alive.
  std::weak_ptr<DeviceObject> owner_;

  mutable std::mutex lock_;  // guards done_, cancelled_, error_, bytes_ and the writes to output_ and ov_
  std::condition_variable cv_;
  bool done_ = false;
  bool cancelled_ = false;
  uint32_t error_ = 0;
  uint32_t bytes_ = 0;
};

// ------------------------------------------------------------ device handles

class DeviceObject : public detail::IoObject, public std::enable_shared_from_this<DeviceObject> {
 public:
  DeviceObject(std::shared_ptr<Device> device, std::unique_ptr<File> file, bool overlapped)
      : device_(std::move(device)), file_(std::move(file)), overlapped_(overlapped) {}
  ~DeviceObject() override {
    // Ends the requests before the file closes, so a driver that finishes late no longer reaches a
    // caller's buffer. owner_ can't be locked during destruction, so Finish skips Remove and
    // leaves pending_ alone.
    CancelWhere([](const RequestImpl&) { return true; });
    file_->Close();
  }
  const char* Kind() const override { return "device"; }

  bool Read(void* buffer, uint32_t size, uint32_t* done, Overlapped* ov) override {
    return Issue(RequestKind::Read, 0, nullptr, 0, buffer, size, done, ov);
  }
  // Writes are refused here and never reach the driver.
  bool Write(const void*, uint32_t, uint32_t* done, Overlapped*) override {
    if (done) *done = 0;
    SetLastError(kErrorInvalidFunction);
    return false;
  }

  bool Issue(RequestKind kind, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
             uint32_t* bytes, Overlapped* ov) {
    if (bytes) *bytes = 0;
    if ((inSize && !in) || (outSize && !out)) {
      SetLastError(kErrorInvalidParameter);
      return false;
    }
    // Both the open flag and an OVERLAPPED are needed. On a handle opened without the flag, the
    // call waits but still fills in the OVERLAPPED.
    const bool async = overlapped_ && ov;
    if (ov) {
      ov->internalHigh = 0;
      // Set before Submit, because the driver may complete the request inside that call; setting
      // it later would overwrite the result.
      std::atomic_ref<uintptr_t>(ov->internal).store(kStatusPending);
      if (ov->event) ResetEvent(ov->event);
    }
    auto r = std::make_shared<RequestImpl>(kind, code, in, inSize, out, outSize, ov);
    r->SetOwner(weak_from_this());
    {
      std::lock_guard<std::mutex> g(lock_);
      // Listed before Submit as well: a completion inside Submit calls Remove, and a request added
      // afterwards would stay in the list for good.
      pending_.push_back(r);
    }
    // Called without lock_, which Remove takes when the driver completes at once.
    file_->Submit(r);
    if (!async) r->Wait();
    // A request that has already ended reports its result directly, even on an overlapped handle.
    if (!r->Done()) {
      SetLastError(kErrorIoPending);
      return false;
    }
    if (r->Error() != kErrorSuccess) {
      SetLastError(r->Error());
      return false;
    }
    if (bytes) *bytes = r->Bytes();
    SetLastError(kErrorSuccess);
    return true;
  }

  void Remove(RequestImpl* r) {
    std::lock_guard<std::mutex> g(lock_);
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                  [&](const std::shared_ptr<RequestImpl>& p) { return p.get() == r; }),
                   pending_.end());
  }

  // Null means that the request has ended and left the list, or that it was never issued on this
  // handle.
  std::shared_ptr<RequestImpl> FindPending(const Overlapped* ov) {
    std::lock_guard<std::mutex> g(lock_);
    for (auto& p : pending_)
      if (p->Ov() == ov) return p;
    return nullptr;
  }

  // Cancels the pending requests that match; returns how many it ended.
  template <class Pred>
  size_t CancelWhere(Pred match) {
    // Matches are collected under the lock but ended after it, because Cancel leads to Remove,
    // which takes the same mutex. The shared pointers keep the requests alive in between.
    std::vector<std::shared_ptr<RequestImpl>> victims;
    {
      std::lock_guard<std::mutex> g(lock_);
      for (auto& p : pending_)
        if (match(*p)) victims.push_back(p);
    }
    size_t n = 0;
    for (auto& v : victims) {
      // The driver completed this one first, so it is neither counted nor reported to the driver
      // as cancelled.
      if (!v->Cancel()) continue;
      ++n;
      file_->Cancelled(v.get());
    }
    return n;
  }

 private:
  std::shared_ptr<Device> device_;
  std::unique_ptr<File> file_;
  const bool overlapped_;
  std::mutex lock_;  // guards pending_
  std::vector<std::shared_ptr<RequestImpl>> pending_;
};

bool RequestImpl::Complete(uint32_t error, uint32_t bytesReturned) {
  return Finish(error, bytesReturned, false);
}

bool RequestImpl::Finish(uint32_t error, uint32_t bytes, bool cancel) {
  {
    std::lock_guard<std::mutex> g(lock_);
    if (done_) return false;
    done_ = true;
    cancelled_ = cancel;
    error_ = error;
    // Limits the count to the caller's buffer: a driver that reports 100 bytes for a 64-byte
    // buffer yields 64.
    bytes_ = std::min(bytes, outputSize_);
    if (ov_) {
      // The byte count goes in before the status. GetOverlappedResult reads the status without
      // this lock and takes the count as final once the status is no longer pending.
      ov_->internalHigh = bytes_;
      // Error 5 is stored as 0xC0000005, and GetOverlappedResult masks it back to 5.
      std::atomic_ref<uintptr_t>(ov_->internal).store(error ? (kStatusErrorFlag | error) : 0);
    }
  }
  cv_.notify_all();
  // Signalled after the result is stored, so a thread woken by the event finds it.
  if (event_) detail::SetEventObject(event_.get());
  if (auto owner = owner_.lock()) owner->Remove(this);
  return true;
}

std::shared_ptr<DeviceObject> LookupDevice(Handle h) {
  auto d = detail::LookupAs<DeviceObject>(h);
  if (!d) SetLastError(kErrorInvalidHandle);
  return d;
}

}  // namespace

// ------------------------------------------------------------ registration

namespace driver {

bool RegisterDevice(const char* name, std::shared_ptr<Device> device) {
  if (!name || !*name || !device) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  // The library that holds the driver's code stays loaded from now on, even
  // if whoever loaded it frees it: opens may come at any time.
  Dl_info info{};
  // The first word of an object with virtual methods points to its class's table, which lies in
  // the driver's library, so dladdr can name that library. RTLD_NOLOAD with RTLD_NODELETE loads
  // nothing new and only pins the copy already there.
  if (dladdr(*reinterpret_cast<void**>(device.get()), &info) && info.dli_fname)
    dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  DeviceTable& t = Devices();
  std::lock_guard<std::mutex> g(t.lock);
  // Registering a name again replaces its device for later opens; open handles keep the old one
  // through their own pointer.
  t.devices[Lower(name)] = std::move(device);
  return true;
}

bool UnregisterDevice(const char* name) {
  DeviceTable& t = Devices();
  std::lock_guard<std::mutex> g(t.lock);
  if (!name || t.devices.erase(Lower(name)) == 0) {
    SetLastError(kErrorFileNotFound);
    return false;
  }
  return true;
}

}  // namespace driver

Handle detail::OpenDevice(const std::string& name, uint32_t access, uint32_t shareMode, uint32_t flags) {
  std::shared_ptr<Device> device = FindDevice(name);
  if (!device) device = LoadInstalledDriver(name);
  if (!device) {
    SetLastError(kErrorFileNotFound);
    return 0;
  }
  std::unique_ptr<File> file;
  uint32_t rc = device->Open(access, shareMode, &file);
  // DeviceObject uses its file without a null check, so success without a file becomes an error
  // here.
  if (rc == kErrorSuccess && !file) rc = kErrorGenFailure;
  if (rc != kErrorSuccess) {
    SetLastError(rc);
    return 0;
  }
  SetLastError(kErrorSuccess);
  return AddHandle(std::make_shared<DeviceObject>(std::move(device), std::move(file),
                                                  (flags & kFileFlagOverlapped) != 0));
}

bool DeviceIoControl(Handle device, uint32_t code, const void* input, uint32_t inputSize, void* output,
                     uint32_t outputSize, uint32_t* bytesReturned, Overlapped* overlapped) {
  auto d = LookupDevice(device);
  if (!d) return false;
  return d->Issue(RequestKind::Control, code, input, inputSize, output, outputSize, bytesReturned, overlapped);
}

bool GetOverlappedResult(Handle device, Overlapped* overlapped, uint32_t* bytes, bool wait) {
  if (!overlapped) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  std::atomic_ref<uintptr_t> status(overlapped->internal);
  // A request that has ended is answered from the OVERLAPPED alone; the handle is looked up only
  // while it is pending.
  if (status.load() == kStatusPending) {
    if (!wait) {
      SetLastError(kErrorIoIncomplete);
      return false;
    }
    auto d = LookupDevice(device);
    if (!d) return false;
    // No match can mean that the request ended after the status was read. The status is therefore
    // loaded again below.
    if (auto r = d->FindPending(overlapped)) r->Wait();
  }
  uintptr_t st = status.load();
  if (bytes) *bytes = static_cast<uint32_t>(overlapped->internalHigh);
  if (st == kStatusPending) {  // not a request of this handle
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  if (st != 0) {
    SetLastError(static_cast<uint32_t>(st & ~kStatusErrorFlag));
    return false;
  }
  SetLastError(kErrorSuccess);
  return true;
}

bool CancelIoEx(Handle device, Overlapped* overlapped) {
  auto d = LookupDevice(device);
  if (!d) return false;
  // A null overlapped matches every pending request of the handle, whichever thread issued it.
  size_t n = d->CancelWhere([&](const RequestImpl& r) { return !overlapped || r.Ov() == overlapped; });
  if (n == 0) {
    SetLastError(kErrorNotFound);
    return false;
  }
  return true;
}

bool CancelIo(Handle device) {
  auto d = LookupDevice(device);
  if (!d) return false;
  const uint32_t self = GetCurrentThreadId();
  // Ends only what the calling thread issued. Unlike CancelIoEx, finding nothing to cancel is
  // still a success.
  d->CancelWhere([&](const RequestImpl& r) { return r.Thread() == self; });
  return true;
}

}  // namespace os
