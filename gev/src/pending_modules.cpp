// Stand-in for the module still to be written: the description loader. It
// keeps the interface of its header and does the least the open and close
// need; the module replaces it here when it is written.
#include "description.h"
#include "device_table.h"

namespace gev {

void FreeDescription(uint8_t) {}

}  // namespace gev
