// Movable memory blocks and page memory: the system's own functions.
#include "os/memory.h"

#include "internal.h"

namespace os {

using namespace detail;

// Passes handles and flags straight to the system's global heap and virtual memory calls, which
// works only while the flag values match the system's, as checked here.
static_assert(kMemMoveable == GMEM_MOVEABLE && kMemZeroInit == GMEM_ZEROINIT);

namespace {
HGLOBAL G(Handle h) { return reinterpret_cast<HGLOBAL>(h); }
}  // namespace

Handle GlobalAlloc(uint32_t flags, size_t bytes) { return FromH(::GlobalAlloc(flags, bytes)); }
// On failure the result is 0 and the old block stays valid, so keep the old handle until this
// succeeds.
Handle GlobalReAlloc(Handle block, size_t bytes, uint32_t flags) {
  return FromH(::GlobalReAlloc(G(block), bytes, flags));
}
void* GlobalLock(Handle block) { return ::GlobalLock(G(block)); }
// Also false when the last lock is released, not only on failure.
bool GlobalUnlock(Handle block) { return ::GlobalUnlock(G(block)) != 0; }
size_t GlobalSize(Handle block) { return ::GlobalSize(G(block)); }
// Returns 0 on success and the block itself on failure.
Handle GlobalFree(Handle block) { return FromH(::GlobalFree(G(block))); }

void* CommitPages(size_t bytes) {
  return bytes ? ::VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE) : nullptr;
}
// Committing inside the block's reservation succeeds; beyond it fails.
void* CommitPagesAt(void* block, size_t bytes) {
  return block && bytes ? ::VirtualAlloc(block, bytes, MEM_COMMIT, PAGE_READWRITE) : nullptr;
}
// MEM_RELEASE requires size 0 and the reservation's base address.
bool ReleasePages(void* block) { return block && ::VirtualFree(block, 0, MEM_RELEASE) != 0; }

}  // namespace os
