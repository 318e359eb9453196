/*
 * Checks the wanted level before formatting, so unwanted lines cost little; text beyond 511
 * characters is cut.
 */
#include "stream/stream_log.h"

#include <cstdarg>
#include <cstdio>

namespace gev {

void StreamLog(const DeviceRecord& rec, StreamLine level, const char* format, ...) {
  if (!StreamLineWanted(rec, level)) return;
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  DeviceLog(rec.cameraNumber, text);
}

}  // namespace gev
