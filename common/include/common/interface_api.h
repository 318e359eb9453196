// The interface-library API: the 26 functions that VX3_GigE, VX3_GigE2 and
// VX3_GigE1 export by name at fixed ordinals, their records and result codes.
//
// Every function returns a 32-bit error code (0 = success). A camera handle
// is an opaque pointer-sized value returned by Open_Cam_Ext; interface camera
// numbers start at 0. All other arguments are 32-bit integers except
// pointers and events, which are pointer-sized; records that hold pointers
// change their layout with the build's width. Callers bind the functions by
// name (kInterfaceExports); the ordinals keep the three libraries in step.
//
// A library that exports these functions defines OLK_INTERFACE_EXPORT (as
// its visibility attribute) before including this header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/transfer_parameters.h"

namespace gige2 {

using CameraHandle = void*;

// ------------------------------------------------------------ records

// First argument of Open_Cam and Open_Cam_Ext: bits 0-7 the camera number at
// the interface, the higher bits option flags of the camera SDK. VX3_GigE2
// takes the whole word as the camera number, so a set flag bit puts it out of
// range.
using OpenWord = uint32_t;

// Third argument of Open_Cam_Ext (may be null): five pointer-sized values,
// then five 32-bit option words. dwOpenOptions[0] is the camera's IPv4
// address with the first octet in the most significant byte; 0 opens by
// camera number.
struct OpenParams {
  const void* pOpenArgs[5];
  uint32_t dwOpenOptions[5];
};
static_assert(offsetof(OpenParams, dwOpenOptions) == (sizeof(void*) == 8 ? 40 : 20));
static_assert(sizeof(OpenParams) == (sizeof(void*) == 8 ? 64 : 40));

// Set_Timeouts: only the fields that the given size covers completely are
// used (size >= 4, >= 8, >= 12).
struct TimeoutRecord {
  uint32_t commandMs;
  uint32_t imageMs;
  uint32_t transferMs;
};
static_assert(sizeof(TimeoutRecord) == 12);
static_assert(offsetof(TimeoutRecord, imageMs) == 4);
static_assert(offsetof(TimeoutRecord, transferMs) == 8);

// Get_ and Set_Transfer_Parameters: TransferParametersGigE (32 bytes) and
// its 36-byte form TransferParametersGigEExt, which adds the missing packets,
// in "common/transfer_parameters.h".
constexpr uint32_t kDefaultPixelFormat = 0x01100007;

// Set_Image_Parameters (16 bytes): the library keeps the low 16 bits of width
// and height.
struct ImageParameters {
  uint32_t width;
  uint32_t height;  // metadata lines included
  uint32_t reserved[2];
};
static_assert(sizeof(ImageParameters) == 16);

// Set_ and Get_Image_Transfer_Mode (48 bytes, all fields u16).
struct ImageTransferMode {
  uint16_t wSize;         // not read by the interface libraries
  uint16_t wMode;         // 0 = standard
  uint16_t wImageWidth;
  uint16_t wImageHeight;
  uint16_t wTxWidth;
  uint16_t wTxHeight;
  uint16_t wParam[8];     // passed to and from the camera unchanged
  uint16_t wReserved[10];
};
static_assert(sizeof(ImageTransferMode) == 48);
static_assert(offsetof(ImageTransferMode, wMode) == 2);
static_assert(offsetof(ImageTransferMode, wTxHeight) == 10);
static_assert(offsetof(ImageTransferMode, wParam) == 12);
static_assert(offsetof(ImageTransferMode, wReserved) == 28);

// Enable_Error_Messages: receives each error message text.
using ErrorMessageCallback = void (*)(const char* text);
// Flags of Enable_Error_Messages.
constexpr uint32_t kErrorMessagesOn = 0x1;
constexpr uint32_t kErrorMessagesBox = 0x2;
constexpr uint32_t kErrorMessagesCallback = 0x4;

// ------------------------------------------------------------ result codes
// Driver layer, GigE driver device 0x32; camera errors pass through. A code
// may have more causes in a library: in VX3_GigE2 kErrWrongSize also means a
// failed acquisition stop, start or fetch, kErrDeviceOpened a preparation or
// restart already running, kErrHandleMismatch an abandoned mutex, a
// connection lost at a restart or an image thread that did not start.
constexpr uint32_t kErrInvalidCameraNumber = 0x80322001;  // also: session or channel not created
constexpr uint32_t kErrDeviceNotAvailable = 0x80322006;   // unknown handle, no device, discovery failed
constexpr uint32_t kErrWrongSize = 0x80322007;            // record size; image settings; grab error
constexpr uint32_t kErrChecksum = 0x80322008;             // answer size word or check byte
constexpr uint32_t kErrStreamRefused = 0x80322009;        // stream settings refused
constexpr uint32_t kErrDeviceOpened = 0x8032200B;         // camera in use at open; image still in transfer
constexpr uint32_t kErrWrongAnswer = 0x8032200C;          // image size or acquisition state; wrong answer
constexpr uint32_t kErrCancelled = 0x80322010;            // image request cancelled
constexpr uint32_t kErrSendFailed = 0x80322020;
constexpr uint32_t kErrTransferModePending = 0x80322033;  // transfer mode change with requests pending
constexpr uint32_t kErrNotAccessible = 0x80321082;        // camera lost and not rediscovered
constexpr uint32_t kErrTransferModeDiffers = 0xA0320001;
constexpr uint32_t kErrQueuedTimeout = 0xA0320005;        // Get_Image_Queued timed out
constexpr uint32_t kErrBadArgument = 0xA0322001;          // also: a null pointer
constexpr uint32_t kErrHandleMismatch = 0xA0322002;       // re-open with a handle of another number
constexpr uint32_t kErrMessageLog = 0xA0322004;
constexpr uint32_t kErrTimeout = 0xA0322005;
constexpr uint32_t kErrAppDataFolder = 0xA0000004;

// ------------------------------------------------------------ functions

constexpr uint16_t kOrdOpenCam = 1;
constexpr uint16_t kOrdCloseCam = 2;
constexpr uint16_t kOrdCheckDeviceAvailability = 3;
constexpr uint16_t kOrdOpenCamExt = 4;
constexpr uint16_t kOrdControlCommand = 5;
constexpr uint16_t kOrdSetTimeouts = 6;
constexpr uint16_t kOrdGetGenerationCount = 8;
constexpr uint16_t kOrdGetImageQueued = 10;
constexpr uint16_t kOrdSetImageBuffer = 11;
constexpr uint16_t kOrdCancelImages = 12;
constexpr uint16_t kOrdGetPendingBuffer = 13;
constexpr uint16_t kOrdGetTransferParameters = 15;
constexpr uint16_t kOrdSetTransferParameters = 16;
constexpr uint16_t kOrdSetImageParameters = 17;
constexpr uint16_t kOrdSetImageTransferMode = 18;
constexpr uint16_t kOrdGetImageTransferMode = 19;
constexpr uint16_t kOrdGetByterateData = 20;
constexpr uint16_t kOrdSetDriverEvent = 21;
constexpr uint16_t kOrdEnableErrorMessages = 40;
constexpr uint16_t kOrdEnableMessageLog = 41;
constexpr uint16_t kOrdSaveProtocol = 42;
constexpr uint16_t kOrdSetProtocol = 43;
constexpr uint16_t kOrdGetProtocol = 44;
constexpr uint16_t kOrdGetCameraError = 45;
constexpr uint16_t kOrdDriverStatusInfo = 46;
constexpr uint16_t kOrdCameraDebugInfo = 47;

struct InterfaceExport {
  uint16_t ordinal;
  const char* name;
};
inline constexpr InterfaceExport kInterfaceExports[] = {
    {kOrdOpenCam, "Open_Cam"},
    {kOrdCloseCam, "Close_Cam"},
    {kOrdCheckDeviceAvailability, "Check_Device_Availability"},
    {kOrdOpenCamExt, "Open_Cam_Ext"},
    {kOrdControlCommand, "Control_Command"},
    {kOrdSetTimeouts, "Set_Timeouts"},
    {kOrdGetGenerationCount, "Get_Generation_Count"},
    {kOrdGetImageQueued, "Get_Image_Queued"},
    {kOrdSetImageBuffer, "Set_Image_Buffer"},
    {kOrdCancelImages, "Cancel_Images"},
    {kOrdGetPendingBuffer, "Get_Pending_Buffer"},
    {kOrdGetTransferParameters, "Get_Transfer_Parameters"},
    {kOrdSetTransferParameters, "Set_Transfer_Parameters"},
    {kOrdSetImageParameters, "Set_Image_Parameters"},
    {kOrdSetImageTransferMode, "Set_Image_Transfer_Mode"},
    {kOrdGetImageTransferMode, "Get_Image_Transfer_Mode"},
    {kOrdGetByterateData, "Get_Byterate_Data"},
    {kOrdSetDriverEvent, "Set_Driver_Event"},
    {kOrdEnableErrorMessages, "Enable_Error_Messages"},
    {kOrdEnableMessageLog, "Enable_Message_Log"},
    {kOrdSaveProtocol, "Save_Protocol"},
    {kOrdSetProtocol, "Set_Protocol"},
    {kOrdGetProtocol, "Get_Protocol"},
    {kOrdGetCameraError, "Get_Camera_Error"},
    {kOrdDriverStatusInfo, "Driver_Status_Info"},
    {kOrdCameraDebugInfo, "Camera_Debug_Info"},
};
static_assert(sizeof(kInterfaceExports) / sizeof(kInterfaceExports[0]) == 26);

}  // namespace gige2

#if !defined(OLK_INTERFACE_EXPORT)
#define OLK_INTERFACE_EXPORT
#endif
// Declares (or, in the exporting library, defines) one of the functions.
#define OLK_INTERFACE_FN extern "C" OLK_INTERFACE_EXPORT uint32_t

// Opening and closing. Open_Cam is Open_Cam_Ext without open parameters; a
// re-open of an open number with *handle 0 returns the same handle. Close_Cam
// writes 0 to the caller's handle (VX3_GigE2; VX3_GigE1 leaves it).
OLK_INTERFACE_FN Open_Cam(gige2::OpenWord number, gige2::CameraHandle* handle);
OLK_INTERFACE_FN Open_Cam_Ext(gige2::OpenWord number, gige2::CameraHandle* handle,
                              const gige2::OpenParams* params);
OLK_INTERFACE_FN Close_Cam(gige2::CameraHandle* handle);
// Refreshes the library's camera list and tells whether number can be opened.
OLK_INTERFACE_FN Check_Device_Availability(uint32_t number);

// One camera telegram exchange.
OLK_INTERFACE_FN Control_Command(gige2::CameraHandle handle, const void* telegram,
                                 uint32_t telegramSize, void* answer, uint32_t answerSize);
OLK_INTERFACE_FN Set_Timeouts(gige2::CameraHandle handle, const gige2::TimeoutRecord* timeouts,
                              uint32_t size);
OLK_INTERFACE_FN Get_Generation_Count(gige2::CameraHandle handle, uint32_t* count);

// Images: one queued request per image (event is the caller's kernel event,
// set when the request ends; status receives its result), or a blocking read.
OLK_INTERFACE_FN Get_Image_Queued(gige2::CameraHandle handle, uint32_t timeoutMs, int32_t segment,
                                  int32_t firstImage, int32_t lastImage, int32_t mode, void* buffer,
                                  uint32_t bufferSize);
OLK_INTERFACE_FN Set_Image_Buffer(gige2::CameraHandle handle, uintptr_t event, int32_t segment,
                                  int32_t firstImage, int32_t lastImage, int32_t mode, void* buffer,
                                  uint32_t bufferSize, uint32_t* status);
OLK_INTERFACE_FN Cancel_Images(gige2::CameraHandle handle);
OLK_INTERFACE_FN Get_Pending_Buffer(gige2::CameraHandle handle, uint32_t* count);

// Stream and image settings.
OLK_INTERFACE_FN Get_Transfer_Parameters(gige2::CameraHandle handle,
                                         gige2::TransferParametersGigE* parameters, uint32_t size);
OLK_INTERFACE_FN Set_Transfer_Parameters(gige2::CameraHandle handle,
                                         const gige2::TransferParametersGigE* parameters,
                                         uint32_t size);
OLK_INTERFACE_FN Set_Image_Parameters(gige2::CameraHandle handle,
                                      const gige2::ImageParameters* parameters, uint32_t size);
OLK_INTERFACE_FN Set_Image_Transfer_Mode(gige2::CameraHandle handle,
                                         const gige2::ImageTransferMode* mode, uint32_t size);
OLK_INTERFACE_FN Get_Image_Transfer_Mode(gige2::CameraHandle handle, gige2::ImageTransferMode* mode,
                                         uint32_t size);

// Messages and logs. Enable_Error_Messages' result is not to be relied on.
OLK_INTERFACE_FN Enable_Error_Messages(uint32_t flags, gige2::ErrorMessageCallback callback);
OLK_INTERFACE_FN Enable_Message_Log(uint32_t mode, const char* fileName);
// The camera error of the last error answer any camera of the process got.
OLK_INTERFACE_FN Get_Camera_Error();

// Driver information and traces (no operation in the Gen2 library).
OLK_INTERFACE_FN Driver_Status_Info(gige2::CameraHandle handle);
OLK_INTERFACE_FN Get_Byterate_Data(gige2::CameraHandle handle);
OLK_INTERFACE_FN Set_Driver_Event(gige2::CameraHandle handle, uintptr_t event);
OLK_INTERFACE_FN Camera_Debug_Info(gige2::CameraHandle handle);
OLK_INTERFACE_FN Save_Protocol(gige2::CameraHandle handle, void* unused, uint32_t* length);
OLK_INTERFACE_FN Set_Protocol(gige2::CameraHandle handle, uint32_t mask, uint32_t* length);
OLK_INTERFACE_FN Get_Protocol(gige2::CameraHandle handle, uint32_t* mask, uint32_t* length);

namespace gige2 {
// Pointer types of the 26 functions, for the libraries that bind them.
using Open_Cam_Fn = decltype(&::Open_Cam);
using Open_Cam_Ext_Fn = decltype(&::Open_Cam_Ext);
using Close_Cam_Fn = decltype(&::Close_Cam);
using Check_Device_Availability_Fn = decltype(&::Check_Device_Availability);
using Control_Command_Fn = decltype(&::Control_Command);
using Set_Timeouts_Fn = decltype(&::Set_Timeouts);
using Get_Generation_Count_Fn = decltype(&::Get_Generation_Count);
using Get_Image_Queued_Fn = decltype(&::Get_Image_Queued);
using Set_Image_Buffer_Fn = decltype(&::Set_Image_Buffer);
using Cancel_Images_Fn = decltype(&::Cancel_Images);
using Get_Pending_Buffer_Fn = decltype(&::Get_Pending_Buffer);
using Get_Transfer_Parameters_Fn = decltype(&::Get_Transfer_Parameters);
using Set_Transfer_Parameters_Fn = decltype(&::Set_Transfer_Parameters);
using Set_Image_Parameters_Fn = decltype(&::Set_Image_Parameters);
using Set_Image_Transfer_Mode_Fn = decltype(&::Set_Image_Transfer_Mode);
using Get_Image_Transfer_Mode_Fn = decltype(&::Get_Image_Transfer_Mode);
using Enable_Error_Messages_Fn = decltype(&::Enable_Error_Messages);
using Enable_Message_Log_Fn = decltype(&::Enable_Message_Log);
using Get_Camera_Error_Fn = decltype(&::Get_Camera_Error);
using Driver_Status_Info_Fn = decltype(&::Driver_Status_Info);
using Get_Byterate_Data_Fn = decltype(&::Get_Byterate_Data);
using Set_Driver_Event_Fn = decltype(&::Set_Driver_Event);
using Camera_Debug_Info_Fn = decltype(&::Camera_Debug_Info);
using Save_Protocol_Fn = decltype(&::Save_Protocol);
using Set_Protocol_Fn = decltype(&::Set_Protocol);
using Get_Protocol_Fn = decltype(&::Get_Protocol);
}  // namespace gige2
