/*
 * Tells the interface library what image size to expect and, when the SDK crops, where the window
 * lies in the camera image. Both setters meet in SetParameters, which follows the soft-ROI flag to
 * either PassImageParameters or PassSoftRoi. The transfer mode pair checks the caller's record
 * first and then corrects its height by the metadata lines, which the library counts and the
 * caller does not. Accepted plain sizes and transfer modes are remembered in the camera's
 * apiManager. Where the library lacks a function, the size setters succeed without a call, while
 * the transfer mode functions refuse.
 */
#include "transfer/image_parameters.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "buffers/buffers.h"
#include "camsdk/camera_structs.h"
#include "camsdk/error_code.h"
#include "channel/command_channel.h"
#include "config/registry_store.h"
#include "frame/frame.h"
#include "log/sdk_log.h"
#include "record/camera_record.h"
#include "recording/recording.h"
#include "text/pointer_text.h"

namespace camsdk {

namespace {

constexpr uint16_t kMaxTransferModeBytes = 48;

// The two forms differ in their name, the segment record and the double image.
struct ParameterForm {
  const char* function;
  bool general;  // OLK_SetImageParameters
};

// Lines the metadata takes up at a given width: 0 with metadata off, 1 if it fits into one line,
// otherwise rounded up. A size of 100 at width 64 gives (100 + 63) / 64 = 2. A width of 0 is kept
// away from the division.
uint32_t MetaLines(const strCamera& camera, uint32_t width) {
  const strRecording& r = camera.recording;
  if (!(r.wMetaDataMode & 1)) return 0;
  if (r.wMetaDataSize <= width) return 1;
  return width ? (r.wMetaDataSize + width - 1) / width : 0;
}

// Both ends count, so 1 to 1920 gives 1920 and equal corners give 1. Reversed corners give 0
// instead of a huge unsigned number.
uint32_t Span(uint16_t from, uint16_t to) { return to >= from ? to - from + 1u : 0u; }
// A corner at 101 in an image that starts at 1 skips 100.
uint32_t Skip(uint16_t corner, uint16_t origin) { return corner > origin ? corner - origin : 0u; }

// Segment numbers count from 1, the array from 0. The clamp keeps a stored 0 or 7 inside the
// array, as the first and the fourth segment.
strSegment& ActiveSegment(strCamera& camera) {
  return camera.image.segment[std::clamp<uint16_t>(camera.storage.wActiveRamSegment, 1, 4) - 1];
}

// The height must already include the metadata lines. If the library has no such function, the
// result stays 0 and the size is still remembered. A failed call returns before the two
// assignments at the end, so the last accepted size is kept.
uint32_t PassImageParameters(strCamera& camera, const ParameterForm& form, uint16_t x, uint32_t height) {
  strAPIManager& m = camera.apiManager;
  uint32_t result = 0;
  if (m.functions.Set_Image_Parameters) {
    if (!InterfaceCameraOpen(camera))
      return Refuse(form.function, "Tried to call function Set_Image_Parameters, but handle is invalid.",
                    err::kHandleInvalid);
    const gige2::ImageParameters p{.width = x, .height = height, .reserved = {0, 0}};
    result = m.functions.Set_Image_Parameters(m.hIfCamera, &p, sizeof p);
  }
  if (TheLog().IsOpen())
    LogF(static_cast<int32_t>(result),
         result ? "%s (Set_Image_Parameters) Handle: %s XSize %d YSize %d Found ---Error: %X\r\n\r\n"
                : "%s (Set_Image_Parameters) Handle: %s XSize %d YSize %d Everything OK: %X\r\n",
         form.function, PointerText(m.hIfCamera).c_str(), x, static_cast<int>(height), result);
  if (result) return result;
  m.wIfImageWidth = x;
  m.wIfImageHeight = static_cast<uint16_t>(height);
  return 0;
}

// Describes two rectangles: the camera image, taken from the active segment or from the sensor
// ROI, and the window of x by y cut out of it. y counts picture lines alone; the metadata has
// fields of its own.
SoftROIParameters SoftRoiRecord(strCamera& camera, const ParameterForm& form, uint16_t x, uint16_t y, bool fromSegments) {
  SoftROIParameters p{};
  p.dwX = x;
  p.dwY = y;
  const bool meta = (camera.recording.wMetaDataMode & 1) != 0;
  const strSensor& sensor = camera.sensor;
  bool doubled = false;
  if (fromSegments) {
    const strSegment& s = ActiveSegment(camera);
    p.dwCameraX = Span(s.wRoiX0, s.wRoiX1);
    p.dwCameraY = Span(s.wRoiY0, s.wRoiY1);
    p.dwSkipX = Skip(s.wRoiSoftX0, s.wRoiX0);
    p.dwSkipY = Skip(s.wRoiSoftY0, s.wRoiY0);
    // The segment carries its own double-image flag, so a stored recording is not judged by the
    // sensor's current setting.
    doubled = s.wRoiSoftDouble == 1;
  } else {
    const strAPIManager& m = camera.apiManager;
    p.dwCameraX = Span(sensor.wRoiX0, sensor.wRoiX1);
    p.dwCameraY = Span(sensor.wRoiY0, sensor.wRoiY1);
    p.dwSkipX = Skip(m.wSoftROIX0, sensor.wRoiX0);
    p.dwSkipY = Skip(m.wSoftROIY0, sensor.wRoiY0);
    doubled = form.general && sensor.wDoubleImage == 1;
  }
  // The metadata follows the picture, so its offset is taken before dwCameraY grows by the
  // metadata lines. With 1080 lines, a double image and one metadata line, the offset goes from
  // 1080 to 2160 and the height from 1080 over 2160 to 2161.
  if (meta) p.dwMetaOffset = p.dwCameraY;
  if (doubled) {
    p.dwCameraY *= 2;
    p.dwMetaOffset *= 2;
    p.dwFlags |= 2;
  }
  // Added after the doubling, so that the metadata lines are counted once.
  p.dwCameraY += MetaLines(camera, Span(sensor.wRoiX0, sensor.wRoiX1));
  if (meta) {
    // Counted at the window's width, because narrower lines hold less: a size of 100 fills one
    // line at width 128 but two at width 64.
    p.dwMetaLines = MetaLines(camera, x);
    p.dwFlags |= 1;
  }
  return p;
}

// Settles the source of the camera rectangle before the record is built. Reading from segments
// needs a camera with a recorder; without one the request is logged and the sensor ROI is used
// instead. On a recorder camera the Camera Link form logs a hint and carries on.
uint32_t PassSoftRoi(strCamera& camera, const ParameterForm& form, uint16_t x, uint16_t y, bool fromSegments) {
  const bool recorder = CameraHasRecorder(camera.general.camType.wCamType, camera.sensor.description.dwGeneralCapsDESC1);
  if (!form.general && recorder)
    TheLog().Write(static_cast<int32_t>(err::kWrongParameter),
                   "---OLK_CamLinkSetImageParameters problem when reading from segments: Soft-Roi unknown\r\nPlease "
                   "use SetImageParameters instead!\r\n");
  if (fromSegments && !recorder) {
    TheLog().Write(static_cast<int32_t>(err::kWrongParameter),
                   "---OLK_SetImageParameters READ_FROM_SEGMENTS not supported by this camera\r\n");
    fromSegments = false;
  }
  strAPIManager& m = camera.apiManager;
  if (!m.functions.Set_SoftROI_Parameters) return 0;
  const SoftROIParameters p = SoftRoiRecord(camera, form, x, y, fromSegments);
  const uint32_t result = m.functions.Set_SoftROI_Parameters(m.hIfCamera, &p, sizeof p);
  if (TheLog().IsOpen()) {
    // The outcome is formatted apart because it stands in the middle of the log text, whose format
    // then serves both cases.
    char outcome[48];
    std::snprintf(outcome, sizeof outcome, result ? "Found ---Error: %X" : "Everything OK: %X", result);
    LogF(static_cast<int32_t>(result),
         "%s (Set_SoftROI_Parameters) Handle:%s\r\nX %d Y %d %s\r\nCamerax: %d Cameray: %d x: %d y: %d Skipx: %d "
         "Skipy: %d meta l.: %d meta off.: %d\r\n",
         form.function, PointerText(m.hIfCamera).c_str(), x, y, outcome, static_cast<int>(p.dwCameraX),
         static_cast<int>(p.dwCameraY), static_cast<int>(p.dwX), static_cast<int>(p.dwY), static_cast<int>(p.dwSkipX),
         static_cast<int>(p.dwSkipY), static_cast<int>(p.dwMetaLines), static_cast<int>(p.dwMetaOffset));
  }
  return 0;
}

// The flags are compared as a whole, so they must equal exactly one of the two read constants.
uint32_t SetParameters(const void* handle, const ParameterForm& form, uint16_t x, uint16_t y, uint32_t flags) {
  strCamera* camera = CheckedCamera(handle, form.function);
  if (!camera) return err::kHandleInvalid;
  const bool softRoi = (camera->apiManager.wAPIManagementFlags & kApiFlagSoftRoi) != 0;
  // Needs all three conditions, and comes before the window is passed on. Calls with
  // kReadFromSegments take their soft-ROI corners from the active segment.
  if (form.general && flags == kReadWhileRecording && softRoi) RecordSoftRoiInActiveSegment(*camera);
  // Without cropping the library sees the metadata as extra image lines: a y of 1080 with one such
  // line is passed as 1081.
  if (!softRoi) return PassImageParameters(*camera, form, x, y + MetaLines(*camera, x));
  return PassSoftRoi(*camera, form, x, y, flags == kReadFromSegments);
}

// The caller gives the size twice, in the record and as length, and both must agree. wSize is
// widened before the comparison, so a negative length never matches and cannot reach the memset in
// GetImageTransferMode.
bool RecordSizeFits(const gige2::ImageTransferMode& mode, int32_t length) {
  return mode.wSize != 0 && mode.wSize <= kMaxTransferModeBytes && mode.wSize == length;
}

// A power of two has a single bit set, so v & (v - 1) leaves nothing: 8 & 7 is 0, but 6 & 5 is 4.
// Zero would pass that test and is excluded first.
bool PowerOfTwoUpTo16(uint16_t v) { return v != 0 && (v & (v - 1)) == 0 && v <= 16; }

// Logs the record as it stands after the call, with the height already corrected for metadata.
// Both formats print the same digits.
void LogTransferMode(const char* function, const strCamera& camera, const gige2::ImageTransferMode& t,
                     uint32_t result, bool zeroWidths) {
  if (!TheLog().IsOpen()) return;
  const std::string h = PointerText(camera.apiManager.hIfCamera);
  const char* fields = zeroWidths ? "wSize: %0X  wMode: %0X wImageWidth: %0d wImageHeight: %0d wTxWidth %0d wTxHeight %0d"
                                  : "wSize: %0X  wMode: %0X wImageWidth: %d wImageHeight: %d wTxWidth %d wTxHeight %d";
  char values[200];
  std::snprintf(values, sizeof values, fields, t.wSize, t.wMode, t.wImageWidth, t.wImageHeight, t.wTxWidth,
                t.wTxHeight);
  if (result == 0)
    LogF(0, "%s Handle: %s OK\r\n%s\r\n", function, h.c_str(), values);
  else
    LogF(static_cast<int32_t>(result), "---%s Handle: %s Error: %X\r\n%s\r\n\r\n", function, h.c_str(), result, values);
}

}  // namespace

uint32_t SetImageParameters(const void* handle, uint16_t x, uint16_t y, uint32_t flags) {
  constexpr const char* kFunction = "OLK_SetImageParameters";
  if (!CheckedCamera(handle, kFunction)) return err::kHandleInvalid;
  // Exactly one read flag must be set. 0 and 3 equal neither constant and fail the first test; 5
  // is masked to 1, passes it, and fails the second because 5 is not 1.
  const uint32_t read = flags & (kReadFromSegments | kReadWhileRecording);
  if (read != kReadFromSegments && read != kReadWhileRecording)
    return Refuse(kFunction, "Set either READ_FROM_SEGMENTS or READ_WHILE_RECORDING", err::kWrongParameter);
  if (flags != read) return Refuse(kFunction, "Set only allowed flags.", err::kWrongParameter);
  return SetParameters(handle, ParameterForm{kFunction, true}, x, y, flags);
}

// The fixed flag means the camera rectangle comes from the sensor ROI, and with general false the
// active segment is not updated.
uint32_t CamLinkSetImageParameters(const void* handle, uint16_t x, uint16_t y) {
  return SetParameters(handle, ParameterForm{"OLK_CamLinkSetImageParameters", false}, x, y, kReadWhileRecording);
}

uint32_t GetImageTransferMode(const void* handle, gige2::ImageTransferMode* mode, int32_t length) {
  constexpr const char* kFunction = "OLK_GetImageTransferMode";
  strCamera* camera = CheckedCamera(handle, kFunction);
  if (!camera) return err::kHandleInvalid;
  if (!mode) return Refuse(kFunction, "Check pointer and length parameters", err::kMemoryInvalid);
  // Saved because the memset below clears the whole record, size included. The clearing waits for
  // the size check, since length bounds the write.
  const uint16_t wSize = mode->wSize;
  if (!RecordSizeFits(*mode, length))
    return Refuse(kFunction, "Check wSize struct and ilength parameter", err::kBufferTooSmall);
  std::memset(mode, 0, static_cast<size_t>(length));
  mode->wSize = wSize;
  strAPIManager& m = camera->apiManager;
  if (!m.functions.Get_Image_Transfer_Mode)
    return Refuse(kFunction, "Function missing in interface dll.", err::kOptionNotAvailable);
  if (camera->sensor.wDoubleImage == 1)
    return Refuse(kFunction, "Function with doubleshutter not supported.", err::kOptionNotAvailable);
  const uint32_t result = m.functions.Get_Image_Transfer_Mode(m.hIfCamera, mode, wSize);
  // The library's height includes the metadata lines and the caller gets the picture alone: 1081
  // with one line becomes 1080. The minimum stops the subtraction at 0.
  if (mode->wTxWidth && mode->wTxHeight && (camera->recording.wMetaDataMode & 1))
    mode->wTxHeight = static_cast<uint16_t>(mode->wTxHeight - std::min<uint32_t>(mode->wTxHeight,
                                                                                 MetaLines(*camera, mode->wTxWidth)));
  LogTransferMode(kFunction, *camera, *mode, result, true);
  return result;
}

uint32_t SetImageTransferMode(const void* handle, gige2::ImageTransferMode* mode, int32_t length) {
  constexpr const char* kFunction = "OLK_SetImageTransferMode";
  strCamera* camera = CheckedCamera(handle, kFunction);
  if (!camera) return err::kHandleInvalid;
  if (!mode) return Refuse(kFunction, "Check pointer", err::kMemoryInvalid);
  uint32_t pending = 0;
  // The mode must not change while buffers are queued, so this is settled before the record is
  // looked at.
  if (GetPendingBuffer(handle, &pending) != 0)
    return Refuse(kFunction, "Error while calling GetPendingBuffer", err::kHandleInvalid);
  if (pending) return Refuse(kFunction, "Pending buffers found! Call CancelImages before.", err::kPendingBuffers);
  // The record's size first: the scale words lie beyond the first 12 bytes.
  if (!RecordSizeFits(*mode, length))
    return Refuse(kFunction, "Check wSize struct and ilength parameter", err::kBufferTooSmall);
  const bool scaled = mode->wMode == 4 || mode->wMode == 5;
  // The two scale words end at bytes 14 and 16. A shorter record yields 0 for them, which
  // PowerOfTwoUpTo16 rejects, so mode 4 with a 12-byte record is refused.
  const uint16_t scale1 = mode->wSize >= 14 ? mode->wParam[0] : 0;
  const uint16_t scale2 = mode->wSize >= 16 ? mode->wParam[1] : 0;
  if (scaled && (!PowerOfTwoUpTo16(scale1) || !PowerOfTwoUpTo16(scale2)))
    return Refuse("OLK_SetImageTransferMode:", "Scale mode must be a power of 2 and <= 16.", err::kWrongParameter);
  // Mode 0 is exempt and may come with a transfer size of 0.
  if (mode->wMode != 0 && (mode->wTxHeight < 10 || mode->wTxWidth < 10))
    return Refuse("OLK_SetImageTransferMode:", "Transfer size must not be < 10.", err::kWrongParameter);
  strAPIManager& m = camera->apiManager;
  if (!m.functions.Set_Image_Transfer_Mode)
    return Refuse(kFunction, "Function missing in interface dll.", err::kOptionNotAvailable);
  if (camera->sensor.wDoubleImage == 1)
    return Refuse(kFunction, "Function with doubleshutter not supported.", err::kOptionNotAvailable);
  // Stored before the metadata lines are added, so the camera record holds the caller's picture
  // height. The addition below is capped: 65530 + 10 gives 65535, where 16 bits would wrap to 4.
  m.wTxWidth = mode->wTxWidth;
  m.wTxHeight = mode->wTxHeight;
  if (mode->wTxWidth && mode->wTxHeight && (camera->recording.wMetaDataMode & 1))
    mode->wTxHeight = static_cast<uint16_t>(std::min<uint32_t>(0xFFFF, mode->wTxHeight + MetaLines(*camera, mode->wTxWidth)));
  const uint32_t result = m.functions.Set_Image_Transfer_Mode(m.hIfCamera, mode, mode->wSize);
  if (result) {
    // A failure also drops the sizes stored just before the call, so no mix of old and new values
    // remains.
    m.wTxMode = m.wTxParam1 = m.wTxParam2 = m.wTxWidth = m.wTxHeight = 0;
  } else {
    m.wTxMode = mode->wMode;
    m.wTxParam1 = scale1;
    m.wTxParam2 = scale2;
  }
  LogTransferMode(kFunction, *camera, *mode, result, false);
  return result;
}

}  // namespace camsdk
