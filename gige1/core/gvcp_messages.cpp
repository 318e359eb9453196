/*
 * Supplies this library's GVCP rules, log and adapter endpoint to the GVCP client for discovery
 * and the access probe, and sends packet resend commands itself through the GVCP socket.
 */
#include "gvcp_messages.h"

#include "library_log.h"
#include "nic_table.h"

namespace gige1 {

uint32_t MESSAGE_GIGE_Discovery_Cmd(DiscoveryBuffer& records, uint32_t* count, uint8_t nic, uint32_t target) {
  gvcp::DiscoveryCall call;
  call.records = &records[0][0];
  // Counted in records, not bytes, though the buffer is passed as a flat pointer.
  call.capacity = kMaxDevices;
  call.count = count;
  call.target = target;
  return gvcp::Discover(gvcp::kGige1, &Log(), GvcpEndpoint(nic), call);
}

uint32_t Message_OLK_CheckAccess(uint32_t cameraIpNet, uint32_t, uint16_t, uint8_t nic) {
  return gvcp::ProbeAccess(gvcp::kGige1, &Log(), GvcpEndpoint(nic), os::NetToHost32(cameraIpNet));
}

uint32_t Message_GIGE_PacketResend(const DrvEntry& entry, uint16_t channel, uint16_t blockId,
                                   uint32_t firstPacket, uint32_t lastPacket) {
  const gvcp::Command command = gvcp::BuildPacketResend(channel, blockId, firstPacket, lastPacket);
  if (Send_Data_Dll(SocketKind::Gvcp, command.bytes, static_cast<uint32_t>(command.size), entry.dwIP,
                    gvcp::kPort, entry.byNIC)) {
    WriteLogLine(kLogError, kNoCamera, "Message_GIGE_PacketResend: Socket send error");
    return gige2::kErrDeviceNotAvailable;
  }
  // 0 says only that the socket took the command, not that the camera received it.
  return 0;
}

}  // namespace gige1
