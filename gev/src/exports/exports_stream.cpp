// Exports of the stream channel: opening and closing it, the generic
// acquisition start and stop, PACKETRESEND and its switch.
#include "exports/export_checks.h"
#include "stream/packet_resend.h"
#include "stream/secure_transfer.h"
#include "stream/stream_acquisition.h"
#include "stream/stream_channel.h"
#include "stream/test_packet.h"

using namespace gev;

OLKTESSEL_API uint32_t GEVOpenStreamChannel(uint8_t camera, uint32_t adapterIp, uint16_t dataPort, uint32_t group) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  // dataPort came by value, so the address is that of this function's own copy and a port written
  // back through it does not reach the caller. The maker's forms take a pointer for that.
  return OpenStreamChannel(Record(camera), adapterIp, &dataPort, group, true);
}

OLKTESSEL_API uint32_t GEVCloseStreamChannel(uint8_t camera) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  // The nullptr stands where the maker's close passes a text.
  return CloseStreamChannel(Record(camera), nullptr);
}

OLKTESSEL_API uint32_t GEVAcquisitionStart(uint8_t camera, uint32_t expectedFrames) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  // This Guarded takes no camera, so the slot has to be tested before it; only the work that may
  // throw runs inside.
  return Guarded([&] { return AcquisitionStart(Record(camera), expectedFrames); });
}

OLKTESSEL_API uint32_t GEVAcquisitionStop(uint8_t camera) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  // Stopping is guarded just like starting, so an exception ends as GEV_ERR_MEMORY.
  return Guarded([&] { return AcquisitionStop(Record(camera)); });
}

OLKTESSEL_API uint32_t GEVPacketResend(uint8_t camera, uint16_t, uint64_t blockId, uint32_t first, uint32_t last) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  // The 16-bit argument is unnamed and ignored: the request goes out with kResendChannelGeneric
  // whatever the caller gives.
  return SendPacketResend(Record(camera), kResendChannelGeneric, blockId, first, last);
}

OLKTESSEL_API uint32_t GEVSetPacketResend(uint8_t camera, uint8_t on) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  // Any nonzero value switches it on.
  return SetPacketResend(Record(camera), on != 0);
}

OLKTESSEL_API uint32_t GEVGetPacketResend(uint8_t camera, uint8_t* on) {
  // The getter asks for the owner as well, unlike GEVGetSecureTransfer, which reads a plain record
  // value.
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  if (!on) return GEV_STATUS_INVALID_PARAMETER;
  return GetPacketResend(Record(camera), on);
}

// ------------------------------------------------------------ secure transfer and test packets

OLKTESSEL_API uint32_t GEVSetSecureTransfer(uint8_t camera, uint8_t on, gev::SecureTransferCallback callback) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  // The switch and the callback are set in one call, so switching off also passes on whatever
  // callback is given.
  SetSecureTransfer(Record(camera), on != 0, callback);
  return 0;
}

OLKTESSEL_API uint32_t GEVGetSecureTransfer(uint8_t camera, uint8_t* on) {
  if (uint32_t status = CheckSlot(camera, Use::Values)) return status;
  // Tested before the write; the caller then gets exactly 0 or 1, whatever nonzero value the
  // record holds.
  if (!on) return GEV_STATUS_INVALID_PARAMETER;
  *on = Record(camera).secureTransfer != 0 ? 1 : 0;
  return 0;
}

OLKTESSEL_API uint32_t GEVTestPacketResend(uint8_t camera, uint8_t on, uint16_t packet) {
  // One field holds both the switch and the packet number: on = 1 with packet 7 stores 7, on = 0
  // with packet 7 stores 0. Packet 0 therefore has the same effect as off. The cast is needed
  // because the conditional yields an int.
  return SetField(camera, static_cast<uint16_t>(on ? packet : 0), &DeviceRecord::testResendValue);
}

OLKTESSEL_API uint32_t GEVTestPacket(uint8_t camera, uint32_t* payloadBytes) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  // Locals receive the results, so TestPacket gets valid pointers even when the caller passes a
  // null payloadBytes.
  uint32_t bytes = 0;
  // Required by TestPacket but not handed to the caller, who sees only the status and the bytes.
  bool arrived = false;
  const uint32_t status = TestPacket(Record(camera), &bytes, &arrived);
  // Written on failure too; the value is then 0 unless TestPacket has set something else.
  if (payloadBytes) *payloadBytes = bytes;
  return status;
}

OLKTESSEL_API uint32_t GEVTestFindMaxPacketSize(uint8_t camera, uint16_t* size) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  // Starts at 0, so a search that stores nothing reports a size of 0.
  uint16_t found = 0;
  const uint32_t status = FindMaxPacketSize(Record(camera), &found);
  // As in GEVTestPacket, the output is optional and is written whatever the status is.
  if (size) *size = found;
  return status;
}
