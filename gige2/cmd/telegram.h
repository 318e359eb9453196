// The camera's command telegrams as this library frames and reads them.
//
// A telegram: little-endian u16 code (low byte the command group, high byte
// the command within it) at offset 0, little-endian u16 total size (check byte
// included) at offset 2, parameters, and the check byte at size - 1: the
// 8-bit sum of every byte before it. Answers have the same framing; their code
// is the request's code ORed with 0x80 (done) or 0xC0 (a 9-byte error answer
// carrying the camera's u32 error at offset 4).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace gige2::tel {

static_assert(std::endian::native == std::endian::little,
              "the records below are the telegrams' little-endian bytes");

constexpr uint32_t kMinSize = 5;      // code, size and check byte
constexpr uint32_t kMaxSize = 511;    // largest telegram
constexpr uint32_t kBufferSize = 512; // largest answer buffer and datagram read
constexpr uint16_t kCameraPort = 1111;
constexpr uint16_t kDoneBits = 0x80;
constexpr uint16_t kErrorBits = 0xC0;
constexpr uint32_t kErrorAnswerSize = 9;
constexpr size_t kErrorOffset = 4;

inline uint16_t GetLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t GetLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline uint8_t CheckSum(const uint8_t* bytes, size_t count) {
  uint8_t sum = 0;
  for (size_t i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return sum;
}

// ------------------------------------------------------------ codes

constexpr uint16_t kReboot = 0x1704;
constexpr uint16_t kRebootEx = 0x1804;
constexpr uint16_t kGetCameraType = 0x0110;
constexpr uint16_t kGetCameraDescription = 0x0111;
constexpr uint16_t kGetDoubleImageMode = 0x0A11;
constexpr uint16_t kSetTriggerMode = 0x0412;
constexpr uint16_t kForceTrigger = 0x0512;
constexpr uint16_t kGetCocRuntime = 0x1012;
constexpr uint16_t kGetActiveRamSegment = 0x0513;
constexpr uint16_t kGetRecordingState = 0x0514;
constexpr uint16_t kSetAcquireMode = 0x0814;
constexpr uint16_t kSetAcquireModeEx = 0x1714;
constexpr uint16_t kGetSegmentImageSettings = 0x0115;
constexpr uint16_t kReadImagesFromSegment = 0x0515;
constexpr uint16_t kRequestImage = 0x0615;
constexpr uint16_t kCancelImageTransfer = 0x0715;
constexpr uint16_t kGetMetadataMode = 0x0E15;
constexpr uint16_t kGetImageTransferMode = 0x1216;
constexpr uint16_t kSetImageTransferMode = 0x1316;
constexpr uint16_t kGetClConfiguration = 0x3416;
constexpr uint16_t kSetClConfiguration = 0x3516;
// GigE group (low byte 0x1F).
constexpr uint16_t kSetAccessTime = 0x091F;   // HEARTBEAT, 9 or 7 bytes
constexpr uint16_t kSetStreamPort = 0x0C1F;   // SET_GIGE_STREAMPORT
constexpr uint16_t kPayloadSize = 0x0D1F;     // PAYLOADSIZE
constexpr uint16_t kPacketDelay = 0x0E1F;     // PACKETDELAY
constexpr uint16_t kPixelType = 0x0F1F;       // PIXELTYPE
constexpr uint16_t kBurstMode = 0x131F;       // BURSTMODE
constexpr uint16_t kGetAccessTime = 0x151F;   // HEARTBEAT
constexpr uint16_t kGetStreamPort = 0x161F;   // GET_GIGE_STREAMPORT
constexpr uint16_t kSetCommandTimeout = 0x251F;  // SET_GIGE_OLK_COMMAND_TIMEOUT

// The unsolicited image-transfer-done message (9 bytes: code, size, u32 image
// bytes sent, check byte). Its two codes differ only in bit 6.
constexpr uint16_t kTransferDone = 0x0797;
constexpr uint32_t kTransferDoneSize = 9;
constexpr bool IsTransferDone(uint16_t code) {
  return (static_cast<uint16_t>(code - kTransferDone) & 0xFFBF) == 0;
}
// A datagram of received bytes holds an additional 9-byte message behind the
// answer of size answerSize (only answers below 500 bytes carry one).
constexpr bool HasMessageBehind(uint16_t answerSize, uint32_t received) {
  return received == answerSize + kTransferDoneSize && answerSize < 500;
}

// ------------------------------------------------------------ records

#pragma pack(push, 1)

// The answer of GET_SEGMENT_IMAGE_SETTINGS, kept whole.
struct SegmentImageSettings {
  uint16_t wCode;
  uint16_t wSize;
  uint16_t wSegment;
  uint16_t wXRes;
  uint16_t wYRes;
  uint16_t wBinHorz;
  uint16_t wBinVert;
  uint16_t wRoiX0;
  uint16_t wRoiY0;
  uint16_t wRoiX1;
  uint16_t wRoiY1;
  uint8_t bCheck;
};

// GET_IMAGE_TRANSFER_MODE answer and SET_IMAGE_TRANSFER_MODE request without
// their check byte (offsets 0..31 of the 33-byte telegram).
struct TransferModeBlock {
  uint16_t wCode;
  uint16_t wSize;
  uint16_t wMode;
  uint16_t wImageWidth;
  uint16_t wImageHeight;
  uint16_t wTxWidth;
  uint16_t wTxHeight;
  uint16_t wTxLineWordCnt;
  uint16_t wParam[8];
};

#pragma pack(pop)

static_assert(sizeof(SegmentImageSettings) == 23);
static_assert(offsetof(SegmentImageSettings, wSegment) == 4);
static_assert(offsetof(SegmentImageSettings, wXRes) == 6);
static_assert(offsetof(SegmentImageSettings, wBinHorz) == 10);
static_assert(offsetof(SegmentImageSettings, wRoiX0) == 14);
static_assert(offsetof(SegmentImageSettings, wRoiY1) == 20);
static_assert(offsetof(SegmentImageSettings, bCheck) == 22);

static_assert(sizeof(TransferModeBlock) == 32);
static_assert(offsetof(TransferModeBlock, wMode) == 4);
static_assert(offsetof(TransferModeBlock, wImageWidth) == 6);
static_assert(offsetof(TransferModeBlock, wTxWidth) == 10);
static_assert(offsetof(TransferModeBlock, wTxLineWordCnt) == 14);
static_assert(offsetof(TransferModeBlock, wParam) == 16);
constexpr uint32_t kTransferModeSize = 33;

// Offsets of the answers the wrappers read.
constexpr size_t kDescriptionStdWidth = 8;   // GET_CAMERA_DESCRIPTION, u16 each
constexpr size_t kDescriptionStdHeight = 10;
constexpr size_t kDescriptionExtWidth = 12;
constexpr size_t kDescriptionExtHeight = 14;
constexpr size_t kMetadataMode = 4;          // GET_METADATA_MODE, u16
constexpr size_t kMetadataSize = 10;         // GET_METADATA_MODE, u16
constexpr size_t kClFrequency = 4;           // CL configuration, u32 Hz
constexpr size_t kClCcLine = 8;              // CL configuration, bytes
constexpr size_t kClDataFormat = 9;
constexpr size_t kClTransmit = 10;
constexpr size_t kCocSeconds = 4;            // GET_COC_RUNTIME, u32 each
constexpr size_t kCocNanoseconds = 8;

}  // namespace gige2::tel
