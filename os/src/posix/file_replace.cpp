// Whole-file replacement: temporary file beside the target, then rename(2),
// which replaces the target atomically within one file system.
#include "os/file_replace.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "internal.h"
#include "os/kernel.h"

namespace os {

using detail::ErrorFromErrno;

bool ReplaceFileContents(const char* path, const void* data, size_t size) {
  if (!path || !*path || (size && !data)) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  std::string target(path);
  size_t slash = target.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temp = folder + (slash == std::string::npos ? "/." : ".") + base + ".XXXXXX";

  // mkstemp creates 0600; give the new file the old one's mode, or the mode
  // a plain creation would have given.
  mode_t mode;
  struct stat st;
  if (stat(path, &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  int fd = mkstemp(temp.data());
  if (fd < 0) {
    SetLastError(ErrorFromErrno(errno));
    return false;
  }
  int err = 0;
  if (fchmod(fd, mode) != 0) err = errno;
  const char* p = static_cast<const char*>(data);
  size_t left = size;
  while (!err && left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (!err && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && !err) err = errno;
  if (!err && rename(temp.c_str(), path) != 0) err = errno;
  if (err) {
    unlink(temp.c_str());
    SetLastError(ErrorFromErrno(err));
    return false;
  }
  SetLastError(kErrorSuccess);
  return true;
}

}  // namespace os
