// The interface of the maker's filter drivers (the Gen2 and the generic one):
// the control codes of their device paths (device type 0x12) and the records
// those requests carry. The drivers are part of the platform the libraries
// run on, like a device's driver: the library asks them through os/devio.h,
// and on machines without them the stand-ins of drivers/ answer. This header
// holds only the interface both sides agree on; os implements none of it.
//
// The records are request buffers in host order (little-endian on every
// target); addresses marked "net" are in network order. No field is a
// pointer: the layouts are the same in both widths.
#pragma once

#include <cstddef>
#include <cstdint>

namespace os::filter_driver {

constexpr uint32_t kIoctlBind = 0x120808;        // UTF-16 "\DEVICE\<adapter>" in, u32 status out
constexpr uint32_t kIoctlStart = 0x120814;       // StartRecord in
constexpr uint32_t kIoctlStop = 0x120818;        // StartRecord (camera only) in and out
constexpr uint32_t kIoctlResend = 0x12081C;      // ResendSwitch in
constexpr uint32_t kIoctlVersion = 0x120824;     // 1 byte in, VersionRecord out
constexpr uint32_t kIoctlImageInfo = 0x120828;   // ImageInfoRecord in and out
constexpr uint32_t kIoctlStatistics = 0x12082C;  // StatisticsRecord (28 or 32 bytes) in and out
constexpr uint32_t kIoctlReadImage = 0x120832;   // no input; the image out (direct)

// Windows errors the drivers complete requests with, besides those of os.
constexpr uint32_t kErrorNotReady = 21;        // no adapter bound
constexpr uint32_t kErrorCrc = 23;             // image handed over with packets missing
constexpr uint32_t kErrorBadExeFormat = 193;   // leader geometry differs from the start record

constexpr uint32_t kMaxCameraNumber = 32;
constexpr uint32_t kMaxBindCharacters = 520;  // of the bind text, without terminator

// Input of the start request; the stop request sends it with only the
// camera set.
struct StartRecord {
  uint32_t width;
  uint32_t height;
  uint32_t cameraIp;         // net
  uint16_t dataPort;         // local stream port
  uint16_t controlPort;      // local GVCP port
  uint32_t pixelFormat;
  uint32_t destinationIp;    // net: multicast group, or the adapter address
  uint32_t payloadSize;      // image bytes
  uint16_t packetPayload;    // image bytes per packet
  uint8_t packetResend;      // 1 on, 0 off
  uint8_t reserved31;
  uint16_t maxResends;       // packets asked for again per block at most
  uint8_t camera;            // 1..32
  uint8_t reserved35;
  uint32_t imageTimeoutMs;   // a read waits this long for an image
  uint16_t requestId;        // current GVCP request id of the library
  uint16_t streamChannel;
};
static_assert(sizeof(StartRecord) == 44);
static_assert(offsetof(StartRecord, cameraIp) == 8 && offsetof(StartRecord, dataPort) == 12);
static_assert(offsetof(StartRecord, controlPort) == 14 && offsetof(StartRecord, pixelFormat) == 16);
static_assert(offsetof(StartRecord, destinationIp) == 20 && offsetof(StartRecord, payloadSize) == 24);
static_assert(offsetof(StartRecord, packetPayload) == 28 && offsetof(StartRecord, packetResend) == 30);
static_assert(offsetof(StartRecord, maxResends) == 32 && offsetof(StartRecord, camera) == 34);
static_assert(offsetof(StartRecord, imageTimeoutMs) == 36 && offsetof(StartRecord, requestId) == 40);
static_assert(offsetof(StartRecord, streamChannel) == 42);

struct ResendSwitch {
  uint8_t camera;
  uint8_t on;
};
static_assert(sizeof(ResendSwitch) == 2 && offsetof(ResendSwitch, on) == 1);

struct VersionRecord {
  uint8_t major;
  uint8_t minor;
};
static_assert(sizeof(VersionRecord) == 2 && offsetof(VersionRecord, minor) == 1);

// Information of a delivered image; the layout of the library's ImageInfo.
struct ImageInfo {
  uint64_t blockId;
  uint64_t timestamp;
  uint32_t pixelFormat;
  uint32_t sizeX;
  uint32_t sizeY;
  uint32_t offsetX;
  uint32_t offsetY;
  uint16_t paddingX;
  uint16_t paddingY;
  uint32_t outstanding;  // packets still missing when handed over
  uint32_t reserved;
};
static_assert(sizeof(ImageInfo) == 48);
static_assert(offsetof(ImageInfo, timestamp) == 8 && offsetof(ImageInfo, pixelFormat) == 16);
static_assert(offsetof(ImageInfo, sizeX) == 20 && offsetof(ImageInfo, sizeY) == 24);
static_assert(offsetof(ImageInfo, offsetX) == 28 && offsetof(ImageInfo, offsetY) == 32);
static_assert(offsetof(ImageInfo, paddingX) == 36 && offsetof(ImageInfo, paddingY) == 38);
static_assert(offsetof(ImageInfo, outstanding) == 40 && offsetof(ImageInfo, reserved) == 44);

struct ImageInfoRecord {
  uint8_t camera;
  uint8_t reserved1[3];
  uint32_t error;  // the read's error of that image (0 = complete)
  ImageInfo info;
};
static_assert(sizeof(ImageInfoRecord) == 56);
static_assert(offsetof(ImageInfoRecord, error) == 4 && offsetof(ImageInfoRecord, info) == 8);

// Resend states (StatisticsRecord.resendStateA/B).
constexpr uint16_t kResendNone = 0;       // no resend needed
constexpr uint16_t kResendRecovered = 1;  // every packet asked for came
constexpr uint16_t kResendFailed = 2;     // the image was handed over incomplete
constexpr uint16_t kResendIdle = 0xCCCC;  // state B before any block needed a resend

struct StatisticsRecord {
  uint8_t camera;
  uint8_t reserved1[3];
  uint32_t imagesReceived;  // images handed over (complete or not)
  uint32_t imageErrors;     // images handed over incomplete or with wrong geometry, and lost blocks
  uint32_t missingPackets;
  uint8_t resendEnabled;
  uint8_t reserved17;
  uint16_t resendsDone;     // packets asked for again
  uint16_t resendMaximum;   // per block, from the start record
  uint16_t resendStateA;    // outcome of the last block that needed a resend; a failure ends with a whole image read
  uint16_t resendStateB;    // kResendIdle until a block needed one, then the last block's outcome
  uint16_t streamChannel;
  uint32_t reserved28;      // only in the 32-byte form
};
static_assert(sizeof(StatisticsRecord) == 32);
static_assert(offsetof(StatisticsRecord, imagesReceived) == 4 && offsetof(StatisticsRecord, imageErrors) == 8);
static_assert(offsetof(StatisticsRecord, missingPackets) == 12 && offsetof(StatisticsRecord, resendEnabled) == 16);
static_assert(offsetof(StatisticsRecord, resendsDone) == 18 && offsetof(StatisticsRecord, resendMaximum) == 20);
static_assert(offsetof(StatisticsRecord, resendStateA) == 22 && offsetof(StatisticsRecord, resendStateB) == 24);
static_assert(offsetof(StatisticsRecord, streamChannel) == 26 && offsetof(StatisticsRecord, reserved28) == 28);
// The form the statistics request takes (the generic stop reads all 32).
constexpr uint32_t kStatisticsShortSize = 28;

}  // namespace os::filter_driver
