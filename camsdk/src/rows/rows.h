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
extern const CommandRow kSetTriggerMode;                // mode
extern const CommandRow kForceTrigger;                  // u16* result
extern const CommandRow kGetCameraBusyStatus;           // u16* busy
extern const CommandRow kGetExpTrigSignalStatus;        // u16* status
extern const CommandRow kGetPowerDownMode;              // u16* mode
extern const CommandRow kSetPowerDownMode;              // mode 0..1
extern const CommandRow kGetUserPowerDownTime;          // u32* time
extern const CommandRow kSetUserPowerDownTime;          // time
extern const CommandRow kGetCOCRuntime;                 // u32* first, u32* second
extern const CommandRow kGetFPSExposureMode;            // u16* mode, u32* exposure
extern const CommandRow kSetFPSExposureMode;            // mode 0..1, u32* exposure (optional)
extern const CommandRow kGetModulationMode;             // u16* mode, u32* period, u16* time base, u32* count, s32* monitor
extern const CommandRow kSetModulationMode;             // mode, period, time base, count, monitor
extern const CommandRow kGetFrameRate;                  // u16* status, u32* rate, u32* exposure
extern const CommandRow kSetFrameRate;                  // u16* status, mode, InOut rate, InOut exposure
extern const CommandRow kGetCameraSynchMode;            // u16* mode
extern const CommandRow kSetCameraSynchMode;            // mode 0..2
extern const CommandRow kGetImageTiming;                // InOut strImageTiming*
extern const CommandRow kGetFastTimingMode;             // u16* mode
extern const CommandRow kSetFastTimingMode;             // mode 0..2
extern const CommandRow kGetSensorSignalStatus;         // four u32*, each optional
extern const CommandRow kGetCmosLineTiming;             // u16* parameter, u16* time base, u32* line time, u32 extra[count]*
extern const CommandRow kSetCmosLineTiming;             // parameter, time base, line time
extern const CommandRow kGetCmosLineExposureDelay;      // u32* exposure lines, u32* delay lines, u32 extra[count]*
extern const CommandRow kSetCmosLineExposureDelay;      // exposure lines, delay lines, InOut u32 extra[count]*
extern const CommandRow kGetHWLEDSignal;                // u32* signal
extern const CommandRow kSetHWLEDSignal;                // signal
extern const CommandRow kGetIntensifiedLoopCount;       // u16* count, u16* reserved (optional)
extern const CommandRow kSetIntensifiedLoopCount;       // count
// User-interface port: the caller's structure (InOut), the interface.
extern const CommandRow kGetUserInterfaceInfo;      // strUserInterfaceInfo*, interface
extern const CommandRow kGetUserInterfaceSettings;  // strUserInterfaceSettings*, interface
extern const CommandRow kSetUserInterfaceSettings;  // strUserInterfaceSettings*
// Hardware I/O signals.
extern const CommandRow kGetHWIOSignalCount;  // u16* wNumOfSignals
// Storage functions.
extern const CommandRow kGetCameraRamSize;               // u32* RAM size, u16* page size
extern const CommandRow kGetCameraRamSegmentSize;        // u32 sizes[4]*
extern const CommandRow kSetCameraRamSegmentSize;        // InOut u32 sizes[4]*
extern const CommandRow kClearRamSegment;                // -
extern const CommandRow kGetActiveRamSegment;            // u16* segment (1 after a failure)
extern const CommandRow kSetActiveRamSegment;            // segment 1..4
extern const CommandRow kGetMaxNumberOfImagesInSegment;  // u32* maximum
extern const CommandRow kGetCompressionMode;             // u16* mode, u32 reserved[count]* (cleared)
extern const CommandRow kSetCompressionMode;             // mode, InOut u32* reserved (only checked)
// Sensor functions (their own steps in sensor/sensor.h).
extern const CommandRow kGetSensorFormat;                 // u16* format
extern const CommandRow kSetSensorFormat;                 // format 0..1
extern const CommandRow kGetROI;                          // u16* x0, y0, x1, y1, camera ROI asked (0/1)
extern const CommandRow kSetROI;                          // x0, y0, x1, y1
extern const CommandRow kGetBinning;                      // u16* horizontal, vertical, raw words asked (0/1)
extern const CommandRow kSetBinning;                      // horizontal, vertical
extern const CommandRow kGetPixelRate;                    // u32* rate
extern const CommandRow kSetPixelRate;                    // rate
extern const CommandRow kGetConversionFactor;             // u16* factor
extern const CommandRow kSetConversionFactor;             // factor
extern const CommandRow kGetDoubleImageMode;              // u16* mode
extern const CommandRow kSetDoubleImageMode;              // mode
extern const CommandRow kGetADCOperation;                 // u16* operation
extern const CommandRow kSetADCOperation;                 // operation
extern const CommandRow kGetIRSensitivity;                // u16* ir
extern const CommandRow kSetIRSensitivity;                // ir
extern const CommandRow kGetCoolingSetpointTemperature;   // s16* temperature
extern const CommandRow kSetCoolingSetpointTemperature;   // temperature
extern const CommandRow kGetCoolingSetpoints;             // block, u16* count, s16 setpoints[capacity]*, capacity
extern const CommandRow kGetOffsetMode;                   // u16* mode
extern const CommandRow kSetOffsetMode;                   // mode
extern const CommandRow kGetNoiseFilterMode;              // u16* mode
extern const CommandRow kSetNoiseFilterMode;              // mode (bit 0 cleared while the settings file disables it)
extern const CommandRow kGetDSNUAdjustMode;               // u16* mode, u16* reserved
extern const CommandRow kSetDSNUAdjustMode;               // mode, reserved
extern const CommandRow kInitDSNUAdjustment;              // mode, reserved
extern const CommandRow kGetCDIMode;                      // u16* mode
extern const CommandRow kSetCDIMode;                      // mode
extern const CommandRow kGetLookupTableInfo;              // see GetLookupTableInfo
extern const CommandRow kGetActiveLookupTable;            // u16* identifier, u16* parameter
extern const CommandRow kSetActiveLookupTable;            // InOut identifier, parameter
extern const CommandRow kLoadLookupTable;                 // InOut identifier, packet, word, length; data
extern const CommandRow kGetBayerMultiplier;              // u16* mode, u16 multipliers[4]*
extern const CommandRow kSetBayerMultiplier;              // mode, InOut u16 multipliers[4]*
extern const CommandRow kGetColorCorrectionMatrix;        // double matrix[9]*
extern const CommandRow kGetIntensifiedGatingMode;        // u16* mode, u16* reserved (optional)
extern const CommandRow kSetIntensifiedGatingMode;        // mode
extern const CommandRow kGetIntensifiedMCP;               // u16* voltage, u16*, u32* decay, u32*, u32*
extern const CommandRow kSetIntensifiedMCP;               // voltage, flags, reserved, decay, reserved, reserved
// Modulation (FLIM) functions: the values in argument order, getters with
// their leading outputs required.
extern const CommandRow kGetFlimModulationParameter;           // four u16*, two required
extern const CommandRow kSetFlimModulationParameter;           // four u16
extern const CommandRow kGetFlimPhaseSequenceParameter;        // six u16*, four required
extern const CommandRow kSetFlimPhaseSequenceParameter;        // six u16
extern const CommandRow kGetFlimImageProcessingFlow;           // ten u16*, six required
extern const CommandRow kSetFlimImageProcessingFlow;           // ten u16
extern const CommandRow kGetFlimMasterModulationFrequency;     // u32*
extern const CommandRow kSetFlimMasterModulationFrequency;     // u32
extern const CommandRow kGetFlimRelativePhase;                 // u32*
extern const CommandRow kSetFlimRelativePhase;                 // u32

// Image functions (their own steps in image/image.h).
extern const CommandRow kGetBitAlignment;               // u16* alignment
extern const CommandRow kSetBitAlignment;               // alignment 0..1, then the transfer parameters
extern const CommandRow kGetHotPixelCorrectionMode;     // u16* mode
extern const CommandRow kSetHotPixelCorrectionMode;     // mode (bit 0 cleared while the settings file disables it)
extern const CommandRow kClearHotPixelList;             // list, two confirmation words
extern const CommandRow kGetColorSettings;              // InOut strColorSet*
extern const CommandRow kSetColorSettings;              // InOut strColorSet*
extern const CommandRow kDoWhiteBalance;                // mode, u16 params[count]*, count
extern const CommandRow kGetMetaDataMode;               // u16* mode, size, version
extern const CommandRow kSetMetaDataMode;               // mode, u16* size, version (optional)
extern const CommandRow kGetInterfaceOutputFormat;      // InOut interface, format, reserved, reserved (optional)
extern const CommandRow kSetInterfaceOutputFormat;      // interface, format, reserved, reserved
extern const CommandRow kPlayImagesFromSegmentHDSDI;    // four u16, three u32
extern const CommandRow kGetPlayPositionHDSDI;          // u16* status, u32* position
extern const CommandRow kGetSegmentImageSettings;       // segment (cached in strImage)
extern const CommandRow kGetNumberOfImagesInSegment;    // segment (cached in strImage)
extern const CommandRow kReadHotPixelList;              // list, packet, InOut packet pairs
extern const CommandRow kWriteHotPixelList;             // list, packet, count, InOut packet pairs

// Recording functions (their own steps in recording/recording.h).
extern const CommandRow kArmCamera;                     // - (recording/recording.h raises the time-out)
extern const CommandRow kGetRecordingState;             // u16* state
extern const CommandRow kSetRecordingStateTelegram;     // state 0..1, the telegram only (SetRecordingState)
extern const CommandRow kGetStorageMode;                // u16* mode
extern const CommandRow kSetStorageMode;                // mode 0..1
extern const CommandRow kGetRecorderSubmode;            // u16* submode
extern const CommandRow kSetRecorderSubmode;            // submode 0..1
extern const CommandRow kGetAcquireMode;                // u16* mode
extern const CommandRow kSetAcquireMode;                // mode 0..4
extern const CommandRow kGetAcquireModeEx;              // u16* mode, u32* images (optional), u32 params[4]* (optional)
extern const CommandRow kSetAcquireModeEx;              // mode, images, InOut u32 params[4]* (null: zeros)
extern const CommandRow kGetAcquireControlTelegram;     // u32* control, in the API's numbering
extern const CommandRow kSetAcquireControlTelegram;     // the camera's value (SetAcquireControl)
extern const CommandRow kGetAcqEnblSignalStatus;        // u16* status
extern const CommandRow kGetTimestampMode;              // u16* mode
extern const CommandRow kSetTimestampMode;              // mode 0..2 (3 with caps bit 3)
extern const CommandRow kGetRecordStopEvent;            // u16* mode, u32* images
extern const CommandRow kSetRecordStopEvent;            // mode, images
extern const CommandRow kStopRecord;                    // -
extern const CommandRow kSetDateTime;                   // day, month, year, hour, minute, second

std::span<const CommandRow* const> AllRows();

}  // namespace camsdk::rows
