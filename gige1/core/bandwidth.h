// Whether a camera can transfer at maximum speed and how fast, and the
// bandwidth mode of its transfer flags (bits 4-5).
//
// Bit 4 keeps its two readers' meanings: this library reads flags 0x10 as
// the mode all-to-maximum, while the Gen2 library and the calibration tool
// write it as the multi-camera sync switch, so a parameter-file section
// written with sync on puts the Gen1 cameras behind that adapter into
// all-to-maximum.
//
// Called on an export's thread with no image request pending; telegrams go
// through Control_Command.
#pragma once

#include <cstdint>

#include "drv_entry.h"

namespace gige1 {

constexpr uint32_t kFlagMaxSpeed = 0x4;
constexpr uint32_t kBandwidthMask = 0x30;
constexpr uint32_t kBandwidthSame2All = 0x00;
constexpr uint32_t kBandwidthAll2Max = 0x10;
constexpr uint32_t kBandwidthTwoActive = 0x20;

// Decides bMaxSpeed and MaxSpeedPercent of camera number n from its image
// size, pixel type, rate value and packet delay, hands the percentage to the
// driver and applies the bandwidth mode. 0 or an error code.
uint32_t DLL_SUPPORT_CalcTransferParameter(uint32_t camera);

// Sends the entry's packet delay and keeps maximum speed only for a single
// camera with flags bit 2. The PACKETDELAY result.
uint32_t DLL_SUPPORT_SetBandwidth(DrvEntry* entry);

}  // namespace gige1
