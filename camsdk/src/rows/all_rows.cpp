/*
 * Gathers the addresses of command rows into one constant table that AllRows exposes as a
 * read-only span for walking them; a row becomes visible there only once its address is listed
 * here by hand.
 */
#include "rows/rows.h"

namespace camsdk::rows {

namespace {

const CommandRow* const kAll[] = {
    &kGetTemperature,
    &kGetCameraHealthStatus,
    &kGetCameraName,
    &kGetBatteryStatus,
    &kGetCameraSetup,
    &kSetCameraSetup,
    &kGetFanControlParameters,
    &kSetFanControlParameters,
    &kGetPowerSaveMode,
    &kSetPowerSaveMode,
    &kInitiateSelftestProcedure,
    &kReadHeadEEProm,
    &kWriteHeadEEProm,
    &kRebootCamera,
    &kResetSettingsToDefault,
    &kGetTriggerMode,
    &kGetUserInterfaceInfo,
    &kGetUserInterfaceSettings,
    &kSetUserInterfaceSettings,
    &kGetHWIOSignalCount,
};

}  // namespace

std::span<const CommandRow* const> AllRows() { return kAll; }

}  // namespace camsdk::rows
