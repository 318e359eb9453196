// Helpers of the stand-in tests: opening the devices and sending requests.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "drivers/standin.h"
#include "os/devio.h"
#include "os/file.h"
#include "os/kernel.h"

namespace drivers {
inline void PrintTo(StandIn which, std::ostream* os) { *os << DeviceName(which); }
}  // namespace drivers

namespace drvtest {

inline std::string Path(drivers::StandIn which, bool globals = false) {
  return std::string(globals ? "\\\\.\\Globals\\" : "\\\\.\\") + drivers::DeviceName(which);
}

// Opens as the library does: the maker driver overlapped with maximum
// access, the generic one synchronous with read and write access.
inline os::Handle Open(drivers::StandIn which, bool globals = false) {
  const bool gen2 = which == drivers::StandIn::Gen2;
  return os::CreateFile(Path(which, globals).c_str(), gen2 ? os::kMaximumAllowed : os::kGenericRead | os::kGenericWrite,
                        os::kFileShareRead | os::kFileShareWrite, os::kOpenExisting,
                        gen2 ? os::kFileFlagOverlapped : 0);
}

inline std::vector<uint8_t> Utf16(const std::string& text) {
  std::vector<uint8_t> out;
  for (char c : text) {
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(0);
  }
  return out;
}

// A request waited for: true with its bytes, or false with its error.
struct Result {
  bool ok = false;
  uint32_t error = 0;
  uint32_t bytes = 0;
};

inline Result Ioctl(os::Handle h, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                    uint32_t waitMs = 5000) {
  os::Overlapped ov{};
  ov.event = os::CreateEvent(true, false, nullptr);
  Result r;
  r.ok = os::DeviceIoControl(h, code, in, inSize, out, outSize, &r.bytes, &ov);
  r.error = r.ok ? 0 : os::GetLastError();
  if (!r.ok && r.error == os::kErrorIoPending) {
    if (os::WaitForSingleObject(ov.event, waitMs) != os::kWaitObject0) os::CancelIoEx(h, &ov);
    r.ok = os::GetOverlappedResult(h, &ov, &r.bytes, true);
    r.error = r.ok ? 0 : os::GetLastError();
  }
  os::CloseHandle(ov.event);
  return r;
}

inline Result Bind(os::Handle h, const std::string& adapter, uint32_t* status) {
  std::vector<uint8_t> name = Utf16("\\DEVICE\\" + adapter);
  return Ioctl(h, 0x120808, name.data(), static_cast<uint32_t>(name.size()), status, 4);
}

}  // namespace drvtest
