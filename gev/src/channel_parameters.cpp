// Timeouts, attempts and heartbeat period of a camera's channels.
#include "control_channel.h"
#include "device_open.h"

namespace gev {

// Copies the record's current values without asking the camera. After SetChannelParameters,
// ccHeartbeat can therefore be lower than the value the caller passed.
ChannelParameters GetChannelParameters(const DeviceRecord& rec) {
  ChannelParameters p{};
  p.ccHeartbeat = rec.ccHeartbeat;
  p.ccTimeout = rec.ccTimeout;
  p.ccRetry = rec.ccRetry;
  p.scTimeoutTrans = rec.scTimeoutTrans;
  p.scPckResend = rec.scPckResend;
  p.scTimeoutImg = rec.scTimeoutImg;
  return p;
}

// A failed register read returns early with the retry count and command timeout already applied,
// while the heartbeat and the three stream fields keep their old values.
uint16_t SetChannelParameters(DeviceRecord& rec, const ChannelParameters& p) {
  rec.ccRetry = p.ccRetry;
  SetCommandTimeout(rec, p.ccTimeout);
  uint32_t timeout = 0;
  if (uint16_t status = ReadRegister(rec, gvcp::kRegHeartbeatTimeout, &timeout)) return status;
  // Keeps the period within the camera's own timeout: with 3000 read back, a request of 2900 stays
  // and 5000 becomes 2800.
  const uint32_t period = p.ccHeartbeat <= timeout ? p.ccHeartbeat
                          : timeout > 200           ? timeout - 200
                                                    : HeartbeatPeriodFor(timeout);
  StoreShared(rec.ccHeartbeat, period);  // the heartbeat thread takes it at its next wait
  rec.scTimeoutTrans = p.scTimeoutTrans;
  rec.scTimeoutImg = p.scTimeoutImg;
  rec.scPckResend = p.scPckResend;
  return 0;
}

}  // namespace gev
