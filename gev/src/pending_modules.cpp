// Stand-ins for the modules still to be written: the heartbeat and message
// channel, the description loader, and FORCEIP. Each keeps
// the interface of its header and does the least the open and close need;
// a module replaces its stand-in here when it is written.
#include "description.h"
#include "device_table.h"
#include "heartbeat.h"
#include "message_channel.h"
#include "net_config.h"

namespace gev {

namespace {
// Waits out its periods until told to stop; keeps no connection.
uint32_t IdleHeartbeat(void* record) {
  DeviceRecord& rec = *static_cast<DeviceRecord*>(record);
  while (LoadShared(rec.heartbeatStop) == 0) {
    if (os::WaitForSingleObject(rec.heartbeatWakeEvent, LoadShared(rec.ccHeartbeat)) == os::kWaitObject0)
      os::ResetEvent(rec.heartbeatWakeEvent);
  }
  return 0;
}
}  // namespace

uint32_t ThreadHeartbeat(void* record) { return IdleHeartbeat(record); }
uint32_t ThreadHeartbeat_OLK(void* record) { return IdleHeartbeat(record); }

// No message channel is set up yet: events are not supported.
uint16_t OpenMessageChannel(DeviceRecord& rec, Variant, bool* opened) {
  DeviceLog(rec.cameraNumber, "[INFO] - Message channel is available.");
  *opened = false;
  return 0;
}

void FreeDescription(uint8_t) {}

void SendRestartForceIp(const uint8_t*, uint32_t, uint32_t) {}

}  // namespace gev
