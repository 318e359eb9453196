// The log file: set-up and end per process, and the lines.
//
// Every append and every rotation holds a named mutex of the log file, so
// that lines of several processes never mix or overwrite each other and a
// rotation loses none of them. The shared block's counters are updated under
// the same lock.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "log/gen2_log.h"
#include "log/log_state.h"
#include "os/file.h"
#include "os/process_info.h"
#include "os/shm.h"
#include "os/system.h"
#include "os/time.h"

namespace gige2 {

namespace {

constexpr char kLibraryVersion[] = "1,1,0,19";
constexpr char kLibraryDate[] = "Jul 30 2019";

// vsnprintf returns the length the whole text would have had, so it is clamped: a text of 1500
// characters returns 1500 and yields its first 999. A negative result gives an empty string.
std::string Format(const char* format, va_list args) {
  char buf[1000];  // a text of at most 999 characters
  int n = std::vsnprintf(buf, sizeof buf, format, args);
  if (n < 0) return std::string();
  return std::string(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = Format(format, args);
  va_end(args);
  return s;
}

// The field must have room for kLogPathSize bytes. Zeroing it first also terminates the text,
// since at most kLogPathSize - 1 bytes are copied.
void CopyField(char* field, const std::string& value) {
  std::memset(field, 0, kLogPathSize);
  std::memcpy(field, value.data(), value.size() < kLogPathSize ? value.size() : kLogPathSize - 1);
}

std::string DefaultFolder() {
  std::string folder;
  if (!os::GetKnownFolder(os::KnownFolder::CommonAppData, &folder)) return std::string();
  return os::NativePath((folder + "\\olk").c_str());
}

// The line with the prefixes of this moment, under log_crisec and the file
// lock (the delta prefix reads the shared block).
std::string BuildLine(LogState& st, uint32_t bits, uint32_t lineClass, uintptr_t id,
                      const std::string& text, int64_t now) {
  os::LocalTime t = os::GetLocalTime();
  LogLineContext c{};
  c.hour = t.hour;
  c.minute = t.minute;
  c.second = t.second;
  c.milliseconds = t.milliseconds;
  // Ticks since the counter value that the last writer left in the shared block: 1000 there and
  // 1500 now give 500. Without a mapped block, as for a line that goes to standard output only,
  // the delta is 0.
  c.deltaTicks = st.gl ? now - static_cast<int64_t>(st.gl->lastCounter) : 0;
  c.frequency = st.frequency;
  c.id = id;
  c.threadId = os::GetCurrentThreadId();
  c.cpu = os::GetCurrentProcessorNumber();
  c.priorityClass = os::GetPriorityClass();
  c.threadPriority = os::GetCurrentThreadPriority();
  return FormatLogLine(bits, lineClass, c, text.c_str());
}

// A line of the library's own (the flush and copy notes), written as it is
// built: no counting, no signal.
void WriteSelfLine(LogState& st, uint32_t bits, const std::string& text) {
  int64_t now = os::QueryPerformanceCounter();
  std::string line = BuildLine(st, bits, kLogSelf, 1, text, now);
  AppendLocked(st, line + "\r\n");
  // Used without a test because log_print has checked st.gl before it calls this.
  st.gl->lastCounter = static_cast<uint64_t>(now);
}

}  // namespace

// Placement new into static storage means that no destructor runs at exit, so lines logged late in
// the shutdown still find a valid state. For the same reason ReleaseLogState has to free the
// strings itself.
LogState& State() {
  alignas(LogState) static unsigned char storage[sizeof(LogState)];
  static LogState* state = new (storage) LogState;
  return *state;
}

void ReleaseLogState() {
  LogState& st = State();
  std::lock_guard<std::recursive_mutex> lock(st.crisec);
  // clear() may keep the buffer; swapping with a temporary hands the memory over, and it is freed
  // at the end of the statement.
  std::string().swap(st.folder);
  std::string().swap(st.versionLine);
  std::string().swap(st.descriptionLine);
  std::string().swap(st.name);
}

LogSettings CurrentSettings() {
  LogState& st = State();
  LogSettings s;
  s.bits = st.bits;
  s.threadEnable = st.threadEnable;
  s.flushLines = st.flushLines;
  s.fileLen = st.fileLen;
  // The numbers above are loaded one by one without the lock; only the string needs it.
  std::lock_guard<std::recursive_mutex> lock(st.crisec);
  s.folder = st.folder;
  return s;
}

void ApplySettings(const LogSettings& s) {
  LogState& st = State();
  st.bits = s.bits;
  st.threadEnable = s.threadEnable;
  st.flushLines = s.flushLines;
  st.fileLen = s.fileLen;
  std::lock_guard<std::recursive_mutex> lock(st.crisec);
  // Does not move an open log: init_logging reads the folder only when it creates the shared
  // block.
  st.folder = s.folder;
}

// Waits up to 10 seconds. An abandoned mutex counts as held: its owner ended without releasing it
// and Windows has passed the ownership to this thread, so the destructor must release it too.
LogFileLock::LogFileLock(const LogState& st) : mutex_(st.fileLock.get()) {
  if (!mutex_) return;
  uint32_t w = os::WaitForSingleObject(mutex_, 10000);
  held_ = w == os::kWaitObject0 || w == os::kWaitAbandoned0;
}

LogFileLock::~LogFileLock() {
  if (held_) os::ReleaseMutex(mutex_);
}

// The caller holds the file lock, because seeking to the end and writing are two steps and other
// processes append through handles of their own. copylen grows by the bytes written, so it counts
// the appends of all processes until a rotation. Without an open file nothing happens, which
// spares callers the test.
void AppendLocked(LogState& st, const std::string& bytes) {
  if (!st.file) return;
  uint32_t written = 0;
  if (os::SetFilePointer(st.file, 0, os::kFileEnd) &&
      os::WriteFile(st.file, bytes.data(), static_cast<uint32_t>(bytes.size()), &written) &&
      st.gl) {
    st.gl->copylen += written;
  }
}

std::string DateTimeNow() {
  os::LocalTime t = os::GetLocalTime();
  return Printf("%04d-%02d-%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour, t.minute,
                t.second, t.milliseconds);
}

// Replaces the extension by a time stamp: logs\cam.log at 05:06:07.008 on 4 March 2020 becomes
// logs\cam_2020-03-04_05_06_07_008.log. Without a dot the stamp follows the whole path.
std::string RotationName(const std::string& logPath) {
  os::LocalTime t = os::GetLocalTime();
  size_t dot = logPath.find_last_of('.');
  std::string base = dot == std::string::npos ? logPath : logPath.substr(0, dot);
  return base + Printf("_%04d-%02d-%02d_%02d_%02d_%02d_%03d.log", t.year, t.month, t.day, t.hour,
                       t.minute, t.second, t.milliseconds);
}

// Copies the log to a dated file and then cuts the original to length 0 in place, so that the
// handles other processes have on it stay usable. The caller must hold the file lock throughout,
// or a line appended between the last read and the cut would be lost.
bool RotateLocked(LogState& st, os::Handle handle) {
  if (!handle || !st.gl) return false;
  os::FlushFileBuffers(handle);
  // A copy made in the same millisecond must not be overwritten: it holds
  // lines that are gone from the log.
  os::UniqueHandle copy;
  // kCreateNew fails when the name exists; sleeping 1 ms before the next attempt gives
  // RotationName a new time to build from.
  for (int attempt = 0; !copy && attempt < 5; ++attempt) {
    if (attempt) os::Sleep(1);
    copy.reset(os::CreateFile(RotationName(st.gl->logPath).c_str(), os::kGenericWrite, 0,
                              os::kCreateNew, os::kFileAttributeNormal));
  }
  if (!copy)
    copy.reset(os::CreateFile(RotationName(st.gl->logPath).c_str(), os::kGenericWrite, 0,
                              os::kCreateAlways, os::kFileAttributeNormal));
  if (!copy) return false;
  bool ok = os::SetFilePointer(handle, 0, os::kFileBegin);
  char buf[65536];
  // Ends with ok still true only when a successful read returns 0 bytes, the end of the file. A
  // failed read or a short write clears ok, and the log is then not emptied.
  while (ok) {
    uint32_t got = 0, put = 0;
    ok = os::ReadFile(handle, buf, sizeof buf, &got);
    if (!ok || got == 0) break;
    ok = os::WriteFile(copy.get(), buf, got, &put) && put == got;
  }
  // The flush stands first in the expression so that it runs even after a failed loop; its own
  // failure also keeps the log from being emptied.
  ok = os::FlushFileBuffers(copy.get()) && ok;
  copy.reset();
  // Emptied only when the copy holds every line.
  if (!ok || !os::SetFilePointer(handle, 0, os::kFileBegin) || !os::SetEndOfFile(handle))
    return false;
  st.gl->copylen = 0;
  return true;
}

// Call it before init_logging, which writes these lines into the file through log_write_version.
// The version line needs name, version and date; if one is missing it stays empty and is left out.
void log_set_version(const char* name, const char* version, const char* description,
                     const char* date) {
  LogState& st = State();
  std::lock_guard<std::recursive_mutex> lock(st.crisec);
  st.versionLine.clear();
  st.descriptionLine.clear();
  if (name && *name && version && *version && date && *date)
    st.versionLine = Printf("%s Version: %s created %s", name, version, date);
  if (description && *description) {
    st.descriptionLine = Printf("Description: %s", description);
    if (os::IsWow64Process()) st.descriptionLine += " running on WoW64";
  }
}

void log_write_version() {
  LogState& st = State();
  std::lock_guard<std::recursive_mutex> lock(st.crisec);
  LogFileLock fileLock(st);
  AppendLocked(st, Printf("Log library Version: %s created %s\r\n", kLibraryVersion, kLibraryDate));
  if (!st.versionLine.empty()) AppendLocked(st, st.versionLine + "\r\n");
  // Written even without a description, since its line ends also close the heading block.
  AppendLocked(st, st.descriptionLine + "\r\n\r\n");
}

// Maps the shared block, opens its mutex, lets the creator fill the block and then opens the file.
// When the mapping, its view or the mutex fails, it returns with logging off and reports nothing.
void init_logging(const char* name) {
  LogState& st = State();
  // Set before the name is checked, because lines to standard output are built with it even when
  // no log file is set up.
  st.frequency = os::QueryPerformanceFrequency();
  if (!name || !*name) return;
  // Gives back the earlier count, view and file handle before the fields that hold them are
  // overwritten.
  if (st.gl) exit_logging();  // an earlier set-up of this process

  std::string mapName = std::string(name) + "_logmem";
  os::Created created = os::Created::Existing;
  os::UniqueHandle mapping(os::CreateFileMapping(mapName.c_str(), sizeof(LogGlobalPar), &created));
  if (!mapping) return;
  auto* gl = static_cast<LogGlobalPar*>(os::MapViewOfFile(mapping.get()));
  os::UniqueHandle fileLock(gl ? os::CreateMutex(false, (mapName + "_lock").c_str()) : 0);
  // Also empty when the view failed, so one test covers both cases. The view has no owning handle
  // and must be unmapped by hand; the mapping closes itself.
  if (!fileLock) {
    if (gl) os::UnmapViewOfFile(gl);
    return;
  }

  std::lock_guard<std::recursive_mutex> lock(st.crisec);
  st.name = name;
  st.mapping = std::move(mapping);
  // Must be in place before the LogFileLock below, which takes its mutex from st.
  st.fileLock = std::move(fileLock);
  {
    // The creator fills the block under the lock, so that a process that
    // opens it at the same time finds the path set.
    LogFileLock fl(st);
    bool creator = created == os::Created::New;
    if (creator) {
      std::memset(gl, 0, sizeof *gl);
      std::string folder = DefaultFolder();
      if (!folder.empty() && !os::DirectoryExists(folder.c_str()))
        os::CreateDirectory(folder.c_str());
      auto logIn = [name](const std::string& f) {
        return os::NativePath((f + "\\" + name + ".log").c_str());
      };
      // Only the creator's folder setting counts: processes that attach later open the path they
      // find in the block.
      std::string path = logIn(st.folder.empty() ? folder : st.folder);
      // A path that does not fit its field would name another file.
      if (path.size() >= kLogPathSize) path = logIn(folder);
      CopyField(gl->defaultFolder, folder);
      // An empty path, when even the default does not fit, makes the test before CreateFile skip
      // the opening.
      CopyField(gl->logPath, path.size() < kLogPathSize ? path : std::string());
      gl->lastCounter = static_cast<uint64_t>(os::QueryPerformanceCounter());
      CopyField(gl->name, name);
    }
    st.gl = gl;
    // Counts the attached processes; exit_logging counts down and lets the one that reaches 0
    // write the end lines.
    ++gl->logOpened;

    if (gl->logPath[0])
      st.file = os::CreateFile(gl->logPath, os::kGenericRead | os::kGenericWrite,
                               os::kFileShareRead | os::kFileShareWrite, os::kOpenExisting,
                               os::kFileAttributeNormal);
    // A new block starts at 0 although the file may hold older lines, so the creator takes copylen
    // from the file size. With the default limit of 4194304, a file of 1,000,000 bytes starts at
    // 1,000,000, and one of 5,000,000 is rotated and starts at 0.
    if (st.file && creator) {
      uint64_t size = 0;
      os::GetFileSize(st.file, &size);
      if (size > static_cast<uint32_t>(st.fileLen.load()) && RotateLocked(st, st.file))
        gl->copylen = 0;
      else
        gl->copylen = static_cast<uint32_t>(size);
    }
    if (st.file) {
      AppendLocked(st, std::string("\r\nLogfile: ") + gl->logPath + "\r\n" +
                           Printf("Logging started at %s  process_id 0x%0x\r\n\r\n",
                                  DateTimeNow().c_str(), os::GetCurrentProcessId()));
      // Takes crisec and the file mutex a second time; the owning thread may nest both, and each
      // level is released once.
      log_write_version();
    }
  }
  // 0x100002 is kLogSelf with kLogLife, so this line appears when either bit is set, the next
  // three only with kLogSelf.
  log_print(0x100002, 1, "log_bits set to 0x%x", st.bits.load());
  log_print(kLogSelf, 1, "log_flushlines set to %d", st.flushLines.load());
  log_print(kLogSelf, 1, "log_filelen set to %d", st.fileLen.load());
  log_print(kLogSelf, 1, "log_thread_enable set to %d\r\n", st.threadEnable.load());
}

// Counts this process out, ends the log thread, then writes the end lines and closes. Neither
// crisec nor threadLock is held by this function while exit_logthread_t runs. A second call finds
// st.gl null and returns.
void exit_logging() {
  LogState& st = State();
  uint32_t opened;
  {
    std::lock_guard<std::recursive_mutex> lock(st.crisec);
    if (!st.gl) return;
    LogFileLock fl(st);
    if (st.gl->logOpened > 0) --st.gl->logOpened;
    opened = st.gl->logOpened;
  }
  log_print(kLogSelf, 1, "exit_logging() Log_Opened %d", opened);
  bool thread;
  {
    std::lock_guard<std::mutex> lock(st.threadLock);
    thread = static_cast<bool>(st.copyEvent);
    if (thread) {
      log_print(kLogSelf, 1, "exit_logging() found copy_event 0x%x init_count %d",
                static_cast<unsigned>(st.copyEvent.get()), st.initCount);
      st.initCount = 0;
    }
  }
  if (thread) exit_logthread_t(20);

  std::lock_guard<std::recursive_mutex> lock(st.crisec);
  {
    // The inner scope matters: the guard has to release the mutex before st.fileLock.reset()
    // closes its handle.
    LogFileLock fl(st);
    // The end lines come from the last process only; one that attached
    // meanwhile has counted itself in.
    if (st.gl->logOpened == 0)
      AppendLocked(st, "\r\nLogging ended at " + DateTimeNow() + "\r\n" + std::string(72, '-') +
                           "\r\n\r\n");
  }
  if (st.file) os::CloseHandle(st.file);
  st.file = 0;
  os::UnmapViewOfFile(st.gl);
  st.gl = nullptr;
  st.mapping.reset();
  st.fileLock.reset();
}

int log_print(uint32_t lineClass, uintptr_t id, const char* format, ...) {
  // A class of exactly this bit prints an empty line, whatever the mask, and ignores the format.
  if (lineClass == kLogStdout) {
    std::fputs("\n", stdout);
    return 0;
  }
  if (lineClass == 0) lineClass = kLogError;
  LogState& st = State();
  uint32_t bits = st.bits;
  // With a mask of 0x1, class 0x1000001 passes and also goes to standard output, while 0x1000008
  // is dropped before any formatting.
  if (!(lineClass & bits)) return 0;
  bool toStdout = (lineClass & kLogStdout) != 0;
  if (!st.file && !toStdout) return 0;  // unlocked peek: a set-up under way may miss a line

  va_list args;
  va_start(args, format);
  // Formatted before the locks are taken, so that this work does not hold up other processes.
  std::string text = Format(format, args);
  va_end(args);

  // crisec first, then the file mutex, as in the other functions here that take both; the reverse
  // order could deadlock.
  std::lock_guard<std::recursive_mutex> lock(st.crisec);
  LogFileLock fl(st);
  // Read under the lock, so that the deltas follow the order of the lines in the file.
  int64_t now = os::QueryPerformanceCounter();
  std::string line = BuildLine(st, bits, lineClass, id, text, now);
  if (toStdout) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
  }
  // Tested again under the lock, because exit_logging may have closed the file since the first
  // look.
  if (!st.file || !st.gl) return toStdout ? static_cast<int>(line.size()) : 0;
  AppendLocked(st, line + "\r\n");
  st.gl->lastCounter = static_cast<uint64_t>(now);
  LogGlobalPar* gl = st.gl;
  // lines is shared: with 2000 set, the 2000th line of all processes together resets it, and the
  // process that wrote that line signals its own event.
  if (++gl->lines >= static_cast<uint32_t>(st.flushLines.load())) {
    gl->lines = 0;
    if (bits & kLogSelf) WriteSelfLine(st, bits, Printf("mc>log_flushlines %d", st.flushLines.load()));
    if (st.flushEvent) os::SetEvent(st.flushEvent.get());
  } else if (gl->copylen > static_cast<uint32_t>(st.fileLen.load())) {
    // Reset at once, so that the following lines do not signal again for the same excess. When a
    // flush falls due on the same line it goes first, and the size is tested at the next line.
    gl->copylen = 0;
    if (bits & kLogSelf)
      WriteSelfLine(st, bits, Printf("gl_LogGlobalPar->copylen >log_filelen %d", st.fileLen.load()));
    if (st.copyEvent) os::SetEvent(st.copyEvent.get());
  }
  return static_cast<int>(line.size());
}

void log_set_bits(uint32_t bits) { State().bits = bits; }
uint32_t log_get_bits() { return State().bits; }
// log_print compares this as unsigned: 0 signals a flush at every line, while -1 becomes
// 4294967295 and in practice switches it off.
void log_set_flushlines(int32_t lines) { State().flushLines = lines; }
void log_set_filelen(int32_t bytes) { State().fileLen = bytes; }
void log_set_thread_enable(int32_t enable) { State().threadEnable = enable; }

void log_set_folder(const char* folder) {
  LogState& st = State();
  std::lock_guard<std::recursive_mutex> lock(st.crisec);
  std::string f = folder ? folder : "";
  // Null or an empty text selects the default folder; a text that is too long leaves the setting
  // unchanged.
  if (f.size() < kLogPathSize) st.folder = f;
}

os::Handle log_get_filehandle() {
  LogState& st = State();
  std::lock_guard<std::recursive_mutex> lock(st.crisec);
  // Still owned by the log state; exit_logging closes it.
  return st.file;
}

bool log_get_filename(char* buffer, size_t size) {
  LogState& st = State();
  std::lock_guard<std::recursive_mutex> lock(st.crisec);
  if (!st.gl || !buffer) return false;
  size_t n = std::strlen(st.gl->logPath);
  // The terminator needs room too: a path of 20 characters takes 21 bytes. On false the buffer is
  // untouched.
  if (n >= size) return false;
  std::memcpy(buffer, st.gl->logPath, n + 1);
  return true;
}

// Reports this process's setting; the open file may lie elsewhere when another process created the
// block.
std::string log_get_folder() {
  LogState& st = State();
  std::lock_guard<std::recursive_mutex> lock(st.crisec);
  return st.folder.empty() ? DefaultFolder() : st.folder;
}

}  // namespace gige2
