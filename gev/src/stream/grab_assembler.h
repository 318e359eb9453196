// Frame assembly of the receive thread ThreadGrab (and its maker form
// ThreadGrab_OLK): GVSP packets in, image ring slots out. The receive loop
// (grab_thread.cpp) hands it every datagram from the camera and tells it of
// quiet waits; this class keeps the thread's state between them.
//
// Block flow: a leader takes a write slot (the current slot); payload
// packets land at their place through the packet tables, received straight
// there when they come in order (the assembler is the receiver's
// placement), else copied; at the trailer a complete block is handed to the
// readers, an incomplete one (packet resend on) asks for its missing
// packets in runs and waits as the previous slot until they arrive, the
// next leader or trailer comes, or a wait stays quiet. Frames, missing frames and missing packets are counted
// in the record (imageCount, imageErrorCount, resendCount).
//
// Owned by the receive thread; nothing here takes a lock but the ring's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "device/device_table.h"
#include "image/ring_buffer.h"
#include "stream/stream_channel.h"
#include "stream/stream_receiver.h"
#include "wire/stream_wire.h"

namespace gev {

// Sends one PACKETRESEND for packets first..last of a block: 0 when sent.
using ResendSender = uint32_t (*)(DeviceRecord& rec, uint64_t blockId, uint32_t first, uint32_t last,
                                  void* context);

// Time a leader waits for a free ring slot.
constexpr uint32_t kWriteSlotWaitMs = 40;

// What a receive thread takes from the record at its start.
struct GrabSetup {
  uint32_t packets = 0;     // P: packets per block
  uint32_t frameLimit = 0;  // 0 = continuous
  const uint32_t* offsets = nullptr;  // packet tables
  const uint32_t* lengths = nullptr;
  uint32_t overhead = 0;    // packet overhead the packet payload assumed (0 = not known)
};
// Reads it, and resets the record's block-id width (not yet known).
GrabSetup BeginGrab(DeviceRecord& rec);

// The packet overhead (kStreamOverheadV1 or V2) from which the start derived
// the camera's packet payload; process-local, 0 = not known. The receive
// threads correct the packet payload by the header form of the first packet.
void SetAssumedOverhead(uint8_t camera, uint32_t overhead);
uint32_t AssumedOverhead(uint8_t camera);
// Packets per block: payloadSize / packetPayload rounded up (0 without a packet payload).
inline uint32_t PacketsPerBlock(uint32_t payloadSize, uint32_t packetPayload) {
  return packetPayload ? static_cast<uint32_t>((uint64_t{payloadSize} + packetPayload - 1) / packetPayload) : 0;
}

// Leader steps every receive thread shares: the slot for the block (the
// prepared one, else a write slot within kWriteSlotWaitMs); without one the
// block is counted lost (frames, missing frames, P missing packets) with the
// warning, and the result is null. The slot is filled from the leader: its
// status, image information (outstanding = packets), packet flags (all
// missing), resend counters 0, the timestamp check against *lastTimestamp,
// and the geometry check against the acquisition (GEV_ERR_GEOMETRY, the slot
// then takes the acquisition's).
RingSlot* TakeLeaderSlot(DeviceRecord& rec, RingSlot* prepared, const gvsp::Packet& leader, uint32_t packets,
                         uint64_t* lastTimestamp);
// A datagram's GVSP header; false for one too short to be a packet. Every
// packet is read in its own header form. The first packet fixes the
// block-id width the record reports (and PACKETRESEND uses), and its form
// the packet overhead: a camera whose form differs from what the start
// assumed carries more or fewer image bytes per packet than the record's
// packet payload, which is then corrected with the packet tables (when the
// ring's packet flags hold the new count).
bool ReadStreamPacket(DeviceRecord& rec, GrabSetup& setup, const uint8_t* data, size_t size, gvsp::Packet* packet);
// Hands a packet to the handler of its format; other formats are ignored.
template <class A>
void DispatchPacket(A& a, const gvsp::Packet& p, void (A::*leader)(const gvsp::Packet&),
                    void (A::*payload)(const gvsp::Packet&), void (A::*trailer)(const gvsp::Packet&)) {
  if (p.format == gvsp::kLeader) (a.*leader)(p);
  else if (p.format == gvsp::kPayload) (a.*payload)(p);
  else if (p.format == gvsp::kTrailer) (a.*trailer)(p);
}
// A payload packet's number as the receive threads read it: the magnitude
// of the id taken as a signed 32-bit value.
uint32_t PacketNumber(uint32_t raw);

class GrabAssembler : public Placement {
 public:
  // Reads the acquisition from the record (payload size, packet payload,
  // frame limit); resets the record's block-id width.
  GrabAssembler(DeviceRecord& rec, GrabVariant variant, ResendSender sender, void* senderContext);
  ~GrabAssembler();  // hands over what it still holds (Finish)
  GrabAssembler(const GrabAssembler&) = delete;
  GrabAssembler& operator=(const GrabAssembler&) = delete;

  // One datagram from the camera; payload: where its bytes after the header
  // are, when not behind the header (received at their place).
  void OnDatagram(const uint8_t* data, size_t size, const uint8_t* payload = nullptr);
  // Placement: the current block's next packets from the expected one on,
  // each at its place in the slot (packets received already are left out).
  size_t Plan(DatagramPlace* places, size_t max) override;
  bool Fits(size_t i, const uint8_t* datagram, size_t length) const override;
  // A wait for the socket ended without data (waitResult: 0 quiet, negative
  // failed). Hands over both slots.
  void OnQuiet();
  // Before each wait: the maker's trace of a previous slot still missing
  // packets (waitResult of the last wait).
  void BeforeWait(int lastWaitResult);

  bool HasCurrent() const { return current_ != nullptr; }
  // The packet-number warning was given in this block.
  bool OversizeLatched() const { return oversize_; }
  // The frame limit was reached and the block that reached it is done.
  bool Leave() const { return leave_ && previous_ == nullptr; }
  // Hands over the current and the previous slot (an incomplete one marked
  // GEV_ERR_INCOMPLETE).
  void Finish();

  uint32_t PacketsPerBlock() const { return g_.packets; }

  struct Lines;  // grab_assembler.cpp

 private:
  void Leader(const gvsp::Packet& p);
  void Payload(const gvsp::Packet& p);
  void Trailer(const gvsp::Packet& p);
  // Copies packet k into slot (unless it was received there); counts it
  // unless it came already or short.
  void Store(RingSlot& slot, uint32_t k, const gvsp::Packet& p);
  void RequestGap(uint32_t first, uint32_t last);
  bool SendResend(uint64_t blockId, uint32_t first, uint32_t last);
  void RequestRuns(RingSlot& slot);
  void HandOver(RingSlot*& slot);
  void ResendLine(const char* format, const RingSlot& slot) const;
  uint32_t Outstanding(const RingSlot& slot) const { return slot.info.outstanding; }

  DeviceRecord& rec_;
  const Lines& lines_;
  ResendSender sender_;
  void* senderContext_;
  GrabSetup g_;

  RingSlot* current_ = nullptr;   // being written
  RingSlot* previous_ = nullptr;  // trailer seen, waiting for resent packets
  uint64_t currentBlock_ = 0;
  uint64_t expectedBlock_ = 0;    // 0 = none yet
  uint32_t expectedPacket_ = 1;
  uint64_t lastTimestamp_ = 0;
  bool extended_ = false;  // header form of the current block's leader
  uint32_t planFirst_ = 0;  // packet planned for the batch's first datagram
  size_t planned_ = 0;      // datagrams planned
  bool skip_ = false;      // no slot for this block: its payload and trailer are ignored
  bool oversize_ = false;  // packet-number warning given in this block
  bool leave_ = false;     // frame limit reached
};

}  // namespace gev
