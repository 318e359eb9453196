// Building one log line: the prefixes that log_bits selects, then "ERROR: "
// for error lines, then the text.
#include <cstdio>
#include <string>

#include "log/gen2_log.h"

namespace gige2 {

namespace {
// Each selected prefix is formatted into one 64-byte stack buffer and appended through the same
// lambda, so the order of the if statements is the order on the line. The finished line, prefixes
// included, is cut to 999 characters. Nothing is kept between calls.
constexpr size_t kMaxLine = 999;
}

std::string FormatLogLine(uint32_t bits, uint32_t lineClass, const LogLineContext& c,
                          const char* text) {
  char buf[64];
  std::string line;
  auto add = [&line](const char* s, int n) {
    // snprintf returns the length it wanted, not what it stored: at 64 or more, just 63 characters
    // are in the buffer.
    if (n > 0) line.append(s, static_cast<size_t>(n) < 64 ? static_cast<size_t>(n) : 63);
  };
  if (bits & kLogPrefixTime)
    add(buf, std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d ", c.hour, c.minute, c.second,
                           c.milliseconds));
  if (bits & kLogPrefixDelta) {
    int64_t f = c.frequency > 0 ? c.frequency : 1;
    int64_t d = c.deltaTicks > 0 ? c.deltaTicks : 0;
    // Whole seconds and the rest are scaled apart, so a large tick count does not overflow. With f
    // = 10000000 and d = 25000000: 2000000 + 500000 = 2500000 micros, printed as 2500.000ms.
    int64_t micros = (d / f) * 1000000 + (d % f) * 1000000 / f;
    add(buf, std::snprintf(buf, sizeof buf, "%6d.%03dms ", static_cast<int>((micros / 1000) % 1000000),
                           static_cast<int>(micros % 1000)));
  }
  if (bits & kLogPrefixId)
    add(buf, std::snprintf(buf, sizeof buf, "0x%04x ", static_cast<unsigned>(c.id & 0xFFFF)));
  if (bits & kLogPrefixThread)
    add(buf, std::snprintf(buf, sizeof buf, "0x%04x ", static_cast<unsigned>(c.threadId)));
  if (bits & kLogPrefixCpu)
    add(buf, std::snprintf(buf, sizeof buf, "%02d ", static_cast<int>(c.cpu)));
  if (bits & kLogPrefixPriority)
    add(buf, std::snprintf(buf, sizeof buf, "0x%04x+%02d ", static_cast<unsigned>(c.priorityClass),
                           c.threadPriority));
  if (lineClass == 0 || (lineClass & kLogError)) line += "ERROR: ";
  line += text;
  if (line.size() > kMaxLine) line.resize(kMaxLine);
  return line;
}

}  // namespace gige2
