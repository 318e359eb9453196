// The test exports of a stand-in driver library (drivers/standin.h reaches
// them by name).
#include "drivers/standin.h"
#include "request_log.h"

// C linkage keeps the names unmangled and default visibility exports them, which lookup by name
// depends on.
#define STANDIN_API extern "C" __attribute__((visibility("default")))

STANDIN_API uint32_t StandIn_LogCount() { return drivers::TheLog().Count(); }

STANDIN_API uint32_t StandIn_LogEntry(uint32_t index, drivers::LogEntry* entry) {
  // The index runs from the oldest entry still kept, not by sequence number, and 0 means out of
  // range or a null entry pointer.
  return drivers::TheLog().Entry(index, entry) ? 1 : 0;
}

STANDIN_API void StandIn_ClearLog() { drivers::TheLog().Clear(); }

STANDIN_API void StandIn_AddFault(const drivers::Fault* fault) {
  if (fault) drivers::TheLog().AddFault(*fault);
}

STANDIN_API void StandIn_ClearFaults() { drivers::TheLog().ClearFaults(); }

STANDIN_API uint32_t StandIn_OpenFiles() { return drivers::TheLog().OpenFiles(); }
