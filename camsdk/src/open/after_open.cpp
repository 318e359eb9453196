// after_open_init: what the SDK asks a camera right after its open.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "camsdk/command_codes.h"
#include "config/sdk_options.h"
#include "camsdk/telegram.h"
#include "channel/command_channel.h"
#include "frame/frame.h"
#include "general/camera_type.h"
#include "general/general.h"
#include "image/segments.h"
#include "log/sdk_log.h"
#include "open/clock.h"
#include "open/open_camera.h"
#include "recording/recording.h"
#include "os/wire.h"
#include "record/camera_record.h"
#include "rows/rows.h"
#include "sensor/sensor.h"
#include "storage/storage_struct.h"
#include "text/pointer_text.h"
#include "timing/timing.h"
#include "transfer/transfer.h"

namespace camsdk {

namespace {

// Fills the cached state of a camera after its open, or again when it is reinitialised, and
// prepares the device for use. AfterOpenInit runs the steps in order and returns the error of the
// first required one that fails. A full run also reads the camera type, logs the name and sets the
// clock. The command timeout is raised for the queries and set back to the standard before the
// filters are switched off and the closing lines are logged.
constexpr uint32_t kInitTimeoutMs = 5000;
constexpr uint32_t kCameraTypeAnswerSize = 23;
constexpr uint32_t kCameraNameAnswerSize = 45;
constexpr size_t kCameraNameLength = 39;
// The name in the "Found" line when the camera does not tell its name.
constexpr char kUnnamedCamera[] = "Missing in vx3_cam.dll";
constexpr char kStars[] = "******************************************************************\r\n";

// Builds a request without parameters. The telegram buffer must hold at least tel::kMinSize bytes,
// all of which are cleared before the header word with code and size is written.
void Request(uint8_t* telegram, uint16_t code) {
  std::memset(telegram, 0, tel::kMinSize);
  os::wire::PutLe32(telegram, tel::HeaderWord(code, static_cast<uint16_t>(tel::kMinSize)));
}

// Calls the interface's Control_Command directly, while CameraName goes through CommandChannel.
// The answer is stored only on result 0, so a failure leaves camType as it was.
uint32_t ReadCameraType(strCamera* camera) {
  strAPIManager& m = camera->apiManager;
  uint8_t request[tel::kMinSize];
  uint8_t answer[kCameraTypeAnswerSize] = {};
  Request(request, cmd::GET_CAMERA_TYPE);
  const uint32_t result =
      m.functions.Control_Command(m.hIfCamera, request, sizeof request, answer, sizeof answer);
  if (result != 0) {
    TheLog().Write(static_cast<int32_t>(result), "---OLK_OpenCamera GET_CAMERA_TYPE command\r\n");
    return result;
  }
  StoreCameraTypeAnswer(camera->general.camType, answer);
  return 0;
}

// A failed camera function of the initialisation: "---OLK_OpenCamera
// <function>\r\n" with its error.
uint32_t Step(const char* function, uint32_t result) {
  return result != 0 ? Refuse("OLK_OpenCamera", function, result) : 0;
}

// The lens control is off unless health status bit 0 is clear and bit 1 set.
constexpr uint32_t kStatusLensFault = 0x0001;
constexpr uint32_t kStatusLensPresent = 0x0002;
constexpr uint16_t kLensControlOff = 0xFFFF;

std::string CameraName(strCamera* camera) {
  uint8_t request[tel::kMinSize];
  uint8_t answer[kCameraNameAnswerSize] = {};
  Request(request, cmd::GET_CAMERA_NAME);
  // The name serves only the "Found" log line, so a failed query gives the substitute text and
  // does not stop the open.
  if (CommandChannel(*camera, request, sizeof request, answer, sizeof answer) != 0) return kUnnamedCamera;
  const char* text = reinterpret_cast<const char*>(answer + tel::kParamOffset);
  // The length is bounded because a name that fills all 39 characters may come without a
  // terminating zero.
  return std::string(text, strnlen(text, kCameraNameLength));
}

// The cached structures, read with the camera functions; the first failure
// is logged with its function's name and returned.
uint32_t ReadStructures(strCamera* camera) {
  // The sensor structure has to come first: its description decides below whether the power-down
  // values are kept.
  if (const uint32_t result = Step("OLK_GetSensorStruct", GetSensorStruct(camera, &camera->sensor)); result != 0)
    return result;
  if (const uint32_t result = Step("OLK_GetTimingStruct", GetTimingStruct(camera, &camera->timing)); result != 0)
    return result;
  // A description value of 0 clears the mode and the time just read with the timing structure, so
  // this must follow GetTimingStruct.
  if (camera->sensor.description.wPowerDownModeDESC == 0) {
    camera->timing.wPowerDownMode = 0;
    camera->timing.dwUserPowerDownTime = 0;
  }
  if (const uint32_t result = Step("OLK_GetStorageStruct", GetStorageStruct(camera, &camera->storage)); result != 0)
    return result;
  if (const uint32_t result = Step("OLK_GetRecordingStruct", GetRecordingStruct(camera, &camera->recording));
      result != 0)
    return result;
  return Step("OLK_GetImageStruct", GetImageStruct(camera, &camera->image));
}

constexpr int64_t kAdjustedWithinMs = 50;

// With AdjustTime, the time of the start of the next second: a busy wait to
// it (a wait with the performance counter, plus an extra delay that grows by
// 1 ms whenever the time read after it is more than 50 ms past the second).
os::LocalTime TimeToSet(bool adjust) {
  const Clock& clock = TheClock();
  os::LocalTime now = clock.localTime();
  if (!adjust) return now;
  const int64_t frequency = clock.frequency();
  for (int64_t extraMs = 0;; ++extraMs) {
    // At 400 ms past the second the first wait is 600 ms; with a counter frequency of 10,000,000
    // per second that is 6,000,000 counts.
    const int64_t waitMs = 1000 - now.milliseconds + extraMs;
    const int64_t end = clock.counter() + waitMs * frequency / 1000;
    while (clock.counter() < end) {
    }
    now = clock.localTime();
    // A wait that ends early is caught as well: a reading of 980 ms is above 50, so the next round
    // waits 1000 - 980 + 1 = 21 ms and ends about 1 ms into the new second. The loop ends only
    // with a reading from 0 to 50 ms.
    if (now.milliseconds <= kAdjustedWithinMs) break;
  }
  LogF(0, "Adjusted time is set %dms after zero.\r\n", static_cast<int>(now.milliseconds));
  return now;
}

uint32_t SetCameraClock(strCamera* camera) {
  // The camera is given whole seconds only, so the milliseconds of this time are lost. With
  // adjustTime set, that loss is at most 50 ms at the moment of reading.
  const os::LocalTime t = TimeToSet(TheOptions().adjustTime != 0);
  return Step("OLK_SetDateTime",
              SetDateTime(camera, static_cast<uint8_t>(t.day), static_cast<uint8_t>(t.month), t.year, t.hour,
                          static_cast<uint8_t>(t.minute), static_cast<uint8_t>(t.second)));
}

// What the settings file switches off is switched off at every open.
void SwitchOffDisabledFilters(strCamera* camera) {
  // The log line is written before the command, whose result is ignored, so a camera that refuses
  // it still opens. The noise filter below is handled in the same way.
  if (TheOptions().disableHotPixelFilter) {
    TheLog().Write(0, "OLK_OpenCamera OLK_SetHotPixelCorrectionMode=on is disabled. See ini-file.\r\n");
    (void)RunCommand(rows::kSetHotPixelCorrectionMode, camera, {In<uint16_t>(0)});
  }
  if (TheOptions().disableNoiseFilter) {
    TheLog().Write(0, "OLK_OpenCamera OLK_SetNoiseFilterMode=on is disabled. See ini-file.\r\n");
    (void)RunCommand(rows::kSetNoiseFilterMode, camera, {In<uint16_t>(0)});
  }
}

void LogOpenDone(strCamera* camera, bool full) {
  // Leaving early saves building the pointer texts when no log would take them.
  if (!TheLog().IsOpen()) return;
  if (full)
    LogF(0, "***OLK_OpenCamera SDK-DLL Handle: %s, Camera Handle: %s", PointerText(camera).c_str(),
         PointerText(camera->apiManager.hIfCamera).c_str());
  TheLog().Write(0, kStars);
  TheLog().Write(0, full ? "******** OPEN DONE SUCCESSFULL ***********************************\r\n"
                         : "******** REINITIALIZED TO DEFAULT ********************************\r\n");
  // kStars already ends with a line break, so the second one leaves an empty line after the block.
  LogF(0, "%s\r\n", kStars);
}

}  // namespace

// With full false the camera type, the "Found" line and the clock are left out, and the closing
// lines report a reinitialisation. The cached structures, general data and health status are read
// in both cases.
uint32_t AfterOpenInit(strCamera* camera, bool full) {
  // The timeout is set only when an interface handle exists, here and at the end. Its result is
  // ignored, so a failure does not stop the initialisation.
  if (camera->apiManager.hIfCamera) (void)SetCommandTimeout(*camera, kInitTimeoutMs);
  if (full) {
    if (const uint32_t result = ReadCameraType(camera); result != 0) return result;
    const strCamType& t = camera->general.camType;
    LogF(0, "Found %s Type: %x Serial-Nr: %d\r\n", CameraName(camera).c_str(), t.wCamType,
         static_cast<int>(t.dwSerialNumber));
  }
  if (const uint32_t result = ReadStructures(camera); result != 0) return result;
  if (full)
    if (const uint32_t result = SetCameraClock(camera); result != 0) return result;
  strGeneral& general = camera->general;
  if (const uint32_t result = Step("OLK_GetGeneral", GetGeneral(camera, &general)); result != 0) return result;
  // The size constant is in bytes, hence the division by 4 for the array. The values read are not
  // used here; only the result of the call counts.
  uint32_t transfer[kCachedTransferParameterBytes / 4] = {};
  if (const uint32_t result =
          Step("OLK_GetTransferParameter", GetTransferParameter(camera, transfer, sizeof transfer));
      result != 0)
    return result;
  if (const uint32_t result = Step("OLK_GetCameraHealthStatus",
                                   GetCameraHealthStatus(camera, &general.dwCamHealthWarnings,
                                                         &general.dwCamHealthErrors, &general.dwCamHealthStatus));
      result != 0)
    return result;
  const uint32_t status = general.dwCamHealthStatus;
  // Status 0x2 gives 0, while 0x0 (bit 1 clear) and 0x3 (bit 0 set as well) both give 0xFFFF.
  camera->apiManager.wLensControl =
      (status & kStatusLensFault) || !(status & kStatusLensPresent) ? kLensControlOff : 0;
  if (camera->apiManager.hIfCamera) (void)SetCommandTimeout(*camera, kStandardCommandTimeoutMs);
  // Runs after the timeout was set back, so the filter commands do not use the longer one of the
  // initialisation.
  SwitchOffDisabledFilters(camera);
  LogOpenDone(camera, full);
  return 0;
}

}  // namespace camsdk
