// The telegram wrappers' table: one row per telegram the library sends on
// its own behalf (code, sizes, receive attempts, outcome lines), and the one
// exchange that every wrapper runs with its row and parameter fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "cmd/olk_cmd_ch.h"
#include "cmd/telegram.h"

namespace gige2::wrap {

enum class Outcome : uint8_t {
  None,       // the wrapper logs what it needs itself
  ErrorOnly,  // "<name>: err 0x%x, com 0x%x" (class 1)
  Both,       // and "<name>: succeeded 0x%x, com 0x%x" (class 8)
};

struct TelegramRow {
  const char* name;  // prefix of the outcome lines
  uint16_t code;
  uint8_t size;          // request, check byte included
  uint8_t answerSize;    // answer buffer given to Control_Command
  uint8_t attempts;      // receive attempts
  Outcome outcome;
};

enum Row : size_t {
  kForceTrigger,
  kRecordingState,
  kGetTransferMode,
  kSetTransferMode,
  kCameraDescription,
  kCameraType,
  kGetAccessTime,
  kSetAccessTime,       // with the control port
  kSetAccessTimeShort,  // access time only
  kSetStreamPort,
  kPacketSize,
  kPacketDelay,
  kPixelFormat,
  kBurstMode,
  kGetStreamPort,
  kCommandTimeout,
  kCocRuntime,
  kGetClConfiguration,
  kSetClConfiguration,
  kRequestImage,
  kReadImages,
  kCancelTransfer,
  kMetadataMode,
  kDoubleImage,
  kActiveSegment,
  kSegmentSettings,
  kRowCount
};

const TelegramRow& RowOf(Row row);

// A parameter at offset (from the telegram's first byte), 1, 2 or 4 bytes.
struct Field {
  uint8_t offset;
  uint8_t width;
  uint32_t value;
};

struct Answer {
  uint32_t result = 0;
  uint8_t bytes[tel::kBufferSize] = {};
  uint8_t U8(size_t at) const { return bytes[at]; }
  uint16_t U16(size_t at) const { return tel::GetLe16(bytes + at); }
  uint32_t U32(size_t at) const { return tel::GetLe32(bytes + at); }
};

// Builds the row's telegram with fields (or, with payload, the bytes from
// offset 4 up to the check byte), sends it and logs the row's outcome lines.
Answer Run(COLK_CMD_CH& ch, Row row, std::initializer_list<Field> fields = {},
           const uint8_t* payload = nullptr);

}  // namespace gige2::wrap
