// GetImageSettings: the camera's image geometry for the image path, and the
// transfer mode that a "GigE Gen2 / USB 2.0" camera in the standard mode is
// given for it.
#include <cstring>

#include "cmd/wrapper_table.h"
#include "common/interface_api.h"
#include "core/error_codes.h"
#include "core/log.h"

namespace gige2 {

namespace {

constexpr uint32_t kNotSupportedMask = 0x8000FFFF;

// Metadata lines below an image of width pixels.
int64_t MetadataLines(const ImageSettings& s, int64_t width) {
  if (s.metadataMode != 1) return 0;
  if (width >= s.metadataSize) return 1;
  return (s.metadataSize + width - 1) / width;
}

}  // namespace

bool StandardModeBlocks(const ImageSettings& s, const tel::TransferModeBlock& get,
                        tel::TransferModeBlock* on, tel::TransferModeBlock* standard) {
  // Camera values: computed wide, checked before they go into 16-bit fields.
  const int64_t width = int64_t{s.segment.wRoiX1} - s.segment.wRoiX0 + 1;
  const int64_t roiHeight = int64_t{s.segment.wRoiY1} - s.segment.wRoiY0 + 1;
  const int64_t height = s.doubleImage == 1 ? 2 * roiHeight : roiHeight;
  if (width < 1 || roiHeight < 1 || width > 0xFFFF) return false;
  const int64_t lines = MetadataLines(s, width);
  if (height + lines > 0xFFFF) return false;
  const auto w = static_cast<uint16_t>(width);
  const auto h = static_cast<uint16_t>(height);
  const auto hRoi = static_cast<uint16_t>(roiHeight);
  const auto d = static_cast<uint16_t>(lines);

  // The parameter words travel back as the camera gave them.
  *on = get;
  on->wMode = 1;
  on->wImageWidth = w;
  on->wImageHeight = h;
  on->wTxWidth = w;
  on->wTxHeight = static_cast<uint16_t>(h + d);
  on->wTxLineWordCnt = w;

  *standard = get;
  standard->wMode = 0;
  auto orDefault = [](uint16_t& field, uint16_t value) {
    if (field == 0) field = value;
  };
  orDefault(standard->wImageWidth, w);
  orDefault(standard->wImageHeight, hRoi);
  orDefault(standard->wTxWidth, w);
  orDefault(standard->wTxLineWordCnt, w);
  orDefault(standard->wTxHeight, static_cast<uint16_t>(hRoi + d));
  return true;
}

uint32_t COLK_CMD_CH::GetImageSettings(bool full, ImageSettings* s) {
  using wrap::Run;
  const uintptr_t id = LogId();
  *s = ImageSettings{};
  if (full) {
    uint16_t state = 0;
    if (uint32_t r = Get_OLKRecordingState(&state))
      log_print(kLogError, id, "GetImageSettings: Get_OLKRecordingState failed 0x%x", r);
    else
      log_print(kLogDetail, id, "GetImageSettings: Get_OLKRecordingState %d.", state);
  }

  const wrap::Answer meta = Run(*this, wrap::kMetadataMode);
  if (meta.result) {
    log_print(kLogDetail, id, "GetImageSettings: Get_OLKMetaDataMode failed 0x%x", meta.result);
  } else {
    s->metadataMode = meta.U16(tel::kMetadataMode);
    s->metadataSize = meta.U16(tel::kMetadataSize);
    log_print(kLogDetail, id, "GetImageSettings: Get_OLKMetaDataMode %d (%d).", s->metadataMode,
              s->metadataSize);
  }

  const wrap::Answer dbl = Run(*this, wrap::kDoubleImage);
  if (dbl.result) {
    log_print(kLogError, id, "GetImageSettings: Get_OLKDoubleImage failed 0x%x", dbl.result);
  } else {
    s->doubleImage = dbl.U16(4);
    log_print(kLogDetail, id, "GetImageSettings: Get_OLKDoubleImage %d.", s->doubleImage);
  }

  const wrap::Answer seg = Run(*this, wrap::kActiveSegment);
  if (seg.result) {
    log_print(kLogError, id, "GetImageSettings: Get_OLKActiveRamSegment failed 0x%x", seg.result);
    return kErrWrongSize;
  }
  s->activeSegment = seg.U16(4);
  log_print(kLogDetail, id, "GetImageSettings: Get_OLKActiveRamSegment: Active Seg %d.", s->activeSegment);

  const wrap::Answer settings = Run(*this, wrap::kSegmentSettings, {{4, 2, s->activeSegment}});
  if (settings.result) {
    log_print(kLogError, id, "GetImageSettings: Get_OLKSegmentImageSettings failed 0x%x", settings.result);
    return kErrWrongSize;
  }
  std::memcpy(&s->segment, settings.bytes, sizeof s->segment);
  const tel::SegmentImageSettings& g = s->segment;
  const int64_t width = int64_t{g.wRoiX1} - g.wRoiX0 + 1;
  const int64_t roiHeight = int64_t{g.wRoiY1} - g.wRoiY0 + 1;
  log_print(kLogDetail, id,
            "GetImageSettings: Get_OLKSegmentImageSettings: Seg %d set to Width %d*Height %d (Roi %d*%d).",
            g.wSegment, g.wXRes, g.wYRes, static_cast<int>(width), static_cast<int>(roiHeight));
  if (!full) return 0;

  tel::TransferModeBlock get{};
  if (uint32_t r = MESSAGE_OLK_Get_Image_Transfer_Mode(&get)) {
    log_print(kLogError, id, "GetImageSettings: Get_Image_Transfer_Mode failed 0x%x", r);
    // A camera without transfer modes has nothing to set.
    return (r & kNotSupportedMask) == kCamNotSupported ? 0 : kErrWrongSize;
  }
  const char* modeLine = "GetImageSettings: %s: Mode %d set to ImgWidth %d*ImgHeight %d (Tx %d*%d).";
  log_print(kLogDetail, id, modeLine, "Get_Image_Transfer_Mode", get.wMode, get.wImageWidth,
            get.wImageHeight, get.wTxLineWordCnt, get.wTxHeight);
  if (get.wMode != 0) return 0;

  tel::TransferModeBlock on, standard;
  if (!StandardModeBlocks(*s, get, &on, &standard)) {
    log_print(kLogError, id, "GetImageSettings: ROI %d*%d out of range", static_cast<int>(width),
              static_cast<int>(roiHeight));
    return kErrWrongSize;
  }
  auto set = [&](const tel::TransferModeBlock& block) {
    const uint32_t r = MESSAGE_OLK_Set_Image_Transfer_Mode(block);
    if (r)
      log_print(kLogError, id, "GetImageSettings: Set_Image_Transfer_Mode failed 0x%x", r);
    else
      log_print(kLogDetail, id, modeLine, "Set_Image_Transfer_Mode", block.wMode, block.wImageWidth,
                block.wImageHeight, block.wTxWidth, block.wTxHeight);
    return r;
  };

  if (set(on)) return kErrWrongSize;
  if (set(standard)) return kErrWrongSize;
  return 0;
}

}  // namespace gige2
