// The threads an open starts: per camera the image wait thread
// (image_wait.h) and the two maximum-speed threads, per process the
// heartbeat and rediscovery threads. Until their work is built, the last
// four only wait for their wake or stop event and end when told to.
//
// Started and stopped by open and close (one thread at a time); a camera's
// threads read bRunWaitThread of its entry, the update threads the
// process's run flag.
#pragma once

#include "drv_entry.h"

namespace gige1 {

// Creates the entry's hdlBufferQueued and hdlWaitThreadAwake and starts the
// camera's three threads.
void StartCameraThreads(DrvEntry* entry);
void SetRunWaitThread(DrvEntry* entry, bool run);
bool RunWaitThread(DrvEntry* entry);

// Creates the update threads' stop events when missing and starts each
// thread that is not running.
void StartUpdateThreads();

}  // namespace gige1
