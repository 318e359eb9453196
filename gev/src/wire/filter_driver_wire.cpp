/*
 * Translates between the library's own data and the filter drivers' records, without issuing a
 * request itself. On the way in, a device record becomes a start or stop record and an adapter
 * name becomes bind text. On the way out, Windows errors become library statuses, and image and
 * statistics records become an ImageInfo and log lines. The functions keep no state between calls.
 */
#include "wire/filter_driver_wire.h"

#include <cstdio>

#include "os/kernel.h"

namespace gev::driver {

std::vector<uint8_t> BindRequest(const char* adapterName) {
  std::string text = std::string("\\DEVICE\\") + (adapterName ? adapterName : "");
  // The limit counts the prefix too, so a long adapter name loses its end. A null name leaves the
  // 8 prefix characters, which give 16 bytes.
  if (text.size() > kMaxBindCharacters) text.resize(kMaxBindCharacters);
  std::vector<uint8_t> out;
  out.reserve(text.size() * 2);
  // Taken as unsigned and given a zero high byte, a character such as 0xE9 becomes the bytes E9
  // 00, without sign extension.
  for (unsigned char c : text) {  // the narrow name widened character by character
    out.push_back(c);
    out.push_back(0);
  }
  return out;
}

StartRecord BuildStartRecord(const DeviceRecord& rec) {
  StartRecord r{};
  r.width = rec.width;
  r.height = rec.height;
  r.cameraIp = rec.cameraIp;
  r.dataPort = rec.dataPort;
  r.controlPort = rec.controlPort;
  r.pixelFormat = rec.pixelFormat;
  // multicastGroup is held in host order and converted here, while adapterIp is already in network
  // order and is copied as it is. A group of 0 means unicast to the adapter.
  r.destinationIp = rec.multicastGroup ? os::HostToNet32(rec.multicastGroup) : rec.adapterIp;
  r.payloadSize = rec.payloadSize;
  r.packetPayload = static_cast<uint16_t>(rec.packetPayload);
  r.packetResend = rec.packetResend ? 1 : 0;
  r.maxResends = rec.scPckResend;
  r.camera = rec.cameraNumber;
  r.imageTimeoutMs = rec.scTimeoutImg;
  r.requestId = static_cast<uint16_t>(LoadShared(rec.requestId));  // taken by other threads' commands
  r.streamChannel = rec.streamChannel;
  return r;
}

// Only the camera number identifies what to stop; the other fields stay zero.
StartRecord BuildStopRecord(uint8_t camera) {
  StartRecord r{};
  r.camera = camera;
  return r;
}

namespace {

struct Mapping {
  uint32_t error;
  uint16_t status;
};

// The first matching row wins, and an error without a row gets the caller's fallback.
uint16_t Map(const Mapping* rows, size_t n, uint32_t error, uint16_t otherwise) {
  for (size_t i = 0; i < n; ++i)
    if (rows[i].error == error) return rows[i].status;
  return otherwise;
}

// Takes the row count from the array type, so adding a row to a table needs no other change.
template <size_t N>
uint16_t Map(const Mapping (&rows)[N], uint32_t error, uint16_t otherwise) {
  return Map(rows, N, error, otherwise);
}

}  // namespace

uint16_t StartFailureStatus(uint32_t error) {
  static constexpr Mapping kRows[] = {{os::kErrorInvalidHandle, GEV_ERR_DRIVER_HANDLE},
                                      {os::kErrorNotEnoughMemory, GEV_ERR_MEMORY}};
  return Map(kRows, error, GEV_ERR_DRIVER_REQUEST);
}

uint16_t DeliveryReadStatus(uint32_t error) {
  static constexpr Mapping kRows[] = {{os::kErrorSemTimeout, GEV_ERR_TIMEOUT},
                                      {os::kErrorInvalidParameter, GEV_ERR_GEOMETRY}};
  return Map(kRows, error, GEV_ERR_INCOMPLETE);
}

uint16_t FetchReadStatus(uint32_t error, bool resendError) {
  static constexpr Mapping kRows[] = {{os::kErrorInvalidParameter, GEV_ERR_RECEIVE},
                                      {kErrorBadExeFormat, GEV_ERR_GEOMETRY}};
  // Handled outside the table because its meaning depends on the statistics: after a failed resend
  // the time-out means an incomplete image, otherwise that none came in time.
  if (error == os::kErrorSemTimeout) return resendError ? GEV_ERR_INCOMPLETE : GEV_ERR_TIMEOUT;
  return Map(kRows, error, GEV_ERR_INCOMPLETE);
}

bool HasResendError(const StatisticsRecord& s) {
  return s.resendStateA == kResendFailed || s.resendStateB == kResendFailed;
}

gev::ImageInfo ImageInfoOf(const ImageInfoRecord& r) {
  gev::ImageInfo info;
  info.blockId = r.info.blockId;
  info.timestamp = r.info.timestamp;
  info.pixelFormat = r.info.pixelFormat;
  info.sizeX = r.info.sizeX;
  info.sizeY = r.info.sizeY;
  info.offsetX = r.info.offsetX;
  info.offsetY = r.info.offsetY;
  info.paddingX = r.info.paddingX;
  info.paddingY = r.info.paddingY;
  info.outstanding = r.info.outstanding;
  info.reserved = r.info.reserved;
  return info;
}

std::vector<std::string> StatisticsText(const StatisticsRecord& s, StatisticsLines which) {
  std::vector<std::string> lines;
  char text[128];
  // Each line is cut at 127 characters by the shared text buffer and then copied into the list.
  auto add = [&](const char* format, auto... args) {
    std::snprintf(text, sizeof text, format, args...);
    lines.push_back(text);
  };
  const bool status = which == StatisticsLines::Status;
  if (status && !s.resendEnabled) lines.push_back("[INFO] - Packet Resend disabled!");
  // Log writes this line even for zero, Status only when packets are missing. The count is
  // hexadecimal: 16 missing packets show as 10.
  if (!status || s.missingPackets) add("[INFO] - Missing Packets: %x", s.missingPackets);
  if (!status || s.imageErrors)
    add("[INFO] - Image Error: Image %d - error %x", static_cast<int>(s.imagesReceived), s.imageErrors);
  // With resend disabled neither mode writes these lines. Status also leaves them out while no
  // resend was done and state B is idle; state A alone does not bring them out.
  const bool resendLines =
      s.resendEnabled && (!status || s.resendsDone != 0 || s.resendStateB != kResendIdle);
  if (resendLines) {
    add("[INFO] - Resend Max: %x", static_cast<unsigned>(s.resendMaximum));
    add("[INFO] - Resends: %x", static_cast<unsigned>(s.resendsDone));
    add("[INFO] - Resend Errors: %x %x", static_cast<unsigned>(s.resendStateA), static_cast<unsigned>(s.resendStateB));
  }
  return lines;
}

}  // namespace gev::driver
