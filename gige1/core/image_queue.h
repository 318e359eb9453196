// The image requests of a camera: BufferEntry, the library's copy of one
// request, and SbQueue, the first-in-first-out list that holds the copies.
// Every device entry owns two queues: the buffer queue, served by the image
// wait thread, and Buffer_queue_Max, served in maximum-speed mode.
//
// Each queue has its own critical section; the callers' threads push and
// the camera's threads take. The queues live as long as the library's
// state: set up at process attach, emptied and taken down at its detach
// (not at process exit, while threads may still use them).
#pragma once

#include <cstdint>

#include "drv_entry.h"
#include "os/kernel.h"

namespace gige1 {

#pragma pack(push, 1)
struct BufferEntry {
  os::Handle event;    // the caller's, set when the request ends
  uint32_t segment;
  uint32_t first;      // 0: the next live image
  uint32_t last;
  uint32_t mode;       // low 8 bits of the caller's
  void* buffer;        // the caller's
  uint32_t size;       // of the buffer; then of the image delivered, 0 on failure
  uint32_t* status;    // the caller's
};
#pragma pack(pop)

class SbQueue {
 public:
  constexpr SbQueue() = default;
  SbQueue(const SbQueue&) = delete;
  SbQueue& operator=(const SbQueue&) = delete;

  void Init();
  void Destroy();  // frees every node
  bool push(const BufferEntry& entry);
  bool empty();
  BufferEntry front();  // the caller tests empty first
  // Throws std::underflow_error("SB Queue underflow !") on an empty queue.
  BufferEntry pop();

 private:
  struct Node {
    BufferEntry entry;
    Node* next;
  };
  os::CriticalSection lock_ = {};
  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  bool ready_ = false;
};

SbQueue& BufferQueue(const DrvEntry* entry);
SbQueue& BufferQueueMax(const DrvEntry* entry);
// The camera number of an entry of DrvEntryList.
uint32_t EntryNumber(const DrvEntry* entry);

void InitImageQueues();
void DestroyImageQueues();

}  // namespace gige1
