// The telegram wrappers' table: one row per telegram the library sends on
// its own behalf (code, sizes, receive attempts, outcome lines), and the one
// exchange that every wrapper runs with its row and its request record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cmd/olk_cmd_ch.h"
#include "cmd/telegram.h"

namespace gige2::wrap {

enum class Outcome : uint8_t {
  None,       // the wrapper logs what it needs itself
  ErrorOnly,  // "<name>: err 0x%x, com 0x%x" (class 1)
  Both,       // and "<name>: succeeded 0x%x, com 0x%x" (class 8)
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

struct TelegramRow {
  Row row;           // its place in the table
  const char* name;  // prefix of the outcome lines
  uint16_t code;
  uint8_t size;          // request, check byte included
  uint8_t answerSize;    // answer buffer given to Control_Command
  uint8_t attempts;      // receive attempts
  Outcome outcome;
};

inline constexpr TelegramRow kRows[kRowCount] = {
    {kForceTrigger, "ForceTrigger", tel::kForceTrigger, 5, 7, 2, Outcome::Both},
    {kRecordingState, "Get_OLKRecordingState", tel::kGetRecordingState, 5, 7, 2, Outcome::Both},
    {kGetTransferMode, "MESSAGE_OLK_Get_Image_Transfer_Mode", tel::kGetImageTransferMode, 5, 33, 10, Outcome::None},
    {kSetTransferMode, "MESSAGE_OLK_Set_Image_Transfer_Mode", tel::kSetImageTransferMode, 33, 33, 10, Outcome::None},
    {kCameraDescription, "Get_MaxImageSize", tel::kGetCameraDescription, 5, 153, 2, Outcome::Both},
    {kCameraType, "Get_OLKCameraType", tel::kGetCameraType, 5, 23, 1, Outcome::None},
    {kGetAccessTime, "Get_OLKAccessTime", tel::kGetAccessTime, 5, 7, 10, Outcome::None},
    {kSetAccessTime, "Set_OLKAccessTime", tel::kSetAccessTime, 9, 5, 10, Outcome::None},
    {kSetAccessTimeShort, "Set_OLKAccessTime", tel::kSetAccessTime, 7, 5, 10, Outcome::None},
    {kSetStreamPort, "MESSAGE_OLK_Set_StreamPort", tel::kSetStreamPort, 7, 5, 10, Outcome::None},
    {kPacketSize, "Set_OLKPacketSize", tel::kPayloadSize, 7, 5, 10, Outcome::None},
    {kPacketDelay, "MESSAGE_OLK_Set_PacketDelay", tel::kPacketDelay, 9, 5, 10, Outcome::None},
    {kPixelFormat, "Set_OLKPixelFormat", tel::kPixelType, 9, 5, 10, Outcome::None},
    {kBurstMode, "Set_OLKBurstMode", tel::kBurstMode, 6, 5, 10, Outcome::None},
    {kGetStreamPort, "Get_OLKStreamPortNIC", tel::kGetStreamPort, 5, 7, 10, Outcome::None},
    {kCommandTimeout, "Set_OLKCommandTimeout", tel::kSetCommandTimeout, 9, 5, 10, Outcome::None},
    {kCocRuntime, "Get_OLKCOCRuntime", tel::kGetCocRuntime, 5, 13, 1, Outcome::None},
    {kGetClConfiguration, "InitHandshake", tel::kGetClConfiguration, 5, 12, 1, Outcome::None},
    {kSetClConfiguration, "InitHandshake", tel::kSetClConfiguration, 12, 12, 1, Outcome::None},
    {kRequestImage, "Send_Request_Image", tel::kRequestImage, 5, 5, 1, Outcome::None},
    {kReadImages, "Send_Read_Images_from_Segment", tel::kReadImagesFromSegment, 15, 15, 1, Outcome::ErrorOnly},
    {kCancelTransfer, "Send_Cancel_Image_Transfer", tel::kCancelImageTransfer, 7, 7, 2, Outcome::Both},
    {kMetadataMode, "Get_OLKMetaDataMode", tel::kGetMetadataMode, 5, 15, 10, Outcome::None},
    {kDoubleImage, "Get_OLKDoubleImage", tel::kGetDoubleImageMode, 5, 7, 10, Outcome::None},
    {kActiveSegment, "Get_OLKActiveRamSegment", tel::kGetActiveRamSegment, 5, 7, 10, Outcome::None},
    {kSegmentSettings, "Get_OLKSegmentImageSettings", tel::kGetSegmentImageSettings, 7, 23, 10, Outcome::None},
};
// Each row stands at the place of its enum value: two swapped rows do not
// compile.
constexpr bool RowsInPlace() {
  for (size_t i = 0; i < kRowCount; ++i)
    if (kRows[i].row != i) return false;
  return true;
}
static_assert(RowsInPlace());

struct Answer {
  uint32_t result = 0;
  uint8_t bytes[tel::kBufferSize] = {};
  // The answer read as the record R, from its first byte.
  template <os::wire::Record R>
  R As() const {
    static_assert(sizeof(R) <= tel::kBufferSize);
    return os::wire::Load<R>(bytes);
  }
};

// Sends the row's telegram: the size bytes of telegram with the row's code
// and size in its header, and logs the row's outcome lines.
Answer Run(COLK_CMD_CH& ch, Row row, const uint8_t* telegram);

// The row's telegram with the parameters of request, a record of the row's
// size (its header is filled in here).
template <Row row, os::wire::Record R>
Answer Run(COLK_CMD_CH& ch, const R& request) {
  static_assert(sizeof(R) == kRows[row].size, "the request record is the row's telegram");
  uint8_t t[sizeof(R)];
  os::wire::Store(t, request);
  return Run(ch, row, t);
}

// The row's telegram without parameters.
template <Row row>
Answer Run(COLK_CMD_CH& ch) {
  return Run<row>(ch, tel::Plain{});
}

}  // namespace gige2::wrap
