/*
 * Serves calls that arrive as UDP datagrams on the loopback address and lets clients build nets of
 * cameras and sockets and drive them. The receiver thread tells calls apart by sender and call id
 * and gives each new one a thread of its own, where Run passes it to the function for its kind of
 * object and builds the reply. Finished replies are kept for a while, so a repeated request is
 * answered again without running twice. State::mu guards the tables, and shared references keep a
 * net alive while a call uses it. Stop ends the receiver first, then waits for the calls.
 */
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

#include "os/net.h"
#include "remote_wire.h"
#include "sim/remote.h"
#include "sim/topology.h"

namespace sim {

using remote::Op;
using remote::Reader;
using remote::Writer;

namespace {

// A client's net, and the lock that keeps its changes one at a time (camera
// calls do not change it).
struct Net {
  std::mutex mu;
  Topology topology;
};

// Calls hold their net while they run, so that a close in between does not
// pull it away.
struct CameraRef {
  // The camera is a plain pointer into this net's topology, so the two must be kept together.
  std::shared_ptr<Net> net;
  Camera* camera = nullptr;
};
struct SocketRef {
  // Members are destroyed in reverse order, so the socket reference is let go before the net.
  std::shared_ptr<Net> net;
  std::shared_ptr<CameraSideSocket> socket;
};

// The sender is part of the key, so two clients may use the same call id. The defaulted comparison
// gives the order that the set and the map need.
struct CallKey {
  uint32_t address;
  uint16_t port;
  uint32_t id;
  auto operator<=>(const CallKey&) const = default;
};

constexpr size_t kStoredReplies = 512;  // far more than a client repeats

}  // namespace

struct CameraService::State {
  os::UniqueSocket socket;
  uint16_t port = 0;
  std::thread receiver;
  // Atomic because Receive reads it without holding mu.
  std::atomic<bool> stop{false};

  std::mutex mu;  // guards everything below
  std::condition_variable idle;
  // Call threads are detached and cannot be joined, so Stop waits for this count to reach 0.
  int running = 0;  // calls in progress
  // One counter serves nets, cameras and sockets: a first net gets 1 and its first camera 2.
  uint32_t nextId = 1;
  std::map<uint32_t, std::shared_ptr<Net>> nets;
  std::map<uint32_t, CameraRef> cameras;
  std::map<uint32_t, SocketRef> sockets;
  std::set<CallKey> inProgress;
  std::map<CallKey, std::vector<uint8_t>> replies;
  // Holds the keys of replies, oldest first; the two must change together.
  std::deque<CallKey> replyOrder;

  // A new id for an object of a net, and the object of an id (empty when none).
  template <class Ref>
  uint32_t Keep(std::map<uint32_t, Ref>& objects, Ref ref) {
    // Takes mu itself, so the caller must not hold it; the same goes for Find.
    std::lock_guard<std::mutex> lock(mu);
    const uint32_t id = nextId++;
    objects[id] = std::move(ref);
    return id;
  }
  template <class Ref>
  Ref Find(std::map<uint32_t, Ref>& objects, uint32_t id) {
    std::lock_guard<std::mutex> lock(mu);
    auto it = objects.find(id);
    // Returns a copy, whose shared pointers keep the object alive after the lock is released.
    return it == objects.end() ? Ref{} : it->second;
  }

  void Receive();
  // Sends one datagram with the part of the reply from offset on; the client fetches further parts
  // with Op::More. Callers hold mu.
  void Answer(const CallKey& key, const std::vector<uint8_t>& reply, size_t offset) {
    const std::vector<uint8_t> d = remote::ReplyPiece(key.id, reply, offset);
    os::SendTo(socket.get(), d.data(), d.size(), key.address, key.port);
  }
  std::vector<uint8_t> Run(Op op, Reader& in);
  bool RunService(Op op, Reader& in, Writer& out, std::string* error);
  bool RunNet(Op op, Reader& in, Writer& out, std::string* error);
  bool RunCamera(Op op, Reader& in, Writer& out, std::string* error);
  bool RunSocket(Op op, Reader& in, Writer& out, std::string* error);
};

namespace {

using CameraCall = void (*)(Camera&, Reader&, Writer&);

const std::map<Op, CameraCall>& CameraCalls() {
  // Built on the first call; the language makes that initialisation thread-safe, which matters as
  // calls run on several threads.
  static const std::map<Op, CameraCall> calls = {
      {Op::CurrentIp, [](Camera& c, Reader&, Writer& out) { out.Put(c.CurrentIp()); }},
      {Op::Description, [](Camera& c, Reader&, Writer& out) { out.Put(c.DescriptionText()); }},
      {Op::ReadRegister, [](Camera& c, Reader& in, Writer& out) { out.Put(c.ReadRegister(in.Get<uint32_t>())); }},
      {Op::WriteRegister,
       [](Camera& c, Reader& in, Writer& out) {
         // Read in a statement of its own, because C++ does not fix the order in which function
         // arguments are evaluated, and two Gets in one call could swap the values.
         const uint32_t address = in.Get<uint32_t>();
         out.Put(c.WriteRegister(address, in.Get<uint32_t>()));
       }},
      {Op::ReadMemory,
       [](Camera& c, Reader& in, Writer& out) {
         const uint32_t address = in.Get<uint32_t>();
         // Caps the size at 16 MiB, so a request for 32 MiB gets 16 MiB back.
         std::vector<uint8_t> bytes(std::min<uint32_t>(in.Get<uint32_t>(), 1u << 24));
         out.Put(c.ReadMemory(address, bytes.data(), static_cast<uint32_t>(bytes.size())));
         // The bytes follow whatever the status is, so the reply has one layout.
         out.Put(bytes);
       }},
      {Op::SetSilent, [](Camera& c, Reader& in, Writer&) { c.SetSilent(in.Get<bool>()); }},
      {Op::AddAckRule, [](Camera& c, Reader& in, Writer&) { c.AddAckRule(in.Get<AckRule>()); }},
      {Op::AddBlockRule, [](Camera& c, Reader& in, Writer&) { c.AddBlockRule(in.Get<BlockRule>()); }},
      {Op::AddTelegramRule, [](Camera& c, Reader& in, Writer&) { c.AddTelegramRule(in.Get<TelegramRule>()); }},
      {Op::ClearFaults, [](Camera& c, Reader&, Writer&) { c.ClearFaults(); }},
      {Op::LoseControl, [](Camera& c, Reader&, Writer&) { c.LoseControl(); }},
      {Op::SetIpCollision, [](Camera& c, Reader& in, Writer&) { c.SetIpCollision(in.Get<uint32_t>()); }},
      {Op::StartTransmission, [](Camera& c, Reader&, Writer&) { c.StartTransmission(); }},
      {Op::StopTransmission, [](Camera& c, Reader&, Writer&) { c.StopTransmission(); }},
      {Op::Transmitting, [](Camera& c, Reader&, Writer& out) { out.Put(c.Transmitting()); }},
      {Op::BlocksSent, [](Camera& c, Reader&, Writer& out) { out.Put(c.BlocksSent()); }},
      {Op::SetNextBlockId, [](Camera& c, Reader& in, Writer&) { c.SetNextBlockId(in.Get<uint64_t>()); }},
      {Op::Telegrams, [](Camera& c, Reader&, Writer& out) { out.Put(c.Telegrams()); }},
      {Op::TransferWindows, [](Camera& c, Reader&, Writer& out) { out.Put(c.TransferWindows()); }},
      {Op::SetRecordedImages,
       [](Camera& c, Reader& in, Writer&) {
         const uint16_t segment = in.Get<uint16_t>();
         c.SetRecordedImages(segment, in.Get<uint32_t>());
       }},
      {Op::SendEvent, [](Camera& c, Reader& in, Writer& out) { out.Put(c.SendEvent(in.Get<EventSpec>())); }},
      {Op::LogSince,
       [](Camera& c, Reader& in, Writer& out) {
         size_t total = 0;
         // The total is the length of the whole log, from which the client can ask the next time.
         const std::vector<LogEntry> entries = c.Log().Since(in.Get<uint32_t>(), &total);
         out.Put(static_cast<uint32_t>(total));
         out.Put(entries);
       }},
      {Op::LogClear, [](Camera& c, Reader&, Writer&) { c.Log().Clear(); }},
  };
  return calls;
}

}  // namespace

std::vector<uint8_t> CameraService::State::Run(Op op, Reader& in) {
  Writer out;
  // A reply starts with 1 and the results, or with 0 and an error text.
  out.Put(uint8_t{1});
  std::string error;
  bool ok = false;
  switch (op) {
    case Op::OpenNet:
    case Op::CloseNet:
      ok = RunService(op, in, out, &error);
      break;
    case Op::AddAdapter:
    case Op::AddBareAdapter:
    case Op::AddCamera:
    case Op::RemoveCamera:
    case Op::SetDefaultRoute:
    case Op::SocketOpen:
      ok = RunNet(op, in, out, &error);
      break;
    case Op::SocketSend:
    case Op::SocketReceive:
    case Op::SocketClose:
      ok = RunSocket(op, in, out, &error);
      break;
    // Ops not listed above are taken as camera calls, and RunCamera refuses those it does not
    // know. A new op for nets or sockets therefore needs a case here.
    default:
      ok = RunCamera(op, in, out, &error);
      break;
  }
  // The arguments are read as the call goes along, so only now is it known whether they were all
  // there. On failure, whatever is in out is dropped.
  if (ok && in.Ok()) return std::move(out.bytes);
  Writer failed;
  failed.Put(uint8_t{0}).Put(error.empty() ? std::string("malformed call") : error);
  return std::move(failed.bytes);
}

bool CameraService::State::RunService(Op op, Reader& in, Writer& out, std::string*) {
  std::shared_ptr<Net> closed;  // taken down after the lock, by the last one that holds it
  std::lock_guard<std::mutex> lock(mu);
  if (op == Op::OpenNet) {
    const uint32_t id = nextId++;
    nets[id] = std::make_shared<Net>();
    out.Put(id);
    return true;
  }
  auto it = nets.find(in.Get<uint32_t>());
  // Closing an unknown net succeeds, so closing twice is no error.
  if (it == nets.end()) return true;
  closed = it->second;
  nets.erase(it);
  // These entries hold the net too and would keep it alive and reachable by their ids.
  std::erase_if(cameras, [&](const auto& c) { return c.second.net == closed; });
  std::erase_if(sockets, [&](const auto& s) { return s.second.net == closed; });
  return true;
}

bool CameraService::State::RunNet(Op op, Reader& in, Writer& out, std::string* error) {
  const std::shared_ptr<Net> net = Find(nets, in.Get<uint32_t>());
  if (!net) {
    *error = "no such net";
    return false;
  }
  // The order of locks is net->mu first, then mu, which Keep and the removal below take inside it.
  // Taking them the other way round could deadlock.
  std::lock_guard<std::mutex> change(net->mu);
  Topology& t = net->topology;
  switch (op) {
    case Op::AddAdapter: {
      const std::string address = in.Get<std::string>();
      const int32_t prefix = in.Get<int32_t>();
      const uint32_t mtu = in.Get<uint32_t>();
      const int index = t.AddAdapter(address.c_str(), prefix, mtu);
      out.Put(static_cast<int32_t>(index));
      if (index < 0) *error = t.Error();
      return index >= 0;
    }
    case Op::AddBareAdapter:
      if (!t.AddBareAdapter()) *error = t.Error();
      // Run passes in an empty error, so its text also serves as the result.
      return error->empty();
    case Op::AddCamera: {
      const int32_t adapter = in.Get<int32_t>();
      Camera* cam = t.AddCamera(adapter, in.Get<CameraConfig>());
      if (!cam) {
        *error = t.Error();
        return false;
      }
      out.Put(Keep(cameras, CameraRef{net, cam})).Put(cam->Config());
      return true;
    }
    case Op::RemoveCamera: {
      Camera* cam = nullptr;
      {
        std::lock_guard<std::mutex> lock(mu);
        auto it = cameras.find(in.Get<uint32_t>());
        // The net is compared as well, so that a camera of another net is not handed to this
        // topology.
        if (it == cameras.end() || it->second.net != net) {
          *error = "no such camera";
          return false;
        }
        cam = it->second.camera;
        // The id goes first, so no new call can find the camera while the topology removes it. The
        // removal itself runs without mu and does not hold up other calls.
        cameras.erase(it);
      }
      t.RemoveCamera(cam);
      return true;
    }
    case Op::SetDefaultRoute:
      if (!t.SetDefaultRoute(in.Get<int32_t>())) *error = t.Error();
      return error->empty();
    case Op::SocketOpen: {
      const int32_t adapter = in.Get<int32_t>();
      const uint32_t address = in.Get<uint32_t>();
      std::shared_ptr<CameraSideSocket> s = t.OpenCameraSideSocket(adapter, address, in.Get<uint16_t>());
      if (!s) {
        *error = t.Error();
        return false;
      }
      out.Put(Keep(sockets, SocketRef{net, s})).Put(s->Port());
      return true;
    }
    default:
      return false;
  }
}

bool CameraService::State::RunCamera(Op op, Reader& in, Writer& out, std::string* error) {
  const auto call = CameraCalls().find(op);
  if (call == CameraCalls().end()) {
    *error = "no such call";
    return false;
  }
  // The copy holds the net for the whole call. A CloseNet meanwhile drops only the table entries,
  // and the net goes when the last such copy does.
  const CameraRef ref = Find(cameras, in.Get<uint32_t>());
  if (!ref.camera) {
    *error = "no such camera";
    return false;
  }
  call->second(*ref.camera, in, out);
  return true;
}

bool CameraService::State::RunSocket(Op op, Reader& in, Writer& out, std::string* error) {
  const uint32_t id = in.Get<uint32_t>();
  // Looked up before the erase, so that closing an unknown id is reported, and so that a closed
  // socket is let go after mu is free, or later if another call still uses it.
  const SocketRef ref = Find(sockets, id);
  if (op == Op::SocketClose) {
    std::lock_guard<std::mutex> lock(mu);
    sockets.erase(id);
  }
  if (!ref.socket) {
    *error = "no such socket";
    return false;
  }
  if (op == Op::SocketSend) {
    const uint32_t address = in.Get<uint32_t>();
    const uint16_t port = in.Get<uint16_t>();
    out.Put(ref.socket->SendTo(in.Get<std::vector<uint8_t>>(), address, port));
  } else if (op == Op::SocketReceive) {
    std::vector<uint8_t> data;
    uint32_t address = 0;
    uint16_t port = 0;
    const bool got = ref.socket->Receive(in.Get<uint32_t>(), &data, &address, &port);
    // All four values are sent even when nothing was received, and the first tells the client
    // which case it is.
    out.Put(got).Put(data).Put(address).Put(port);
  }
  return true;
}

void CameraService::State::Receive() {
  // Larger than any UDP payload, so no datagram is cut short.
  std::vector<uint8_t> buf(65536);
  while (!stop) {
    // Waits at most 100 ms, which bounds how long Stop waits for this thread.
    if (os::SelectRead(socket.get(), 100000) != 1) continue;
    uint32_t address = 0;
    uint16_t port = 0;
    const int n = os::ReceiveFrom(socket.get(), buf.data(), buf.size(), &address, &port);
    // Also drops a failed receive, where n is negative.
    if (n < static_cast<int>(sizeof(remote::RequestHead))) continue;
    const auto head = os::wire::Load<remote::RequestHead>(buf.data());
    const CallKey key{address, port, head.callId.get()};
    const Op op = static_cast<Op>(head.op);
    // Looking up the key and marking it as in progress happen under one lock; otherwise a repeat
    // could start the same call twice.
    std::unique_lock<std::mutex> lock(mu);
    auto stored = replies.find(key);
    // Asks for another part of a stored reply, from the offset that follows the head. With no
    // stored reply, nothing is sent back.
    if (op == Op::More) {
      if (stored != replies.end() && n >= static_cast<int>(sizeof head + sizeof(os::wire::Le32)))
        Answer(key, stored->second, os::wire::Load<os::wire::Le32>(buf.data() + sizeof head).get());
      continue;
    }
    if (stored != replies.end()) {
      Answer(key, stored->second, 0);  // a repeat whose answer was lost
      continue;
    }
    if (inProgress.count(key)) continue;  // a repeat of a call that runs
    inProgress.insert(key);
    // Counted here and not in the new thread, so that Stop, once it has joined this one, cannot
    // see 0 while a call is about to start.
    ++running;
    // Copied because buf is reused for the next datagram.
    std::vector<uint8_t> args(buf.begin() + sizeof head, buf.begin() + n);
    // Released before the call starts, since the functions under Run take mu themselves.
    lock.unlock();
    // A thread for each call lets one that waits, such as a socket receive, run beside the others.
    std::thread([this, key, op, args = std::move(args)] {
      Reader in(args.data(), args.size());
      std::vector<uint8_t> reply = Run(op, in);
      // The key leaves inProgress and enters replies under one lock, so a repeat finds it in one
      // or the other.
      std::lock_guard<std::mutex> done(mu);
      inProgress.erase(key);
      // Must come before the move below, which takes the bytes out of reply.
      Answer(key, reply, 0);
      replies[key] = std::move(reply);
      replyOrder.push_back(key);
      // The 513th reply pushes out the oldest. A repeat of that call would then run as a new one.
      if (replyOrder.size() > kStoredReplies) {
        replies.erase(replyOrder.front());
        replyOrder.pop_front();
      }
      --running;
      // Notified with mu held, so Stop cannot go on, and State cannot be destroyed, before this
      // thread is done with idle.
      idle.notify_all();
    }).detach();
  }
}

CameraService::CameraService() : state_(std::make_unique<State>()) {}
CameraService::~CameraService() { Stop(); }

bool CameraService::Start(uint16_t port, std::string* error) {
  State& s = *state_;
  if (!os::SocketStartup()) {
    *error = "cannot start the socket layer";
    return false;
  }
  s.socket.reset(os::UdpSocket());
  // Port 0 lets the system choose; s.port receives the port actually bound.
  if (!s.socket || !os::Bind(s.socket.get(), os::AddressFromString("127.0.0.1"), port) ||
      !os::GetSockName(s.socket.get(), nullptr, &s.port)) {
    *error = "cannot bind the control channel on 127.0.0.1:" + std::to_string(port);
    s.socket.reset();
    os::SocketCleanup();
    return false;
  }
  s.receiver = std::thread([&s] { s.Receive(); });
  return true;
}

uint16_t CameraService::Port() const { return state_->port; }

void CameraService::Stop() {
  State& s = *state_;
  // Nothing to do if Start did not succeed or Stop already ran, which lets the destructor call it
  // in any case.
  if (!s.socket) return;
  s.stop = true;
  // Joined first: after that no new call can start, and running can only fall.
  if (s.receiver.joinable()) s.receiver.join();
  {
    // Every call ends by itself: its waits are bounded.
    std::unique_lock<std::mutex> lock(s.mu);
    s.idle.wait(lock, [&s] { return s.running == 0; });
    s.cameras.clear();
    s.sockets.clear();
    s.nets.clear();
  }
  // Closed after the wait, because the calls still running send their answers through it.
  s.socket.reset();
  os::SocketCleanup();
}

}  // namespace sim
