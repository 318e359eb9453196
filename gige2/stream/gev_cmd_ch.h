// CGEV_CMD_CH: the GigE Vision control channel of one opened camera. It is a
// command-channel base (CCMD_CH) and nothing more; its creation sets the
// camera's heartbeat and registers the message-channel callback in
// OLKTesselLib. The camera open creates it with camera port 3956, timeout
// 300 ms and the control port that GEVInit_OLK bound.
#pragma once

#include <cstdint>

#include "cmd/ccmd_ch.h"
#include "gev/olktessel.h"

namespace gige2 {

constexpr uint16_t kGvcpPort = 3956;
constexpr uint32_t kGevHeartbeatAtCreationMs = 10000;

class CGEV_CMD_CH : public CCMD_CH {
 public:
  // *result is 0, or kErrDeviceNotAvailable when the heartbeat or the
  // callback could not be set (the object exists either way).
  CGEV_CMD_CH(const CommandChannelSetup& setup, uint32_t* result);
  ~CGEV_CMD_CH();
};

// The message-channel callback: logs each event that carries data; 0.
uint8_t GevMessageCallback(uint8_t camera, const gev::MessageChannelEvent* event);

}  // namespace gige2
