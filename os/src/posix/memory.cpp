// Movable memory blocks on the heap. A handle is the address of a small
// block header; locking returns its data pointer, which never moves while
// locked (it may move on GlobalReAlloc, as on Windows).
#include "os/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

namespace os {

namespace {
struct Block {
  uint32_t magic;
  uint32_t locks;
  size_t size;
  unsigned char* data;
};
constexpr uint32_t kBlockMagic = 0x474D454D;  // "GMEM"

Block* ToBlock(Handle h) {
  auto* b = reinterpret_cast<Block*>(h);
  if (!b || b->magic != kBlockMagic) return nullptr;
  return b;
}
}  // namespace

Handle GlobalAlloc(uint32_t flags, size_t bytes) {
  auto* b = static_cast<Block*>(std::malloc(sizeof(Block)));
  if (!b) {
    SetLastError(kErrorNotEnoughMemory);
    return 0;
  }
  b->data = static_cast<unsigned char*>((flags & kMemZeroInit) ? std::calloc(bytes ? bytes : 1, 1)
                                                               : std::malloc(bytes ? bytes : 1));
  if (!b->data) {
    std::free(b);
    SetLastError(kErrorNotEnoughMemory);
    return 0;
  }
  b->magic = kBlockMagic;
  b->locks = 0;
  b->size = bytes;
  return reinterpret_cast<Handle>(b);
}

Handle GlobalReAlloc(Handle block, size_t bytes, uint32_t flags) {
  Block* b = ToBlock(block);
  if (!b) {
    SetLastError(kErrorInvalidHandle);
    return 0;
  }
  auto* p = static_cast<unsigned char*>(std::realloc(b->data, bytes ? bytes : 1));
  if (!p) {
    SetLastError(kErrorNotEnoughMemory);
    return 0;  // the old block stays valid
  }
  if ((flags & kMemZeroInit) && bytes > b->size) std::memset(p + b->size, 0, bytes - b->size);
  b->data = p;
  b->size = bytes;
  return block;
}

void* GlobalLock(Handle block) {
  Block* b = ToBlock(block);
  if (!b) {
    SetLastError(kErrorInvalidHandle);
    return nullptr;
  }
  ++b->locks;
  return b->data;
}

bool GlobalUnlock(Handle block) {
  Block* b = ToBlock(block);
  if (!b || b->locks == 0) return false;
  return --b->locks != 0;
}

size_t GlobalSize(Handle block) {
  Block* b = ToBlock(block);
  return b ? b->size : 0;
}

Handle GlobalFree(Handle block) {
  Block* b = ToBlock(block);
  if (!b) {
    SetLastError(kErrorInvalidHandle);
    return block;
  }
  b->magic = 0;
  std::free(b->data);
  std::free(b);
  return 0;
}

// Page blocks by address with their mapped length (whole pages).
namespace {
struct PageBlocks {
  std::mutex lock;
  std::map<void*, size_t> lengths;  // guarded by lock
};
PageBlocks& Blocks() {
  // Outlives every static destructor, and not on the heap, so that unloading
  // the library leaks nothing (its map is empty once every block is released).
  alignas(PageBlocks) static unsigned char storage[sizeof(PageBlocks)];
  static PageBlocks* blocks = new (storage) PageBlocks;
  return *blocks;
}
size_t WholePages(size_t bytes) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return bytes > SIZE_MAX - page ? 0 : (bytes + page - 1) / page * page;
}
}  // namespace

void* CommitPages(size_t bytes) {
  const size_t length = WholePages(bytes);
  if (length == 0) {
    SetLastError(bytes ? kErrorNotEnoughMemory : kErrorInvalidParameter);
    return nullptr;
  }
  void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) {
    SetLastError(kErrorNotEnoughMemory);
    return nullptr;
  }
  PageBlocks& b = Blocks();
  std::lock_guard<std::mutex> hold(b.lock);
  b.lengths[p] = length;
  return p;
}

void* CommitPagesAt(void* block, size_t bytes) {
  PageBlocks& b = Blocks();
  std::lock_guard<std::mutex> hold(b.lock);
  const auto it = b.lengths.find(block);
  if (it == b.lengths.end() || bytes == 0 || bytes > it->second) {
    SetLastError(it == b.lengths.end() ? kErrorInvalidParameter : kErrorNotEnoughMemory);
    return nullptr;
  }
  return block;
}

bool ReleasePages(void* block) {
  PageBlocks& b = Blocks();
  std::lock_guard<std::mutex> hold(b.lock);
  const auto it = b.lengths.find(block);
  if (it == b.lengths.end()) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  munmap(it->first, it->second);
  b.lengths.erase(it);
  return true;
}

}  // namespace os
