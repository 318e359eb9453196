// OpenCameraNet, and the client side of camsim's camera service: a net, its
// cameras and camera-side sockets as stand-ins that carry each call over the
// control channel (remote_wire.h).
#include "sim/camera_net.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <random>

#include "os/net.h"
#include "os/time.h"
#include "remote_wire.h"
#include "sim/topology.h"

namespace sim {

using remote::Op;
using remote::Reader;
using remote::Writer;

namespace {

constexpr uint32_t kCallTimeoutMs = 60000;  // the longest call (a camera's start) takes far less
// A call that runs longer than this is sent again under the same id, so repeats are normal and do
// not mean a second call.
constexpr uint32_t kRepeatMs = 200;

// The results of a call, read in order.
class Results {
 public:
  // bytes_ is declared before in_ because members are initialised in that order and the reader
  // points into the bytes.
  explicit Results(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)), in_(bytes_.data(), bytes_.size()) {}
  // Moving a vector hands over its buffer, so the reader's pointers stay valid. Declaring the move
  // also removes the copy, whose reader would point into the source's bytes.
  Results(Results&&) = default;  // the bytes keep their place
  template <class T>
  T Get() {
    return in_.Get<T>();
  }

 private:
  std::vector<uint8_t> bytes_;
  Reader in_;
};

// The caller's end of the control channel. A call takes a socket of its own
// (calls of several threads run side by side); replies are told apart by
// their call id.
class Link {
 public:
  explicit Link(uint16_t port) : port_(port) { os::SocketStartup(); }
  ~Link() {
    // The sockets must close before the socket layer is released; left to the member destructors
    // they would close after it.
    idle_.clear();
    os::SocketCleanup();
  }
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // The results of a call; nothing (and why in error) when the service
  // refused it or did not answer.
  std::optional<Results> Call(Op op, const Writer& args, std::string* error) {
    os::UniqueSocket owner = Take();
    const os::Socket s = owner.get();
    if (!owner) {
      *error = "no socket for the camera service";
      return std::nullopt;
    }
    const uint32_t id = nextId_++;
    const std::vector<uint8_t> request = remote::RequestDatagram(id, op, args.bytes);
    std::vector<uint8_t> reply, more, buf(remote::kMaxDatagram + 16);
    size_t total = 0;
    bool complete = false;
    // Points at whatever is to be repeated: first the request, later the most recent demand for
    // more.
    const std::vector<uint8_t>* pending = &request;
    const uint32_t loopback = os::AddressFromString("127.0.0.1");
    // One deadline covers the whole call; pieces that arrive do not extend it.
    const uint64_t end = os::GetTickCount64() + kCallTimeoutMs;
    os::SendTo(s, pending->data(), pending->size(), loopback, port_);
    while (!complete && os::GetTickCount64() < end) {
      if (os::SelectRead(s, int64_t{kRepeatMs} * 1000) != 1) {
        os::SendTo(s, pending->data(), pending->size(), loopback, port_);  // lost on the way, or still running
        continue;
      }
      const int n = os::ReceiveFrom(s, buf.data(), buf.size(), nullptr, nullptr);
      // The signed comparison also skips a negative result, along with datagrams too short for a
      // head.
      if (n < static_cast<int>(sizeof(remote::ReplyHead))) continue;
      const auto head = os::wire::Load<remote::ReplyHead>(buf.data());
      // A piece is taken only when it starts where the collected bytes end. With 1000 bytes held,
      // a repeated piece at offset 0 is dropped and the one at 1000 is appended, so repeats cannot
      // double the data.
      if (head.callId.get() != id || head.offset.get() != reply.size())
        continue;  // a late answer of an earlier call, or a piece had already
      total = head.total.get();
      reply.insert(reply.end(), buf.begin() + sizeof head, buf.begin() + n);
      // A reply of 2500 bytes in pieces of 1000, 1000 and 500 is complete at the third.
      complete = reply.size() >= total;
      if (!complete) {
        std::vector<uint8_t> offset;
        // The demand carries the number of bytes held so far, under the same call id.
        remote::PutLe(offset, reply.size(), 4);
        more = remote::RequestDatagram(id, Op::More, offset);
        pending = &more;
        os::SendTo(s, more.data(), more.size(), loopback, port_);
      }
    }
    // The socket goes back even after a timeout; an answer that still arrives on it is dropped by
    // the id check of a later call.
    Give(std::move(owner));
    if (!complete) {
      *error = "the camera service did not answer";
      return std::nullopt;
    }
    Reader r(reply.data(), reply.size());
    // The first byte tells the outcome: 1 is followed by the results, anything else by the reason
    // as text.
    if (r.Get<uint8_t>() != 1) {
      *error = r.Get<std::string>();
      return std::nullopt;
    }
    return Results(std::vector<uint8_t>(reply.begin() + 1, reply.end()));
  }

 private:
  os::UniqueSocket Take() {
    {
      // The lock covers just the list, so making a new socket does not hold up other threads.
      std::lock_guard<std::mutex> lock(mu_);
      if (!idle_.empty()) {
        os::UniqueSocket s = std::move(idle_.back());
        idle_.pop_back();
        return s;
      }
    }
    os::UniqueSocket s(os::UdpSocket());
    // Port 0 lets the system choose a free one, and binding to loopback keeps the traffic on this
    // machine.
    if (s && os::Bind(s.get(), os::AddressFromString("127.0.0.1"), 0)) return s;
    return os::UniqueSocket();
  }
  // Sockets stay in the list until the Link ends, so their number grows to the most calls that ran
  // at once.
  void Give(os::UniqueSocket s) {
    std::lock_guard<std::mutex> lock(mu_);
    idle_.push_back(std::move(s));
  }

  const uint16_t port_;
  // The service keeps answers by sender and call id: ids start anywhere, so
  // that a later process on a port of an ended one never meets its answers.
  std::atomic<uint32_t> nextId_{std::random_device{}()};
  std::mutex mu_;  // guards idle_
  std::vector<os::UniqueSocket> idle_;
};

// The calls of one object of the service (a net, camera or socket), its id
// first in the arguments. A failed call is told on stderr (or in error)
// and gives default results.
class Caller {
 public:
  Caller(std::shared_ptr<Link> link, uint32_t id) : link_(std::move(link)), id_(id) {}

  template <class... A>
  std::optional<Results> Call(Op op, std::string* error, const A&... args) const {
    Writer w;
    w.Put(id_);
    (w.Put(args), ...);
    std::string why;
    std::optional<Results> r = link_->Call(op, w, &why);
    if (!r) {
      if (error) *error = why;
      else std::fprintf(stderr, "sim: call %d of %u failed: %s\n", static_cast<int>(op), id_, why.c_str());
    }
    return r;
  }
  // A failed call gives R{}, that is 0, false or empty, which the caller cannot tell from a real
  // answer of that value.
  template <class R, class... A>
  R Ask(Op op, const A&... args) const {
    std::optional<Results> r = Call(op, nullptr, args...);
    return r ? r->template Get<R>() : R{};
  }
  template <class... A>
  bool Tell(Op op, const A&... args) const {
    return Call(op, nullptr, args...).has_value();
  }
  const std::shared_ptr<Link>& link() const { return link_; }
  uint32_t Id() const { return id_; }

 private:
  std::shared_ptr<Link> link_;
  uint32_t id_;
};

// The configuration is the one handed back by AddCamera and the description is fetched once; other
// state is asked of the service at each call.
class RemoteCamera final : public CameraControl, private LogSource {
 public:
  RemoteCamera(std::shared_ptr<Link> link, uint32_t id, CameraConfig config)
      : call_(std::move(link), id), config_(std::move(config)) {
    // The log calls back into this object for its entries. log_ is the last member, so it is
    // destroyed before the call_ that Fetch uses.
    log_.Follow(this);
  }

  uint32_t Id() const { return call_.Id(); }

  const CameraConfig& Config() const override { return config_; }
  RequestLog& Log() override { return log_; }
  uint32_t CurrentIp() const override { return call_.Ask<uint32_t>(Op::CurrentIp); }
  const std::string& DescriptionText() const override {
    std::lock_guard<std::mutex> lock(descriptionMu_);
    // Kept because the method returns a reference, which needs a string that lives as long as the
    // camera.
    if (!description_) description_ = call_.Ask<std::string>(Op::Description);
    return *description_;
  }

  uint32_t ReadRegister(uint32_t address) const override { return call_.Ask<uint32_t>(Op::ReadRegister, address); }
  uint16_t WriteRegister(uint32_t address, uint32_t value) override {
    return call_.Ask<uint16_t>(Op::WriteRegister, address, value);
  }
  uint16_t ReadMemory(uint32_t address, void* data, uint32_t size) const override {
    std::optional<Results> r = call_.Call(Op::ReadMemory, nullptr, address, size);
    // Without an answer there is no status from the camera, so a fixed one is returned and data is
    // left untouched.
    if (!r) return 0x8FFF;
    const uint16_t status = r->Get<uint16_t>();
    const std::vector<uint8_t> bytes = r->Get<std::vector<uint8_t>>();
    // Copies no more than the caller's buffer holds or the service sent, whichever is less.
    std::memcpy(data, bytes.data(), std::min<size_t>(size, bytes.size()));
    return status;
  }

  void SetSilent(bool on) override { call_.Tell(Op::SetSilent, on); }
  void AddAckRule(const AckRule& rule) override { call_.Tell(Op::AddAckRule, rule); }
  void AddBlockRule(const BlockRule& rule) override { call_.Tell(Op::AddBlockRule, rule); }
  void AddTelegramRule(const TelegramRule& rule) override { call_.Tell(Op::AddTelegramRule, rule); }
  void ClearFaults() override { call_.Tell(Op::ClearFaults); }
  void LoseControl() override { call_.Tell(Op::LoseControl); }
  void SetIpCollision(uint32_t address) override { call_.Tell(Op::SetIpCollision, address); }

  void StartTransmission() override { call_.Tell(Op::StartTransmission); }
  void StopTransmission() override { call_.Tell(Op::StopTransmission); }
  bool Transmitting() const override { return call_.Ask<bool>(Op::Transmitting); }
  uint64_t BlocksSent() const override { return call_.Ask<uint64_t>(Op::BlocksSent); }
  void SetNextBlockId(uint64_t id) override { call_.Tell(Op::SetNextBlockId, id); }

  TelegramState Telegrams() const override { return call_.Ask<TelegramState>(Op::Telegrams); }
  std::vector<TransferWindow> TransferWindows() const override {
    return call_.Ask<std::vector<TransferWindow>>(Op::TransferWindows);
  }
  void SetRecordedImages(uint16_t segment, uint32_t count) override {
    call_.Tell(Op::SetRecordedImages, segment, count);
  }
  bool SendEvent(const EventSpec& event) override { return call_.Ask<bool>(Op::SendEvent, event); }

 private:
  // The log's source; the log calls these one at a time.
  std::vector<LogEntry> Fetch() override {
    // Asks for the entries after those already taken: with 10 taken and a total of 13, three come
    // back. If the call fails the position stays, so they can be fetched next time.
    std::optional<Results> r = call_.Call(Op::LogSince, nullptr, static_cast<uint32_t>(fetched_));
    if (!r) return {};
    const uint32_t total = r->Get<uint32_t>();
    std::vector<LogEntry> fresh = r->Get<std::vector<LogEntry>>();
    fetched_ = total;
    return fresh;
  }
  void Clear() override {
    call_.Tell(Op::LogClear);
    // The count starts over with the emptied log; an old position would skip the new entries.
    fetched_ = 0;
  }

  Caller call_;
  const CameraConfig config_;
  mutable std::mutex descriptionMu_;  // guards description_
  mutable std::optional<std::string> description_;
  size_t fetched_ = 0;  // entries of the camera's log taken so far
  RequestLog log_;
};

class RemoteSocket final : public CameraSideSocket {
 public:
  RemoteSocket(std::shared_ptr<Link> link, uint32_t id, uint16_t port) : call_(std::move(link), id), port_(port) {}
  // The shared Link lives as long as this socket does, so the close can still be sent after the
  // net object is gone.
  ~RemoteSocket() override { call_.Tell(Op::SocketClose); }
  uint16_t Port() const override { return port_; }
  bool SendTo(const std::vector<uint8_t>& data, uint32_t address, uint16_t port) override {
    return call_.Ask<bool>(Op::SocketSend, address, port, data);
  }
  bool Receive(uint32_t timeoutMs, std::vector<uint8_t>* data, uint32_t* address, uint16_t* port) override {
    // The wait happens in the service while the Link repeats the request, so timeoutMs has to stay
    // well below kCallTimeoutMs.
    std::optional<Results> r = call_.Call(Op::SocketReceive, nullptr, timeoutMs);
    if (!r || !r->Get<bool>()) return false;
    *data = r->Get<std::vector<uint8_t>>();
    // Address and port are read whether or not the caller wants them.
    const uint32_t from = r->Get<uint32_t>();
    const uint16_t fromPort = r->Get<uint16_t>();
    if (address) *address = from;
    if (port) *port = fromPort;
    return true;
  }

 private:
  Caller call_;
  uint16_t port_;
};

class RemoteNet final : public CameraNet {
 public:
  explicit RemoteNet(uint16_t port) : call_(std::make_shared<Link>(port), 0) {
    // If this fails, net_ stays empty and error_ keeps the reason; later calls through Net then
    // give nothing.
    std::optional<Results> r = call_.Call(Op::OpenNet, &error_);
    if (r) net_ = Caller(call_.link(), r->Get<uint32_t>());
    else error_ = "camsim's camera service (port " + std::to_string(port) + "): " + error_;
  }
  ~RemoteNet() override {
    cameras_.clear();
    if (net_) net_->Tell(Op::CloseNet);
  }

  int AddAdapter(const char* hostAddress, int prefixLength, uint32_t mtu) override {
    const uint32_t address = os::AddressFromString(hostAddress);
    std::optional<Results> r =
        Net(Op::AddAdapter, std::string(hostAddress), static_cast<int32_t>(prefixLength), mtu);
    if (!r) return -1;
    const int index = r->Get<int32_t>();
    // HostAddress and HostMask look adapters up by this index, so the service's numbering must
    // match the local list.
    if (static_cast<size_t>(index) != adapters_.size()) {
      error_ = "adapters out of step";
      return -1;
    }
    // Prefix 24 gives ~0u << 8, that is 255.255.255.0. Prefix 0 is handled apart because shifting
    // a 32-bit value by 32 is undefined.
    adapters_.push_back({address, prefixLength <= 0 ? 0 : os::HostToNet32(~0u << (32 - prefixLength))});
    return index;
  }
  bool AddBareAdapter() override { return Net(Op::AddBareAdapter).has_value(); }
  CameraControl* AddCamera(int adapter, CameraConfig config) override {
    std::optional<Results> r = Net(Op::AddCamera, static_cast<int32_t>(adapter), config);
    if (!r) return nullptr;
    // Read in a statement of its own, because the order in which function arguments are evaluated
    // is not fixed and the id comes before the configuration.
    const uint32_t id = r->Get<uint32_t>();
    cameras_.push_back(std::make_unique<RemoteCamera>(call_.link(), id, r->Get<CameraConfig>()));
    return cameras_.back().get();
  }
  // Finds the camera by its pointer, which is invalid afterwards; a pointer the net does not know
  // is ignored.
  void RemoveCamera(CameraControl* camera) override {
    for (size_t i = 0; i < cameras_.size(); ++i) {
      if (cameras_[i].get() != camera) continue;
      Net(Op::RemoveCamera, cameras_[i]->Id());
      cameras_.erase(cameras_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
  bool SetDefaultRoute(int adapter) override {
    return Net(Op::SetDefaultRoute, static_cast<int32_t>(adapter)).has_value();
  }
  std::unique_ptr<CameraSideSocket> OpenCameraSideSocket(int adapter, uint32_t address, uint16_t port) override {
    std::optional<Results> r = Net(Op::SocketOpen, static_cast<int32_t>(adapter), address, port);
    if (!r) return nullptr;
    const uint32_t id = r->Get<uint32_t>();
    return std::make_unique<RemoteSocket>(call_.link(), id, r->Get<uint16_t>());
  }

  size_t AdapterCount() const override { return adapters_.size(); }
  uint32_t HostAddress(int adapter) const override { return adapters_.at(adapter).address; }
  uint32_t HostMask(int adapter) const override { return adapters_.at(adapter).mask; }
  // The host end as this program's system names it (under Wine a GUID).
  std::string HostInterface(int adapter) const override {
    // Searches this system's adapters for the one that carries the host address; the name is empty
    // when none does or the list cannot be read.
    std::vector<os::Adapter> list;
    if (os::GetAdapters(&list))
      for (const os::Adapter& a : list)
        for (const os::AdapterAddress& x : a.addresses)
          if (x.address == HostAddress(adapter)) return a.name;
    return std::string();
  }
  const std::string& Error() const override { return error_; }

 private:
  struct Adapter {
    uint32_t address, mask;
  };
  // A call of the net; a failure lands in error_.
  template <class... A>
  std::optional<Results> Net(Op op, const A&... args) {
    // Leaves error_ alone, so the reason the net could not be opened is not overwritten.
    if (!net_) return std::nullopt;
    return net_->Call(op, &error_, args...);
  }

  Caller call_;
  std::optional<Caller> net_;
  std::vector<Adapter> adapters_;
  std::vector<std::unique_ptr<RemoteCamera>> cameras_;
  std::string error_;
};

}  // namespace

bool CamerasRunElsewhere() {
  const char* port = std::getenv("OLK_CAMSIM");
  // A variable that is set but empty counts as not set.
  return port && *port;
}

std::unique_ptr<CameraNet> OpenCameraNet() {
  // The variable's value is the port of the service on this machine.
  if (CamerasRunElsewhere()) return ConnectCameraService(static_cast<uint16_t>(std::atoi(std::getenv("OLK_CAMSIM"))));
  return std::make_unique<Topology>();
}

// Does not return null when the service is missing: the net comes back with the reason in Error()
// and its calls fail.
std::unique_ptr<CameraNet> ConnectCameraService(uint16_t port) { return std::make_unique<RemoteNet>(port); }

}  // namespace sim
