// The process's rights on POSIX: root is the administrator; there is no
// elevation prompt.
#include "os/security.h"

#include <unistd.h>

namespace os {

bool IsUserAdmin() { return ::geteuid() == 0; }

uint32_t StartElevated(const char*, Handle* process) {
  if (process) *process = 0;
  return kErrorNotSupported;
}

}  // namespace os
