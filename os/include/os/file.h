// Files with Windows semantics where the libraries depend on them: share
// modes (an open fails with kErrorSharingViolation while another opener, in
// this or another process, holds the file in a conflicting way), creation
// dispositions, and the handle-based read, write and seek calls. The same
// CreateFile opens devices ("\\.\NAME", see devio.h).
//
// Paths may use '\' as separator; on POSIX it is taken as '/'.
#pragma once

#include <cstdint>
#include <string>

#include "os/export.h"
#include "os/kernel.h"

namespace os {

// Access rights.
constexpr uint32_t kGenericRead = 0x80000000u;
constexpr uint32_t kGenericWrite = 0x40000000u;
constexpr uint32_t kMaximumAllowed = 0x02000000u;
// Share modes.
constexpr uint32_t kFileShareRead = 0x1;
constexpr uint32_t kFileShareWrite = 0x2;
constexpr uint32_t kFileShareDelete = 0x4;
// Creation dispositions.
constexpr uint32_t kCreateNew = 1;
constexpr uint32_t kCreateAlways = 2;
constexpr uint32_t kOpenExisting = 3;
constexpr uint32_t kOpenAlways = 4;
constexpr uint32_t kTruncateExisting = 5;
// Flags and attributes.
constexpr uint32_t kFileAttributeNormal = 0x80;
constexpr uint32_t kFileFlagOverlapped = 0x40000000u;

// Errors besides those of kernel.h.
constexpr uint32_t kErrorInvalidFunction = 1;
constexpr uint32_t kErrorPathNotFound = 3;
constexpr uint32_t kErrorHandleEof = 38;
constexpr uint32_t kErrorFileExists = 80;

// State of an overlapped request; the layout of the Windows OVERLAPPED
// (32 bytes in 64-bit builds, 20 in 32-bit builds). internal and internalHigh
// belong to the system while the request is pending.
struct Overlapped {
  uintptr_t internal;
  uintptr_t internalHigh;
  uint32_t offset;
  uint32_t offsetHigh;
  Handle event;  // set when the request completes (may be 0)
};
static_assert(sizeof(Overlapped) == (sizeof(void*) == 8 ? 32 : 20));

// Opens or creates a file (or opens a device). Returns 0 on failure with
// GetLastError: kErrorFileNotFound, kErrorPathNotFound, kErrorFileExists
// (kCreateNew), kErrorSharingViolation, kErrorAccessDenied. kCreateAlways and
// kOpenAlways on an existing file succeed with kErrorAlreadyExists.
OS_API Handle CreateFile(const char* path, uint32_t access, uint32_t shareMode,
                         uint32_t creation, uint32_t flagsAndAttributes);

// Reads and writes at the file position (or, with overlapped, at its offset;
// files complete at once and set its event). A read at the end returns true
// with 0 bytes. On a device ReadFile is a read request of its driver.
// A write whose offset and offsetHigh are both kWriteToEndOfFile appends at
// the end of the file as one step: appends of several threads or processes
// never overwrite each other.
constexpr uint32_t kWriteToEndOfFile = 0xFFFFFFFFu;
OS_API bool ReadFile(Handle file, void* buffer, uint32_t size, uint32_t* bytesRead,
                     Overlapped* overlapped = nullptr);
OS_API bool WriteFile(Handle file, const void* data, uint32_t size, uint32_t* bytesWritten,
                      Overlapped* overlapped = nullptr);

constexpr uint32_t kFileBegin = 0;
constexpr uint32_t kFileCurrent = 1;
constexpr uint32_t kFileEnd = 2;
OS_API bool SetFilePointer(Handle file, int64_t distance, uint32_t moveMethod,
                           int64_t* newPosition = nullptr);
OS_API bool GetFileSize(Handle file, uint64_t* size);
// Cuts or extends the file at the current position.
OS_API bool SetEndOfFile(Handle file);
OS_API bool FlushFileBuffers(Handle file);

// Whole-file operations.
OS_API bool CopyFile(const char* from, const char* to, bool failIfExists);
OS_API bool DeleteFile(const char* path);
// Renames; an existing target is replaced when replaceExisting is set.
OS_API bool MoveFile(const char* from, const char* to, bool replaceExisting);
// Creates one folder level (kErrorAlreadyExists when it exists).
OS_API bool CreateDirectory(const char* path);
OS_API bool FileExists(const char* path);
OS_API bool DirectoryExists(const char* path);
// True when the last component of path is a symbolic link (on Windows: any
// reparse point, junctions included), whether or not its target exists;
// false for anything else and for a path that does not exist.
OS_API bool IsSymbolicLink(const char* path);

// The path in this platform's form ('\' becomes '/' on POSIX).
OS_API std::string NativePath(const char* path);

// Lets every user read and write the file: on Windows its access list becomes
// one entry that grants Everyone all rights, without inheritance; on POSIX
// its mode gets read and write for owner, group and others. False (and
// GetLastError) when that fails; the file is then left as it was.
OS_API bool GrantEveryoneAccess(const char* path);

// Lets every local user change the file or folder, keeping who else may: on
// Windows an entry that grants the group BUILTIN\Users all rights, inherited
// by the folders and files below, is merged into its access list; on POSIX
// its mode gets read and write (a folder also search) for owner, group and
// others. A link is not followed: on POSIX it is refused (kErrorAccessDenied),
// on Windows the link itself gets the entry. False (and GetLastError) when
// the object cannot be opened for its access rights or they cannot be changed.
OS_API bool GrantUsersFullAccess(const char* path);

}  // namespace os
