// The lens adapter's replies taken apart: CR-ended lines of the command's
// echo, the status ("OK" or "ERR<n>") and data lines, parsed by the command
// (the echo's first two characters) into a strBirgerData. The reply is
// outside input: every line and value is read within the text given.
#pragma once

#include <cstdint>

#include "camsdk/lens_structs.h"

namespace camsdk {

// OLK_GetDataFromBirger: 0 with data filled, or 0xA00A3001 (fewer than two
// lines, an empty echo or status, an "ERR" status or data line, a status
// other than "OK", missing or unreadable data, an unknown command) with its
// log line. reply is a terminated text.
uint32_t ParseBirgerReply(const char* reply, strBirgerData* data);

}  // namespace camsdk
