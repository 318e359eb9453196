// The image ring of an acquiring camera: a circle of slots that one receive
// thread fills (GetBufferForWrite, ReleaseWriteBuffer) while readers take the
// finished images out (GetBufferForRead, ReleaseReadBuffer), and the packet
// tables that say where each packet of a block goes.
//
// The record's ringMutex guards the positions (ringRead, ringWrite) and the
// slot states; ringFilledEvent wakes readers when a slot was filled,
// ringFreeEvent the writer when one was freed (both manual reset, reset by
// the side about to wait). Slot contents belong to whoever holds the slot
// (writing or reading). Slots are used in circle order; a writer that finds
// the slot at its position filled (the ring is full) overwrites that oldest
// image, one that finds it being read waits. All of it belongs to the
// process that started the acquisition.
#pragma once

#include <cstdint>

#include "device/device_table.h"
#include "gev/olktessel.h"

namespace gev {

enum SlotState : uint8_t { kSlotFree = 0, kSlotWriting = 1, kSlotFilled = 2, kSlotReading = 3 };

constexpr uint16_t kMaxRingSlots = 256;     // slot indexes are bytes
constexpr uint32_t kSlotMemoryExtra = 4096;  // library slot memory beyond the payload

struct RingSlot {
  RingSlot* next;          // the last slot's next is the first
  uint8_t* image;          // where the block's payload is assembled
  ImageInfo info;          // from the leader; copied out whole
  uint16_t status;         // 0, GEV_ERR_INCOMPLETE or GEV_ERR_GEOMETRY
  uint8_t state;           // SlotState
  uint8_t index;           // 0..count-1
  uint8_t* packetFlags;    // packets + 1 bytes: 0 missing, 1 received, 2 requested again
  uint32_t requested;      // packets asked for again (PACKETRESEND)
  uint32_t received;       // packets that came after being asked for
  uint16_t requestCount;   // packets asked for so far in this block
  // Set at allocation:
  uint16_t count;          // slots in the ring
  uint32_t capacity;       // bytes at image
  uint32_t packets;        // packets per block (packetFlags holds packets + 1)
  bool ownsImage;          // image is library memory (else a caller buffer)
  bool held;               // reading, kept by the caller until ReturnHeldSlot
};

// Allocates the ring for the record's bufferCount slots, with the caller
// buffers when registered (then one per slot is needed) or library memory of
// payloadSize + kSlotMemoryExtra bytes per slot; frees an old ring first.
// 0, or GEV_ERR_MEMORY with nothing allocated.
uint16_t AllocRingBuffer(DeviceRecord& rec, uint32_t payloadSize, uint32_t packetPayload);
// Frees the ring (never the caller buffers).
void FreeRingBuffer(DeviceRecord& rec);

// Packet tables (packetOffsets, packetLengths: u32 each) with
// floor(payloadSize / packetPayload) + 1 entries: where packet k (1..P)
// goes, at entry k - 1. 0 or GEV_ERR_MEMORY.
uint16_t AllocIndexBuffer(DeviceRecord& rec, uint32_t payloadSize, uint32_t packetPayload);
void FreeIndexBuffer(DeviceRecord& rec);
inline const uint32_t* PacketOffsets(const DeviceRecord& rec) { return static_cast<const uint32_t*>(rec.packetOffsets); }
inline const uint32_t* PacketLengths(const DeviceRecord& rec) { return static_cast<const uint32_t*>(rec.packetLengths); }

// Writer side. The slot to write (state writing), or null when the ring is
// not allocated or none came free within timeoutMs. The write position moves
// when the slot is handed over.
RingSlot* GetBufferForWrite(DeviceRecord& rec, uint32_t timeoutMs);
// Hands a written slot to the readers (filled); the write position moves on.
void ReleaseWriteBuffer(DeviceRecord& rec, RingSlot* slot, uint32_t timeoutMs);

// Gives a slot taken for writing back unwritten (free); the write position
// stays, so the writer takes it again next.
void CancelWriteBuffer(DeviceRecord& rec, RingSlot* slot, uint32_t timeoutMs);

// Reader side. The next filled slot (state reading), or null when the ring
// is not allocated, none was filled within timeoutMs, or giveUp (an event,
// when given) was set while the reader waited.
RingSlot* GetBufferForRead(DeviceRecord& rec, uint32_t timeoutMs, os::Handle giveUp = os::kNoHandle);
// Gives a read slot back (free); the read position moves past it.
void ReleaseReadBuffer(DeviceRecord& rec, RingSlot* slot, uint32_t timeoutMs);

// A slot that the caller keeps after GetBufferForRead (GEVGetImageRingBuffer):
// the read position moves past it while it stays reading, so that the writer
// leaves it alone until ReturnHeldSlot.
void HoldReadBuffer(DeviceRecord& rec, RingSlot* slot, uint32_t timeoutMs);
// Gives back the held slot of that index; false when no slot of that index
// is held.
bool ReturnHeldSlot(DeviceRecord& rec, uint8_t index, uint32_t timeoutMs);

// Frees the list of caller buffers (std::malloc'ed; the buffers themselves
// belong to the caller) and clears it.
void FreeCallerBuffers(DeviceRecord& rec);
// Appends a caller buffer and sets the slot count to the number of buffers:
// 0, GEV_STATUS_INVALID_PARAMETER (no buffer, or kMaxRingSlots already) or
// GEV_ERR_MEMORY.
uint32_t AddCallerBuffer(DeviceRecord& rec, void* buffer);

}  // namespace gev
