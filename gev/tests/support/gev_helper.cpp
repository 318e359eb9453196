// A second process for the library's tests. It loads the library by name and
// binds its exports by ordinal, as the interface library does. Modes:
//   expect CALL CAMERA HEX [CALL CAMERA HEX ...]
//       runs the calls (open-olk IP, close, close-olk, read) and exits with
//       0 when each gave its expected result, else the 1-based number of the
//       first that did not. open-olk takes the camera address after CAMERA:
//       expect open-olk 5 127.0.0.5 C002
//   open CAMERA IP ACCESS    opens with GEVInit_OLK and exits without closing
//   instance CAMERA IP       exits with its instance number, read from the
//                            open's log line
//   hold READY RELEASE       sets event READY, waits for event RELEASE
//   unload CAMERA IP         opens with control access, unloads the library
//                            with the camera open and lives on a while
//   events CAMERA IP ADAPTER READY RELEASE
//                            opens with control access through ADAPTER, sets
//                            a message-channel callback, sets event READY,
//                            waits for event RELEASE, closes; exits with the
//                            number of events received (90 + step on failure)
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "gev/olktessel.h"
#include "os/kernel.h"
#include "os/module.h"
#include "os/net.h"
#include "os/time.h"

namespace {

// The exports used, bound by ordinal.
struct Api {
  os::Handle module = os::kNoHandle;
  decltype(&GEVInit_OLK) initOlk = nullptr;
  decltype(&GEVClose) close = nullptr;
  decltype(&GEVClose_OLK) closeOlk = nullptr;
  decltype(&GEVReadRegister) readRegister = nullptr;
  decltype(&GEVSetMessageChannelCallback) setMessageCallback = nullptr;
} api;

template <class F>
void Bind(F& f, uint16_t ordinal) {
  f = reinterpret_cast<F>(os::GetProcAddressByOrdinal(api.module, ordinal));
}

bool Load() {
  api.module = os::LoadLibrary("OLKTesselLib.dll");
  if (!api.module) return false;
  Bind(api.initOlk, 128);
  Bind(api.close, 5);
  Bind(api.closeOlk, 129);
  Bind(api.readRegister, 3);
  Bind(api.setMessageCallback, 29);
  return api.initOlk && api.close && api.closeOlk && api.readRegister && api.setMessageCallback;
}

std::mutex g_lock;
std::vector<std::string> g_lines;
void Log(uint64_t, const char* text) {
  std::lock_guard<std::mutex> g(g_lock);
  g_lines.push_back(text);
}

// The connection to the camera at ip through the adapter (its address), or
// the one whose subnet holds the camera; loopback for 127/8.
gev::ConnectionRecord Connection(const char* ip, const char* adapter = nullptr) {
  gev::ConnectionRecord c{};
  c.IP_Ovrix = os::AddressFromString(ip);
  c.AdapterIP = os::AddressFromString("127.0.0.1");
  c.AdapterMask = os::AddressFromString("255.0.0.0");
  std::strcpy(c.AdapterName, "lo");
  std::vector<os::Adapter> list;
  if (!os::GetAdapters(&list)) return c;
  for (const os::Adapter& a : list)
    for (const os::AdapterAddress& x : a.addresses) {
      const bool chosen = adapter ? x.address == os::AddressFromString(adapter)
                                  : x.address != 0 && (x.address & x.mask) == (c.IP_Ovrix & x.mask);
      if (!chosen) continue;
      c.AdapterIP = x.address;
      c.AdapterMask = x.mask;
      std::snprintf(c.AdapterName, sizeof c.AdapterName, "%s", a.name.c_str());
      return c;
    }
  return c;
}

uint8_t Camera(const char* text) { return static_cast<uint8_t>(std::atoi(text)); }

int Expect(int argc, char** argv) {
  int step = 0;
  for (int i = 2; i < argc; ++step) {
    const std::string call = argv[i];
    if (i + 2 >= argc) return 100;
    const uint8_t camera = Camera(argv[i + 1]);
    uint32_t result = 0;
    if (call == "open-olk") {
      if (i + 3 >= argc) return 100;
      gev::ConnectionRecord c = Connection(argv[i + 2]);
      result = api.initOlk(camera, &c, &Log, 0, 1);
      i += 3;
    } else {
      if (call == "close") result = api.close(camera);
      else if (call == "close-olk") result = api.closeOlk(camera);
      else if (call == "read") {
        uint32_t v = 0;
        result = api.readRegister(camera, 0, 1, &v);
      } else return 100;
      i += 2;
    }
    const uint32_t expected = static_cast<uint32_t>(std::strtoul(argv[i], nullptr, 16));
    ++i;
    if (result != expected) {
      std::fprintf(stderr, "gev_helper: %s %d gave 0x%X, expected 0x%X\n", call.c_str(), camera, result, expected);
      return step + 1;
    }
  }
  return 0;
}

int OpenAndLeave(int argc, char** argv) {
  if (argc < 5) return 100;
  gev::ConnectionRecord c = Connection(argv[3]);
  return api.initOlk(Camera(argv[2]), &c, &Log, 0, Camera(argv[4])) == 0 ? 0 : 1;
}

int Instance(int argc, char** argv) {
  if (argc < 4) return 100;
  gev::ConnectionRecord c = Connection(argv[3]);
  const uint8_t camera = Camera(argv[2]);
  if (api.initOlk(camera, &c, &Log, 0, 0) != 0) return 0;
  int instance = 0;
  {
    std::lock_guard<std::mutex> g(g_lock);
    for (const std::string& line : g_lines) std::sscanf(line.c_str(), "[INFO] - CameraNr %*d opened by Dll %d", &instance);
  }
  api.closeOlk(camera);
  return instance;
}

int Hold(int argc, char** argv) {
  if (argc < 4) return 100;
  const os::Handle ready = os::OpenEvent(argv[2]);
  const os::Handle release = os::OpenEvent(argv[3]);
  if (!ready || !release) return 101;
  os::SetEvent(ready);
  return os::WaitForSingleObject(release, 30000) == os::kWaitObject0 ? 0 : 102;
}

// The library's threads run its code: an unload with a camera open must end
// them first, or they crash the process when they next wake.
int Unload(int argc, char** argv) {
  if (argc < 4) return 100;
  gev::ConnectionRecord c = Connection(argv[3]);
  if (api.initOlk(Camera(argv[2]), &c, &Log, 0, 1) != 0) return 1;
  if (!os::FreeLibrary(api.module)) return 2;
  os::Sleep(1500);
  return 0;
}

std::atomic<int> g_events{0};
uint8_t CountEvent(uint8_t, const gev::MessageChannelEvent*) {
  ++g_events;
  return 0;
}

int Events(int argc, char** argv) {
  if (argc < 7) return 100;
  gev::ConnectionRecord c = Connection(argv[3], argv[4]);
  const uint8_t camera = Camera(argv[2]);
  if (api.initOlk(camera, &c, &Log, 0, 1) != 0) return 91;
  if (api.setMessageCallback(camera, &CountEvent) != 0) return 92;
  const os::Handle ready = os::OpenEvent(argv[5]);
  const os::Handle release = os::OpenEvent(argv[6]);
  if (!ready || !release) return 93;
  os::SetEvent(ready);
  if (os::WaitForSingleObject(release, 30000) != os::kWaitObject0) return 94;
  api.closeOlk(camera);
  return g_events.load();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 100;
  if (!Load()) return 99;
  const std::string mode = argv[1];
  if (mode == "expect") return Expect(argc, argv);
  if (mode == "open") return OpenAndLeave(argc, argv);
  if (mode == "instance") return Instance(argc, argv);
  if (mode == "hold") return Hold(argc, argv);
  if (mode == "unload") return Unload(argc, argv);
  if (mode == "events") return Events(argc, argv);
  return 100;
}
