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

// Every row has the type of the export's own declaration in OLKTesselLib's
// API header, so that a changed export cannot disagree with its row.
#define OLK_TESSEL_FN(name) decltype(&::name) name
struct TesselApi {
  OLK_TESSEL_FN(GEVInit_OLK);
  OLK_TESSEL_FN(GEVClose_OLK);
  OLK_TESSEL_FN(GEVDiscovery_OLK);
  OLK_TESSEL_FN(GEVGetConnectionStatus);
  OLK_TESSEL_FN(GEVGetHeartbeatRate);
  OLK_TESSEL_FN(GEVSetHeartbeatRate_OLK);
  OLK_TESSEL_FN(GEVSetChannelParameter);
  OLK_TESSEL_FN(GEVSetDetailedLog);
  OLK_TESSEL_FN(GEVReadRegister);
  OLK_TESSEL_FN(GEVWriteRegister);
  OLK_TESSEL_FN(GEVSetMessageChannelCallback);
  // The maker driver's open, the version (the generic export serves the
  // maker's driver too) and the close.
  OLK_TESSEL_FN(GEVInitFilterDriver_OLK);
  OLK_TESSEL_FN(GEVGetFilterDriverVersion);
  OLK_TESSEL_FN(GEVCloseFilterDriver);
  OLK_TESSEL_FN(GEVOpenStreamChannel_OLKGen1);
  OLK_TESSEL_FN(GEVOpenStreamChannel_OLKGen2);
  OLK_TESSEL_FN(GEVCloseStreamChannel_OLK);
  OLK_TESSEL_FN(GEVSetPacketResend);
  OLK_TESSEL_FN(GEVInitXml_OLK);
  OLK_TESSEL_FN(GEVTestPacket);
  OLK_TESSEL_FN(GEVGetStatusDriver_OLK);
  OLK_TESSEL_FN(GEVSetMemorySize);
  OLK_TESSEL_FN(GEVSetSecureTransfer);
  // Acquisition and image fetch.
  OLK_TESSEL_FN(GEVAcquisitionStart);
  OLK_TESSEL_FN(GEVAcquisitionStart_OLKGen1);
  OLK_TESSEL_FN(GEVAcquisitionStop_OLKGen1);
  OLK_TESSEL_FN(GEVAcquisitionStart_OLKGen2);
  OLK_TESSEL_FN(GEVAcquisitionStop_OLKGen2);
  OLK_TESSEL_FN(GEVGetImage_OLK);
  OLK_TESSEL_FN(GEVGetPixelPtr);
  // GenICam features of the camera's description.
  OLK_TESSEL_FN(GEVGetFeatureInteger);
  OLK_TESSEL_FN(GEVSetFeatureInteger);
  OLK_TESSEL_FN(GEVSetFeatureCommand);
  OLK_TESSEL_FN(GEVSetFeatureEnumeration);
};
#undef OLK_TESSEL_FN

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
