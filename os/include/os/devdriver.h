// The driver side of device I/O: stand-ins for the filter drivers register a
// device with os in-process, and os hands them the opens and requests that
// arrive through CreateFile, ReadFile and DeviceIoControl (devio.h).
//
// A device is present when a driver registered it, or when the machine-state
// root says that its driver is installed: the registry key
// HKLM\SYSTEM\CurrentControlSet\Services\NAME with the REG_SZ value
// "StandInModule" naming the library ("OLKGigEDrvG2_sim.dll", ...), which os
// then loads; the library registers NAME from its entry point. Otherwise an
// open fails with kErrorFileNotFound.
#pragma once

#include <cstdint>
#include <memory>

#include "os/export.h"
#include "os/kernel.h"

namespace os::driver {

enum class RequestKind { Read, Control };

// One request of a caller. The caller's output buffer is reached only through
// WriteOutput, which stops working once the request has completed or was
// cancelled, so a driver that completes late never writes into memory that
// the caller took back. Input was copied when the request was issued.
class Request {
 public:
  virtual ~Request() = default;
  virtual RequestKind Kind() const = 0;
  virtual uint32_t Code() const = 0;  // control code; 0 for reads
  virtual const void* Input() const = 0;
  virtual uint32_t InputSize() const = 0;
  virtual uint32_t OutputSize() const = 0;
  // Copies size bytes to offset of the caller's output buffer; false when the
  // range is outside it or the request is over.
  virtual bool WriteOutput(uint32_t offset, const void* data, uint32_t size) = 0;
  // Ends the request with a Windows error (0 = success) and the bytes it
  // returns. False when it had ended already (cancelled). Any thread.
  virtual bool Complete(uint32_t error, uint32_t bytesReturned) = 0;
  virtual bool Cancelled() const = 0;
};

// One open of the device.
class File {
 public:
  virtual ~File() = default;
  // A new request: complete it now or keep it and complete it later from any
  // thread. Called on the caller's thread; must not block for long.
  virtual void Submit(std::shared_ptr<Request> request) = 0;
  // The caller cancelled the request (os has completed it with
  // kErrorOperationAborted already); drop it.
  virtual void Cancelled(Request* request) { (void)request; }
  // The last handle of this open is being closed (its requests were
  // cancelled before).
  virtual void Close() {}
};

class Device {
 public:
  virtual ~Device() = default;
  // An open by path; returns a Windows error (0 with *file set = opened).
  virtual uint32_t Open(uint32_t access, uint32_t shareMode, std::unique_ptr<File>* file) = 0;
};

// Registers the device under NAME ("OLKGigEDrvG2" answers "\\.\OLKGigEDrvG2"
// and "\\.\Globals\OLKGigEDrvG2"; names compare without regard to case). A
// second registration of a name replaces the first for later opens.
OS_API bool RegisterDevice(const char* name, std::shared_ptr<Device> device);
OS_API bool UnregisterDevice(const char* name);

}  // namespace os::driver
