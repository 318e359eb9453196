// The caller structures of the camera API, which are also the members of the
// SDK's camera record: each begins with its wSize (the member's size in
// bytes) and the structure functions copy between the record's member and the
// caller's structure from the word after wSize on, as far as the caller's
// wSize allows. The offsets are therefore part of the camera API; they are
// fixed for i386 and checked below for both widths.
//
// All fields are little-endian: w unsigned 16-bit, s signed 16-bit, dw
// unsigned 32-bit, b/uc 8-bit. Structures without pointer-sized fields have
// one layout in both widths. strOLKBuf and strAPIManager hold handles and
// pointers: on x86-64 they keep the same member order with natural alignment.
// Reserved fields stay zero. A member that is itself one of these structures
// is named after its type (camType for strCamType, olkBuf for strOLKBuf).
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/interface_api.h"

namespace camsdk {

constexpr bool kWide = sizeof(void*) == 8;

// ------------------------------------------------------------ general

struct strHWVersion {
  char szName[16];  // NUL-terminated, at most 15 significant
  uint16_t wBatchNo;
  uint16_t wRevision;
  uint16_t wVariant;
  uint8_t ucReserved[40];
};
static_assert(sizeof(strHWVersion) == 62 && offsetof(strHWVersion, wVariant) == 20);

struct strFWVersion {
  char szName[16];
  uint8_t bMinorRev;
  uint8_t bMajorRev;
  uint16_t wVariant;
  uint8_t ucReserved[44];
};
static_assert(sizeof(strFWVersion) == 64 && offsetof(strFWVersion, wVariant) == 18);

// The fixed word of strCamType.
constexpr uint32_t kCamTypeFixedWord = 0x0DF0EEF8;

struct strCamType {
  uint16_t wSize;  // 1364
  uint16_t wCamType;
  uint16_t wCamSubType;
  uint16_t wReserved1;
  uint32_t dwSerialNumber;
  uint32_t dwHWVersion;
  uint32_t dwFWVersion;
  uint16_t wInterfaceType;
  uint16_t wHWVersionCount;
  strHWVersion hwVersion[10];
  uint16_t wFWVersionCount;
  strFWVersion fwVersion[10];
  // u32 kCamTypeFixedWord, written at creation; it lies off the 4-byte grid.
  uint8_t ucFixedWord[4];
  uint8_t ucReserved[74];
};
static_assert(sizeof(strCamType) == 1364);
static_assert(offsetof(strCamType, dwSerialNumber) == 8 && offsetof(strCamType, wInterfaceType) == 20 &&
              offsetof(strCamType, hwVersion) == 24 && offsetof(strCamType, wFWVersionCount) == 644 &&
              offsetof(strCamType, fwVersion) == 646 && offsetof(strCamType, ucFixedWord) == 1286);

struct strGeneral {
  uint16_t wSize;  // 1460
  uint16_t wReserved;
  strCamType camType;
  uint32_t dwCamHealthWarnings;
  uint32_t dwCamHealthErrors;
  uint32_t dwCamHealthStatus;
  int16_t sCCDTemperature;
  int16_t sCamTemperature;
  int16_t sPowerSupplyTemperature;
  uint8_t ucReserved[74];
};
static_assert(sizeof(strGeneral) == 1460);
static_assert(offsetof(strGeneral, camType) == 4 && offsetof(strGeneral, dwCamHealthWarnings) == 1368 &&
              offsetof(strGeneral, sCCDTemperature) == 1380 && offsetof(strGeneral, sPowerSupplyTemperature) == 1384);

// The firmware information block of OLK_GetFirmwareInfo: the number of
// devices the camera reports in all and the ten records of one block (zero
// beyond the block's devices).
struct strFirmwareInfo {
  uint16_t wNumberOfDevices;
  strFWVersion strDevice[10];
};
static_assert(sizeof(strFirmwareInfo) == 642 && offsetof(strFirmwareInfo, strDevice) == 2);

// ------------------------------------------------------------ descriptions

// dwGeneralCapsDESC1 bits.
constexpr uint32_t GENERALCAPS1_NOISE_FILTER = 0x00000001;
constexpr uint32_t GENERALCAPS1_HOT_PIXEL_CORRECTION = 0x00000040;
constexpr uint32_t GENERALCAPS1_NO_RECORDER = 0x00001000;
constexpr uint32_t GENERALCAPS1_METADATA = 0x00004000;
constexpr uint32_t GENERALCAPS1_CDI_MODE = 0x00010000;
constexpr uint32_t GENERALCAPS1_ROI_VERT_SYMM = 0x00800000;
constexpr uint32_t GENERALCAPS1_ROI_HORZ_SYMM = 0x01000000;
constexpr uint32_t GENERALCAPS1_COOLING_SETPOINTS = 0x02000000;
constexpr uint32_t GENERALCAPS1_USER_INTERFACE = 0x04000000;
constexpr uint32_t GENERALCAPS1_DESCRIPTION3 = 0x10000000;
constexpr uint32_t GENERALCAPS1_INTENSIFIED = 0x20000000;
constexpr uint32_t GENERALCAPS1_HW_IO_SIGNALS = 0x40000000;
constexpr uint32_t GENERALCAPS1_DESCRIPTION2 = 0x80000000;

// dwExtCapsDESC bits.
constexpr uint32_t EXTCAPS_MEMORY_COMPRESSION = 0x00000200;
constexpr uint32_t EXTCAPS_COMPRESSION_MODE2 = 0x00000400;
constexpr uint32_t EXTCAPS_BINNING_MODES = 0x00000800;

// The standard description (GET_CAMERA_DESCRIPTION).
struct strDescription {
  uint16_t wSize;  // 436
  uint16_t wSensorTypeDESC;
  uint16_t wSensorSubTypeDESC;
  uint16_t wMaxHorzResStdDESC;
  uint16_t wMaxVertResStdDESC;
  uint16_t wMaxHorzResExtDESC;
  uint16_t wMaxVertResExtDESC;
  uint16_t wDynResDESC;
  uint16_t wMaxBinHorzDESC;
  uint16_t wBinHorzSteppingDESC;
  uint16_t wMaxBinVertDESC;
  uint16_t wBinVertSteppingDESC;
  uint16_t wRoiHorzStepDESC;
  uint16_t wRoiVertStepDESC;
  uint16_t wNumADCsDESC;
  uint16_t wMinRoiHorzDESC;
  uint32_t dwPixelRateDESC[4];
  uint32_t dwReserved1[20];
  uint16_t wConvFactDESC[4];
  int16_t sCoolingSetpointsDESC[10];
  uint16_t wReserved2[10];
  uint16_t wIRDESC;
  uint16_t wMinRoiVertDESC;
  uint32_t dwMinDelayDESC;
  uint32_t dwMaxDelayDESC;
  uint32_t dwMinDelayStepDESC;
  uint32_t dwMinExposureDESC;
  uint32_t dwMaxExposureDESC;
  uint32_t dwMinExposureStepDESC;
  uint32_t dwMinDelayIRDESC;
  uint32_t dwMaxDelayIRDESC;
  uint32_t dwMinExposureIRDESC;
  uint32_t dwMaxExposureIRDESC;
  uint16_t wOpaqueA;
  uint16_t wDoubleImageDESC;
  int16_t sMinCoolSetDESC;
  int16_t sMaxCoolSetDESC;
  int16_t sDefaultCoolSetDESC;
  uint16_t wPowerDownModeDESC;
  uint16_t wOffsetRegulationDESC;
  uint16_t wOpaqueBCD[3];
  uint16_t wZeroedOnRead;  // set to 0 by every read of the description
  uint16_t wNumCoolingSetpointsDESC;
  uint32_t dwGeneralCapsDESC1;
  uint32_t dwOpaqueEI[5];
  uint32_t dwExtCapsDESC;
  uint32_t dwOpaqueJ;
  uint32_t dwReserved3[40];
};
static_assert(sizeof(strDescription) == 436);
static_assert(offsetof(strDescription, wMinRoiHorzDESC) == 30 && offsetof(strDescription, dwPixelRateDESC) == 32 &&
              offsetof(strDescription, wConvFactDESC) == 128 &&
              offsetof(strDescription, sCoolingSetpointsDESC) == 136 && offsetof(strDescription, wIRDESC) == 176 &&
              offsetof(strDescription, dwMinDelayDESC) == 180 && offsetof(strDescription, dwMaxExposureIRDESC) == 216 &&
              offsetof(strDescription, wOpaqueA) == 220 && offsetof(strDescription, sDefaultCoolSetDESC) == 228 &&
              offsetof(strDescription, wZeroedOnRead) == 240 && offsetof(strDescription, dwGeneralCapsDESC1) == 244 &&
              offsetof(strDescription, dwExtCapsDESC) == 268 && offsetof(strDescription, dwReserved3) == 276);

// Description 2 (GET_CAMERA_DESCRIPTION_EX type 1): 16 u32 from the answer.
struct strDescription2 {
  uint16_t wSize;  // 296
  uint16_t wReserved;
  uint32_t dwWords1[9];  // answer offsets 4..39, opaque
  uint32_t dwMinDelayModDESC;
  uint32_t dwMaxDelayModDESC;
  uint32_t dwOpaque48;
  uint32_t dwMinExposureModDESC;
  uint32_t dwMaxExposureModDESC;
  uint32_t dwOpaque60;
  uint32_t dwModulationCapsDESC;  // bit 0: modulation mode present
  uint8_t ucReserved[228];
};
static_assert(sizeof(strDescription2) == 296 && offsetof(strDescription2, dwMinDelayModDESC) == 40 &&
              offsetof(strDescription2, dwMaxExposureModDESC) == 56 &&
              offsetof(strDescription2, dwModulationCapsDESC) == 64);

// The intensified-camera description (GET_CAMERA_DESCRIPTION_EX type 2).
struct strDescriptionIntensified {
  uint16_t wSize;      // 160
  uint16_t wWords[7];  // [2] wMinVoltageDESC, [3] wMaxVoltageDESC, [5] wMinVoltage2DESC
  uint32_t dwMinDecayDESC;
  uint32_t dwMaxDecayDESC;
  uint32_t dwGatingModesDESC;
  uint8_t ucOpaque[24];
  uint32_t dwOpaque[4];
  uint8_t ucReserved[92];
};
static_assert(sizeof(strDescriptionIntensified) == 160 && offsetof(strDescriptionIntensified, dwMinDecayDESC) == 16 &&
              offsetof(strDescriptionIntensified, dwGatingModesDESC) == 24 &&
              offsetof(strDescriptionIntensified, dwOpaque) == 52);

// Description 3 (GET_CAMERA_DESCRIPTION_EX type 3).
struct strDescription3 {
  uint16_t wSize;  // 192
  uint16_t wDarkOffsetDESC3;
  uint32_t dwWords[4];
  uint16_t wMinRoiHorzDESC3;
  uint16_t wMinRoiVertDESC3;
  uint16_t wWords1[4];
  uint16_t wWords2[16];
  uint8_t ucReserved[128];
};
static_assert(sizeof(strDescription3) == 192 && offsetof(strDescription3, wMinRoiHorzDESC3) == 20 &&
              offsetof(strDescription3, wWords2) == 32);

// ------------------------------------------------------------ sensor

constexpr uint16_t kMaxSignals = 20;

// One hardware I/O signal's descriptor.
struct strSingleSignalDesc {
  uint16_t wSize;  // 200
  uint16_t wReserved;
  char szSignalName[4][25];
  uint16_t wSignalDefinitions;  // bit 4 + n: select n carries a timing parameter
  uint16_t wSignalTypes;
  uint16_t wSignalPolarity;
  uint16_t wSignalFilter;
  uint8_t ucReserved[88];
};
static_assert(sizeof(strSingleSignalDesc) == 200 && offsetof(strSingleSignalDesc, wSignalDefinitions) == 104);

struct strSignalDesc {
  uint16_t wSize;          // 6100
  uint16_t wNumOfSignals;  // 0: the count has not been read
  strSingleSignalDesc singleSignalDesc[kMaxSignals];
  uint8_t ucReserved[2096];
};
static_assert(sizeof(strSignalDesc) == 6100);

struct strSensor {
  uint16_t wSize;  // 8000
  uint16_t wReserved;
  strDescription description;
  strDescription2 description2;
  strDescriptionIntensified descriptionIntensified;
  strDescription3 description3;
  uint8_t ucReserved1[672];
  // The settings, each the last value the camera confirmed.
  uint16_t wSensorformat;
  uint16_t wRoiX0;
  uint16_t wRoiY0;
  uint16_t wRoiX1;
  uint16_t wRoiY1;
  uint16_t wBinHorz;
  uint16_t wBinVert;
  uint16_t wReserved2;
  uint32_t dwPixelRate;
  uint16_t wConvFact;
  uint16_t wDoubleImage;
  uint16_t wADCOperation;
  uint16_t wIR;
  int16_t sCoolSet;
  uint16_t wOffsetRegulation;
  uint16_t wNoiseFilterMode;
  uint16_t wReserved3;
  uint16_t wDSNUAdjustMode;
  uint16_t wCDIMode;
  uint16_t wIntensifiedVoltage;
  uint16_t wIntensifiedGatingMode;
  uint32_t dwIntensifiedDecay;
  uint8_t ucReserved4[64];
  strSignalDesc signalDesc;
  uint32_t dwReserved[7];
};
static_assert(sizeof(strSensor) == 8000);
static_assert(offsetof(strSensor, description) == 4 && offsetof(strSensor, description2) == 440 &&
              offsetof(strSensor, descriptionIntensified) == 736 && offsetof(strSensor, description3) == 896 &&
              offsetof(strSensor, wSensorformat) == 1760 && offsetof(strSensor, dwPixelRate) == 1776 &&
              offsetof(strSensor, dwIntensifiedDecay) == 1804 && offsetof(strSensor, signalDesc) == 1872 &&
              offsetof(strSensor, dwReserved) == 7972);

// ------------------------------------------------------------ timing

// One hardware I/O signal's setting.
struct strSignal {
  uint16_t wSize;  // 60
  uint16_t wSignalNum;
  uint16_t wEnabled;
  uint16_t wType;
  uint16_t wPolarity;
  uint16_t wFilterSetting;
  uint16_t wSelected;
  uint16_t wReserved;
  uint32_t dwParameter[4];
  uint32_t dwSignalFunctionality[4];  // 7: the timing function
  uint8_t ucReserved[8];
  uint32_t dwReserved;
};
static_assert(sizeof(strSignal) == 60 && offsetof(strSignal, dwParameter) == 16 &&
              offsetof(strSignal, dwSignalFunctionality) == 32);

struct strTiming {
  uint16_t wSize;           // 2352
  uint16_t wTimeBaseDelay;  // 0 ns, 1 us, 2 ms
  uint16_t wTimeBaseExposure;
  uint16_t wCmosParameter;
  uint32_t dwCmosDelayLines;
  uint32_t dwCmosExposureLines;
  uint32_t dwDelayTable[16];
  uint8_t ucReserved1[440];
  uint32_t dwCmosLineTimeMax;
  uint32_t dwCmosLineTimeMin;
  uint32_t dwCmosLineTime;
  uint16_t wCmosTimeBase;
  uint16_t wIntensifiedLoops;
  uint32_t dwExposureTable[16];
  uint8_t ucReserved2[440];
  uint32_t dwCmosLineTimeStep;
  uint32_t dwReserved3;
  uint16_t wTriggerMode;
  uint16_t wForceTrigger;
  uint16_t wCameraBusyStatus;
  uint16_t wPowerDownMode;
  uint32_t dwUserPowerDownTime;
  uint16_t wExpTrigSignalStatus;
  uint16_t wFPSExposureMode;
  uint32_t dwFPSExposureTime;
  uint16_t wModulationMode;
  uint16_t wCameraSynchMode;
  uint32_t dwPeriodTime;
  uint16_t wPeriodTimebase;
  uint16_t wReserved4;
  uint32_t dwModulationCount;
  int32_t lMonitorTime;
  strSignal signal[kMaxSignals];
  uint16_t wFrameRateStatus;
  uint16_t wFrameRateMode;
  uint32_t dwFrameRate;
  uint32_t dwFrameRateExposure;
  uint16_t wTimingControlMode;
  uint16_t wFastTimingMode;
  uint16_t wReserved5[24];
};
static_assert(sizeof(strTiming) == 2352);
static_assert(offsetof(strTiming, dwDelayTable) == 16 && offsetof(strTiming, dwCmosLineTimeMax) == 520 &&
              offsetof(strTiming, dwExposureTable) == 536 && offsetof(strTiming, dwCmosLineTimeStep) == 1040 &&
              offsetof(strTiming, wTriggerMode) == 1048 && offsetof(strTiming, lMonitorTime) == 1084 &&
              offsetof(strTiming, signal) == 1088 && offsetof(strTiming, wFrameRateStatus) == 2288 &&
              offsetof(strTiming, wTimingControlMode) == 2300 && offsetof(strTiming, wReserved5) == 2304);

// The camera's image timing values (OLK_GetImageTiming).
struct strImageTiming {
  uint16_t wSize;  // 80
  uint16_t wReserved1;
  uint32_t dwTiming[8];
  uint8_t ucReserved2[44];
};
static_assert(sizeof(strImageTiming) == 80);

// ------------------------------------------------------------ storage and recording

struct strStorage {
  uint16_t wSize;  // 188
  uint16_t wReserved1;
  uint32_t dwRamSize;
  uint16_t wPageSize;
  uint16_t wReserved2;
  uint32_t dwRamSegSize[4];
  uint8_t ucReserved3[80];
  uint16_t wActiveRamSegment;  // 1..4
  uint16_t wCompressionMode;
  uint16_t wReserved4[38];
};
static_assert(sizeof(strStorage) == 188 && offsetof(strStorage, dwRamSegSize) == 12 &&
              offsetof(strStorage, wActiveRamSegment) == 108 && offsetof(strStorage, wReserved4) == 112);

struct strRecording {
  uint16_t wSize;  // 100
  uint16_t wStorageMode;
  uint16_t wRecSubmode;
  uint16_t wRecState;
  uint16_t wAcquMode;
  uint16_t wAcquEnableStatus;
  uint8_t ucDay;
  uint8_t ucMonth;
  uint16_t wYear;
  uint16_t wHour;
  uint8_t ucMin;
  uint8_t ucSec;
  uint16_t wTimeStampMode;
  uint16_t wRecordStopEventMode;
  uint32_t dwRecordStopDelayImages;
  uint16_t wMetaDataMode;  // bit 0: metadata on
  uint16_t wMetaDataSize;
  uint16_t wMetaDataVersion;
  uint16_t wReserved1;
  uint32_t dwAcquModeExNumberImages;
  uint32_t dwAcquModeExReserved[4];
  uint16_t wReserved2[22];
};
static_assert(sizeof(strRecording) == 100 && offsetof(strRecording, dwRecordStopDelayImages) == 24 &&
              offsetof(strRecording, wMetaDataVersion) == 32 &&
              offsetof(strRecording, dwAcquModeExNumberImages) == 36 && offsetof(strRecording, wReserved2) == 56);

// ------------------------------------------------------------ image

struct strSegment {
  uint16_t wSize;  // 108
  uint16_t wXRes;
  uint16_t wYRes;
  uint16_t wBinHorz;
  uint16_t wBinVert;
  uint16_t wRoiX0;
  uint16_t wRoiY0;
  uint16_t wRoiX1;
  uint16_t wRoiY1;
  uint16_t wReserved1;
  uint32_t dwValidImageCnt;
  uint32_t dwMaxImageCnt;
  uint16_t wRoiSoftX0;
  uint16_t wRoiSoftY0;
  uint16_t wRoiSoftX1;
  uint16_t wRoiSoftY1;
  uint16_t wRoiSoftXRes;
  uint16_t wRoiSoftYRes;
  uint16_t wRoiSoftDouble;
  uint8_t ucReserved[66];
};
static_assert(sizeof(strSegment) == 108 && offsetof(strSegment, dwValidImageCnt) == 20 &&
              offsetof(strSegment, wRoiSoftX0) == 28 && offsetof(strSegment, wRoiSoftDouble) == 40);

struct strColorSet {
  uint16_t wSize;  // 216
  uint16_t wColorParam[14];
  uint8_t ucReserved[186];
};
static_assert(sizeof(strColorSet) == 216);

struct strImage {
  uint16_t wSize;  // 2244
  uint16_t wReserved1;
  strSegment segment[4];
  uint8_t ucReserved2[1512];
  strColorSet colorSet;
  uint16_t wBitAlignment;
  uint16_t wHotPixelCorrectionMode;
  uint8_t ucReserved3[76];
};
static_assert(sizeof(strImage) == 2244 && offsetof(strImage, segment) == 4 && offsetof(strImage, colorSet) == 1948 &&
              offsetof(strImage, wBitAlignment) == 2164);

// ------------------------------------------------------------ management

// One SDK image buffer.
struct strOLKBuf {
  uint16_t wSize;  // 100 in the i386 build
  uint16_t wReserved1;
  uint32_t dwStatusDll;
  uintptr_t hEvent;  // the buffer's event
  uint32_t dwReserved2;
  uint32_t dwBufferSize;
  uint32_t dwStatusDrv;  // the interface library's status word of the last request
  uint32_t dwImageSize;
  void* pBuffer;  // null while the number is free
  uint8_t ucReserved3[68];
};
static_assert(offsetof(strOLKBuf, dwStatusDll) == 4 && offsetof(strOLKBuf, hEvent) == 8);
static_assert(offsetof(strOLKBuf, dwBufferSize) == (kWide ? 20 : 16) &&
              offsetof(strOLKBuf, dwImageSize) == (kWide ? 28 : 24) &&
              offsetof(strOLKBuf, pBuffer) == 32 - (kWide ? 0 : 4) && sizeof(strOLKBuf) == (kWide ? 112 : 100));

// An entry of OLK_WaitforBuffer's list: dwStatusDll in (0x10000000: reset
// the event of a finished buffer) and out, dwStatusDrv out.
struct OLK_Buflist {
  int16_t sBufNr;
  uint16_t wReserved;
  uint32_t dwStatusDll;
  uint32_t dwStatusDrv;
};
static_assert(sizeof(OLK_Buflist) == 12 && offsetof(OLK_Buflist, dwStatusDll) == 4);

// Set_SoftROI_Parameters' record (the optional interface function that takes
// the image geometry with SDK-side cropping).
struct SoftROIParameters {
  uint32_t dwCameraX;
  uint32_t dwCameraY;  // metadata lines included
  uint32_t dwSkipX;
  uint32_t dwSkipY;
  uint32_t dwX;
  uint32_t dwY;
  uint32_t dwFlags;  // bit 0 metadata lines follow, bit 1 double image
  uint32_t dwMetaOffset;
  uint32_t dwMetaLines;
  uint32_t dwReserved[17];
};
static_assert(sizeof(SoftROIParameters) == 104);
using Set_SoftROI_Parameters_Fn = uint32_t (*)(gige2::CameraHandle handle, const SoftROIParameters* parameters,
                                               uint32_t size);

// The interface-library functions bound for one camera, in the order of their
// slots; a function the library lacks leaves its slot null.
struct strInterfaceFunctions {
  gige2::Open_Cam_Fn Open_Cam;
  gige2::Close_Cam_Fn Close_Cam;
  gige2::Set_Image_Buffer_Fn Set_Image_Buffer;
  gige2::Cancel_Images_Fn Cancel_Images;
  gige2::Get_Image_Queued_Fn Get_Image_Queued;
  gige2::Get_Pending_Buffer_Fn Get_Pending_Buffer;
  gige2::Check_Device_Availability_Fn Check_Device_Availability;
  gige2::Get_Generation_Count_Fn Get_Generation_Count;
  gige2::Set_Transfer_Parameters_Fn Set_Transfer_Parameters;
  gige2::Get_Transfer_Parameters_Fn Get_Transfer_Parameters;
  gige2::Control_Command_Fn Control_Command;
  gige2::Get_Camera_Error_Fn Get_Camera_Error;
  gige2::Set_Timeouts_Fn Set_Timeouts;
  gige2::Set_Image_Parameters_Fn Set_Image_Parameters;
  gige2::Open_Cam_Ext_Fn Open_Cam_Ext;
  void* pEmpty[2];
  gige2::Set_Image_Transfer_Mode_Fn Set_Image_Transfer_Mode;
  gige2::Get_Image_Transfer_Mode_Fn Get_Image_Transfer_Mode;
  Set_SoftROI_Parameters_Fn Set_SoftROI_Parameters;
};
static_assert(sizeof(strInterfaceFunctions) == 20 * sizeof(void*));

// wAPIManagementFlags bits.
constexpr uint16_t kApiFlagSoftRoi = 0x0001;

// wCamState bits.
constexpr uint16_t kCamStateOpened = 0x0001;
constexpr uint16_t kCamStateConnectionLost = 0x0002;
constexpr uint16_t kCamStateInterfaceValid = 0x0004;

// The SDK's management data for a camera.
struct strAPIManager {
  uint16_t wSize;  // 2976 in the i386 build
  uint16_t wCameraNumber;
  gige2::CameraHandle hIfCamera;  // null while no interface camera is open
  uint16_t wCamState;
  uint16_t wAPIManagementFlags;  // bit 0x0001 soft ROI on, 0x0002 CMOS line timing read
  strInterfaceFunctions functions;
  strOLKBuf olkBuf[16];
  uint8_t ucReserved1[1200];
  uint16_t wAllocatedBuffers;
  uint16_t wCameraNumAtInterface;
  uint16_t wIfType;  // 1..11, or 20 for a library named by the caller
  uint16_t wIfImageWidth;
  uint16_t wIfImageHeight;
  uint16_t wLensControl;
  uint32_t dwTransferParam[5];
  uint16_t wTxMode;
  uint16_t wSoftROIX0;
  uint16_t wSoftROIY0;
  uint16_t wSoftROIX1;
  uint16_t wSoftROIY1;
  uint16_t wTxParam1;
  uint16_t wTxParam2;
  uint16_t wTxWidth;
  uint16_t wTxHeight;
  uint16_t wIfVersion[4];  // major, minor, build, 0
  uint8_t ucReserved2[26];
};
static_assert(offsetof(strAPIManager, hIfCamera) == (kWide ? 8 : 4) &&
              offsetof(strAPIManager, wCamState) == (kWide ? 16 : 8) &&
              offsetof(strAPIManager, functions) == (kWide ? 24 : 12) &&
              offsetof(strAPIManager, olkBuf) == (kWide ? 184 : 92) &&
              offsetof(strAPIManager, wAllocatedBuffers) == (kWide ? 3176 : 2892) &&
              offsetof(strAPIManager, dwTransferParam) == (kWide ? 3188 : 2904) &&
              offsetof(strAPIManager, wIfVersion) == (kWide ? 3226 : 2942) &&
              sizeof(strAPIManager) == (kWide ? 3264 : 2976));

}  // namespace camsdk
