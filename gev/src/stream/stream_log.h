// Log lines of the stream channel and its receive threads: lines tagged as
// information, warning or error are written only when bit 0, 1 or 2 of the
// record's detailedLog is set; the others always.
#pragma once

#include <cstdint>

#include "device/device_table.h"

namespace gev {

enum class StreamLine : uint8_t { Always = 0, Info = 1, Warning = 2, Error = 4 };

inline bool StreamLineWanted(const DeviceRecord& rec, StreamLine level) {
  return level == StreamLine::Always || (rec.detailedLog & static_cast<uint8_t>(level)) != 0;
}

void StreamLog(const DeviceRecord& rec, StreamLine level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace gev
