// The telegram wrappers of the command channel, rows of one table.
#include <cstdio>
#include <cstring>

#include "cmd/wrapper_table.h"
#include "common/interface_api.h"
#include "core/camera_list.h"
#include "core/log.h"

namespace gige2 {

namespace wrap {

namespace {

using O = Outcome;

constexpr TelegramRow kRows[kRowCount] = {
    {"ForceTrigger", tel::kForceTrigger, 5, 7, 2, O::Both},
    {"Get_OLKRecordingState", tel::kGetRecordingState, 5, 7, 2, O::Both},
    {"MESSAGE_OLK_Get_Image_Transfer_Mode", tel::kGetImageTransferMode, 5, 33, 10, O::None},
    {"MESSAGE_OLK_Set_Image_Transfer_Mode", tel::kSetImageTransferMode, 33, 33, 10, O::None},
    {"Get_MaxImageSize", tel::kGetCameraDescription, 5, 153, 2, O::Both},
    {"Get_OLKCameraType", tel::kGetCameraType, 5, 23, 1, O::None},
    {"Get_OLKAccessTime", tel::kGetAccessTime, 5, 7, 10, O::None},
    {"Set_OLKAccessTime", tel::kSetAccessTime, 9, 5, 10, O::None},
    {"Set_OLKAccessTime", tel::kSetAccessTime, 7, 5, 10, O::None},
    {"MESSAGE_OLK_Set_StreamPort", tel::kSetStreamPort, 7, 5, 10, O::None},
    {"Set_OLKPacketSize", tel::kPayloadSize, 7, 5, 10, O::None},
    {"MESSAGE_OLK_Set_PacketDelay", tel::kPacketDelay, 9, 5, 10, O::None},
    {"Set_OLKPixelFormat", tel::kPixelType, 9, 5, 10, O::None},
    {"Set_OLKBurstMode", tel::kBurstMode, 6, 5, 10, O::None},
    {"Get_OLKStreamPortNIC", tel::kGetStreamPort, 5, 7, 10, O::None},
    {"Set_OLKCommandTimeout", tel::kSetCommandTimeout, 9, 5, 10, O::None},
    {"Get_OLKCOCRuntime", tel::kGetCocRuntime, 5, 13, 1, O::None},
    {"InitHandshake", tel::kGetClConfiguration, 5, 12, 1, O::None},
    {"InitHandshake", tel::kSetClConfiguration, 12, 12, 1, O::None},
    {"Send_Request_Image", tel::kRequestImage, 5, 5, 1, O::None},
    {"Send_Read_Images_from_Segment", tel::kReadImagesFromSegment, 15, 15, 1, O::ErrorOnly},
    {"Send_Cancel_Image_Transfer", tel::kCancelImageTransfer, 7, 7, 2, O::Both},
    {"Get_OLKMetaDataMode", tel::kGetMetadataMode, 5, 15, 10, O::None},
    {"Get_OLKDoubleImage", tel::kGetDoubleImageMode, 5, 7, 10, O::None},
    {"Get_OLKActiveRamSegment", tel::kGetActiveRamSegment, 5, 7, 10, O::None},
    {"Get_OLKSegmentImageSettings", tel::kGetSegmentImageSettings, 7, 23, 10, O::None},
};

}  // namespace

const TelegramRow& RowOf(Row row) { return kRows[row]; }

Answer Run(COLK_CMD_CH& ch, Row row, std::initializer_list<Field> fields, const uint8_t* payload) {
  const TelegramRow& r = kRows[row];
  uint8_t t[tel::kBufferSize] = {};
  tel::PutLe16(t, r.code);
  tel::PutLe16(t + 2, r.size);
  if (payload) std::memcpy(t + 4, payload, r.size - tel::kMinSize);
  for (const Field& f : fields) {
    for (uint8_t i = 0; i < f.width; ++i) t[f.offset + i] = static_cast<uint8_t>(f.value >> (8 * i));
  }
  Answer a;
  a.result = ch.Control_Command(t, r.size, a.bytes, r.answerSize, r.attempts);
  if (a.result && r.outcome != O::None)
    log_print(kLogError, ch.LogId(), "%s: err 0x%x, com 0x%x", r.name, a.result, r.code);
  else if (!a.result && r.outcome == O::Both)
    log_print(kLogDetail, ch.LogId(), "%s: succeeded 0x%x, com 0x%x", r.name, a.result, r.code);
  return a;
}

}  // namespace wrap

using wrap::Run;

namespace {

// Largest image memory a camera description may ask for.
constexpr uint64_t kMaxImageBytes = 0x7FFFFFFF;
// Image memory of a camera whose description gives no resolution.
constexpr uint32_t kDefaultImageWidth = 4008;
constexpr uint32_t kDefaultImageHeight = 2673;
constexpr uint32_t kRuntimeUnknown = 0x0FFFFFFF;

std::string Text(const char* format, uint32_t result, uint16_t code) {
  char text[96];
  std::snprintf(text, sizeof text, format, result, code);
  return text;
}

}  // namespace

uint32_t COLK_CMD_CH::ForceTrigger() { return Run(*this, wrap::kForceTrigger).result; }

uint32_t COLK_CMD_CH::Get_OLKRecordingState(uint16_t* state) {
  const wrap::Answer a = Run(*this, wrap::kRecordingState);
  if (!a.result) *state = a.U16(4);
  return a.result;
}

uint32_t COLK_CMD_CH::MESSAGE_OLK_Get_Image_Transfer_Mode(tel::TransferModeBlock* block,
                                                          std::string* text) {
  const wrap::Answer a = Run(*this, wrap::kGetTransferMode);
  uint8_t* b = reinterpret_cast<uint8_t*>(block);
  if (a.result) {
    std::memset(b, 0, sizeof *block);
    if (text)
      *text = Text("GET_IMAGE_TRANSFER_MODE, error 0x%x, com 0x%x, Text: ", a.result,
                   tel::kGetImageTransferMode);
  } else {
    std::memcpy(b + 4, a.bytes + 4, sizeof *block - 4);
    if (text) *text = "GET_IMAGE_TRANSFER_MODE, OK";
  }
  return a.result;
}

uint32_t COLK_CMD_CH::MESSAGE_OLK_Set_Image_Transfer_Mode(const tel::TransferModeBlock& block,
                                                          std::string* text) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&block);
  const wrap::Answer a = Run(*this, wrap::kSetTransferMode, {}, b + 4);
  if (text)
    *text = a.result ? Text("SET_IMAGE_TRANSFER_MODE, error 0x%x, com 0x%x, Text: ", a.result,
                            tel::kSetImageTransferMode)
                     : "SET_IMAGE_TRANSFER_MODE, OK";
  return a.result;
}

uint32_t COLK_CMD_CH::Get_MaxImageSize(uint32_t* bytes, uint32_t* width, uint32_t* height) {
  *bytes = 0;
  *width = 0;
  *height = 0;
  const wrap::Answer a = Run(*this, wrap::kCameraDescription);
  if (a.result) return a.result;
  // Widths and heights are the camera's 16-bit values: the size is computed
  // in 64 bits and refused beyond what an image memory can be.
  auto sizeOf = [](uint64_t w, uint64_t h) { return w * (h + 1) * 4; };
  uint64_t w = a.U16(tel::kDescriptionExtWidth), h = a.U16(tel::kDescriptionExtHeight);
  uint64_t size = sizeOf(w, h);
  if (size == 0) {
    w = a.U16(tel::kDescriptionStdWidth);
    h = a.U16(tel::kDescriptionStdHeight);
    size = sizeOf(w, h);
  }
  if (size == 0) {
    *bytes = kDefaultImageWidth * kDefaultImageHeight * 4;
    *width = kDefaultImageWidth;
    *height = kDefaultImageHeight;
    return 0;
  }
  if (size > kMaxImageBytes) {
    log_print(kLogError, LogId(), "Get_MaxImageSize: image of %u*%u too large", static_cast<unsigned>(w),
              static_cast<unsigned>(h + 1));
    return kErrWrongSize;
  }
  *bytes = static_cast<uint32_t>(size);
  *width = static_cast<uint32_t>(w);
  *height = static_cast<uint32_t>(h + 1);
  return 0;
}

uint32_t COLK_CMD_CH::Get_OLKCameraType() { return Run(*this, wrap::kCameraType).result; }

uint32_t COLK_CMD_CH::Get_OLKAccessTime() { return Run(*this, wrap::kGetAccessTime).result; }

uint32_t COLK_CMD_CH::Set_OLKAccessTime(uint16_t accessTimeMs, uint16_t controlPort) {
  uint32_t r = Run(*this, wrap::kSetAccessTime, {{4, 2, accessTimeMs}, {6, 2, controlPort}}).result;
  // Cameras that know only the short form refuse the long one.
  if (r) r = Run(*this, wrap::kSetAccessTimeShort, {{4, 2, accessTimeMs}}).result;
  if (r) log_print(kLogDetail, LogId(), "Set_OLKAccessTime: failed 0x%x, com 0x%x", r, tel::kSetAccessTime);
  return r;
}

uint32_t COLK_CMD_CH::MESSAGE_OLK_Set_StreamPort(uint16_t port) {
  const uint32_t r = Run(*this, wrap::kSetStreamPort, {{4, 2, port}}).result;
  if (!r) {
    log_print(kLogDetail, LogId(), "----------------------------------------.");
    log_print(kLogDetail, LogId(), "MESSAGE_OLK_Set_StreamPort: %d.", port);
    log_print(kLogDetail, LogId(), "----------------------------------------.");
  }
  return r;
}

uint32_t COLK_CMD_CH::Set_OLKPacketSize(uint16_t bytes) {
  return Run(*this, wrap::kPacketSize, {{4, 2, bytes}}).result;
}

uint32_t COLK_CMD_CH::MESSAGE_OLK_Set_PacketDelay(uint32_t delay) {
  const uint32_t r = Run(*this, wrap::kPacketDelay, {{4, 4, delay}}).result;
  if (!r)
    log_print(kLogDetail, LogId(), "MESSAGE_OLK_Set_PacketDelay: ----------------- %d --------------.",
              static_cast<int>(delay));
  return r;
}

uint32_t COLK_CMD_CH::Set_OLKPixelFormat(uint32_t format) {
  return Run(*this, wrap::kPixelFormat, {{4, 4, format}}).result;
}

uint32_t COLK_CMD_CH::Set_OLKBurstMode(uint8_t mode) {
  return Run(*this, wrap::kBurstMode, {{4, 1, mode}}).result;
}

uint32_t COLK_CMD_CH::Get_OLKStreamPortNIC(uint16_t* port) {
  const wrap::Answer a = Run(*this, wrap::kGetStreamPort);
  if (!a.result) *port = a.U16(4);
  return a.result;
}

uint32_t COLK_CMD_CH::Set_OLKCommandTimeout(uint32_t ms) {
  return Run(*this, wrap::kCommandTimeout, {{4, 4, ms}}).result;
}

uint32_t COLK_CMD_CH::Get_OLKCOCRuntime(uint32_t* runtimeMs) {
  const wrap::Answer a = Run(*this, wrap::kCocRuntime);
  *runtimeMs = kRuntimeUnknown;
  if (!a.result) {
    // A runtime beyond the unknown value is as good as unknown for a wait.
    const uint64_t ms = uint64_t{a.U32(tel::kCocSeconds)} * 1000 + a.U32(tel::kCocNanoseconds) / 1000000;
    *runtimeMs = static_cast<uint32_t>(ms < kRuntimeUnknown ? ms : kRuntimeUnknown);
  }
  return a.result;
}

uint32_t COLK_CMD_CH::InitHandshake() {
  const wrap::Answer read = Run(*this, wrap::kGetClConfiguration);
  // A configuration that could not be read is not written back.
  if (read.result) {
    log_print(kLogError, kNoCameraLogId, "InitHandshake: GET_CL_CONFIGURATION failed 0x%x", read.result);
    return read.result;
  }
  log_print(kLogDetail, kNoCameraLogId, "OpenCam: Vx3.camera connected! - Set Cl 1*16 Mode!");
  Run(*this, wrap::kSetClConfiguration,
      {{tel::kClFrequency, 4, read.U32(tel::kClFrequency)},
       {tel::kClCcLine, 1, read.U8(tel::kClCcLine) | 4u},
       {tel::kClDataFormat, 1, 1},
       {tel::kClTransmit, 1, read.U8(tel::kClTransmit)}});
  const wrap::Answer check = Run(*this, wrap::kGetClConfiguration);
  const bool ok = check.result == 0;
  log_print(kLogLife, kNoCameraLogId, "InitHandshake: cl_param F:%dMhz,L:0x%x,D:%d,T:0x%x",
            ok ? static_cast<int>(check.U32(tel::kClFrequency) / 1000000) : 0,
            ok ? check.U8(tel::kClCcLine) : 0, ok ? check.U8(tel::kClDataFormat) : 0,
            ok ? check.U8(tel::kClTransmit) : 0);
  return check.result;
}

uint32_t COLK_CMD_CH::Send_Request_Image() { return Run(*this, wrap::kRequestImage).result; }

uint32_t COLK_CMD_CH::Send_Read_Images_from_Segment(uint16_t segment, uint32_t first, uint32_t last) {
  return Run(*this, wrap::kReadImages, {{4, 2, segment}, {6, 4, first}, {10, 4, last}}).result;
}

uint32_t COLK_CMD_CH::Send_Cancel_Image_Transfer() {
  return Run(*this, wrap::kCancelTransfer, {{4, 2, 0}}).result;
}

}  // namespace gige2
