// The camera's command telegrams as this library frames and reads them.
//
// A telegram: a header of the u16 code (low byte the command group, high byte
// the command within it) and the u16 total size (check byte included), the
// parameters, and the check byte at size - 1: the 8-bit sum of every byte
// before it. Answers have the same framing; their code is the request's code
// ORed with 0x80 (done) or 0xC0 (an ErrorAnswer carrying the camera's error).
// Every multi-byte field is little-endian (os/wire.h); the records below are
// whole telegrams unless said otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/wire.h"

namespace gige2::tel {

using os::wire::Le16;
using os::wire::Le32;

constexpr uint32_t kMinSize = 5;      // code, size and check byte
constexpr uint32_t kMaxSize = 511;    // largest telegram
constexpr uint32_t kBufferSize = 512; // largest answer buffer and datagram read
constexpr uint16_t kCameraPort = 1111;
constexpr uint16_t kDoneBits = 0x80;
constexpr uint16_t kErrorBits = 0xC0;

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

// The unsolicited image-transfer-done message (a TransferDoneMessage). Its
// two codes differ only in bit 6.
constexpr uint16_t kTransferDone = 0x0797;
constexpr bool IsTransferDone(uint16_t code) {
  return (static_cast<uint16_t>(code - kTransferDone) & 0xFFBF) == 0;
}

// ------------------------------------------------------------ records

struct Header {
  Le16 code;
  Le16 size;
};
static_assert(sizeof(Header) == 4 && offsetof(Header, size) == 2);

// Telegrams of one parameter (or none).
struct Plain {
  Header h;
  uint8_t check;
};
struct Value8 {
  Header h;
  uint8_t value;
  uint8_t check;
};
struct Value16 {
  Header h;
  Le16 value;
  uint8_t check;
};
struct Value32 {
  Header h;
  Le32 value;
  uint8_t check;
};
static_assert(sizeof(Plain) == 5 && sizeof(Value8) == 6 && sizeof(Value16) == 7 && sizeof(Value32) == 9);
static_assert(offsetof(Value8, value) == 4 && offsetof(Value16, value) == 4 && offsetof(Value32, value) == 4);

inline Value8 Byte(uint8_t v) {
  Value8 t{};
  t.value = v;
  return t;
}
inline Value16 Word(uint16_t v) {
  Value16 t{};
  t.value.set(v);
  return t;
}
inline Value32 DoubleWord(uint32_t v) {
  Value32 t{};
  t.value.set(v);
  return t;
}

struct ErrorAnswer {
  Header h;
  Le32 error;  // the camera's error
  uint8_t check;
};
static_assert(sizeof(ErrorAnswer) == 9 && offsetof(ErrorAnswer, error) == 4);
constexpr uint32_t kErrorAnswerSize = sizeof(ErrorAnswer);

struct TransferDoneMessage {
  Header h;
  Le32 bytes;  // image bytes the camera sent
  uint8_t check;
};
static_assert(sizeof(TransferDoneMessage) == 9 && offsetof(TransferDoneMessage, bytes) == 4);
constexpr uint32_t kTransferDoneSize = sizeof(TransferDoneMessage);
// A datagram of received bytes holds an additional transfer-done message
// behind the answer of size answerSize (only answers below 500 bytes carry
// one).
constexpr bool HasMessageBehind(uint16_t answerSize, uint32_t received) {
  return received == answerSize + kTransferDoneSize && answerSize < 500;
}

// The code (the first two bytes) and the size (the next two) of the
// telegram at t.
inline uint16_t CodeOf(const uint8_t* t) { return os::wire::GetLe16(t + offsetof(Header, code)); }
inline uint16_t SizeOf(const uint8_t* t) { return os::wire::GetLe16(t + offsetof(Header, size)); }

// HEARTBEAT set, long form (the short form is a Value16 without the port).
struct AccessTime {
  Header h;
  Le16 accessTimeMs;
  Le16 controlPort;  // the library's GigE Vision control port
  uint8_t check;
};
static_assert(sizeof(AccessTime) == 9 && offsetof(AccessTime, accessTimeMs) == 4 &&
              offsetof(AccessTime, controlPort) == 6);

// The leading fields of the GET_CAMERA_DESCRIPTION answer (153 bytes).
struct CameraDescriptionHead {
  Header h;
  Le16 sensorType;
  Le16 sensorSubType;
  Le16 maxHorzResStd;
  Le16 maxVertResStd;
  Le16 maxHorzResExt;
  Le16 maxVertResExt;
};
static_assert(sizeof(CameraDescriptionHead) == 16);
static_assert(offsetof(CameraDescriptionHead, maxHorzResStd) == 8 &&
              offsetof(CameraDescriptionHead, maxVertResStd) == 10);
static_assert(offsetof(CameraDescriptionHead, maxHorzResExt) == 12 &&
              offsetof(CameraDescriptionHead, maxVertResExt) == 14);

// The answer of GET_SEGMENT_IMAGE_SETTINGS, kept whole.
struct SegmentImageSettings {
  Le16 wCode;
  Le16 wSize;
  Le16 wSegment;
  Le16 wXRes;
  Le16 wYRes;
  Le16 wBinHorz;
  Le16 wBinVert;
  Le16 wRoiX0;
  Le16 wRoiY0;
  Le16 wRoiX1;
  Le16 wRoiY1;
  uint8_t bCheck;
};
static_assert(sizeof(SegmentImageSettings) == 23);
static_assert(offsetof(SegmentImageSettings, wSegment) == 4);
static_assert(offsetof(SegmentImageSettings, wXRes) == 6);
static_assert(offsetof(SegmentImageSettings, wBinHorz) == 10);
static_assert(offsetof(SegmentImageSettings, wRoiX0) == 14);
static_assert(offsetof(SegmentImageSettings, wRoiY1) == 20);
static_assert(offsetof(SegmentImageSettings, bCheck) == 22);

// GET_IMAGE_TRANSFER_MODE answer and SET_IMAGE_TRANSFER_MODE request without
// their check byte (offsets 0..31 of the 33-byte telegram).
struct TransferModeBlock {
  Le16 wCode;
  Le16 wSize;
  Le16 wMode;
  Le16 wImageWidth;
  Le16 wImageHeight;
  Le16 wTxWidth;
  Le16 wTxHeight;
  Le16 wTxLineWordCnt;
  Le16 wParam[8];
};
static_assert(sizeof(TransferModeBlock) == 32);
static_assert(offsetof(TransferModeBlock, wMode) == 4);
static_assert(offsetof(TransferModeBlock, wImageWidth) == 6);
static_assert(offsetof(TransferModeBlock, wTxWidth) == 10);
static_assert(offsetof(TransferModeBlock, wTxLineWordCnt) == 14);
static_assert(offsetof(TransferModeBlock, wParam) == 16);
struct TransferMode {
  TransferModeBlock block;
  uint8_t check;
};
static_assert(sizeof(TransferMode) == 33);
constexpr uint32_t kTransferModeSize = sizeof(TransferMode);

struct ReadImages {
  Header h;
  Le16 segment;
  Le32 first;
  Le32 last;
  uint8_t check;
};
static_assert(sizeof(ReadImages) == 15 && offsetof(ReadImages, first) == 6 && offsetof(ReadImages, last) == 10);

struct MetadataMode {
  Header h;
  Le16 mode;
  Le16 reserved[2];
  Le16 size;
  Le16 version;
  uint8_t check;
};
static_assert(sizeof(MetadataMode) == 15 && offsetof(MetadataMode, mode) == 4 && offsetof(MetadataMode, size) == 10);

// GET_CL_CONFIGURATION answer and SET_CL_CONFIGURATION request.
struct ClConfiguration {
  Header h;
  Le32 frequencyHz;
  uint8_t ccLine;
  uint8_t dataFormat;
  uint8_t transmit;
  uint8_t check;
};
static_assert(sizeof(ClConfiguration) == 12 && offsetof(ClConfiguration, frequencyHz) == 4);
static_assert(offsetof(ClConfiguration, ccLine) == 8 && offsetof(ClConfiguration, dataFormat) == 9 &&
              offsetof(ClConfiguration, transmit) == 10);

struct CocRuntime {
  Header h;
  Le32 seconds;
  Le32 nanoseconds;
  uint8_t check;
};
static_assert(sizeof(CocRuntime) == 13 && offsetof(CocRuntime, seconds) == 4 && offsetof(CocRuntime, nanoseconds) == 8);

}  // namespace gige2::tel
