// The camera API's open, close and interface switch: the checks of the
// caller's arguments and the entry and failure lines, then the open module.
#include "open/open_api.h"

#include "camsdk/camera_api.h"
#include "camsdk/error_code.h"
#include "config/interfaces.h"
#include "config/sdk_options.h"
#include "log/sdk_log.h"
#include "open/open_camera.h"
#include "record/open_cameras.h"

namespace camsdk {

namespace {

constexpr uint16_t kNumberBits = 0xF000;
constexpr uint16_t kMaxCameraNumber = 64;
constexpr uint16_t kFailedNumber = 0xFFFF;

void LogOpenDone() {
  TheLog().Write(0, "Open done ********************************************************\r\n\r\n");
}

}  // namespace

// Passes on a zeroed record whose wIfType asks for the scan, so there are no open arguments or
// options. handle is not tested here; OpenCamera refuses null.
uint32_t OpenCameraByNumber(void** handle, uint16_t cameraNumber) {
  OpenRecord open{};
  open.wSize = sizeof open;
  open.wIfType = 0xFFFF;
  open.wCameraNumber = cameraNumber;
  if (TheLog().IsOpen()) TheLog().Write(0, "OLK_OpenCamera ***************************************************\r\n");
  const uint32_t result = OpenCamera(handle, &open);
  if (result != 0 && TheLog().IsOpen()) {
    // The scan position tells where the scan ended up, which the caller has no other way to see:
    // the record is local to this function.
    LogF(static_cast<int32_t>(result), "---OLK_OpenCamera Error %x. Failed with camera %d at interface %d.\r\n\r\n",
         result, cameraNumber, ScanPosition());
    LogOpenDone();
  }
  return result;
}

// The null check comes first because the later ones read the record. When a scan opens a new
// camera, OpenCamera writes the interface it found back into the record.
uint32_t OpenCameraEx(void** handle, OpenRecord* open) {
  if (TheLog().IsOpen()) TheLog().Write(0, "OLK_OpenCameraEx *************************************************\r\n");
  if (!open) {
    TheLog().Write(static_cast<int32_t>(err::kMemoryInvalid), "---OLK_OpenCameraEx Structure invalid. Check pointer\r\n");
    return err::kMemoryInvalid;
  }
  if (open->wSize < 3 || open->wSize > sizeof(OpenRecord)) {
    TheLog().Write(static_cast<int32_t>(err::kBufferTooSmall), "---OLK_OpenCameraEx");
    LogF(0, "  Size set is %d. Current struct size is %d.\r\n", open->wSize, static_cast<int>(sizeof(OpenRecord)));
    return err::kBufferTooSmall;
  }
  // 64 is the highest number accepted: 65 to 0x0FFF fail on the range alone, and from 0x1000 up a
  // bit of the mask is set as well.
  if ((open->wCameraNumber & kNumberBits) || open->wCameraNumber > kMaxCameraNumber) {
    if (open->wCameraNumber & kNumberBits) open->wCameraNumber = kFailedNumber;
    TheLog().Write(static_cast<int32_t>(err::kWrongParameter), "---OLK_OpenCameraEx invalid wCameraNumber\r\n");
    return err::kWrongParameter;
  }
  if (open->wCameraNumAtInterface > kMaxCameraNumber) {
    TheLog().Write(static_cast<int32_t>(err::kWrongParameter), "---OLK_OpenCameraEx invalid wCameraNumAtInterface\r\n");
    return err::kWrongParameter;
  }
  const uint32_t result = OpenCamera(handle, open);
  if (result != 0) {
    if (TheLog().IsOpen()) {
      LogF(static_cast<int32_t>(result), "---OLK_OpenCameraEx Failed with %d at interface %d.\r\n\r\n",
           open->wCameraNumber, open->wIfType);
      LogOpenDone();
    }
    // Overwritten only after the log line, which prints the number the caller asked for.
    open->wCameraNumber = kFailedNumber;
    open->wCameraNumAtInterface = kFailedNumber;
  }
  return result;
}

// A handle that was closed before is no longer in the list and is refused here, unless a newer
// record got the same address. CheckHandle logs a line of its own ahead of the one below.
uint32_t CloseCameraByHandle(void* handle) {
  strCamera* camera = CheckHandle(handle);
  if (!camera) {
    TheLog().Write(static_cast<int32_t>(err::kHandleInvalid), "---OLK_CloseCamera CheckHandle\r\n");
    return err::kHandleInvalid;
  }
  return CloseCamera(camera);
}

// A number past kLastInterface is dropped without a log line, since it would index beyond the
// table.
void EnableInterface(uint16_t number, uint16_t value) {
  if (number <= kLastInterface) TheOptions().interfaceEnable[number] = value;
}

}  // namespace camsdk
