/*
 * Produces one text per request, chosen by a type number, and copies it to the caller as a
 * terminated string. GetInfoString either composes the SDK text from the camera record or sends a
 * telegram; if the camera fails on the name or the sensor type, a second source is tried.
 * Whichever source delivers, the text stays in a std::string until its size has been checked, so
 * the caller sees a whole text or zeros. Outcomes past the handle and pointer checks go to
 * LogResult.
 */
#include "general/info_string.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "camsdk/command_codes.h"
#include "camsdk/error_code.h"
#include "camsdk/telegram.h"
#include "channel/command_channel.h"
#include "config/interfaces.h"
#include "frame/frame.h"
#include "general/camera_setup.h"
#include "log/sdk_log.h"
#include "os/wire.h"
#include "record/camera_record.h"
#include "text/pointer_text.h"

namespace camsdk {

namespace {

constexpr char kName[] = "OLK_GetInfoString";
constexpr uint16_t kRequestSize = 9;
constexpr uint16_t kAnswerSize = 45;
constexpr size_t kAnswerTextLength = 40;
// Room for a camera name of at most 39 characters and its terminator.
constexpr uint16_t kCameraNameRoom = 40;
// The name of type 0 when the camera does not tell its own.
constexpr char kUnnamedCamera[] = "olk.camera";

constexpr uint32_t kTypeSdkText = 0;
constexpr uint32_t kTypeCameraName = 1;
constexpr uint32_t kTypeSensorName = 2;

// The sensor of the FLIM camera (0x4000), which has no maker's name.
constexpr char kFlimSensorName[] = "olk FLIM Sensor";

struct SensorRow {
  uint16_t type;
  const char* name;
};

// First match wins.
constexpr SensorRow kSensors[] = {
    {0x0010, "Sony ICX285AL"},
    {0x0011, "Sony ICX285AK"},
    {0x0020, "Sony ICX263AL"},
    {0x0021, "Sony ICX263AK"},
    {0x0030, "Sony ICX274AL"},
    {0x0031, "Sony ICX274AK"},
    {0x0040, "Sony ICX407AL"},
    {0x0041, "Sony ICX407AK"},
    {0x0050, "Sony ICX414AL"},
    {0x0051, "Sony ICX414AK"},
    {0x0060, "Sony ICX407BLA"},
    {0x0110, "Kodak KAI2000M"},
    {0x0111, "Kodak KAI2000CM"},
    {0x0120, "Kodak KAI2001M"},
    {0x0121, "Kodak KAI2001CM"},
    {0x0122, "Kodak KAI2002M"},
    {0x0123, "Kodak KAI2002CM"},
    {0x0130, "Kodak KAI4010M"},
    {0x0131, "Kodak KAI4010CM"},
    {0x0132, "Kodak KAI4011M"},
    {0x0133, "Kodak KAI4011CM"},
    {0x0140, "Kodak KAI4020M"},
    {0x0141, "Kodak KAI4020CM"},
    {0x0142, "Kodak KAI4021M"},
    {0x0143, "Kodak KAI4021CM"},
    {0x0144, "Kodak KAI4022M"},
    {0x0145, "Kodak KAI4022CM"},
    {0x0150, "Kodak KAI11000M"},
    {0x0151, "Kodak KAI11000CM"},
    {0x0152, "Kodak KAI11002M"},
    {0x0153, "Kodak KAI11002CM"},
    {0x0160, "Kodak KAI16000AXA"},
    {0x0161, "Kodak KAI16000CXA"},
    {0x1010, "Micron MV13BW"},
    {0x1011, "Micron MV13COL"},
    {0x2120, "TI TC285SPD"},
    {0x4000, kFlimSensorName},
    {0x3000, "Cypress Roadrunner V1 BW"},
    {0x3001, "Cypress Roadrunner V1 Color"},
    {0x2000, "Fairchild CIS2521 V1 I-Front BW"},
    {0x2001, "Fairchild CIS2521 V1 I-Front Color"},
    {0x2002, "Fairchild CIS2020 V1 I-Front BW"},
    {0x2010, "Fairchild CIS2521 V1 I-Back BW"},
    {0x3100, "CMOSIS CMV12000 BW"},
    {0x3101, "CMOSIS CMV12000 Color"},
    {0x5000, "Gpixel GSENSE2020 BW"},
    {0x5001, "Gpixel GSENSE2020 Color"},
    {0x5002, "Gpixel GSENSE2020BSI BW"},
    {0x5004, "Gpixel GSENSE5130 BW"},
    {0x5005, "Gpixel GSENSE5130 Color"},
    {0x5006, "Gpixel GMAX0505 BW"},
    {0x5007, "Gpixel GMAX0505 Color"},
};

// The index is the interface number, so an entry inserted in the middle would shift those behind
// it: 5 gives the GigE text, 11 the last one.
constexpr const char* kInterfaceTexts[] = {
    "",
    "Interface: FireWire",
    "Interface: Camera Link/Matrox",
    "Interface: Genicam wrapper dll",
    "Interface: Camera Link/Nat. Instruments",
    "Interface: GigE",
    "Interface: USB",
    "Interface: Camera Link/Silicon Software mE4",
    "Interface: USB3",
    "Interface: WLAN",
    "Interface: Camera Link/Serial Port",
    "Interface: Camera Link HS",
};

// Hands back the text and, through result, the status of GetCameraName; the zeroed buffer makes
// the string empty if nothing was written to it.
std::string CameraName(const void* handle, uint32_t* result) {
  char name[kCameraNameRoom] = {};
  *result = GetCameraName(handle, name, sizeof name);
  return name;
}

// A failed name query is not passed on: the placeholder name takes its place, so type 0 can fail
// only at the later length check.
std::string SdkText(const void* handle, const strCamera& camera) {
  uint32_t named = 0;
  std::string name = CameraName(handle, &named);
  if (named != 0) name = kUnnamedCamera;
  const strAPIManager& m = camera.apiManager;
  char text[300];
  std::snprintf(text, sizeof text, "Camera: %s\r\n%s\r\nNumber at interface: %d\r\nCurrent num.: %d\r\n%s.dll",
                name.c_str(), InterfaceText(m.wIfType), m.wCameraNumAtInterface, m.wCameraNumber,
                InterfaceLibraryName(m.wIfType));
  return text;
}

uint32_t AskCamera(strCamera& camera, uint32_t type, std::string* text) {
  uint8_t request[kRequestSize] = {};
  uint8_t answer[kAnswerSize] = {};
  os::wire::PutLe32(request, tel::HeaderWord(cmd::GET_INFO_STRING, kRequestSize));
  os::wire::PutLe32(request + tel::kParamOffset, type);
  const uint32_t result = CommandChannel(camera, request, sizeof request, answer, sizeof answer);
  if (result == 0) {
    const char* from = reinterpret_cast<const char*>(answer + tel::kParamOffset);
    // strnlen stops after 40 bytes, so a text that fills the field without a terminator is not
    // read past it.
    text->assign(from, strnlen(from, kAnswerTextLength));
  }
  return result;
}

// The handle printed is the interface camera's, not the SDK handle the caller passed.
void LogResult(const strCamera& camera, uint32_t type, const std::string& text, uint32_t result) {
  if (!TheLog().IsOpen()) return;
  const std::string handle = PointerText(camera.apiManager.hIfCamera);
  if (result == 0)
    LogF(0, "Handle:  %s\r\nOLK_GetInfoString OK.\r\nInfo type %d\r\n%s\r\n", handle.c_str(), static_cast<int>(type),
         text.c_str());
  else
    LogF(static_cast<int32_t>(result), "Handle:  %s\r\nOLK_GetInfoString error %x.\r\nInfo type %d\r\n%s\r\n\r\n",
         handle.c_str(), result, static_cast<int>(type), text.c_str());
}

}  // namespace

// Returns a pointer to static text, so the caller must not free it. The match is exact: 0x0012,
// which lies between two listed codes, gives null.
const char* SensorName(uint16_t sensorType) {
  for (const SensorRow& row : kSensors)
    if (row.type == sensorType) return row.name;
  return nullptr;
}

const char* InterfaceText(uint16_t interfaceNumber) {
  return interfaceNumber < std::size(kInterfaceTexts) ? kInterfaceTexts[interfaceNumber] : "";
}

uint32_t GetInfoString(const void* handle, uint32_t type, char* text, uint16_t length) {
  strCamera* camera = CheckedCamera(handle, kName);
  if (!camera) return err::kHandleInvalid;
  if (!text) return Refuse(kName, "Check pointer", err::kMemoryInvalid);
  // Clearing comes before any query so that each later failure leaves zeros. A length of 0 clears
  // nothing and fails the size check below even for an empty text, since 0 + 1 > 0.
  std::memset(text, 0, length);

  std::string info;
  uint32_t result = 0;
  if (type == kTypeSdkText) {
    info = SdkText(handle, *camera);
  } else {
    result = AskCamera(*camera, type, &info);
    if (result != 0 && type == kTypeCameraName) {
      // The status of the name query replaces the camera's error here, so a successful fallback
      // makes the whole call succeed.
      info = CameraName(handle, &result);
    } else if (result != 0 && type == kTypeSensorName) {
      // A sensor code missing from the table leaves result at the camera's error, which is then
      // what the caller gets.
      if (const char* sensor = SensorName(camera->sensor.description.wSensorTypeDESC)) {
        info = sensor;
        result = 0;
      }
    }
  }
  if (result != 0) {
    info.clear();
  } else if (info.size() + 1 > length) {
    // info is kept here, unlike after other errors, so the log shows the text that did not fit. A
    // text of 40 characters needs a length of at least 41.
    result = Refuse(kName, "size_in too short", err::kMemoryInvalid);
  } else {
    std::memcpy(text, info.c_str(), info.size() + 1);
  }
  LogResult(*camera, type, info, result);
  return result;
}

}  // namespace camsdk
