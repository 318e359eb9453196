// Device input and output on the filter drivers: devices are opened with
// CreateFile (file.h) by "\\.\NAME" or "\\.\Globals\NAME", kOpenExisting;
// with kFileFlagOverlapped their requests may complete later. A device that
// does not exist fails the open with kErrorFileNotFound, as an absent driver
// does on Windows. CloseHandle closes the device and cancels its requests.
//
// On POSIX the devices are stand-in drivers that register themselves with
// os in-process (devdriver.h).
#pragma once

#include <cstdint>

#include "os/export.h"
#include "os/file.h"
#include "os/kernel.h"

namespace os {

// CTL_CODE: device type, function, method, access.
constexpr uint32_t CtlCode(uint32_t deviceType, uint32_t function, uint32_t method,
                           uint32_t access) {
  return (deviceType << 16) | (access << 14) | (function << 2) | method;
}
constexpr uint32_t kMethodBuffered = 0;
constexpr uint32_t kMethodInDirect = 1;
constexpr uint32_t kMethodOutDirect = 2;
constexpr uint32_t kMethodNeither = 3;

// Sends a control request. Synchronous handles (and calls without
// overlapped) return when the driver has completed it. With an overlapped
// handle and overlapped given: true when it completed at once (its event is
// set too); false with kErrorIoPending when it runs on, in which case the
// input has been taken but the output buffer and *overlapped stay in use
// until it completes or is cancelled. On failure GetLastError tells the
// driver's error.
OS_API bool DeviceIoControl(Handle device, uint32_t code, const void* input, uint32_t inputSize,
                            void* output, uint32_t outputSize, uint32_t* bytesReturned,
                            Overlapped* overlapped = nullptr);

// Result of an overlapped request: with wait, waits for its completion;
// without, fails with kErrorIoIncomplete while it runs. A failed request
// returns false with its error (kErrorOperationAborted when cancelled).
OS_API bool GetOverlappedResult(Handle device, Overlapped* overlapped, uint32_t* bytes,
                                bool wait);

// Cancels pending requests of the handle: CancelIoEx the one of overlapped
// (null: all of them), CancelIo those the calling thread issued. Each
// completes with kErrorOperationAborted; CancelIoEx fails with
// kErrorNotFound when there was none.
OS_API bool CancelIoEx(Handle device, Overlapped* overlapped);
OS_API bool CancelIo(Handle device);

}  // namespace os
