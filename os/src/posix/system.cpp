// The machine-state root, known folders under it, the Windows version and
// privileges.
#include "os/system.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "internal.h"
#include "os/file_replace.h"
#include "os/kernel.h"

namespace os {
namespace detail {

// Emulates a Windows machine's folders, version and privileges with plain files and directories
// below one root. SystemRoot picks that root, GetKnownFolder creates folders under it on demand,
// and the version override is a text file there which GetOsVersion reads back. Failed directory
// calls leave their cause in errno, which is translated here to a Windows error code before it
// becomes the last error.
uint32_t ErrorFromErrno(int e) {
  switch (e) {
    case 0: return kErrorSuccess;
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR: return 3;  // ERROR_PATH_NOT_FOUND
    case EACCES: case EPERM: case EROFS: case EISDIR: return kErrorAccessDenied;
    case EEXIST: return 80;  // ERROR_FILE_EXISTS
    case ENOMEM: return kErrorNotEnoughMemory;
    case EMFILE: case ENFILE: return 4;  // ERROR_TOO_MANY_OPEN_FILES
    case ENOSPC: return 112;  // ERROR_DISK_FULL
    case EBADF: return kErrorInvalidHandle;
    case EINVAL: return kErrorInvalidParameter;
    case ENAMETOOLONG: return 206;  // ERROR_FILENAME_EXCED_RANGE
    default: return kErrorGenFailure;
  }
}

// Creates missing parents first by recursion: for "/a/b" it handles "/a", then makes "b". On
// failure errno holds the reason, which callers read straight away.
bool MakeDirectories(const std::string& path) {
  if (path.empty()) return true;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeDirectories(path.substr(0, slash))) return false;
  // EEXIST counts as success because another process may create the directory after the stat, and
  // because "a/b/" has already been made as its own parent "a/b".
  return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

// Ignores case byte by byte. The casts matter: tolower is undefined for negative char values other
// than EOF.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace detail

using namespace detail;

// Read from the environment on each call, so a changed variable takes effect at once. An empty
// variable counts as unset, and nothing is created here.
std::string SystemRoot() {
  const char* root = std::getenv("OLK_SYSTEM_ROOT");
  if (root && *root) return root;
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.olk-system";
  return "/tmp/olk-system-" + std::to_string(getuid());
}

namespace {
struct FolderRow {
  KnownFolder folder;
  const char* relative;  // below the machine-state root
};
constexpr FolderRow kFolders[] = {
    {KnownFolder::CommonAppData, "ProgramData"},
    {KnownFolder::ProgramFiles, "Program Files"},
    {KnownFolder::ProgramFilesX86, "Program Files (x86)"},
    {KnownFolder::Windows, "Windows"},
    {KnownFolder::System, "Windows/System32"},
    {KnownFolder::SystemX86, "Windows/SysWOW64"},
    {KnownFolder::Temp, "Temp"},
};

std::string VersionFile() { return SystemRoot() + "/osversion"; }
}  // namespace

// *path is written only on success, once the directory exists. A folder without a row in kFolders
// fails with kErrorInvalidParameter.
bool GetKnownFolder(KnownFolder folder, std::string* path) {
  if (!path) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  for (const FolderRow& row : kFolders) {
    if (row.folder != folder) continue;
    std::string p = SystemRoot() + "/" + row.relative;
    if (!MakeDirectories(p)) {
      SetLastError(ErrorFromErrno(errno));
      return false;
    }
    *path = p;
    return true;
  }
  SetLastError(kErrorInvalidParameter);
  return false;
}

bool GetOsVersion(OsVersion* version) {
  if (!version) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  *version = OsVersion{10, 0, 19045, 2};
  std::ifstream in(VersionFile());
  unsigned major = 0, minor = 0, build = 0;
  std::string text;
  // Two numbers are enough: "6.1" gives build 0. A missing or malformed file, or major 0, keeps
  // the defaults and is no error.
  if (in && std::getline(in, text) &&
      std::sscanf(text.c_str(), "%u.%u.%u", &major, &minor, &build) >= 2 && major != 0) {
    version->major = major;
    version->minor = minor;
    version->build = build;
  }
  return true;
}

// Major 0 removes the override, and having none to remove is success. Otherwise 6, 1, 7601 is
// stored as "6.1.7601" and a newline, the form GetOsVersion parses.
bool SetOsVersionOverride(uint32_t major, uint32_t minor, uint32_t build) {
  std::string file = VersionFile();
  if (major == 0) {
    if (unlink(file.c_str()) == 0 || errno == ENOENT) return true;
    SetLastError(ErrorFromErrno(errno));
    return false;
  }
  if (!MakeDirectories(SystemRoot())) {
    SetLastError(ErrorFromErrno(errno));
    return false;
  }
  std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build) + "\n";
  return ReplaceFileContents(file.c_str(), text.data(), text.size());
}

bool EnablePrivilege(const char* name) {
  if (!name || !*name) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  // Windows callers commonly check the last error even after success, so it is cleared. No
  // privilege state is kept; any non-empty name succeeds.
  SetLastError(kErrorSuccess);
  return true;
}

}  // namespace os
