// A small library built like a deliverable: an export list with ordinals, a
// shared data section and an entry point. The platform tests load it.
#include <cstdint>

#include "os/module.h"
#include "os/shm.h"

namespace {
struct ProbeSection {
  uint32_t marker;    // 0x5EC7 in the file image
  uint32_t counter;   // changed by probe_add
  uint32_t attaches;  // process attaches seen
};
OS_SHARED_SECTION(ProbeSection, Section, "osprobe", {0x5EC7, 0, 0})

uint32_t g_localAttach = 0;

void Entry(os::ModuleEvent e) {
  if (e == os::ModuleEvent::ProcessAttach) {
    ++g_localAttach;
    __atomic_add_fetch(&Section()->attaches, 1, __ATOMIC_SEQ_CST);
  }
}
}  // namespace

extern "C" {
__attribute__((visibility("default"))) uint32_t probe_add(uint32_t n) {
  return __atomic_add_fetch(&Section()->counter, n, __ATOMIC_SEQ_CST);
}
__attribute__((visibility("default"))) uint32_t probe_value(int which) {
  switch (which) {
    case 0: return Section()->marker;
    case 1: return Section()->counter;
    case 2: return g_localAttach;
    default: return 0;
  }
}
__attribute__((visibility("default"))) uint32_t probe_attaches() { return Section()->attaches; }
// Not in the export list: must stay invisible.
__attribute__((visibility("default"))) uint32_t probe_hidden() { return 42; }
}

OS_LIBRARY_ENTRY(Entry)
