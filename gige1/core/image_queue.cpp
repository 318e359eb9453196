/*
 * Implements the request queues as linked lists under a lock, in two static arrays indexed by
 * camera number. InitImageQueues must run before any queue is used, since it creates the critical
 * sections; push appends at the tail, pop takes from the head, and DestroyImageQueues frees what
 * is left.
 */
#include "image_queue.h"

#include <stdexcept>

namespace gige1 {

namespace {

constinit SbQueue g_buffer[kEntryCount];
constinit SbQueue g_bufferMax[kEntryCount];

}  // namespace

void SbQueue::Init() {
  if (ready_) return;
  os::InitializeCriticalSection(&lock_);
  ready_ = true;
}

void SbQueue::Destroy() {
  if (!ready_) return;
  {
    os::CriticalSectionLock hold(&lock_);
    while (head_) {
      Node* next = head_->next;
      delete head_;
      head_ = next;
    }
    tail_ = nullptr;
  }
  os::DeleteCriticalSection(&lock_);
  ready_ = false;
}

bool SbQueue::push(const BufferEntry& entry) {
  // Allocated before the lock is taken, so a failed allocation leaves the queue untouched.
  Node* node = new Node{entry, nullptr};
  os::CriticalSectionLock hold(&lock_);
  if (tail_)
    tail_->next = node;
  else
    head_ = node;
  tail_ = node;
  return true;
}

bool SbQueue::empty() {
  os::CriticalSectionLock hold(&lock_);
  return head_ == nullptr;
}

BufferEntry SbQueue::front() {
  os::CriticalSectionLock hold(&lock_);
  // An empty queue gives a zeroed entry here, where pop throws.
  return head_ ? head_->entry : BufferEntry{};
}

BufferEntry SbQueue::pop() {
  Node* node = nullptr;
  {
    os::CriticalSectionLock hold(&lock_);
    node = head_;
    if (node) {
      head_ = node->next;
      // Without this the next push would link to a deleted node.
      if (!head_) tail_ = nullptr;
    }
  }
  if (!node) throw std::underflow_error("SB Queue underflow !");
  const BufferEntry entry = node->entry;
  delete node;
  return entry;
}

SbQueue& BufferQueue(const DrvEntry* entry) { return g_buffer[EntryNumber(entry)]; }
SbQueue& BufferQueueMax(const DrvEntry* entry) { return g_bufferMax[EntryNumber(entry)]; }
// Pointer distance from entry 0: the entry must be an element of the table, not a copy.
uint32_t EntryNumber(const DrvEntry* entry) { return static_cast<uint32_t>(entry - &Entry(0)); }

void InitImageQueues() {
  for (uint32_t i = 0; i < kEntryCount; ++i) {
    g_buffer[i].Init();
    g_bufferMax[i].Init();
  }
}

void DestroyImageQueues() {
  for (uint32_t i = 0; i < kEntryCount; ++i) {
    g_buffer[i].Destroy();
    g_bufferMax[i].Destroy();
  }
}

}  // namespace gige1
