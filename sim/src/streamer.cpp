/*
 * Sends images as GVSP blocks from one thread, which Start launches once Open has bound the socket
 * and which Stop joins. Callers leave resend requests, image jobs, acquisition changes and rebinds
 * under mu_, and Run takes up one resend, job or frame per pass. SendBlock records each block in
 * history_, SendPackets builds the packets and applies the fault rules, and Flush sends and paces
 * them. ServeResend finds a recorded block and passes it through SendPackets again. Run and RunJob
 * copy the camera's settings under camera_.mu and release it before they take mu_.
 */
#include "streamer.h"

#include <algorithm>
#include <cstring>

#include "camera_impl.h"
#include "os/time.h"
#include "sim/gvcp.h"
#include "sim/bootstrap.h"
#include "sim/gvsp.h"

namespace sim {

namespace {
using Clock = std::chrono::steady_clock;
// A packet size counts the 20-byte IPv4 header and the 8-byte UDP header, so both come off before
// the payload is worked out.
constexpr uint32_t kIpUdpHeaders = 28;

// Both ends belong to the range: first 3 and last 3 match packet 3 alone.
bool InRange(const BlockRule& r, uint32_t pid) { return pid >= r.first && pid <= r.last; }
}  // namespace

// Bits 16 to 23 of a pixel format code hold the bits per pixel, rounded up here to whole bytes: 8
// gives 1, 12 gives 2, 24 gives 3.
uint32_t Streamer::BytesPerPixel(uint32_t pixelFormat) { return (((pixelFormat >> 16) & 0xFF) + 7) / 8; }

// The thread must have ended before its socket is closed.
Streamer::~Streamer() {
  Stop();
  if (socket_ != os::kInvalidSocket) os::CloseSocket(socket_);
}

bool Streamer::Open(uint32_t ip, std::string* error) {
  if (socket_ != os::kInvalidSocket) os::CloseSocket(socket_);  // a restarted camera
  socket_ = os::UdpSocket();
  // Port 0 lets the system choose a port, which GetSockName reads back below. When the bind fails
  // the socket stays in socket_, and the next Open or the destructor closes it.
  if (socket_ == os::kInvalidSocket || !os::Bind(socket_, ip, 0)) {
    *error = "cannot open the stream socket on " + os::AddressToString(ip);
    return false;
  }
  os::SetSendBuffer(socket_, 4 << 20);
  uint16_t port = 0;
  os::GetSockName(socket_, nullptr, &port);
  port_ = port;
  ip_ = ip;
  nextBlock_ = camera_.cfg.firstBlockId ? camera_.cfg.firstBlockId : 1;
  // 0 stands for no block sent yet; RunJob then takes a fresh id even for a job that asks to
  // repeat the last one.
  lastBlock_ = 0;
  jobs_.clear();
  // At least one slot, because SendBlock always records its block and takes the next index modulo
  // this size.
  history_.assign(std::max<uint32_t>(camera_.cfg.resendHistory, 1), History{});
  return true;
}

void Streamer::Start(intptr_t netns) {
  netns_ = netns;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Must be cleared before the thread starts, or Run would leave on its first pass after an
    // earlier Stop.
    stop_ = false;
  }
  thread_ = std::thread([this] { Run(); });
}

void Streamer::Stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Set under mu_ so that the change cannot fall between the thread's check of its wait
    // condition and its going to sleep.
    stop_ = true;
  }
  wake_.notify_all();
  // The joinable test lets Stop be called twice or without a Start, as when the destructor follows
  // an explicit Stop.
  if (thread_.joinable()) thread_.join();
}

void Streamer::Rebind(uint32_t ip) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Only the wish is noted here; Run swaps the socket itself between two pieces of work.
    rebindIp_ = ip;
    rebind_ = true;
  }
  wake_.notify_all();
}

void Streamer::BeginAcquisition(uint32_t frameLimit) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // A limit of 0 means frames until EndAcquisition; otherwise Run counts framesLeft_ down and
    // ends the acquisition at 0.
    limited_ = frameLimit != 0;
    framesLeft_ = frameLimit;
    acquiring_ = true;
  }
  wake_.notify_all();
}

void Streamer::EndAcquisition() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // A block already being sent is still finished. Requests that were waiting for a frame go back
    // to jobs_ when SortJobsLocked next runs.
    acquiring_ = false;
  }
  wake_.notify_all();
}

void Streamer::SetNextBlockId(uint64_t id) {
  std::lock_guard<std::mutex> lock(mu_);
  nextBlock_ = id;
}

void Streamer::QueueResend(bool extended, uint64_t blockId, uint32_t first, uint32_t last) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    resends_.push_back(Resend{extended, blockId, first, last});
    // AwaitResend compares this list with the packets it withheld. The cap of 4096 entries also
    // ends the loop for a request whose last is 0xFFFFFFFF.
    if (blockId == awaitedBlock_)
      for (uint32_t pid = first; pid <= last && askedFor_.size() < 4096; ++pid) askedFor_.push_back(pid);
  }
  wake_.notify_all();
}

uint64_t Streamer::NextBlockId(bool extended) {
  std::lock_guard<std::mutex> lock(mu_);
  // With 16-bit ids, 0xFFFF is handed out and the next id becomes 1. If SetNextBlockId chose
  // 0x10000, the mask gives 0 and the block gets id 1.
  uint64_t id = nextBlock_;
  if (!extended) id &= 0xFFFF;  // 16-bit ids wrap to 1: block id 0 is never used
  if (id == 0) id = 1;
  nextBlock_ = id + 1;
  if (!extended && nextBlock_ > 0xFFFF) nextBlock_ = 1;
  lastBlock_ = id;
  return id;
}

void Streamer::SendImages(ImageJob job) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // The generation shows later whether CancelImages came in between; the time lets
    // AnswerWithFrame tell whether a frame was sent late enough to answer the request.
    job.generation = jobGeneration_;
    job.queuedUs = CameraImplState::ClockUs();
    jobs_.push_back(job);
  }
  wake_.notify_all();
}

void Streamer::CancelImages() {
  std::lock_guard<std::mutex> lock(mu_);
  jobs_.clear();
  answered_.clear();
  // A job the thread has already taken is in neither queue. The new number makes RunJob report it
  // as cancelled, though its images are still sent.
  ++jobGeneration_;
}

// The caller holds mu_. During an acquisition, live requests that need no repeated block id move
// to answered_, where the next frame serves them.
void Streamer::SortJobsLocked() {
  if (acquiring_) {
    for (auto it = jobs_.begin(); it != jobs_.end();) {
      if (it->live && !it->repeatBlockId) {
        answered_.push_back(*it);
        it = jobs_.erase(it);
      } else {
        ++it;
      }
    }
  } else if (!answered_.empty()) {  // no frame comes: they are sent as blocks of their own
    // They go in front of the jobs still queued and keep their own order.
    jobs_.insert(jobs_.begin(), answered_.begin(), answered_.end());
    answered_.clear();
  }
}

void Streamer::AnswerWithFrame(uint32_t bytes) {
  std::deque<ImageJob> served;
  uint64_t generation;
  {
    std::lock_guard<std::mutex> lock(mu_);
    SortJobsLocked();  // a request that came while the frame was sent is answered by it
    for (auto it = answered_.begin(); it != answered_.end();) {
      // The frame counts only for requests made no later than its last send: one queued at 500 us
      // waits for the next frame if that send was at 480 us.
      if (it->queuedUs <= lastSendUs_) {
        served.push_back(*it);
        it = answered_.erase(it);
      } else {
        ++it;
      }
    }
    generation = jobGeneration_;
  }
  // The camera is told after mu_ is released. A cancel before the generation was read has already
  // emptied answered_.
  for (const ImageJob& job : served)
    if (job.generation == generation) camera_.ImagesSent(job, bytes, lastSendUs_);
}

void Streamer::RunJob(const ImageJob& job) {
  uint64_t bytes = 0;
  for (uint32_t i = 0; i < job.images; ++i) {
    StreamSettings s;
    {
      std::lock_guard<std::mutex> lock(camera_.mu);
      // Taken anew for each image, so a changed size or destination applies from the next image of
      // the same job.
      s = camera_.StreamSnapshot();
    }
    if (s.destPort == 0 || s.destIp == 0) break;  // the destination went away
    uint64_t id = 0;
    {
      std::lock_guard<std::mutex> lock(mu_);
      // Only the job's first image may reuse the last id; the following ones take new ids.
      if (job.repeatBlockId && i == 0) id = lastBlock_;
    }
    if (id == 0) id = NextBlockId(s.extendedIds);
    SendBlock(s, id, camera_.TakeBlockRules(id));
    ++blocksSent_;
    bytes += uint64_t{s.width} * s.height * BytesPerPixel(s.pixelFormat);
  }
  // Read before the send of the block's last packets: a receiver that has
  // the image has it after this time.
  int64_t sentUs = lastSendUs_;
  bool cancelled;
  {
    std::lock_guard<std::mutex> lock(mu_);
    cancelled = job.generation != jobGeneration_;
  }
  // Images that went out are reported either way, but a cancelled job that sent nothing reports
  // nothing.
  if (!cancelled)
    camera_.ImagesSent(job, static_cast<uint32_t>(bytes), sentUs);
  else if (bytes)
    camera_.CancelledImagesSent(sentUs);
}

void Streamer::Run() {
  // The namespace belongs to the calling thread, so it is entered here, and sockets opened for a
  // rebind below are created in it.
  if (netns_ != os::kNoNetNamespace) os::EnterNetNamespace(netns_);
  Clock::time_point due = Clock::now();
  for (;;) {
    Resend resend{};
    ImageJob job;
    bool haveResend = false, haveJob = false, frame = false;
    {
      std::unique_lock<std::mutex> lock(mu_);
      auto ready = [&] {
        SortJobsLocked();  // live requests wait for the next frame, they do not wake the thread
        return stop_ || rebind_ || !resends_.empty() || !jobs_.empty() || (acquiring_ && Clock::now() >= due);
      };
      // During an acquisition the wait ends when the next frame is due. Otherwise the thread looks
      // again every 50 ms even when nobody wakes it.
      if (acquiring_)
        wake_.wait_until(lock, due, ready);
      else
        wake_.wait_for(lock, std::chrono::milliseconds(50), ready);
      if (stop_) break;
      if (rebind_) {
        rebind_ = false;
        os::Socket s = os::UdpSocket();
        // The old port is tried first so that receivers keep seeing the same source port. If
        // neither bind works, the old socket stays in use.
        if (s != os::kInvalidSocket && (os::Bind(s, rebindIp_, port_) || os::Bind(s, rebindIp_, 0))) {
          // Keeps SendTestPacket from using the socket while it is closed and replaced.
          std::lock_guard<std::mutex> sl(socketMu_);
          os::CloseSocket(socket_);
          socket_ = s;
          uint16_t port = 0;
          os::GetSockName(socket_, nullptr, &port);
          port_ = port;
          ip_ = rebindIp_;
          os::SetSendBuffer(socket_, 4 << 20);
          // The new socket has not had the option set; SendBlock applies it again when the
          // settings ask for it.
          dontFragment_ = false;
        } else if (s != os::kInvalidSocket) {
          os::CloseSocket(s);
        }
      }
      // Resends come first, then queued jobs, then the due frame, so a receiver's gaps are filled
      // before new data goes out.
      if (!resends_.empty()) {
        resend = resends_.front();
        resends_.pop_front();
        haveResend = true;
      } else if (!jobs_.empty()) {
        job = jobs_.front();
        jobs_.pop_front();
        haveJob = true;
      } else if (acquiring_ && Clock::now() >= due) {
        frame = true;
      }
    }
    if (haveResend) {
      ServeResend(resend);
      continue;
    }
    if (haveJob) {
      RunJob(job);
      continue;
    }
    if (!frame) {
      // Keeps the schedule at the present while idle, so that an acquisition starts with a frame
      // at once and not with a backlog.
      due = Clock::now();
      continue;
    }
    StreamSettings s;
    {
      std::lock_guard<std::mutex> lock(camera_.mu);
      s = camera_.StreamSnapshot();
    }
    Clock::time_point now = Clock::now();
    if (s.destPort == 0 || s.destIp == 0) {  // no destination: nothing to send to
      // Tries again in 10 ms without using up a block id or one of the limited frames.
      due = now + std::chrono::milliseconds(10);
      continue;
    }
    uint64_t id = NextBlockId(s.extendedIds);
    SendBlock(s, id, camera_.TakeBlockRules(id));
    ++blocksSent_;
    AnswerWithFrame(s.width * s.height * BytesPerPixel(s.pixelFormat));
    {
      std::lock_guard<std::mutex> lock(mu_);
      // The test for more than 0 keeps the unsigned count from wrapping below zero.
      if (limited_ && framesLeft_ > 0 && --framesLeft_ == 0) acquiring_ = false;
    }
    if (s.frameRate > 0) {
      auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / s.frameRate));
      // Counting from the last due time keeps the rate independent of how long sending took. At 10
      // frames a second, a frame due at 1100 ms goes out at once if it is 1180 ms; at 1250 ms the
      // schedule is more than a period behind and restarts from now.
      due += period;
      if (due < Clock::now() - period) due = Clock::now();
    } else {
      due = Clock::now();
    }
  }
}

void Streamer::SendBlock(const StreamSettings& s, uint64_t blockId, std::vector<BlockRule> rules) {
  size_t hdr = HeaderSize(s.extendedIds);
  // Leaves at least 9 payload bytes per packet, so the 8-byte stamp fits in packet 1. With the
  // 8-byte header the smallest size that sends is 45.
  if (s.packetSize <= kIpUdpHeaders + hdr + 8) return;
  // The ring's oldest slot is overwritten. It is filled in before the first packet leaves, so a
  // resend request can be served while the block is still being sent.
  History& h = history_[historyNext_];
  historyNext_ = (historyNext_ + 1) % history_.size();
  h.blockId = blockId;
  h.timestamp = camera_.DeviceTicks();
  h.settings = s;
  h.payloadSize = s.width * s.height * BytesPerPixel(s.pixelFormat);
  h.packetPayload = static_cast<uint32_t>(s.packetSize - kIpUdpHeaders - hdr);
  // Rounded up: a packet size of 1500 leaves 1464 bytes, so 640 by 480 at one byte per pixel takes
  // 210 packets, the last with 1224 bytes. The leader is packet 0 and the trailer packet 211.
  h.packets = (h.payloadSize + h.packetPayload - 1) / h.packetPayload;
  h.rules = std::move(rules);
  pattern_.Reserve(h.payloadSize);
  if (scratch_.size() < h.packetPayload) scratch_.resize(h.packetPayload);
  if (s.dontFragment != dontFragment_) {
    os::SetDontFragment(socket_, s.dontFragment);
    dontFragment_ = s.dontFragment;
  }
  SendPackets(h, 0, h.packets + 1, false);
  LogEntry e;
  e.timeUs = camera_.NowUs();
  e.kind = LogKind::Block;
  e.blockId = blockId;
  e.packetId = h.packets;
  e.count = h.payloadSize;
  e.peerIp = s.destIp;
  e.peerPort = s.destPort;
  if (!h.rules.empty()) e.note = "with faults";
  camera_.log.Add(std::move(e));
}

void Streamer::Flush(size_t count, uint32_t ip, uint16_t port, int64_t delayNs) {
  size_t done = 0;
  // A send may take only part of the batch, so the loop goes on from done. After 100 calls,
  // whatever is left is dropped.
  for (int tries = 0; done < count && tries < 100; ++tries) {
    // Towards loopback only sockets receive: let the kernel cut large sends.
    os::BatchMode mode = camera_.cfg.segmentedSends || (os::NetToHost32(ip) >> 24) == 127
                             ? os::BatchMode::Segmented
                             : os::BatchMode::Datagrams;
    lastSendUs_ = CameraImplState::ClockUs();
    int n = os::SendBatch(socket_, slices_ + done, count - done, ip, port, mode);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    // Kernel buffers full: let the receiver catch up a little.
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  if (delayNs > 0) {
    // Sleep until the next batch is due, so that a receiver on this machine
    // has the CPU meanwhile. The deadlines count from the block's start; a
    // thread more than a batch late (it was off the CPU) goes on from here
    // rather than sending all that is overdue in one burst.
    paced_ += count;
    // With 10 us per packet and batches of 43, the third batch is followed by a wait until 1.29 ms
    // after the start.
    const auto target = paceStart_ + std::chrono::nanoseconds(static_cast<int64_t>(paced_) * delayNs);
    auto now = Clock::now();
    for (; now < target; now = Clock::now())
      os::SleepMicroseconds(static_cast<uint32_t>(
          std::max<int64_t>(1, std::chrono::duration_cast<std::chrono::microseconds>(target - now).count())));
    const auto batch = std::chrono::nanoseconds(static_cast<int64_t>(count) * delayNs);
    // Moves the start so that at most one batch of lateness remains: 1 ms late with a batch of
    // 0.43 ms shifts it by 0.57 ms.
    if (now - target > batch) paceStart_ += now - target - batch;
  }
}

// Sends packets first to last, both included, of a recorded block. With resend set, most fault
// rules are left out and queued requests are not served from inside, which would nest the calls.
void Streamer::SendPackets(const History& h, uint32_t first, uint32_t last, bool resend) {
  const StreamSettings& s = h.settings;
  const bool ext = s.extendedIds;
  const size_t hdr = HeaderSize(ext);
  const uint32_t trailerId = h.packets + 1;
  const bool faults = !h.rules.empty();
  // Widened before multiplying, as the product outgrows 32 bits: 100 ticks at 1000000 per second
  // give 100000 ns. A tick frequency of 0 means no delay.
  int64_t delayNs = s.delayTicks && s.tickFrequency
                        ? static_cast<int64_t>(uint64_t{s.delayTicks} * 1000000000ull / s.tickFrequency)
                        : 0;
  // Paced packets leave in batches of what one segmented send carries.
  const size_t batchMax =
      delayNs ? std::clamp<size_t>(65000 / std::max<uint32_t>(s.packetSize, 1), 4, os::kMaxBatch) : os::kMaxBatch;
  paceStart_ = Clock::now();
  paced_ = 0;
  size_t n = 0;
  bool held = false;
  uint32_t heldId = 0;
  std::vector<uint32_t> withheld;  // by Drop rules, for AwaitResend
  if (faults && !resend) {
    std::lock_guard<std::mutex> lock(mu_);
    // Set before the first packet leaves, so that requests arriving while the block is under way
    // are counted too.
    awaitedBlock_ = h.blockId;
    askedFor_.clear();
  }
  // Builds one datagram in slot n; it leaves only with the next Flush. Until then the slot's
  // header and the body it points to must stay as they are.
  auto emit = [&](uint32_t pid, uint16_t status, uint32_t truncate, uint32_t grow) {
    uint8_t* head = heads_[n];
    uint8_t format = pid == 0 ? gvsp::kFormatLeader : pid == trailerId ? gvsp::kFormatTrailer : gvsp::kFormatPayload;
    if (ext) {
      gvsp::ExtendedHeader x{};
      x.status.set(status);
      x.format = static_cast<uint8_t>(format | gvsp::kExtendedIdFlag);
      x.blockIdHigh.set(static_cast<uint32_t>(h.blockId >> 32));
      x.blockIdLow.set(static_cast<uint32_t>(h.blockId));
      x.packetId.set(pid);
      std::memcpy(head, &x, sizeof x);
    } else {
      gvsp::Header x{};
      x.status.set(status);
      x.blockId.set(static_cast<uint16_t>(h.blockId));
      x.format = format;
      x.packetId.set(pid);
      std::memcpy(head, &x, sizeof x);
    }
    os::DatagramSlice& sl = slices_[n];
    sl.head = head;
    sl.headSize = hdr;
    sl.body = nullptr;
    sl.bodySize = 0;
    if (pid == 0) {
      gvsp::ImageLeader l{};
      l.payloadType.set(gvsp::kPayloadImage);
      l.timestampHigh.set(static_cast<uint32_t>(h.timestamp >> 32));
      l.timestampLow.set(static_cast<uint32_t>(h.timestamp));
      l.pixelFormat.set(s.pixelFormat);
      // Only the leader's size is changed: a value of 2 announces 642 by 482 for a 640 by 480
      // image, while payload and trailer keep the true size.
      l.sizeX.set(s.width + grow);
      l.sizeY.set(s.height + grow);
      l.offsetX.set(s.offsetX);
      l.offsetY.set(s.offsetY);
      std::memcpy(head + hdr, &l, sizeof l);
      sl.headSize += sizeof l;
    } else if (pid == trailerId) {
      gvsp::ImageTrailer t{};
      t.payloadType.set(gvsp::kPayloadImage);
      t.sizeY.set(s.height);
      std::memcpy(head + hdr, &t, sizeof t);
      sl.headSize += sizeof t;
    } else {
      // Data packets count from 1. In the 210-packet example, the last starts at 209 * 1464 =
      // 305976 and carries the remaining 1224 bytes.
      size_t off = size_t{pid - 1} * h.packetPayload;
      size_t size = std::min<size_t>(h.packetPayload, h.payloadSize - off);
      const uint8_t* body = pattern_.At(h.blockId, off);
      if (pid == 1) {  // the stamp: the block id in the image's first 8 bytes
        // The stamp goes into a copy, so the shared pattern stays unchanged. Id 0x0102 is written
        // as 02 01 and six zero bytes.
        std::memcpy(scratch_.data(), body, size);
        for (size_t i = 0; i < 8 && i < size; ++i) scratch_[i] = static_cast<uint8_t>(h.blockId >> (8 * i));
        body = scratch_.data();
      }
      sl.body = body;
      sl.bodySize = std::min<size_t>(size, truncate);
    }
    if (camera_.cfg.logPackets) {
      LogEntry e;
      e.timeUs = camera_.NowUs();
      e.kind = resend ? LogKind::Resent : LogKind::Packet;
      e.blockId = h.blockId;
      e.packetId = pid;
      e.status = status;
      e.count = static_cast<uint32_t>(sl.headSize + sl.bodySize);
      camera_.log.Add(std::move(e));
    }
    if (++n == batchMax) {
      Flush(n, s.destIp, s.destPort, delayNs);
      n = 0;
      // Resends fill the same heads_ and slices_, so they may run only here, after the batch was
      // sent and n is back at 0.
      if (!resend) ServeQueuedResends();
    }
  };
  for (uint32_t pid = first; pid <= last; ++pid) {
    uint16_t status = 0;
    uint32_t truncate = 0xFFFFFFFF, grow = 0;
    int copies = 1;
    bool skip = false, unavailable = false;
    if (faults) {
      // All rules of the block are looked at for each packet, so their effects add up.
      for (const BlockRule& r : h.rules) {
        switch (r.fault) {
          case BlockFault::Drop:
            // Lost on the first pass only; a resend delivers the packet.
            if (!resend && InRange(r, pid)) {
              skip = true;
              withheld.push_back(pid);
            }
            break;
          case BlockFault::DropAlways:
            // Missing on the first pass, and a request for it is answered with packet unavailable.
            if (InRange(r, pid)) (resend ? unavailable : skip) = true;
            break;
          case BlockFault::Reorder:
            // With first 3 and last 5, the order on the wire is 1, 2, 4, 5, 3. A range of one
            // packet changes nothing.
            if (!resend && pid == r.first && r.last > r.first) {
              held = true;
              heldId = pid;
              skip = true;
            }
            break;
          case BlockFault::Duplicate: copies += InRange(r, pid) ? 1 : 0; break;
          case BlockFault::Truncate:
            if (!resend && InRange(r, pid)) truncate = r.value;
            break;
          case BlockFault::Status:
            if (!resend && InRange(r, pid)) status = static_cast<uint16_t>(r.value);
            break;
          case BlockFault::WrongGeometry:
            if (pid == 0) grow = r.value;
            break;
          case BlockFault::NoTrailer: skip |= !resend && pid == trailerId; break;
          case BlockFault::NoLeader: skip |= !resend && pid == 0; break;
          case BlockFault::AwaitResend: break;
        }
      }
    }
    if (unavailable) {
      // Packets built before this one leave first, which keeps the order and frees the slots.
      if (n) Flush(n, s.destIp, s.destPort, delayNs);
      n = 0;
      SendUnavailable(ext, h.blockId, pid, s.destIp, s.destPort);
      continue;
    }
    if (!skip)
      for (int c = 0; c < copies; ++c) emit(pid, status, truncate, grow);
    if (faults && !resend)
      for (const BlockRule& r : h.rules)
        if (r.fault == BlockFault::AwaitResend && pid == std::min(r.first, trailerId)) {
          // The wait serves resends through the same slots, so the batch must be out first. A
          // first beyond the block pauses after the trailer, and a value of 0 waits up to 10
          // seconds.
          if (n) Flush(n, s.destIp, s.destPort, delayNs);
          n = 0;
          AwaitResend(h.blockId, withheld, r.value ? r.value : 10000);
        }
    if (held && faults) {
      for (const BlockRule& r : h.rules)
        if (r.fault == BlockFault::Reorder && r.first == heldId && pid == r.last) {
          emit(heldId, 0, 0xFFFFFFFF, 0);
          held = false;
        }
    }
  }
  // The rule's last packet was beyond this pass, so the held one goes out at the end.
  if (held) emit(heldId, 0, 0xFFFFFFFF, 0);
  if (n) Flush(n, s.destIp, s.destPort, delayNs);
}

void Streamer::SendUnavailable(bool extended, uint64_t blockId, uint32_t packetId, uint32_t ip, uint16_t port) {
  // Room for the larger, extended header; the answer has no payload behind it.
  uint8_t b[20] = {};
  size_t size;
  if (extended) {
    gvsp::ExtendedHeader x{};
    x.status.set(gvcp::kPacketUnavailable);
    x.format = gvsp::kFormatPayload | gvsp::kExtendedIdFlag;
    x.blockIdHigh.set(static_cast<uint32_t>(blockId >> 32));
    x.blockIdLow.set(static_cast<uint32_t>(blockId));
    x.packetId.set(packetId);
    std::memcpy(b, &x, sizeof x);
    size = sizeof x;
  } else {
    gvsp::Header x{};
    x.status.set(gvcp::kPacketUnavailable);
    x.blockId.set(static_cast<uint16_t>(blockId));
    x.format = gvsp::kFormatPayload;
    x.packetId.set(packetId);
    std::memcpy(b, &x, sizeof x);
    size = sizeof x;
  }
  os::SendTo(socket_, b, size, ip, port);
  LogEntry e;
  e.timeUs = camera_.NowUs();
  e.kind = LogKind::Unavailable;
  e.blockId = blockId;
  e.packetId = packetId;
  camera_.log.Add(std::move(e));
}

void Streamer::AwaitResend(uint64_t blockId, const std::vector<uint32_t>& withheld, uint32_t ms) {
  // Requests are served as they come (a receiver may ask for one packet
  // after another), until every withheld packet was asked for.
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
  for (bool done = false; !done;) {
    {
      std::unique_lock<std::mutex> lock(mu_);
      const auto allAsked = [&] {
        for (uint32_t pid : withheld)
          if (std::find(askedFor_.begin(), askedFor_.end(), pid) == askedFor_.end()) return false;
        return true;
      };
      const bool woken = wake_.wait_until(lock, end, [&] { return stop_ || !resends_.empty() || allAsked(); });
      // With nothing withheld this holds at once, so the wait ends immediately. Requests that
      // ended the wait are still served below, after mu_ is released.
      done = !woken || stop_ || allAsked();
      // No block has id 0, so QueueResend stops collecting packet ids.
      if (done && awaitedBlock_ == blockId) awaitedBlock_ = 0;
    }
    ServeQueuedResends();
  }
}

void Streamer::ServeQueuedResends() {
  const Clock::time_point start = Clock::now();
  // SendPackets resets both pacing values for each resend, so the running block's are kept here.
  const Clock::time_point paceStart = paceStart_;
  const uint64_t paced = paced_;
  bool served = false;
  for (;;) {
    Resend r{};
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (resends_.empty()) break;
      r = resends_.front();
      resends_.pop_front();
    }
    ServeResend(r);
    served = true;
  }
  if (!served) return;
  // The block's own packets go on at their pace after the resent ones.
  paceStart_ = paceStart + (Clock::now() - start);
  paced_ = paced;
}

void Streamer::ServeResend(const Resend& r) {
  StreamSettings dest;
  {
    std::lock_guard<std::mutex> lock(camera_.mu);
    dest = camera_.StreamSnapshot();
  }
  const History* h = nullptr;
  for (const History& c : history_) {
    // A slot without packets holds no block to resend.
    if (c.packets == 0) continue;
    uint64_t id = c.settings.extendedIds ? c.blockId : c.blockId & 0xFFFF;
    if (id == r.blockId && c.settings.extendedIds == r.extended) h = &c;
  }
  LogEntry e;
  e.timeUs = camera_.NowUs();
  e.kind = LogKind::Resent;
  e.blockId = r.blockId;
  e.packetId = r.first;
  e.lastPacketId = r.last;
  // The block is no longer, or was never, in history_. SendUnavailable writes its own log entry,
  // so e is dropped.
  if (!h || dest.destPort == 0) {
    SendUnavailable(r.extended, r.blockId, r.first, dest.destIp, dest.destPort);
    return;
  }
  uint32_t first = r.first, last = r.last;
  // Both the 24-bit and the 32-bit all-ones value mean up to the end.
  if (first == 0 && (last == 0xFFFFFF || last == 0xFFFFFFFF)) last = h->packets + 1;  // the whole block
  last = std::min(last, h->packets + 1);
  // For a block of 210 packets a request from 300 on is cut to last 211, which leaves nothing to
  // send.
  if (first > last) {
    SendUnavailable(r.extended, r.blockId, r.first, dest.destIp, dest.destPort);
    return;
  }
  // The copy goes to the destination set now, not the one the block was first sent to, and without
  // pacing; the recorded block stays unchanged.
  History copy = *h;
  copy.settings.destIp = dest.destIp;
  copy.settings.destPort = dest.destPort;
  copy.settings.delayTicks = 0;
  SendPackets(copy, first, last, true);
  camera_.log.Add(std::move(e));
}

void Streamer::SendTestPacket(const StreamSettings& s) {
  LogEntry e;
  e.timeUs = camera_.NowUs();
  e.kind = LogKind::TestPacket;
  // 28 bytes of IP and UDP headers and 8 of the stream header make 36, so a smaller size has no
  // room for test data.
  if (s.destIp == 0 || s.destPort == 0 || s.packetSize <= 36) {
    e.note = "no destination";
    camera_.log.Add(std::move(e));
    return;
  }
  // Standard 8-byte header with block id 0, then the LFSR sequence (zeros
  // when the camera does not claim the test-data capability).
  std::vector<uint8_t> p(s.packetSize - kIpUdpHeaders, 0);
  uint16_t lfsr = 0xFFFF;
  bool lfsrData = (camera_.cfg.gvcpCapability & reg::kCapTestData) != 0;
  // Each byte is the low half of the register before it shifts: the data begins FF, E9, E2.
  for (size_t i = 8; lfsrData && i < p.size(); ++i) {
    p[i] = static_cast<uint8_t>(lfsr);
    bool out = lfsr & 1;
    lfsr = static_cast<uint16_t>(lfsr >> 1);
    if (out) lfsr ^= 0x8016;
  }
  int sent;
  {
    // Holds off a rebind until the send is done and the block stream's fragment setting is back.
    std::lock_guard<std::mutex> sl(socketMu_);
    os::SetDontFragment(socket_, s.dontFragment);
    sent = os::SendTo(socket_, p.data(), p.size(), s.destIp, s.destPort);
    os::SetDontFragment(socket_, dontFragment_);
  }
  e.count = static_cast<uint32_t>(p.size());
  e.peerIp = s.destIp;
  e.peerPort = s.destPort;
  // A failed send is logged as well, with the error in the note.
  if (sent < 0) e.note = "not sent (error " + std::to_string(os::SocketLastError()) + ")";
  camera_.log.Add(std::move(e));
}

}  // namespace sim
