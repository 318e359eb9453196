// The maker's acquisition: start and stop in two forms, the image fetch and
// the driver's statistics.
//
//  - Gen1 form (cameras of the kind "GigE Gen2 / USB 2.0"): the geometry
//    comes as arguments; no feature is touched but "TLParamsLocked", and the
//    camera's own transmission is started by the caller.
//  - Gen2 form ("GigE Gen2 / USB 3.0"): the geometry comes from the camera's
//    features; start and stop execute "AcquisitionStart" and "AcquisitionStop".
//
// Both receive through the maker's filter driver while it is in use (the
// driver assembles the images), else through the stream socket and the
// receive thread, which fills the image ring. The fetch takes one image into
// the library's image memory at an offset.
//
// No acquisition lock is taken: one thread per camera calls start, stop and
// the fetch (the caller's image thread). Owner process only.
#pragma once

#include <cstdint>

#include "device/device_table.h"
#include "gev/olktessel.h"

namespace gev {

// A packet delay above this is refused by the Gen1 start and reset by the Gen2 start.
constexpr uint32_t kMaxPacketDelay = 20000;
constexpr uint32_t kResetPacketDelay = 4000;
// How long a stop waits for the receive thread beyond its receive wait
// before it logs the time-out (and then waits for the thread's end).
constexpr uint32_t kMakerStopSlackMs = 100;

// Arguments of the Gen1 start.
struct Gen1Start {
  uint32_t frameLimit = 0;  // 0 continuous, 1 single, N frames
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bytesPerPixel = 0;
  uint16_t packetSize = 0;  // bytes per stream packet, headers included
  uint32_t pixelFormat = 0;
  uint32_t packetDelay = 0;  // checked, not sent anywhere
  uint16_t streamChannel = 0;
};

uint32_t StartAcquisitionGen1(DeviceRecord& rec, const Gen1Start& start);
uint32_t StartAcquisitionGen2(DeviceRecord& rec, uint32_t expectedFrames, uint16_t streamChannel);
// A stop whose driver request fails, or does not complete in time, reports
// it; on the socket path the stop waits for the receive thread's end.
uint32_t StopAcquisitionGen1(DeviceRecord& rec);
uint32_t StopAcquisitionGen2(DeviceRecord& rec);

// The next image into the image memory at offset; *size = the payload size
// when an image came (0 otherwise); info (may be null) gets its information.
// The image's status, GEV_ERR_TIMEOUT, the driver's mapped errors, or
// GEV_ERR_MEMORY when the image memory cannot hold the payload at offset.
uint32_t FetchImage(DeviceRecord& rec, uint32_t offset, uint32_t* size, ImageInfo* info);

}  // namespace gev
