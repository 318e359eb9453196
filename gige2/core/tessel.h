// OLKTesselLib as this library binds it: loaded by name, every function by
// ordinal, all held in one table (types from its API header; nothing links
// against it). A row that cannot be resolved stays null; callers treat a
// null function as a failed call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gev/olktessel.h"
#include "os/kernel.h"

namespace gige2 {

// Functions that OLKTesselLib's API header does not declare yet.
using TesselDiscoveryProgress = void (*)(uint32_t percent);
using GEVDiscovery_OLK_Fn = uint32_t (*)(void* block, TesselDiscoveryProgress progress,
                                         uint32_t timeoutMs, uint8_t allSubnets);
using GEVGetConnectionStatus_Fn = uint32_t (*)(uint8_t camera, uint8_t* status);
using GEVGetHeartbeatRate_Fn = uint32_t (*)(uint8_t camera, uint32_t* timeoutMs);
using GEVSetHeartbeatRate_OLK_Fn = uint32_t (*)(uint8_t camera, uint32_t timeoutMs);
// Stream channel: adapter address (net, 0 = keep), local port in (0 =
// automatic) and out, multicast group (0 = none).
using GEVOpenStreamChannel_OLK_Fn = uint32_t (*)(uint8_t camera, uint32_t adapterAddress,
                                                 uint16_t* port, uint32_t multicastGroup);
using GEVCloseStreamChannel_OLK_Fn = uint32_t (*)(uint8_t camera);
using GEVSetPacketResend_Fn = uint32_t (*)(uint8_t camera, uint8_t on);
// Loads the camera's description; a payload size not 0 replaces the feature
// "PayloadSize" when the image memory is sized.
using GEVInitXml_OLK_Fn = uint32_t (*)(uint8_t camera, uint32_t payloadSize);
// One test packet of the configured size: the payload bytes that arrived.
using GEVTestPacket_Fn = uint32_t (*)(uint8_t camera, uint32_t* payloadBytes);
// Driver (or socket) counters: images, image errors, missing packets (resends
// done), stream channel.
using GEVGetStatusDriver_OLK_Fn = uint32_t (*)(uint8_t camera, uint32_t* images, uint32_t* imageErrors,
                                               uint32_t* missingPackets, uint16_t* streamChannel);

// Acquisition through the GenICam features: expected frame count (0
// continuous).
using GEVAcquisitionStart_Fn = uint32_t (*)(uint8_t camera, uint32_t frameCount);
// The next image into the library's image memory; info may be null.
using GEVGetImage_OLK_Fn = uint32_t (*)(uint8_t camera, gev::ImageInfo* info);

// Acquisition of the maker's cameras: the USB 2.0 kind with the geometry as
// arguments, the others from the features. Secure transfer: on/off and a
// callback (none here).
using GEVAcquisitionStart_OLKGen1_Fn = uint32_t (*)(uint8_t camera, uint32_t frameLimit, uint32_t width,
                                                    uint32_t height, uint32_t bytesPerPixel, uint16_t packetSize,
                                                    uint32_t pixelFormat, uint32_t packetDelay,
                                                    uint16_t streamChannel);
using GEVAcquisitionStart_OLKGen2_Fn = uint32_t (*)(uint8_t camera, uint32_t frames, uint16_t streamChannel);
using GEVAcquisitionStop_OLK_Fn = uint32_t (*)(uint8_t camera);
using GEVSetSecureTransfer_Fn = uint32_t (*)(uint8_t camera, uint8_t on, void* callback);

struct TesselApi {
  decltype(&::GEVInit_OLK) GEVInit_OLK;
  decltype(&::GEVClose_OLK) GEVClose_OLK;
  // block: a DISCOVERY_OLK block (kDiscoveryBlockSize bytes), filled by the call.
  GEVDiscovery_OLK_Fn GEVDiscovery_OLK;
  GEVGetConnectionStatus_Fn GEVGetConnectionStatus;
  GEVGetHeartbeatRate_Fn GEVGetHeartbeatRate;
  GEVSetHeartbeatRate_OLK_Fn GEVSetHeartbeatRate_OLK;
  decltype(&::GEVSetChannelParameter) GEVSetChannelParameter;
  decltype(&::GEVSetDetailedLog) GEVSetDetailedLog;
  decltype(&::GEVReadRegister) GEVReadRegister;
  decltype(&::GEVWriteRegister) GEVWriteRegister;
  decltype(&::GEVSetMessageChannelCallback) GEVSetMessageChannelCallback;
  // The maker driver's open, the version (the generic export serves the
  // maker's driver too) and the close.
  decltype(&::GEVInitFilterDriver_OLK) GEVInitFilterDriver_OLK;
  decltype(&::GEVGetFilterDriverVersion) GEVGetFilterDriverVersion;
  decltype(&::GEVCloseFilterDriver) GEVCloseFilterDriver;
  GEVOpenStreamChannel_OLK_Fn GEVOpenStreamChannel_OLKGen1;
  GEVOpenStreamChannel_OLK_Fn GEVOpenStreamChannel_OLKGen2;
  GEVCloseStreamChannel_OLK_Fn GEVCloseStreamChannel_OLK;
  GEVSetPacketResend_Fn GEVSetPacketResend;
  GEVInitXml_OLK_Fn GEVInitXml_OLK;
  GEVTestPacket_Fn GEVTestPacket;
  GEVGetStatusDriver_OLK_Fn GEVGetStatusDriver_OLK;
  decltype(&::GEVSetMemorySize) GEVSetMemorySize;
  GEVSetSecureTransfer_Fn GEVSetSecureTransfer;
  // Acquisition and image fetch.
  GEVAcquisitionStart_Fn GEVAcquisitionStart;
  GEVAcquisitionStart_OLKGen1_Fn GEVAcquisitionStart_OLKGen1;
  GEVAcquisitionStop_OLK_Fn GEVAcquisitionStop_OLKGen1;
  GEVAcquisitionStart_OLKGen2_Fn GEVAcquisitionStart_OLKGen2;
  GEVAcquisitionStop_OLK_Fn GEVAcquisitionStop_OLKGen2;
  GEVGetImage_OLK_Fn GEVGetImage_OLK;
  decltype(&::GEVGetPixelPtr) GEVGetPixelPtr;
  // GenICam features of the camera's description.
  decltype(&::GEVGetFeatureInteger) GEVGetFeatureInteger;
  decltype(&::GEVSetFeatureInteger) GEVSetFeatureInteger;
  decltype(&::GEVSetFeatureCommand) GEVSetFeatureCommand;
  decltype(&::GEVSetFeatureEnumeration) GEVSetFeatureEnumeration;
};

// What a call of a row that could not be resolved answers.
constexpr uint32_t kTesselUnbound = gev::GEV_ERR_NOT_SUPPORTED;
// Calls fn, or answers kTesselUnbound when its row is empty.
template <typename Fn, typename... Args>
uint32_t TesselCall(Fn fn, Args... args) {
  return fn ? fn(args...) : kTesselUnbound;
}

// The binding: ordinal, name and the function that stores the resolved
// address in the table's slot. Later functions are added as rows.
struct TesselBindingRow {
  uint16_t ordinal;
  const char* name;
  void (*store)(TesselApi& api, void* address);
};
extern const TesselBindingRow kTesselBinding[];
extern const size_t kTesselBindingRows;

constexpr char kTesselLibraryName[] = "OLKTesselLib.dll";

// The process's table, bound from kTesselLibraryName at the first use. The
// table stays empty while the library cannot be loaded (each use tries again).
const TesselApi& Tessel();

// The process's table and its state; Tessel() binds while it is not marked
// bound.
struct TesselBinding {
  TesselApi api{};
  os::Handle module = 0;
  bool bound = false;
};
TesselBinding& TesselState();

// Loads library and resolves every row into binding (rows not found stay
// null). False when the library cannot be loaded.
bool BindTessel(const char* library, TesselBinding* binding);
// Empties the table and frees the module, unless the process exits (its
// threads may still run in the module then).
void UnbindTessel(TesselBinding* binding, bool processExit);

}  // namespace gige2
