/*
 * Applies an image size or a transfer mode to the camera, reads the mode back, and keeps the
 * camera's entry in step with it. Each export first resolves the handle to an entry and stops with
 * the lookup's error if there is none. The two setters then send the mode record, check the
 * camera's stream settings, and only after that recompute the transfer parameters, so a failed
 * check leaves the calculation undone. The result of sending the mode is dropped: what the setters
 * return is the check's or the calculation's.
 */
#include "image_settings.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "bandwidth.h"
#include "drv_entry.h"
#include "library_log.h"
#include "telegram_wrappers.h"
#include "transfer_settings.h"

namespace gige1 {

namespace {

// Offsets of the SDK record; its fields from wMode on map onto the telegram
// record from offset 4 (the line length, offset 14 there, is computed).
constexpr size_t kSdkModeAt = 2, kSdkTxWidthAt = 8, kSdkValuesAt = 12;
// Twelve bytes of mode and sizes plus eight 16-bit values, 12 + 16 = 28. The getter needs no more
// than this, while the mode setter insists on the full record length.
constexpr size_t kSdkReadBytes = 28;
constexpr uint32_t kSegmentCornersAt = 14;  // x0, y0, x1, y1 in the segment settings answer

// One read of a camera value, repeated once when it fails.
template <class T, class Read>
bool ReadTwice(Read read, T* value) {
  // The second read runs only when the first returns nonzero. After two failures the value means
  // nothing, which is why callers join the result with their comparison by &&.
  return read(value) == 0 || read(value) == 0;
}

// The stream settings the library relies on, and the segment the camera
// records into. 0 or 0x80322007.
uint32_t CheckCameraSettings(DrvEntry& e, const char* prefix) {
  const uintptr_t id = LogId(&e);
  CameraHandle h = e.pHandle;
  uint16_t port = 0;
  // A setting that can't be read is left alone and the check moves on. A refused write doesn't end
  // the check either, here or for the two settings below.
  if (ReadTwice([&](uint16_t* v) { return MESSAGE_OLK_Get_StreamPort(h, v, nullptr); }, &port) &&
      port != kLibraryStreamPort) {
    WriteLogLine(kLogCourse, id, "%sStream Port reseted from %d to %d", prefix, port, kLibraryStreamPort);
    (void)MESSAGE_OLK_Set_StreamPort(h, kLibraryStreamPort, nullptr);
  }
  uint16_t payload = 0;
  if (ReadTwice([&](uint16_t* v) { return MESSAGE_OLK_Get_PayloadSize(h, v, nullptr); }, &payload) &&
      payload != kLibraryPayloadSize) {
    WriteLogLine(kLogCourse, id, "%sPayload Size reseted from %d to %d", prefix, payload, kLibraryPayloadSize);
    (void)MESSAGE_OLK_Set_PayloadSize(h, kLibraryPayloadSize, nullptr);
  }
  // Compared with the value the library sets, so that a camera set already
  // is not sent it again.
  uint32_t pixelType = 0;
  if (ReadTwice([&](uint32_t* v) { return MESSAGE_OLK_Get_PixelType(h, v, nullptr); }, &pixelType) &&
      pixelType != kLibraryPixelType) {
    WriteLogLine(kLogCourse, id, "%sPixeltype reseted from 0x%x to 0x%x", prefix, pixelType, kLibraryPixelType);
    (void)MESSAGE_OLK_PixelType(h, kLibraryPixelType, nullptr);
  }
  uint16_t doubleImage = 0;
  // On failure the entry keeps its former double image mode and the check goes on; only the two
  // segment reads below can fail it.
  if (const uint32_t r = MESSAGE_OLK_GetDoubleImgMode(h, &doubleImage, nullptr)) {
    WriteLogLine(kLogError, id, "%sMESSAGE_OLK_GetDoubleImgMode failed 0x%x", prefix, r);
  } else {
    e.wDoubleImageMode = doubleImage;
    WriteLogLine(kLogCourse, id, "%sMESSAGE_OLK_GetDoubleImgMode set to %d.", prefix, doubleImage);
  }
  uint16_t segment = 0;
  if (const uint32_t r = MESSAGE_OLK_GetActiveRamSegment(h, &segment, nullptr)) {
    WriteLogLine(kLogError, id, "%sMESSAGE_OLK_GetActiveRamSegment failed 0x%x", prefix, r);
    return gige2::kErrWrongSize;
  }
  WriteLogLine(kLogCourse, id, "%sMESSAGE_OLK_GetActiveRamSegment: Active Seg %d.", prefix, segment);
  uint8_t settings[kSegmentImageSettingsRecord];
  // Needs the segment number just read, so it can't move above that step.
  if (const uint32_t r = MESSAGE_OLK_GetSegmentImageSettings(h, segment, settings, nullptr)) {
    WriteLogLine(kLogError, id, "%sMESSAGE_OLK_GetSegmentImageSettings failed 0x%x", prefix, r);
    return gige2::kErrWrongSize;
  }
  const uint16_t x0 = ModeField(settings, kSegmentCornersAt), y0 = ModeField(settings, kSegmentCornersAt + 2);
  const uint16_t x1 = ModeField(settings, kSegmentCornersAt + 4), y1 = ModeField(settings, kSegmentCornersAt + 6);
  // The corners are inclusive, hence the + 1: x0 = 1 and x1 = 1392 are 1392 columns. The size is
  // only logged, not compared with the entry's.
  WriteLogLine(kLogCourse, id, "%sMESSAGE_OLK_GetSegmentImageSettings: Seg %d set to %d*%d.", prefix, segment,
               x1 - x0 + 1, y1 - y0 + 1);
  return 0;
}

// The calculation with its fall-back; the calculation's result.
uint32_t Recalculate(DrvEntry& e, const char* calcFailed) {
  // On failure the fall-back fills in for the calculation, but the error still goes back to the
  // caller.
  const uint32_t calc = DLL_SUPPORT_CalcTransferParameter(e.dwDeviceNum);
  if (calc) {
    TransferFallBack(&e);
    WriteLogLine(kLogError, LogId(&e), "%s", calcFailed);
  }
  return calc;
}

}  // namespace

uint16_t LineLength(uint16_t mode, uint16_t txWidth) {
  uint16_t half = txWidth / 2;
  // An odd half goes up to the next even number: width 1390 gives 695, then 696, and mode 3 gives
  // 1390 + 696 = 2086. The mode 3 sum is cut to 16 bits and wraps from a width of 43690 on.
  if (half & 1) ++half;
  switch (mode) {
    case 1: case 2: case 4: case 5: return half;
    case 3: return static_cast<uint16_t>(txWidth + half);
    default: return txWidth;
  }
}

uint32_t SetImageParameters(gige2::CameraHandle handle, const void* record, uint32_t length) {
  uint32_t error = 0;
  DrvEntry* entry = EntryForSettingsExport("Set_Image_Parameters", handle, &error);
  if (!entry) return error;
  DrvEntry& e = *entry;
  const uintptr_t id = LogId(&e);
  uint32_t sizes[4] = {};
  // A short or null record is accepted, and what it doesn't supply stays zero: a length of 4 gives
  // a height of 0. Of the four words only the first two are used.
  if (record) std::memcpy(sizes, record, std::min<size_t>(length, sizeof sizes));
  const uint32_t xSize = sizes[0], ySize = sizes[1];
  const uint16_t x = static_cast<uint16_t>(xSize), y = static_cast<uint16_t>(ySize);
  e.WCurSizeX = x;
  e.WCurSizeY = y;
  WriteLogLine(kLogCourse, id, "!!!!!DLL IMAGE SIZES!!!!!");
  WriteLogLine(kLogCourse, id, "Set_Image_Parameters: Got Image Parameters (%dx%d)", x, y);
  WriteLogLine(kLogCourse, id, "!!!!!DLL IMAGE SIZES!!!!!");

  uint8_t mode[kImageTransferModeRecord];
  if (const uint32_t r = MESSAGE_OLK_Get_Image_Transfer_Mode(handle, mode, nullptr)) {
    WriteLogLine(kLogParameters, id, "Set_Image_Parameters: MESSAGE_OLK_Get_Transfer_Mode failed 0x%x", r);
  } else {
    // A zero line length or transfer height means the record is cleared from the mode field on,
    // which also makes it mode 0. The bytes before that field stay as the camera sent them.
    const bool standard = ModeField(mode, kLineLengthAt) == 0 || ModeField(mode, kTxHeightAt) == 0;
    if (standard) {
      WriteLogLine(kLogParameters, id, "Set_Image_Parameters: MESSAGE_OLK_set_Transfer_Mode - Set to Standard.");
      std::memset(mode + kModeAt, 0, sizeof mode - kModeAt);
    }
    // Mode 0 takes image size, transfer size and line length from the new size. Another mode goes
    // back to the camera with the values just read.
    if (standard || ModeField(mode, kModeAt) == 0) {
      SetModeField(mode, kImageWidthAt, x);
      SetModeField(mode, kImageHeightAt, y);
      SetModeField(mode, kTxWidthAt, x);
      SetModeField(mode, kTxHeightAt, y);
      SetModeField(mode, kLineLengthAt, x);
    }
    (void)DLL_SUPPORT_Set_Image_Transfer_Mode(handle, mode, &e);
  }
  // Differs when the call above changed the entry's size, or when a requested size doesn't fit 16
  // bits: 70000 was stored as 4464. Either way the entry ends up with the 16-bit sizes.
  if (e.WCurSizeX != xSize || e.WCurSizeY != ySize) {
    WriteLogLine(kLogCourse, id, "!!!!! VALIDATE DLL IMAGE SIZES !!!!!");
    if (e.WCurSizeX != xSize)
      WriteLogLine(kLogCourse, id, "Set_Image_Parameters: Width expected by DLL changed from %d to %d", e.WCurSizeX, xSize);
    if (e.WCurSizeY != ySize)
      WriteLogLine(kLogCourse, id, "Set_Image_Parameters: Height expected by DLL changed from %d to %d", e.WCurSizeY,
                   ySize);
    e.WCurSizeX = x;
    e.WCurSizeY = y;
    WriteLogLine(kLogCourse, id, "!!!!! VALIDATE DLL IMAGE SIZES!!!!!");
  }
  // An error returned here undoes nothing: the entry already has the new size and the mode may
  // have been sent.
  if (const uint32_t r = CheckCameraSettings(e, "Set_Image_Parameters: ")) return r;
  const uint32_t result = Recalculate(e, "Set_Image_Parameters: DLL_SUPPORT_CalcTransferParameter failed");
  WriteLogLine(kLogCourse, id, "Set_Image_Parameters: Set Image Parameters succeeded (%dx%d)", e.WCurSizeX, e.WCurSizeY);
  return result;
}

uint32_t SetImageTransferMode(gige2::CameraHandle handle, const void* record, uint32_t length) {
  uint32_t error = 0;
  DrvEntry* entry = EntryForSettingsExport("Set_Image_Transfer_Mode", handle, &error);
  if (!entry) return error;
  DrvEntry& e = *entry;
  const uintptr_t id = LogId(&e);
  if (!record || length != kImageTransferModeSdkRecord) {
    WriteLogLine(kLogError, id, "Set_Image_Transfer_Mode: Device not availiable");
    return gige2::kErrWrongSize;
  }
  uint16_t doubleImage = 0;
  // A failure is not logged here because CheckCameraSettings below reads the same value again and
  // logs it.
  if (MESSAGE_OLK_GetDoubleImgMode(handle, &doubleImage, nullptr) == 0) e.wDoubleImageMode = doubleImage;
  const auto* sdk = static_cast<const uint8_t*>(record);
  uint8_t mode[kImageTransferModeRecord] = {};
  // The SDK record has no line length, so the copy is split around it: ten bytes up to offset 14,
  // then the sixteen bytes of values. The gap between them is filled by the computed length.
  std::memcpy(mode + kModeAt, sdk + kSdkModeAt, kLineLengthAt - kModeAt);      // mode, sizes
  std::memcpy(mode + kModeValuesAt, sdk + kSdkValuesAt, kSdkReadBytes - kSdkValuesAt);  // eight values
  SetModeField(mode, kLineLengthAt, LineLength(ModeField(sdk, kSdkModeAt), ModeField(sdk, kSdkTxWidthAt)));
  (void)DLL_SUPPORT_Set_Image_Transfer_Mode(handle, mode, &e);
  if (const uint32_t r = CheckCameraSettings(e, "Set_Image_Transfer_Mode: ")) return r;
  const uint32_t result = Recalculate(e, "Set_Image_Transfer_Mode: DLL_SUPPORT_CalcTransferParameter failed");
  WriteLogLine(kLogCourse, id, "Set_Image_Transfer_Mode: Set Image Transfer Mode succeeded (%dx%d)", e.WCurSizeX,
               e.WCurSizeY);
  return result;
}

uint32_t GetImageTransferMode(gige2::CameraHandle handle, void* record, uint32_t length) {
  uint32_t error = 0;
  DrvEntry* entry = EntryForSettingsExport("Get_Image_Transfer_Mode", handle, &error);
  if (!entry) return error;
  // The fields reach up to offset 28 of the caller's record.
  if (!record || length < kSdkReadBytes) return gige2::kErrWrongSize;
  uint8_t mode[kImageTransferModeRecord];
  if (const uint32_t r = MESSAGE_OLK_Get_Image_Transfer_Mode(handle, mode, nullptr)) {
    WriteLogLine(kLogError, LogId(entry), "Get_Image_Transfer_Mode: Failed 0x%x", r);
    // The camera's error is passed on unchanged, and the caller's record has not been touched yet.
    return r;
  }
  auto* sdk = static_cast<uint8_t*>(record);
  // Writes bytes 2 to 27 only. The size word in front and whatever follows offset 28 keep the
  // caller's contents, and the line length is dropped.
  std::memcpy(sdk + kSdkModeAt, mode + kModeAt, kLineLengthAt - kModeAt);
  std::memcpy(sdk + kSdkValuesAt, mode + kModeValuesAt, kSdkReadBytes - kSdkValuesAt);
  WriteLogLine(kLogCourse, LogId(entry), "Get_Image_Transfer_Mode: %d", ModeField(mode, kModeAt));
  return 0;
}

}  // namespace gige1
