// Movable memory blocks (Windows global memory) and page memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/export.h"
#include "os/kernel.h"

namespace os {

constexpr uint32_t kMemMoveable = 0x0002;
constexpr uint32_t kMemZeroInit = 0x0040;

OS_API Handle GlobalAlloc(uint32_t flags, size_t bytes);
// Resizes; growth is zero-filled when kMemZeroInit is given. On failure
// returns 0 and the old block stays valid.
OS_API Handle GlobalReAlloc(Handle block, size_t bytes, uint32_t flags);
OS_API void* GlobalLock(Handle block);
OS_API bool GlobalUnlock(Handle block);
OS_API size_t GlobalSize(Handle block);
OS_API Handle GlobalFree(Handle block);  // 0 on success, as on Windows

// Page memory: read/write pages of the process, zero-filled when first
// committed, owned by whoever committed them until ReleasePages.
// Commits bytes (above 0) of fresh pages; null on failure.
OS_API void* CommitPages(size_t bytes);
// Commits bytes at block, an address CommitPages returned: block when its
// pages (the first size rounded up to whole pages) take bytes, else null with
// the block unchanged. What the block held stays; nothing is cleared.
OS_API void* CommitPagesAt(void* block, size_t bytes);
// Releases a block of CommitPages; false for any other address.
OS_API bool ReleasePages(void* block);

}  // namespace os
