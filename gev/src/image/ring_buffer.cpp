// The camera's image ring.
#include "image/ring_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "os/kernel.h"
#include "os/time.h"

namespace gev {

namespace {

RingSlot* Slots(const DeviceRecord& rec) { return static_cast<RingSlot*>(rec.ringSlots); }
RingSlot*& ReadPos(DeviceRecord& rec) { return reinterpret_cast<RingSlot*&>(rec.ringRead); }
RingSlot*& WritePos(DeviceRecord& rec) { return reinterpret_cast<RingSlot*&>(rec.ringWrite); }
bool RingReady(DeviceRecord& rec) { return LoadShared(rec.ringReady) != 0; }

bool Acquired(uint32_t wait) { return wait == os::kWaitObject0 || wait == os::kWaitAbandoned0; }

// Takes the ring mutex; false (logged with the system error under the
// operation's name) when it cannot be had within timeoutMs.
bool Lock(DeviceRecord& rec, uint32_t timeoutMs, const char* operation) {
  if (Acquired(os::WaitForSingleObject(rec.ringMutex, timeoutMs))) return true;
  DeviceLogF(rec.cameraNumber, "%s() : ERROR : %d", operation, static_cast<int>(os::GetLastError()));
  return false;
}

void Unlock(DeviceRecord& rec) { os::ReleaseMutex(rec.ringMutex); }

uint32_t Remaining(uint64_t deadline) {
  if (deadline == UINT64_MAX) return os::kInfinite;
  const uint64_t now = os::GetTickCount64();
  return now >= deadline ? 0 : static_cast<uint32_t>(std::min<uint64_t>(deadline - now, os::kInfinite - 1));
}

// With the mutex held and the slot not takeable: waits for event (after
// resetting it) and the mutex again, within the deadline. False (mutex not
// held) when the time ran out.
bool WaitAgain(DeviceRecord& rec, os::Handle event, uint64_t deadline) {
  os::ResetEvent(event);
  Unlock(rec);
  if (os::WaitForSingleObject(event, Remaining(deadline)) != os::kWaitObject0) return false;
  return Acquired(os::WaitForSingleObject(rec.ringMutex, Remaining(deadline)));
}

uint64_t Deadline(uint32_t timeoutMs) {
  return timeoutMs == os::kInfinite ? UINT64_MAX : os::GetTickCount64() + timeoutMs;
}

void FreeSlotMemory(RingSlot* slots, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i) {
    if (slots[i].ownsImage) delete[] slots[i].image;
    delete[] slots[i].packetFlags;
  }
  delete[] slots;
}

}  // namespace

uint16_t AllocRingBuffer(DeviceRecord& rec, uint32_t payloadSize, uint32_t packetPayload) {
  FreeRingBuffer(rec);
  const uint16_t count = rec.bufferCount;
  uint8_t** callers = static_cast<uint8_t**>(rec.callerBuffers);
  // The ring needs one buffer per slot: fewer caller buffers than slots are refused.
  if (count == 0 || count > kMaxRingSlots || (rec.callerBufferCount && rec.callerBufferCount < count))
    return GEV_ERR_MEMORY;
  const uint32_t packets = packetPayload ? (payloadSize + packetPayload - 1) / packetPayload : 0;
  const bool callerMemory = rec.callerBufferCount != 0;
  if (!callerMemory && payloadSize > UINT32_MAX - kSlotMemoryExtra) return GEV_ERR_MEMORY;

  RingSlot* slots = new (std::nothrow) RingSlot[count]();
  if (!slots) return GEV_ERR_MEMORY;
  for (uint16_t i = 0; i < count; ++i) {
    RingSlot& s = slots[i];
    s.next = &slots[(i + 1) % count];
    s.state = kSlotFree;
    s.index = static_cast<uint8_t>(i);
    s.count = count;
    s.packets = packets;
    s.ownsImage = !callerMemory;
    s.image = callerMemory ? callers[i] : new (std::nothrow) uint8_t[payloadSize + kSlotMemoryExtra];
    s.capacity = callerMemory ? payloadSize : payloadSize + kSlotMemoryExtra;
    s.packetFlags = new (std::nothrow) uint8_t[packets + 1]();
    if (!s.image || !s.packetFlags) {
      FreeSlotMemory(slots, count);
      return GEV_ERR_MEMORY;
    }
  }
  rec.ringFilledEvent = os::CreateEvent(true, false, nullptr);
  rec.ringFreeEvent = os::CreateEvent(true, false, nullptr);
  rec.ringMutex = os::CreateMutex(false, nullptr);
  if (!rec.ringFilledEvent || !rec.ringFreeEvent || !rec.ringMutex) {
    for (os::Handle* h : {&rec.ringFilledEvent, &rec.ringFreeEvent, &rec.ringMutex}) CloseHandleField(*h);
    FreeSlotMemory(slots, count);
    return GEV_ERR_MEMORY;
  }
  rec.ringSlots = slots;
  ReadPos(rec) = WritePos(rec) = slots;
  StoreShared(rec.ringReady, 1u);
  return 0;
}

void FreeRingBuffer(DeviceRecord& rec) {
  RingSlot* slots = Slots(rec);
  StoreShared(rec.ringReady, 0u);
  if (!slots) return;
  ReadPos(rec) = WritePos(rec) = nullptr;
  FreeSlotMemory(slots, slots[0].count);
  rec.ringSlots = nullptr;
  for (os::Handle* h : {&rec.ringFreeEvent, &rec.ringFilledEvent, &rec.ringMutex}) CloseHandleField(*h);
}

uint16_t AllocIndexBuffer(DeviceRecord& rec, uint32_t payloadSize, uint32_t packetPayload) {
  FreeIndexBuffer(rec);
  if (packetPayload == 0) return GEV_ERR_MEMORY;
  const uint32_t entries = payloadSize / packetPayload + 1;
  const uint32_t packets = (payloadSize + packetPayload - 1) / packetPayload;
  auto* offsets = new (std::nothrow) uint32_t[entries];
  auto* lengths = new (std::nothrow) uint32_t[entries];
  if (!offsets || !lengths) {
    delete[] offsets;
    delete[] lengths;
    return GEV_ERR_MEMORY;
  }
  for (uint32_t k = 0; k < entries; ++k) {
    // An entry past the last packet (payload a multiple of the packet
    // payload) copies nothing.
    offsets[k] = k < packets ? k * packetPayload : payloadSize;
    lengths[k] = k + 1 < packets ? packetPayload : k + 1 == packets ? payloadSize - k * packetPayload : 0;
  }
  rec.packetOffsets = offsets;
  rec.packetLengths = lengths;
  return 0;
}

void FreeIndexBuffer(DeviceRecord& rec) {
  delete[] static_cast<uint32_t*>(rec.packetOffsets);
  delete[] static_cast<uint32_t*>(rec.packetLengths);
  rec.packetOffsets = nullptr;
  rec.packetLengths = nullptr;
}

namespace {

// The two sides of the ring: what each may take, what it leaves, where its
// position is, which event it waits on and which it sets.
struct Side {
  const char* getName;
  const char* releaseName;
  RingSlot*& (*position)(DeviceRecord&);
  bool (*takeable)(uint8_t state);
  uint8_t taken, released;
  os::Handle DeviceRecord::*waitsOn;
  os::Handle DeviceRecord::*wakes;
};
// A filled slot at the write position means every slot holds an unread
// image: the writer overwrites the oldest. A slot being read is waited for.
// A reader takes only a filled slot: not one being written, nor one that
// another reader took already.
constexpr Side kWriter = {"GetBufferForWrite", "ReleaseWriteBuffer", &WritePos,
                          [](uint8_t st) { return st == kSlotFree || st == kSlotFilled; },
                          kSlotWriting, kSlotFilled, &DeviceRecord::ringFreeEvent, &DeviceRecord::ringFilledEvent};
constexpr Side kReader = {"GetBufferForRead", "ReleaseReadBuffer", &ReadPos,
                          [](uint8_t st) { return st == kSlotFilled; },
                          kSlotReading, kSlotFree, &DeviceRecord::ringFilledEvent, &DeviceRecord::ringFreeEvent};

RingSlot* Take(DeviceRecord& rec, const Side& side, uint32_t timeoutMs) {
  if (!RingReady(rec)) return nullptr;
  const uint64_t deadline = Deadline(timeoutMs);
  if (!Lock(rec, timeoutMs, side.getName)) return nullptr;
  for (;;) {
    RingSlot* slot = side.position(rec);
    if (side.takeable(slot->state)) {
      slot->state = side.taken;
      Unlock(rec);
      return slot;
    }
    if (!WaitAgain(rec, rec.*side.waitsOn, deadline)) return nullptr;
  }
}

// The slot goes to the other side; this side's position moves past it.
void Release(DeviceRecord& rec, const Side& side, RingSlot* slot, uint32_t timeoutMs) {
  if (!RingReady(rec) || !slot) return;
  if (!Lock(rec, timeoutMs, side.releaseName)) return;
  slot->state = side.released;
  side.position(rec) = slot->next;
  Unlock(rec);
  os::SetEvent(rec.*side.wakes);
}

}  // namespace

RingSlot* GetBufferForWrite(DeviceRecord& rec, uint32_t timeoutMs) { return Take(rec, kWriter, timeoutMs); }
void ReleaseWriteBuffer(DeviceRecord& rec, RingSlot* slot, uint32_t timeoutMs) {
  Release(rec, kWriter, slot, timeoutMs);
}
void CancelWriteBuffer(DeviceRecord& rec, RingSlot* slot, uint32_t timeoutMs) {
  if (!RingReady(rec) || !slot) return;
  if (!Lock(rec, timeoutMs, "ReleaseWriteBuffer")) return;
  slot->state = kSlotFree;
  Unlock(rec);
  os::SetEvent(rec.ringFreeEvent);
}
RingSlot* GetBufferForRead(DeviceRecord& rec, uint32_t timeoutMs) { return Take(rec, kReader, timeoutMs); }
void ReleaseReadBuffer(DeviceRecord& rec, RingSlot* slot, uint32_t timeoutMs) {
  Release(rec, kReader, slot, timeoutMs);
}

void HoldReadBuffer(DeviceRecord& rec, RingSlot* slot, uint32_t timeoutMs) {
  if (!RingReady(rec) || !slot) return;
  if (!Lock(rec, timeoutMs, "ReleaseReadBuffer")) return;
  slot->held = true;
  if (ReadPos(rec) == slot) ReadPos(rec) = slot->next;
  Unlock(rec);
}

bool ReturnHeldSlot(DeviceRecord& rec, uint8_t index, uint32_t timeoutMs) {
  if (!RingReady(rec)) return false;
  RingSlot* slots = Slots(rec);
  if (index >= slots[0].count) return false;
  if (!Lock(rec, timeoutMs, "ReleaseReadBuffer")) return false;
  RingSlot& s = slots[index];
  // Only a slot the caller holds goes back, and only once.
  const bool held = s.held;
  if (held) {
    s.held = false;
    s.state = kSlotFree;
  }
  Unlock(rec);
  if (held) os::SetEvent(rec.ringFreeEvent);
  return held;
}

void FreeCallerBuffers(DeviceRecord& rec) {
  std::free(rec.callerBuffers);
  rec.callerBuffers = nullptr;
  rec.callerBufferCount = 0;
}

uint32_t AddCallerBuffer(DeviceRecord& rec, void* buffer) {
  if (!buffer || rec.callerBufferCount >= kMaxRingSlots) return GEV_STATUS_INVALID_PARAMETER;
  void** list = static_cast<void**>(std::realloc(rec.callerBuffers, (rec.callerBufferCount + 1u) * sizeof(void*)));
  if (!list) return GEV_ERR_MEMORY;
  list[rec.callerBufferCount] = buffer;
  rec.callerBuffers = list;
  rec.bufferCount = ++rec.callerBufferCount;
  return 0;
}

}  // namespace gev
