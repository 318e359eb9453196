// Tests of the image modules without the library around them: a record of
// their own (as an open slot would have it), the lines its modules log, and
// a receiver's side of the ring.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/device_table.h"
#include "image/ring_buffer.h"
#include "os/kernel.h"
#include "os/memory.h"
#include "sim/pattern.h"

namespace imagetest {

// Lines the modules logged (log_capture.cpp stands in for the library's log).
std::vector<std::string> Lines();
void ClearLines();
bool Logged(const std::string& line);

// A record as an open slot has it: locks, channel defaults, image memory.
class Record {
 public:
  explicit Record(uint32_t payloadSize, uint8_t camera = 3) : rec_(std::make_unique<gev::DeviceRecord>()) {
    gev::DeviceRecord& r = *rec_;
    r.cameraNumber = camera;
    r.bufferCount = 4;
    r.scTimeoutTrans = 200;
    r.scTimeoutImg = 300;
    r.scPckResend = 1000;
    r.payloadSize = r.imageSize = payloadSize;
    os::InitializeCriticalSection(&r.imageLock);
    os::InitializeCriticalSection(&r.commandLock);
    r.locksReady = 1;
    r.imageMemoryHandle = os::GlobalAlloc(os::kMemMoveable | os::kMemZeroInit, payloadSize + 65536);
    r.imageMemory = os::GlobalLock(r.imageMemoryHandle);
    r.imageMemorySize = payloadSize;
    ClearLines();
  }
  ~Record() {
    gev::DeviceRecord& r = *rec_;
    gev::FreeRingBuffer(r);
    gev::FreeIndexBuffer(r);
    gev::FreeCallerBuffers(r);
    gev::CloseHandleField(r.driverHandle);
    os::GlobalUnlock(r.imageMemoryHandle);
    os::GlobalFree(r.imageMemoryHandle);
    os::DeleteCriticalSection(&r.imageLock);
    os::DeleteCriticalSection(&r.commandLock);
  }
  gev::DeviceRecord& operator*() { return *rec_; }
  gev::DeviceRecord* operator->() { return rec_.get(); }
  uint8_t* Memory() { return static_cast<uint8_t*>(rec_->imageMemory); }

 private:
  std::unique_ptr<gev::DeviceRecord> rec_;  // big and zeroed, as in the shared table
};

// The receiver's side: one image of block id with the camera's pattern.
inline bool WriteImage(gev::DeviceRecord& rec, uint64_t block, uint16_t status = 0, uint32_t waitMs = 40) {
  gev::RingSlot* s = gev::GetBufferForWrite(rec, waitMs);
  if (!s) return false;
  sim::FillPattern(block, s->image, rec.payloadSize);
  s->info = gev::ImageInfo{};
  s->info.blockId = block;
  s->info.pixelFormat = 0x01100007;  // Mono16
  s->status = status;
  gev::ReleaseWriteBuffer(rec, s, waitMs);
  return true;
}

}  // namespace imagetest
