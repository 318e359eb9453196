// The library's log as the API layer writes it: log_print(class, log id,
// format, ...) of the Gen2 log library. A line's class is a bit mask that the
// LOGGING setting filters; the log id of a camera's lines is its handle, 1
// for the others.
#pragma once

#include "log/gen2_log.h"
