// What the library builds from and reads out of the filter drivers' records
// (os/filter_driver_records.h): the start record, the bind text, the result
// mappings of their failures and the statistics lines. Pure code: the
// requests themselves are in filter_driver.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "device/device_table.h"
#include "gev/olktessel.h"
#include "os/filter_driver_records.h"

namespace gev::driver {

// The control codes, records and constants of the drivers' interface.
using namespace os::filter_driver;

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

// The statistics show a resend error state (kResendFailed).
bool HasResendError(const StatisticsRecord& s);

// The image information of an image-information request.
gev::ImageInfo ImageInfoOf(const ImageInfoRecord& r);

// The statistics lines as ReadDriverStatistics (conditional lines) or
// LogDriverStatistics (unconditional ones) write them.
enum class StatisticsLines { Status, Log };
std::vector<std::string> StatisticsText(const StatisticsRecord& s, StatisticsLines which);

}  // namespace gev::driver
