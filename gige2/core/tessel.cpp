/*
 * Fills a table of function pointers from a library loaded at run time. Each row of kTesselBinding
 * joins an ordinal to a store function made for one member of TesselApi, and BindTessel walks the
 * rows so that each writes its own slot. Tessel() does this under a mutex at the first use;
 * BindTessel, UnbindTessel and TesselState leave the locking to their caller.
 */
#include "core/tessel.h"

#include <mutex>
#include <type_traits>

#include "core/camera_list.h"
#include "core/log.h"
#include "os/module.h"

namespace gige2 {

namespace {

// The member pointer is a template argument, so all instances share the one signature that
// TesselBindingRow::store needs, while each casts to the type of its own slot.
template <auto Member>
void Store(TesselApi& api, void* address) {
  using Fn = std::remove_reference_t<decltype(api.*Member)>;
  api.*Member = reinterpret_cast<Fn>(address);
}

// The name serves both as log text and as member, so a row cannot report one function and fill the
// slot of another.
#define OLK_TESSEL_ROW(ordinal, function) {ordinal, #function, &Store<&TesselApi::function>}

std::mutex g_bindLock;
TesselBinding g_binding;

}  // namespace

// The rows follow the ordinals and TesselApi groups by use; the two orders need not agree.
const TesselBindingRow kTesselBinding[] = {
    OLK_TESSEL_ROW(2, GEVWriteRegister),
    OLK_TESSEL_ROW(3, GEVReadRegister),
    OLK_TESSEL_ROW(6, GEVGetPixelPtr),
    OLK_TESSEL_ROW(8, GEVSetMemorySize),
    OLK_TESSEL_ROW(21, GEVAcquisitionStart),
    OLK_TESSEL_ROW(24, GEVCloseFilterDriver),
    OLK_TESSEL_ROW(29, GEVSetMessageChannelCallback),
    OLK_TESSEL_ROW(42, GEVGetFeatureInteger),
    OLK_TESSEL_ROW(43, GEVSetFeatureInteger),
    OLK_TESSEL_ROW(49, GEVSetPacketResend),
    OLK_TESSEL_ROW(62, GEVSetFeatureCommand),
    OLK_TESSEL_ROW(63, GEVSetFeatureEnumeration),
    OLK_TESSEL_ROW(75, GEVGetHeartbeatRate),
    OLK_TESSEL_ROW(76, GEVTestPacket),
    OLK_TESSEL_ROW(77, GEVGetFilterDriverVersion),
    OLK_TESSEL_ROW(78, GEVSetChannelParameter),
    OLK_TESSEL_ROW(88, GEVGetConnectionStatus),
    OLK_TESSEL_ROW(94, GEVSetDetailedLog),
    OLK_TESSEL_ROW(101, GEVSetSecureTransfer),
    OLK_TESSEL_ROW(120, GEVInitXml_OLK),
    OLK_TESSEL_ROW(122, GEVGetStatusDriver_OLK),
    OLK_TESSEL_ROW(123, GEVDiscovery_OLK),
    OLK_TESSEL_ROW(124, GEVAcquisitionStart_OLKGen1),
    OLK_TESSEL_ROW(125, GEVAcquisitionStop_OLKGen1),
    OLK_TESSEL_ROW(126, GEVAcquisitionStart_OLKGen2),
    OLK_TESSEL_ROW(127, GEVAcquisitionStop_OLKGen2),
    OLK_TESSEL_ROW(128, GEVInit_OLK),
    OLK_TESSEL_ROW(129, GEVClose_OLK),
    OLK_TESSEL_ROW(130, GEVInitFilterDriver_OLK),
    OLK_TESSEL_ROW(131, GEVGetImage_OLK),
    OLK_TESSEL_ROW(132, GEVOpenStreamChannel_OLKGen1),
    OLK_TESSEL_ROW(133, GEVOpenStreamChannel_OLKGen2),
    OLK_TESSEL_ROW(134, GEVCloseStreamChannel_OLK),
    OLK_TESSEL_ROW(136, GEVSetHeartbeatRate_OLK),
};
const size_t kTesselBindingRows = sizeof(kTesselBinding) / sizeof(kTesselBinding[0]);

#undef OLK_TESSEL_ROW

bool BindTessel(const char* library, TesselBinding* binding) {
  binding->module = os::LoadLibrary(library);
  // Depends on the module alone: missing functions still count as bound and are not looked up
  // again.
  binding->bound = binding->module != 0;
  if (!binding->module) {
    log_print(kLogError, kNoCameraLogId, "%s could not be loaded (%u)", library, os::GetLastError());
    return false;
  }
  for (size_t i = 0; i < kTesselBindingRows; ++i) {
    const TesselBindingRow& row = kTesselBinding[i];
    void* address = os::GetProcAddressByOrdinal(binding->module, row.ordinal);
    if (!address)
      log_print(kLogError, kNoCameraLogId, "%s: %s (ordinal %d) not found", library, row.name,
                static_cast<int>(row.ordinal));
    // Stored even when null, so that TesselCall finds an empty slot and answers kTesselUnbound.
    row.store(binding->api, address);
  }
  return true;
}

void UnbindTessel(TesselBinding* binding, bool processExit) {
  if (binding->module && !processExit) os::FreeLibrary(binding->module);
  *binding = TesselBinding{};
}

TesselBinding& TesselState() { return g_binding; }

const TesselApi& Tessel() {
  std::lock_guard<std::mutex> lock(g_bindLock);
  if (!g_binding.bound) BindTessel(kTesselLibraryName, &g_binding);
  return g_binding.api;
}

}  // namespace gige2
