// Files on Win32: the system's own calls, with stand-in devices in place of
// absent filter drivers.
#include "os/file.h"

#include <mutex>
#include <string>
#include <vector>

#include "devices.h"
#include "internal.h"

#include <aclapi.h>

namespace os {

using namespace detail;

static_assert(sizeof(Overlapped) == sizeof(OVERLAPPED));
static_assert(offsetof(Overlapped, offset) == offsetof(OVERLAPPED, Offset));
static_assert(offsetof(Overlapped, event) == offsetof(OVERLAPPED, hEvent));

namespace {
OVERLAPPED* Ov(Overlapped* o) { return reinterpret_cast<OVERLAPPED*>(o); }

// True means the call has been refused and the last error is set, so callers return false at once.
bool NotOnDevice(Handle file) {
  if (!IsStandInDevice(file)) return false;
  ::SetLastError(ERROR_INVALID_FUNCTION);
  return true;
}
}  // namespace

// Changes only the separators: "C:/a/b" becomes "C:\a\b". Null gives an empty path, which the
// system call then rejects.
std::string NativePath(const char* path) {
  std::string p = path ? path : "";
  for (auto& c : p)
    if (c == '/') c = '\\';
  return p;
}

Handle CreateFile(const char* path, uint32_t access, uint32_t shareMode, uint32_t creation,
                  uint32_t flagsAndAttributes) {
  if (!path || !*path) {
    ::SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  Handle device = 0;
  if (OpenStandInDevice(path, access, shareMode, flagsAndAttributes, &device)) return device;
  const std::string native = NativePath(path);
  HANDLE h = ::CreateFileA(native.c_str(), access, shareMode, nullptr, creation, flagsAndAttributes, nullptr);
  if (h != INVALID_HANDLE_VALUE) return FromH(h);
  // An absent driver: its device path ("\\.\Globals\NAME" too) names no file.
  if (native.rfind("\\\\.\\", 0) == 0 && ::GetLastError() == ERROR_PATH_NOT_FOUND)
    ::SetLastError(ERROR_FILE_NOT_FOUND);
  return 0;
}

bool ReadFile(Handle file, void* buffer, uint32_t size, uint32_t* bytesRead, Overlapped* overlapped) {
  if (IsStandInDevice(file)) return StandInRead(file, buffer, size, bytesRead, overlapped);
  // The system needs a place for the count when there is no overlapped record; the local one lets
  // callers pass null.
  DWORD n = 0;
  bool ok = ::ReadFile(H(file), buffer, size, &n, Ov(overlapped)) != 0;
  if (bytesRead) *bytesRead = n;
  return ok;
}

bool WriteFile(Handle file, const void* data, uint32_t size, uint32_t* bytesWritten, Overlapped* overlapped) {
  if (NotOnDevice(file)) return false;
  DWORD n = 0;
  // Wine appends with a seek and a write: one append of the process at a
  // time keeps those of its threads whole.
  static std::mutex appendLock;
  // Both halves of the offset must hold the marker; with only one set it is an ordinary position.
  const bool toEnd = overlapped && overlapped->offset == kWriteToEndOfFile &&
                     overlapped->offsetHigh == kWriteToEndOfFile;
  // Starts unlocked and is locked only for appends, so writes at a position run in parallel. The
  // one mutex serves appends to all files of the process.
  std::unique_lock<std::mutex> append(appendLock, std::defer_lock);
  if (toEnd) append.lock();
  bool ok = ::WriteFile(H(file), data, size, &n, Ov(overlapped)) != 0;
  if (bytesWritten) *bytesWritten = n;
  return ok;
}

bool SetFilePointer(Handle file, int64_t distance, uint32_t moveMethod, int64_t* newPosition) {
  if (NotOnDevice(file)) return false;
  LARGE_INTEGER d{}, out{};
  d.QuadPart = distance;
  if (!::SetFilePointerEx(H(file), d, &out, moveMethod)) return false;
  // Written only on success; a distance of 0 from the current position just queries it.
  if (newPosition) *newPosition = out.QuadPart;
  return true;
}

bool GetFileSize(Handle file, uint64_t* size) {
  if (NotOnDevice(file)) return false;
  LARGE_INTEGER s{};
  if (!::GetFileSizeEx(H(file), &s)) return false;
  if (size) *size = static_cast<uint64_t>(s.QuadPart);
  return true;
}

bool SetEndOfFile(Handle file) { return !NotOnDevice(file) && ::SetEndOfFile(H(file)) != 0; }
bool FlushFileBuffers(Handle file) { return !NotOnDevice(file) && ::FlushFileBuffers(H(file)) != 0; }

bool CopyFile(const char* from, const char* to, bool failIfExists) {
  return ::CopyFileA(NativePath(from).c_str(), NativePath(to).c_str(), failIfExists) != 0;
}

bool DeleteFile(const char* path) { return ::DeleteFileA(NativePath(path).c_str()) != 0; }

bool MoveFile(const char* from, const char* to, bool replaceExisting) {
  // The copy flag lets a file move to another volume, where the system copies it and deletes the
  // source. Without replaceExisting an existing target makes the move fail.
  DWORD flags = MOVEFILE_COPY_ALLOWED | (replaceExisting ? MOVEFILE_REPLACE_EXISTING : 0);
  return ::MoveFileExA(NativePath(from).c_str(), NativePath(to).c_str(), flags) != 0;
}

bool CreateDirectory(const char* path) { return ::CreateDirectoryA(NativePath(path).c_str(), nullptr) != 0; }

bool FileExists(const char* path) {
  DWORD a = ::GetFileAttributesA(NativePath(path).c_str());
  // A failed query returns INVALID_FILE_ATTRIBUTES, which has all bits set, so it must be ruled
  // out before a single bit is tested.
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const char* path) {
  DWORD a = ::GetFileAttributesA(NativePath(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsSymbolicLink(const char* path) {
  if (!path) return false;
  // The attributes are those of the link itself, so a link whose target is gone still answers
  // true.
  const DWORD a = ::GetFileAttributesA(NativePath(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool GrantUsersFullAccess(const char* path) {
  if (!path || !*path) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // Opened for its access list only; backup semantics open a folder too. A
  // link is not followed: it is the link that gets the entry.
  HANDLE h = ::CreateFileA(NativePath(path).c_str(), WRITE_DAC | READ_CONTROL,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID users = nullptr;
  // old points into descriptor and is released with it; merged is an allocation of its own.
  PACL old = nullptr, merged = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD error = ::GetSecurityInfo(h, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &old,
                                  nullptr, &descriptor);
  // Each step runs only while error is still ERROR_SUCCESS, so the first failure is the one
  // reported and control always reaches the cleanup.
  if (error == ERROR_SUCCESS &&
      !::AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS, 0, 0, 0, 0, 0, 0,
                                  &users))
    error = ::GetLastError();
  if (error == ERROR_SUCCESS) {
    EXPLICIT_ACCESS_A entry{};
    entry.grfAccessPermissions = GENERIC_ALL;
    // Merges with the existing list: the entries of other users and groups stay.
    entry.grfAccessMode = GRANT_ACCESS;
    // On a folder, files and subfolders can inherit the entry as well.
    entry.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entry.Trustee.TrusteeType = TRUSTEE_IS_GROUP;
    // With TRUSTEE_IS_SID this field carries the SID pointer, not a string.
    entry.Trustee.ptstrName = static_cast<LPSTR>(users);
    error = ::SetEntriesInAclA(1, &entry, old, &merged);
  }
  if (error == ERROR_SUCCESS)
    error = ::SetSecurityInfo(h, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, merged, nullptr);
  // Each block goes back to its own allocator: LocalFree for the list and descriptor, FreeSid for
  // the SID. The last error is set after the cleanup, which could otherwise change it.
  if (merged) ::LocalFree(merged);
  if (descriptor) ::LocalFree(descriptor);
  if (users) ::FreeSid(users);
  ::CloseHandle(h);
  ::SetLastError(error);
  return error == ERROR_SUCCESS;
}

bool GrantEveryoneAccess(const char* path) {
  if (!path || !*path) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  if (!::AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone)) return false;
  // ACCESS_ALLOWED_ACE already contains the first DWORD of the SID, so one DWORD is taken off.
  // With the 12-byte SID used here that is 8 + 12 - 4 + 12 = 28 bytes.
  const DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + ::GetLengthSid(everyone);
  // DWORD elements give the alignment an ACL needs; the size is rounded up, so 28 bytes take 7
  // elements.
  std::vector<DWORD> aclStorage((aclSize + sizeof(DWORD) - 1) / sizeof(DWORD));
  auto* acl = reinterpret_cast<PACL>(aclStorage.data());
  // Builds a fresh list, so unlike GrantUsersFullAccess this replaces the existing entries. The
  // inheritance flags are 0: on a folder the entry is not passed on to its contents.
  bool ok = ::InitializeAcl(acl, aclSize, ACL_REVISION) &&
            ::AddAccessAllowedAceEx(acl, ACL_REVISION, 0, 0xFFFFFFFFu, everyone);
  if (ok) {
    // Protected: the one entry, without entries inherited from the folder.
    std::string native = NativePath(path);
    // This call returns its error and does not promise to set the last error, so the code is
    // stored by hand. It takes a non-const string, hence the named copy of the path.
    const DWORD error = ::SetNamedSecurityInfoA(native.data(), SE_FILE_OBJECT,
                                                DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                                nullptr, nullptr, acl, nullptr);
    if (error != ERROR_SUCCESS) {
      ::SetLastError(error);
      ok = false;
    }
  }
  ::FreeSid(everyone);
  return ok;
}

}  // namespace os
