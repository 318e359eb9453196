// The isolation check of test binaries.
#include "os/testing.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "os/shm.h"

namespace os {

void* LoadedLibrarySection(const char* libraryName, size_t size) {
  return AttachSharedSection(libraryName, size, nullptr);
}

std::string TestIsolationProblem() {
  struct stat self {}, init {};
  if (stat("/proc/self/ns/net", &self) != 0) return "cannot read this process's network namespace";
  if (stat("/proc/1/ns/net", &init) == 0 && self.st_ino == init.st_ino)
    return "this process runs in the machine's own network namespace";
  // Only loopback and the veth pairs tests make (named "olk...") may exist.
  // /proc/self/net follows the reader's namespace (/sys/class/net does not).
  std::ifstream dev("/proc/self/net/dev");
  if (!dev) return "cannot list the network interfaces";
  std::string line, foreign;
  while (std::getline(dev, line)) {
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string n = line.substr(0, colon);
    n.erase(0, n.find_first_not_of(' '));
    if (n == "lo" || n.rfind("olk", 0) == 0) continue;
    foreign = n;
    break;
  }
  if (!foreign.empty()) return "network interface " + foreign + " is not one of the test's own";
  const char* root = std::getenv("OLK_SYSTEM_ROOT");
  const char* prefix = std::getenv("OLK_OBJECT_PREFIX");
  if (!root || !*root) return "OLK_SYSTEM_ROOT is not set";
  if (!prefix || !*prefix) return "OLK_OBJECT_PREFIX is not set";
  return std::string();
}

}  // namespace os
