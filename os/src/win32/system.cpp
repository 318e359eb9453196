// Machine state and system queries on Win32. The system itself is the
// machine; a test's machine-state root (OLK_SYSTEM_ROOT) takes the place of
// the folders that a test may write to, and holds its Windows version
// setting.
#include "os/system.h"

#include "internal.h"
// After internal.h: needs the Windows headers first.
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace os {

using namespace detail;

namespace {

// Creates path and the folders above it.
bool MakeFolders(const std::string& path) {
  // The recursion below never passes an empty path, since it needs a separator after position 0.
  if (path.empty()) return false;
  DWORD a = ::GetFileAttributesA(path.c_str());
  // Something already has this name: a folder counts as success, while a plain file in the way is
  // a failure.
  if (a != INVALID_FILE_ATTRIBUTES) return (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
  auto sep = path.find_last_of("\\/");
  // CreateDirectoryA makes one level only, so the parent comes first. For "C:\a" the separator
  // follows the colon and the recursion stops there. The parent's result is dropped because its
  // failure makes the call below fail too.
  if (sep != std::string::npos && sep > 0 && path[sep - 1] != ':') MakeFolders(path.substr(0, sep));
  // Another thread or process may create the folder after the attribute check, so "already exists"
  // is accepted.
  return ::CreateDirectoryA(path.c_str(), nullptr) != 0 || ::GetLastError() == ERROR_ALREADY_EXISTS;
}

// The limit of three characters keeps the separator of a drive root: "C:\Temp\" becomes "C:\Temp",
// but "C:\" stays, since "C:" would mean that drive's current folder.
std::string StripSeparator(std::string p) {
  while (p.size() > 3 && (p.back() == '\\' || p.back() == '/')) p.pop_back();
  return p;
}

struct FolderRow {
  KnownFolder folder;
  const char* underRoot;  // below a test's machine-state root
  const GUID* id;         // the system's known folder (null: see below)
};
const FolderRow kFolders[] = {
    {KnownFolder::CommonAppData, "ProgramData", &FOLDERID_ProgramData},
    {KnownFolder::ProgramFiles, "Program Files", &FOLDERID_ProgramFiles},
    {KnownFolder::ProgramFilesX86, "Program Files (x86)", &FOLDERID_ProgramFilesX86},
    {KnownFolder::Windows, "Windows", &FOLDERID_Windows},
    {KnownFolder::System, "Windows\\System32", &FOLDERID_System},
    {KnownFolder::SystemX86, "Windows\\SysWOW64", &FOLDERID_SystemX86},
    {KnownFolder::Temp, "Temp", nullptr},
};

// An empty result tells the callers that no root is set and that g_versionOverride applies instead
// of a file.
std::string OverrideFile() {
  std::string root = SystemRoot();
  return root.empty() ? root : root + "\\os-version";
}

// The version override of this process when there is no machine-state root.
std::mutex g_versionLock;
// A major of 0 means that no override is set.
OsVersion g_versionOverride;  // guarded by g_versionLock

}  // namespace

// Without a trailing separator, callers can append "\\" and a name directly.
std::string SystemRoot() { return StripSeparator(Env("OLK_SYSTEM_ROOT")); }

// Writes *path only on success, after the folder has been found or created.
bool GetKnownFolder(KnownFolder folder, std::string* path) {
  if (!path) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const FolderRow* row = nullptr;
  for (const auto& r : kFolders)
    if (r.folder == folder) row = &r;
  if (!row) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::string p;
  std::string root = SystemRoot();
  if (!root.empty()) {
    // With the root "C:\t", KnownFolder::System becomes "C:\t\Windows\System32".
    p = root + "\\" + row->underRoot;
  } else if (row->id) {
    PWSTR w = nullptr;
    HRESULT hr = ::SHGetKnownFolderPath(*row->id, KF_FLAG_CREATE, nullptr, &w);
    // The shell allocates w and the caller must free it, so the text is converted first.
    // CoTaskMemFree accepts null, which lets it run on failure as well.
    if (SUCCEEDED(hr)) p = Narrow(w);
    ::CoTaskMemFree(w);
    if (FAILED(hr)) {
      ::SetLastError(ERROR_PATH_NOT_FOUND);
      return false;
    }
  } else {
    char buf[MAX_PATH + 1];
    DWORD n = ::GetTempPathA(sizeof buf, buf);
    // GetTempPathA returns 0 on failure and the needed size when the buffer is too small; in the
    // second case buf holds no usable path.
    if (n == 0 || n > sizeof buf) return false;
    p.assign(buf, n);
  }
  p = StripSeparator(p);
  if (!MakeFolders(p)) return false;
  *path = p;
  return true;
}

// A root's file takes precedence over the system's version; without a root, the override held in
// this process does. With a root set, g_versionOverride is not consulted.
bool GetOsVersion(OsVersion* version) {
  if (!version) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::string file = OverrideFile();
  if (!file.empty()) {
    if (FILE* f = std::fopen(file.c_str(), "r")) {
      unsigned a = 0, b = 0, c = 0;
      int n = std::fscanf(f, "%u.%u.%u", &a, &b, &c);
      std::fclose(f);
      // A missing or incomplete file falls through to the real version: "10.0.19045" gives three
      // numbers and is used, "10.0" gives two and is ignored.
      if (n == 3 && a != 0) {
        *version = OsVersion{a, b, c, VER_PLATFORM_WIN32_NT};
        return true;
      }
    }
  } else {
    std::lock_guard<std::mutex> g(g_versionLock);
    if (g_versionOverride.major != 0) {
      *version = g_versionOverride;
      return true;
    }
  }
  // RtlGetVersion tells the truth where GetVersionEx follows the manifest.
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  // Looked up once per process. The module handle needs no release, because GetModuleHandleA adds
  // no reference.
  static const auto rtlGetVersion = reinterpret_cast<RtlGetVersionFn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "RtlGetVersion")));
  OSVERSIONINFOW vi{};
  vi.dwOSVersionInfoSize = sizeof vi;
  if (!rtlGetVersion || rtlGetVersion(&vi) != 0) {
    ::SetLastError(ERROR_GEN_FAILURE);
    return false;
  }
  *version = OsVersion{vi.dwMajorVersion, vi.dwMinorVersion, vi.dwBuildNumber, vi.dwPlatformId};
  return true;
}

// A major of 0 removes the override. With a root it lives in a file, so other processes with the
// same root see it; otherwise it covers this process only.
bool SetOsVersionOverride(uint32_t major, uint32_t minor, uint32_t build) {
  std::string file = OverrideFile();
  if (file.empty()) {
    std::lock_guard<std::mutex> g(g_versionLock);
    g_versionOverride = major ? OsVersion{major, minor, build, VER_PLATFORM_WIN32_NT} : OsVersion{};
    return true;
  }
  // Removing an override that was never set counts as success.
  if (major == 0) return ::DeleteFileA(file.c_str()) || ::GetLastError() == ERROR_FILE_NOT_FOUND;
  // fopen creates no folders, so the root must exist before the file is opened.
  MakeFolders(SystemRoot());
  FILE* f = std::fopen(file.c_str(), "w");
  if (!f) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  std::fprintf(f, "%u.%u.%u\n", major, minor, build);
  // The text is buffered, so a failed write may show only when fclose flushes it.
  return std::fclose(f) == 0;
}

bool EnablePrivilege(const char* name) {
  if (!name || !*name) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
  TOKEN_PRIVILEGES tp{};
  tp.PrivilegeCount = 1;
  tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  // The lookup must run first because it fills in the Luid. AdjustTokenPrivileges can return
  // success without enabling anything, so the last error is part of the result.
  bool ok = ::LookupPrivilegeValueA(nullptr, name, &tp.Privileges[0].Luid) &&
            ::AdjustTokenPrivileges(token, FALSE, &tp, sizeof tp, nullptr, nullptr) &&
            ::GetLastError() == ERROR_SUCCESS;  // ERROR_NOT_ALL_ASSIGNED: not held
  // Closing the token could replace the error that callers read, so it is saved and put back.
  DWORD e = ::GetLastError();
  ::CloseHandle(token);
  ::SetLastError(e);
  return ok;
}

}  // namespace os
