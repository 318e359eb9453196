// How a camera transfers images: its stream settings from the parameter
// file, Get_Transfer_Parameters and Set_Transfer_Parameters, the setting of
// the camera's image transfer mode, and the fall-back after a failed
// maximum-speed calculation (bandwidth.h).
//
// Called on an export's thread; telegrams go through Control_Command. After
// Set_Transfer_Parameters the camera's command time-out is 400 ms.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/ini_document.h"
#include "common/interface_api.h"
#include "common/transfer_parameters.h"
#include "drv_entry.h"

namespace gige1 {

constexpr uint32_t kErrPacketDelay = 0xA0320001;
constexpr uint32_t kErrNoSection = 0xA0320002;
constexpr uint32_t kMaxPacketDelay = 20000;

// Fields of the 33-byte image-transfer-mode telegram record (16-bit each;
// eight values from kModeValuesAt).
constexpr size_t kModeAt = 4, kImageWidthAt = 6, kImageHeightAt = 8, kTxWidthAt = 10, kTxHeightAt = 12,
                 kLineLengthAt = 14, kModeValuesAt = 16;
uint16_t ModeField(const uint8_t* record, size_t offset);
void SetModeField(uint8_t* record, size_t offset, uint16_t value);

// The section of the adapter's MAC in the parameter file. 0 or 0xA0320002.
uint32_t DLL_SUPPORT_ReadTransParamFromIni(gige2::TransferParametersGigE* record, uint32_t* heartbeatMs,
                                           uint64_t adapterMac);
// The six keys in order; a missing or empty one stops the reading (what was
// read stays). 0 or 0xA0320002.
uint32_t DLL_SUPPORT_GetParamsFromSection(gige2::TransferParametersGigE* record, const gige2::IniSection& section,
                                          uint32_t* heartbeatMs);

// Sends the 33-byte telegram record (refused while requests are pending)
// and reads it back. 0, 0x80322007 or 0x80322033.
uint32_t DLL_SUPPORT_Set_Image_Transfer_Mode(gige2::CameraHandle handle, const uint8_t* record, DrvEntry* entry);

// The device entry of a settings export: a null handle logs "<function>:
// Get device failure"; otherwise as EntryForExport. Null with 0x80322006.
DrvEntry* EntryForSettingsExport(const char* function, gige2::CameraHandle handle, uint32_t* error);

// Maximum speed off and a safe packet delay, sent to the camera.
void TransferFallBack(DrvEntry* entry);

uint32_t GetTransferParameters(gige2::CameraHandle handle, void* record, uint32_t length);
uint32_t SetTransferParameters(gige2::CameraHandle handle, const void* record, uint32_t length);

}  // namespace gige1
