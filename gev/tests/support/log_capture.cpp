// The library's camera log, for the image modules tested on their own.
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "device/device_table.h"
#include "support/image_support.h"

namespace {
// Function-local statics are built on first use, so a line logged while other statics are still
// being initialized finds the mutex and the list ready.
std::mutex& Lock() {
  static std::mutex m;
  return m;
}
std::vector<std::string>& Store() {
  static std::vector<std::string> l;
  return l;
}
}  // namespace

namespace imagetest {
std::vector<std::string> Lines() {
  std::lock_guard<std::mutex> g(Lock());
  // The copy is made before the guard releases the lock, so Logged can walk it while other threads
  // keep logging.
  return Store();
}
void ClearLines() {
  std::lock_guard<std::mutex> g(Lock());
  Store().clear();
}
bool Logged(const std::string& line) {
  for (const auto& l : Lines())
    if (l == line) return true;
  return false;
}
}  // namespace imagetest

namespace gev {
void DeviceLog(uint8_t, const char* text) {
  std::lock_guard<std::mutex> g(Lock());
  Store().push_back(text);
}
void DeviceLogF(uint8_t camera, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  // Text beyond 1023 characters is cut and still terminated.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  DeviceLog(camera, text);
}
}  // namespace gev
