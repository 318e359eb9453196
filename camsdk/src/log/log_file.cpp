// File steps of the SDK log.
#include "log_file.h"

#include "os/file.h"

namespace camsdk::logfile {

os::Handle OpenAtEnd(const std::string& path) {
  // Sharing is for reading only, so no second writer can open the file meanwhile. The end is
  // sought once; WriteAll then carries on from the handle's file pointer without seeking again.
  const os::Handle f = os::CreateFile(path.c_str(), os::kGenericRead | os::kGenericWrite, os::kFileShareRead,
                                      os::kOpenExisting, os::kFileAttributeNormal);
  if (!f) return 0;
  (void)os::GrantEveryoneAccess(path.c_str());
  (void)os::SetFilePointer(f, 0, os::kFileEnd);
  return f;
}

bool WriteAll(os::Handle file, const void* data, size_t size) {
  uint32_t written = 0;
  const auto n = static_cast<uint32_t>(size);
  return os::WriteFile(file, data, n, &written) && written == n;
}

}  // namespace camsdk::logfile
