// Repairs of a camera's channels that the heartbeat threads run after a lost
// connection or lost control access. Each logs what it did and leaves what
// failed to the next heartbeat period.
#pragma once

#include <cstdint>

#include "device/device_table.h"

namespace gev {

// Replaces the control socket (under commandLock, so that no command uses
// it meanwhile) with a new one on adapterIp and any port, then takes control
// access again. GEV_ERR_SOCKET when no socket can be made: the record then
// holds the invalid socket and commands fail to send until the next repair.
uint16_t ReconnectSocket(DeviceRecord& rec);

// Restores the stream channel's destination (SCDA0, SCP0) where the camera
// cleared it; only while the record has a stream socket.
void ReconnectStreamChannel(DeviceRecord& rec);

// Programs the camera's message channel again (MCDA, MCP = the table's
// message port).
void ReconnectMessageChannel(DeviceRecord& rec);

}  // namespace gev
