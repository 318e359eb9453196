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
#include "log/sdk_log.h"
#include "camsdk/telegram.h"
#include "os/time.h"
#include "os/ui.h"
#include "os/wire.h"
#include "record/camera_record.h"
#include "text/pointer_text.h"

namespace camsdk {

namespace {

// The texts of this family are cut at 500 characters.
constexpr size_t kLineLimit = 500;
// The time-out record dump stops before it would pass this length.
constexpr size_t kDumpLimit = 495;
constexpr uint32_t kDeviceFound = 0x80000000u;
constexpr uint32_t kReopenDelayMs = 500;
constexpr uint16_t kGigEInterface = 4;
constexpr uint32_t kIpTelegramTimeoutMs = 10000;
constexpr uint32_t kSetIpAnswerSize = 5;
constexpr uint32_t kNoConfirmation = 0x1;
// The SDK always sends this mask and gateway with the caller's address.
constexpr uint8_t kIpMask[4] = {255, 255, 255, 0};
constexpr uint8_t kIpGateway[4] = {192, 168, 144, 1};

uint32_t Refused(uint32_t code, const char* line) {
  TheLog().Write(static_cast<int32_t>(code), line);
  return code;
}

void Append(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& text, const char* format, ...) {
  char piece[kLineLimit];
  va_list args;
  va_start(args, format);
  std::vsnprintf(piece, sizeof piece, format, args);
  va_end(args);
  text += piece;
}

void WriteCut(uint32_t code, std::string text) {
  if (text.size() >= kLineLimit) text.resize(kLineLimit - 1);
  TheLog().Write(static_cast<int32_t>(code), text.c_str());
}

// "Handle:  <interface camera>\r\n<name> OK.\r\n" or "... error: %X\r\n".
std::string ResultHead(const strCamera& camera, const char* name, uint32_t result) {
  std::string text = "Handle:  " + PointerText(camera.apiManager.hIfCamera) + "\r\n" + name;
  if (result == 0)
    text += " OK.\r\n";
  else
    Append(text, " error: %X\r\n", result);
  return text;
}

void AppendBytes(std::string& text, const void* bytes, size_t length) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < length && text.size() + 5 < kLineLimit; ++i) Append(text, "0x%02X ", p[i]);
  text += "\r\n\r\n";
}

void CacheTransferParameters(strCamera& camera, const void* record, uint32_t length) {
  const uint32_t n = std::min(length, kCachedTransferParameterBytes);
  std::memcpy(camera.apiManager.dwTransferParam, record, n);
}

uint32_t RoundedLength(int32_t length) { return static_cast<uint32_t>(length) & ~3u; }

}  // namespace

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
  if (length < 0 || static_cast<uint32_t>(length) > kMaxTransferParameterBytes)
    return Refuse("OLK_GetTransferParameter", "Check length", err::kWrongParameter);
  if (!InterfaceCameraOpen(*camera)) return RefuseClosedInterface("OLK_GetTransferParameter");
  const auto size = static_cast<uint32_t>(length);
  std::memset(record, 0, size);
  // The interface library may write more than it is asked for.
  std::vector<uint8_t> scratch(static_cast<size_t>(size) * 10 + 4, 0);
  const strAPIManager& m = camera->apiManager;
  const uint32_t result = m.functions.Get_Transfer_Parameters(
      m.hIfCamera, reinterpret_cast<gige2::TransferParametersGigE*>(scratch.data()), RoundedLength(length));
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
  if (length < 0 || (length > 0 && !record))
    return Refuse("OLK_SetTransferParameter", "Check pointer", err::kMemoryInvalid);
  if (!InterfaceCameraOpen(*camera)) return RefuseClosedInterface("OLK_SetTransferParameter");
  const strAPIManager& m = camera->apiManager;
  const uint32_t result = m.functions.Set_Transfer_Parameters(
      m.hIfCamera, static_cast<const gige2::TransferParametersGigE*>(record), RoundedLength(length));
  const auto size = std::min(static_cast<uint32_t>(length), kMaxTransferParameterBytes);
  if (result == 0 && record) CacheTransferParameters(*camera, record, size);
  if (TheLog().IsOpen()) {
    std::string text = ResultHead(*camera, "SetTransferParameter", result);
    if (length > 3) AppendBytes(text, record, size);
    WriteCut(result, text);
  }
  return result;
}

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
    m.wCamState = static_cast<uint16_t>((m.wCamState & ~kCamStateInterfaceValid) | kCamStateConnectionLost);
    return found;
  }
  if (status && length > 0) status[0] |= kDeviceFound;
  if (length <= 1) return 0;
  if ((m.wCamState & kCamStateConnectionLost) && !m.functions.Open_Cam_Ext) {
    os::Sleep(kReopenDelayMs);
    if (const uint32_t reopened = m.functions.Open_Cam(number, &m.hIfCamera); reopened != 0) return reopened;
    m.wCamState = static_cast<uint16_t>((m.wCamState | kCamStateInterfaceValid) & ~kCamStateConnectionLost);
  }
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

uint32_t GetGigEIPAddress(const void* handle, uint8_t* a, uint8_t* b, uint8_t* c, uint8_t* d) {
  if (!a || !b || !c || !d) return Refused(err::kMemoryInvalid, "---OLK_GetGigEIPAddress Check pointer\r\n");
  *a = *b = *c = *d = 0;
  strCamera* camera = CheckedCamera(handle, "OLK_GetGigEIPAddress");
  if (!camera) return err::kHandleInvalid;
  if (camera->general.camType.wInterfaceType != kGigEInterface)
    return Refused(err::kWrongParameter, "---OLK_GetGigEIPAddress: Invalid interface.\r\n");
  uint8_t request[tel::kMinSize] = {};
  os::wire::PutLe32(request, tel::HeaderWord(tel::kGetIpConfigurationCode, sizeof request));
  uint8_t answer[tel::kIpConfigurationSize] = {};
  const uint32_t result = CommandChannel(*camera, request, sizeof request, answer, sizeof answer);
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

uint32_t SetGigEIPAddress(const void* handle, uint32_t flags, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  strCamera* camera = CheckedCamera(handle, "OLK_SetGigEIPAddress");
  if (!camera) return err::kHandleInvalid;
  if (camera->general.camType.wInterfaceType != kGigEInterface)
    return Refused(err::kWrongParameter, "---OLK_SetGigEIPAddress: Invalid interface.\r\n");
  const uint8_t ip[4] = {a, b, c, d};
  for (uint8_t octet : ip)
    if (octet < 1 || octet > 254)
      return Refused(err::kWrongParameter, "---OLK_SetGigEIPAddress: Invalid IP address.\r\n");
  if (flags > kNoConfirmation)
    return Refused(err::kWrongParameter, "---OLK_SetGigEIPAddress: Invalid dwFlags set\r\n");
  if (!(flags & kNoConfirmation)) {
    char question[80];
    std::snprintf(question, sizeof question, "IP address will be set to %d.%d.%d.%d! Continue?", a, b, c, d);
    if (os::MessageBox(0, question, "VX3_Cam.dll", os::kMbYesNo) != os::kIdYes)
      return Refused(err::kWrongParameter, "---OLK_SetGigEIPAddress: Refused by user.\r\n");
  }
  if (!InterfaceCameraOpen(*camera))
    return Refused(err::kHandleInvalid,
                   "---OLK_SetGigEIPAddress Tried to call function Set_Timeouts, but handle is invalid.\r\n");
  (void)SetCommandTimeout(*camera, kIpTelegramTimeoutMs);
  uint8_t request[tel::kIpConfigurationSize] = {};
  os::wire::PutLe32(request, tel::HeaderWord(tel::kSetIpConfigurationCode, sizeof request));
  const tel::IpSetupDesc desc = tel::MakeIpSetupDesc(ip, kIpMask, kIpGateway);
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
  if (!InterfaceCameraOpen(*camera))
    return Refused(err::kHandleInvalid,
                   "---nOLK_SetGigEIPAddress Tried to call function Set_Timeout, but handle is invalid.\r\n");
  (void)SetCommandTimeout(*camera, kStandardCommandTimeoutMs);
  return result;
}

}  // namespace camsdk
