// Timeouts, attempts and heartbeat period of a camera's channels.
#include "device/control_channel.h"
#include "device/device_open.h"

namespace gev {

ChannelParameters GetChannelParameters(DeviceRecord& rec) {
  ChannelParameters p{};
  // Other threads read and change them meanwhile: each field as a whole.
  p.ccHeartbeat = LoadShared(rec.ccHeartbeat);
  p.ccTimeout = LoadShared(rec.ccTimeout);
  p.ccRetry = LoadShared(rec.ccRetry);
  p.scTimeoutTrans = LoadShared(rec.scTimeoutTrans);
  p.scPckResend = LoadShared(rec.scPckResend);
  p.scTimeoutImg = LoadShared(rec.scTimeoutImg);
  return p;
}

uint16_t SetChannelParameters(DeviceRecord& rec, const ChannelParameters& p) {
  StoreShared(rec.ccRetry, p.ccRetry);
  SetCommandTimeout(rec, p.ccTimeout);
  uint32_t timeout = 0;
  if (uint16_t status = ReadRegister(rec, gvcp::kRegHeartbeatTimeout, &timeout)) return status;
  const uint32_t period = p.ccHeartbeat <= timeout ? p.ccHeartbeat
                          : timeout > 200           ? timeout - 200
                                                    : HeartbeatPeriodFor(timeout);
  StoreShared(rec.ccHeartbeat, period);  // the heartbeat thread takes it at its next wait
  StoreShared(rec.scTimeoutTrans, p.scTimeoutTrans);
  StoreShared(rec.scTimeoutImg, p.scTimeoutImg);
  StoreShared(rec.scPckResend, p.scPckResend);
  return 0;
}

}  // namespace gev
