// Opening and closing a camera's slot: GEVInit and GEVInit_OLK, GEVClose and
// GEVClose_OLK. The export layer checks the camera number and the
// connection record; everything else happens here.
//
// Open fills the record and brings up the control channel (socket, control
// access, heartbeat thread, message channel, capabilities, stream packet
// size); any failure undoes all of it and leaves the slot closed. Close
// releases what the open and later modules left in the record (filter
// driver, heartbeat, control access, sockets, image memory, description,
// message channel, caller buffers) and releases the slot flag last.
//
// Slots of other processes: a process never touches another's sockets,
// handles, threads or locks. A slot whose owner is gone or whose connection
// failed may be opened (and released by GEVClose) by anyone; GEVClose_OLK of
// a non-owner changes nothing.
#pragma once

#include <cstdint>

#include "device/device_table.h"

namespace gev {

// The two families of the library's functions: the generic GigE Vision ones
// and the maker's variants (suffix _OLK), which log more and wait less.
enum class Variant : uint8_t { Generic, Maker };

uint32_t OpenSlot(Variant variant, uint8_t camera, ConnectionRecord* connection, LogCallback log,
                  uint8_t saveXml, uint8_t accessMode);
uint32_t CloseSlot(Variant variant, uint8_t camera);

// Heartbeat period for a camera heartbeat timeout: a third of it, at least 1 ms.
uint32_t HeartbeatPeriodFor(uint32_t timeoutMs);

// Stops the heartbeat thread of the record (sets heartbeatStop, wakes it and
// waits waitMs, then, with untilEnded, for as long as it still runs) and
// closes its handles. Only the library's entry point may pass untilEnded
// false: there the end of a thread can wait on the loader.
void StopHeartbeatThread(DeviceRecord& rec, uint32_t waitMs, bool untilEnded = true);

// Library unload while the process goes on: stops this process's threads
// (heartbeat per owned slot, the message thread), which run library code.
void StopThreadsOfThisProcess();

}  // namespace gev
