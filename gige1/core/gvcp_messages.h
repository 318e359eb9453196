// VX3_GigE1's GVCP messages on the GVCP socket of an adapter of its table:
// discovery, the access probe and packet resend (the GVCP client's rules of
// VX3_GigE1, its log lines in the library's log).
#pragma once

#include <cstdint>

#include "drv_entry.h"
#include "library_state.h"

namespace gige1 {

// Appends the acknowledges of the cameras that answer on adapter nic at
// *count (0xFFFFFFFF counts as 0; records stop at the buffer's end); target
// (host order) asks one camera, 0 all. 0 when this call accepted a camera,
// else 0x80322006.
uint32_t MESSAGE_GIGE_Discovery_Cmd(DiscoveryBuffer& records, uint32_t* count, uint8_t nic, uint32_t target);

// The READREG probe of the camera (its address in network order, as the
// discovery record holds it). The mask and port are taken for the callers'
// sake and not used. 0 allowed, 0x80322001 denied, 0x000E0000 no answer,
// 0x80322020 socket failure.
uint32_t Message_OLK_CheckAccess(uint32_t cameraIpNet, uint32_t mask, uint16_t port, uint8_t nic);

// PACKETRESEND of the entry's camera on its adapter; no acknowledge is
// awaited. Packet ids 0 to 0xFFFFFF ask for the whole block. 0 or 0x80322006.
uint32_t Message_GIGE_PacketResend(const DrvEntry& entry, uint16_t channel, uint16_t blockId,
                                   uint32_t firstPacket, uint32_t lastPacket);

}  // namespace gige1
