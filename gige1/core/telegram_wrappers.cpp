/*
 * Sends the library's own camera commands and unpacks their answers, driven by one table of
 * telegram layouts. A wrapper passes the addresses of its arguments to Call, which has Exchange
 * build the telegram, run ControlCommand and fill the outputs, and then lets SetStatus write the
 * text. Two wrappers use Exchange directly, because their status text or their output does not fit
 * that pattern. The enumerators, the table rows and the argument lists are matched by position
 * alone, so they must be changed together.
 */
#include "telegram_wrappers.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "camsdk/telegram.h"
#include "command_channel.h"
#include "library_log.h"
#include "os/time.h"

namespace gige1 {

namespace {

namespace tel = camsdk::tel;

// A field of a telegram or an answer: a little-endian value of width 1, 2
// or 4 bytes at `at` (the caller's place an integer of that width), or,
// for record wrappers, width bytes at `at` copied to placeAt of a record of
// recordSize bytes.
struct Field {
  // Offset from the start of the telegram or answer, header included; the single values in the
  // table start at 4 or later.
  uint16_t at = 0;
  uint16_t width = 0;
  bool bytes = false;
  uint16_t placeAt = 0;
  uint16_t recordSize = 0;
};

// What a failed exchange does to the caller's outputs. Exchange acts on Clear alone; None marks
// rows without outputs, and Keep leaves the caller's values as they were.
enum class OnFailure : uint8_t { None, Clear, Keep };

// The layout of one command. answerSize is both the length asked of ControlCommand and the least
// size an answer must report. The field lists are filled from the left, and the first field of
// width 0 ends them.
struct Row {
  uint16_t code;
  const char* logName;
  uint16_t telegramSize;
  uint16_t answerSize;
  OnFailure onFailure;
  Field params[3];   // width 0: none
  Field outputs[4];
};

// A block copied between telegram and record. Bytes(4, 28, 4, 33) moves bytes 4..31 to the same
// place in a 33-byte record; recordSize matters only when a failure clears the record.
constexpr Field Bytes(uint16_t at, uint16_t width, uint16_t placeAt, uint16_t recordSize) {
  return Field{at, width, true, placeAt, recordSize};
}

// Index into kRows, so a new enumerator needs its row at the same position. The two heartbeat
// setters share one code and differ only in telegram size and parameters.
enum Wrapper : uint8_t {
  kImageRequest,
  kReadImagesFromSegment,
  kSetHeartbeat,
  kSetHeartbeatG1,
  kGetHeartbeat,
  kSetStreamPort,
  kGetStreamPort,
  kSetPayloadSize,
  kGetPayloadSize,
  kPixelType,
  kGetPixelType,
  kSetPacketDelay,
  kBurstMode,
  kSetLed,
  kSetImageTransferMode,
  kGetImageTransferMode,
  kGetClConfig,
  kCancelImageTransfer,
  kGetCameraName,
  kGetCameraType,
  kSetCommandTimeout,
  kGetRecordingState,
  kGetBaudrate,
  kGetActiveRamSegment,
  kGetSegmentImageSettings,
  kGetDoubleImgMode,
  kArmCamera,
  kGetRoi,
  kGetCameraDescription,
  kWrappers,
};

using F = Field;
constexpr OnFailure kNone = OnFailure::None, kClear = OnFailure::Clear, kKeep = OnFailure::Keep;

// clang-format off
const Row kRows[kWrappers] = {
    {0x0615, "IMAGE_REQUEST", 5, 5, kNone, {}, {}},
    {0x0515, "READ_IMAGES_FROM_SEGMENT", 15, 15, kNone, {F{4, 2}, F{6, 4}, F{10, 4}}, {}},
    {0x091F, "HEARTBEAT", 9, 5, kNone, {F{4, 2}, F{6, 2}}, {}},
    {0x091F, "HEARTBEAT", 7, 5, kNone, {F{4, 2}}, {}},
    {0x151F, "HEARTBEAT", 5, 7, kKeep, {}, {F{4, 2}}},
    {0x0C1F, "SET_GIGE_STREAMPORT", 7, 5, kNone, {F{4, 2}}, {}},
    {0x161F, "GET_GIGE_STREAMPORT", 5, 7, kKeep, {}, {F{4, 2}}},
    {0x0D1F, "PAYLOADSIZE", 7, 5, kNone, {F{4, 2}}, {}},
    {0x171F, "GET_GIGE_PAYLOADSIZE", 5, 7, kKeep, {}, {F{4, 2}}},
    {0x0F1F, "PIXELTYPE", 9, 5, kNone, {F{4, 4}}, {}},
    {0x191F, "GET_GIGE_PIXELTYPE", 5, 9, kKeep, {}, {F{4, 4}}},
    {0x0E1F, "PACKETDELAY", 9, 5, kNone, {F{4, 4}}, {}},
    {0x131F, "BURSTMODE", 6, 5, kNone, {F{4, 1}}, {}},
    {0x1C1F, "SET_GIGE_LED", 8, 5, kNone, {F{4, 1}, F{5, 2}}, {}},
    {0x1316, "SET_IMAGE_TRANSFER_MODE", 33, 33, kNone, {Bytes(4, 28, 4, kImageTransferModeRecord)}, {}},
    {0x1216, "GET_IMAGE_TRANSFER_MODE", 5, 33, kClear, {}, {Bytes(4, 28, 4, kImageTransferModeRecord)}},
    {0x3416, "GET_CL_CONFIGURATION", 5, 12, kClear, {}, {F{4, 4}, F{8, 1}, F{9, 1}, F{10, 1}}},
    {0x0715, "CANCEL_IMAGE_TRANSFER", 7, 7, kNone, {F{4, 2}}, {}},
    {0x0910, "GET_CAMERA_NAME", 5, 45, kKeep, {}, {}},
    {0x0110, "GET_CAMERA_TYPE", 5, 23, kClear, {}, {Bytes(4, 18, 0, kCameraTypeRecord)}},
    {0x251F, "SET_GIGE_OLK_COMMAND_TIMEOUT", 9, 5, kNone, {F{4, 4}}, {}},
    {0x0514, "GET_RECORDING_STATE", 5, 7, kClear, {}, {F{4, 2}}},
    {0x3216, "GET_CL_BAUDRATE", 5, 9, kClear, {}, {F{4, 4}}},
    {0x0513, "GET_ACTIVE_RAM_SEGMENT", 5, 7, kClear, {}, {F{4, 2}}},
    {0x0115, "GET_SEGMENT_IMAGE_SETTINGS", 7, 23, kClear, {F{4, 2}}, {Bytes(0, 23, 0, kSegmentImageSettingsRecord)}},
    {0x0A11, "GET_DOUBLE_IMAGE_MODE", 5, 7, kClear, {}, {F{4, 2}}},
    {0x0A14, "ARM_CAMERA", 5, 5, kNone, {}, {}},
    {0x0211, "GET_ROI", 5, 13, kClear, {}, {F{4, 2}, F{6, 2}, F{8, 2}, F{10, 2}}},
    {0x0111, "GET_CAMERA_DESCRIPTION", 5, 153, kClear, {}, {Bytes(0, 153, 0, kCameraDescriptionRecord)}},
};
// clang-format on

uint32_t ReadPlace(const void* place, uint16_t width) {
  // Dereferences the caller's variable at the row's width, so the C type behind the pointer must
  // have exactly that width; any width other than 1 or 2 is read as four bytes.
  if (width == 1) return *static_cast<const uint8_t*>(place);
  if (width == 2) return *static_cast<const uint16_t*>(place);
  return *static_cast<const uint32_t*>(place);
}
void WritePlace(void* place, uint16_t width, uint32_t v) {
  // Writes no more than the field's width: a 4-byte store through a pointer to a uint8_t or
  // uint16_t output would overwrite its neighbours.
  if (width == 1)
    *static_cast<uint8_t*>(place) = static_cast<uint8_t>(v);
  else if (width == 2)
    *static_cast<uint16_t*>(place) = static_cast<uint16_t>(v);
  else
    *static_cast<uint32_t*>(place) = v;
}

// Builds the text in a fixed buffer, where snprintf cuts it at 99 characters. A null status is
// accepted and the text dropped, which the transfer settings code relies on.
void SetStatus(std::string* status, const char* logName, uint32_t result, uint16_t code) {
  char text[100];
  if (result == 0)
    std::snprintf(text, sizeof text, "%s, OK", logName);
  else
    std::snprintf(text, sizeof text, "%s, error 0x%x, com 0x%x, Text: ", logName, result, code);
  if (status) *status = text;
}

// One wrapper's exchange: the telegram from the parameters' places, the
// outputs from the answer (or as the row says on failure). The status text
// is left to the caller; *answerOut, when given, receives the answer.
uint32_t Exchange(CameraHandle handle, Wrapper which, std::initializer_list<const void*> params,
                  std::initializer_list<void*> outputs, uint8_t* answerOut = nullptr) {
  const Row& row = kRows[which];
  // Zero filled, so bytes that no field covers are zero when the telegram is handed to
  // ControlCommand.
  uint8_t telegram[tel::kMaxSize + 1] = {};
  os::wire::PutLe16(telegram + tel::kCodeOffset, row.code);
  os::wire::PutLe16(telegram + tel::kSizeOffset, row.telegramSize);
  const void* const* p = params.begin();
  // Fields and argument pointers advance in step, and the shorter of the two lists ends the loop.
  for (const Field& f : row.params) {
    if (!f.width || p == params.end()) break;
    const void* place = *p++;
    // The argument pointer has already moved on, so a null place leaves its own field zero without
    // shifting the fields after it.
    if (!place) continue;
    if (f.bytes)
      std::memcpy(telegram + f.at, static_cast<const uint8_t*>(place) + f.placeAt, f.width);
    else
      tel::PutLe(telegram + f.at, f.width, ReadPlace(place, f.width));
  }
  uint8_t answer[kReceiveBufferSize] = {};
  uint32_t result = ControlCommand(handle, telegram, row.telegramSize, answer, row.answerSize);
  // Keeps a short answer from being unpacked as if it were complete. GET_ROI needs 13 bytes: an
  // answer that reports 5 becomes kErrWrongAnswer and its outputs are cleared. A longer answer is
  // accepted.
  if (result == 0 && tel::SizeOf(answer) < row.answerSize) result = gige2::kErrWrongAnswer;
  void* const* o = outputs.begin();
  for (const Field& f : row.outputs) {
    if (!f.width || o == outputs.end()) break;
    void* place = *o++;
    // An output the caller does not want may be null; the later outputs keep their fields.
    if (!place) continue;
    if (result == 0) {
      if (f.bytes)
        std::memcpy(static_cast<uint8_t*>(place) + f.placeAt, answer + f.at, f.width);
      else
        WritePlace(place, f.width, tel::GetLe(answer + f.at, f.width));
    } else if (row.onFailure == OnFailure::Clear) {
      // Clears the whole record, not just the copied part: for the image transfer mode 28 bytes
      // are copied on success, but all 33 are zeroed on failure.
      if (f.bytes)
        std::memset(place, 0, f.recordSize);
      else
        WritePlace(place, f.width, 0);
    }
  }
  // The caller's buffer must hold answerSize bytes; it stays untouched on failure.
  if (answerOut && result == 0) std::memcpy(answerOut, answer, row.answerSize);
  return result;
}

// The family rule: one exchange and its status text.
uint32_t Call(CameraHandle handle, Wrapper which, std::string* status, std::initializer_list<const void*> params = {},
              std::initializer_list<void*> outputs = {}) {
  // The log name and code come from the row, so a wrapper that needs another text has to call
  // Exchange and SetStatus itself.
  const uint32_t result = Exchange(handle, which, params, outputs);
  SetStatus(status, kRows[which].logName, result, kRows[which].code);
  return result;
}

}  // namespace

uint32_t MESSAGE_OLK_ImageRequest(CameraHandle handle, std::string* status) {
  return Call(handle, kImageRequest, status);
}

// The arguments go to bytes 4, 6 and 10. Their types must keep the row's widths 2, 4 and 4, since
// ReadPlace reads by the row and not by the C type.
uint32_t MESSAGE_OLK_ReadImagesFromSegment(CameraHandle handle, uint16_t segment, uint32_t firstImage,
                                           uint32_t lastImage, std::string* status) {
  return Call(handle, kReadImagesFromSegment, status, {&segment, &firstImage, &lastImage});
}

uint32_t MESSAGE_OLK_Set_Heartbeat(CameraHandle handle, uint16_t timeoutMs, uint16_t port, std::string* status) {
  // Any failure of the long form, not just a refusal by the camera, leads to the short form, which
  // carries no port. The first error is dropped: result and status then describe the second
  // exchange. The text begins with "HEARTBEAT G2" or "HEARTBEAT G1" for the form that worked, and
  // with "HEARTBEAT" when both failed.
  if (Exchange(handle, kSetHeartbeat, {&timeoutMs, &port}, {}) == 0) {
    SetStatus(status, "HEARTBEAT G2", 0, kRows[kSetHeartbeat].code);
    return 0;
  }
  const uint32_t result = Exchange(handle, kSetHeartbeatG1, {&timeoutMs}, {});
  SetStatus(status, result ? "HEARTBEAT" : "HEARTBEAT G1", result, kRows[kSetHeartbeatG1].code);
  return result;
}

// After a failure the variable still holds what the caller put there, so only the result tells
// whether the value was read.
uint32_t MESSAGE_OLK_Get_Heartbeat(CameraHandle handle, uint16_t* timeoutMs, std::string* status) {
  return Call(handle, kGetHeartbeat, status, {}, {timeoutMs});
}

uint32_t MESSAGE_OLK_Set_StreamPort(CameraHandle handle, uint16_t port, std::string* status) {
  const uint32_t result = Call(handle, kSetStreamPort, status, {&port});
  if (result == 0) {
    WriteLogLine(kLogCourse, kNoCamera, "----------------------------------------.");
    WriteLogLine(kLogCourse, kNoCamera, "MESSAGE_OLK_Set_StreamPort: Succeeded --.");
    WriteLogLine(kLogCourse, kNoCamera, "----------------------------------------.");
  }
  return result;
}

uint32_t MESSAGE_OLK_Get_StreamPort(CameraHandle handle, uint16_t* port, std::string* status) {
  return Call(handle, kGetStreamPort, status, {}, {port});
}

// The value takes two bytes: 1460 (0x05B4) goes out as B4 05 at bytes 4 and 5.
uint32_t MESSAGE_OLK_Set_PayloadSize(CameraHandle handle, uint16_t bytes, std::string* status) {
  return Call(handle, kSetPayloadSize, status, {&bytes});
}

uint32_t MESSAGE_OLK_Get_PayloadSize(CameraHandle handle, uint16_t* bytes, std::string* status) {
  return Call(handle, kGetPayloadSize, status, {}, {bytes});
}

// All four bytes are sent, lowest first: 0x01100007 becomes 07 00 10 01 at bytes 4..7.
uint32_t MESSAGE_OLK_PixelType(CameraHandle handle, uint32_t pixelType, std::string* status) {
  return Call(handle, kPixelType, status, {&pixelType});
}

uint32_t MESSAGE_OLK_Get_PixelType(CameraHandle handle, uint32_t* pixelType, std::string* status) {
  return Call(handle, kGetPixelType, status, {}, {pixelType});
}

// The delay is logged only once the exchange has succeeded, with the handle as the log's camera
// identifier.
uint32_t MESSAGE_OLK_Set_PacketDelay(CameraHandle handle, uint32_t delay, std::string* status) {
  const uint32_t result = Call(handle, kSetPacketDelay, status, {&delay});
  if (result == 0)
    WriteLogLine(kLogCourse, reinterpret_cast<uintptr_t>(handle),
                 "MESSAGE_OLK_Set_PacketDelay: ----------------- %d --------------.", static_cast<int>(delay));
  return result;
}

// The byte is sent as given, without reducing it to 0 or 1; SetTransferParameters passes just
// these two.
uint32_t MESSAGE_OLK_BurstMode(CameraHandle handle, uint8_t on, std::string* status) {
  return Call(handle, kBurstMode, status, {&on});
}

// value goes to byte 4 and second to bytes 5 and 6. SetTransferParameters passes a running index
// 0..4 as value, and 0xFFFF or 0 as second.
uint32_t MESSAGE_OLK_Set_LED(CameraHandle handle, uint8_t value, uint16_t second, std::string* status) {
  return Call(handle, kSetLed, status, {&value, &second});
}

// Bytes 0..3 and 32 of the record are ignored. The offsets equal those of the matching read, so a
// record just read can be passed back unchanged.
uint32_t MESSAGE_OLK_Set_Image_Transfer_Mode(CameraHandle handle, const uint8_t* record, std::string* status) {
  return Call(handle, kSetImageTransferMode, status, {record});
}

// On success only bytes 4..31 are written; the other five keep what the buffer held before. On
// failure all 33 are zero.
uint32_t MESSAGE_OLK_Get_Image_Transfer_Mode(CameraHandle handle, uint8_t* record, std::string* status) {
  return Call(handle, kGetImageTransferMode, status, {}, {record});
}

// The outputs come from bytes 4..7, 8, 9 and 10 of the answer, in argument order; each may be
// null.
uint32_t MESSAGE_OLK_Get_CLConfig(CameraHandle handle, uint32_t* value, uint8_t* byte8, uint8_t* byte9,
                                  uint8_t* byte10, std::string* status) {
  return Call(handle, kGetClConfig, status, {}, {value, byte8, byte9, byte10});
}

// The command has a 2-byte parameter, sent as zero at bytes 4 and 5.
uint32_t MESSAGE_OLK_CancelImageTransfer(CameraHandle handle, std::string* status) {
  const uint16_t zero = 0;
  return Call(handle, kCancelImageTransfer, status, {&zero});
}

// Uses Exchange directly, since the name is text of varying length that no table field describes;
// the whole answer is fetched and cut here.
uint32_t MESSAGE_OLK_GetCameraName(CameraHandle handle, char* name, size_t size, std::string* status) {
  uint8_t answer[kReceiveBufferSize] = {};
  const uint32_t result = Exchange(handle, kGetCameraName, {}, {}, answer);
  SetStatus(status, kRows[kGetCameraName].logName, result, kRows[kGetCameraName].code);
  // A size of 0 must be kept out, because size - 1 below would wrap to a huge limit.
  if (result == 0 && name && size) {
    const char* text = reinterpret_cast<const char*>(answer + tel::kParamOffset);
    // The scan is bounded, so a name that fills all 40 characters without a terminator is not read
    // past its end.
    size_t n = strnlen(text, kCameraNameLength);
    // Leaves room for the terminator: with size 16, a 20-character name is cut to 15 characters
    // and name[15] becomes zero.
    if (n > size - 1) n = size - 1;
    std::memcpy(name, text, n);
    name[n] = '\0';
  }
  return result;
}

// Answer bytes 4..21 move to the start of the record, unlike the image transfer mode record, which
// keeps the answer's offsets.
uint32_t MESSAGE_OLK_GetCameraType(CameraHandle handle, uint8_t* record, std::string* status) {
  return Call(handle, kGetCameraType, status, {}, {record});
}

uint32_t MESSAGE_OLK_Set_CommandTimeout(CameraHandle handle, uint32_t timeoutMs, std::string* status) {
  const uint32_t result = Call(handle, kSetCommandTimeout, status, {&timeoutMs});
  // The pause also follows a failed exchange, so each call of this wrapper bears it.
  os::Sleep(15);
  return result;
}

// A failure sets *state to 0, which an answer may also contain; only the result tells them apart.
uint32_t MESSAGE_OLK_GetRecordingState(CameraHandle handle, uint16_t* state, std::string* status) {
  return Call(handle, kGetRecordingState, status, {}, {state});
}

uint32_t MESSAGE_OLK_GetBaudrate(CameraHandle handle, uint32_t* baudrate, std::string* status) {
  return Call(handle, kGetBaudrate, status, {}, {baudrate});
}

uint32_t MESSAGE_OLK_GetActiveRamSegment(CameraHandle handle, uint16_t* segment, std::string* status) {
  return Call(handle, kGetActiveRamSegment, status, {}, {segment});
}

// The segment goes out at byte 4. The record receives the first 23 bytes of the answer, header
// included, so offsets in the record equal offsets in the answer.
uint32_t MESSAGE_OLK_GetSegmentImageSettings(CameraHandle handle, uint16_t segment, uint8_t* record,
                                             std::string* status) {
  return Call(handle, kGetSegmentImageSettings, status, {&segment}, {record});
}

uint32_t MESSAGE_OLK_GetDoubleImgMode(CameraHandle handle, uint16_t* mode, std::string* status) {
  return Call(handle, kGetDoubleImgMode, status, {}, {mode});
}

uint32_t MESSAGE_OLK_ArmCamera(CameraHandle handle, std::string* status) { return Call(handle, kArmCamera, status); }

// The four values are read from bytes 4, 6, 8 and 10, so swapping arguments in the list would swap
// coordinates.
uint32_t MESSAGE_OLK_GetROI(CameraHandle handle, uint16_t* x0, uint16_t* y0, uint16_t* x1, uint16_t* y1,
                            std::string* status) {
  return Call(handle, kGetRoi, status, {}, {x0, y0, x1, y1});
}

// Copies 153 bytes from the very start of the answer; the buffer must hold them all, also on
// failure, when they are zeroed.
uint32_t MESSAGE_OLK_GetCameraDescription(CameraHandle handle, uint8_t* record, std::string* status) {
  return Call(handle, kGetCameraDescription, status, {}, {record});
}

}  // namespace gige1
