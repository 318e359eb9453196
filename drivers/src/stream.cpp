/*
 * Receives one camera's image stream on a UDP socket and matches finished images with waiting
 * reads. A receiver thread feeds packets to the assembler, which calls back into the stream for
 * buffers, deliveries, losses and resend requests. An image goes straight to the oldest waiting
 * read or into a short queue, and its buffer returns to a fixed pool. The mutex guards reads,
 * queue, pool and statistics, while the socket and assembler belong to the thread between Start
 * and Stop and are touched elsewhere only when it is not running.
 */
#include "stream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

#include "os/kernel.h"
#include "os/time.h"
#include "request_log.h"
#include "sim/gvcp.h"

namespace drivers {

namespace {

constexpr int kReceiveBufferBytes = 4 << 20;
constexpr uint32_t kDefaultImageTimeoutMs = 1000;
constexpr int64_t kWaitUs = 10000;  // bounds the reaction to stop, deadlines and resend waits
// Batches taken per turn at most, so that deadlines are still seen while
// packets keep coming.
constexpr int kBatchesPerTurn = 16;
// Room per datagram beyond the packet payload: the GVSP header (extended or
// not); a longer datagram is cut, which loses nothing the assembler reads.
constexpr size_t kHeaderRoom = 64;
constexpr size_t kMaxDatagram = 65536;

bool IsMulticast(uint32_t netAddress) { return (os::NetToHost32(netAddress) >> 28) == 0xE; }

}  // namespace

void CompleteLogged(const HeldRequest& held, uint32_t error, uint32_t bytes) {
  // The log is written only if this call completed the request, so an entry finished in another
  // way is not overwritten.
  if (held.request->Complete(error, bytes)) TheLog().Finish(held.sequence, LogState::Completed, error, bytes);
}

Stream::~Stream() { Stop(); }

uint32_t Stream::Start(const StartRecord& record, uint32_t adapterIp) {
  // Ends the previous run first: its buffers return to the pool, and without a receiver thread the
  // members below can be set freely. A start that is refused further on has therefore still
  // stopped the old stream.
  Stop();
  if (record.payloadSize > kMaxPayload) return os::kErrorNotEnoughMemory;
  // Every image buffer is in the pool from here on: what the assembler holds,
  // the queue's images, and one in hand-over. A restart with the same
  // payload size takes the buffers of the last run again.
  {
    std::lock_guard<std::mutex> g(lock_);
    if (!FillPool(&free_, record.payloadSize)) return os::kErrorNotEnoughMemory;
  }

  os::Socket s = os::UdpSocket();
  if (s == os::kInvalidSocket) return os::kErrorGenFailure;
  const bool multicast = IsMulticast(record.destinationIp);
  os::SetReuseAddress(s, true);
  os::SetReceiveBuffer(s, kReceiveBufferBytes);  // a smaller buffer only costs packets
  // Multicast binds to any address and joins the group on the adapter, while unicast binds to the
  // adapter's own address. Until socket_ takes it over, a failure must close the socket here.
  if (!os::Bind(s, multicast ? 0 : adapterIp, record.dataPort) ||
      (multicast && !os::JoinMulticast(s, record.destinationIp, adapterIp)) || !os::SetNonBlocking(s, true)) {
    os::CloseSocket(s);
    return os::kErrorGenFailure;
  }

  AssemblySettings settings;
  settings.width = record.width;
  settings.height = record.height;
  settings.pixelFormat = record.pixelFormat;
  settings.payloadSize = record.payloadSize;
  settings.packetPayload = record.packetPayload;
  settings.resend = record.packetResend != 0;
  settings.maxResends = record.maxResends;
  {
    std::lock_guard<std::mutex> g(lock_);
    record_ = record;
    stats_ = StatisticsRecord{};
    stats_.camera = record.camera;
    stats_.resendEnabled = record.packetResend ? 1 : 0;
    stats_.resendMaximum = record.maxResends;
    stats_.resendStateA = kResendNone;
    stats_.resendStateB = kResendIdle;
    stats_.streamChannel = record.streamChannel;
    last_ = ImageInfoRecord{};
    last_.camera = record.camera;
    // From here on reads are accepted and may wait, even before the thread exists.
    running_ = true;
  }
  socket_ = s;
  AssemblySink& sink = *this;
  assembler_ = std::make_unique<FrameAssembler>(settings, sink);
  // Request id 0 is not used, here or when the counter wraps in Resend.
  requestId_ = record.requestId ? record.requestId : 1;
  resend_ = settings.resend;
  resendChanged_ = false;
  stop_ = false;
  try {
    thread_ = std::thread(&Stream::Run, this);
  } catch (const std::system_error&) {
    // Cleans up the socket, the assembler and the reads that may have queued since running_ was
    // set.
    Stop();
    return os::kErrorNotEnoughMemory;
  }
  return 0;
}

// The thread is joined before the socket and assembler go, because it uses both without a lock.
// lock_ must not be held during the join, since the thread takes it in its callbacks and would
// never finish.
void Stream::Stop() {
  if (thread_.joinable()) {
    stop_ = true;
    thread_.join();
  }
  if (socket_ != os::kInvalidSocket) {
    os::CloseSocket(socket_);
    socket_ = os::kInvalidSocket;
  }
  std::vector<std::vector<uint8_t>> held;
  if (assembler_) assembler_->ReleaseBuffers(&held);  // the blocks in work end with the stream
  assembler_.reset();
  std::deque<HeldRequest> readers;
  {
    std::lock_guard<std::mutex> g(lock_);
    running_ = false;
    // Reads are taken out under the lock but completed after it is released. Unread images are
    // dropped and only their buffers kept.
    readers.swap(readers_);
    for (Frame& f : queue_) free_.push_back(std::move(f.data));
    queue_.clear();
    for (std::vector<uint8_t>& b : held) free_.push_back(std::move(b));
  }
  for (const HeldRequest& r : readers) CompleteLogged(r, os::kErrorOperationAborted, 0);
}

bool Stream::Running() const {
  std::lock_guard<std::mutex> g(lock_);
  return running_;
}

bool Stream::FillPool(std::vector<std::vector<uint8_t>>* pool, uint32_t payloadSize) {
  // The 2 stands for the block being assembled and the image in hand-over, on top of the queue and
  // the assembler's finished blocks.
  constexpr size_t kBuffers = kQueueDepth + FrameAssembler::kMaxFinished + 2;
  // Buffers of another size are discarded, and the loop below allocates only what is lacking.
  pool->erase(std::remove_if(pool->begin(), pool->end(),
                             [&](const std::vector<uint8_t>& b) { return b.size() != payloadSize; }),
              pool->end());
  try {
    pool->reserve(kBuffers);
    while (pool->size() < kBuffers) pool->emplace_back(payloadSize);
  } catch (const std::bad_alloc&) {
    pool->clear();
    return false;
  }
  return true;
}

void Stream::Run() {
  // The assembler needs at most the header and one packet payload, so slots are sized for that and
  // capped at the largest datagram.
  const size_t datagram = std::min<size_t>(kMaxDatagram, size_t{record_.packetPayload} + kHeaderRoom);
  std::vector<uint8_t> memory(datagram * os::kMaxReceiveBatch);
  os::ReceiveSlot slots[os::kMaxReceiveBatch];
  for (size_t i = 0; i < os::kMaxReceiveBatch; ++i) slots[i] = os::ReceiveSlot{memory.data() + i * datagram, datagram};
  while (!stop_) {
    const int ready = os::SelectRead(socket_, kWaitUs);
    // One time value serves the whole turn, so packets, resend waits and read deadlines are judged
    // alike.
    const uint64_t now = os::GetTickCount64();
    // The change is applied on this thread because the assembler has no lock. Clearing the flag
    // before reading resend_ means a switch made in between is not missed.
    if (resendChanged_.exchange(false)) assembler_->SetResend(resend_);
    // Drain what has arrived, in bounded batches so deadlines are still seen.
    for (int i = 0; ready > 0 && i < kBatchesPerTurn; ++i) {
      const int n = os::ReceiveBatch(socket_, slots, os::kMaxReceiveBatch);
      for (int k = 0; k < n; ++k) assembler_->Packet(static_cast<const uint8_t*>(slots[k].buffer), slots[k].length, now);
      // A batch that is not full means the socket is empty for now.
      if (n < static_cast<int>(os::kMaxReceiveBatch)) break;
    }
    // Runs on turns without packets as well, so resend waits and read timeouts end even when the
    // camera falls silent.
    assembler_->Tick(now);
    ExpireReads(now);
  }
}

void Stream::ExpireReads(uint64_t nowMs) {
  std::lock_guard<std::mutex> g(lock_);
  for (auto it = readers_.begin(); it != readers_.end();) {
    if (it->deadlineMs > nowMs) {
      ++it;
      continue;
    }
    CompleteLogged(*it, os::kErrorSemTimeout, 0);
    it = readers_.erase(it);
  }
}

// Serves the oldest queued image at once, or parks the request until Deliver, the timeout, Forget
// or Stop takes it. The output must hold a full payload, because HandToReader writes that many
// bytes unconditionally.
void Stream::Read(HeldRequest held) {
  std::unique_lock<std::mutex> g(lock_);
  if (!running_ || held.request->OutputSize() < record_.payloadSize) {
    g.unlock();
    CompleteLogged(held, os::kErrorInvalidParameter, 0);
    return;
  }
  if (!queue_.empty()) {
    Frame frame = std::move(queue_.front());
    queue_.pop_front();
    HandToReader(held, frame);
    return;
  }
  // Each read has its own deadline, and a record timeout of 0 means 1000 ms.
  held.deadlineMs = os::GetTickCount64() + (record_.imageTimeoutMs ? record_.imageTimeoutMs : kDefaultImageTimeoutMs);
  readers_.push_back(std::move(held));
}

// Updates only the log and drops the request without completing it. False tells the caller that it
// was not waiting here.
bool Stream::Forget(const os::driver::Request* request) {
  std::lock_guard<std::mutex> g(lock_);
  auto it = std::find_if(readers_.begin(), readers_.end(),
                         [&](const HeldRequest& h) { return h.request.get() == request; });
  if (it == readers_.end()) return false;
  TheLog().Finish(it->sequence, LogState::Cancelled, os::kErrorOperationAborted, 0);
  readers_.erase(it);
  return true;
}

// The caller holds lock_. The data is written before the request completes, and an image with an
// error still returns all its bytes along with that error.
void Stream::HandToReader(const HeldRequest& held, Frame& frame) {
  held.request->WriteOutput(0, frame.data.data(), record_.payloadSize);
  last_.error = frame.error;
  last_.info = frame.info;
  // A failed resend stands until a reader gets a whole image: the library
  // reads it as the state of the images now and fails transfers while it
  // stands.
  if (frame.error == 0 && stats_.resendStateA == kResendFailed) stats_.resendStateA = kResendNone;
  CompleteLogged(held, frame.error, record_.payloadSize);
  free_.push_back(std::move(frame.data));
}

void Stream::SetResend(bool on) {
  // The value is stored before the flag, so the thread that sees the flag finds the new value.
  resend_ = on;
  resendChanged_ = true;
  std::lock_guard<std::mutex> g(lock_);
  stats_.resendEnabled = on ? 1 : 0;
}

StatisticsRecord Stream::Statistics() const {
  std::lock_guard<std::mutex> g(lock_);
  return stats_;
}

ImageInfoRecord Stream::LastImage() const {
  std::lock_guard<std::mutex> g(lock_);
  return last_;
}

// ------------------------------------------------------------ assembler sink

std::vector<uint8_t> Stream::TakeBuffer() {
  // Free buffers come first, then the oldest unread image is given up. If neither exists, the
  // empty result makes the assembler skip the block.
  std::lock_guard<std::mutex> g(lock_);
  std::vector<uint8_t> b;
  if (!free_.empty()) {
    b = std::move(free_.back());
    free_.pop_back();
  } else if (!queue_.empty()) {  // nobody reads: the oldest image goes
    b = std::move(queue_.front().data);
    queue_.pop_front();
  }
  return b;
}

void Stream::Deliver(Frame&& frame) {
  std::lock_guard<std::mutex> g(lock_);
  // Statistics are updated before the hand-over because HandToReader may reset resendStateA for
  // this same image.
  ++stats_.imagesReceived;
  if (frame.error) ++stats_.imageErrors;
  stats_.missingPackets += frame.info.outstanding;
  if (frame.resendState != kResendNone) {
    stats_.resendStateA = frame.resendState;
    stats_.resendStateB = frame.resendState;
  } else if (stats_.resendStateB != kResendIdle) {
    stats_.resendStateB = kResendNone;
  }
  // Reads wait only while the queue is empty, so the front reader can take this image without
  // overtaking an older one.
  if (!readers_.empty()) {
    HeldRequest r = std::move(readers_.front());
    readers_.pop_front();
    HandToReader(r, frame);
    return;
  }
  queue_.push_back(std::move(frame));
  // Nobody is reading fast enough, so the oldest image is dropped. It is not counted as an error.
  if (queue_.size() > kQueueDepth) {
    free_.push_back(std::move(queue_.front().data));
    queue_.pop_front();
  }
}

void Stream::Lost(uint32_t blocks, uint32_t packets) {
  std::lock_guard<std::mutex> g(lock_);
  stats_.imageErrors += blocks;
  stats_.missingPackets += packets;
}

// Called on the receiver thread through the assembler. It sends without lock_, since the socket
// and record_ change only while that thread is not running.
bool Stream::Resend(const ResendRequest& r) {
  namespace gvcp = sim::gvcp;
  gvcp::CommandHeader h{};
  gvcp::PacketResendPayload p{};
  gvcp::PacketResendExtension x{};
  const size_t length = sizeof p + (r.extended ? sizeof x : 0);
  h.key = gvcp::kKey;
  h.flags = r.extended ? gvcp::kFlagExtendedIds : 0;
  h.command.set(gvcp::kPacketResendCmd);
  h.length.set(static_cast<uint16_t>(length));
  h.reqId.set(requestId_);
  requestId_ = requestId_ == 0xFFFF ? 1 : static_cast<uint16_t>(requestId_ + 1);
  p.streamChannel.set(record_.streamChannel);
  // With extended ids the 16-bit field is 0 and the full id travels in the extension.
  p.blockId.set(r.extended ? 0 : static_cast<uint16_t>(r.blockId));
  p.firstPacketId.set(r.first);
  p.lastPacketId.set(r.last);
  x.blockIdHigh.set(static_cast<uint32_t>(r.blockId >> 32));
  x.blockIdLow.set(static_cast<uint32_t>(r.blockId));
  uint8_t packet[sizeof h + sizeof p + sizeof x];
  sim::wire::Store(packet, h);
  sim::wire::Store(packet + sizeof h, p);
  // Stored in either case, but the length passed to SendTo leaves it out unless ids are extended.
  sim::wire::Store(packet + sizeof h + sizeof p, x);
  if (os::SendTo(socket_, packet, sizeof h + length, record_.cameraIp, gvcp::kPort) <= 0) return false;
  std::lock_guard<std::mutex> g(lock_);
  // Counts packets, not requests: first 3 and last 5 add 3. The sum stops at 65535 instead of
  // wrapping.
  stats_.resendsDone = static_cast<uint16_t>(std::min<uint32_t>(0xFFFF, stats_.resendsDone + (r.last - r.first + 1)));
  return true;
}

}  // namespace drivers
