// GVSP frame assembly of a stand-in driver: packets in, whole images out.
// Pure logic, fed by the stream receiver's thread (stream.h), which owns it.
//
// A block is assembled from its leader, payload packets and trailer. When its
// trailer finds packets missing and resend is on, it asks for them again (in
// runs, at most maxResends packets per block) and waits for up to
// resendWaitMs while the next blocks are assembled. Images are handed over in
// block order: a block that waits holds back the blocks behind it until its
// packets came or its wait ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "records.h"

namespace drivers {

struct AssemblySettings {
  uint32_t width = 0, height = 0, pixelFormat = 0;
  uint32_t payloadSize = 0;
  uint32_t packetPayload = 0;
  bool resend = false;
  uint16_t maxResends = 0;
  uint32_t resendWaitMs = 200;
};

struct Frame {
  std::vector<uint8_t> data;  // payloadSize bytes
  ImageInfo info{};
  uint32_t error = 0;  // 0, kErrorCrc (packets missing) or kErrorBadExeFormat (geometry)
  uint16_t resendState = kResendNone;
};

struct ResendRequest {
  bool extended = false;
  uint64_t blockId = 0;
  uint32_t first = 0, last = 0;
};

// Where the assembler's results go.
class AssemblySink {
 public:
  // A buffer of payloadSize bytes for a new block; empty when there is none.
  virtual std::vector<uint8_t> TakeBuffer() = 0;
  virtual void Deliver(Frame&& frame) = 0;
  // Blocks that never arrived (or found no buffer) and their packets.
  virtual void Lost(uint32_t blocks, uint32_t packets) = 0;
  // Sends one PACKETRESEND; false when it could not be sent.
  virtual bool Resend(const ResendRequest& request) = 0;

 protected:
  ~AssemblySink() = default;
};

class FrameAssembler {
 public:
  // Blocks past their trailer that are held back at most (waiting, or behind
  // one that waits); the oldest then goes as it is. With the block being
  // assembled, the assembler holds at most kMaxFinished + 1 buffers.
  static constexpr size_t kMaxFinished = 3;

  FrameAssembler(const AssemblySettings& settings, AssemblySink& sink);
  void Packet(const uint8_t* data, size_t size, uint64_t nowMs);
  // Hands over a block whose resend wait has ended.
  void Tick(uint64_t nowMs);
  // Hands over every block in work (at stop).
  void Flush();
  // Moves the image buffers of the blocks in work into *buffers; they end
  // without being handed over (at stop).
  void ReleaseBuffers(std::vector<std::vector<uint8_t>>* buffers);
  void SetResend(bool on) { settings_.resend = on; }
  uint32_t PacketsPerBlock() const { return packets_; }

 private:
  struct Block {
    bool extended = false;
    bool geometryWrong = false;
    bool waiting = false;    // for packets asked for again, until deadlineMs
    uint32_t outstanding = 0;
    uint32_t requested = 0;  // packets asked for again
    uint64_t deadlineMs = 0;
    std::vector<uint8_t> flags;  // 1..P: 0 missing, 1 received
    Frame frame;
  };
  void Leader(uint64_t id, bool extended, const uint8_t* body, size_t size);
  void Payload(uint64_t id, uint32_t packet, const uint8_t* body, size_t size);
  void Trailer(uint64_t id, uint64_t nowMs);
  // Asks for the missing packets of b; the number asked for.
  uint32_t RequestMissing(Block& b, uint64_t id);
  // Moves the current block behind the finished ones.
  void Finish(bool wait, uint64_t nowMs);
  // Hands over the blocks at the front that are done waiting.
  void Drain(uint64_t nowMs, bool all = false);
  void HandOver(Block& b);
  Block* Find(uint64_t id);

  AssemblySettings settings_;
  AssemblySink& sink_;
  uint32_t packets_ = 0;  // P: payload packets per block
  bool haveCurrent_ = false;
  Block current_;
  std::deque<Block> finished_;  // past their trailer, oldest first
  bool haveExpected_ = false;
  uint64_t expected_ = 0;  // next block id expected
  bool skipping_ = false;  // the current block found no buffer
  uint64_t skipId_ = 0;
};

}  // namespace drivers
