// The process-wide buffer list: every buffer memory address the SDK has
// handed out, its own page memory or a caller's, each at most once. A buffer
// number refers to live memory only while its address is listed.
//
// Filled and emptied by the buffer functions on the application's thread;
// the last close and process detach release what is left, the SDK's memory
// only (caller memory is never released by the SDK).
#pragma once

#include <cstddef>

namespace camsdk {

enum class BufferMemory { Sdk, Caller };

// false when address is listed already (or null).
[[nodiscard]] bool AddListedBuffer(void* address, BufferMemory memory);
bool IsListedBuffer(const void* address);
// false when address is not listed.
bool RemoveListedBuffer(const void* address);
size_t ListedBufferCount();
// Releases the SDK's memory of every listed address and empties the list.
void ReleaseListedBuffers();

// Page memory for an SDK buffer, and its release.
void* CommitBufferMemory(size_t bytes);
// At the block's old address when its pages take bytes, else anywhere after
// releasing the old block; null on failure (the old block is released then).
void* RecommitBufferMemory(void* old, size_t bytes);
void ReleaseBufferMemory(void* block);

}  // namespace camsdk
