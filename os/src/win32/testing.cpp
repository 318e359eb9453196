// The isolation check of test binaries on Windows. The adapter table must
// hold only the test's own interfaces; under Wine the Linux side is checked
// too: this process's network namespace must list only loopback and the
// veth pairs tests make ("olk...").
#include "os/testing.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "internal.h"
#include "os/net.h"

namespace os {

using namespace detail;

namespace {

bool OwnInterface(const std::string& name) { return name == "lo" || name.rfind("olk", 0) == 0; }

bool UnderWine() {
  HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The Linux interface list of this process, read through Wine's view of the
// Linux file system; false when it cannot be read.
bool ReadLinuxInterfaces(std::vector<std::string>* names) {
  for (const char* path : {"Z:\\proc\\self\\net\\dev", "\\\\?\\unix\\proc\\self\\net\\dev"}) {
    HANDLE f = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) continue;
    std::string text;
    char buf[4096];
    DWORD n = 0;
    while (::ReadFile(f, buf, sizeof buf, &n, nullptr) && n > 0) text.append(buf, n);
    ::CloseHandle(f);
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string name = line.substr(0, colon);
      name.erase(0, name.find_first_not_of(' '));
      names->push_back(name);
    }
    return !names->empty();
  }
  return false;
}

}  // namespace

void* LoadedLibrarySection(const char* libraryName, size_t size) {
  HMODULE module = ::GetModuleHandleA((std::string(libraryName) + ".dll").c_str());
  if (!module) return nullptr;
  auto* base = reinterpret_cast<uint8_t*>(module);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section)
    if ((section->Characteristics & IMAGE_SCN_MEM_SHARED) && section->Misc.VirtualSize >= size)
      return base + section->VirtualAddress;
  return nullptr;
}

std::string TestIsolationProblem() {
  if (UnderWine()) {
    std::vector<std::string> names;
    if (!ReadLinuxInterfaces(&names)) return "cannot list the network interfaces";
    for (const auto& n : names)
      if (!OwnInterface(n)) return "network interface " + n + " is not one of the test's own";
  }
  // What Windows programs see: every network card must be a test's own
  // (under Wine the table comes from the wine server's namespace).
  std::vector<Adapter> adapters;
  if (!GetAdapters(&adapters)) return "cannot read the adapter table";
  for (const auto& a : adapters)
    if (!OwnInterface(a.friendlyName) && !OwnInterface(a.description))
      return "network adapter " + (a.friendlyName.empty() ? a.description : a.friendlyName) +
             " is not one of the test's own";
  if (Env("OLK_SYSTEM_ROOT").empty()) return "OLK_SYSTEM_ROOT is not set";
  if (Env("OLK_OBJECT_PREFIX").empty()) return "OLK_OBJECT_PREFIX is not set";
  return std::string();
}

}  // namespace os
