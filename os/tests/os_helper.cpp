// Second process of the platform tests. Usage: os_helper COMMAND ARGS...
//   event-set NAME                 open the named event and set it
//   mutex-hold NAME READY          take the named mutex, set event READY, sleep
//   mutex-exit NAME READY          take the named mutex, set READY, exit holding it
//   map-write NAME VALUE           write VALUE at offset 0 of the named mapping
//   map-hold NAME VALUE READY      create the mapping, write VALUE, set READY, sleep
//   probe-add N                    load osprobe, add N to its shared counter
//   probe-read                     print the probe's counter and attach count
//   reg-set-dword ROOT KEY NAME V  write a REG_DWORD (ROOT: HKLM or HKCU)
//   reg-set-string ROOT KEY NAME V write a REG_SZ
//   reg-get-string ROOT KEY NAME   print a REG_SZ
//   file-hold PATH ACCESS SHARE READY  open PATH (ACCESS r, w or rw; SHARE the
//                                  share-mode bits), set READY, sleep
//   broadcast WPARAM               post the device-change broadcast
//   datagram-write NAME TEXT...    open the datagram channel, send each TEXT
//   datagram-create NAME           create the channel; exit 4 when it exists
//   args-write PATH ARGS...        write each ARG on a line of PATH, exit 5
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/datagram_channel.h"
#include "os/file.h"
#include "os/kernel.h"
#include "os/module.h"
#include "os/registry.h"
#include "os/shm.h"
#include "os/time.h"
#include "os/ui.h"

namespace {
int Fail(const char* what, uint32_t error = os::GetLastError()) {
  std::fprintf(stderr, "os_helper: %s failed (error %u)\n", what, error);
  return 3;
}
os::RegKey Root(const char* name) {
  return std::strcmp(name, "HKCU") == 0 ? os::kHkeyCurrentUser : os::kHkeyLocalMachine;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const char* cmd = argv[1];
  if (!std::strcmp(cmd, "event-set") && argc == 3) {
    os::Handle e = os::OpenEvent(argv[2]);
    if (!e) return Fail("OpenEvent");
    return os::SetEvent(e) ? 0 : Fail("SetEvent");
  }
  if ((!std::strcmp(cmd, "mutex-hold") || !std::strcmp(cmd, "mutex-exit")) && argc == 4) {
    os::Handle m = os::CreateMutex(false, argv[2]);
    if (!m) return Fail("CreateMutex");
    if (os::WaitForSingleObject(m, 5000) != os::kWaitObject0) return Fail("wait");
    os::Handle ready = os::OpenEvent(argv[3]);
    if (!ready || !os::SetEvent(ready)) return Fail("ready");
    if (!std::strcmp(cmd, "mutex-exit")) std::_Exit(0);
    for (;;) os::Sleep(1000);
  }
  if (!std::strcmp(cmd, "map-write") && argc == 4) {
    os::Handle m = os::OpenFileMapping(argv[2]);
    if (!m) return Fail("OpenFileMapping");
    auto* p = static_cast<volatile uint32_t*>(os::MapViewOfFile(m));
    if (!p) return Fail("MapViewOfFile");
    *p = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 0));
    os::UnmapViewOfFile(const_cast<uint32_t*>(p));
    os::CloseHandle(m);
    return 0;
  }
  if (!std::strcmp(cmd, "map-hold") && argc == 5) {
    os::Handle m = os::CreateFileMapping(argv[2], 4096);
    if (!m) return Fail("CreateFileMapping");
    auto* p = static_cast<volatile uint32_t*>(os::MapViewOfFile(m));
    *p = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 0));
    os::Handle ready = os::OpenEvent(argv[4]);
    if (!ready || !os::SetEvent(ready)) return Fail("ready");
    for (;;) os::Sleep(1000);
  }
  if (!std::strcmp(cmd, "probe-add") && argc == 3) {
    os::Handle lib = os::LoadLibrary("osprobe.dll");
    if (!lib) return Fail("LoadLibrary");
    auto add = reinterpret_cast<uint32_t (*)(uint32_t)>(os::GetProcAddress(lib, "probe_add"));
    if (!add) return Fail("GetProcAddress");
    add(static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 0)));
    return 0;
  }
  if (!std::strcmp(cmd, "probe-read") && argc == 2) {
    os::Handle lib = os::LoadLibrary("osprobe.dll");
    if (!lib) return Fail("LoadLibrary");
    auto value = reinterpret_cast<uint32_t (*)(int)>(os::GetProcAddress(lib, "probe_value"));
    auto attaches = reinterpret_cast<uint32_t (*)()>(os::GetProcAddress(lib, "probe_attaches"));
    std::printf("%u %u\n", value(1), attaches());
    return 0;
  }
  if (!std::strcmp(cmd, "reg-set-dword") && argc == 6) {
    uint32_t rc = os::RegSetDword(Root(argv[2]), argv[3], argv[4], 0,
                                  static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 0)));
    return rc ? Fail("RegSetDword", rc) : 0;
  }
  if (!std::strcmp(cmd, "reg-set-string") && argc == 6) {
    uint32_t rc = os::RegSetString(Root(argv[2]), argv[3], argv[4], 0, argv[5]);
    return rc ? Fail("RegSetString", rc) : 0;
  }
  if (!std::strcmp(cmd, "reg-get-string") && argc == 5) {
    std::string v;
    uint32_t rc = os::RegGetString(Root(argv[2]), argv[3], argv[4], 0, &v);
    if (rc) return Fail("RegGetString", rc);
    std::printf("%s\n", v.c_str());
    return 0;
  }
  if (!std::strcmp(cmd, "file-hold") && argc == 6) {
    uint32_t access = (std::strchr(argv[3], 'r') ? os::kGenericRead : 0) |
                      (std::strchr(argv[3], 'w') ? os::kGenericWrite : 0);
    os::Handle f = os::CreateFile(argv[2], access, static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 0)),
                                  os::kOpenAlways, os::kFileAttributeNormal);
    if (!f) return Fail("CreateFile");
    os::Handle ready = os::OpenEvent(argv[5]);
    if (!ready || !os::SetEvent(ready)) return Fail("ready");
    for (;;) os::Sleep(1000);
  }
  if (!std::strcmp(cmd, "datagram-write") && argc >= 3) {
    os::Handle w = os::OpenDatagramChannel(argv[2]);
    if (!w) return Fail("OpenDatagramChannel");
    for (int i = 3; i < argc; ++i) {
      uint32_t written = 0;
      const uint32_t size = static_cast<uint32_t>(std::strlen(argv[i]));
      if (!os::WriteFile(w, argv[i], size, &written) || written != size) return Fail("WriteFile");
    }
    os::CloseHandle(w);
    return 0;
  }
  if (!std::strcmp(cmd, "datagram-create") && argc == 3) {
    os::Handle r = os::CreateDatagramChannel(argv[2], 4096, 0);
    if (!r) return os::GetLastError() == os::kErrorAlreadyExists ? 4 : Fail("CreateDatagramChannel");
    os::CloseHandle(r);
    return 0;
  }
  if (!std::strcmp(cmd, "args-write") && argc >= 3) {
    FILE* f = std::fopen(argv[2], "wb");
    if (!f) return Fail("fopen");
    for (int i = 3; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
    return std::fclose(f) == 0 ? 5 : Fail("fclose");
  }
  if (!std::strcmp(cmd, "broadcast") && argc == 3)
    return os::BroadcastDeviceChange(std::strtoul(argv[2], nullptr, 0), 0) ? 0 : Fail("broadcast");
  return 2;
}
