/*
 * Reads the camera's four image segments and builds the caller's structures from them. The segment
 * commands do not write to the caller directly: the tail hooks store the answer in the segment
 * cache of the camera record, the failure hooks zero it there, and the reading functions then copy
 * cache to caller. GetImageStruct calls GetSegmentStruct per segment, which calls the two reading
 * functions before it takes the soft ROI fields from the cache. Segment numbers run from 1 to 4
 * for callers and are one less as an index.
 */
#include "image/segments.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "camsdk/error_code.h"
#include "camsdk/telegram.h"
#include "frame/frame.h"
#include "frame/structure_steps.h"
#include "log/sdk_log.h"
#include "record/camera_record.h"
#include "rows/rows.h"

namespace camsdk {

namespace {

constexpr uint16_t kSegments = 4;
constexpr size_t kSettingsWords = 8;
constexpr size_t kSettingsAt = 6;  // in the GET_SEGMENT_IMAGE_SETTINGS answer
constexpr uint16_t kTypesWithoutRecorder[] = {0x0200, 0x0800, 0x0820, 0x0830, 0x0840,
                                              0x1200, 0x1210, 0x1220, 0x1300, 0x1310};

constexpr StructurePolicy kSegmentPolicy{
    .function = "OLK_GetSegmentStruct",
    .fullSize = sizeof(strSegment),
};
constexpr StructurePolicy kImagePolicy{
    .function = "OLK_GetImageStruct",
    .fullSize = sizeof(strImage),
};

bool SoftRoiOn(const strCamera& camera) { return (camera.apiManager.wAPIManagementFlags & kApiFlagSoftRoi) != 0; }
uint32_t Caps1(const strCamera& camera) { return camera.sensor.description.dwGeneralCapsDESC1; }

// Logs the refusal itself, so callers just return the same error code. The number must be checked
// before a row runs, since SegmentOf subtracts 1 and indexes without a check: 0 would reach in
// front of the array.
bool ValidSegment(uint16_t segment, const char* function) {
  if (segment >= 1 && segment <= kSegments) return true;
  (void)Refuse(function, "CheckSegmentParameter", err::kWrongParameter);
  return false;
}

uint32_t RefuseWithoutRecorder(const char* function) {
  LogF(static_cast<int32_t>(kNoRecorder),
       "---%s: No camera internal recorder. Please check dwGeneralCapsDESC1 for GENERALCAPS1_NO_RECORDER\r\n",
       function);
  return kNoRecorder;
}

strSegment& SegmentOf(Call& call) { return call.camera.image.segment[call.args[0].value - 1]; }
// Treats wXRes and the seven words after it as one array. This holds only while these eight 16-bit
// fields stay adjacent and in the order of the answer.
uint16_t* SettingsOf(strSegment& s) { return &s.wXRes; }

// The soft ROI's size, doubled for double images.
void UpdateSoftRoiSize(strSegment& s) {
  // Corners are inclusive, hence the + 1 below: X from 101 to 612 gives 512. Y from 1 to 256 gives
  // 256 lines, or 512 when wRoiSoftDouble is exactly 1.
  const int factor = s.wRoiSoftDouble == 1 ? 2 : 1;
  s.wRoiSoftXRes = static_cast<uint16_t>(s.wRoiSoftX1 - s.wRoiSoftX0 + 1);
  s.wRoiSoftYRes = static_cast<uint16_t>((s.wRoiSoftY1 - s.wRoiSoftY0 + 1) * factor);
}

}  // namespace

// A clear capability bit is not enough: the camera can still be ruled out by its type code.
bool HasRecorder(const strCamera& camera) {
  if (Caps1(camera) & GENERALCAPS1_NO_RECORDER) return false;
  const uint16_t type = camera.general.camType.wCamType;
  return std::find(std::begin(kTypesWithoutRecorder), std::end(kTypesWithoutRecorder), type) ==
         std::end(kTypesWithoutRecorder);
}

// Fills the eight cached words from answer bytes 6 to 21. The caller's pointers are not among this
// call's arguments, so GetSegmentImageSettings has to copy the words on.
uint32_t SegmentSettingsTail(Call& call) {
  uint16_t* words = SettingsOf(SegmentOf(call));
  for (size_t i = 0; i < kSettingsWords; ++i)
    words[i] = static_cast<uint16_t>(tel::GetLe(call.answer + kSettingsAt + 2 * i, 2));
  return 0;
}

uint32_t SegmentSettingsFailed(Call& call, uint32_t error) {
  std::fill_n(SettingsOf(SegmentOf(call)), kSettingsWords, uint16_t{0});
  return error;
}

uint32_t SegmentCountsTail(Call& call) {
  strSegment& s = SegmentOf(call);
  s.dwValidImageCnt = tel::GetLe(call.answer + 6, 4);
  s.dwMaxImageCnt = tel::GetLe(call.answer + 10, 4);
  return 0;
}

uint32_t SegmentCountsFailed(Call& call, uint32_t error) {
  strSegment& s = SegmentOf(call);
  s.dwValidImageCnt = s.dwMaxImageCnt = 0;
  return error;
}

uint32_t GetSegmentImageSettings(const void* handle, uint16_t segment, uint16_t* const settings[8]) {
  constexpr const char* kFunction = "OLK_GetSegmentImageSettings";
  if (std::find(settings, settings + kSettingsWords, nullptr) != settings + kSettingsWords)
    return Refuse(kFunction, "Check pointer", err::kMemoryInvalid);
  // Outputs are cleared ahead of the handle and segment checks, so both refusals leave zeros and
  // not old caller data.
  for (size_t i = 0; i < kSettingsWords; ++i) *settings[i] = 0;
  strCamera* camera = CheckedCamera(handle, kFunction);
  if (!camera) return err::kHandleInvalid;
  if (!ValidSegment(segment, kFunction)) return err::kWrongParameter;
  strSegment& s = camera->image.segment[segment - 1];
  uint32_t result;
  if (HasRecorder(*camera)) {
    result = RunCommand(rows::kGetSegmentImageSettings, handle, {In(segment)});
  } else {
    // No command runs on this path, so the cache has to be zeroed here before it is copied out
    // below.
    std::fill_n(SettingsOf(s), kSettingsWords, uint16_t{0});
    result = RefuseWithoutRecorder(kFunction);
  }
  // The size is derived even when the command failed, as it depends on the cached corners and not
  // on the answer. GetSegmentStruct later picks it up from the cache.
  if (SoftRoiOn(*camera)) UpdateSoftRoiSize(s);
  for (size_t i = 0; i < kSettingsWords; ++i) *settings[i] = SettingsOf(s)[i];
  return result;
}

uint32_t GetNumberOfImagesInSegment(const void* handle, uint16_t segment, uint32_t* valid, uint32_t* maximum) {
  constexpr const char* kFunction = "OLK_GetNumberOfImagesInSegment";
  if (!valid || !maximum) return Refuse(kFunction, "Check pointer", err::kMemoryInvalid);
  *valid = *maximum = 0;
  strCamera* camera = CheckedCamera(handle, kFunction);
  if (!camera) return err::kHandleInvalid;
  if (!ValidSegment(segment, kFunction)) return err::kWrongParameter;
  strSegment& s = camera->image.segment[segment - 1];
  uint32_t result;
  // This function tests only the capability bit.
  if (Caps1(*camera) & GENERALCAPS1_NO_RECORDER) {
    s.dwValidImageCnt = s.dwMaxImageCnt = 0;
    result = RefuseWithoutRecorder(kFunction);
  } else {
    result = RunCommand(rows::kGetNumberOfImagesInSegment, handle, {In(segment)});
  }
  *valid = s.dwValidImageCnt;
  *maximum = s.dwMaxImageCnt;
  return result;
}

uint32_t GetSegmentStruct(const void* handle, uint16_t segment, strSegment* caller) {
  if (!caller) return Refuse(kSegmentPolicy.function, "Check pointer", err::kMemoryInvalid);
  strCamera* camera = CheckedCamera(handle, kSegmentPolicy.function);
  if (!camera) return err::kHandleInvalid;
  if (!ValidSegment(segment, kSegmentPolicy.function)) return err::kWrongParameter;
  StructureSteps run;
  if (const uint32_t refused = run.Begin(handle, caller, kSegmentPolicy)) return refused;
  CallerStruct& out = run.Caller();
  strSegment local{};
  uint16_t* settings[kSettingsWords];
  for (size_t i = 0; i < kSettingsWords; ++i) settings[i] = SettingsOf(local) + i;
  if (!run.Step(GetSegmentImageSettings(handle, segment, settings))) return run.Result();
  if (!run.Step(GetNumberOfImagesInSegment(handle, segment, &local.dwValidImageCnt, &local.dwMaxImageCnt)))
    return run.Result();
  // Without the soft ROI the copy ends behind dwMaxImageCnt and does not reach the soft ROI
  // fields; with it, end moves behind wRoiSoftDouble.
  size_t end = offsetof(strSegment, dwMaxImageCnt) + sizeof local.dwMaxImageCnt;
  if (SoftRoiOn(*camera)) {
    const strSegment& cached = camera->image.segment[segment - 1];
    // One copy covers the fields from wRoiSoftX0 to wRoiSoftDouble. It has to follow
    // GetSegmentImageSettings, which brings the cached soft ROI size up to date.
    std::memcpy(&local.wRoiSoftX0, &cached.wRoiSoftX0,
                offsetof(strSegment, wRoiSoftDouble) + sizeof cached.wRoiSoftDouble - offsetof(strSegment, wRoiSoftX0));
    end = offsetof(strSegment, wRoiSoftDouble) + sizeof local.wRoiSoftDouble;
  }
  // Starts at byte 2 so that the caller's wSize is not overwritten by the 0 in local.
  out.PutBlock(2, reinterpret_cast<const uint8_t*>(&local) + 2, end - 2);
  return 0;
}

uint32_t GetImageStruct(const void* handle, strImage* caller) {
  StructureSteps run;
  if (const uint32_t refused = run.Begin(handle, caller, kImagePolicy)) return refused;
  strCamera& camera = run.Camera();
  CallerStruct& out = run.Caller();
  if (HasRecorder(camera)) {
    for (uint16_t i = 0; i < kSegments; ++i) {
      strSegment local{};
      // GetSegmentStruct treats local as a caller's structure, so its wSize must be set before the
      // call.
      local.wSize = sizeof local;
      // The first failing segment ends the whole call; the segments before it have already been
      // put into the caller's structure.
      if (const uint32_t result = GetSegmentStruct(handle, static_cast<uint16_t>(i + 1), &local); result != 0)
        return result;
      out.PutBlock(offsetof(strImage, segment) + i * sizeof local + 2, reinterpret_cast<const uint8_t*>(&local) + 2,
                   sizeof local - 2);
    }
  }
  // A feature the camera does not know or the description does not announce reads as 0.
  const auto tolerated = [](uint32_t result) {
    return result == 0 || IsNotSupported(result) || result == err::kOptionNotAvailable;
  };
  uint16_t alignment = 0;
  if (const uint32_t result = RunCommand(rows::kGetBitAlignment, handle, {Out(&alignment)}); !tolerated(result))
    return result;
  out.Put(offsetof(strImage, wBitAlignment), 2, alignment);
  uint16_t hotPixel = 0;
  // Without the capability bit no command is sent and the field is written as the initial 0.
  if (Caps1(camera) & GENERALCAPS1_HOT_PIXEL_CORRECTION) {
    const uint32_t result = RunCommand(rows::kGetHotPixelCorrectionMode, handle, {Out(&hotPixel)});
    if (!tolerated(result)) return result;
  }
  out.Put(offsetof(strImage, wHotPixelCorrectionMode), 2, hotPixel);
  strRecording& recording = camera.recording;
  uint32_t result = 0;
  if (Caps1(camera) & GENERALCAPS1_METADATA) {
    uint16_t mode = 0, size = 0, version = 0;
    result = RunCommand(rows::kGetMetaDataMode, handle, {Out(&mode), Out(&size), Out(&version)});
    if (tolerated(result)) result = 0;
  }
  // Metadata words are cached as zeros when the feature is not announced or its command gave an
  // error that is not tolerated. That error is still returned, although the other fields have been
  // written by then.
  if (!(Caps1(camera) & GENERALCAPS1_METADATA) || result != 0)
    recording.wMetaDataMode = recording.wMetaDataSize = recording.wMetaDataVersion = 0;
  return result;
}

}  // namespace camsdk
