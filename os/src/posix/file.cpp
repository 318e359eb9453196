// Files with Windows share modes on POSIX.
//
// Each open marks what it does and what it denies with shared byte-range
// locks of its open file description (F_OFD_SETLK) on marker bytes beyond
// any real data, then checks that no other open marks the opposite: an open
// for reading conflicts with another open that denies reading, and so on.
// Marking before checking means two conflicting opens never both succeed (in
// a close race both may fail). The kernel drops the marks when the file is
// closed or its process dies, so a crashed holder never blocks the file.
#define _FILE_OFFSET_BITS 64  // struct flock as the OFD lock calls need on i386
#include "os/file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "internal.h"
#include "os/devio.h"

namespace os {

namespace {

using detail::ErrorFromErrno;

// Provides Windows-style file calls on POSIX descriptors and accepts paths with either slash.
// CreateFile passes device names to OpenDevice; for other paths it opens a descriptor, claims the
// share marks, truncates if asked and wraps the descriptor in a FileObject. ReadFile and WriteFile
// reach its Transfer through the IoObject interface. DeleteFile and MoveFile test the same marks
// first, because POSIX itself would let them act on a file that is open. Failures are reported
// through the last error.
bool Fail(uint32_t error) {
  SetLastError(error);
  return false;
}

// Marker bytes, far behind the data of any file these libraries keep.
constexpr off_t kMarkBase = 0x7FFFFF00;
// Each value is the offset of one byte from kMarkBase: the first three say what an open does, the
// next three what it denies. Processes that share files must agree on this order.
enum Mark { kMarkRead, kMarkWrite, kMarkDelete, kMarkDenyRead, kMarkDenyWrite, kMarkDenyDelete, kMarks };

struct flock MarkRange(short type, Mark m) {
  // Zeroed because the open-file-description lock commands require l_pid to be 0.
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = kMarkBase + m;
  fl.l_len = 1;
  return fl;
}

// A shared lock lets several opens hold the same mark at once. The kernel grants it only on a
// descriptor that can read.
bool LockMark(int fd, Mark m) {
  struct flock fl = MarkRange(F_RDLCK, m);
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// True when another open description holds the mark.
bool MarkedElsewhere(int fd, Mark m) {
  // Asks as if for a write lock, which conflicts with shared locks too; asking for a read lock
  // would not reveal them. Locks of fd's own description don't conflict, so an open never sees its
  // own marks. A failed query counts as unmarked.
  struct flock fl = MarkRange(F_WRLCK, m);
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

// The share fields say what other opens may do; ClaimShare marks and checks their opposites.
struct Wants {
  bool read, write, del;          // access
  bool shareRead, shareWrite, shareDelete;
};

// Marks fd's open and checks it against the others; false = sharing violation.
bool ClaimShare(int fd, const Wants& w) {
  // An open for reading that shares only reading marks kMarkRead, kMarkDenyWrite and
  // kMarkDenyDelete. A later open for writing then finds kMarkDenyWrite and is refused.
  const std::pair<bool, Mark> marks[] = {
      {w.read, kMarkRead},          {w.write, kMarkWrite},          {w.del, kMarkDelete},
      {!w.shareRead, kMarkDenyRead}, {!w.shareWrite, kMarkDenyWrite}, {!w.shareDelete, kMarkDenyDelete},
  };
  for (const auto& [on, m] : marks)
    if (on) LockMark(fd, m);
  const std::pair<bool, Mark> conflicts[] = {
      {w.read, kMarkDenyRead},          {w.write, kMarkDenyWrite},          {w.del, kMarkDenyDelete},
      {!w.shareRead, kMarkRead},         {!w.shareWrite, kMarkWrite},         {!w.shareDelete, kMarkDelete},
  };
  // Looks both ways, at what others deny of this open's access and at what others do that it
  // denies, so the order of the opens doesn't matter.
  for (const auto& [on, m] : conflicts)
    if (on && MarkedElsewhere(fd, m)) return false;
  return true;
}

class FileObject : public detail::IoObject {
 public:
  explicit FileObject(int fd) : fd_(fd) {}
  ~FileObject() override {
    ::close(fd_);
    if (appendFd_ >= 0) ::close(appendFd_);
  }
  const char* Kind() const override { return "file"; }
  int Fd() const { return fd_; }

  bool Read(void* buffer, uint32_t size, uint32_t* done, Overlapped* ov) override {
    return Transfer(false, buffer, size, done, ov);
  }
  bool Write(const void* data, uint32_t size, uint32_t* done, Overlapped* ov) override {
    return Transfer(true, const_cast<void*>(data), size, done, ov);
  }

 private:
  bool Transfer(bool write, void* buffer, uint32_t size, uint32_t* done, Overlapped* ov) {
    if (done) *done = 0;
    if (size && !buffer) return Fail(kErrorInvalidParameter);
    // An append is asked for by setting both halves of the offset to kWriteToEndOfFile.
    const bool toEnd = write && ov && ov->offset == kWriteToEndOfFile &&
                       ov->offsetHigh == kWriteToEndOfFile;
    const int appendFd = toEnd ? AppendFd() : -1;
    if (toEnd && appendFd < 0) return Fail(kErrorAccessDenied);
    ssize_t n;
    // EINTR means that a signal came before any byte moved, so trying again repeats nothing.
    do {
      if (toEnd) {
        n = ::write(appendFd, buffer, size);
      } else if (ov) {
        // offsetHigh 1 and offset 16 give position 4294967312. pread and pwrite leave the handle's
        // own position where it was.
        off_t at = static_cast<off_t>((static_cast<uint64_t>(ov->offsetHigh) << 32) | ov->offset);
        n = write ? ::pwrite(fd_, buffer, size, at) : ::pread(fd_, buffer, size, at);
      } else {
        n = write ? ::write(fd_, buffer, size) : ::read(fd_, buffer, size);
      }
    } while (n < 0 && errno == EINTR);
    uint32_t error = n < 0 ? ErrorFromErrno(errno) : kErrorSuccess;
    if (error == kErrorInvalidHandle) error = kErrorAccessDenied;  // not opened for this access
    if (ov) {
      // A file request is complete at once.
      ov->internalHigh = n < 0 ? 0 : static_cast<uintptr_t>(n);
      std::atomic_ref<uintptr_t>(ov->internal).store(error ? (0xC0000000u | error) : 0);
      // Signalled last, so a waiter finds the count and the status filled in.
      if (ov->event) SetEvent(ov->event);
    }
    if (n < 0) return Fail(error);
    // The count can be less than size. A read at the end of the file succeeds with 0, which
    // CopyFile takes as its end.
    if (done) *done = static_cast<uint32_t>(n);
    return true;
  }

  // Appends go through a description of the file of their own, opened for
  // appending, so that appends of several threads and processes each land
  // whole at the end; the description of the handle keeps its position.
  int AppendFd() {
    int fd = appendFd_.load();
    if (fd >= 0) return fd;
    // Opening the file again could grant writing that this handle was not opened for.
    if ((fcntl(fd_, F_GETFL) & O_ACCMODE) == O_RDONLY) return -1;
    // Opening through /proc gives a new description of the same file even after it was renamed. A
    // dup would share the old description's position and flags.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    int fresh = ::open(self.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fresh < 0) return -1;
    // Two threads may both get here. The loser closes its own descriptor and uses the winner's,
    // which the failed exchange stored in fd.
    if (!appendFd_.compare_exchange_strong(fd, fresh)) {
      ::close(fresh);
      return fd;
    }
    return fresh;
  }

  int fd_;
  // Stays -1 until the first append.
  std::atomic<int> appendFd_{-1};
};

std::shared_ptr<FileObject> LookupFile(Handle h) {
  auto f = detail::LookupAs<FileObject>(h);
  if (!f) SetLastError(kErrorInvalidHandle);
  return f;
}

// Lets OpenError tell a missing folder from a missing file. A path without a slash, or directly
// under the root, counts as having its parent.
bool ParentExists(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return true;
  struct stat st {};
  return ::stat(path.substr(0, slash).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

uint32_t OpenError(const std::string& path, int e) {
  if (e == ENOENT && !ParentExists(path)) return kErrorPathNotFound;
  return ErrorFromErrno(e);
}

// "\\.\NAME" and "\\.\Globals\NAME" name devices; returns NAME or "".
std::string DeviceName(const char* path) {
  // \\.\Globals\ABC and //./ABC both give ABC. \\.\mailslot\x gives an empty string, because a
  // backslash remains after the prefix.
  std::string p = path;
  for (auto& c : p)
    if (c == '/') c = '\\';
  if (p.rfind("\\\\.\\", 0) != 0) return std::string();
  p.erase(0, 4);
  // The prefix is 8 characters long and is dropped only when a name follows it.
  if (p.size() > 8 && detail::SameName(p.substr(0, 8), "Globals\\")) p.erase(0, 8);
  return p.find('\\') == std::string::npos ? p : std::string();
}

// Whether another open of path denies deleting it.
bool DeleteDenied(const std::string& path) {
  // O_NONBLOCK keeps the open from hanging on a pipe that has no writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  // A file that can't be opened here counts as not denied, and the caller's own unlink or rename
  // reports what is wrong.
  if (fd < 0) return false;
  bool denied = MarkedElsewhere(fd, kMarkDenyDelete);
  ::close(fd);
  return denied;
}

}  // namespace

std::string NativePath(const char* path) {
  std::string p = path ? path : "";
  for (auto& c : p)
    if (c == '\\') c = '/';
  return p;
}

Handle CreateFile(const char* path, uint32_t access, uint32_t shareMode, uint32_t creation,
                  uint32_t flagsAndAttributes) {
  if (!path || !*path || creation < kCreateNew || creation > kTruncateExisting) {
    SetLastError(kErrorInvalidParameter);
    return 0;
  }
  std::string device = DeviceName(path);
  if (!device.empty()) return detail::OpenDevice(device, access, shareMode, flagsAndAttributes);

  const std::string p = NativePath(path);
  Wants w{};
  // kMaximumAllowed asks for reading and writing alike, but not for deletion.
  w.read = (access & (kGenericRead | kMaximumAllowed)) != 0;
  w.write = (access & (kGenericWrite | kMaximumAllowed)) != 0;
  w.del = (access & 0x00010000u) != 0;  // DELETE
  w.shareRead = (shareMode & kFileShareRead) != 0;
  w.shareWrite = (shareMode & kFileShareWrite) != 0;
  w.shareDelete = (shareMode & kFileShareDelete) != 0;
  if ((creation == kTruncateExisting) && !w.write) {
    SetLastError(kErrorInvalidParameter);
    return 0;
  }
  // The descriptor can always read, so that it can hold the read-lock marks.
  int mode = w.write ? O_RDWR : O_RDONLY;
  int fd = -1;
  bool existed = true;
  if (creation == kCreateNew || creation == kCreateAlways || creation == kOpenAlways) {
    // O_EXCL shows whether this call made the file. If it was there already, kCreateAlways and
    // kOpenAlways go on to the plain open below, while kCreateNew fails.
    fd = ::open(p.c_str(), mode | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) existed = false;
    else if (errno != EEXIST || creation == kCreateNew) {
      SetLastError(OpenError(p, errno));
      return 0;
    }
  }
  if (fd < 0) {
    fd = ::open(p.c_str(), mode | O_CLOEXEC);
    // A caller that asked only to write can still open a file whose permissions refuse reading.
    if (fd < 0 && errno == EACCES && mode == O_RDWR && !w.read) fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
      SetLastError(OpenError(p, errno));
      return 0;
    }
  }
  struct stat st {};
  // open accepts a directory for reading, so directories are turned away here.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    SetLastError(kErrorAccessDenied);
    return 0;
  }
  if (!ClaimShare(fd, w)) {
    ::close(fd);
    SetLastError(kErrorSharingViolation);
    return 0;
  }
  // Truncate only once the open is allowed.
  if (existed && (creation == kCreateAlways || creation == kTruncateExisting) && ftruncate(fd, 0) != 0) {
    // Translated before close, which may change errno.
    uint32_t e = ErrorFromErrno(errno);
    ::close(fd);
    SetLastError(e);
    return 0;
  }
  Handle h = detail::AddHandle(std::make_shared<FileObject>(fd));
  // The last error carries news even on success: kErrorAlreadyExists with a valid handle says that
  // the file was there before.
  SetLastError(existed && (creation == kCreateAlways || creation == kOpenAlways) ? kErrorAlreadyExists
                                                                                  : kErrorSuccess);
  return h;
}

bool ReadFile(Handle file, void* buffer, uint32_t size, uint32_t* bytesRead, Overlapped* overlapped) {
  // Looks up the general I/O type, so device and datagram handles work through this call too.
  auto io = detail::LookupAs<detail::IoObject>(file);
  if (!io) return Fail(kErrorInvalidHandle);
  return io->Read(buffer, size, bytesRead, overlapped);
}

bool WriteFile(Handle file, const void* data, uint32_t size, uint32_t* bytesWritten,
               Overlapped* overlapped) {
  auto io = detail::LookupAs<detail::IoObject>(file);
  if (!io) return Fail(kErrorInvalidHandle);
  return io->Write(data, size, bytesWritten, overlapped);
}

bool SetFilePointer(Handle file, int64_t distance, uint32_t moveMethod, int64_t* newPosition) {
  auto f = LookupFile(file);
  if (!f) return false;
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  static_assert(kFileBegin == 0 && kFileCurrent == 1 && kFileEnd == 2, "kWhence is in their order");
  if (moveMethod > kFileEnd) return Fail(kErrorInvalidParameter);
  // A position past the end is allowed and doesn't grow the file; one before the start fails with
  // EINVAL.
  off_t at = ::lseek(f->Fd(), static_cast<off_t>(distance), kWhence[moveMethod]);
  if (at < 0) {
    SetLastError(errno == EINVAL ? 131 : ErrorFromErrno(errno));  // ERROR_NEGATIVE_SEEK
    return false;
  }
  if (newPosition) *newPosition = at;
  return true;
}

bool GetFileSize(Handle file, uint64_t* size) {
  auto f = LookupFile(file);
  if (!f) return false;
  struct stat st {};
  if (!size) return Fail(kErrorInvalidParameter);
  if (fstat(f->Fd(), &st) != 0) return Fail(ErrorFromErrno(errno));
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

bool SetEndOfFile(Handle file) {
  auto f = LookupFile(file);
  if (!f) return false;
  // A move by 0 reads the current position. The file is then cut there, or extended with zeros if
  // the position lies past the end.
  off_t at = ::lseek(f->Fd(), 0, SEEK_CUR);
  if (at < 0 || ftruncate(f->Fd(), at) != 0)
    return Fail(errno == EBADF || errno == EINVAL ? kErrorAccessDenied : ErrorFromErrno(errno));
  return true;
}

bool FlushFileBuffers(Handle file) {
  auto f = LookupFile(file);
  if (!f) return false;
  // EINVAL means that this kind of file can't be synchronised, which counts as success.
  if (fdatasync(f->Fd()) != 0 && errno != EINVAL) return Fail(ErrorFromErrno(errno));
  return true;
}

bool CopyFile(const char* from, const char* to, bool failIfExists) {
  if (!from || !to) return Fail(kErrorInvalidParameter);
  Handle src = CreateFile(from, kGenericRead, kFileShareRead | kFileShareWrite | kFileShareDelete,
                          kOpenExisting, kFileAttributeNormal);
  if (!src) return false;
  // The target shares nothing, so any other open of it stops the copy. Copying an existing file
  // onto itself also ends here, before truncation, since src already marks it as being read.
  Handle dst = CreateFile(to, kGenericWrite, 0, failIfExists ? kCreateNew : kCreateAlways,
                          kFileAttributeNormal);
  if (!dst) {
    // Kept aside because closing src may change the last error.
    uint32_t e = GetLastError();
    CloseHandle(src);
    SetLastError(e);
    return false;
  }
  std::vector<char> buf(1 << 16);
  bool ok = true;
  for (;;) {
    uint32_t n = 0, w = 0;
    if (!ReadFile(src, buf.data(), static_cast<uint32_t>(buf.size()), &n)) {
      ok = false;
      break;
    }
    if (n == 0) break;
    // A short write counts as a failure; the rest is not retried.
    if (!WriteFile(dst, buf.data(), n, &w) || w != n) {
      ok = false;
      break;
    }
  }
  uint32_t e = GetLastError();
  CloseHandle(dst);
  CloseHandle(src);
  if (!ok) return Fail(e);
  SetLastError(kErrorSuccess);
  return true;
}

bool DeleteFile(const char* path) {
  if (!path || !*path) return Fail(kErrorInvalidParameter);
  const std::string p = NativePath(path);
  // unlink would succeed on an open file, so the Windows rule has to be checked first.
  if (DeleteDenied(p)) return Fail(kErrorSharingViolation);
  if (::unlink(p.c_str()) != 0) return Fail(OpenError(p, errno));
  return true;
}

bool MoveFile(const char* from, const char* to, bool replaceExisting) {
  if (!from || !to || !*from || !*to) return Fail(kErrorInvalidParameter);
  const std::string a = NativePath(from), b = NativePath(to);
  struct stat st {};
  // lstat looks at a link itself, so a link can be moved even when its target is missing.
  if (::lstat(a.c_str(), &st) != 0) return Fail(OpenError(a, errno));
  bool targetExists = ::lstat(b.c_str(), &st) == 0;
  if (targetExists && !replaceExisting) return Fail(kErrorAlreadyExists);
  // A replaced target is deleted in effect, so its opens must allow that as well.
  if (DeleteDenied(a) || (targetExists && DeleteDenied(b))) return Fail(kErrorSharingViolation);
  // The source was seen above, so a missing path is judged by the target: if its folder doesn't
  // exist, the error is kErrorPathNotFound.
  if (::rename(a.c_str(), b.c_str()) != 0) return Fail(OpenError(b, errno));
  return true;
}

bool CreateDirectory(const char* path) {
  if (!path || !*path) return Fail(kErrorInvalidParameter);
  const std::string p = NativePath(path);
  if (::mkdir(p.c_str(), 0777) != 0)
    return Fail(errno == EEXIST ? kErrorAlreadyExists : OpenError(p, errno));
  return true;
}

bool FileExists(const char* path) {
  struct stat st {};
  // stat follows links, so a link to a regular file counts as a file and a dangling one does not.
  return path && ::stat(NativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const char* path) {
  struct stat st {};
  return path && ::stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsSymbolicLink(const char* path) {
  struct stat st {};
  return path && ::lstat(NativePath(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool GrantUsersFullAccess(const char* path) {
  if (!path || !*path) return Fail(kErrorInvalidParameter);
  const std::string p = NativePath(path);
  // A link (which a user may have put in a shared folder) is refused, not
  // followed; one put there after the lstat is refused by the change itself.
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return Fail(OpenError(p, errno));
  if (S_ISLNK(st.st_mode)) return Fail(kErrorAccessDenied);
  // A folder also needs the execute bits, without which users could not enter it.
  const mode_t all = S_ISDIR(st.st_mode) ? 0777 : 0666;
  if (::fchmodat(AT_FDCWD, p.c_str(), (st.st_mode & 07777) | all, AT_SYMLINK_NOFOLLOW) != 0)
    return Fail(errno == EOPNOTSUPP ? kErrorAccessDenied : ErrorFromErrno(errno));
  SetLastError(kErrorSuccess);
  return true;
}

bool GrantEveryoneAccess(const char* path) {
  if (!path || !*path) return Fail(kErrorInvalidParameter);
  const std::string p = NativePath(path);
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return Fail(OpenError(p, errno));
  // Only adds bits: 0644 becomes 0666 and 0700 becomes 0766. Unlike GrantUsersFullAccess, this
  // follows links and adds no execute bits to folders.
  if (::chmod(p.c_str(), (st.st_mode & 07777) | 0666) != 0) return Fail(ErrorFromErrno(errno));
  SetLastError(kErrorSuccess);
  return true;
}

}  // namespace os
