// Receive thread routines on a camera's DeviceRecord; each returns 0. The
// maker forms (_OLK) ask for lost packets on the stream channel the maker's
// cameras expect, the others on the one the generic functions stream on.
#pragma once

#include <cstdint>

namespace gev {

uint32_t ThreadGrab(void* record);
uint32_t ThreadGrab_OLK(void* record);
uint32_t ThreadSecureTransfer(void* record);
uint32_t ThreadSecureTransfer_OLK(void* record);

}  // namespace gev
