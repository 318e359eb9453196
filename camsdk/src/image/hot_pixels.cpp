/*
 * Moves hot-pixel lists between caller arrays and the camera, one RunCommand per packet. A local
 * Packet travels as a pointer argument of the command: the write loop fills it and
 * HotPixelPacketPrepare copies it into the request, while HotPixelPacketTail fills it from the
 * answer for the read loop to unpack. Both directions first need the capability bit in the cached
 * description, and writing also changes the command time-out around its loop.
 */
#include "image/hot_pixels.h"

#include <algorithm>
#include <cstring>

#include "camsdk/error_code.h"
#include "camsdk/telegram.h"
#include "channel/command_channel.h"
#include "frame/frame.h"
#include "frame/structure_steps.h"
#include "image/image.h"
#include "record/camera_record.h"
#include "rows/rows.h"

namespace camsdk {

namespace {

constexpr size_t kWritePairsAt = 10;  // in WRITE_HOT_PIXEL_LIST
constexpr size_t kReadCountsAt = 8;   // in the READ_HOT_PIXEL_LIST answer: valid, maximum
constexpr size_t kReadPairsAt = 12;

// One packet's pairs on their way into or out of a telegram.
struct Packet {
  uint16_t x[kHotPixelsPerPacket];
  uint16_t y[kHotPixelsPerPacket];
  uint16_t valid = 0;
  uint16_t maximum = 0;
  bool received = false;
};

bool HotPixelsAnnounced(const strCamera& camera) {
  return (camera.sensor.description.dwGeneralCapsDESC1 & GENERALCAPS1_HOT_PIXEL_CORRECTION) != 0;
}

}  // namespace

// The Packet is argument 3 here, behind list, packet number and count; the read command has no
// count, so its tail finds it at argument 2. The two indexes must follow the argument lists of the
// RunCommand calls.
uint32_t HotPixelPacketPrepare(Call& call) {
  const auto* packet = static_cast<const Packet*>(call.args[3].out);
  for (uint16_t i = 0; i < kHotPixelsPerPacket; ++i) {
    // x and y alternate in the telegram, four bytes per pair: pair 1 has x at byte 14 and y at
    // byte 16.
    tel::PutLe(call.request + kWritePairsAt + 4 * i, 2, packet->x[i]);
    tel::PutLe(call.request + kWritePairsAt + 4 * i + 2, 2, packet->y[i]);
  }
  return 0;
}

uint32_t HotPixelPacketTail(Call& call) {
  auto* packet = static_cast<Packet*>(call.args[2].out);
  packet->valid = static_cast<uint16_t>(tel::GetLe(call.answer + kReadCountsAt, 2));
  packet->maximum = static_cast<uint16_t>(tel::GetLe(call.answer + kReadCountsAt + 2, 2));
  for (uint16_t i = 0; i < kHotPixelsPerPacket; ++i) {
    packet->x[i] = static_cast<uint16_t>(tel::GetLe(call.answer + kReadPairsAt + 4 * i, 2));
    packet->y[i] = static_cast<uint16_t>(tel::GetLe(call.answer + kReadPairsAt + 4 * i + 2, 2));
  }
  packet->received = true;
  return 0;
}

uint32_t ReadHotPixelList(const void* handle, uint16_t list, uint16_t n, uint16_t* valid, uint16_t* maximum,
                          uint16_t* x, uint16_t* y) {
  constexpr const char* kFunction = "OLK_ReadHotPixelList";
  if (!valid || !maximum) return Refuse(kFunction, "Check pointer wNumValid and/or wNumMax", err::kMemoryInvalid);
  *valid = *maximum = 0;
  strCamera* camera = CheckedCamera(handle, kFunction);
  if (!camera) return err::kHandleInvalid;
  if (x) std::fill_n(x, n, uint16_t{0});
  if (y) std::fill_n(y, n, uint16_t{0});
  if (!HotPixelsAnnounced(*camera)) return Refuse(kFunction, "Check availability", err::kOptionNotAvailable);
  uint32_t packets = 1;
  uint32_t position = 0;
  for (uint32_t p = 0; p < packets; ++p) {
    Packet packet{};
    const uint32_t result =
        RunCommand(rows::kReadHotPixelList, handle, {In(list), In(static_cast<uint16_t>(p)), InOut(&packet, 0)});
    // A camera that does not support the command counts as success; if that happens on the first
    // packet, both counts are still 0.
    if (result != 0) return IsNotSupported(result) ? 0 : result;
    *valid = packet.valid;
    *maximum = packet.maximum;
    if (!x || !y) return 0;
    // The first answer fixes the number of packets. With valid = 130 and n = 200 it is 1 + 2 = 3:
    // entries 0 to 129 get coordinates, 130 to 191 the no-pixel mark, and 192 to 199 keep the
    // zeros from above.
    if (p == 0) packets = 1 + packet.valid / kHotPixelsPerPacket;
    const bool last = p + 1 == packets;
    const uint16_t pairs = last ? packet.valid % kHotPixelsPerPacket : kHotPixelsPerPacket;
    for (uint16_t i = 0; i < kHotPixelsPerPacket && position < n; ++i, ++position) {
      x[position] = i < pairs ? packet.x[i] : kNoHotPixel;
      y[position] = i < pairs ? packet.y[i] : kNoHotPixel;
    }
    if (position >= n) break;
  }
  return 0;
}

uint32_t WriteHotPixelList(const void* handle, uint16_t list, uint16_t count, const uint16_t* x, const uint16_t* y) {
  constexpr const char* kFunction = "OLK_WriteHotPixelList";
  strCamera* camera = CheckedCamera(handle, kFunction);
  if (!camera) return err::kHandleInvalid;
  if (count > 0 && (!x || !y)) return Refuse(kFunction, "Check pointer", err::kMemoryInvalid);
  if (!HotPixelsAnnounced(*camera)) {
    if (InterfaceCameraOpen(*camera)) (void)SetCommandTimeout(*camera, kStandardCommandTimeoutMs);
    return Refuse(kFunction, "Check availability", err::kOptionNotAvailable);
  }
  if (!InterfaceCameraOpen(*camera)) return RefuseClosedInterface(kFunction);
  (void)SetCommandTimeout(*camera, kHotPixelListTimeoutMs);
  // The + 1 gives even an empty list one packet and adds one holding only marks when count is a
  // multiple of 64: 64 makes 2 packets, 130 makes 3 with 64, 64 and 2 pairs.
  const uint16_t packets = static_cast<uint16_t>(count / kHotPixelsPerPacket + 1);
  uint32_t result = 0;
  for (uint16_t p = 0; p < packets; ++p) {
    Packet packet{};
    std::fill(std::begin(packet.x), std::end(packet.x), kNoHotPixel);
    std::fill(std::begin(packet.y), std::end(packet.y), kNoHotPixel);
    const uint32_t from = uint32_t{p} * kHotPixelsPerPacket;
    const uint16_t pairs = p + 1 < packets ? kHotPixelsPerPacket : count % kHotPixelsPerPacket;
    if (pairs) {
      std::copy_n(x + from, pairs, packet.x);
      std::copy_n(y + from, pairs, packet.y);
    }
    result = RunCommand(rows::kWriteHotPixelList, handle, {In(list), In(p), In(count), InOut(&packet, 0)});
    // Leaving by break and not by return leads to the line below that puts the standard time-out
    // back.
    if (result != 0) {
      if (IsNotSupported(result)) result = 0;
      break;
    }
  }
  if (InterfaceCameraOpen(*camera)) (void)SetCommandTimeout(*camera, kStandardCommandTimeoutMs);
  return result;
}

}  // namespace camsdk
