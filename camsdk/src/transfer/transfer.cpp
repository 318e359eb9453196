/*
 * Passes timeouts, transfer parameters and device queries to the interface library, and reads or
 * sets the camera's IP address by telegram. The functions turn the handle into the camera record
 * and call through the pointers in its apiManager; the IP functions use CommandChannel instead.
 * Transfer parameters the library accepted or returned are also copied to dwTransferParam.
 * SetTransferParametersAuto builds on the others: for the Camera Link types it reads the current
 * parameters, picks a data format, sets it and then activates the matching lookup table. Results
 * are written to the log as one text, cut to a fixed length.
 */
#include "transfer/transfer.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "camsdk/error_code.h"
#include "channel/command_channel.h"
#include "frame/frame.h"
#include "image/image.h"
#include "log/sdk_log.h"
#include "camsdk/telegram.h"
#include "os/time.h"
#include "os/ui.h"
#include "os/wire.h"
#include "record/camera_record.h"
#include "sensor/sensor.h"
#include "text/pointer_text.h"

namespace camsdk {

namespace {

// The texts of this family are cut at 500 characters.
constexpr size_t kLineLimit = 500;
// The time-out record dump stops before it would pass this length.
constexpr size_t kDumpLimit = 495;
// Top bit of the first status word; GetDeviceStatus sets it when the device answers.
constexpr uint32_t kDeviceFound = 0x80000000u;
constexpr uint32_t kReopenDelayMs = 500;
constexpr uint16_t kGigEInterface = 4;
// Applies while the new address is sent; SetGigEIPAddress puts the standard timeout back
// afterwards.
constexpr uint32_t kIpTelegramTimeoutMs = 10000;
constexpr uint32_t kSetIpAnswerSize = 5;
constexpr uint32_t kNoConfirmation = 0x1;
// The SDK always sends this mask and gateway with the caller's address.
constexpr uint8_t kIpMask[4] = {255, 255, 255, 0};
constexpr uint8_t kIpGateway[4] = {192, 168, 144, 1};

// Takes the finished log line, so a caller can log and return the code in one statement.
uint32_t Refused(uint32_t code, const char* line) {
  TheLog().Write(static_cast<int32_t>(code), line);
  return code;
}

// The attribute lets the compiler check the arguments from the third on against the format in the
// second.
void Append(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A piece longer than 499 characters is cut by vsnprintf, not written past the buffer.
void Append(std::string& text, const char* format, ...) {
  char piece[kLineLimit];
  va_list args;
  va_start(args, format);
  std::vsnprintf(piece, sizeof piece, format, args);
  va_end(args);
  text += piece;
}

// Takes the text by value because it may shorten it. 500 characters or more become 499, which
// leaves room for the terminator within the limit.
void WriteCut(uint32_t code, std::string text) {
  if (text.size() >= kLineLimit) text.resize(kLineLimit - 1);
  TheLog().Write(static_cast<int32_t>(code), text.c_str());
}

// "Handle:  <interface camera>\r\n<name> OK.\r\n" or "... error: %X\r\n".
std::string ResultHead(const strCamera& camera, const char* name, uint32_t result) {
  // SetTransferParametersAuto inserts words by counting back from the end of this text, so the
  // endings \".\\r\\n\" and \"\\r\\n\" must stay as they are.
  std::string text = "Handle:  " + PointerText(camera.apiManager.hIfCamera) + "\r\n" + name;
  if (result == 0)
    text += " OK.\r\n";
  else
    Append(text, " error: %X\r\n", result);
  return text;
}

// Each byte takes five characters, and the loop stops once another one would bring the text to the
// limit. A long record is therefore shown in part.
void AppendBytes(std::string& text, const void* bytes, size_t length) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < length && text.size() + 5 < kLineLimit; ++i) Append(text, "0x%02X ", p[i]);
  text += "\r\n\r\n";
}

// A record shorter than the cache replaces its leading bytes and leaves the rest as it was; a
// length of 0 changes nothing.
void CacheTransferParameters(strCamera& camera, const void* record, uint32_t length) {
  const uint32_t n = std::min(length, kCachedTransferParameterBytes);
  std::memcpy(camera.apiManager.dwTransferParam, record, n);
}

// Rounds down to whole 32-bit words: 23 becomes 20 and 3 becomes 0. Callers must refuse negative
// lengths first, since -1 would turn into a value near 4 GB.
uint32_t RoundedLength(int32_t length) { return static_cast<uint32_t>(length) & ~3u; }

}  // namespace

// The record is checked before the handle, so a null record is reported even with a bad handle.
// The library gets the length as given; the limits below concern the log text alone.
uint32_t SetTimeouts(const void* handle, const void* record, uint32_t length) {
  if (!record) return Refuse("OLK_SetTimeouts", "Check pointer", err::kMemoryInvalid);
  strCamera* camera = CheckedCamera(handle, "OLK_SetTimeouts");
  if (!camera) return err::kHandleInvalid;
  if (!InterfaceCameraOpen(*camera)) return RefuseClosedInterface("OLK_SetTimeouts");
  const strAPIManager& m = camera->apiManager;
  const uint32_t result =
      m.functions.Set_Timeouts(m.hIfCamera, static_cast<const gige2::TimeoutRecord*>(record), length);
  if (!TheLog().IsOpen()) return result;
  std::string data;
  const auto* p = static_cast<const uint8_t*>(record);
  for (uint32_t i = 0; i < length; ++i) {
    char piece[8];
    // Every tenth byte ends a row. A full row takes 9 * 3 + 5 = 32 characters, so 15 rows and five
    // more bytes reach 495 and the dump ends after 155 bytes.
    std::snprintf(piece, sizeof piece, i % 10 == 9 ? "%02X \r\n" : "%02X ", p[i]);
    if (data.size() + std::strlen(piece) > kDumpLimit) break;
    data += piece;
  }
  if (length == 0) data = "No data.";
  std::string text = "Handle:  " + PointerText(m.hIfCamera) + "\r\nSetTimeouts ";
  if (result == 0)
    text += "OK.\r\n";
  else
    Append(text, "error: %X\r\n", result);
  WriteCut(result, text + "\r\ndata:\r\n" + data + "\r\n");
  return result;
}

uint32_t GetTransferParameter(const void* handle, void* record, int32_t length) {
  strCamera* camera = CheckedCamera(handle, "OLK_GetTransferParameters");
  if (!camera) return err::kHandleInvalid;
  if (!record) {
    TheLog().Write(static_cast<int32_t>(err::kMemoryInvalid), "---OLK_GetTransferParameter Check pointer\r\n");
    return err::kMemoryInvalid;
  }
  // Must come before the memset and the buffer allocation, which both rely on this range.
  if (length < 0 || static_cast<uint32_t>(length) > kMaxTransferParameterBytes)
    return Refuse("OLK_GetTransferParameter", "Check length", err::kWrongParameter);
  if (!InterfaceCameraOpen(*camera)) return RefuseClosedInterface("OLK_GetTransferParameter");
  const auto size = static_cast<uint32_t>(length);
  std::memset(record, 0, size);
  // The interface library may write more than it is asked for.
  std::vector<uint8_t> scratch(static_cast<size_t>(size) * 10 + 4, 0);
  const strAPIManager& m = camera->apiManager;
  // The length is rounded down to whole words: for 22 bytes the library is asked for 20. The
  // buffer is ten times the caller's size plus 4, so it is not empty even for a length of 0.
  const uint32_t result = m.functions.Get_Transfer_Parameters(
      m.hIfCamera, reinterpret_cast<gige2::TransferParametersGigE*>(scratch.data()), RoundedLength(length));
  // Copied on failure too, so the caller gets what the library wrote or zeros. The cache below is
  // updated on success alone.
  std::memcpy(record, scratch.data(), size);
  if (result == 0) CacheTransferParameters(*camera, record, size);
  if (TheLog().IsOpen()) {
    std::string text = ResultHead(*camera, "GetTransferParameter", result);
    if (result != 0) text += "\r\n";
    AppendBytes(text, record, size);
    WriteCut(result, text);
  }
  return result;
}

uint32_t SetTransferParameter(const void* handle, const void* record, int32_t length) {
  strCamera* camera = CheckedCamera(handle, "OLK_SetTransferParameters");
  if (!camera) return err::kHandleInvalid;
  // A null record is accepted with a length of 0, which is why the cache step below tests the
  // pointer again.
  if (length < 0 || (length > 0 && !record))
    return Refuse("OLK_SetTransferParameter", "Check pointer", err::kMemoryInvalid);
  if (!InterfaceCameraOpen(*camera)) return RefuseClosedInterface("OLK_SetTransferParameter");
  const strAPIManager& m = camera->apiManager;
  const uint32_t result = m.functions.Set_Transfer_Parameters(
      m.hIfCamera, static_cast<const gige2::TransferParametersGigE*>(record), RoundedLength(length));
  // Bounds what is cached and logged; the library has already received the full rounded length.
  const auto size = std::min(static_cast<uint32_t>(length), kMaxTransferParameterBytes);
  if (result == 0 && record) CacheTransferParameters(*camera, record, size);
  if (TheLog().IsOpen()) {
    std::string text = ResultHead(*camera, "SetTransferParameter", result);
    if (length > 3) AppendBytes(text, record, size);
    WriteCut(result, text);
  }
  return result;
}

// The number goes to the library unchanged and no open interface is required; the handle serves to
// reach the function table and the log text.
uint32_t CheckDeviceAvailability(const void* handle, uint16_t number) {
  strCamera* camera = CheckedCamera(handle, "OLK_CheckDeviceAvailability");
  if (!camera) return err::kHandleInvalid;
  const uint32_t result = camera->apiManager.functions.Check_Device_Availability(number);
  if (TheLog().IsOpen()) {
    std::string text;
    Append(text, result == 0 ? "OLK_CheckDeviceAvailability Handle: %s Num %d OK %X\r\n"
                             : "OLK_CheckDeviceAvailability Handle: %s Num %d --- Error %X\r\n\r\n",
           PointerText(camera->apiManager.hIfCamera).c_str(), number, result);
    WriteCut(result, text);
  }
  return result;
}

// length counts 32-bit words: the first holds the found bit, the second the generation count. With
// a length of 1 this is a plain presence test that never reopens the camera. A null status is
// logged but does not stop the query.
uint32_t GetDeviceStatus(const void* handle, uint16_t number, uint32_t* status, uint16_t length) {
  strCamera* camera = CheckedCamera(handle, "OLK_GetDeviceStatus");
  if (!camera) return err::kHandleInvalid;
  strAPIManager& m = camera->apiManager;
  if (number != m.wCameraNumber) {
    TheLog().Write(static_cast<int32_t>(err::kHandleInvalid),
                   "---OLK_GetDeviceStatus Wrong value. wNum does not equal camera number.\r\n");
    return err::kHandleInvalid;
  }
  if (status)
    std::fill(status, status + length, 0u);
  else
    TheLog().Write(0, "---OLK_GetDeviceStatus dwStatus pointer is NULL!\r\n");
  const uint32_t found = m.functions.Check_Device_Availability(m.wCameraNumAtInterface);
  if (TheLog().IsOpen()) {
    std::string text;
    Append(text, found == 0 ? "OLK_GetDeviceStatus Handle: %s Num %d Found OK: %X"
                            : "OLK_GetDeviceStatus Handle: %s Num %d Found ---Error: %X\r\n\r\n",
           PointerText(m.hIfCamera).c_str(), number, found);
    WriteCut(found, text);
  }
  if (found != 0) {
    if (status && length > 0) status[0] &= ~kDeviceFound;
    // Marks the connection as lost, which is what lets a later call reopen the camera once the
    // device is found again.
    m.wCamState = static_cast<uint16_t>((m.wCamState & ~kCamStateInterfaceValid) | kCamStateConnectionLost);
    return found;
  }
  if (status && length > 0) status[0] |= kDeviceFound;
  // Below this line status[1] is written, so at least two words are needed.
  if (length <= 1) return 0;
  // The camera is reopened after a lost connection if the library has no Open_Cam_Ext. A failed
  // Open_Cam returns before the state changes, so the next call tries again.
  if ((m.wCamState & kCamStateConnectionLost) && !m.functions.Open_Cam_Ext) {
    os::Sleep(kReopenDelayMs);
    if (const uint32_t reopened = m.functions.Open_Cam(number, &m.hIfCamera); reopened != 0) return reopened;
    m.wCamState = static_cast<uint16_t>((m.wCamState | kCamStateInterfaceValid) & ~kCamStateConnectionLost);
  }
  // Stands after the reopening, so a caller without a status array still gets the connection
  // restored.
  if (!status) return 0;
  const uint32_t result = m.functions.Get_Generation_Count(m.hIfCamera, &status[1]);
  if (TheLog().IsOpen()) {
    std::string text;
    if (result == 0)
      Append(text, "Device found / generation count is: %X\r\n\r\n", status[1]);
    else
      Append(text, "Get_Generation_Count error: %X\r\n\r\n", result);
    WriteCut(result, text);
  }
  return result;
}

namespace {

// Camera types that go through ChooseCameraLinkTransfer; other types have the caller's record
// passed on directly.
constexpr uint16_t kCameraLinkFamily[] = {0x1300, 0x1302, 0x1310};
constexpr uint32_t kPlainModeBits = 5;
constexpr uint32_t kLookupModeBits = 9;
constexpr uint16_t kWideLookupTable = 0x1612;
constexpr uint32_t kFallbackDataFormat = 0x107;  // 5x12 without lookup table
// Used as a mask: a result counts as a mismatch when it has all of these bits set, whatever others
// it has.
constexpr uint32_t kLookupTableMismatch = 0x80002026;
constexpr uint16_t kPlainWidthLimit = 1920;
// Index of the fourth word, which carries the data format.
constexpr size_t kDataFormatWord = 3;

uint32_t LoggedFailure(uint32_t result, const char* line) {
  TheLog().Write(static_cast<int32_t>(result), line);
  return result;
}

// The transfer parameters of the Camera Link family: plain mode (data format
// OR 5, no lookup table) unless a wide ROI at a higher pixel rate needs the
// lookup table (OR 9, table 0x1612); a record of 20 bytes with its first,
// second and fourth word set replaces the choice.
uint32_t ChooseCameraLinkTransfer(strCamera& camera, const void* handle, void* record, int32_t length) {
  const strSensor& s = camera.sensor;
  bool plain = true;
  // A ROI from 1 to 2560 is 2560 wide and passes the limit. If the pixel rate is also above the
  // first described one, type 0x1300 gets the lookup table; the other two types stay plain.
  if (s.wRoiX1 - s.wRoiX0 + 1 > kPlainWidthLimit && s.dwPixelRate > s.description.dwPixelRateDESC[0])
    plain = camera.general.camType.wCamType != 0x1300;
  uint16_t interface = kOutputFormatInterface, format = 0;
  if (const uint32_t r = GetInterfaceOutputFormat(handle, &interface, &format, nullptr, nullptr); r != 0)
    return LoggedFailure(r, "Error in OLK_GetInterfaceOutputFormat/OLK_SetTransferParameter 2!\r\n");
  // Without an output format there is nothing to combine with the lookup mode, so plain mode is
  // used.
  if (format == 0) plain = true;
  // Starts from the parameters now in force, so the words not set here keep their values.
  uint32_t words[kCachedTransferParameterBytes / 4] = {};
  if (const uint32_t r = GetTransferParameter(handle, words, sizeof words); r != 0)
    return LoggedFailure(r, "Error in OLK_GetTransferParameter/OLK_SetTransferParameter 2!\r\n");
  // The mode bits are added to the format: 0x0100 becomes 0x0105 in plain mode and 0x0109 with the
  // lookup table.
  words[kDataFormatWord] = format | (plain ? kPlainModeBits : kLookupModeBits);
  uint16_t table = plain ? 0 : kWideLookupTable;
  // A record of another length is ignored, both here and when the result is written back.
  const bool callerRecord = record && length == static_cast<int32_t>(sizeof words);
  if (callerRecord) {
    uint32_t given[kCachedTransferParameterBytes / 4];
    std::memcpy(given, record, sizeof given);
    // If one of the three words is 0, the choice made above stands.
    if (given[kDataFormatWord] && given[0] && given[1]) std::memcpy(words, given, sizeof words);
  }
  if (uint32_t r = SetTransferParameter(handle, words, sizeof words); r != 0) {
    TheLog().Write(static_cast<int32_t>(r), "Error in SetTransferParameter_Edge/OLK_SetTransferParameter!\r\n");
    // A mismatch gets one more attempt, with the fallback format and no table. Other errors skip
    // this block.
    if ((r & kLookupTableMismatch) == kLookupTableMismatch) {
      TheLog().Write(static_cast<int32_t>(r),
                     "Error in SetTransferParameter_Edge/OLK_SetTransferParameter (Lut mismatch)! Setting to 5x12.\r\n");
      words[kDataFormatWord] = kFallbackDataFormat;
      table = 0;
      r = SetTransferParameter(handle, words, sizeof words);
      if (r != 0) return LoggedFailure(r, "Error in SetTransferParameter_Edge/OLK_SetTransferParameter 2!\r\n");
    }
  }
  // The table is activated after the parameters, because the fallback may have reset it to 0 on
  // the way.
  uint16_t parameter = 0;
  if (const uint32_t r = SetActiveLookupTable(handle, &table, &parameter); r != 0)
    return LoggedFailure(r, "Error in SetTransferParameter_Edge/OLK_SetActiveLookupTable!\r\n");
  // Shows the caller the values that were set, including a fallback format.
  if (callerRecord) std::memcpy(record, words, sizeof words);
  return 0;
}

}  // namespace

// For the Camera Link types a null record with length 0 is a full request, since the choice is
// made here. For other types there is then nothing to send, and the call succeeds.
uint32_t SetTransferParametersAuto(const void* handle, void* record, int32_t length) {
  constexpr const char* kFunction = "OLK_SetTransferParametersAuto";
  strCamera* camera = CheckedCamera(handle, kFunction);
  if (!camera) return err::kHandleInvalid;
  if (length < 0 || (length > 0 && !record)) return Refuse(kFunction, "Check pointer", err::kMemoryInvalid);
  const uint16_t type = camera->general.camType.wCamType;
  // Branches off before the interface check below, because GetTransferParameter and
  // SetTransferParameter each make that check themselves.
  if (std::find(std::begin(kCameraLinkFamily), std::end(kCameraLinkFamily), type) != std::end(kCameraLinkFamily)) {
    const uint32_t result = ChooseCameraLinkTransfer(*camera, handle, record, length);
    if (TheLog().IsOpen()) {
      std::string text = ResultHead(*camera, "OLK_SetTransferParametersAuto", result);
      // Success ends in \".\\r\\n\" and failure in \"\\r\\n\", so counting back 3 or 2 puts the
      // words before the full stop or right after the error code.
      text.insert(text.size() - (result == 0 ? 3 : 2), " (Camera Link family)");
      WriteCut(result, text);
    }
    return result;
  }
  if (!InterfaceCameraOpen(*camera)) return RefuseClosedInterface(kFunction);
  const strAPIManager& m = camera->apiManager;
  uint32_t result = 0;
  // One size for the call, the cache and the log: whole words, capped at the maximum. A length of
  // 3 gives 0, so the cache step copies nothing.
  const uint32_t size = std::min(RoundedLength(length), kMaxTransferParameterBytes);
  if (length > 3)
    result = m.functions.Set_Transfer_Parameters(m.hIfCamera, static_cast<const gige2::TransferParametersGigE*>(record),
                                                 size);
  else
    TheLog().Write(0, "OLK_SetTransferParametersAuto ...nothing to do(no buffer and len).\r\n");
  if (result == 0 && record) CacheTransferParameters(*camera, record, size);
  if (TheLog().IsOpen()) {
    std::string text = ResultHead(*camera, "OLK_SetTransferParametersAuto", result);
    if (result == 0) text.insert(text.size() - 3, " (default path)");
    if (record) AppendBytes(text, record, size);
    WriteCut(result, text);
  }
  return result;
}

uint32_t GetGigEIPAddress(const void* handle, uint8_t* a, uint8_t* b, uint8_t* c, uint8_t* d) {
  // Stands before the handle check because the outputs are zeroed next; a failure later on leaves
  // four zeros.
  if (!a || !b || !c || !d) return Refused(err::kMemoryInvalid, "---OLK_GetGigEIPAddress Check pointer\r\n");
  *a = *b = *c = *d = 0;
  strCamera* camera = CheckedCamera(handle, "OLK_GetGigEIPAddress");
  if (!camera) return err::kHandleInvalid;
  if (camera->general.camType.wInterfaceType != kGigEInterface)
    return Refused(err::kWrongParameter, "---OLK_GetGigEIPAddress: Invalid interface.\r\n");
  uint8_t request[tel::kMinSize] = {};
  // The request is a bare header with code and size, as reading needs no parameters.
  os::wire::PutLe32(request, tel::HeaderWord(tel::kGetIpConfigurationCode, sizeof request));
  uint8_t answer[tel::kIpConfigurationSize] = {};
  const uint32_t result = CommandChannel(*camera, request, sizeof request, answer, sizeof answer);
  // Locates the address within the answer's parameter block; the bytes are read on success alone.
  const uint8_t* ip = answer + tel::kParamOffset + offsetof(tel::IpSetupDesc, ip);
  if (result == 0) {
    *a = ip[0];
    *b = ip[1];
    *c = ip[2];
    *d = ip[3];
  }
  if (TheLog().IsOpen()) {
    std::string text = "Handle:  " + PointerText(camera->apiManager.hIfCamera) + "\r\n";
    if (result == 0)
      Append(text, "OLK_GetGigEIPAddress OK.\r\nGot %d.%d.%d.%d\r\n", *a, *b, *c, *d);
    else
      Append(text, "OLK_GetGigEIPAddress error: %X\r\n\r\n", result);
    WriteCut(result, text);
  }
  return result;
}

// Checks interface type, address and flags before the user is asked, and asks before the telegram
// is sent, so a refusal at any of these points leaves the camera unchanged.
uint32_t SetGigEIPAddress(const void* handle, uint32_t flags, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  strCamera* camera = CheckedCamera(handle, "OLK_SetGigEIPAddress");
  if (!camera) return err::kHandleInvalid;
  if (camera->general.camType.wInterfaceType != kGigEInterface)
    return Refused(err::kWrongParameter, "---OLK_SetGigEIPAddress: Invalid interface.\r\n");
  const uint8_t ip[4] = {a, b, c, d};
  // All four parts must lie between 1 and 254, so an address with a 0 or 255 in any place is
  // refused.
  for (uint8_t octet : ip)
    if (octet < 1 || octet > 254)
      return Refused(err::kWrongParameter, "---OLK_SetGigEIPAddress: Invalid IP address.\r\n");
  // Leaves two values: 0 asks the user, 1 goes ahead without asking.
  if (flags > kNoConfirmation)
    return Refused(err::kWrongParameter, "---OLK_SetGigEIPAddress: Invalid dwFlags set\r\n");
  if (!(flags & kNoConfirmation)) {
    // The longest question has 26 + 15 + 11 = 52 characters and fits the buffer.
    char question[80];
    std::snprintf(question, sizeof question, "IP address will be set to %d.%d.%d.%d! Continue?", a, b, c, d);
    if (os::MessageBox(0, question, "VX3_Cam.dll", os::kMbYesNo) != os::kIdYes)
      return Refused(err::kWrongParameter, "---OLK_SetGigEIPAddress: Refused by user.\r\n");
  }
  // The interface must be open before the command timeout can be raised for the telegram below.
  if (!InterfaceCameraOpen(*camera))
    return Refused(err::kHandleInvalid,
                   "---OLK_SetGigEIPAddress Tried to call function Set_Timeouts, but handle is invalid.\r\n");
  (void)SetCommandTimeout(*camera, kIpTelegramTimeoutMs);
  uint8_t request[tel::kIpConfigurationSize] = {};
  os::wire::PutLe32(request, tel::HeaderWord(tel::kSetIpConfigurationCode, sizeof request));
  const tel::IpSetupDesc desc = tel::MakeIpSetupDesc(ip, kIpMask, kIpGateway);
  // The block with address, mask and gateway follows the header at the parameter offset; the
  // request array is sized for both.
  std::memcpy(request + tel::kParamOffset, &desc, sizeof desc);
  uint8_t answer[kSetIpAnswerSize] = {};
  const uint32_t result = CommandChannel(*camera, request, sizeof request, answer, sizeof answer);
  if (TheLog().IsOpen()) {
    std::string text = "Handle:  " + PointerText(camera->apiManager.hIfCamera) + "\r\n";
    if (result == 0)
      text += "OLK_SetGigEIPAddress OK.\r\nREBOOT camera!!!\r\n";
    else
      Append(text, "OLK_SetGigEIPAddress error: %X\r\n\r\n", result);
    WriteCut(result, text);
  }
  // The standard timeout is restored after a failed telegram too, so later commands do not wait
  // ten seconds. This needs the interface to be still open; if it is not, the call reports an
  // invalid handle instead of the telegram's result.
  if (!InterfaceCameraOpen(*camera))
    return Refused(err::kHandleInvalid,
                   "---nOLK_SetGigEIPAddress Tried to call function Set_Timeout, but handle is invalid.\r\n");
  (void)SetCommandTimeout(*camera, kStandardCommandTimeoutMs);
  return result;
}

}  // namespace camsdk
