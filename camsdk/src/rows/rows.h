// The command rows of the camera functions, one file per family (general,
// timing, hardware I/O signals, ...). A family adds its rows here and its
// exports hand their arguments to RunCommand; every row is also listed in
// AllRows, whose consistency a test checks row by row.
#pragma once

#include <span>

#include "frame/command_row.h"

namespace camsdk::rows {

// General functions.
extern const CommandRow kGetTemperature;             // s16* sensor, s16* camera, s16* power supply
extern const CommandRow kGetCameraHealthStatus;      // u32* warnings, u32* errors, u32* status
extern const CommandRow kGetCameraName;              // char text[length]
extern const CommandRow kGetBatteryStatus;           // u16* type, u16* level, u16* power, u16 reserved[count]*
extern const CommandRow kGetCameraSetup;             // InOut u16* type, u32 words[length]*, InOut u16* length
extern const CommandRow kSetCameraSetup;             // type, InOut u32* words, length
extern const CommandRow kGetFanControlParameters;    // u16* mode, u16* value, u16 reserved[count]*
extern const CommandRow kSetFanControlParameters;    // mode, value
extern const CommandRow kGetPowerSaveMode;           // u16* mode, u16* delay (optional)
extern const CommandRow kSetPowerSaveMode;           // mode, delay
extern const CommandRow kInitiateSelftestProcedure;  // -
extern const CommandRow kReadHeadEEProm;             // address, u8* data
extern const CommandRow kWriteHeadEEProm;            // address, data
extern const CommandRow kRebootCamera;               // -
extern const CommandRow kResetSettingsToDefault;     // -
// Timing functions. kGetTriggerMode is also the request of every I/O-failure
// resynchronisation.
extern const CommandRow kGetTriggerMode;  // u16* mode
// User-interface port: the caller's structure (InOut), the interface.
extern const CommandRow kGetUserInterfaceInfo;      // strUserInterfaceInfo*, interface
extern const CommandRow kGetUserInterfaceSettings;  // strUserInterfaceSettings*, interface
extern const CommandRow kSetUserInterfaceSettings;  // strUserInterfaceSettings*
// Hardware I/O signals.
extern const CommandRow kGetHWIOSignalCount;  // u16* wNumOfSignals

std::span<const CommandRow* const> AllRows();

}  // namespace camsdk::rows
