/*
 * Reads, checks and applies a camera's transfer parameters and image transfer mode.
 * SetTransferParameters is the main path: it checks the caller's record, sends the settings
 * through the telegram wrappers, mirrors them in the camera's DrvEntry, has the image sizes
 * confirmed and then lets the bandwidth be calculated, with TransferFallBack as the way out when
 * that fails. GetTransferParameters reports from the same entry. The two ini functions fill a
 * record from the parameter file section of one adapter and touch no entry.
 */
#include "transfer_settings.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "bandwidth.h"
#include "command_channel.h"
#include "common/param_file.h"
#include "library_log.h"
#include "nic_table.h"
#include "os/file.h"
#include "os/ui.h"
#include "telegram_wrappers.h"

namespace gige1 {

namespace {

// Used by TransferFallBack when the adapter reports exactly 1000 Mbit/s.
constexpr uint32_t kFallBackDelayGigabit = 4000;
// Fallback for every other speed, an unknown one included; SetTransferParameters also forces it on
// a 100 Mbit/s adapter.
constexpr uint32_t kSlowAdapterDelay = 32000;

// An adapter index outside the table gives 0, which matches neither the 1000 nor the 100 tested
// for below.
uint32_t AdapterSpeed(const DrvEntry& e) { return e.byNIC < kMaxNics ? Nics().speed[e.byNIC] : 0; }
uint64_t AdapterMac(const DrvEntry& e) { return e.byNIC < kMaxNics ? Nics().mac[e.byNIC] : 0; }

// SetTransferParameters calls this before its first telegram and once more at its end; a failure
// at either point makes it return kErrDeviceNotAvailable.
uint32_t CommandTimeout400(DrvEntry& e) {
  const gige2::TimeoutRecord t{400, 0, 0};
  return SetTimeouts(e.pHandle, &t, 4);
}

}  // namespace

// Handles the null handle itself, with its own log line and error code; for any other handle
// EntryForExport decides. Callers return *error when they get null.
DrvEntry* EntryForSettingsExport(const char* function, gige2::CameraHandle handle, uint32_t* error) {
  if (!handle) {
    WriteLogLine(kLogError, 0, "%s: Get device failure", function);
    *error = gige2::kErrDeviceNotAvailable;
    return nullptr;
  }
  return EntryForExport(function, handle, error);
}

// Needs all six keys with a non-empty value. The first one missing ends the search, by when the
// record has been reset and partly filled and *heartbeatMs may have been set, so both are usable
// only after a result of 0.
uint32_t DLL_SUPPORT_GetParamsFromSection(gige2::TransferParametersGigE* record, const gige2::IniSection& section,
                                          uint32_t* heartbeatMs) {
  *record = gige2::TransferParametersGigE{};
  const std::string key = gige2::kKeyMac;
  // The order matters: the switch below picks the target field by position in this array.
  const std::string keys[] = {gige2::kKeyFlags, gige2::kKeyHeartbeat, key + "_high", key + "_low",
                              gige2::kKeyPacketDelay, gige2::kKeyResendPercent};
  for (size_t i = 0; i < std::size(keys); ++i) {
    const gige2::IniSection::Key* k = section.FindKey(keys[i]);
    if (!k || k->GetValue().empty()) {
      WriteLogLine(kLogError, 0, "DLL_SUPPORT_GetParamsFromSection: Value does not exist.");
      return kErrNoSection;
    }
    const uint32_t v = static_cast<uint32_t>(gige2::ParamValue(k->GetValue()));
    switch (i) {
      case 0: record->flags = v; break;
      case 1: *heartbeatMs = v; break;
      // Each half replaces only its own 32 bits, so neither disturbs the other: high 0x1122 and
      // low 0x33445566 give 0x112233445566.
      case 2: record->adapterMac = (record->adapterMac & 0xFFFFFFFFu) | uint64_t{v} << 32; break;
      case 3: record->adapterMac = (record->adapterMac & ~uint64_t{0xFFFFFFFFu}) | v; break;
      case 4: record->packetDelay = v; break;
      default: record->resendPercent = v; break;
    }
  }
  return 0;
}

uint32_t DLL_SUPPORT_ReadTransParamFromIni(gige2::TransferParametersGigE* record, uint32_t* heartbeatMs,
                                           uint64_t adapterMac) {
  static const char kNoCalibration[] = "DLL_SUPPORT_ReadTransParamFromIni: !!!!! No Calibration done !!!!!.";
  std::string path;
  // A missing file is only logged here; the search goes on, finds no section and ends in the
  // common failure below.
  if (!gige2::ParamFilePath(&path) || !os::FileExists(path.c_str())) WriteLogLine(kLogError, 0, "%s", kNoCalibration);
  gige2::IniDocument doc;
  const gige2::IniSection* section = nullptr;
  if (!path.empty() && doc.Load(path)) section = doc.FindSection(gige2::AdapterSectionName(adapterMac));
  // No path, a file that does not load and an absent section all end here with the same code, so
  // callers cannot tell them apart.
  if (!section) {
    WriteLogLine(kLogError, 0, "DLL_SUPPORT_ReadTransParamFromIni: Section does not exist.");
    WriteLogLine(kLogError, 0, "%s", kNoCalibration);
    return kErrNoSection;
  }
  if (DLL_SUPPORT_GetParamsFromSection(record, *section, heartbeatMs) != 0) {
    WriteLogLine(kLogError, 0, "DLL_SUPPORT_ReadTransParamFromIni: DLL_SUPPORT_GetParamsFromSection failed.");
    return kErrNoSection;
  }
  WriteLogLine(kLogCourse, 0, "DLL_SUPPORT_ReadTransParamFromIni: Flags %d, PktDly %d.", record->flags,
               record->packetDelay);
  return 0;
}

uint32_t DLL_SUPPORT_Set_Image_Transfer_Mode(gige2::CameraHandle handle, const uint8_t* record, DrvEntry* entry) {
  DrvEntry& e = *entry;
  // Checked before any telegram: the mode must not change while buffers are pending in either
  // counter.
  if (e.dwPendBuf != 0 || e.dwPendBufMaxSpeed != 0) {
    WriteLogLine(kLogError, LogId(&e), "DLL_SUPPORT_Set_Transfer_Mode: Pending Buffer %d %d.", e.dwPendBuf.load(),
                 e.dwPendBufMaxSpeed.load());
    return gige2::kErrTransferModePending;
  }
  // With a zero line length or height nothing is sent or stored; the call then only checks that
  // the camera still agrees with the entry.
  if (ModeField(record, kLineLengthAt) != 0 && ModeField(record, kTxHeightAt) != 0) {
    if (MESSAGE_OLK_Set_Image_Transfer_Mode(handle, record, nullptr) != 0) return gige2::kErrWrongSize;
    // The entry takes the new values only after the camera has accepted the record.
    e.WCurSizeX = ModeField(record, kLineLengthAt);
    e.WCurSizeY = ModeField(record, kTxHeightAt);
    WriteLogLine(kLogCourse, LogId(&e), "!!!!!GIGE IF BOARD & DLL IMAGE SIZES!!!!!");
    WriteLogLine(kLogCourse, LogId(&e), "DLL_SUPPORT_Set_Image_Transfer_Mode: WCurSizeX %d (%d) x WCurSizeY %d.", e.WCurSizeX,
                 ModeField(record, kTxWidthAt), e.WCurSizeY);
    WriteLogLine(kLogCourse, LogId(&e), "!!!!!GIGE IF BOARD & DLL IMAGE SIZES!!!!!");
    e.wImageTransferMode = ModeField(record, kModeAt);
  }
  // Success depends on the camera's own report, not on the accepted command. If line length 640
  // was set and 320 is read back, the result is kErrWrongSize, while the entry already holds 640.
  uint8_t read[kImageTransferModeRecord];
  if (const uint32_t r = MESSAGE_OLK_Get_Image_Transfer_Mode(handle, read, nullptr)) {
    WriteLogLine(kLogError, LogId(&e), "DLL_SUPPORT_Set_Image_Transfer_Mode: MESSAGE_OLK_Get_Image_Transfer_Mode 0x%x.", r);
    return gige2::kErrWrongSize;
  }
  if (ModeField(read, kLineLengthAt) == e.WCurSizeX && ModeField(read, kTxHeightAt) == e.WCurSizeY &&
      ModeField(read, kModeAt) == e.wImageTransferMode) {
    WriteLogLine(kLogCourse, LogId(&e), "DLL_SUPPORT_Set_Image_Transfer_Mode: MESSAGE_OLK_Get_Image_Transfer_Mode: %d.",
                 e.wImageTransferMode);
    return 0;
  }
  WriteLogLine(kLogError, LogId(&e), "DLL_SUPPORT_Set_Image_Transfer_Mode: MESSAGE_OLK_Get_Image_Transfer_Mode Error: 0x%x.",
               ModeField(read, kModeAt));
  return gige2::kErrWrongSize;
}

// Clears maximum speed in both places that record it, so flags and bMaxSpeed stay in agreement,
// then stores and sends a fixed delay. A failed send is ignored, since this is already the error
// path.
void TransferFallBack(DrvEntry* entry) {
  DrvEntry& e = *entry;
  e.transfer.flags &= ~kFlagMaxSpeed;
  e.bMaxSpeed = 0;
  e.transfer.packetDelay = AdapterSpeed(e) == 1000 ? kFallBackDelayGigabit : kSlowAdapterDelay;
  (void)MESSAGE_OLK_Set_PacketDelay(e.pHandle, e.transfer.packetDelay, nullptr);
}

// Answers from the entry and the adapter table, without asking the camera.
uint32_t GetTransferParameters(gige2::CameraHandle handle, void* record, uint32_t length) {
  uint32_t error = 0;
  DrvEntry* e = EntryForSettingsExport("Get_Transfer_Parameters", handle, &error);
  if (!e) return error;
  if (!record) return gige2::kErrDeviceNotAvailable;
  gige2::TransferParametersGigE r{};
  r.packetDelay = e->transfer.packetDelay;
  r.resendPercent = e->transfer.resendPercent;
  r.flags = e->transfer.flags;
  r.pixelFormat = e->transfer.pixelFormat;
  r.cameraAddress = e->dwIP;
  r.packetSize = kLibraryPayloadSize;
  // Filled in so that the record can be handed back to SetTransferParameters, which compares this
  // address with its adapter's.
  r.adapterMac = AdapterMac(*e);
  // A short buffer gets the leading part of the record; in a longer one the bytes beyond the
  // record stay untouched.
  std::memcpy(record, &r, std::min<size_t>(length, sizeof r));
  return 0;
}

// Applies the settings step by step without undoing them: an early return leaves the earlier steps
// in force.
uint32_t SetTransferParameters(gige2::CameraHandle handle, const void* record, uint32_t length) {
  static const char kName[] = "Set_Transfer_Parameters";
  uint32_t error = 0;
  DrvEntry* entry = EntryForSettingsExport(kName, handle, &error);
  if (!entry) return error;
  DrvEntry& e = *entry;
  // Unlike the read, which accepts any length, setting demands the exact record size.
  if (!record || length != sizeof(gige2::TransferParametersGigE)) return gige2::kErrWrongSize;
  if (CommandTimeout400(e) != 0) {
    WriteLogLine(kLogError, LogId(&e), "Set_Transfer_Parameters: Set_Timeouts failed ");
    return gige2::kErrDeviceNotAvailable;
  }
  gige2::TransferParametersGigE r;
  // Works on a copy, so the caller's record needs no particular alignment.
  std::memcpy(&r, record, sizeof r);
  const uint64_t mac = AdapterMac(e);
  // Settings made for another adapter are skipped rather than refused: the caller gets 0, and only
  // the time-out has been set.
  if (r.adapterMac != mac) {
    WriteLogLine(kLogError, LogId(&e), "Set_Transfer_Parameters: NIC Mac Addresses does not fit (0x%x != 0x%x).",
                 static_cast<uint32_t>(mac), static_cast<uint32_t>(r.adapterMac));
    return 0;
  }
  // Tested before the entry is touched, so an excessive delay is neither stored nor sent; the
  // limit itself is allowed.
  if (r.packetDelay > kMaxPacketDelay) {
    WriteLogLine(kLogError, LogId(&e), "Set_Transfer_Parameters: Invalid Packet Delay %d.", r.packetDelay);
    return kErrPacketDelay;
  }
  // An unchanged delay costs no telegram. On a 100 Mbit/s adapter the requested value gives way to
  // 32000, so a repeated request for 4000 differs from the entry again and brings the message
  // back.
  if (r.packetDelay != e.transfer.packetDelay) {
    if (AdapterSpeed(e) == 100) {
      os::MessageBox(0, "100 MBit NIC detected. Please use a GBit NIC.", "Unexpected Error:", os::kMbOk);
      e.transfer.packetDelay = kSlowAdapterDelay;
    } else {
      e.transfer.packetDelay = r.packetDelay;
    }
    if (const uint32_t sent = MESSAGE_OLK_Set_PacketDelay(e.pHandle, e.transfer.packetDelay, nullptr)) {
      WriteLogLine(kLogError, LogId(&e), "Set_Transfer_Parameters: MESSAGE_OLK_Set_PacketDelay failed.");
      return sent;
    }
  }
  WriteLogLine(kLogParameters, LogId(&e), "Set_Transfer_Parameters: dwPacketDelay set to %d", r.packetDelay);
  // The pixel format cannot be changed here: a different one is logged and the entry keeps its
  // own.
  if (r.pixelFormat != e.transfer.pixelFormat)
    WriteLogLine(kLogParameters, LogId(&e), "Set_Transfer_Parameters: dwPixelType 0x%x not supported.", r.pixelFormat);
  WriteLogLine(kLogParameters, LogId(&e), "Set_Transfer_Parameters: dwPixelType set to 0x%x", e.transfer.pixelFormat);

  // The flags are stored whole and then taken apart bit by bit. For example, 0xB turns on packet
  // resend (0x1), burst mode (0x2) and debug mode (0x8).
  e.transfer.flags = r.flags;
  e.bPacketResend = r.flags & 0x1;
  WriteLogLine(kLogCourse, LogId(&e), e.bPacketResend ? "Set_Transfer_Parameters: packet resend active %x."
                                              : "Set_Transfer_Parameters: packet resend inactive %x.",
               r.flags);
  const uint8_t burst = (r.flags & 0x2) ? 1 : 0;
  // A refused burst mode is only logged; the remaining settings are still applied.
  if (MESSAGE_OLK_BurstMode(e.pHandle, burst, nullptr) != 0)
    WriteLogLine(kLogError, LogId(&e), "Set_Transfer_Parameters: Set BurstMode failed");
  else
    WriteLogLine(kLogParameters, LogId(&e), burst ? "Set_Transfer_Parameters: BurstMode active."
                                          : "Set_Transfer_Parameters: BurstMode not active");
  e.bMaxSpeed = (r.flags & kFlagMaxSpeed) ? 1 : 0;
  WriteLogLine(kLogParameters, LogId(&e), e.bMaxSpeed ? "Set_Transfer_Parameters: bMaxSpeed set to true"
                                              : "Set_Transfer_Parameters: bMaxSpeed set to false");
  const bool debug = (r.flags & 0x8) != 0;
  WriteLogLine(kLogParameters, LogId(&e), debug ? "Set_Transfer_Parameters: DebugMode true" : "Set_Transfer_Parameters: DebugMode false");
  // Debug mode shows in nothing but these five commands and the log; one that fails does not stop
  // the others.
  for (uint8_t led = 0; led < 5; ++led)
    if (MESSAGE_OLK_Set_LED(e.pHandle, led, debug ? 0xFFFF : 0, nullptr) != 0)
      WriteLogLine(kLogError, LogId(&e), "Set_Transfer_Parameters: MESSAGE_OLK_Set_LED failed.");
  e.transfer.resendPercent = r.resendPercent;
  WriteLogLine(kLogParameters, LogId(&e), "Set_Transfer_Parameters: dwResendPercent set to 0x%x", e.transfer.resendPercent);
  // Address and packet size are logged from the library's own values; those in the caller's record
  // are not used.
  WriteLogLine(kLogParameters, LogId(&e), "Set_Transfer_Parameters: dwCameraIPAddress set to 0x%x", e.dwIP);
  WriteLogLine(kLogParameters, LogId(&e), "Set_Transfer_Parameters: dwUDPImgPcktSize set to 0x%x", kLibraryPayloadSize);

  // Reads the camera's current mode and sends the same record back, which brings the sizes and
  // mode in the entry into line with the camera. The result is dropped, so pending buffers do not
  // fail the whole call.
  uint8_t mode[kImageTransferModeRecord];
  const uint32_t read = MESSAGE_OLK_Get_Image_Transfer_Mode(e.pHandle, mode, nullptr);
  if (read == 0 && ModeField(mode, kLineLengthAt) != 0 && ModeField(mode, kTxHeightAt) != 0)
    (void)DLL_SUPPORT_Set_Image_Transfer_Mode(e.pHandle, mode, &e);
  else
    WriteLogLine(kLogParameters, LogId(&e), "Set_Transfer_Parameters: MESSAGE_OLK_Get_Transfer_Mode failed 0x%x", read);

  // A failed calculation does not fail the call. The fallback must come after the flags were
  // applied above, because it takes back the maximum speed they may have switched on.
  if (const uint32_t calc = DLL_SUPPORT_CalcTransferParameter(e.dwDeviceNum)) {
    TransferFallBack(&e);
    WriteLogLine(kLogError, LogId(&e), "Set_Transfer_Parameters: DLL_SUPPORT_CalcTransferParameter failed 0x%x", calc);
    WriteLogLine(kLogParameters, LogId(&e), "Set_Transfer_Parameters: DLL_SUPPORT_SetBandwidth failed 0x%x", calc);
  }
  (void)MESSAGE_OLK_Set_StreamPort(e.pHandle, kLibraryStreamPort, nullptr);
  // A failure here is reported although the settings above are already in force.
  if (CommandTimeout400(e) != 0) {
    WriteLogLine(kLogError, LogId(&e), "Set_Transfer_Parameters: Set_Timeouts failed ");
    return gige2::kErrDeviceNotAvailable;
  }
  return 0;
}

}  // namespace gige1

namespace gige1 {

// Joins two bytes, low one first, so neither alignment nor host byte order matters: 0x00, 0x05
// gives 0x0500, which is 1280. The caller ensures that offset + 1 lies inside the record.
uint16_t ModeField(const uint8_t* record, size_t offset) {
  return static_cast<uint16_t>(record[offset] | record[offset + 1] << 8);
}

// The inverse of ModeField: 1280 is stored as 0x00, 0x05.
void SetModeField(uint8_t* record, size_t offset, uint16_t value) {
  record[offset] = static_cast<uint8_t>(value);
  record[offset + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace gige1
