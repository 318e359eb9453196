#include "channel/telegram_trace.h"

#include <algorithm>
#include <cstdio>

#include "camsdk/telegram.h"
#include "text/command_names.h"
#include "text/pointer_text.h"

namespace camsdk {

namespace {

constexpr size_t kDumpRoom = 1500;
constexpr size_t kDumpReserve = 25;
constexpr size_t kRowBytes = 16;
constexpr size_t kLabelBytes = 3;  // the label takes the width of three byte columns
constexpr size_t kCharColumn = kRowBytes * 3;
constexpr size_t kEntryRoom = 5000;

char Shown(uint8_t b) { return b >= 0x20 && b <= 0x7E && b != '\'' && b != '`' ? static_cast<char>(b) : '.'; }

// The bytes that a buffer's size word names, bounded by the buffer.
size_t DumpLength(const uint8_t* buffer, uint32_t bufferSize) {
  if (!buffer || bufferSize < tel::kParamOffset) return 0;
  return std::min<size_t>(tel::SizeOf(buffer), bufferSize);
}

}  // namespace

std::string HexDump(const uint8_t* bytes, size_t n, const char* overflow) {
  std::string out;
  std::string chars;            // the character column of the row so far
  size_t column = kLabelBytes;  // grid column of the next byte; the label fills the first three
  for (size_t i = 0; i < n; ++i) {
    if (kDumpRoom - std::min(out.size(), kDumpRoom) < kDumpReserve) {
      out += overflow;
      return out;
    }
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X ", bytes[i]);
    out += hex;
    chars += Shown(bytes[i]);
    if (++column == kRowBytes) {
      if (i < kRowBytes - kLabelBytes) chars.insert(0, kLabelBytes, ' ');
      out += chars + "\r\n";
      chars.clear();
      column = 0;
    }
  }
  if (!chars.empty()) {  // an incomplete last row: its character column lines up with the others
    out.append(kCharColumn - column * 3, ' ');
    if (n < kRowBytes - kLabelBytes) chars.insert(0, kLabelBytes, ' ');
    out += chars + "\r\n";
  }
  return out;
}

std::string CommandNameLine(uint16_t code) {
  const char* name = CommandName(code);
  if (!name) return "Unknown or internal command!\r\n";
  char line[60];
  std::snprintf(line, sizeof line, "%s\r\n", name);
  return line;
}

std::string TraceEntry(const TraceInput& in) {
  const std::string handle = PointerText(in.ifHandle);
  const std::string name =
      in.telegram && in.telegramSize >= 2 ? CommandNameLine(tel::CodeOf(in.telegram)) : CommandNameLine(0);
  const std::string bufIn = HexDump(in.telegram, DumpLength(in.telegram, in.telegramSize), "\r\nInput too long!\r\n");
  const std::string bufOut = HexDump(in.answer, DumpLength(in.answer, in.answerSize), "\r\nOutput too long!\r\n");
  char result[300];
  if (in.result == 0)
    std::snprintf(result, sizeof result, "OK\r\n");
  else
    std::snprintf(result, sizeof result, "---Error:   %X Camera error: %X\r\n", in.result, in.cameraError);
  std::string entry = "Handle:  " + handle + "\r\n" + name + "Bufin:   " + bufIn + "Bufout:  " + bufOut + result;
  if (entry.size() > kEntryRoom - 1) entry.resize(kEntryRoom - 1);
  return entry;
}

}  // namespace camsdk
