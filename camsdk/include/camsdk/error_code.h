// The 32-bit result of every API of the system (ErrorCode); 0 is success.
//
//   bits  0-11  number within its table (0: no error, whatever the rest says)
//   bits 12-15  layer: firmware, driver (interface libraries and drivers),
//               SDK library, application
//   bits 16-23  device within the layer
//   bit  29     common error: the number indexes the common table
//   bit  30     warning instead of error
//   bit  31     error (set in all error codes)
#pragma once

#include <cstdint>

namespace camsdk::err {

constexpr uint32_t kNumberMask = 0x00000FFFu;
constexpr uint32_t kLayerMask = 0x0000F000u;
constexpr uint32_t kDeviceMask = 0x00FF0000u;
constexpr uint32_t kDeviceShift = 16;
constexpr uint32_t kCommonBit = 0x20000000u;
constexpr uint32_t kWarningBit = 0x40000000u;
constexpr uint32_t kErrorBit = 0x80000000u;

// Layers (bits 12-15).
constexpr uint32_t kLayerFirmware = 0x1000u;
constexpr uint32_t kLayerDriver = 0x2000u;
constexpr uint32_t kLayerSdk = 0x3000u;
constexpr uint32_t kLayerApplication = 0x4000u;

// Devices (bits 16-23) of the layers that the system itself uses.
constexpr uint32_t kDeviceSdkDll = 0x0A;     // SDK layer: the camera SDK library
constexpr uint32_t kDeviceGigEDriver = 0x32;  // driver layer: the GigE interface libraries

constexpr uint32_t Number(uint32_t code) { return code & kNumberMask; }
constexpr uint32_t Layer(uint32_t code) { return code & kLayerMask; }
constexpr uint32_t Device(uint32_t code) { return (code & kDeviceMask) >> kDeviceShift; }
constexpr bool IsWarning(uint32_t code) { return (code & kWarningBit) != 0; }
constexpr bool IsCommon(uint32_t code) { return (code & kCommonBit) != 0; }

// Codes that recur across the system.
constexpr uint32_t kWrongParameter = 0xA00A3001u;     // common 1 "Function call with wrong parameter."
constexpr uint32_t kHandleInvalid = 0xA00A3002u;      // common 2 "Handle is invalid."
constexpr uint32_t kNoMemory = 0xA00A3003u;          // common 3 "No memory available."
constexpr uint32_t kCommonError4 = 0xA00A3004u;      // common 4: a port answer that did not come
constexpr uint32_t kTimeout = 0xA00A3005u;           // common 5 "Timeout in function."
constexpr uint32_t kCommonBufferSmall = 0xA00A3006u;  // common 6 "A buffer is to small."
constexpr uint32_t kEmbeddedTooSmall = 0x800A3001u;   // SDK 1: an embedded structure's wSize out of range
constexpr uint32_t kBufferTooSmall = 0x800A3002u;     // SDK 2: a caller structure's wSize out of range
constexpr uint32_t kOptionNotAvailable = 0x800A3004u;  // SDK 4: not in the camera description
constexpr uint32_t kMemoryInvalid = 0x800A3006u;      // SDK 6: a required pointer is null
constexpr uint32_t kBuffersExhausted = 0x800A3008u;   // SDK 8 "Number of available buffers is exhausted."
constexpr uint32_t kBufferNotAvailable = 0x800A300Bu;  // SDK 11 "A requested buffer is not available."
constexpr uint32_t kBufferNumberRange = 0x800A300Cu;   // SDK 12 "The buffer nr is out of range."
constexpr uint32_t kDllNotFound = 0x800A300Du;        // SDK 13 "A DLL could not be found."
constexpr uint32_t kBufferAssigned = 0x800A300Eu;      // SDK 14 "Buffer already assigned to another buffernr."
constexpr uint32_t kEventAssigned = 0x800A300Fu;       // SDK 15 "Event already assigned to another buffernr."
constexpr uint32_t kPendingBuffers = 0x800A3012u;      // SDK 18: image requests still pending
constexpr uint32_t kBuffersStillAllocated = 0xC00A3001u;  // SDK warning 1 "Buffers are still allocated"
constexpr uint32_t kNotAvailable = 0xA00A3013u;       // common 19 "Option is not available"
constexpr uint32_t kSignalNotSelected = 0xC00A3005u;  // SDK warning 5 "Timing signal is not selected"
constexpr uint32_t kDriverIoFailed = 0x80002007u;     // driver 7 "I/O operation failed.", any device
// A driver-layer I/O failure of any device: (code & kIoFailureMask) == kDriverIoFailed.
constexpr uint32_t kIoFailureMask = 0xFF00FFFFu;

}  // namespace camsdk::err
