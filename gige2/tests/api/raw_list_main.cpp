// Second process of the camera-list tests that knows nothing of the library:
// it maps "VX3_GIGE2_DLL" and works on raw byte offsets.
//   check OFFSET SIZE VALUE...  exit 0 when every little-endian value of SIZE
//                               bytes (1, 4 or 8) at OFFSET matches, else the
//                               1-based number of the first mismatch
//   exit                        ends at once (its process id is then free)
//   hold-flag READY MS          sets the discovery-running word, sets the
//                               event READY, waits MS and clears the word
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os/kernel.h"
#include "os/shm.h"
#include "os/time.h"

namespace {

constexpr size_t kDiscoveryRunning = 23289;

unsigned long long Number(const char* text) { return std::strtoull(text, nullptr, 0); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 100;
  if (std::string(argv[1]) == "exit") return 0;
  os::Handle mapping = os::OpenFileMapping("VX3_GIGE2_DLL");
  auto* block = mapping ? static_cast<uint8_t*>(os::MapViewOfFile(mapping)) : nullptr;
  if (!block) return 101;
  const std::string command = argv[1];
  if (command == "check") {
    int item = 0;
    for (int a = 2; a < argc; a += 3) {
      if (a + 2 >= argc) return 102;
      ++item;
      const size_t offset = Number(argv[a]);
      const size_t size = Number(argv[a + 1]);
      unsigned long long actual = 0;
      std::memcpy(&actual, block + offset, size);
      if (actual != Number(argv[a + 2])) {
        std::fprintf(stderr, "offset %zu: 0x%llx, expected %s\n", offset, actual, argv[a + 2]);
        return item;
      }
    }
    return 0;
  }
  if (command == "hold-flag" && argc == 4) {
    os::Handle ready = os::OpenEvent(argv[2]);
    int32_t one = 1, zero = 0;
    std::memcpy(block + kDiscoveryRunning, &one, 4);
    os::SetEvent(ready);
    os::Sleep(static_cast<uint32_t>(Number(argv[3])));
    std::memcpy(block + kDiscoveryRunning, &zero, 4);
    return 0;
  }
  return 100;
}
