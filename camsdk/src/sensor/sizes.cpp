// OLK_GetSizes: the size of the images the camera delivers now and at most.
#include <cstring>

#include "camsdk/error_code.h"
#include "description/description.h"
#include "frame/frame.h"
#include "frame/structure_steps.h"
#include "general/general.h"
#include "image/segments.h"
#include "log/sdk_log.h"
#include "record/camera_record.h"
#include "rows/rows.h"
#include "sensor/sensor.h"

namespace camsdk {

namespace {

// Health status bit 1: the segment's images do not stand for the current settings.
constexpr uint32_t kStatusSegmentStale = 0x0002;

// Pixels from one corner to the other; an inverted pair spans nothing.
uint32_t Span(uint16_t from, uint16_t to) { return to >= from ? to - from + 1u : 0u; }

// One nonzero field among these five counts as a description already read, so GetSizes asks the
// camera for it only when all five are zero.
bool DescriptionEmpty(const strDescription& d) {
  return d.wSensorTypeDESC == 0 && d.wMaxHorzResStdDESC == 0 && d.wMaxVertResStdDESC == 0 &&
         d.wMaxHorzResExtDESC == 0 && d.wMaxVertResExtDESC == 0;
}

}  // namespace

// The four outputs are written only after the last step that can fail, so on an error they keep
// the caller's values.
uint32_t GetSizes(const void* handle, uint16_t* xAct, uint16_t* yAct, uint16_t* xMax, uint16_t* yMax) {
  constexpr const char* kFunction = "OLK_GetSizes";
  if (!xAct || !yAct || !xMax || !yMax) return Refuse(kFunction, "Check pointer", err::kMemoryInvalid);
  strCamera* camera = CheckedCamera(handle, kFunction);
  if (!camera) return err::kHandleInvalid;
  strSensor& s = camera->sensor;
  uint16_t doubleImage = 0;
  if (s.description.wDoubleImageDESC == 1) {
    if (const uint32_t r = RunCommand(rows::kGetDoubleImageMode, handle, {Out(&doubleImage)}); r != 0) return r;
  }
  s.wDoubleImage = doubleImage;
  strSegment segment{};
  segment.wSize = sizeof segment;
  if (!(s.description.dwGeneralCapsDESC1 & GENERALCAPS1_NO_RECORDER)) {
    uint16_t active = 1;
    const uint32_t r = RunCommand(rows::kGetActiveRamSegment, handle, {Out(&active)});
    // A camera that does not support this query is no error: the segment is emptied instead, and
    // its image count of 0 leads to the ROI below.
    if (r != 0 && !IsNotSupported(r)) return r;
    if (r == 0) {
      if (const uint32_t rs = GetSegmentStruct(handle, active, &segment); rs != 0) return rs;
    } else {
      segment = strSegment{};
    }
  }
  if (DescriptionEmpty(s.description)) (void)GetCameraDescription(handle, &s.description);
  uint32_t warnings = 0, errors = 0, status = 0;
  const uint32_t health = GetCameraHealthStatus(handle, &warnings, &errors, &status);
  uint32_t width = 0, height = 0;
  // The image count has to be tested, because the corners 0 and 0 of an emptied segment would span
  // 1 pixel, not 0. A failed health query is not returned; it only leads to the ROI, as the stale
  // bit does.
  if (health == 0 && !(status & kStatusSegmentStale) && segment.dwValidImageCnt > 0) {
    const bool soft = (camera->apiManager.wAPIManagementFlags & kApiFlagSoftRoi) != 0;
    // Both corners belong to the image: 1 and 1392 give a width of 1392.
    width = soft ? Span(segment.wRoiSoftX0, segment.wRoiSoftX1) : Span(segment.wRoiX0, segment.wRoiX1);
    height = soft ? Span(segment.wRoiSoftY0, segment.wRoiSoftY1) : Span(segment.wRoiY0, segment.wRoiY1);
  }
  if (width == 0 || height == 0) {
    uint16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (const uint32_t r = GetROI(handle, &x0, &y0, &x1, &y1); r != 0) return r;
    width = Span(x0, x1);
    height = Span(y0, y1);
  }
  // Doubled for either source of the height, 1040 to 2080. yMax below follows the description
  // instead of the mode, so with the mode off yAct can be at most half of yMax.
  if (doubleImage == 1) height *= 2;
  const strDescription& d = s.description;
  // The vertical maximum alone decides, and both maxima are then taken from the same pair.
  const bool extended = d.wMaxVertResExtDESC > d.wMaxVertResStdDESC;
  *xAct = static_cast<uint16_t>(width);
  *yAct = static_cast<uint16_t>(height);
  *xMax = extended ? d.wMaxHorzResExtDESC : d.wMaxHorzResStdDESC;
  *yMax = static_cast<uint16_t>((extended ? d.wMaxVertResExtDESC : d.wMaxVertResStdDESC) *
                                (d.wDoubleImageDESC == 1 ? 2 : 1));
  if (TheLog().IsOpen())
    LogF(0, "OLK_GetSizes (SDK)\r\n  wXResAct %d wYResAct %d DS %d\r\n  wXResMax %d wYResMax %d DS-DESC %d\r\n", *xAct,
         *yAct, doubleImage, *xMax, *yMax, d.wDoubleImageDESC);
  return 0;
}

}  // namespace camsdk
