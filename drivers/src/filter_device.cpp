/*
 * Gives each open of the device its own file object, which logs a request, checks it against the
 * fault rules and then hands it to its stream or answers it from a table of control codes. An open
 * is admitted only when the driver is installed and no open fault applies. Bind must have found an
 * adapter address before Start can run the stream, and after a successful start the file accepts
 * only that camera's number for stop, resend and queries. Reads may complete later from the
 * stream, while table handlers finish before Submit returns.
 */
#include "filter_device.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "os/file.h"
#include "os/kernel.h"
#include "os/net.h"
#include "os/registry.h"
#include "os/wire.h"
#include "records.h"
#include "request_log.h"
#include "stream.h"

namespace drivers {

namespace {

using os::driver::Request;
using os::driver::RequestKind;

// The adapter name of a bind request's UTF-16 "\DEVICE\<name>"; empty when
// the text has another form.
std::string BoundName(const Request& r) {
  const auto* in = static_cast<const uint8_t*>(r.Input());
  std::string text;
  for (uint32_t i = 0; i + 1 < r.InputSize(); i += 2) {
    const uint16_t c = os::wire::GetLe16(in + i);
    // A zero unit is refused too, so a text sent with its terminator does not count as a name.
    if (c == 0 || c > 0x7E) return std::string();
    text.push_back(static_cast<char>(c));
  }
  static const char kPrefix[] = "\\DEVICE\\";
  const size_t n = sizeof kPrefix - 1;
  // A bare prefix is refused here, since the name behind it would be empty.
  if (text.size() <= n) return std::string();
  // Only the prefix ignores case. The name keeps the caller's spelling, and Bind compares it
  // exactly with the adapter names.
  for (size_t i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) != kPrefix[i]) return std::string();
  return text.substr(n);
}

class FilterFile : public os::driver::File {
 public:
  FilterFile(const DriverTraits& traits, uint32_t id) : traits_(traits), id_(id) {}

  // The log entry comes first, so a request that a fault then holds or fails is still on record.
  // An image read sent as a control code is logged as Control with its code, but is served by the
  // stream like a plain read.
  void Submit(std::shared_ptr<Request> r) override {
    const bool read = r->Kind() == RequestKind::Read || r->Code() == kIoctlReadImage;
    HeldRequest held{r, TheLog().Add(id_, r->Kind() == RequestKind::Read ? LogKind::Read : LogKind::Control,
                                     r->Kind() == RequestKind::Read ? 0 : r->Code(), r->Input(), r->InputSize(),
                                     r->OutputSize())};
    // An image read control request is matched first against the any-read rules and, if none
    // applies, against the rules for its own code. When an any-read rule does apply, the rules for
    // the code do not count the request.
    auto fault = read ? TheLog().TakeFault(kFaultAnyRead) : std::nullopt;
    if (!fault && r->Kind() == RequestKind::Control) fault = TheLog().TakeFault(r->Code());
    if (fault) {
      if (fault->mode == FaultMode::Hold) {
        std::lock_guard<std::mutex> g(lock_);
        // The request stays uncompleted here, and its log entry stays Pending, until Cancelled
        // takes it out.
        held_.push_back(std::move(held));
        return;
      }
      // Bind reports a failed lookup as a status in its output while the request itself succeeds,
      // so a Status fault on it takes the same shape: error 0, 4 bytes returned.
      if (fault->mode == FaultMode::Status && r->Code() == kIoctlBind && r->OutputSize() >= 4) {
        r->WriteOutput(0, &fault->error, 4);
        CompleteLogged(held, 0, 4);
        return;
      }
      CompleteLogged(held, fault->error, 0);
      return;
    }
    if (read) {
      stream_.Read(std::move(held));
      return;
    }
    Outcome o = Control(*r);
    CompleteLogged(held, o.error, o.bytes);
  }

  // A pending request waits either in the stream or in held_, so both are searched. One found in
  // neither place is no longer pending here, and its log entry is left alone.
  void Cancelled(Request* r) override {
    if (stream_.Forget(r)) return;
    std::lock_guard<std::mutex> g(lock_);
    auto it = std::find_if(held_.begin(), held_.end(), [&](const HeldRequest& h) { return h.request.get() == r; });
    if (it == held_.end()) return;
    TheLog().Finish(it->sequence, LogState::Cancelled, os::kErrorOperationAborted, 0);
    held_.erase(it);
  }

  void Close() override {
    // Stopping first completes the waiting reads as aborted, so their log entries are finished
    // before the Close entry is added.
    stream_.Stop();
    TheLog().Finish(TheLog().Add(id_, LogKind::Close, 0, nullptr, 0, 0), LogState::Completed, 0, 0);
    TheLog().FileClosed();
  }

 private:
  using Handler = Outcome (FilterFile::*)(Request&);
  // Control checks these byte minimums before it calls the handler. The handlers rely on them:
  // Answer reads the first input byte and Version writes a whole record without checks of their
  // own.
  struct Row {
    uint32_t code;
    uint32_t minInput;
    uint32_t minOutput;
    Handler handler;
  };
  Outcome Control(Request& r) {
    static constexpr Row kRows[] = {
        {kIoctlBind, 2, 4, &FilterFile::Bind},
        {kIoctlStart, sizeof(StartRecord), 0, &FilterFile::Start},
        {kIoctlStop, sizeof(StartRecord), 0, &FilterFile::Stop},
        {kIoctlResend, sizeof(ResendSwitch), 0, &FilterFile::Resend},
        {kIoctlVersion, 0, sizeof(VersionRecord), &FilterFile::Version},
        {kIoctlImageInfo, 1, sizeof(ImageInfoRecord), &FilterFile::ImageInformation},
        {kIoctlStatistics, 1, kStatisticsShortSize, &FilterFile::Statistics},
    };
    for (const Row& row : kRows) {
      if (row.code != r.Code()) continue;
      if (r.InputSize() < row.minInput || r.OutputSize() < row.minOutput) return {os::kErrorInvalidParameter, 0};
      return (this->*row.handler)(r);
    }
    return {os::kErrorInvalidFunction, 0};
  }

  // A camera number that this open may use: 1..32, and the one it started.
  bool CameraOk(uint8_t camera) {
    // Takes lock_, which is not recursive, so callers must not hold it. Once camera 3 has started,
    // a request for camera 4 is refused, also after Stop, because nothing sets camera_ back to 0.
    std::lock_guard<std::mutex> g(lock_);
    return camera >= 1 && camera <= kMaxCameraNumber && (camera_ == 0 || camera_ == camera);
  }

  // Only a malformed name fails the request. A missing adapter is reported through the status in
  // the output, and an earlier adapterIp_ then stays in force.
  Outcome Bind(Request& r) {
    if (r.InputSize() % 2 || r.InputSize() > 2 * kMaxBindCharacters) return {os::kErrorInvalidParameter, 0};
    const std::string name = BoundName(r);
    if (name.empty()) return {os::kErrorInvalidParameter, 0};
    uint32_t status = os::kErrorFileNotFound;
    std::vector<os::Adapter> adapters;
    if (!os::GetAdapters(&adapters)) status = os::kErrorGenFailure;
    for (const os::Adapter& a : adapters) {
      // An adapter with address 0 is passed over because 0 in adapterIp_ means not bound.
      if (a.name != name || a.addresses.empty() || a.addresses[0].address == 0) continue;
      std::lock_guard<std::mutex> g(lock_);
      adapterIp_ = a.addresses[0].address;
      status = 0;
      break;
    }
    r.WriteOutput(0, &status, sizeof status);
    return {0, sizeof status};
  }

  // Does not ask CameraOk, so an open may move on to another camera. The address is copied under a
  // short lock, which is not held while stream_.Start joins the old receiver thread and completes
  // its reads.
  Outcome Start(Request& r) {
    const auto rec = InputAs<StartRecord>(r);
    uint32_t adapter;
    {
      std::lock_guard<std::mutex> g(lock_);
      adapter = adapterIp_;
    }
    if (adapter == 0) return {kErrorNotReady, 0};
    if (rec.camera < 1 || rec.camera > kMaxCameraNumber || rec.width == 0 || rec.height == 0 ||
        rec.payloadSize == 0 || rec.packetPayload == 0 || rec.dataPort == 0 || rec.cameraIp == 0)
      return {os::kErrorInvalidParameter, 0};
    const uint32_t error = stream_.Start(rec, adapter);
    // A failed start keeps the earlier camera number, although the stream's previous run has ended
    // by then.
    if (error == 0) {
      std::lock_guard<std::mutex> g(lock_);
      camera_ = rec.camera;
    }
    return {error, 0};
  }

  Outcome Stop(Request& r) {
    const auto rec = InputAs<StartRecord>(r);
    if (!CameraOk(rec.camera)) return {os::kErrorInvalidParameter, 0};
    stream_.Stop();
    // Echoes the input record, cut to the caller's output size. The table asks for no output here,
    // so n may be 0.
    const uint32_t n = std::min<uint32_t>(sizeof rec, r.OutputSize());
    r.WriteOutput(0, &rec, n);
    return {0, n};
  }

  Outcome Resend(Request& r) {
    const auto sw = InputAs<ResendSwitch>(r);
    if (!CameraOk(sw.camera)) return {os::kErrorInvalidParameter, 0};
    stream_.SetResend(sw.on != 0);
    return {0, 0};
  }

  Outcome Version(Request& r) {
    const VersionRecord v{traits_.versionMajor, traits_.versionMinor};
    r.WriteOutput(0, &v, sizeof v);
    return {0, sizeof v};
  }

  // The stream returns copies of its records, so Answer can set the camera byte without touching
  // the stream's state.
  Outcome ImageInformation(Request& r) { return Answer(r, stream_.LastImage()); }
  Outcome Statistics(Request& r) { return Answer(r, stream_.Statistics()); }

  // Answers a record whose first byte is the camera of the request's first byte.
  template <class Record>
  Outcome Answer(Request& r, Record rec) {
    const uint8_t camera = static_cast<const uint8_t*>(r.Input())[0];
    if (!CameraOk(camera)) return {os::kErrorInvalidParameter, 0};
    rec.camera = camera;
    // A caller with a shorter buffer gets the front part of the record. This is how a statistics
    // request of only kStatisticsShortSize bytes is served.
    const uint32_t n = std::min<uint32_t>(sizeof rec, r.OutputSize());
    r.WriteOutput(0, &rec, n);
    return {0, n};
  }

  const DriverTraits traits_;
  const uint32_t id_;
  Stream stream_;
  std::mutex lock_;  // guards the members below
  uint32_t adapterIp_ = 0;  // net; 0 = not bound
  uint8_t camera_ = 0;      // camera of the last start; 0 = none yet
  std::vector<HeldRequest> held_;  // requests a Hold fault keeps
};

class FilterDevice : public os::driver::Device {
 public:
  explicit FilterDevice(const DriverTraits& traits) : traits_(traits) {}

  uint32_t Open(uint32_t access, uint32_t shareMode, std::unique_ptr<os::driver::File>* file) override {
    (void)shareMode;
    // Refused opens use up a number too, so ids in the log can have gaps among the admitted files.
    // The first id is 1.
    const uint32_t id = ++opens_;
    if (const uint32_t error = AdmitOpen(traits_.name, id, access)) return error;
    *file = std::make_unique<FilterFile>(traits_, id);
    // Counted only after admission, which pairs it with the FileClosed call in Close.
    TheLog().FileOpened();
    return 0;
  }

 private:
  // Copies the struct but not the text behind its name pointer, which must therefore outlive the
  // device.
  const DriverTraits traits_;
  std::atomic<uint32_t> opens_{0};
};

}  // namespace

bool DriverInstalled(const char* name) {
  const std::string key = std::string("SYSTEM\\CurrentControlSet\\Services\\") + name;
  std::string module;
  // A missing key, a failed read and an empty value all count as not installed.
  return os::RegGetString(os::kHkeyLocalMachine, key.c_str(), "StandInModule", 0, &module) == 0 && !module.empty();
}

// The fault rules are asked only when the driver is installed, so an open refused for a missing
// driver does not count against them. An open fault with error 0 refuses with access denied, and
// its mode is not looked at. Refused opens are logged as Completed with their error.
uint32_t AdmitOpen(const char* name, uint32_t id, uint32_t access) {
  const uint32_t seq = TheLog().Add(id, LogKind::Open, 0, nullptr, 0, 0, access);
  uint32_t error = 0;
  if (!DriverInstalled(name)) error = os::kErrorFileNotFound;  // removed since it was loaded
  else if (auto fault = TheLog().TakeFault(kFaultOpen)) error = fault->error ? fault->error : os::kErrorAccessDenied;
  TheLog().Finish(seq, LogState::Completed, error, 0);
  return error;
}

std::shared_ptr<os::driver::Device> MakeFilterDevice(const DriverTraits& traits) {
  return std::make_shared<FilterDevice>(traits);
}

void RegisterFilterDriver(const DriverTraits& traits) { os::driver::RegisterDevice(traits.name, MakeFilterDevice(traits)); }

}  // namespace drivers
