// The camera API of VX3_Cam: extern "C" functions with the platform's
// standard calling convention, each returning an ErrorCode (camsdk/error_code.h).
// Applications bind them by name or by the ordinals of VX3_Cam.def.
#pragma once

#include <cstddef>
#include <cstdint>

#include "camsdk/camera_structs.h"
#include "camsdk/lens_structs.h"
#include "os/kernel.h"
#include "os/module.h"

// The exporting library defines CAMSDK_EXPORT (as its visibility) before it
// includes this header.
#if !defined(CAMSDK_EXPORT)
#define CAMSDK_EXPORT
#endif
#define CAMSDK_FN extern "C" CAMSDK_EXPORT uint32_t OS_STDCALL

// ---------------------------------------------------------------- open

// The open record of OLK_OpenCameraEx. Pointers are pointer-sized: 88 bytes
// in the i386 build, 112 in the x86-64 build.
struct OpenRecord {
  uint16_t wSize;                 // 3 up to sizeof(OpenRecord)
  uint16_t wIfType;               // 1..11, 20 (library named by pOpenArgs[5]), above 0xF000: scan
  uint16_t wCameraNumber;         // camera number at a given interface (0..64)
  uint16_t wCameraNumAtInterface; // at most 64; the number the interface opened
  uint16_t wOpenOptions[10];      // [0] high byte, [1] high word of the open word; [2] bits 0, 1
  uint32_t dwOpenOptions[5];      // passed on in the open parameters
  void* pOpenArgs[6];             // [0] text, [1] second argument, [2..4] passed on, [5] library name
  uint16_t wReserved[8];
};
static_assert(offsetof(OpenRecord, wOpenOptions) == 8 && offsetof(OpenRecord, dwOpenOptions) == 28 &&
              offsetof(OpenRecord, pOpenArgs) == 48 &&
              offsetof(OpenRecord, wReserved) == (sizeof(void*) == 8 ? 96 : 72) &&
              sizeof(OpenRecord) == (sizeof(void*) == 8 ? 112 : 88));

// wOpenOptions[2] bits.
constexpr uint16_t kOpenNamedIsCameraLink = 0x0001;
constexpr uint16_t kOpenNoProgressDialog = 0x0002;
// wIfType above this: scan all interfaces.
constexpr uint16_t kOpenScanInterfaces = 0xF000;

// A scanning open of a camera into *handle (cameraNumber is only kept); the
// open record's form; the close; the library reset (asks before it closes
// open cameras); interface switch number 0..11 (0: off).
CAMSDK_FN OLK_OpenCamera(void** handle, uint16_t cameraNumber);
CAMSDK_FN OLK_OpenCameraEx(void** handle, OpenRecord* open);
CAMSDK_FN OLK_CloseCamera(void* handle);
CAMSDK_FN OLK_ResetLib();
CAMSDK_FN OLK_EnableInterface(uint16_t number, uint16_t value);

// ---------------------------------------------------------------- telegrams

// Sends a telegram that the caller built (sizeIn bytes, its size word equal to
// sizeIn) through the camera's command channel unchanged and returns the
// camera's answer in answer (sizeOut bytes, cleared first). The camera's
// cached structures are not updated from the answer.
CAMSDK_FN OLK_ControlCommandCall(void* handle, const void* telegram, uint32_t sizeIn, void* answer,
                                 uint32_t sizeOut);

// ---------------------------------------------------------------- error texts

// Write the text of an error code into text (length characters): nothing when
// length is below 40, else the line "<layer> error|warning <code> at device
// '<device>': <text>", or "Error buffer too short. err: <code>" when the line
// does not fit. Both return 0.
CAMSDK_FN OLK_GetErrorTextSDK(uint32_t code, char* text, uint32_t length);
CAMSDK_FN OLK_GetErrorText(uint32_t code, char* text, uint32_t length);

// ---------------------------------------------------------------- buffers

// Up to 16 image buffers per camera, in SDK page memory (*buffer null) or the
// caller's; *number -1 asks for a new number, 0..15 re-allocates one; a null
// *event has a manual-reset event created. Queued buffers are filled by the
// interface library, which writes the status word and sets the event.
CAMSDK_FN OLK_AllocateBuffer(void* handle, int16_t* number, uint32_t size, uint16_t** buffer, os::Handle* event);
CAMSDK_FN OLK_FreeBuffer(void* handle, int16_t number);
CAMSDK_FN OLK_GetBuffer(void* handle, int16_t number, uint16_t** buffer, os::Handle* event);
CAMSDK_FN OLK_GetBufferStatus(void* handle, int16_t number, uint32_t* statusDll, uint32_t* statusDrv);
CAMSDK_FN OLK_AddBuffer(void* handle, uint32_t first, uint32_t last, int16_t number);
CAMSDK_FN OLK_AddBufferEx(void* handle, uint32_t first, uint32_t last, int16_t number, uint16_t xRes, uint16_t yRes,
                          uint16_t bitPerPixel);
// The caller's request as it stands; nothing is kept in the camera's record.
CAMSDK_FN OLK_AddBufferExtern(void* handle, os::Handle event, uint16_t segment, uint32_t first, uint32_t last,
                              uint32_t mode, void* buffer, uint32_t size, uint32_t* status);
CAMSDK_FN OLK_CancelImages(void* handle);
CAMSDK_FN OLK_RemoveBuffer(void* handle);
CAMSDK_FN OLK_GetPendingBuffer(void* handle, uint32_t* count);
// Waits up to timeoutMs for any of count (1..16) buffers.
CAMSDK_FN OLK_WaitforBuffer(void* handle, int32_t count, camsdk::OLK_Buflist* list, uint32_t timeoutMs);

// A synchronous read of images first..last of RAM segment 1..4 into an SDK
// buffer; the Ex form gives the image size of caller memory first.
CAMSDK_FN OLK_GetImage(void* handle, uint16_t segment, uint32_t first, uint32_t last, int16_t number);
CAMSDK_FN OLK_GetImageEx(void* handle, uint16_t segment, uint32_t first, uint32_t last, int16_t number, uint16_t xRes,
                         uint16_t yRes, uint16_t bitPerPixel);
// The metadata block behind a buffer's image (converted in place once), or a
// block the caller names, into the caller's structure (its u16 wSize first).
CAMSDK_FN OLK_GetMetaData(void* handle, int16_t number, void* metaData, uint32_t reserved1, uint32_t reserved2);
CAMSDK_FN OLK_GetMetaDataExtern(void* handle, void* block, void* metaData, uint32_t reserved1, uint32_t reserved2);
// flags bit 0 on, bit 8 keeps the corners as they are (no restore).
CAMSDK_FN OLK_EnableSoftROI(void* handle, uint16_t flags, void* reserved1, uint32_t reserved2);
// The management word, and (manager not null) the management fields as far
// as manager->wSize reaches.
CAMSDK_FN OLK_GetAPIManagement(void* handle, uint16_t* flags, camsdk::strAPIManager* manager);

// The image geometry for the interface library: flags READ_FROM_SEGMENTS (1)
// or READ_WHILE_RECORDING (2); the Camera Link form reads while recording.
CAMSDK_FN OLK_SetImageParameters(void* handle, uint16_t x, uint16_t y, uint32_t flags, void* reserved1,
                                 int32_t reserved2);
CAMSDK_FN OLK_CamLinkSetImageParameters(void* handle, uint16_t x, uint16_t y);
// The interface's transfer mode; the record's wSize (at most 48) equals length.
CAMSDK_FN OLK_GetImageTransferMode(void* handle, gige2::ImageTransferMode* mode, int32_t length);
CAMSDK_FN OLK_SetImageTransferMode(void* handle, gige2::ImageTransferMode* mode, int32_t length);

// ---------------------------------------------------------------- log

// type 0: start the log again (when it is not set up); 1: close it (when no
// camera is open); 2: have the log's writer thread write what it holds.
// Returns 0.
CAMSDK_FN OLK_LogFile(int32_t type);

// ---------------------------------------------------------------- general

// What the camera is: type, serial number, boards and firmware devices
// (block 0; wSize 3 up to 1364); the general block (wSize 3 up to 1460) with
// health words, temperatures and the inner strCamType, written as far as
// both sizes reach (an inner wSize out of range: 0x800A3001).
CAMSDK_FN OLK_GetCameraType(void* handle, camsdk::strCamType* type);
CAMSDK_FN OLK_GetGeneral(void* handle, camsdk::strGeneral* general);

// The health words (cached; the errors output carries the command's error
// after a failure), the temperatures (cached), the fan's mode, value and at
// most four reserved words, the power-save mode and delay (optional), the
// self test, one byte of the camera head EEPROM, and the reboot (always 0: the
// camera may restart before it answers). 16-bit arguments travel as 32-bit
// values; the last argument of the fan setter and of the EEPROM pair is
// ignored.
CAMSDK_FN OLK_GetCameraHealthStatus(void* handle, uint32_t* warnings, uint32_t* errors, uint32_t* status);
CAMSDK_FN OLK_GetTemperature(void* handle, int16_t* ccd, int16_t* cam, int16_t* power);
CAMSDK_FN OLK_GetFanControlParameters(void* handle, uint16_t* mode, uint16_t* value, uint16_t* reserved,
                                      uint16_t count);
CAMSDK_FN OLK_SetFanControlParameters(void* handle, uint16_t mode, uint16_t value, uint16_t ignored);
CAMSDK_FN OLK_GetPowerSaveMode(void* handle, uint16_t* mode, uint16_t* delay);
CAMSDK_FN OLK_SetPowerSaveMode(void* handle, uint16_t mode, uint16_t delay);
CAMSDK_FN OLK_InitiateSelftestProcedure(void* handle);
CAMSDK_FN OLK_ReadHeadEEProm(void* handle, uint16_t address, uint8_t* data, uint16_t ignored);
CAMSDK_FN OLK_WriteHeadEEProm(void* handle, uint16_t address, uint8_t data, uint16_t ignored);
CAMSDK_FN OLK_RebootCamera(void* handle);
// The camera's settings back to their defaults, and the camera read again as
// after an open (without setting its clock); the result of that re-read.
CAMSDK_FN OLK_ResetSettingsToDefault(void* handle);

// The camera's name (at most 39 characters) into text (length bytes, cleared
// first; 0x800A3006 when name and terminator do not fit); the battery (every
// output optional, at least one given; at most three reserved words); the
// setup words of a setup type: the getter clears *length words, copies at
// most four and sets *length to 4 (type in and out, optional), the setter
// sends the first min(length, 4) words and copies the camera's answer back.
CAMSDK_FN OLK_GetCameraName(void* handle, char* text, uint16_t length);
// Info type 0: the SDK's text of the camera and its interface; other types
// from the camera, 1 and 2 falling back to the camera and sensor names. The
// firmware devices of one block (ten per block) with the count of all.
CAMSDK_FN OLK_GetInfoString(void* handle, uint32_t type, char* text, uint16_t length);
CAMSDK_FN OLK_GetFirmwareInfo(void* handle, uint16_t block, camsdk::strFirmwareInfo* info);
CAMSDK_FN OLK_GetBatteryStatus(void* handle, uint16_t* type, uint16_t* level, uint16_t* power, uint16_t* reserved,
                               uint16_t count);
CAMSDK_FN OLK_GetCameraSetup(void* handle, uint16_t* type, uint32_t* words, uint16_t* length);
CAMSDK_FN OLK_SetCameraSetup(void* handle, uint16_t type, uint32_t* words, uint16_t length);

// ---------------------------------------------------------------- user-interface port

// Where the description announces the port (GENERALCAPS1_USER_INTERFACE): its
// description (wSize 144) and settings (wSize 64) of an interface; the setter
// takes the interface from the structure and copies the answer back. Bytes
// sent (at most 256; *result the camera's word) and received (wanted 1..256,
// not above bufferSize; *received the bytes copied). The command sends, then
// polls every 10 ms until expectedCount characters of expected have come in
// turn (100 ms idle before the first, waitMs after; *capacity in and out).
CAMSDK_FN OLK_GetUserInterfaceInfo(void* handle, uint16_t port, camsdk::strUserInterfaceInfo* info);
CAMSDK_FN OLK_GetUserInterfaceSettings(void* handle, uint16_t port, camsdk::strUserInterfaceSettings* settings);
CAMSDK_FN OLK_SetUserInterfaceSettings(void* handle, uint16_t ignored, camsdk::strUserInterfaceSettings* settings);
CAMSDK_FN OLK_SendDataToUserInterface(void* handle, uint16_t port, uint16_t parameter, uint16_t n,
                                      uint8_t* data, uint16_t ignored, uint16_t* result);
CAMSDK_FN OLK_ReceiveDataFromUserInterface(void* handle, uint16_t port, uint16_t parameter, uint16_t wanted,
                                           uint8_t* buffer, uint16_t bufferSize, uint16_t* received);
CAMSDK_FN OLK_UserInterfaceCommand(void* handle, uint16_t port, uint32_t waitMs, uint8_t* transmit,
                                   uint16_t transmitLength, uint16_t ignored, uint8_t* receive, uint16_t* capacity,
                                   char* expected, uint32_t expectedCount);

// ---------------------------------------------------------------- lens adapter

// The lens adapter on the user-interface port. OLK_InitLensControl makes a
// lens handle (or initialises the one given again) and reads the adapter and
// its lens; without a lens it succeeds with the lens flags' "no lens" bit.
// Each camera close and the library's unload close every lens handle. The
// getters and setters clear their outputs first; status is optional
// (kLensStatus...); kLensRelative makes a setter's value relative. Commands
// go out with a CR, and the reply (up to 100 bytes, lines lines expected) is
// parsed into data unless it is null; OLK_SendBirgerCommand waits 3000 ms.
CAMSDK_FN OLK_InitLensControl(void* handle, void** lens);
CAMSDK_FN OLK_CloseLensControl(void* lens);
CAMSDK_FN OLK_CleanupLensControl();
CAMSDK_FN OLK_GetAperture(void* lens, uint16_t* step, uint32_t* status);
CAMSDK_FN OLK_SetAperture(void* lens, uint16_t* step, uint32_t flags, uint32_t* status);
CAMSDK_FN OLK_GetApertureF(void* lens, uint32_t* fNumber, uint16_t* step, uint32_t* status);
CAMSDK_FN OLK_SetApertureF(void* lens, uint32_t* fNumber, uint32_t ignored, uint32_t* status);
CAMSDK_FN OLK_GetLensFocus(void* lens, int32_t* focus, uint32_t* status);
CAMSDK_FN OLK_SetLensFocus(void* lens, int32_t* focus, uint32_t flags, uint32_t* status);
CAMSDK_FN OLK_SendBirgerCommandTimeout(void* lens, camsdk::strBirgerData* data, char* command, uint16_t lines,
                                       uint32_t waitMs);
CAMSDK_FN OLK_SendBirgerCommand(void* lens, camsdk::strBirgerData* data, char* command, uint16_t lines);
CAMSDK_FN OLK_GetDataFromBirger(char* reply, uint16_t ignored, uint16_t ignored2, camsdk::strBirgerData* data);

// ---------------------------------------------------------------- camera description

// The standard description into desc (its wSize, 4..436, set by the caller):
// read from the camera, cached, with the minimum ROI worked out; after a
// failed telegram the cached copy and the telegram's error.
CAMSDK_FN OLK_GetCameraDescription(void* handle, camsdk::strDescription* desc);
// type 0 as OLK_GetCameraDescription; 1 description 2 (strDescription2), 2 the
// intensified description (strDescriptionIntensified), 3 description 3
// (strDescription3), each where the standard description announces it.
CAMSDK_FN OLK_GetCameraDescriptionEx(void* handle, void* desc, uint16_t type);

// ---------------------------------------------------------------- hardware I/O signals

// Where the description announces them: the count (at most 20), which every
// other signal function needs read first; a signal's descriptor (wSize 200)
// and setting (wSize 60); the timing parameter (1..16) of the select with the
// timing function, 0xA000 in place of a signal or select finding one.
CAMSDK_FN OLK_GetHWIOSignalCount(void* handle, uint16_t* count);
CAMSDK_FN OLK_GetHWIOSignalDescriptor(void* handle, uint16_t signal, camsdk::strSingleSignalDesc* desc);
CAMSDK_FN OLK_GetHWIOSignal(void* handle, uint16_t signal, camsdk::strSignal* setting);
CAMSDK_FN OLK_SetHWIOSignal(void* handle, uint16_t signal, camsdk::strSignal* setting);
// signal and select are in and out; 0xC00A3005 when the select asked for is
// not the signal's active one.
CAMSDK_FN OLK_GetHWIOSignalTiming(void* handle, uint16_t* signal, uint16_t* select, uint32_t* timing);
CAMSDK_FN OLK_SetHWIOSignalTiming(void* handle, uint16_t signal, uint16_t select, uint32_t timing);

// ---------------------------------------------------------------- sensor

// Each getter caches the camera's answer (0 after a failure) and each setter
// the camera's answer to it; a feature the description does not announce
// gives 0x800A3004, a value out of range 0xA00A3001.
//
// The sensor format (0 standard, 1 extended); the ROI (first pixel 1, ends
// inclusive; while the soft ROI is on, the setter widens the camera ROI
// around the requested one and the getter reports the requested one, unless
// all four outputs hold 0xFFFF on entry, which asks for the camera ROI); the
// binning (the getter masks the mode bits 12..15 unless an output holds
// 0xF000 or more on entry; 1 and 1 after a failure); the pixel rate (one of
// the description's); the conversion factor (an unknown one becomes the
// description's first); the double-image mode; the ADC operation (with a
// 5 s command time-out); the IR sensitivity.
CAMSDK_FN OLK_GetSensorFormat(void* handle, uint16_t* format);
CAMSDK_FN OLK_SetSensorFormat(void* handle, uint16_t format);
CAMSDK_FN OLK_GetROI(void* handle, uint16_t* x0, uint16_t* y0, uint16_t* x1, uint16_t* y1);
CAMSDK_FN OLK_SetROI(void* handle, uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1);
CAMSDK_FN OLK_GetBinning(void* handle, uint16_t* horizontal, uint16_t* vertical);
CAMSDK_FN OLK_SetBinning(void* handle, uint16_t horizontal, uint16_t vertical);
CAMSDK_FN OLK_GetPixelRate(void* handle, uint32_t* rate);
CAMSDK_FN OLK_SetPixelRate(void* handle, uint32_t rate);
CAMSDK_FN OLK_GetConversionFactor(void* handle, uint16_t* factor);
CAMSDK_FN OLK_SetConversionFactor(void* handle, uint16_t factor);
CAMSDK_FN OLK_GetDoubleImageMode(void* handle, uint16_t* mode);
CAMSDK_FN OLK_SetDoubleImageMode(void* handle, uint16_t mode);
CAMSDK_FN OLK_GetADCOperation(void* handle, uint16_t* operation);
CAMSDK_FN OLK_SetADCOperation(void* handle, uint16_t operation);
CAMSDK_FN OLK_GetIRSensitivity(void* handle, uint16_t* ir);
CAMSDK_FN OLK_SetIRSensitivity(void* handle, uint16_t ir);
// The cooling setpoint (degrees Celsius) where the camera has cooling; the
// camera's list of setpoints (count: in the capacity of setpoints, at most
// 10 are copied; out the number the camera has).
CAMSDK_FN OLK_GetCoolingSetpointTemperature(void* handle, int16_t* temperature);
CAMSDK_FN OLK_SetCoolingSetpointTemperature(void* handle, int16_t temperature);
CAMSDK_FN OLK_GetCoolingSetpoints(void* handle, uint16_t block, uint16_t* count, int16_t* setpoints);
// The offset mode; the noise filter (bits 0 and 8; bit 0 is cleared before
// sending while the settings file disables the filter); the DSNU adjustment
// (a reserved word that is not 0 is sent after a warning); the CDI mode.
CAMSDK_FN OLK_GetOffsetMode(void* handle, uint16_t* mode);
CAMSDK_FN OLK_SetOffsetMode(void* handle, uint16_t mode);
CAMSDK_FN OLK_GetNoiseFilterMode(void* handle, uint16_t* mode);
CAMSDK_FN OLK_SetNoiseFilterMode(void* handle, uint16_t mode);
CAMSDK_FN OLK_GetDSNUAdjustMode(void* handle, uint16_t* mode, uint16_t* reserved);
CAMSDK_FN OLK_SetDSNUAdjustMode(void* handle, uint16_t mode, uint16_t reserved);
CAMSDK_FN OLK_InitDSNUAdjustment(void* handle, uint16_t mode, uint16_t reserved);
CAMSDK_FN OLK_GetCDIMode(void* handle, uint16_t* mode);
CAMSDK_FN OLK_SetCDIMode(void* handle, uint16_t mode);
// The lookup tables: one table's record of the camera's list (at most ten;
// number 0xFFFF is refused; every output optional, the description needs
// room for its terminator); the active table; one packet of a table (at most
// 256 data bytes: a longer length is refused with 0xA00A3001), the camera's
// answer words written back into the four variables.
CAMSDK_FN OLK_GetLookupTableInfo(void* handle, uint16_t number, uint16_t* count, char* description,
                                 uint16_t descriptionSize, uint16_t* identifier, uint8_t* inputWidth,
                                 uint8_t* outputWidth, uint16_t* format);
CAMSDK_FN OLK_GetActiveLookupTable(void* handle, uint16_t* identifier, uint16_t* parameter);
CAMSDK_FN OLK_SetActiveLookupTable(void* handle, uint16_t* identifier, uint16_t* parameter);
CAMSDK_FN OLK_LoadLookupTable(void* handle, uint16_t* identifier, uint16_t* packet, uint16_t* word,
                              uint16_t* length, uint8_t* data);
// The Bayer multipliers (mode 1 or 2, four multipliers 0..3999, with a 10 s
// command time-out); the colour-correction matrix (nine numbers, row by row).
CAMSDK_FN OLK_GetBayerMultiplier(void* handle, uint16_t* mode, uint16_t* multipliers);
CAMSDK_FN OLK_SetBayerMultiplier(void* handle, uint16_t mode, uint16_t* multipliers);
CAMSDK_FN OLK_GetColorCorrectionMatrix(void* handle, double* matrix);
// The intensifier of an intensified camera: its gating mode (the reserved
// words are outputs set to 0, or ignored inputs) and its MCP voltage and
// decay (flags bit 0 selects the second minimum voltage).
CAMSDK_FN OLK_GetIntensifiedGatingMode(void* handle, uint16_t* mode, uint16_t* reserved);
CAMSDK_FN OLK_SetIntensifiedGatingMode(void* handle, uint16_t mode, uint16_t reserved);
CAMSDK_FN OLK_GetIntensifiedMCP(void* handle, uint16_t* voltage, uint16_t* reserved1, uint32_t* decay,
                                uint32_t* reserved2, uint32_t* reserved3);
CAMSDK_FN OLK_SetIntensifiedMCP(void* handle, uint16_t voltage, uint16_t flags, uint16_t reserved1, uint32_t decay,
                                uint32_t reserved2, uint32_t reserved3);
// The sensor's dark offset in counts, from the description or the camera type.
CAMSDK_FN OLK_GetSensorDarkOffset(void* handle, uint16_t* offset);
// The whole sensor structure (wSize 8000, or the older layouts of 552 and
// 1872 bytes, whose embedded description sizes must be set): the getter
// reads the descriptions and the settings; the setter applies the settings
// in order, skipping those the camera does not know.
CAMSDK_FN OLK_GetSensorStruct(void* handle, camsdk::strSensor* sensor);
CAMSDK_FN OLK_SetSensorStruct(void* handle, camsdk::strSensor* sensor);
// The size of the images now and at most (double images twice as high).
CAMSDK_FN OLK_GetSizes(void* handle, uint16_t* xAct, uint16_t* yAct, uint16_t* xMax, uint16_t* yMax);

// ---------------------------------------------------------------- recording

// Arming applies all settings (up to 10 s). A set recording state is
// watched until the camera reports it (about 1 s; when stopping, one image's
// time more). Storage mode and recorder submode 0..1, acquire mode 0..4.
CAMSDK_FN OLK_ArmCamera(void* handle);
CAMSDK_FN OLK_GetRecordingState(void* handle, uint16_t* state);
CAMSDK_FN OLK_SetRecordingState(void* handle, uint16_t state);
CAMSDK_FN OLK_GetStorageMode(void* handle, uint16_t* mode);
CAMSDK_FN OLK_SetStorageMode(void* handle, uint16_t mode);
CAMSDK_FN OLK_GetRecorderSubmode(void* handle, uint16_t* submode);
CAMSDK_FN OLK_SetRecorderSubmode(void* handle, uint16_t submode);
CAMSDK_FN OLK_GetAcquireMode(void* handle, uint16_t* mode);
CAMSDK_FN OLK_SetAcquireMode(void* handle, uint16_t mode);
// images and params (four) are optional.
CAMSDK_FN OLK_GetAcquireModeEx(void* handle, uint16_t* mode, uint32_t* images, uint32_t* params);
CAMSDK_FN OLK_SetAcquireModeEx(void* handle, uint16_t mode, uint32_t images, uint32_t* params);
// Acquire control 1, 2 or 4; 8 sets 1, 2 and 0 in turn. The last two
// arguments are not used.
CAMSDK_FN OLK_GetAcquireControl(void* handle, uint32_t* control, uint32_t* unused, uint32_t unusedCount);
CAMSDK_FN OLK_SetAcquireControl(void* handle, uint32_t control, uint32_t* unused, uint32_t unusedCount);
CAMSDK_FN OLK_GetAcqEnblSignalStatus(void* handle, uint16_t* status);
CAMSDK_FN OLK_GetTimestampMode(void* handle, uint16_t* mode);
CAMSDK_FN OLK_SetTimestampMode(void* handle, uint16_t mode);
CAMSDK_FN OLK_GetRecordStopEvent(void* handle, uint16_t* mode, uint32_t* images);
CAMSDK_FN OLK_SetRecordStopEvent(void* handle, uint16_t mode, uint32_t images);
CAMSDK_FN OLK_StopRecord(void* handle, uint16_t* unused, uint32_t* unused2);
CAMSDK_FN OLK_SetDateTime(void* handle, uint8_t day, uint8_t month, uint16_t year, uint16_t hour, uint8_t minute,
                          uint8_t second);
// strRecording as a whole (wSize 3..100).
CAMSDK_FN OLK_GetRecordingStruct(void* handle, camsdk::strRecording* recording);
CAMSDK_FN OLK_SetRecordingStruct(void* handle, camsdk::strRecording* recording);

// ---------------------------------------------------------------- timing

// Delay and exposure in units of their time bases (0 ns, 1 us, 2 ms), checked
// against the description's limits (IR, modulation or standard); a table of
// up to 16 pairs. Each getter caches the camera's answer and each setter the
// camera's answer to it.
CAMSDK_FN OLK_GetDelayExposureTime(void* handle, uint32_t* delay, uint32_t* exposure, uint16_t* timeBaseDelay,
                                   uint16_t* timeBaseExposure);
CAMSDK_FN OLK_SetDelayExposureTime(void* handle, uint32_t delay, uint32_t exposure, uint16_t timeBaseDelay,
                                   uint16_t timeBaseExposure);
CAMSDK_FN OLK_GetDelayExposureTimeTable(void* handle, uint32_t* delays, uint32_t* exposures, uint16_t* timeBaseDelay,
                                        uint16_t* timeBaseExposure, uint16_t count);
CAMSDK_FN OLK_SetDelayExposureTimeTable(void* handle, uint32_t* delays, uint32_t* exposures, uint16_t timeBaseDelay,
                                        uint16_t timeBaseExposure, uint16_t count);
CAMSDK_FN OLK_GetTriggerMode(void* handle, uint16_t* mode);
CAMSDK_FN OLK_SetTriggerMode(void* handle, uint16_t mode);
// result: whether the camera started an exposure.
CAMSDK_FN OLK_ForceTrigger(void* handle, uint16_t* result);
CAMSDK_FN OLK_GetCameraBusyStatus(void* handle, uint16_t* busy);
CAMSDK_FN OLK_GetExpTrigSignalStatus(void* handle, uint16_t* status);
// Where the description has a power-down mode.
CAMSDK_FN OLK_GetPowerDownMode(void* handle, uint16_t* mode);
CAMSDK_FN OLK_SetPowerDownMode(void* handle, uint16_t mode);
CAMSDK_FN OLK_GetUserPowerDownTime(void* handle, uint32_t* time);
CAMSDK_FN OLK_SetUserPowerDownTime(void* handle, uint32_t time);
// The time one image takes, seconds and nanoseconds.
CAMSDK_FN OLK_GetCOCRuntime(void* handle, uint32_t* seconds, uint32_t* nanoseconds);
CAMSDK_FN OLK_GetFPSExposureMode(void* handle, uint16_t* mode, uint32_t* exposure);
CAMSDK_FN OLK_SetFPSExposureMode(void* handle, uint16_t mode, uint32_t* exposure);
CAMSDK_FN OLK_GetModulationMode(void* handle, uint16_t* mode, uint32_t* period, uint16_t* timeBase, uint32_t* count,
                                int32_t* monitorTime);
CAMSDK_FN OLK_SetModulationMode(void* handle, uint16_t mode, uint32_t period, uint16_t timeBase, uint32_t count,
                                int32_t monitorTime);
CAMSDK_FN OLK_GetFrameRate(void* handle, uint16_t* status, uint32_t* rate, uint32_t* exposure);
// rate and exposure are in and out.
CAMSDK_FN OLK_SetFrameRate(void* handle, uint16_t* status, uint16_t mode, uint32_t* rate, uint32_t* exposure);
CAMSDK_FN OLK_GetCameraSynchMode(void* handle, uint16_t* mode);
CAMSDK_FN OLK_SetCameraSynchMode(void* handle, uint16_t mode);
CAMSDK_FN OLK_GetImageTiming(void* handle, camsdk::strImageTiming* timing);
CAMSDK_FN OLK_GetFastTimingMode(void* handle, uint16_t* mode);
CAMSDK_FN OLK_SetFastTimingMode(void* handle, uint16_t mode);
CAMSDK_FN OLK_GetSensorSignalStatus(void* handle, uint32_t* status0, uint32_t* status1, uint32_t* status2,
                                    uint32_t* status3);
CAMSDK_FN OLK_GetCmosLineTiming(void* handle, uint16_t* parameter, uint16_t* timeBase, uint32_t* lineTime,
                                uint32_t* extra, uint16_t count);
CAMSDK_FN OLK_SetCmosLineTiming(void* handle, uint16_t parameter, uint16_t timeBase, uint32_t lineTime,
                                uint32_t* unused, uint16_t unusedCount);
CAMSDK_FN OLK_GetCmosLineExposureDelay(void* handle, uint32_t* exposureLines, uint32_t* delayLines, uint32_t* extra,
                                       uint16_t count);
CAMSDK_FN OLK_SetCmosLineExposureDelay(void* handle, uint32_t exposureLines, uint32_t delayLines, uint32_t* extra,
                                       uint16_t count);
CAMSDK_FN OLK_GetHWLEDSignal(void* handle, uint32_t* signal);
CAMSDK_FN OLK_SetHWLEDSignal(void* handle, uint32_t signal);
CAMSDK_FN OLK_GetIntensifiedLoopCount(void* handle, uint16_t* count, uint16_t* reserved);
CAMSDK_FN OLK_SetIntensifiedLoopCount(void* handle, uint16_t count, uint16_t reserved);
// strTiming as a whole (wSize 3..2352; the signal settings, frame rate and
// CMOS line timing only with the full size).
CAMSDK_FN OLK_GetTimingStruct(void* handle, camsdk::strTiming* timing);
CAMSDK_FN OLK_SetTimingStruct(void* handle, camsdk::strTiming* timing);

// ---------------------------------------------------------------- image

// The alignment of the pixel bits (0 or 1; a change re-applies the transfer
// parameters), the hot-pixel correction mode and the camera's hot-pixel
// lists (cleared with the caller's two confirmation words), the white
// balance (up to four parameters after the mode), the colour settings
// (strColorSet; the getter takes wSize 3..216 and fills only that much, the
// setter needs 216), the metadata mode with its size and version, the output
// format of a secondary image interface (the getter's interface selects the
// output; a change re-reads the transfer parameters) and the playback of a
// recorder segment through an HD-SDI output, all passed through unchanged.
CAMSDK_FN OLK_GetBitAlignment(void* handle, uint16_t* alignment);
CAMSDK_FN OLK_SetBitAlignment(void* handle, uint16_t alignment);
CAMSDK_FN OLK_GetHotPixelCorrectionMode(void* handle, uint16_t* mode);
CAMSDK_FN OLK_SetHotPixelCorrectionMode(void* handle, uint16_t mode);
CAMSDK_FN OLK_ClearHotPixelList(void* handle, uint16_t list, uint32_t first, uint32_t second);
CAMSDK_FN OLK_DoWhiteBalance(void* handle, uint16_t mode, uint16_t* params, uint16_t count);
CAMSDK_FN OLK_GetColorSettings(void* handle, camsdk::strColorSet* settings);
CAMSDK_FN OLK_SetColorSettings(void* handle, camsdk::strColorSet* settings);
CAMSDK_FN OLK_GetMetaDataMode(void* handle, uint16_t* mode, uint16_t* size, uint16_t* version);
CAMSDK_FN OLK_SetMetaDataMode(void* handle, uint16_t mode, uint16_t* size, uint16_t* version);
CAMSDK_FN OLK_GetInterfaceOutputFormat(void* handle, uint16_t* interface, uint16_t* format, uint16_t* reserved1,
                                       uint16_t* reserved2);
CAMSDK_FN OLK_SetInterfaceOutputFormat(void* handle, uint16_t interface, uint16_t format, uint16_t reserved1,
                                       uint16_t reserved2);
CAMSDK_FN OLK_PlayImagesFromSegmentHDSDI(void* handle, uint16_t word1, uint16_t word2, uint16_t word3, uint16_t word4,
                                         uint32_t dword1, uint32_t dword2, uint32_t dword3);
CAMSDK_FN OLK_GetPlayPositionHDSDI(void* handle, uint16_t* status, uint32_t* position);
// The hot-pixel lists in packets of 64 pairs (size entries of x and y receive
// the list, 0xFFFF where there is no pair); the settings and image counts of
// the recorder segments 1..4 (0x800A1020 on a camera without recorder), the
// segment structure (strSegment, wSize 3..108) and the image structure
// (strImage, wSize 3..2244), each filled only as far as its wSize reaches.
CAMSDK_FN OLK_ReadHotPixelList(void* handle, uint16_t list, uint16_t size, uint16_t* valid, uint16_t* maximum,
                               uint16_t* x, uint16_t* y);
CAMSDK_FN OLK_WriteHotPixelList(void* handle, uint16_t list, uint16_t count, uint16_t* x, uint16_t* y);
CAMSDK_FN OLK_GetSegmentImageSettings(void* handle, uint16_t segment, uint16_t* xRes, uint16_t* yRes,
                                      uint16_t* binHorz, uint16_t* binVert, uint16_t* roiX0, uint16_t* roiY0,
                                      uint16_t* roiX1, uint16_t* roiY1);
CAMSDK_FN OLK_GetNumberOfImagesInSegment(void* handle, uint16_t segment, uint32_t* valid, uint32_t* maximum);
CAMSDK_FN OLK_GetSegmentStruct(void* handle, uint16_t segment, camsdk::strSegment* structure);
CAMSDK_FN OLK_GetImageStruct(void* handle, camsdk::strImage* structure);

// ---------------------------------------------------------------- interface and transfer

// The interface library's time-outs (a TimeoutRecord of length bytes) and
// transfer parameters (length rounded down to a multiple of 4; at most 1024
// bytes), the presence check of a camera number at the interface, and the
// camera's state: status[0] bit 31 present, status[1] the generation count.
CAMSDK_FN OLK_SetTimeouts(void* handle, void* record, uint32_t length);
CAMSDK_FN OLK_GetTransferParameter(void* handle, void* record, int32_t length);
CAMSDK_FN OLK_SetTransferParameter(void* handle, void* record, int32_t length);
// The automatic transfer choice (for the Camera Link family: data format and
// lookup table from the ROI, pixel rate and output format; record, when its
// length is 20, receives what was sent).
CAMSDK_FN OLK_SetTransferParametersAuto(void* handle, void* record, int32_t length);
CAMSDK_FN OLK_CheckDeviceAvailability(void* handle, uint16_t number);
CAMSDK_FN OLK_GetDeviceStatus(void* handle, uint16_t number, uint32_t* status, uint16_t length);
// The persistent IP address of a GigE camera, taken at its next reboot (the
// setter asks for confirmation unless flags bit 0 is set).
CAMSDK_FN OLK_GetGigEIPAddress(void* handle, uint8_t* a, uint8_t* b, uint8_t* c, uint8_t* d);
CAMSDK_FN OLK_SetGigEIPAddress(void* handle, uint32_t flags, uint8_t a, uint8_t b, uint8_t c, uint8_t d);

// ---------------------------------------------------------------- storage

// The camera RAM (in pages) and its page size; the four segment sizes (in
// pages; the array is required, else 0x800A3006 "Check existence"); the clear
// of the active segment; the active segment (1..4; 1 after a failed read);
// the images the active segment holds at most; the memory compression mode
// (where the description has it; the reserved array is cleared up to count
// and only checked by the setter, which takes modes 0..2); and the storage
// structure (strStorage, wSize 3..188) read and written through them.
CAMSDK_FN OLK_GetCameraRamSize(void* handle, uint32_t* ramSize, uint16_t* pageSize);
CAMSDK_FN OLK_GetCameraRamSegmentSize(void* handle, uint32_t* sizes);
CAMSDK_FN OLK_SetCameraRamSegmentSize(void* handle, uint32_t* sizes);
CAMSDK_FN OLK_ClearRamSegment(void* handle);
CAMSDK_FN OLK_GetActiveRamSegment(void* handle, uint16_t* segment);
CAMSDK_FN OLK_SetActiveRamSegment(void* handle, uint16_t segment);
CAMSDK_FN OLK_GetMaxNumberOfImagesInSegment(void* handle, uint32_t* maximum);
CAMSDK_FN OLK_GetCompressionMode(void* handle, uint16_t* mode, uint32_t* reserved, uint16_t count);
CAMSDK_FN OLK_SetCompressionMode(void* handle, uint16_t mode, uint32_t* reserved, uint16_t count);
CAMSDK_FN OLK_GetStorageStruct(void* handle, camsdk::strStorage* storage);
CAMSDK_FN OLK_SetStorageStruct(void* handle, camsdk::strStorage* storage);

// ---------------------------------------------------------------- modulation (FLIM)

// The camera's FLIM words, passed through unchanged in argument order: the
// modulation parameters (the first two outputs required), the phase-sequence
// parameters (the first four), the image-processing flow (the first six),
// the master modulation frequency and the relative phase. Nothing is cached.
CAMSDK_FN OLK_GetFlimModulationParameter(void* handle, uint16_t* w0, uint16_t* w1, uint16_t* w2, uint16_t* w3);
CAMSDK_FN OLK_SetFlimModulationParameter(void* handle, uint16_t w0, uint16_t w1, uint16_t w2, uint16_t w3);
CAMSDK_FN OLK_GetFlimPhaseSequenceParameter(void* handle, uint16_t* w0, uint16_t* w1, uint16_t* w2, uint16_t* w3,
                                            uint16_t* w4, uint16_t* w5);
CAMSDK_FN OLK_SetFlimPhaseSequenceParameter(void* handle, uint16_t w0, uint16_t w1, uint16_t w2, uint16_t w3,
                                            uint16_t w4, uint16_t w5);
CAMSDK_FN OLK_GetFlimImageProcessingFlow(void* handle, uint16_t* w0, uint16_t* w1, uint16_t* w2, uint16_t* w3,
                                         uint16_t* w4, uint16_t* w5, uint16_t* w6, uint16_t* w7, uint16_t* w8,
                                         uint16_t* w9);
CAMSDK_FN OLK_SetFlimImageProcessingFlow(void* handle, uint16_t w0, uint16_t w1, uint16_t w2, uint16_t w3,
                                         uint16_t w4, uint16_t w5, uint16_t w6, uint16_t w7, uint16_t w8,
                                         uint16_t w9);
CAMSDK_FN OLK_GetFlimMasterModulationFrequency(void* handle, uint32_t* value);
CAMSDK_FN OLK_SetFlimMasterModulationFrequency(void* handle, uint32_t value);
CAMSDK_FN OLK_GetFlimRelativePhase(void* handle, uint32_t* value);
CAMSDK_FN OLK_SetFlimRelativePhase(void* handle, uint32_t value);
