// The telegram wrappers of the command channel, rows of one table.
#include <cstdio>
#include <cstring>

#include "cmd/wrapper_table.h"
#include "common/interface_api.h"
#include "core/camera_list.h"
#include "core/log.h"

namespace gige2 {

namespace wrap {

// The caller's telegram must hold at least the row's size in bytes. The template overloads prove
// that at compile time, so a direct call with a raw pointer has to keep the rule itself.
Answer Run(COLK_CMD_CH& ch, Row row, const uint8_t* telegram) {
  const TelegramRow& r = kRows[row];
  uint8_t t[tel::kBufferSize] = {};
  std::memcpy(t, telegram, r.size);
  tel::Header h;
  h.code.set(r.code);
  h.size.set(r.size);
  // Stored after the copy, so the row's code and size replace whatever the caller's record had in
  // its header. That is why the wrappers below fill in parameters and leave the header alone.
  os::wire::Store(t, h);
  Answer a;
  a.result = ch.Control_Command(t, r.size, a.bytes, r.answerSize, r.attempts);
  // A row with Outcome::None gets no line here in either case, and an ErrorOnly row stays quiet on
  // success.
  if (a.result && r.outcome != Outcome::None)
    log_print(kLogError, ch.LogId(), "%s: err 0x%x, com 0x%x", r.name, a.result, r.code);
  else if (!a.result && r.outcome == Outcome::Both)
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
// As a wait this is 268435455 ms, a little over three days.
constexpr uint32_t kRuntimeUnknown = 0x0FFFFFFF;

// The format must take the result first and the code second. Text beyond 95 characters is cut off
// by snprintf.
std::string Text(const char* format, uint32_t result, uint16_t code) {
  char text[96];
  std::snprintf(text, sizeof text, format, result, code);
  return text;
}

}  // namespace

uint32_t COLK_CMD_CH::ForceTrigger() { return Run<wrap::kForceTrigger>(*this).result; }

// *state is written on success alone, so the caller's value survives a failed exchange.
uint32_t COLK_CMD_CH::Get_OLKRecordingState(uint16_t* state) {
  const wrap::Answer a = Run<wrap::kRecordingState>(*this);
  if (!a.result) *state = a.As<tel::Value16>().value.get();
  return a.result;
}

// On failure the block is reset as a whole, its wCode and wSize included. text may be null.
uint32_t COLK_CMD_CH::MESSAGE_OLK_Get_Image_Transfer_Mode(tel::TransferModeBlock* block,
                                                          std::string* text) {
  const wrap::Answer a = Run<wrap::kGetTransferMode>(*this);
  if (a.result) {
    *block = tel::TransferModeBlock{};
    if (text)
      *text = Text("GET_IMAGE_TRANSFER_MODE, error 0x%x, com 0x%x, Text: ", a.result,
                   tel::kGetImageTransferMode);
  } else {
    // The answer's fields; the block's own code and size stay.
    tel::TransferModeBlock answer = a.As<tel::TransferModeBlock>();
    answer.wCode = block->wCode;
    answer.wSize = block->wSize;
    *block = answer;
    if (text) *text = "GET_IMAGE_TRANSFER_MODE, OK";
  }
  return a.result;
}

uint32_t COLK_CMD_CH::MESSAGE_OLK_Set_Image_Transfer_Mode(const tel::TransferModeBlock& block,
                                                          std::string* text) {
  // The block travels inside a record that adds the telegram frame, 33 bytes in all. Of the
  // answer, the result alone is used.
  const wrap::Answer a = Run<wrap::kSetTransferMode>(*this, tel::TransferMode{block});
  if (text)
    *text = a.result ? Text("SET_IMAGE_TRANSFER_MODE, error 0x%x, com 0x%x, Text: ", a.result,
                            tel::kSetImageTransferMode)
                     : "SET_IMAGE_TRANSFER_MODE, OK";
  return a.result;
}

// The outputs are zeroed first, so both error returns leave zeros behind. The extended resolution
// is tried first, then the standard one, then the fixed default.
uint32_t COLK_CMD_CH::Get_MaxImageSize(uint32_t* bytes, uint32_t* width, uint32_t* height) {
  *bytes = 0;
  *width = 0;
  *height = 0;
  const wrap::Answer a = Run<wrap::kCameraDescription>(*this);
  if (a.result) return a.result;
  const auto d = a.As<tel::CameraDescriptionHead>();
  // Widths and heights are the camera's 16-bit values: the size is computed
  // in 64 bits and refused beyond what an image memory can be.
  auto sizeOf = [](uint64_t w, uint64_t h) { return w * (h + 1) * 4; };
  // The size counts one row more than the camera reports, at 4 bytes a pixel: 4008 by 2672 gives
  // 4008 * 2673 * 4 = 42853536. The largest 16-bit values give about 17.2 billion, which 32 bits
  // could not hold.
  uint64_t w = d.maxHorzResExt.get(), h = d.maxVertResExt.get();
  uint64_t size = sizeOf(w, h);
  if (size == 0) {
    w = d.maxHorzResStd.get();
    h = d.maxVertResStd.get();
    size = sizeOf(w, h);
  }
  if (size == 0) {
    *bytes = kDefaultImageWidth * kDefaultImageHeight * 4;
    *width = kDefaultImageWidth;
    *height = kDefaultImageHeight;
    // The default height is used as it stands, without a further row, and the case counts as a
    // success.
    return 0;
  }
  // This bound also makes the casts to 32 bits below lossless.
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

uint32_t COLK_CMD_CH::Get_OLKCameraType() { return Run<wrap::kCameraType>(*this).result; }

uint32_t COLK_CMD_CH::Get_OLKAccessTime() { return Run<wrap::kGetAccessTime>(*this).result; }

// Tries the 9-byte telegram with the control port, then the 7-byte one after any failure. A result
// of 0 can therefore come from the short form, which carries no control port.
uint32_t COLK_CMD_CH::Set_OLKAccessTime(uint16_t accessTimeMs, uint16_t controlPort) {
  tel::AccessTime t{};
  t.accessTimeMs.set(accessTimeMs);
  t.controlPort.set(controlPort);
  uint32_t r = Run<wrap::kSetAccessTime>(*this, t).result;
  // Cameras that know only the short form refuse the long one.
  if (r) r = Run<wrap::kSetAccessTimeShort>(*this, tel::Word(accessTimeMs)).result;
  // Both rows send the same code, so the line fits whichever form failed last.
  if (r) log_print(kLogDetail, LogId(), "Set_OLKAccessTime: failed 0x%x, com 0x%x", r, tel::kSetAccessTime);
  return r;
}

uint32_t COLK_CMD_CH::MESSAGE_OLK_Set_StreamPort(uint16_t port) {
  const uint32_t r = Run<wrap::kSetStreamPort>(*this, tel::Word(port)).result;
  // The row logs nothing itself, so success is reported here and a failure reaches the caller
  // through the result alone.
  if (!r) {
    log_print(kLogDetail, LogId(), "----------------------------------------.");
    log_print(kLogDetail, LogId(), "MESSAGE_OLK_Set_StreamPort: %d.", port);
    log_print(kLogDetail, LogId(), "----------------------------------------.");
  }
  return r;
}

uint32_t COLK_CMD_CH::Set_OLKPacketSize(uint16_t bytes) {
  return Run<wrap::kPacketSize>(*this, tel::Word(bytes)).result;
}

uint32_t COLK_CMD_CH::MESSAGE_OLK_Set_PacketDelay(uint32_t delay) {
  const uint32_t r = Run<wrap::kPacketDelay>(*this, tel::DoubleWord(delay)).result;
  if (!r)
    log_print(kLogDetail, LogId(), "MESSAGE_OLK_Set_PacketDelay: ----------------- %d --------------.",
              static_cast<int>(delay));
  return r;
}

uint32_t COLK_CMD_CH::Set_OLKPixelFormat(uint32_t format) {
  return Run<wrap::kPixelFormat>(*this, tel::DoubleWord(format)).result;
}

uint32_t COLK_CMD_CH::Set_OLKBurstMode(uint8_t mode) {
  return Run<wrap::kBurstMode>(*this, tel::Byte(mode)).result;
}

// *port keeps its old value when the exchange fails.
uint32_t COLK_CMD_CH::Get_OLKStreamPortNIC(uint16_t* port) {
  const wrap::Answer a = Run<wrap::kGetStreamPort>(*this);
  if (!a.result) *port = a.As<tel::Value16>().value.get();
  return a.result;
}

uint32_t COLK_CMD_CH::Set_OLKCommandTimeout(uint32_t ms) {
  return Run<wrap::kCommandTimeout>(*this, tel::DoubleWord(ms)).result;
}

uint32_t COLK_CMD_CH::Get_OLKCOCRuntime(uint32_t* runtimeMs) {
  const wrap::Answer a = Run<wrap::kCocRuntime>(*this);
  *runtimeMs = kRuntimeUnknown;
  if (!a.result) {
    // A runtime beyond the unknown value is as good as unknown for a wait.
    const auto coc = a.As<tel::CocRuntime>();
    // Computed in 64 bits, with fractions of a millisecond dropped: 2 s and 500000000 ns give
    // 2500. From 268436 s on, the value exceeds kRuntimeUnknown and is replaced by it.
    const uint64_t ms = uint64_t{coc.seconds.get()} * 1000 + coc.nanoseconds.get() / 1000000;
    *runtimeMs = static_cast<uint32_t>(ms < kRuntimeUnknown ? ms : kRuntimeUnknown);
  }
  return a.result;
}

// Reads the configuration, changes it, writes it and reads it again. The caller gets the result of
// the first read if that fails, otherwise that of the last one.
uint32_t COLK_CMD_CH::InitHandshake() {
  const wrap::Answer read = Run<wrap::kGetClConfiguration>(*this);
  // A configuration that could not be read is not written back.
  if (read.result) {
    log_print(kLogError, kNoCameraLogId, "InitHandshake: GET_CL_CONFIGURATION failed 0x%x", read.result);
    return read.result;
  }
  log_print(kLogDetail, kNoCameraLogId, "OpenCam: Vx3.camera connected! - Set Cl 1*16 Mode!");
  const auto got = read.As<tel::ClConfiguration>();
  tel::ClConfiguration set{};
  set.frequencyHz = got.frequencyHz;
  // Sets bit 2 and keeps the other line bits as read, so 0x1 becomes 0x5. Frequency and transmit
  // are carried over unchanged, while the data format is forced to 1.
  set.ccLine = static_cast<uint8_t>(got.ccLine | 4u);
  set.dataFormat = 1;
  set.transmit = got.transmit;
  Run<wrap::kSetClConfiguration>(*this, set);
  // The log line shows what the camera reports after the write, not what was sent.
  const wrap::Answer check = Run<wrap::kGetClConfiguration>(*this);
  // After a failed read the line shows zeros instead of bytes that are no valid answer.
  const bool ok = check.result == 0;
  const auto now = check.As<tel::ClConfiguration>();
  log_print(kLogLife, kNoCameraLogId, "InitHandshake: cl_param F:%dMhz,L:0x%x,D:%d,T:0x%x",
            ok ? static_cast<int>(now.frequencyHz.get() / 1000000) : 0, ok ? now.ccLine : 0,
            ok ? now.dataFormat : 0, ok ? now.transmit : 0);
  return check.result;
}

uint32_t COLK_CMD_CH::Send_Request_Image() { return Run<wrap::kRequestImage>(*this).result; }

// Segment and image numbers are passed on without a range check here. Run logs a failure, as the
// row is ErrorOnly.
uint32_t COLK_CMD_CH::Send_Read_Images_from_Segment(uint16_t segment, uint32_t first, uint32_t last) {
  tel::ReadImages t{};
  t.segment.set(segment);
  t.first.set(first);
  t.last.set(last);
  return Run<wrap::kReadImages>(*this, t).result;
}

// The row needs a 7-byte record, so a zero word is passed where the 5-byte plain telegram would
// not compile.
uint32_t COLK_CMD_CH::Send_Cancel_Image_Transfer() { return Run<wrap::kCancelTransfer>(*this, tel::Word(0)).result; }

}  // namespace gige2
