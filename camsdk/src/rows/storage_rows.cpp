// Rows of the storage functions: camera RAM, its four segments, the active
// segment and the memory compression mode, cached in strStorage.
#include <algorithm>

#include "camsdk/command_codes.h"
#include "camsdk/error_code.h"
#include "frame/frame.h"
#include "rows/rows.h"

namespace camsdk::rows {

namespace {

// Bounds the copy loops and is also the highest number IsSegment accepts. InSegmentSizes indexes
// kSegmentSizes up to kSegments - 1, so the table needs at least this many entries.
constexpr uint16_t kSegments = 4;

// The page size follows the RAM size without a gap: 4 + 4 = 8, and 8 + 2 leaves one byte of the
// 11-byte answer.
constexpr TelegramField kRamSize[] = {
    {.at = 4, .width = 4, .arg = 0, .cache = CAMSDK_FIELD(storage.dwRamSize)},
    {.at = 8, .width = 2, .arg = 1, .cache = CAMSDK_FIELD(storage.wPageSize)},
};

// The four segment sizes, cached; the caller's array is not one output of
// the frame but the function's own (OutSegmentSizes, InSegmentSizes).
constexpr TelegramField kSegmentSizes[] = {
    {.at = 4, .width = 4, .cache = CAMSDK_FIELD(storage.dwRamSegSize[0])},
    {.at = 8, .width = 4, .cache = CAMSDK_FIELD(storage.dwRamSegSize[1])},
    {.at = 12, .width = 4, .cache = CAMSDK_FIELD(storage.dwRamSegSize[2])},
    {.at = 16, .width = 4, .cache = CAMSDK_FIELD(storage.dwRamSegSize[3])},
};

// Prepare step of the getter and first check of the setter's InSegmentSizes. Neither row names a
// required mask, so the null test for the array sits here.
uint32_t CheckSegmentArray(Call& call) {
  if (call.args[0].out) return 0;
  return Refuse(call.row.function, "Check existence", err::kMemoryInvalid);
}

// Copies from the cache, not from the frame, so it gives the new sizes only once kSegmentSizes has
// been applied to the answer. The caller's array must have room for four 32-bit values, 16 bytes.
uint32_t OutSegmentSizes(Call& call) {
  std::copy_n(call.camera.storage.dwRamSegSize, kSegments, static_cast<uint32_t*>(call.args[0].out));
  return 0;
}

// Fills the request by hand, as the row has no request table. The array arrives through the out
// member although it is input here.
uint32_t InSegmentSizes(Call& call) {
  // Must come before the loop, which reads through the pointer; a refusal leaves the request
  // untouched.
  if (const uint32_t refused = CheckSegmentArray(call)) return refused;
  // A byte pointer makes 4 * i a byte offset. For i = 2 the loop reads array bytes 8 to 11 and
  // writes them little-endian at request offset 12.
  const auto* sizes = static_cast<const uint8_t*>(call.args[0].out);
  for (uint16_t i = 0; i < kSegments; ++i)
    tel::PutLe(call.request + kSegmentSizes[i].at, 4, LoadValue(sizes + 4 * i, 4));
  return 0;
}

// A failed read leaves segment 1, the camera's first, in cache and output.
constexpr uint16_t kFirstSegment = 1;
constexpr TelegramField kActiveSegmentAnswer[] = {
    {.at = 4, .width = 2, .arg = 0, .cache = CAMSDK_FIELD(storage.wActiveRamSegment), .value = kFirstSegment},
};
constexpr TelegramField kActiveSegmentRequest[] = {{.at = 4, .width = 2, .arg = 0}};
// No argument is named, because argument 0 of the setter is a number and not a pointer to write
// through; the answer goes to the cache alone.
constexpr TelegramField kActiveSegmentSet[] = {
    {.at = 4, .width = 2, .cache = CAMSDK_FIELD(storage.wActiveRamSegment)},
};

// Passes the error on unchanged, so the caller still learns of the failure although its output now
// reads 1.
uint32_t FirstSegmentAfterFailure(Call& call, uint32_t error) {
  StoreValue(call.args[0].out, 2, kFirstSegment);
  return error;
}

// Segments count from 1: 0 and 5 are refused, 1 and 4 pass. The camera is not consulted.
bool IsSegment(const strCamera&, uint32_t segment) { return segment >= 1 && segment <= kSegments; }
constexpr ValueRule kSegmentRule[] = {{.arg = 0, .kind = ValueRule::Kind::Test, .test = IsSegment}};

constexpr TelegramField kMaxImages[] = {{.at = 4, .width = 4, .arg = 0}};

// Used by the getter only. The setter tests the same flag in CheckCompressionMode, because mode 2
// needs a second flag as well.
constexpr Availability kCompression{
    .word = CAMSDK_FIELD(sensor.description.dwExtCapsDESC),
    .mask = EXTCAPS_MEMORY_COMPRESSION,
};
constexpr TelegramField kCompressionAnswer[] = {
    {.at = 4, .width = 2, .arg = 0, .cache = CAMSDK_FIELD(storage.wCompressionMode)},
};
constexpr TelegramField kCompressionRequest[] = {{.at = 4, .width = 2, .arg = 0}};
constexpr TelegramField kCompressionSet[] = {
    {.at = 4, .width = 2, .cache = CAMSDK_FIELD(storage.wCompressionMode)},
};

constexpr uint32_t kHighestCompressionMode = 2;

// The reserved array (only checked), the mode's range, then whether the
// description has the mode.
uint32_t CheckCompressionMode(Call& call) {
  if (!call.args[1].out) return Refuse(call.row.function, "Check pointer", err::kMemoryInvalid);
  const uint32_t mode = call.args[0].value;
  // Mode 3 ends here whatever the capabilities say, so the test below sees only 0 to 2.
  if (mode > kHighestCompressionMode) return Refuse(call.row.function, "wrong value", err::kWrongParameter);
  const uint32_t caps = call.camera.sensor.description.dwExtCapsDESC;
  // Modes 0 and 1 need the general compression flag, mode 2 needs both. With the general flag
  // alone, mode 1 passes and mode 2 is refused.
  if (!(caps & EXTCAPS_MEMORY_COMPRESSION) || (mode == 2 && !(caps & EXTCAPS_COMPRESSION_MODE2)))
    return Refuse(call.row.function, "Check availability", err::kOptionNotAvailable);
  return 0;
}

}  // namespace

const CommandRow kGetCameraRamSize{
    .function = "OLK_GetCameraRamSize",
    .code = cmd::GET_CAMERA_RAM_SIZE,
    .requestSize = 5,
    .answerSize = 11,
    .answer = kRamSize,
    .required = 0b11,
};

const CommandRow kGetCameraRamSegmentSize{
    .function = "OLK_GetCameraRamSegmentSize",
    .code = cmd::GET_CAMERA_RAM_SEGMENT_SIZE,
    .requestSize = 5,
    .answerSize = 21,
    .answer = kSegmentSizes,
    .prepare = CheckSegmentArray,
    .tail = OutSegmentSizes,
};

// kSegmentSizes gives the offsets for request and answer alike, so both frames must keep one
// layout. Without a tail, the sizes in the answer reach the cache but not the caller's array.
const CommandRow kSetCameraRamSegmentSize{
    .function = "OLK_SetCameraRamSegmentSize",
    .code = cmd::SET_CAMERA_RAM_SEGMENT_SIZE,
    .requestSize = 21,
    .answerSize = 21,
    .form = Form::Setter,
    .answer = kSegmentSizes,
    .keepOnFailure = true,
    .prepare = InSegmentSizes,
};

// The five-byte request has no room for a segment number, and the function passes none.
const CommandRow kClearRamSegment{
    .function = "OLK_ClearRamSegment",
    .code = cmd::CLEAR_RAM_SEGMENT,
    .requestSize = 5,
    .answerSize = 5,
    .form = Form::Setter,
};

const CommandRow kGetActiveRamSegment{
    .function = "OLK_GetActiveRamSegment",
    .code = cmd::GET_ACTIVE_RAM_SEGMENT,
    .requestSize = 5,
    .answerSize = 7,
    .answer = kActiveSegmentAnswer,
    .required = 0b1,
    .failed = FirstSegmentAfterFailure,
};

const CommandRow kSetActiveRamSegment{
    .function = "OLK_SetActiveRamSegment",
    .code = cmd::SET_ACTIVE_RAM_SEGMENT,
    .requestSize = 7,
    .answerSize = 7,
    .form = Form::Setter,
    .request = kActiveSegmentRequest,
    .answer = kActiveSegmentSet,
    .rules = kSegmentRule,
    .keepOnFailure = true,
};

const CommandRow kGetMaxNumberOfImagesInSegment{
    .function = "OLK_GetMaxNumberOfImagesInSegment",
    .code = cmd::GET_MAX_NUMBER_OF_IMAGES_IN_SEGMENT,
    .requestSize = 5,
    .answerSize = 9,
    .answer = kMaxImages,
    .required = 0b1,
};

// The answer has 39 bytes, but the table reads only the two at offset 4.
const CommandRow kGetCompressionMode{
    .function = "OLK_GetCompressionMode",
    .code = cmd::GET_MEMORY_COMPRESSION_MODE,
    .requestSize = 5,
    .answerSize = 39,
    .answer = kCompressionAnswer,
    .required = 0b1,
    .availability = kCompression,
};

// Names neither availability nor required, since the prepare step does both checks in its own
// order.
const CommandRow kSetCompressionMode{
    .function = "OLK_SetCompressionMode",
    .code = cmd::SET_MEMORY_COMPRESSION_MODE,
    .requestSize = 39,
    .answerSize = 39,
    .form = Form::Setter,
    .request = kCompressionRequest,
    .answer = kCompressionSet,
    .prepare = CheckCompressionMode,
};

}  // namespace camsdk::rows
