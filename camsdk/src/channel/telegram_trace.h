// The telegram trace of the command channel: one log entry per telegram with
// the interface handle, the command's name, the telegram and answer dumps and
// the result. Built only while the log is open.
#pragma once

#include <cstdint>
#include <string>

namespace camsdk {

// The hex dump of n bytes on the 16-byte grid that continues a 9-character
// label (three byte columns): "%02X " per byte, 13 bytes in the first row and
// 16 in every further one; each row ends with its character column (the
// byte when it is printable and neither ' nor `, else '.'), which starts in
// column 48 of the label line, the first row's behind three blanks. A last,
// incomplete row is padded up to it. The dump has 1500 characters of room:
// when fewer than 25 are left before a byte, overflow is appended and the
// dump ends.
std::string HexDump(const uint8_t* bytes, size_t n, const char* overflow);

// The command-name line: the name row of the telegram's code followed by
// "\r\n", or "Unknown or internal command!\r\n".
std::string CommandNameLine(uint16_t code);

struct TraceInput {
  const void* ifHandle = nullptr;
  const uint8_t* telegram = nullptr;
  uint32_t telegramSize = 0;  // the buffer's size
  const uint8_t* answer = nullptr;
  uint32_t answerSize = 0;  // the buffer's size
  uint32_t result = 0;
  uint32_t cameraError = 0;  // read only for a failed call
};

// "Handle:  %0p\r\n%sBufin:   %sBufout:  %s%s" (5000 characters at most):
// handle, name line, telegram dump, answer dump, result line ("OK\r\n" or
// "---Error:   %X Camera error: %X\r\n"). Each dump covers the bytes that
// the buffer's own size word names, bounded by the buffer's real size, so
// that a size word the call left as anything never reads past the buffer.
std::string TraceEntry(const TraceInput& in);

}  // namespace camsdk
