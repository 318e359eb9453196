// The support routines of an open: the choice of an unused discovered
// camera, the filling of this process's record of it, the opening of an
// adapter's two sockets, and the stop of the update threads.
#pragma once

#include <cstdint>

#include "drv_entry.h"
#include "library_state.h"
#include "shared_dev_list.h"

namespace gige1 {

constexpr uint32_t kNoNewDevice = 0x80000000;

// Picks the first acknowledge of the accepted buffer (count cameras; a
// cleared hole, MAC 0, does not count, but the scan never passes the
// buffer's end) whose camera allows access and whose MAC and IP are not
// among the used pairs (usedCount of them; host order). 0 and *index, or
// kNoNewDevice.
uint32_t DLL_SUPPORT_GetNewDevice(uint32_t count, const DiscoveryBuffer& accepted, const uint64_t* usedMacs,
                                  const uint32_t* usedIps, uint32_t usedCount, uint8_t* index);

// Fills this process's record of the camera number from its acknowledge
// and creates the camera's six driver events (reset). 0.
uint32_t DLL_SUPPORT_SetSharedDevList(SharedDevRecord* record, const uint8_t* ack, uint32_t camera);

// Fills this process's entry of the record's camera from the record, gives
// the camera the opening heartbeat, reads its type and its transfer
// parameters and creates the entry's events. 0, 0x80322001 (heartbeat, the
// entry cleared) or the camera type's error.
uint32_t DLL_SUPPORT_SetDrvEntryList(DrvEntry* entry, SharedDevRecord* record);

// Closes the entry's events (those it holds) and forgets them.
void CloseEntryEvents(DrvEntry* entry);

// Opens the adapter's telegram socket (local port 1112 + instance number)
// and, when that worked, its GVCP socket (3956 + instance number).
// 0 or 0x80322006.
uint32_t DLL_SUPPORT_InitSockets(uint8_t nic);

// Stops the heartbeat and rediscovery threads (each waited for up to
// 1000 ms) and forgets their handles; the stop events stay. 0.
uint32_t DLL_SUPPORT_CloseUpdateThreads();

}  // namespace gige1
