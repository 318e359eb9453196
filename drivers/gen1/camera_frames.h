// One camera registered with the Gen1 stand-in: its frame buffers, the block
// being assembled into one of them, the images waiting to be given back, and
// the events it raises. Pure logic apart from raising the events; the device
// (device.cpp) serialises every call with its lock, from the requests'
// threads and the receive thread.
//
// A block goes into the next frame after the last one used that is not held
// (an image not given back); when all are held the block is dropped and
// FailedDrv raised. The frame of a block whose trailer found packets missing
// stays open for its packets until a newer leader or a cancel.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "os/gen1_driver_records.h"
#include "os/kernel.h"

namespace drivers::gen1 {

namespace rec = os::gen1_driver;

// Stream faults of one block, taken at its leader.
struct BlockFaults {
  std::vector<uint32_t> dropPackets;
  bool dropLeader = false;
  bool dropTrailer = false;
  uint32_t falseAlarm = 0;  // packet id reported missing in a whole image; 0 none
};

class CameraFrames {
 public:
  // Allocates the frames; false when memory ran out.
  bool Allocate(uint32_t frames, uint32_t frameSize);
  void SetEvents(const os::Handle events[rec::kEventSlots]);
  // Raises every event but those whose bit is set in silent.
  void RaiseAll(uint32_t silent = 0) const;
  uint64_t FrameAddress(uint32_t index) const;

  // One GVSP datagram from the camera; faults() gives a new block's faults.
  template <class FaultSource>
  void Packet(const uint8_t* data, size_t size, FaultSource&& faults) {
    ParsedPacket p;
    if (!Parse(data, size, &p)) return;
    if (p.format == kLeader && !SameBlock(p.blockId)) {
      blockFaults_ = faults();
      faultsFor_ = p.blockId;
      haveFaultsFor_ = true;
    }
    Take(p);
  }

  // The next image waiting to be given back, else the open block; false when
  // there is neither.
  bool Info(rec::ImageInfoRecord* info) const;
  bool Pop(uint32_t infoId);
  bool Summary(rec::LostSummary* summary) const;
  // The packet map first..last of the summary, at most size bytes; the bytes written.
  uint32_t Map(uint8_t* map, uint32_t size) const;
  void Cancel();
  uint16_t CurrentBlockId() const { return static_cast<uint16_t>(lastLeader_); }
  uint32_t maxSpeedPercent = 0;

 private:
  enum Format : uint8_t { kLeader = 1, kTrailer = 2, kPayload = 3 };
  struct ParsedPacket {
    uint8_t format = 0;
    uint64_t blockId = 0;
    uint32_t packetId = 0;
    const uint8_t* body = nullptr;
    size_t bodySize = 0;
  };
  struct Frame {
    std::unique_ptr<uint8_t[]> data;
    bool held = false;  // an image in it waits to be given back
    rec::ImageInfoRecord info{};
  };
  // The block being filled (or waiting for its missing packets).
  struct Block {
    bool active = false;
    bool trailerSeen = false;
    uint64_t id = 0;
    uint32_t frame = 0;
    uint32_t imageSize = 0;
    uint32_t packets = 0;        // payload packets; 0 until the packet payload is known
    std::vector<uint8_t> received;  // by packet id - 1
    uint32_t outstanding = 0;
    uint32_t falseAlarm = 0;
  };

  static bool Parse(const uint8_t* data, size_t size, ParsedPacket* p);
  bool SameBlock(uint64_t id) const { return haveFaultsFor_ && faultsFor_ == id; }
  void Take(const ParsedPacket& p);
  void Leader(const ParsedPacket& p);
  void Payload(const ParsedPacket& p);
  void Trailer();
  // Sets the packet count once the packet payload is known.
  void LearnPackets(uint32_t payload);
  void CompleteBlock();
  void Raise(rec::EventSlot slot) const;

  std::vector<Frame> frames_;
  uint32_t frameSize_ = 0;
  // Bytes per payload packet, from the first payload packet of the camera;
  // a longer one replaces it for later blocks.
  uint32_t packetPayload_ = 0;
  os::Handle events_[rec::kEventSlots] = {};
  Block block_;
  uint32_t lastFrame_ = 0xFFFFFFFFu;
  uint64_t lastLeader_ = 0;
  uint64_t failedBlock_ = 0;  // block whose leader was missed, reported once
  bool haveFailed_ = false;
  uint32_t nextInfoId_ = 1;
  std::deque<uint32_t> ready_;  // frames with an image waiting, oldest first
  uint32_t falseAlarmId_ = 0;   // of the last whole image, when a fault reported it lost
  uint64_t falseAlarmBlock_ = 0;
  BlockFaults blockFaults_;
  uint64_t faultsFor_ = 0;
  bool haveFaultsFor_ = false;
};

}  // namespace drivers::gen1
