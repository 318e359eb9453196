#include "stream/packet_resend.h"

#include "device/control_channel.h"
#include "image/filter_driver.h"
#include "wire/gvcp.h"

namespace gev {

uint32_t SendPacketResend(DeviceRecord& rec, uint16_t channel, uint64_t blockId, uint32_t first, uint32_t last) {
  gvcp::Request request = gvcp::BuildPacketResend(rec.blockIdMode == 2, channel, blockId, first, last);
  // The id is taken atomically, without the control channel's lock: that
  // lock is held while a command waits for its acknowledge, and the receive
  // thread must not wait that long with the stream coming in.
  gvcp::SetRequestId(request, TakeRequestId(rec));
  // Any send that does not carry the whole command counts as not sent.
  const int sent = os::SendTo(rec.controlSocket, request.bytes, request.size, rec.cameraIp, gvcp::kPort);
  return sent == static_cast<int>(request.size) ? 0 : GEV_ERR_SEND;
}

uint32_t SetPacketResend(DeviceRecord& rec, bool on) {
  uint32_t capability = 0;
  if (uint16_t status = ReadRegister(rec, gvcp::kRegGvcpCapability, &capability)) return status;
  if (!(capability & gvcp::kCapPacketResend)) return GEV_ERR_NOT_SUPPORTED;
  rec.packetResend = on ? 1 : 0;
  if (DriverInUse(rec)) return DriverSetResend(rec, on);
  return 0;
}

uint32_t GetPacketResend(DeviceRecord& rec, uint8_t* on) {
  uint32_t capability = 0;
  if (uint16_t status = ReadRegister(rec, gvcp::kRegGvcpCapability, &capability)) return status;
  if (!(capability & gvcp::kCapPacketResend)) {
    *on = 0;
    return GEV_ERR_NOT_SUPPORTED;
  }
  *on = static_cast<uint8_t>(rec.packetResend);
  return 0;
}

}  // namespace gev
