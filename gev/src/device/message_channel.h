// The message channel: one socket and one receive thread for the whole
// table (SharedDeviceTable::messageSocket, messageThread, messageEndEvent,
// messagePort, messageThreadStop), made by the first open with control
// access that finds a message channel on its camera. They belong to the
// process that made them, recorded in messageOwnerInstance; only that
// process stops or closes them, and only its cameras' events are delivered
// (the cameras of other processes send theirs to the same port).
//
// Within a process the open and close steps below are serialised by a
// process-local lock; the thread reads messageThreadStop and each record's
// messageCallback and eventsSupported through std::atomic_ref.
#pragma once

#include <cstdint>

#include "device/device_open.h"
#include "device/device_table.h"

namespace gev {

// Open step, with control access and a camera reporting message channels:
// programs the camera's message channel and starts the table's thread if
// none runs (again, when this process's thread ended by itself). A non-zero
// result fails the open; *opened tells whether the camera's channel was set
// up (events can then be supported).
uint16_t OpenMessageChannel(DeviceRecord& rec, Variant variant, bool* opened);

// Close step: when no slot other than `closing` is open, stops the message
// thread and closes its socket (made by this process), waiting up to 10 s
// for its end event. Lines go to the log of camera `closing`.
void StopMessageChannelIfIdle(uint8_t closing, Variant variant);

// Unload: stops the message thread of this process whatever is open.
void StopMessageChannelOfThisProcess();

// The thread (argument unused): receives on messageSocket until
// messageThreadStop is set, acknowledges and delivers each camera's events,
// then sets messageEndEvent.
uint32_t ThreadMessageChannel(void* unused);

}  // namespace gev
