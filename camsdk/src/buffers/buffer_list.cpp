/*
 * Keeps one mutex-guarded vector of addresses with their owner, and wraps the page calls that back
 * SDK buffers. Each list function holds the lock for its own duration only, so a test in one call
 * and a change in the next are not one atomic step. The memory functions do not touch the list;
 * callers keep the two in step.
 */
#include "buffers/buffer_list.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

#include "os/memory.h"

namespace camsdk {

namespace {

struct ListedBuffer {
  void* address;
  BufferMemory memory;
};

struct BufferList {
  std::mutex lock;
  std::vector<ListedBuffer> entries;  // guarded by lock
};

BufferList& List() {
  // Never destroyed (still there for a late detach) and not on the heap, so
  // that unloading the library leaks nothing; the detach empties it.
  alignas(BufferList) static unsigned char storage[sizeof(BufferList)];
  static BufferList* list = new (storage) BufferList;
  return *list;
}

auto Find(std::vector<ListedBuffer>& entries, const void* address) {
  return std::find_if(entries.begin(), entries.end(), [&](const ListedBuffer& e) { return e.address == address; });
}

}  // namespace

bool AddListedBuffer(void* address, BufferMemory memory) {
  BufferList& l = List();
  std::lock_guard<std::mutex> hold(l.lock);
  // The search and the insertion share one hold of the lock, so two threads cannot both list the
  // same address.
  if (!address || Find(l.entries, address) != l.entries.end()) return false;
  l.entries.push_back(ListedBuffer{address, memory});
  return true;
}

bool IsListedBuffer(const void* address) {
  BufferList& l = List();
  std::lock_guard<std::mutex> hold(l.lock);
  return address && Find(l.entries, address) != l.entries.end();
}

bool RemoveListedBuffer(const void* address) {
  BufferList& l = List();
  std::lock_guard<std::mutex> hold(l.lock);
  const auto it = Find(l.entries, address);
  if (!address || it == l.entries.end()) return false;
  l.entries.erase(it);
  return true;
}

size_t ListedBufferCount() {
  BufferList& l = List();
  std::lock_guard<std::mutex> hold(l.lock);
  return l.entries.size();
}

void ReleaseListedBuffers() {
  BufferList& l = List();
  std::lock_guard<std::mutex> hold(l.lock);
  // Caller entries are skipped here and merely dropped from the list below.
  for (const ListedBuffer& e : l.entries)
    if (e.memory == BufferMemory::Sdk) ReleaseBufferMemory(e.address);
  // The swap also gives back the vector's own heap storage, which clear() would keep; the list is
  // never destroyed, so nothing else would free it.
  std::vector<ListedBuffer>().swap(l.entries);
}

void* CommitBufferMemory(size_t bytes) { return os::CommitPages(bytes); }

void* RecommitBufferMemory(void* old, size_t bytes) {
  if (void* at = os::CommitPagesAt(old, bytes)) return at;
  // The old block goes before the second attempt, so after this call old must not be used unless
  // the same address came back.
  ReleaseBufferMemory(old);
  return os::CommitPages(bytes);
}

void ReleaseBufferMemory(void* block) { (void)os::ReleasePages(block); }

}  // namespace camsdk
