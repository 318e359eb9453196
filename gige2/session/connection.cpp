// The log callback of OLKTesselLib: every line of a camera comes with the
// chance to see its connection status change, which is announced to all
// windows and counted as a new generation of the camera.
#include <atomic>

#include "core/log.h"
#include "core/tessel.h"
#include "os/ui.h"
#include "session/cgige2.h"

namespace gige2 {

namespace {

constexpr uint8_t kStatusConnected = 0;
constexpr uint8_t kStatusTimeout = 1;
constexpr uint8_t kStatusDenied = 2;
constexpr uint8_t kStatusUnknown = 0xCC;
constexpr uint8_t kNothingActedOn = 0xFF;
constexpr uint32_t kLogCallbackTrace = 0x1000;

// Per library camera number (index k): the status last read and the status
// last acted on. Written by OLKTesselLib's threads, one word each.
struct ConnectionMemory {
  std::atomic<uint8_t> read{0};
  std::atomic<uint8_t> actedOn{kNothingActedOn};
  std::atomic<uintptr_t> logId{kNoCameraLogId};
};
ConnectionMemory g_memory[kMaxCameras + 1];

}  // namespace

void ResetConnectionStatus(uint8_t k, uintptr_t logId) {
  if (k < 1 || k > kMaxCameras) return;
  g_memory[k].logId = logId;
  g_memory[k].read = 0;
  g_memory[k].actedOn = kNothingActedOn;
}

void callback_func(uint64_t camera, const char* text) {
  if (camera < 1 || camera > kMaxCameras) return;
  const uint8_t k = static_cast<uint8_t>(camera);
  ConnectionMemory& m = g_memory[k];
  const uintptr_t id = m.logId.load();
  uint8_t status = m.read.load();
  if (TesselCall(Tessel().GEVGetConnectionStatus, k, &status) == 0) m.read = status;
  status = m.read.load();
  if (status != kStatusUnknown && status != m.actedOn.load()) {
    SetConnectionOk(k, 0);
    // The shared words change before the announcement, so that whoever acts
    // on it finds the camera's new state.
    switch (status) {
      case kStatusTimeout:
        m.actedOn = kStatusTimeout;
        IncrementGeneration(k);
        SetConnectionError(k, 1);
        log_print(kLogError, id, "callback_func: CONNECTION TIMEOUT - WM_DEVICECHANGE sent!");
        os::BroadcastDeviceChange(os::kDbtDevNodesChanged, 0);
        break;
      case kStatusDenied:
        m.actedOn = kStatusDenied;
        log_print(kLogError, id, "callback_func: CONNECTION DENIED!");
        break;
      case kStatusConnected: {
        const bool regained = m.actedOn.load() == kStatusTimeout;
        m.actedOn = kStatusConnected;
        SetConnectionOk(k, 1);
        if (regained) {
          IncrementGeneration(k);
          log_print(kLogLife, id, "callback_func: RECONNECTION succeeded - WM_DEVICECHANGE sent!");
          log_print(kLogLife, id, "callback_func: CONNECTION_STATUS_OK!");
          os::BroadcastDeviceChange(os::kDbtDevNodesChanged, 0);
        } else {
          log_print(kLogLife, id, "callback_func: CONNECTION_STATUS_OK!");
        }
        break;
      }
      default:
        break;
    }
  }
  log_print(kLogCallbackTrace, id, "callback_func: Camera %d, Status %d: %s", static_cast<int>(k),
            static_cast<int>(status), text ? text : "");
}

}  // namespace gige2
