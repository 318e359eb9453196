// Stream settings record of Get_/Set_Transfer_Parameters, also the content
// of an adapter section of the parameter file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gige2 {

#pragma pack(push, 4)
struct TransferParametersGigE {
  uint32_t packetDelay;    // EthernetPacketDelay
  uint32_t resendPercent;  // EthernetResendPercent
  uint32_t flags;          // EthernetFlags; bit 4 mirrors the multi-camera sync switch
  uint32_t pixelFormat;    // GenICam pixel format code
  uint32_t cameraAddress;  // IPv4 address as the discovery acknowledge carries it
  uint32_t packetSize;     // EthernetPacketSize
  uint64_t adapterMac;     // MAC of the adapter, first octet in the lowest byte
};
// Get_Transfer_Parameters' 36-byte form.
struct TransferParametersGigEExt {
  TransferParametersGigE base;
  uint32_t missingPackets;
};
#pragma pack(pop)
static_assert(sizeof(TransferParametersGigE) == 32);
static_assert(offsetof(TransferParametersGigE, packetDelay) == 0);
static_assert(offsetof(TransferParametersGigE, resendPercent) == 4);
static_assert(offsetof(TransferParametersGigE, flags) == 8);
static_assert(offsetof(TransferParametersGigE, pixelFormat) == 12);
static_assert(offsetof(TransferParametersGigE, cameraAddress) == 16);
static_assert(offsetof(TransferParametersGigE, packetSize) == 20);
static_assert(offsetof(TransferParametersGigE, adapterMac) == 24);
static_assert(sizeof(TransferParametersGigEExt) == 36);
static_assert(offsetof(TransferParametersGigEExt, missingPackets) == 32);

constexpr uint32_t kTransferFlagMultiCameraSync = 0x10;

}  // namespace gige2
