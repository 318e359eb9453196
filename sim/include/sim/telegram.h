// The maker's command telegrams on UDP port 1111, as the simulated camera
// reads and answers them. All multi-byte values little-endian, except inside
// the IP-configuration descriptor. The simulator's own definitions, apart
// from the library's (gige2/cmd/telegram.h) on purpose, as an independent
// check of them.
//
// A telegram: u16 code (low byte the command group, high byte the command
// within it), u16 total size (check byte included), parameters, and a check
// byte that is the 8-bit sum of every byte before it. The answer has the same
// framing; its code is the request's code with 0x80 ORed into the group byte
// (done), or 0xC0 for a 9-byte error answer carrying a u32 camera error.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/wire.h"

namespace sim::tel {

using wire::Be16;
using wire::Be32;
using wire::Le16;
using wire::Le32;

constexpr uint16_t kPort = 1111;
constexpr size_t kMinSize = 5;    // code, size and check byte
constexpr size_t kMaxSize = 511;  // largest telegram a camera takes or sends

constexpr uint16_t kDoneBit = 0x0080;
constexpr uint16_t kErrorBits = 0x00C0;
constexpr uint16_t DoneCode(uint16_t code) { return static_cast<uint16_t>(code | kDoneBit); }
constexpr uint16_t ErrorCode(uint16_t code) { return static_cast<uint16_t>(code | kErrorBits); }

inline uint8_t CheckByte(const uint8_t* bytes, size_t count) {
  uint8_t sum = 0;
  for (size_t i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return sum;
}

// Command codes.
constexpr uint16_t kReboot = 0x1704;
constexpr uint16_t kRebootEx = 0x1804;
constexpr uint16_t kGetCameraType = 0x0110;
constexpr uint16_t kGetCameraName = 0x0910;
constexpr uint16_t kGetTemperature = 0x0610;
constexpr uint16_t kGetHardwareVersions = 0x0710;
constexpr uint16_t kGetFirmwareVersions = 0x0810;
constexpr uint16_t kGetFirmwareVersionsExt = 0x0D10;
constexpr uint16_t kGetCameraHealthStatus = 0x0210;
constexpr uint16_t kResetSettingsToDefault = 0x0310;
constexpr uint16_t kInitiateSelftest = 0x0510;
constexpr uint16_t kGetFanControlStatus = 0x0B10;
constexpr uint16_t kSetFanControlParams = 0x0C10;
constexpr uint16_t kGetCameraSetup = 0x1110;
constexpr uint16_t kSetCameraSetup = 0x1210;
constexpr uint16_t kGetPowerSaveMode = 0x1310;
constexpr uint16_t kSetPowerSaveMode = 0x1410;
constexpr uint16_t kGetBatteryStatus = 0x1510;
constexpr uint16_t kGetUserInterfaceInfo = 0x1810;
constexpr uint16_t kGetUserInterfaceSettings = 0x1910;
constexpr uint16_t kSetUserInterfaceSettings = 0x1A10;
constexpr uint16_t kUserInterfaceTransmit = 0x1B10;
constexpr uint16_t kUserInterfaceReceive = 0x1C10;
constexpr uint16_t kReadHeadEeprom = 0x2003;
constexpr uint16_t kWriteHeadEeprom = 0x2103;
constexpr uint16_t kGetCameraDescription = 0x0111;
constexpr uint16_t kGetRoi = 0x0211;
constexpr uint16_t kSetRoi = 0x0311;
constexpr uint16_t kGetDoubleImageMode = 0x0A11;
constexpr uint16_t kSetDoubleImageMode = 0x0B11;
constexpr uint16_t kGetIrSensitivity = 0x0E11;
constexpr uint16_t kSetIrSensitivity = 0x0F11;
constexpr uint16_t kGetCameraDescriptionEx = 0x1611;
constexpr uint16_t kGetNumberHwIoSignals = 0x2511;
constexpr uint16_t kGetHwIoSignalDescription = 0x2611;
constexpr uint16_t kGetHwIoSignal = 0x1912;
constexpr uint16_t kSetHwIoSignal = 0x1A12;
constexpr uint16_t kGetHwIoSignalTiming = 0x2612;
constexpr uint16_t kSetHwIoSignalTiming = 0x2712;
constexpr uint16_t kGetTriggerMode = 0x0312;
constexpr uint16_t kSetTriggerMode = 0x0412;
constexpr uint16_t kForceTrigger = 0x0512;
constexpr uint16_t kGetCocRuntime = 0x1012;
constexpr uint16_t kGetTimebase = 0x0C12;
constexpr uint16_t kGetDelayExposureTime = 0x0112;
constexpr uint16_t kSetDelayExposureTime = 0x0212;
constexpr uint16_t kGetFpsExposureMode = 0x1312;
constexpr uint16_t kSetFpsExposureMode = 0x1412;
constexpr uint16_t kSetDateTime = 0x0B14;
constexpr uint16_t kStopRecord = 0x1014;
constexpr uint16_t kClearRamSegment = 0x0413;
constexpr uint16_t kGetActiveRamSegment = 0x0513;
constexpr uint16_t kSetActiveRamSegment = 0x0613;
constexpr uint16_t kGetRecordingState = 0x0514;
constexpr uint16_t kSetRecordingState = 0x0614;
constexpr uint16_t kGetAcquireMode = 0x0714;
constexpr uint16_t kArmCamera = 0x0A14;
constexpr uint16_t kSetAcquireMode = 0x0814;
constexpr uint16_t kGetAcquireModeEx = 0x1614;
constexpr uint16_t kSetAcquireModeEx = 0x1714;
constexpr uint16_t kGetSegmentImageSettings = 0x0115;
constexpr uint16_t kGetNumberOfImagesInSegment = 0x0215;
constexpr uint16_t kReadImagesFromSegment = 0x0515;
constexpr uint16_t kRequestImage = 0x0615;
constexpr uint16_t kCancelImageTransfer = 0x0715;
constexpr uint16_t kGetMetadataMode = 0x0E15;
constexpr uint16_t kSetMetadataMode = 0x0F15;
constexpr uint16_t kWriteHotPixelList = 0x2011;
constexpr uint16_t kReadHotPixelList = 0x2111;
constexpr uint16_t kClearHotPixelList = 0x2211;
constexpr uint16_t kGetImageTransferMode = 0x1216;
constexpr uint16_t kSetImageTransferMode = 0x1316;
constexpr uint16_t kGetClBaudrate = 0x3216;
constexpr uint16_t kGetClConfiguration = 0x3416;
constexpr uint16_t kSetClConfiguration = 0x3516;
// GigE group. The getters of packet delay and burst mode have no name of
// their own; their sizes pair them with the setters.
constexpr uint16_t kSetAccessTime = 0x091F;  // HEARTBEAT, 9 or 7 bytes
constexpr uint16_t kSetStreamPort = 0x0C1F;  // SET_GIGE_STREAMPORT
constexpr uint16_t kSetPayloadSize = 0x0D1F;  // PAYLOADSIZE: payload bytes per packet
constexpr uint16_t kSetPacketDelay = 0x0E1F;  // PACKETDELAY
constexpr uint16_t kSetPixelType = 0x0F1F;    // PIXELTYPE
constexpr uint16_t kSetBurstMode = 0x131F;    // BURSTMODE
constexpr uint16_t kSetLed = 0x1C1F;          // SET_GIGE_LED: u8 value, u16 second value
constexpr uint16_t kGetAccessTime = 0x151F;   // HEARTBEAT
constexpr uint16_t kGetStreamPort = 0x161F;   // GET_GIGE_STREAMPORT
constexpr uint16_t kGetPayloadSize = 0x171F;  // GET_GIGE_PAYLOADSIZE
constexpr uint16_t kGetPacketDelay = 0x181F;
constexpr uint16_t kGetPixelType = 0x191F;  // GET_GIGE_PIXELTYPE
constexpr uint16_t kGetBurstMode = 0x1A1F;
constexpr uint16_t kSetIpConfiguration = 0x1F1F;
constexpr uint16_t kGetIpConfiguration = 0x221F;
constexpr uint16_t kSetCommandTimeout = 0x251F;  // SET_GIGE_OLK_COMMAND_TIMEOUT

// The unsolicited image-transfer-done message (9 bytes, u32 image bytes
// sent). Receivers take both codes, which differ only in bit 6.
constexpr uint16_t kTransferDone = 0x0797;
constexpr uint16_t kTransferDoneAlt = 0x07D7;
constexpr bool IsTransferDone(uint16_t code) {
  return (static_cast<uint16_t>(code - kTransferDone) & 0xFFBF) == 0;
}

// Camera errors of the error answer (firmware layer, device 0).
constexpr uint32_t kErrChecksum = 0x80001002;         // "Wrong checksum in telegram."
constexpr uint32_t kErrInconsistent = 0x80001005;     // "Data is inkonsistent."
constexpr uint32_t kErrValueRange = 0x80001016;       // "Value is out of allowed range."
constexpr uint32_t kErrSegmentRange = 0x8000101D;     // "Segment is out of range."
constexpr uint32_t kErrImageRead = 0x8000101F;        // "Image read not possible."
constexpr uint32_t kErrNotSupported = 0x80001020;     // "Command/data not supported by this hardware."
constexpr uint32_t kErrTransferPending = 0x8000102A;  // "Image Transfer pending"
constexpr uint32_t kErrParameters = 0x80001084;       // "Invalid command parameters."

// Interface type of the camera-type answer: a GigE camera.
constexpr uint16_t kInterfaceGigE = 4;

// ----------------------------------------------------------------- records
// Whole telegrams: sizeof is the telegram's size.

struct Header {
  Le16 code;
  Le16 size;
};
static_assert(sizeof(Header) == 4);

struct Plain {
  Header h;
  uint8_t check;
};
struct Value8 {
  Header h;
  uint8_t value;
  uint8_t check;
};
struct Value16 {
  Header h;
  Le16 value;
  uint8_t check;
};
struct Value32 {
  Header h;
  Le32 value;
  uint8_t check;
};
static_assert(sizeof(Plain) == 5 && sizeof(Value8) == 6 && sizeof(Value16) == 7 && sizeof(Value32) == 9);

struct ErrorAnswer {
  Header h;
  Le32 error;
  uint8_t check;
};
static_assert(sizeof(ErrorAnswer) == 9 && offsetof(ErrorAnswer, error) == 4);

struct TransferDoneMessage {
  Header h;
  Le32 bytes;  // image bytes the camera sent
  uint8_t check;
};
static_assert(sizeof(TransferDoneMessage) == 9);

// HEARTBEAT set, long form (the short form is a Value16 without the port).
struct AccessTime {
  Header h;
  Le16 accessTimeMs;
  Le16 controlPort;  // the client's GigE Vision control port
  uint8_t check;
};
static_assert(sizeof(AccessTime) == 9 && offsetof(AccessTime, controlPort) == 6);

struct CameraType {
  Header h;
  Le16 type;
  Le16 subType;
  Le32 serialNumber;
  Le32 hardwareVersion;
  Le32 firmwareVersion;
  Le16 interfaceType;
  uint8_t check;
};
static_assert(sizeof(CameraType) == 23 && offsetof(CameraType, serialNumber) == 8 &&
              offsetof(CameraType, interfaceType) == 20);

// The camera's name: NUL-terminated text.
struct CameraName {
  Header h;
  char name[40];
  uint8_t check;
};
static_assert(sizeof(CameraName) == 45 && offsetof(CameraName, name) == 4);

// GET_HW_IO_SIGNAL_DESCRIPTION answer: one hardware I/O signal.
struct HwIoSignalDescription {
  Header h;
  char names[4][24];  // the names of its four selects, zero-padded
  Le16 definitions;
  Le16 types;
  Le16 polarity;
  Le16 filter;
  uint8_t check;
};
static_assert(sizeof(HwIoSignalDescription) == 109 && offsetof(HwIoSignalDescription, definitions) == 100 &&
              offsetof(HwIoSignalDescription, filter) == 106);

// GET_HW_IO_SIGNAL request (the signal) and answer, SET_HW_IO_SIGNAL
// request (signal and the five words; its answer as GET_HW_IO_SIGNAL's).
struct HwIoSignal {
  Header h;
  Le16 words[5];  // enabled, type, polarity, filter, active select
  uint8_t check;
};
static_assert(sizeof(HwIoSignal) == 15);
struct SetHwIoSignal {
  Header h;
  Le16 signal;
  Le16 words[5];
  uint8_t check;
};
static_assert(sizeof(SetHwIoSignal) == 17);

// GET_HW_IO_SIGNAL_TIMING (9 bytes: signal, select) and
// SET_HW_IO_SIGNAL_TIMING (29 bytes: signal, select, parameter, zeros); both
// answer with this record.
struct HwIoSignalTiming {
  Header h;
  Le16 signal;
  Le16 select;
  Le32 functionality;  // 7: the timing function
  Le32 parameter;
  uint8_t reserved[16];
  uint8_t check;
};
static_assert(sizeof(HwIoSignalTiming) == 33 && offsetof(HwIoSignalTiming, functionality) == 8 &&
              offsetof(HwIoSignalTiming, parameter) == 12);

struct CameraDescription {
  Header h;
  Le16 sensorType;
  Le16 sensorSubType;
  Le16 maxHorzResStd;
  Le16 maxVertResStd;
  Le16 maxHorzResExt;
  Le16 maxVertResExt;
  Le16 dynRes;
  Le16 maxBinHorz;
  Le16 binHorzStepping;
  Le16 maxBinVert;
  Le16 binVertStepping;
  Le16 roiHorzStep;
  Le16 roiVertStep;
  Le16 numAdcs;
  Le32 pixelRate[4];
  Le16 convFact[4];
  Le16 ir;
  Le32 minDelayNs;
  Le32 maxDelayMs;
  Le32 minDelayStepNs;
  Le32 minExposureNs;
  Le32 maxExposureMs;
  Le32 minExposureStepNs;
  Le32 minDelayIrNs;
  Le32 maxDelayIrMs;
  Le32 minExposureIrNs;
  Le32 maxExposureIrMs;
  Le16 opaqueA;
  Le16 doubleImage;
  Le16 minCoolSet;  // signed
  Le16 maxCoolSet;
  Le16 defaultCoolSet;
  Le16 powerDownMode;
  Le16 offsetRegulation;
  Le16 opaqueBcd[3];
  Le32 generalCaps1;
  Le32 opaqueEi[5];
  Le32 extCaps;
  Le32 opaqueJ;
  uint8_t unused[2];
  uint8_t check;
};
static_assert(sizeof(CameraDescription) == 153);
static_assert(offsetof(CameraDescription, maxHorzResExt) == 12 && offsetof(CameraDescription, pixelRate) == 32 &&
              offsetof(CameraDescription, convFact) == 48 && offsetof(CameraDescription, minDelayNs) == 58 &&
              offsetof(CameraDescription, maxExposureIrMs) == 94 && offsetof(CameraDescription, doubleImage) == 100 &&
              offsetof(CameraDescription, generalCaps1) == 118 && offsetof(CameraDescription, extCaps) == 142 &&
              offsetof(CameraDescription, check) == 152);

struct SegmentImageSettings {
  Header h;
  Le16 segment;
  Le16 xRes;
  Le16 yRes;
  Le16 binHorz;
  Le16 binVert;
  Le16 roiX0;
  Le16 roiY0;
  Le16 roiX1;
  Le16 roiY1;
  uint8_t check;
};
static_assert(sizeof(SegmentImageSettings) == 23 && offsetof(SegmentImageSettings, roiY1) == 20);

struct NumberOfImages {
  Header h;
  Le16 segment;
  Le32 valid;
  Le32 max;
  uint8_t check;
};
static_assert(sizeof(NumberOfImages) == 15 && offsetof(NumberOfImages, max) == 10);

struct ReadImages {
  Header h;
  Le16 segment;
  Le32 first;
  Le32 last;
  uint8_t check;
};
static_assert(sizeof(ReadImages) == 15 && offsetof(ReadImages, last) == 10);

struct MetadataMode {
  Header h;
  Le16 mode;
  Le16 reserved[2];
  Le16 size;
  Le16 version;
  uint8_t check;
};
static_assert(sizeof(MetadataMode) == 15 && offsetof(MetadataMode, size) == 10 && offsetof(MetadataMode, version) == 12);

struct ImageTransferMode {
  Header h;
  Le16 mode;
  Le16 imageWidth;
  Le16 imageHeight;
  Le16 txWidth;
  Le16 txHeight;
  Le16 txLineWordCnt;
  Le16 params[8];
  uint8_t check;
};
static_assert(sizeof(ImageTransferMode) == 33 && offsetof(ImageTransferMode, txLineWordCnt) == 14 &&
              offsetof(ImageTransferMode, params) == 16);

struct ClConfiguration {
  Header h;
  Le32 frequencyHz;
  uint8_t ccLine;
  uint8_t dataFormat;
  uint8_t transmit;
  uint8_t check;
};
static_assert(sizeof(ClConfiguration) == 12 && offsetof(ClConfiguration, transmit) == 10);

struct CocRuntime {
  Header h;
  Le32 seconds;
  Le32 nanoseconds;
  uint8_t check;
};
static_assert(sizeof(CocRuntime) == 13);

struct AcquireModeEx {
  Header h;
  Le16 mode;
  Le32 images;
  Le32 params[4];
  uint8_t check;
};
static_assert(sizeof(AcquireModeEx) == 27 && offsetof(AcquireModeEx, params) == 10);

// The IP-configuration descriptor (64 bytes): sizes and version big-endian,
// addresses first octet first; its last byte is twice the 8-bit sum of the
// 63 bytes before it.
struct IpSetupDesc {
  char magic[6];  // "IPINF" and its terminator
  Be16 size;      // 64
  Be16 version;   // 1
  uint8_t ip[4];
  uint8_t mask[4];
  uint8_t gateway[4];
  Be32 guardWord;
  uint8_t zero1[4];
  char guardText[12];  // 11 characters and a terminator
  uint8_t zero2[21];
  uint8_t check;
};
static_assert(sizeof(IpSetupDesc) == 64);
static_assert(offsetof(IpSetupDesc, ip) == 10 && offsetof(IpSetupDesc, guardWord) == 22 &&
              offsetof(IpSetupDesc, guardText) == 30 && offsetof(IpSetupDesc, check) == 63);
constexpr char kIpSetupMagic[6] = "IPINF";
constexpr uint16_t kIpSetupVersion = 1;
inline uint8_t IpSetupCheck(const IpSetupDesc& d) {
  return static_cast<uint8_t>(2 * CheckByte(reinterpret_cast<const uint8_t*>(&d), 63));
}

struct IpConfiguration {
  Header h;
  IpSetupDesc desc;
  uint8_t check;
};
static_assert(sizeof(IpConfiguration) == 69 && offsetof(IpConfiguration, desc) == 4);

}  // namespace sim::tel
