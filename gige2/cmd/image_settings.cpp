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

// Keeps the top bit and the low 16 bits of a result, so bits 16 to 30 do not count in a
// comparison: 0x80331234 becomes 0x80001234.
constexpr uint32_t kNotSupportedMask = 0x8000FFFF;

// Metadata lines below an image of width pixels.
int64_t MetadataLines(const ImageSettings& s, int64_t width) {
  if (s.metadataMode != 1) return 0;
  if (width >= s.metadataSize) return 1;
  // Rounds up to whole lines: a metadataSize of 100 at a width of 64 takes (100 + 63) / 64 = 2
  // lines. StandardModeBlocks has already refused a width below 1, so the divisor is not zero.
  return (s.metadataSize + width - 1) / width;
}

}  // namespace

// Derives both transfer mode blocks from the ROI and the block the camera reported. When it
// returns false, neither output has been written, so the caller must not send them.
bool StandardModeBlocks(const ImageSettings& s, const tel::TransferModeBlock& get,
                        tel::TransferModeBlock* on, tel::TransferModeBlock* standard) {
  // Camera values: computed wide, checked before they go into 16-bit fields.
  const int64_t width = int64_t{s.segment.wRoiX1.get()} - s.segment.wRoiX0.get() + 1;
  const int64_t roiHeight = int64_t{s.segment.wRoiY1.get()} - s.segment.wRoiY0.get() + 1;
  const int64_t height = s.doubleImage == 1 ? 2 * roiHeight : roiHeight;
  if (width < 1 || roiHeight < 1 || width > 0xFFFF) return false;
  const int64_t lines = MetadataLines(s, width);
  // This one bound covers the height casts below, since none of them exceeds height + lines.
  if (height + lines > 0xFFFF) return false;
  const auto w = static_cast<uint16_t>(width);
  const auto h = static_cast<uint16_t>(height);
  const auto hRoi = static_cast<uint16_t>(roiHeight);
  const auto d = static_cast<uint16_t>(lines);

  // The parameter words travel back as the camera gave them.
  *on = get;
  on->wMode.set(1);
  on->wImageWidth.set(w);
  on->wImageHeight.set(h);
  on->wTxWidth.set(w);
  on->wTxHeight.set(static_cast<uint16_t>(h + d));
  on->wTxLineWordCnt.set(w);

  *standard = get;
  // Only geometry fields the camera left at 0 are filled here, and from the single ROI height.
  // With 480 ROI rows, doubleImage 1 and 2 metadata lines, the first block gets heights 960 and
  // 962, this one 480 and 482 where it had 0.
  standard->wMode.set(0);
  auto orDefault = [](tel::Le16& field, uint16_t value) {
    if (field.get() == 0) field.set(value);
  };
  orDefault(standard->wImageWidth, w);
  orDefault(standard->wImageHeight, hRoi);
  orDefault(standard->wTxWidth, w);
  orDefault(standard->wTxLineWordCnt, w);
  orDefault(standard->wTxHeight, static_cast<uint16_t>(hRoi + d));
  return true;
}

// Metadata and double image failures are only logged and leave the reset values, while a failed
// segment query ends the call with kErrWrongSize, the camera's own code going to the log. full
// adds the recording state and the transfer mode step.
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

  const wrap::Answer meta = Run<wrap::kMetadataMode>(*this);
  if (meta.result) {
    log_print(kLogDetail, id, "GetImageSettings: Get_OLKMetaDataMode failed 0x%x", meta.result);
  } else {
    const auto m = meta.As<tel::MetadataMode>();
    s->metadataMode = m.mode.get();
    s->metadataSize = m.size.get();
    log_print(kLogDetail, id, "GetImageSettings: Get_OLKMetaDataMode %d (%d).", s->metadataMode,
              s->metadataSize);
  }

  const wrap::Answer dbl = Run<wrap::kDoubleImage>(*this);
  if (dbl.result) {
    log_print(kLogError, id, "GetImageSettings: Get_OLKDoubleImage failed 0x%x", dbl.result);
  } else {
    s->doubleImage = dbl.As<tel::Value16>().value.get();
    log_print(kLogDetail, id, "GetImageSettings: Get_OLKDoubleImage %d.", s->doubleImage);
  }

  const wrap::Answer seg = Run<wrap::kActiveSegment>(*this);
  if (seg.result) {
    log_print(kLogError, id, "GetImageSettings: Get_OLKActiveRamSegment failed 0x%x", seg.result);
    return kErrWrongSize;
  }
  s->activeSegment = seg.As<tel::Value16>().value.get();
  log_print(kLogDetail, id, "GetImageSettings: Get_OLKActiveRamSegment: Active Seg %d.", s->activeSegment);

  // The segment number just read is the argument of this query, so the two cannot swap.
  const wrap::Answer settings = Run<wrap::kSegmentSettings>(*this, tel::Word(s->activeSegment));
  if (settings.result) {
    log_print(kLogError, id, "GetImageSettings: Get_OLKSegmentImageSettings failed 0x%x", settings.result);
    return kErrWrongSize;
  }
  s->segment = settings.As<tel::SegmentImageSettings>();
  const tel::SegmentImageSettings& g = s->segment;
  const int64_t width = int64_t{g.wRoiX1.get()} - g.wRoiX0.get() + 1;
  const int64_t roiHeight = int64_t{g.wRoiY1.get()} - g.wRoiY0.get() + 1;
  log_print(kLogDetail, id,
            "GetImageSettings: Get_OLKSegmentImageSettings: Seg %d set to Width %d*Height %d (Roi %d*%d).",
            g.wSegment.get(), g.wXRes.get(), g.wYRes.get(), static_cast<int>(width), static_cast<int>(roiHeight));
  // Up to here the ROI is passed on unchecked; its range is tested only in StandardModeBlocks.
  if (!full) return 0;

  tel::TransferModeBlock get{};
  if (uint32_t r = MESSAGE_OLK_Get_Image_Transfer_Mode(&get)) {
    log_print(kLogError, id, "GetImageSettings: Get_Image_Transfer_Mode failed 0x%x", r);
    // A camera without transfer modes has nothing to set.
    return (r & kNotSupportedMask) == kCamNotSupported ? 0 : kErrWrongSize;
  }
  const char* modeLine = "GetImageSettings: %s: Mode %d set to ImgWidth %d*ImgHeight %d (Tx %d*%d).";
  log_print(kLogDetail, id, modeLine, "Get_Image_Transfer_Mode", get.wMode.get(), get.wImageWidth.get(),
            get.wImageHeight.get(), get.wTxLineWordCnt.get(), get.wTxHeight.get());
  // Only mode 0 is rewritten; a camera in another mode keeps its setup.
  if (get.wMode.get() != 0) return 0;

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
      log_print(kLogDetail, id, modeLine, "Set_Image_Transfer_Mode", block.wMode.get(), block.wImageWidth.get(),
                block.wImageHeight.get(), block.wTxWidth.get(), block.wTxHeight.get());
    return r;
  };

  // The mode 1 block goes first and the mode 0 block last, so on success the last mode sent is the
  // one that was read. A failed first block stops the second from being sent.
  if (set(on)) return kErrWrongSize;
  if (set(standard)) return kErrWrongSize;
  return 0;
}

}  // namespace gige2
