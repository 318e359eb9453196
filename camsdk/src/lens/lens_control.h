// The lens adapter on a camera's user-interface port: one lens-control
// object per initialised adapter, kept in a process-wide list; the adapter's
// commands sent through the port and their replies parsed
// (lens/birger_reply.h); the lens's aperture, F-numbers and focus.
//
// The list has no lock: the lens functions are called from one thread. A
// lens handle is only compared with the list's entries before it is used.
// Every adapter exchange that fails leaves the lens record's stored values
// as they were.
#pragma once

#include <cstdint>

#include "camsdk/lens_structs.h"

namespace camsdk {

// The fixed waits of the initialisation.
constexpr uint32_t kSettleMs = 300;         // after the port's settings are written
constexpr uint32_t kAfterResetMs = 20;      // after the adapter's reset
constexpr uint32_t kLensBackMs = 4000;      // a lens found again after none was
constexpr uint32_t kRetryMs = 2200;         // an earlier attempt found no adapter or lens
constexpr uint32_t kLearnMs = 5500;         // "la"
constexpr uint32_t kCommandMs = 3000;       // OLK_SendBirgerCommand
constexpr uint16_t kMaxApertureSteps = 49;  // entry dwApertureSteps is the table's last

uint32_t SendBirgerCommand(const void* lens, strBirgerData* data, const char* command, uint16_t lines,
                           uint32_t waitMs);

uint32_t InitLensControl(const void* camera, void** lens);
uint32_t CloseLensControl(const void* lens);
// Closes every lens object; the first failure, else 0.
uint32_t CleanupLensControl();
// Whether lens objects exist.
bool LensObjectsExist();

uint32_t GetAperture(const void* lens, uint16_t* step, uint32_t* status);
uint32_t SetAperture(const void* lens, uint16_t* step, uint32_t flags, uint32_t* status);
uint32_t GetApertureF(const void* lens, uint32_t* fNumber, uint16_t* step, uint32_t* status);
uint32_t SetApertureF(const void* lens, uint32_t* fNumber, uint32_t* status);
uint32_t GetLensFocus(const void* lens, int32_t* focus, uint32_t* status);
uint32_t SetLensFocus(const void* lens, int32_t* focus, uint32_t flags, uint32_t* status);

// The F-number table from dwFMin, dwApertureSteps and dwFMax (logged).
void BuildFNumberTable(strLens* lens);

}  // namespace camsdk
