// Whole-file replacement: temporary file beside the target, then
// ReplaceFile (keeps the target's security and attributes) or, for a new
// target, MoveFileEx.
#include "os/file_replace.h"

#include <windows.h>

#include <string>

#include "os/kernel.h"

namespace os {

// Writes the new content to a temporary file in the target's own folder, flushes it, and only then
// swaps it into place, so a failed write leaves the old target as it was. The first failing step
// puts its code in err, which skips the later steps and leads to the cleanup at the end.
bool ReplaceFileContents(const char* path, const void* data, size_t size) {
  if (!path || !*path || (size && !data)) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  std::string target(path);
  std::string temp = target + ".~" + std::to_string(::GetCurrentProcessId()) + "_" +
                     std::to_string(::GetCurrentThreadId());
  HANDLE h = ::CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    SetLastError(::GetLastError());
    return false;
  }
  DWORD err = 0;
  const char* p = static_cast<const char*>(data);
  size_t left = size;
  while (left > 0) {
    // WriteFile takes a 32-bit length, so 3 GiB goes out as three chunks of 1 GiB.
    DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left), done = 0;
    if (!::WriteFile(h, p, chunk, &done, nullptr)) {
      err = ::GetLastError();
      break;
    }
    p += done;
    left -= done;
  }
  if (!err && !::FlushFileBuffers(h)) err = ::GetLastError();
  ::CloseHandle(h);
  if (!err) {
    // ReplaceFile needs an existing target.
    bool exists = ::GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
    bool ok = exists ? ::ReplaceFileA(path, temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                                      nullptr, nullptr) != 0
                     : ::MoveFileExA(temp.c_str(), path, MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok) err = ::GetLastError();
  }
  if (err) {
    ::DeleteFileA(temp.c_str());
    // Set after DeleteFile, which may change the last error itself.
    SetLastError(err);
    return false;
  }
  SetLastError(kErrorSuccess);
  return true;
}

}  // namespace os
