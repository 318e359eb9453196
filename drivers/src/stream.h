// The stream of one open of a stand-in driver: its socket on the bound
// adapter, the receive thread that feeds the frame assembler, the images
// waiting for readers, the readers waiting for images, and the statistics.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "frame_assembler.h"
#include "os/devdriver.h"
#include "os/net.h"
#include "records.h"

namespace drivers {

// A request the driver keeps, with the sequence number of its log entry.
struct HeldRequest {
  std::shared_ptr<os::driver::Request> request;
  uint32_t sequence = 0;
  uint64_t deadlineMs = 0;
};

// Completes the request and records the outcome in the log (no-op when it
// had ended already, e.g. cancelled).
void CompleteLogged(const HeldRequest& held, uint32_t error, uint32_t bytes);

class Stream : private AssemblySink {
 public:
  Stream() = default;
  ~Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // Starts receiving on adapterIp (net) as the record says; a running stream
  // is stopped first. A Windows error, 0 when started.
  uint32_t Start(const StartRecord& record, uint32_t adapterIp);
  // Stops the thread and closes the socket; waiting readers end aborted.
  // Statistics and the last image information stay until the next start.
  void Stop();
  bool Running() const;

  // A read of an image into request's output: completed now (an image is
  // waiting, or an error) or later by the receive thread.
  void Read(HeldRequest held);
  // Forgets a cancelled read; false when it was not one of this stream's.
  bool Forget(const os::driver::Request* request);

  void SetResend(bool on);
  StatisticsRecord Statistics() const;
  ImageInfoRecord LastImage() const;

 private:
  // Frames waiting for readers at most; older ones are overwritten.
  static constexpr size_t kQueueDepth = 4;
  static constexpr uint32_t kMaxPayload = 256u << 20;

  // Tops the pool up to the buffers a run needs, all of payloadSize bytes
  // (buffers of another size are dropped); false when memory ran out.
  static bool FillPool(std::vector<std::vector<uint8_t>>* pool, uint32_t payloadSize);
  void Run();
  void ExpireReads(uint64_t nowMs);
  // Copies the image to the reader and gives its buffer back; lock held.
  void HandToReader(const HeldRequest& held, Frame& frame);
  std::vector<uint8_t> TakeBuffer() override;
  void Deliver(Frame&& frame) override;
  void Lost(uint32_t blocks, uint32_t packets) override;
  bool Resend(const ResendRequest& request) override;

  // Set at start, read by the thread and the callers.
  StartRecord record_{};
  // Owned by the receive thread while it runs.
  os::Socket socket_ = os::kInvalidSocket;
  std::unique_ptr<FrameAssembler> assembler_;
  uint16_t requestId_ = 1;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> resend_{false};
  std::atomic<bool> resendChanged_{false};

  mutable std::mutex lock_;  // guards the members below
  bool running_ = false;
  std::deque<Frame> queue_;                // images no reader took yet, oldest first
  std::vector<std::vector<uint8_t>> free_; // image buffers not in use
  std::deque<HeldRequest> readers_;        // reads waiting for an image, oldest first
  StatisticsRecord stats_{};
  ImageInfoRecord last_{};
};

}  // namespace drivers
