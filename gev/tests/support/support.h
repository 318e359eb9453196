// Shared pieces of the library's tests: a log sink for the cameras' lines
// and connection records.
#pragma once

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "gev/olktessel.h"
#include "os/net.h"
#include "os/testing.h"

namespace gevtest {

// Collects every line the library hands to the log callback.
class LogSink {
 public:
  static void Callback(uint64_t camera, const char* text) {
    std::lock_guard<std::mutex> g(Lock());
    Lines().push_back({camera, text});
  }
  static gev::LogCallback Get() { return &Callback; }
  static void Clear() {
    std::lock_guard<std::mutex> g(Lock());
    Lines().clear();
  }
  // Lines of the camera, in order.
  static std::vector<std::string> Of(uint64_t camera) {
    std::lock_guard<std::mutex> g(Lock());
    std::vector<std::string> out;
    for (auto& l : Lines())
      if (l.camera == camera) out.push_back(l.text);
    return out;
  }
  static bool Has(uint64_t camera, const std::string& text) {
    for (auto& l : Of(camera))
      if (l == text) return true;
    return false;
  }
  static bool HasPrefix(uint64_t camera, const std::string& prefix) {
    for (auto& l : Of(camera))
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  }

 private:
  struct Line {
    uint64_t camera;
    std::string text;
  };
  static std::mutex& Lock() {
    static std::mutex m;
    return m;
  }
  static std::vector<Line>& Lines() {
    static std::vector<Line> l;
    return l;
  }
};

using os::WaitUntil;

inline gev::ConnectionRecord Connection(const char* cameraIp, const char* adapterIp = "127.0.0.1",
                                        uint16_t controlPort = 0, uint16_t dataPort = 0) {
  gev::ConnectionRecord c{};
  c.IP_Ovrix = os::AddressFromString(cameraIp);
  c.DataPort = dataPort;
  c.ControlPort = controlPort;
  c.AdapterIP = os::AddressFromString(adapterIp);
  c.AdapterMask = os::AddressFromString("255.0.0.0");
  std::strcpy(c.AdapterName, "lo");
  return c;
}

// Whether a new socket can bind ip:port: no socket holds it.
inline bool PortFree(const char* ip, uint16_t port) {
  const os::UniqueSocket s(os::UdpSocket());
  return s && os::Bind(s.get(), os::AddressFromString(ip), port);
}

}  // namespace gevtest
