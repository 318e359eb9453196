// Receive thread routines on a camera's DeviceRecord; each returns 0.
#pragma once

#include <cstdint>

namespace gev {

uint32_t ThreadGrab(void* record);
uint32_t ThreadGrab_OLK(void* record);
uint32_t ThreadSecureTransfer(void* record);  // secure_transfer.cpp

}  // namespace gev
