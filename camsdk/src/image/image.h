// The image functions' own steps: the bit alignment's and the output
// format's transfer-parameter update, the hot-pixel filter switch of the
// settings file, the colour settings in the caller's strColorSet and the
// white balance. The rows (rows/image_rows.cpp) call the hooks; the exports
// call the functions.
//
// Decision: OLK_DoWhiteBalance refuses a null parameter pointer.
//
// Runs on the caller's thread, like every camera function.
#pragma once

#include <cstdint>

#include "camsdk/camera_structs.h"
#include "frame/command_row.h"

namespace camsdk {

// The command time-out while a hot-pixel list is written or cleared.
constexpr uint32_t kHotPixelListTimeoutMs = 10000;
// The secondary interface whose output format the automatic transfer choice reads.
constexpr uint16_t kOutputFormatInterface = 2;

uint32_t GetColorSettings(const void* handle, strColorSet* settings);
uint32_t SetColorSettings(const void* handle, strColorSet* settings);
uint32_t DoWhiteBalance(const void* handle, uint16_t mode, const uint16_t* params, uint16_t count);
// interface selects the output (in) and receives the answer's first word.
uint32_t GetInterfaceOutputFormat(const void* handle, uint16_t* interface, uint16_t* format, uint16_t* reserved1,
                                  uint16_t* reserved2);

// Hooks of the rows.
uint32_t ReapplyTransferParameters(Call& call);
uint32_t KeepHotPixelFilterOffWhenDisabled(Call& call);
uint32_t StoreHotPixelModeSent(Call& call);
uint32_t NotSupportedIsDone(Call& call, uint32_t error);
uint32_t WriteBackOutputFormat(Call& call);
uint32_t WarnAboutReservedFormatWords(Call& call);
uint32_t RereadTransferParameters(Call& call);
uint32_t ColorSettingsTail(Call& call);
uint32_t ColorSettingsFailed(Call& call, uint32_t error);
uint32_t SetColorSettingsPrepare(Call& call);
uint32_t WhiteBalancePrepare(Call& call);

}  // namespace camsdk
