// The filter drivers' control codes (device type 0x12) and their records as
// the library builds and reads them, the result mappings of their failures
// and the statistics lines. Pure code: the requests themselves are in
// filter_driver.h. Numbers are little-endian (host order); "net" fields are
// in network order. The layouts are the same in both widths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "device/device_table.h"
#include "gev/olktessel.h"

namespace gev::driver {

constexpr uint32_t kIoctlBind = 0x120808;
constexpr uint32_t kIoctlStart = 0x120814;
constexpr uint32_t kIoctlStop = 0x120818;
constexpr uint32_t kIoctlResend = 0x12081C;
constexpr uint32_t kIoctlVersion = 0x120824;
constexpr uint32_t kIoctlImageInfo = 0x120828;
constexpr uint32_t kIoctlStatistics = 0x12082C;
constexpr uint32_t kIoctlReadImage = 0x120832;

// Windows errors the mappings name besides those of os.
constexpr uint32_t kErrorBadExeFormat = 193;

constexpr size_t kMaxBindCharacters = 520;

// Input of the start request; the stop request sends it with only the camera set.
struct StartRecord {
  uint32_t width;
  uint32_t height;
  uint32_t cameraIp;       // net
  uint16_t dataPort;
  uint16_t controlPort;
  uint32_t pixelFormat;
  uint32_t destinationIp;  // net: multicast group, else the adapter address
  uint32_t payloadSize;
  uint16_t packetPayload;  // image bytes per packet
  uint8_t packetResend;
  uint8_t reserved31;
  uint16_t maxResends;     // scPckResend
  uint8_t camera;
  uint8_t reserved35;
  uint32_t imageTimeoutMs; // scTimeoutImg
  uint16_t requestId;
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

struct ImageInfoRecord {
  uint8_t camera;
  uint8_t unused[7];
  ImageInfo info;
};
static_assert(sizeof(ImageInfoRecord) == 56);
static_assert(offsetof(ImageInfoRecord, info) == 8);

struct StatisticsRecord {
  uint8_t camera;
  uint8_t unused1[3];
  uint32_t imagesReceived;
  uint32_t imageErrors;    // the error of the last image
  uint32_t missingPackets;
  uint8_t resendEnabled;
  uint8_t unused17;
  uint16_t resendsDone;
  uint16_t resendMaximum;
  uint16_t resendStateA;
  uint16_t resendStateB;
  uint16_t streamChannel;
  uint32_t unused28;       // only in the 32-byte form
};
static_assert(sizeof(StatisticsRecord) == 32);
static_assert(offsetof(StatisticsRecord, imagesReceived) == 4 && offsetof(StatisticsRecord, missingPackets) == 12);
static_assert(offsetof(StatisticsRecord, resendEnabled) == 16 && offsetof(StatisticsRecord, resendsDone) == 18);
static_assert(offsetof(StatisticsRecord, resendMaximum) == 20 && offsetof(StatisticsRecord, resendStateA) == 22);
static_assert(offsetof(StatisticsRecord, resendStateB) == 24 && offsetof(StatisticsRecord, streamChannel) == 26);
constexpr uint32_t kStatisticsShort = 28;  // the form ReadDriverStatistics sends
constexpr uint32_t kStatisticsLong = 32;   // the form the generic stop sends
constexpr uint16_t kResendError = 2;       // a resend error state
constexpr uint16_t kResendStateIdle = 0xCCCC;

// The UTF-16 text of the bind request: "\DEVICE\" and the adapter name, at
// most kMaxBindCharacters characters, without terminator (little-endian).
std::vector<uint8_t> BindRequest(const char* adapterName);

// The start record from the record's acquisition fields.
StartRecord BuildStartRecord(const DeviceRecord& rec);
StartRecord BuildStopRecord(uint8_t camera);

// Results of failed requests, from the driver's Windows error.
uint16_t StartFailureStatus(uint32_t error);  // 0xC019, 0xC007 or 0xC011
// Image read of the generic delivery (GEVGetImage and friends).
uint16_t DeliveryReadStatus(uint32_t error);  // 0xC008, 0xC027 or 0xC010
// Image read of the maker fetch; resendError: the statistics show a resend
// error state of 2. A time-out of an incomplete image is 0xC010, never 0.
uint16_t FetchReadStatus(uint32_t error, bool resendError);

bool HasResendError(const StatisticsRecord& s);

// The statistics lines as ReadDriverStatistics (conditional lines) or
// LogDriverStatistics (unconditional ones) write them.
enum class StatisticsLines { Status, Log };
std::vector<std::string> StatisticsText(const StatisticsRecord& s, StatisticsLines which);

}  // namespace gev::driver
