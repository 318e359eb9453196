// The Gen1 stand-in's device: opens, the twelve control codes (all answered
// synchronously), the registered cameras and the stream port's receiver.
//
// Every process holds a stand-in of its own where the real driver is one
// instance that routes images by camera: each file receives on a socket per
// registered camera, bound to the shared stream port and connected to that
// camera, so that a camera's packets reach the file that registered it.
#include "device.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "camera_frames.h"
#include "filter_device.h"
#include "os/file.h"
#include "os/kernel.h"
#include "os/net.h"
#include "request_log.h"

namespace drivers::gen1 {

namespace {

using os::driver::Request;

constexpr uint32_t kErrorNoData = 232;  // no image to describe
constexpr int64_t kWaitUs = 10000;      // bounds the reaction to stop
constexpr size_t kDatagram = 9000;
constexpr int kReceiveBufferBytes = 4 << 20;
// Trace checks this limit before it appends, so the text can end up one line longer than this
// value.
constexpr size_t kMaxTrace = 64 * 1024;

// No size check happens here. The callers rely on the minOutput test in Control, or in LostPackets
// on its own test for the summary.
template <class T>
Outcome Answer(Request& r, const T& value) {
  r.WriteOutput(0, &value, sizeof value);
  return {0, sizeof value};
}

// Requests and the receive thread meet in cameras_: handlers add, query and drop CameraFrames,
// while Run feeds packets into them, both under lock_. Sockets, port and thread belong to
// receiverLock_ instead and change through ChangeReceiver.
class Gen1File : public os::driver::File {
 public:
  explicit Gen1File(uint32_t id) : id_(id) {}
  // Repeats what Close does, which is harmless because the second call finds no thread and no
  // sockets. Without it, a file destroyed unclosed would destroy a joinable std::thread, and that
  // ends the process.
  ~Gen1File() override { StopReceiver(); }

  void Submit(std::shared_ptr<Request> r) override {
    const uint32_t seq = TheLog().Add(id_, LogKind::Control, r->Code(), r->Input(), r->InputSize(), r->OutputSize());
    const auto fault = TheLog().TakeFault(r->Code());
    Outcome o{};
    // Modes other than Size skip the handler, so the file's state stays as it was. An error of 0
    // is replaced by kErrorGenFailure, so that an injected failure cannot look like a success.
    if (fault && fault->mode != FaultMode::Size) {
      o = {fault->error ? fault->error : os::kErrorGenFailure, 0};
    } else {
      o = Control(*r);
      // Here the fault's error field is a byte count, capped by the output buffer: 100 with a
      // 40-byte buffer reports 40. A request that failed by itself keeps its own result.
      if (fault && o.error == 0) o.bytes = std::min(fault->error, r->OutputSize());
    }
    if (r->Complete(o.error, o.bytes)) TheLog().Finish(seq, LogState::Completed, o.error, o.bytes);
  }

  // The receiver is stopped first, so no packet is processed once the close shows in the log.
  void Close() override {
    StopReceiver();
    TheLog().Finish(TheLog().Add(id_, LogKind::Close, 0, nullptr, 0, 0), LogState::Completed, 0, 0);
    TheLog().FileClosed();
  }

 private:
  using Handler = Outcome (Gen1File::*)(Request&);
  struct Row {
    uint32_t code;
    uint32_t minInput;
    uint32_t minOutput;
    Handler handler;
    bool cameras = true;  // runs under lock_ (else takes it itself, outside receiverLock_)
  };

  Outcome Control(Request& r) {
    static constexpr Row kRows[] = {
        {rec::kIoctlInitDevice, sizeof(rec::RegistrationRecord), sizeof(rec::RegistrationAnswer), &Gen1File::Init,
         false},
        {rec::kIoctlExitDevice, 4, 0, &Gen1File::Exit, false},
        {rec::kIoctlGetImageInfo, 4, sizeof(rec::ImageInfoRecord), &Gen1File::ImageInfo},
        {rec::kIoctlPopImage, sizeof(rec::PopRecord), 0, &Gen1File::PopImage},
        {rec::kIoctlSetStreamPort, 4, 0, &Gen1File::StreamPort, false},
        {rec::kIoctlCancelImage, sizeof(rec::CancelRecord), 0, &Gen1File::CancelImage},
        {rec::kIoctlSetProto, 8, 0, &Gen1File::SetProto},
        {rec::kIoctlGetProto, 0, sizeof(rec::ProtoState), &Gen1File::GetProto},
        {rec::kIoctlLostPackets, sizeof(rec::LostRequest), 1, &Gen1File::LostPackets},
        {rec::kIoctlSetMaxSpeed, sizeof(rec::MaxSpeedRecord), 0, &Gen1File::MaxSpeed},
        {rec::kIoctlGetNumOpens, 0, 4, &Gen1File::NumOpens},
        {rec::kIoctlGetCurBlockId, 4, 2, &Gen1File::CurBlockId},
    };
    // Requests with an unknown code or with short buffers return before Trace and leave no trace
    // line.
    for (const Row& row : kRows) {
      if (row.code != r.Code()) continue;
      // This is where the fixed record sizes are enforced; handlers read their input records
      // without testing the size again.
      if (r.InputSize() < row.minInput || r.OutputSize() < row.minOutput) return {os::kErrorInvalidParameter, 0};
      std::unique_lock<std::mutex> g(lock_);
      // Traced before the handler runs, so GetProto's answer includes its own line, while the
      // SetProto that turns tracing on is not recorded.
      Trace(r.Code());
      // Init, Exit and StreamPort join the receive thread, which takes lock_ for each batch.
      // Entering them with lock_ held would deadlock, both on that join and on their own locking
      // of this non-recursive mutex.
      if (!row.cameras) g.unlock();
      return (this->*row.handler)(r);
    }
    return {os::kErrorInvalidFunction, 0};
  }

  // The trace text grows by one line per request while the mask is not 0.
  void Trace(uint32_t code) {
    if (!traceMask_ || trace_.size() >= kMaxTrace) return;
    char line[32];
    std::snprintf(line, sizeof line, "IOCTL 0x%06X\r\n", code);
    trace_ += line;
  }

  // Call with lock_ held and drop the pointer before releasing it: Exit, or a new registration of
  // the same address, destroys the object.
  CameraFrames* Camera(uint32_t cameraIp) {
    auto it = cameras_.find(cameraIp);
    return it == cameras_.end() ? nullptr : it->second.get();
  }

  Outcome Init(Request& r) {
    const auto reg = InputAs<rec::RegistrationRecord>(r);
    bool ok = reg.cameraIp && reg.adapterIp && reg.framesCount >= 1 && reg.framesCount <= rec::kMaxFrames &&
              reg.maxImgSize >= 1 && reg.maxImgSize <= rec::kMaxImageSize;
    os::Handle events[rec::kEventSlots] = {};
    // Stops at the first slot that has a null address or holds a zero handle, and the whole
    // registration is then refused before anything is allocated.
    for (uint32_t s = 0; ok && s < rec::kEventSlots; ++s) {
      // The slots lie in the caller's process, as the real driver reads them.
      uint64_t handle = 0;
      if (reg.eventSlots[s]) std::memcpy(&handle, reinterpret_cast<const void*>(static_cast<uintptr_t>(reg.eventSlots[s])), 8);
      events[s] = static_cast<os::Handle>(handle);
      ok = handle != 0;
    }
    if (!ok) return {os::kErrorInvalidParameter, 0};
    // Built while lock_ is free, so allocating large frames does not hold up the receive thread.
    auto cam = std::make_unique<CameraFrames>();
    if (!cam->Allocate(reg.framesCount, reg.maxImgSize)) return {os::kErrorNotEnoughMemory, 0};
    cam->SetEvents(events);
    cam->maxSpeedPercent = reg.maxSpeedPercent;
    rec::RegistrationAnswer answer{};
    for (uint32_t i = 0; i < reg.framesCount; ++i) answer.frames[i] = cam->FrameAddress(i);
    uint32_t silent = 0;
    // Each fault names one event slot, collected as a bit mask: errors 1 and 3 give 2 | 8 = 10.
    // The & 31 keeps the shift within 32 bits.
    for (const Fault& f : TheLog().TakeFaults(kFaultGen1SilentEvent)) silent |= 1u << (f.error & 31);
    // Raised before the camera enters cameras_, so these first signals cannot mix with those of an
    // arriving image.
    cam->RaiseAll(silent);
    {
      std::lock_guard<std::mutex> g(lock_);
      // A second registration of the same address replaces the first one and destroys its
      // CameraFrames. The entry is made before the socket opens, so the first packet already finds
      // its camera.
      cameras_[reg.cameraIp] = std::move(cam);
    }
    // Before a stream port is set this succeeds without opening a socket; StreamPort opens it
    // later from cameras_. On an error the entry is taken out again, and an earlier registration
    // of this address is gone as well.
    if (const uint32_t error = ChangeReceiver([&] { return OpenCameraSocket(reg.cameraIp); })) {
      std::lock_guard<std::mutex> g(lock_);
      cameras_.erase(reg.cameraIp);
      return {error, 0};
    }
    return Answer(r, answer);
  }

  Outcome Exit(Request& r) {
    const uint32_t cameraIp = InputAs<uint32_t>(r);
    {
      std::lock_guard<std::mutex> g(lock_);
      // An unknown camera fails here without disturbing the receiver. For a known one, packets
      // read between this erase and the closing of the socket find no camera and are dropped.
      if (!cameras_.erase(cameraIp)) return {os::kErrorInvalidParameter, 0};
    }
    return {ChangeReceiver([&] {
              CloseCameraSocket(cameraIp);
              return 0u;
            }),
            0};
  }

  Outcome ImageInfo(Request& r) {
    CameraFrames* cam = Camera(InputAs<uint32_t>(r));
    if (!cam) return {os::kErrorInvalidParameter, 0};
    rec::ImageInfoRecord info{};
    if (!cam->Info(&info)) return {kErrorNoData, 0};
    return Answer(r, info);
  }

  Outcome PopImage(Request& r) {
    const auto pop = InputAs<rec::PopRecord>(r);
    CameraFrames* cam = Camera(pop.cameraIp);
    return cam && cam->Pop(pop.infoId) ? Outcome{0, 0} : Outcome{os::kErrorInvalidParameter, 0};
  }

  Outcome StreamPort(Request& r) {
    const uint32_t port = InputAs<uint32_t>(r);
    // Checked before the narrowing cast, which would otherwise turn 70000 into port 4464.
    if (port == 0 || port > 0xFFFF) return {os::kErrorInvalidParameter, 0};
    return {StartReceiver(static_cast<uint16_t>(port)), 0};
  }

  Outcome CancelImage(Request& r) {
    const auto c = InputAs<rec::CancelRecord>(r);
    CameraFrames* cam = Camera(c.cameraIp);
    if (!cam) return {os::kErrorInvalidParameter, 0};
    // Other phases are accepted for a registered camera and change nothing.
    if (c.phase == 1) cam->Cancel();
    return {0, 0};
  }

  Outcome SetProto(Request& r) {
    const auto p = InputAs<rec::ProtoSetRecord>(r);
    traceMask_ = p.mask;
    // The length can only shorten the text: with 48 bytes of trace, 16 keeps the first 16 and 100
    // leaves all 48. Resizing upwards would append zero characters.
    if (p.length < trace_.size()) trace_.resize(p.length);
    return {0, 0};
  }

  Outcome GetProto(Request& r) {
    const rec::ProtoState state{static_cast<uint32_t>(trace_.size()), traceMask_};
    r.WriteOutput(0, &state, sizeof state);
    // The subtraction cannot wrap, because the table demands room for the state. The length in the
    // state is that of the whole trace even when the text is cut: with 10 bytes left and 32 of
    // trace, 10 are copied and the length says 32.
    const uint32_t text = std::min<uint32_t>(r.OutputSize() - sizeof state, state.length);
    if (text) r.WriteOutput(sizeof state, trace_.data(), text);
    return {0, static_cast<uint32_t>(sizeof state) + text};
  }

  Outcome LostPackets(Request& r) {
    const auto q = InputAs<rec::LostRequest>(r);
    CameraFrames* cam = Camera(q.cameraIp);
    if (!cam) return {os::kErrorInvalidParameter, 0};
    if (q.selector == rec::kLostSelectSummary) {
      // The table asks for just one output byte, which is enough for a map, so the larger summary
      // needs its own test.
      if (r.OutputSize() < sizeof(rec::LostSummary)) return {os::kErrorInvalidParameter, 0};
      rec::LostSummary s;
      (void)cam->Summary(&s);
      return Answer(r, s);
    }
    if (q.selector != rec::kLostSelectMap) return {os::kErrorInvalidParameter, 0};
    std::vector<uint8_t> map(r.OutputSize());
    const uint32_t n = cam->Map(map.data(), r.OutputSize());
    r.WriteOutput(0, map.data(), n);
    return {0, n};
  }

  Outcome MaxSpeed(Request& r) {
    const auto m = InputAs<rec::MaxSpeedRecord>(r);
    CameraFrames* cam = Camera(m.cameraIp);
    if (!cam) return {os::kErrorInvalidParameter, 0};
    cam->maxSpeedPercent = m.percent;
    return {0, 0};
  }

  Outcome NumOpens(Request& r) { return Answer(r, TheLog().OpenFiles()); }

  Outcome CurBlockId(Request& r) {
    CameraFrames* cam = Camera(InputAs<uint32_t>(r));
    if (!cam) return {os::kErrorInvalidParameter, 0};
    return Answer(r, cam->CurrentBlockId());
  }

  // ------------------------------------------------------------ receiver

  // A new stream port: the cameras' sockets move to it.
  uint32_t StartReceiver(uint16_t port) {
    return ChangeReceiver([&] {
      // Setting the same port again keeps the sockets and whatever waits in them; just the thread
      // is restarted.
      if (port == port_) return 0u;
      while (!sockets_.empty()) CloseCameraSocket(sockets_.begin()->first);
      // Has to be set before the loop below, since OpenCameraSocket binds to port_. If one socket
      // fails, those already opened stay and are served, and the error is returned.
      port_ = port;
      std::vector<uint32_t> cameras;
      {
        // Copies the addresses so that the socket calls run without lock_. Taking lock_ while
        // receiverLock_ is held is the permitted order.
        std::lock_guard<std::mutex> g(lock_);
        for (const auto& c : cameras_) cameras.push_back(c.first);
      }
      for (uint32_t ip : cameras)
        if (const uint32_t error = OpenCameraSocket(ip)) return error;
      return 0u;
    });
  }

  // Runs change with the thread stopped (the sockets keep what arrives
  // meanwhile) and starts it again on the sockets then open.
  template <class Change>
  uint32_t ChangeReceiver(Change change) {
    std::lock_guard<std::mutex> g(receiverLock_);
    // The thread works on its own copy of the socket handles, so it must have ended before change
    // closes one of them.
    StopThreadLocked();
    const uint32_t error = change();
    if (sockets_.empty()) return error;
    std::vector<os::Socket> sockets;
    for (const auto& s : sockets_) sockets.push_back(s.second);
    // Still true from the last stop; a new thread would leave its loop at once without this reset.
    // It must come before the thread starts.
    stop_ = false;
    try {
      thread_ = std::thread(&Gen1File::Run, this, std::move(sockets));
    } catch (const std::system_error&) {
      return os::kErrorNotEnoughMemory;
    }
    return error;
  }

  // The camera's socket on the stream port, bound with address reuse as in
  // every process and connected to the camera (any of its ports). Nothing
  // to do before a stream port is set.
  uint32_t OpenCameraSocket(uint32_t cameraIp) {
    // Closing the old socket first keeps one socket per camera when an address is registered
    // again.
    CloseCameraSocket(cameraIp);
    if (port_ == 0) return 0;
    os::UniqueSocket s(os::UdpSocket());
    if (!s) return os::kErrorGenFailure;
    // Address reuse has to be set before Bind to take effect; without it, a second file or process
    // could not bind the same stream port.
    os::SetReuseAddress(s.get(), true);
    os::SetReceiveBuffer(s.get(), kReceiveBufferBytes);
    // Non-blocking mode keeps a read with nothing waiting from holding the thread, which would
    // delay a stop.
    if (!os::Bind(s.get(), 0, port_) || !os::ConnectPeer(s.get(), os::HostToNet32(cameraIp), 0) ||
        !os::SetNonBlocking(s.get(), true))
      return os::kErrorGenFailure;
    sockets_[cameraIp] = s.release();
    return 0;
  }

  void CloseCameraSocket(uint32_t cameraIp) {
    auto it = sockets_.find(cameraIp);
    if (it == sockets_.end()) return;
    os::CloseSocket(it->second);
    sockets_.erase(it);
  }

  void StopReceiver() {
    ChangeReceiver([&] {
      while (!sockets_.empty()) CloseCameraSocket(sockets_.begin()->first);
      // Returns to the state before a stream port was set. With sockets_ empty, ChangeReceiver
      // starts no new thread.
      port_ = 0;
      return 0u;
    });
  }

  void StopThreadLocked() {
    // Not joinable when no thread was started or the last one was already joined, which makes
    // repeated stops harmless.
    if (!thread_.joinable()) return;
    stop_ = true;
    thread_.join();
  }

  void Run(std::vector<os::Socket> sockets) {
    std::vector<uint8_t> memory(kDatagram * os::kMaxReceiveBatch);
    os::ReceiveSlot slots[os::kMaxReceiveBatch];
    // The slots share one block, kDatagram bytes apart: slot 2 starts at byte 18000.
    for (size_t i = 0; i < os::kMaxReceiveBatch; ++i) slots[i] = os::ReceiveSlot{memory.data() + i * kDatagram, kDatagram};
    std::unique_ptr<bool[]> ready(new bool[sockets.size()]);
    while (!stop_) {
      // A timeout and an error both lead back to the test of stop_.
      if (os::SelectRead(sockets.data(), sockets.size(), kWaitUs, ready.get()) <= 0) continue;
      for (size_t i = 0; i < sockets.size(); ++i) {
        if (!ready[i]) continue;
        const int n = os::ReceiveBatch(sockets[i], slots, os::kMaxReceiveBatch);
        // Taken after the read, so requests wait for the processing of one socket's batch and not
        // for the network. A count of zero or less skips the loop.
        std::lock_guard<std::mutex> g(lock_);
        for (int k = 0; k < n; ++k) {
          CameraFrames* cam = Camera(os::NetToHost32(slots[k].address));
          // BlockFaultsNow is passed as a function, not as a result, because each call uses up
          // fault counts; calling it here would spend them on every packet.
          if (cam) cam->Packet(static_cast<const uint8_t*>(slots[k].buffer), slots[k].length, BlockFaultsNow);
        }
      }
    }
  }

  static BlockFaults BlockFaultsNow() {
    BlockFaults f;
    // Several matching rules add up, so one block can lose several packet ids; of several false
    // alarms the last one counts.
    for (const Fault& d : TheLog().TakeFaults(kFaultGen1DropPacket)) f.dropPackets.push_back(d.error);
    f.dropLeader = !TheLog().TakeFaults(kFaultGen1DropLeader).empty();
    f.dropTrailer = !TheLog().TakeFaults(kFaultGen1DropTrailer).empty();
    for (const Fault& a : TheLog().TakeFaults(kFaultGen1FalseAlarm)) f.falseAlarm = a.error ? a.error : 1;
    return f;
  }

  const uint32_t id_;
  std::mutex lock_;  // guards the cameras and the trace; the receive thread takes it per batch
  std::map<uint32_t, std::unique_ptr<CameraFrames>> cameras_;  // by camera address
  uint32_t traceMask_ = 0;
  std::string trace_;
  // Starting and stopping the receiver and its sockets; taken before lock_,
  // never by the thread, so a stop joins it without lock_ held.
  std::mutex receiverLock_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::map<uint32_t, os::Socket> sockets_;  // by camera address; the thread's copy is read while it runs
  uint16_t port_ = 0;
};

class Gen1Device : public os::driver::Device {
 public:
  uint32_t Open(uint32_t access, uint32_t shareMode, std::unique_ptr<os::driver::File>* file) override {
    (void)shareMode;
    // Numbers start at 1 and become the file number in the log. A refused open uses up its number
    // too, but creates no file and is not counted as open.
    const uint32_t id = ++opens_;
    if (const uint32_t error = AdmitOpen(kDeviceName, id, access)) return error;
    *file = std::make_unique<Gen1File>(id);
    TheLog().FileOpened();
    return 0;
  }

 private:
  std::atomic<uint32_t> opens_{0};
};

}  // namespace

void RegisterDevice() { os::driver::RegisterDevice(kDeviceName, std::make_shared<Gen1Device>()); }

}  // namespace drivers::gen1
