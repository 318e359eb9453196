// GVSP streamer of one camera: its own thread and stream socket; blocks of
// leader, payload and trailer to SCDA0:SCP0 (an acquisition's stream, or the
// images that telegrams ask for), a history of recent blocks for
// PACKETRESEND, and the test packet.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os/net.h"
#include "os/netns.h"
#include "sim/faults.h"
#include "sim/pattern.h"

namespace sim {

struct CameraImplState;

// What one block is sent with, read from the registers when it starts.
struct StreamSettings {
  uint32_t destIp = 0;  // net order
  uint16_t destPort = 0;
  uint32_t packetSize = 0;  // SCPS0 low 16 bits: IP datagram size
  bool dontFragment = false;
  uint32_t delayTicks = 0;
  uint64_t tickFrequency = 1;
  uint32_t width = 0, height = 0, pixelFormat = 0, offsetX = 0, offsetY = 0;
  bool extendedIds = false;
  float frameRate = 0;
};

// Images one telegram asks for: sent as blocks, then reported to the camera
// (which sends the transfer-done message) unless cancelled before.
struct ImageJob {
  uint16_t code = 0;    // the request
  uint32_t images = 1;  // blocks to send
  bool repeatBlockId = false;  // the first block carries the previous block's id
  bool live = false;  // the current image: while acquiring, the stream's next frame answers it
  uint32_t peerIp = 0;  // who asked (net order)
  uint16_t peerPort = 0;
  uint64_t generation = 0;  // set by the streamer
  int64_t queuedUs = 0;     // when the streamer got it (ClockUs)
};

class Streamer {
 public:
  explicit Streamer(CameraImplState& camera) : camera_(camera) {}
  ~Streamer();
  // Creates the stream socket on ip (the caller is in the camera's namespace).
  bool Open(uint32_t ip, std::string* error);
  void Start(intptr_t netns);
  void Stop();
  uint16_t SourcePort() const { return port_.load(); }
  void Rebind(uint32_t ip);

  void BeginAcquisition(uint32_t frameLimit);  // 0 = until stopped
  void EndAcquisition();
  bool Acquiring() const { return acquiring_.load(); }
  uint64_t BlocksSent() const { return blocksSent_.load(); }
  void QueueResend(bool extended, uint64_t blockId, uint32_t first, uint32_t last);
  void SetNextBlockId(uint64_t id);
  void SendImages(ImageJob job);
  // Drops queued jobs; a job being sent is not reported.
  void CancelImages();
  // One LFSR test packet of the settings' packet size; from the GVCP thread.
  void SendTestPacket(const StreamSettings& s);

  static uint32_t BytesPerPixel(uint32_t pixelFormat);
  static size_t HeaderSize(bool extended) { return extended ? 20 : 8; }

 private:
  struct History {
    uint64_t blockId = 0;
    uint64_t timestamp = 0;
    StreamSettings settings;
    uint32_t payloadSize = 0;
    uint32_t packetPayload = 0;
    uint32_t packets = 0;  // payload packets
    std::vector<BlockRule> rules;
  };
  struct Resend {
    bool extended;
    uint64_t blockId;
    uint32_t first, last;
  };
  void Run();
  void RunJob(const ImageJob& job);
  // Moves the live requests of jobs_ to answered_ while acquiring, and back
  // to jobs_ once the acquisition ended; under mu_.
  void SortJobsLocked();
  // Reports the requests in answered_ that came before the last packets of
  // the frame just sent as served by it.
  void AnswerWithFrame(uint32_t bytes);
  void SendBlock(const StreamSettings& s, uint64_t blockId, std::vector<BlockRule> rules);
  int64_t lastSendUs_ = 0;  // ClockUs before the latest send (the streamer's thread only)
  void ServeResend(const Resend& r);
  // Serves the resends asked for so far; between the batches of a block, as
  // a camera interleaves them with its stream instead of waiting for the
  // block's end.
  void ServeQueuedResends();
  // Serves resend requests as they come until every packet in withheld has
  // been asked for again (or the stream stops), at most ms.
  void AwaitResend(uint64_t blockId, const std::vector<uint32_t>& withheld, uint32_t ms);
  void SendPackets(const History& h, uint32_t first, uint32_t last, bool resend);
  void SendUnavailable(bool extended, uint64_t blockId, uint32_t packetId, uint32_t ip, uint16_t port);
  uint64_t NextBlockId(bool extended);
  void Flush(size_t count, uint32_t ip, uint16_t port, int64_t delayNs);

  CameraImplState& camera_;
  std::thread thread_;
  intptr_t netns_ = -1;
  std::atomic<uint16_t> port_{0};
  std::atomic<bool> acquiring_{false};
  std::atomic<uint64_t> blocksSent_{0};

  std::mutex mu_;  // guards the fields up to pattern_
  std::condition_variable wake_;
  bool stop_ = false;
  uint32_t framesLeft_ = 0;  // 0 = unlimited
  bool limited_ = false;
  std::deque<Resend> resends_;
  // Packets of the block an AwaitResend rule holds that were asked for again.
  uint64_t awaitedBlock_ = 0;
  std::vector<uint32_t> askedFor_;
  std::deque<ImageJob> jobs_;
  std::deque<ImageJob> answered_;  // live requests waiting for the stream's next frame
  uint64_t jobGeneration_ = 0;
  uint64_t lastBlock_ = 0;  // id of the last block sent
  uint32_t rebindIp_ = 0;
  bool rebind_ = false;

  // The stream socket: sent on by the streamer thread, which alone replaces it
  // (holding socketMu_), and by the GVCP thread's test packet (holding it).
  std::mutex socketMu_;
  os::Socket socket_ = os::kInvalidSocket;
  uint32_t ip_ = 0;
  bool dontFragment_ = false;
  uint64_t nextBlock_ = 1;
  std::vector<History> history_;
  size_t historyNext_ = 0;
  PatternSource pattern_;
  std::vector<uint8_t> scratch_;  // the stamped first payload packet
  // Batch being built: headers (with leader or trailer payload) and slices.
  uint8_t heads_[64][64];
  os::DatagramSlice slices_[64];
  std::chrono::steady_clock::time_point paceStart_;
  uint64_t paced_ = 0;
};

}  // namespace sim
