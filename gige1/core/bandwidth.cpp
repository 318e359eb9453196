/*
 * Decides for one camera whether it runs in maximum-speed mode and at what percentage, and sends
 * its packet delay. DLL_SUPPORT_CalcTransferParameter first fills gaps in the entry by asking the
 * camera, then compares link rate with image size, hands the percentage to the driver and ends in
 * DLL_SUPPORT_SetBandwidth. That last step can still clear bMaxSpeed, so the order matters: the
 * mode has the final word over the calculation. Both work on the shared DrvEntry, whose flags
 * select the mode.
 */
#include "bandwidth.h"

#include <algorithm>

#include "command_channel.h"
#include "driver_interface.h"
#include "library_log.h"
#include "library_state.h"
#include "shared_dev_list.h"
#include "telegram_wrappers.h"

namespace gige1 {

namespace {

constexpr uint64_t kMaxImage = 66999999;

// The bandwidth mode's camera count and name; n 0 for the invalid mode.
struct Mode {
  uint32_t cameras;
  const char* name;
};

// Bits 4 and 5 set together (0x30) match no case and give the invalid mode. A two-active count of
// 0 is taken as 1, so that mode can still keep maximum speed.
Mode ModeOf(const DrvEntry& e) {
  switch (e.transfer.flags & kBandwidthMask) {
    case kBandwidthSame2All: return {State().view ? OpenedCameras(State().view).load() : 0, "OLK_GIGE_BW_SAME2ALL"};
    case kBandwidthAll2Max: return {2, "OLK_GIGE_BW_ALL2MAX"};
    case kBandwidthTwoActive: return {e.dwActiveTransfers ? e.dwActiveTransfers : 1, "OLK_GIGE_BW_2ACTIVE"};
    default: return {0, nullptr};
  }
}

}  // namespace

uint32_t DLL_SUPPORT_SetBandwidth(DrvEntry* entry) {
  DrvEntry& e = *entry;
  const Mode mode = ModeOf(e);
  const uint32_t ip = e.dwIP;
  if (mode.name)
    WriteLogLine(kLogCourse, LogId(&e), "DLL_SUPPORT_SetBandwidth: 0x%x %d Camera(s) %s (0x%d.%d.%d.%d).", e.transfer.flags,
                 mode.cameras, mode.name, ip >> 24, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF);
  else
    WriteLogLine(kLogCourse, LogId(&e), "DLL_SUPPORT_SetBandwidth: Error invalid Flags 0x%x.", e.transfer.flags);
  const uint32_t result = MESSAGE_OLK_Set_PacketDelay(e.pHandle, e.transfer.packetDelay, nullptr);
  if (result == 0) WriteLogLine(kLogCourse, LogId(&e), "DLL_SUPPORT_SetBandwidth: MESSAGE_OLK_Set_PacketDelay %d.", e.transfer.packetDelay);
  else WriteLogLine(kLogError, LogId(&e), "DLL_SUPPORT_SetBandwidth: MESSAGE_OLK_Set_PacketDelay failed.");
  // The invalid mode has 0 cameras and so ends here as well; its packet delay was sent all the
  // same.
  if (!(mode.cameras == 1 && (e.transfer.flags & kFlagMaxSpeed))) {
    e.bMaxSpeed = 0;
    WriteLogLine(kLogCourse, LogId(&e), "DLL_SUPPORT_SetBandwidth: Max-Speed-Mode disabled.");
  }
  return result;
}

uint32_t DLL_SUPPORT_CalcTransferParameter(uint32_t camera) {
  if (camera >= kEntryCount) return gige2::kErrDeviceNotAvailable;
  DrvEntry& e = Entry(camera);
  const gige2::TimeoutRecord timeouts{400, 0, 0};
  if (SetTimeouts(e.pHandle, &timeouts, 4) != 0) {
    WriteLogLine(kLogError, LogId(&e), "DLL_SUPPORT_CalcTransferParameter: Set_Timeouts failed ");
    return gige2::kErrDeviceNotAvailable;
  }
  if (e.transfer.pixelFormat == 0) {
    uint32_t pixelType = 0;
    if (const uint32_t r = MESSAGE_OLK_Get_PixelType(e.pHandle, &pixelType, nullptr)) {
      WriteLogLine(kLogError, LogId(&e), "DLL_SUPPORT_CalcTransferParameter: PixelType undefined.");
      return r;
    }
    e.transfer.pixelFormat = pixelType;
  }
  if (e.WCurSizeX == 0 || e.WCurSizeY == 0) {
    uint16_t x0, y0, x1, y1;
    if (const uint32_t r = MESSAGE_OLK_GetROI(e.pHandle, &x0, &y0, &x1, &y1, nullptr)) {
      WriteLogLine(kLogError, LogId(&e), "DLL_SUPPORT_CalcTransferParameter: Image Size undefined.");
      return r;
    }
    // The corners are inclusive, hence the 1: x0 = 1 and x1 = 2048 give 2048 columns. The size
    // stays in the entry, so later calls don't ask again.
    e.WCurSizeX = static_cast<uint16_t>(x1 - x0 + 1);
    e.WCurSizeY = static_cast<uint16_t>(y1 - y0 + 1);
  }
  uint16_t doubleImage = 0;
  if (MESSAGE_OLK_GetDoubleImgMode(e.pHandle, &doubleImage, nullptr) != 0) doubleImage = 0;
  e.wDoubleImageMode = doubleImage;

  // f: what the link carries at the camera's rate; g: the image. In 64 bits,
  // so that neither wraps before the comparison.
  const uint64_t f = uint64_t{e.byRateValue} * 1000 / 15 * 1460;
  // Bits 16 to 23 of the pixel format hold the bits per pixel, rounded up to whole bytes: 12 bits
  // give (12 + 7) / 8 = 2.
  const uint64_t g = uint64_t{e.WCurSizeX} * e.WCurSizeY * ((((e.transfer.pixelFormat >> 16) & 0xFF) + 7) / 8);
  const bool wanted = (e.transfer.flags & kFlagMaxSpeed) != 0;
  if (double{static_cast<float>(f)} * 1.2 > double{static_cast<float>(g)} || g > kMaxImage ||
      e.transfer.packetDelay != 0) {
    e.bMaxSpeed = 0;
    if (wanted) WriteLogLine(kLogParameters, LogId(&e), "DLL_SUPPORT_CalcTransferParameter: Max_Speed_Mode not possible");
  } else if (wanted) {
    e.bMaxSpeed = 1;
    // Rate value 60 gives f = 5840000; an image of 2048 x 2048 at 2 bytes has g = 8388608. As f *
    // 1.2 = 7008000 is below g, the mode is possible, and the percentage is 69.
    e.MaxSpeedPercent = static_cast<uint32_t>(std::clamp<uint64_t>(f * 100 / g, 20, 95));
    WriteLogLine(kLogParameters, LogId(&e), "DLL_SUPPORT_CalcTransferParameter: MaxSpeedPercent-value changed to: %d",
                 e.MaxSpeedPercent);
  } else {
    e.bMaxSpeed = 0;
  }
  // Sent in every case: without maximum speed the driver gets the percentage the entry already
  // held.
  const uint32_t result = DRIVER_SetMaxSpeedPercent(e.MaxSpeedPercent, e.dwIP, State().driver, camera);
  if (result) WriteLogLine(kLogError, LogId(&e), "DLL_SUPPORT_CalcTransferParameter: DRIVER_InitDevice failed.");
  (void)DLL_SUPPORT_SetBandwidth(&e);
  WriteLogLine(kLogCourse, LogId(&e), "DLL_SUPPORT_CalcTransferParameter: %d/%d: %s, IP 0x%x, PktDelay: %d, MaxSpeedMode: %d (%d)",
               camera, State().discoveredDevices, e.szModel, e.dwIP, e.transfer.packetDelay, e.bMaxSpeed.load(),
               e.MaxSpeedPercent);
  return result;
}

}  // namespace gige1
