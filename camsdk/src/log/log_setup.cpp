// Setting the SDK log up: the logging keys of the settings file, the append
// or fresh log with its start block, or the hint file.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "log_file.h"
#include "os/file.h"
#include "os/module.h"
#include "os/system.h"
#include "os/time.h"
#include "sdk_log.h"

namespace camsdk {

namespace {

// Turns the settings file and the files found in the log folder into an open log, or leaves a hint
// file behind. Setup fixes name_ and folder_ first, since reading the settings, both open methods
// and the hint build their paths from them. The settings come next, because preserve and the
// thread line of the start block depend on them. The append log is tried before the fresh one, and
// open_ is set last, when file_ and the entry mutex are in place.
constexpr size_t kMaxNameLength = 259;
constexpr uint64_t kMaxSettingsFile = 1u << 24;  // a larger file is not read
constexpr char kMailslotPrefix[] = "\\\\.\\mailslot\\loggingslot_";

std::string Lower(std::string text) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char above 127 can have.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The result is cut to 599 characters, and that limit also holds for the dated path built in
// OpenFreshLog.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char line[600];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  return line;
}

// The first occurrence of the first pattern that the text holds, as its
// position; npos when none does or when that occurrence is commented out.
size_t FindKey(const std::string& text, std::initializer_list<const char*> patterns, const char** found) {
  // The order of the patterns decides, not the position in the text: a later pattern is tried only
  // when the earlier ones occur nowhere.
  for (const char* pattern : patterns) {
    const size_t at = text.find(pattern);
    if (at == std::string::npos) continue;
    // A commented-out occurrence ends the whole search. With ";flush=1" followed by "flush=0" on
    // the next line, the key counts as absent.
    if (at > 0 && text[at - 1] == ';') return std::string::npos;
    *found = pattern;
    return at;
  }
  return std::string::npos;
}

// Reads "<key>=%d" (or "<key> = %d") into value when the text has the key.
void ReadInteger(const std::string& text, const char* tight, const char* spaced, int32_t* value) {
  const char* pattern = nullptr;
  const size_t at = FindKey(text, {tight, spaced}, &pattern);
  if (at == std::string::npos) return;
  int v = 0;
  // The pattern becomes part of the scan format, so it must not contain a '%'. For "flush = 1" the
  // format is "flush = %d" and gives 1; when no number follows, value stays as it was.
  const std::string format = std::string(pattern) + "%d";
  if (std::sscanf(text.c_str() + at, format.c_str(), &v) == 1) *value = v;
}

// A function, not a constant: the library's attach runs before the
// constructors of its namespace-scope objects.
std::string TildeLine() { return std::string(96, '~') + "\r\n"; }

}  // namespace

LogSettings ScanLogSettings(const std::string& raw, const LogSettings& previous) {
  const std::string text = Lower(raw);
  // Starting from the previous settings lets flush, preserve and thread mode survive when their
  // keys are absent, while the mask begins again at 0.
  LogSettings s = previous;
  s.mask = 0;
  const char* pattern = nullptr;
  // The "0x" forms must stand before their shorter forms: "logging=" would also match
  // "logging=0x1f", and the decimal scan would then stop at the 'x' and give 0.
  const size_t at = FindKey(text, {"logging=0x", "logging=", "logging = 0x", "logging = "}, &pattern);
  if (at != std::string::npos) {
    const char* p = text.c_str() + at;
    unsigned hex = 0;
    long decimal = 0;
    if (std::strstr(pattern, "0x")) {
      if (std::sscanf(p, (std::string(pattern) + "%x").c_str(), &hex) == 1) s.mask = hex;
    } else if (std::sscanf(p, (std::string(pattern) + "%ld").c_str(), &decimal) == 1) {
      // A negative number wraps to its bit pattern, so "logging=-1" sets all 32 bits of the mask.
      s.mask = static_cast<uint32_t>(decimal);
    }
  }
  ReadInteger(text, "flush=", "flush = ", &s.flush);
  ReadInteger(text, "preserve=", "preserve = ", &s.preserve);
  int32_t thread = 0;
  ReadInteger(text, "usethread=", "usethread = ", &thread);
  if (thread != 0) s.threadMode = true;
  return s;
}

SdkLog::~SdkLog() {
  // Close needs entryMutex_ and leaves it open for a later Setup, so the handle may go only after
  // this call.
  if (setUp_.load()) Close();
  if (entryMutex_) os::CloseHandle(entryMutex_);
}

void SdkLog::Setup(const std::string& name) {
  // Test and set are one step, so of two calls only one goes on. Close clears the flag again.
  if (setUp_.exchange(true)) return;
  name_ = Lower(name.substr(0, kMaxNameLength));
  Version version;
  os::ModuleVersion v{};
  // The address of a function in this library stands for the module. If the lookup fails, the
  // start block shows V0.0.0.0.
  if (os::GetModuleVersion(reinterpret_cast<const void*>(&TheLog), &v)) version = {v.major, v.minor, v.revision};

  std::string common;
  path_.clear();
  // Without the common folder the log counts as set up but stays closed, and further calls return
  // at once until Close.
  if (!os::GetKnownFolder(os::KnownFolder::CommonAppData, &common)) return;
  folder_ = common + "\\olk\\";
  const std::string folder = common + "\\olk";
  if (!os::DirectoryExists(folder.c_str())) (void)os::CreateDirectory(folder.c_str());

  // The first name sticks: after Setup("a"), Close and Setup("b"), the settings still come from
  // a.ini while the log is b_a.log or b.log.
  if (settingsFile_.empty()) settingsFile_ = name_ + ".ini";
  mailslot_ = kMailslotPrefix + name_;
  // ReadSettingsFile changes nothing when it cannot read the file. Clearing the mask here means
  // that in this case only entries with mask 0 are written.
  settings_.mask = 0;
  ReadSettingsFile();

  if (OpenAppendLog(version) || OpenFreshLog(version)) {
    // The mutex must exist before open_ is set, because Write drops an entry when it cannot lock.
    // A later set-up uses the same mutex again.
    if (!entryMutex_) entryMutex_ = os::CreateMutex(false, nullptr);
    open_.store(true);
    return;
  }
  WriteHint();
  path_.clear();
}

void SdkLog::ReadSettingsFile() {
  const std::string path = folder_ + settingsFile_;
  const os::Handle f =
      os::CreateFile(path.c_str(), os::kGenericRead, os::kFileShareRead, os::kOpenExisting, os::kFileAttributeNormal);
  if (!f) return;
  (void)os::GrantEveryoneAccess(path.c_str());
  uint64_t size = 0;
  std::string text;
  bool whole = os::GetFileSize(f, &size) && size < kMaxSettingsFile;
  if (whole && size > 0) {
    text.resize(static_cast<size_t>(size));
    uint32_t got = 0;
    // A short read counts as a failure, so settings are never taken from part of a file. An empty
    // file skips the read but is still scanned.
    whole = os::ReadFile(f, text.data(), static_cast<uint32_t>(size), &got) && got == size;
  }
  os::CloseHandle(f);
  if (whole) settings_ = ScanLogSettings(text, settings_);
}

std::string SdkLog::ThreadLine() const { return settings_.threadMode ? "Logging runs in a thread!\r\n" : ""; }

bool SdkLog::OpenAppendLog(const Version& v) {
  const std::string path = folder_ + name_ + "_a.log";
  const os::Handle f = logfile::OpenAtEnd(path);
  if (!f) return false;
  path_ = path;
  const os::LocalTime t = os::GetLocalTime();
  const std::string tilde = TildeLine();
  std::string block = tilde + tilde + tilde;
  block += "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~ N e w  s e s s i o n ! ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\r\n";
  block += tilde + tilde + tilde + ThreadLine();
  block += Format("olk AG | %s dll V%d.%d.0.%d (32bit) / %d.%d.%d / %02d:%02d:%02d\r\n\r\n", name_.c_str(), v.major,
                  v.minor, v.fourth, t.day, t.month, t.year, t.hour, t.minute, t.second);
  (void)logfile::WriteAll(f, block);
  file_ = f;
  return true;
}

bool SdkLog::OpenFreshLog(const Version& v) {
  const std::string path = folder_ + name_ + ".log";
  const os::LocalTime t = os::GetLocalTime();
  // The user switches logging on by creating this file, so it is not created when absent.
  if (!os::FileExists(path.c_str())) return false;
  if (settings_.preserve) {
    // The numbers are not padded: 5 March, 14:07:09 gives "_35_1479.log".
    const std::string dated =
        Format("%s%s_%d%d_%d%d%d.log", folder_.c_str(), name_.c_str(), t.month, t.day, t.hour, t.minute, t.second);
    (void)os::MoveFile(path.c_str(), dated.c_str(), false);
  } else {
    (void)os::DeleteFile(path.c_str());
  }
  // If the move or delete above failed, kCreateAlways still empties the file when it can be
  // opened, so no old entries stay in front of the start block.
  const os::Handle f = os::CreateFile(path.c_str(), os::kGenericRead | os::kGenericWrite, os::kFileShareRead,
                                      os::kCreateAlways, os::kFileAttributeNormal);
  if (!f) return false;
  (void)os::GrantEveryoneAccess(path.c_str());
  path_ = path;
  std::string block = TildeLine() + TildeLine() + ThreadLine();
  block += Format("olk AG | %s dll V%d.%d.0.%d (32bit) / %d.%d.%d\r\n\r\n", name_.c_str(), v.major, v.minor, v.fourth,
                  t.day, t.month, t.year);
  (void)logfile::WriteAll(f, block);
  file_ = f;
  return true;
}

void SdkLog::WriteHint() {
  const std::string path = folder_ + name_ + ".txt";
  // kCreateNew fails when the hint file is already there, so an existing one is left untouched.
  const os::Handle f = os::CreateFile(path.c_str(), os::kGenericWrite, 0, os::kCreateNew, os::kFileAttributeNormal);
  if (!f) return;
  const char* n = name_.c_str();
  std::string hint = Format("Logging info: Rename this file to %s.log, in order to enable logging.\r\n", n);
  hint += "              Logging consumes time and should not be enabled permanently.\r\n";
  hint += Format("              %s.log will be overwritten at startup of a session.\r\n", n);
  hint += "              If you like to have more than one session logged, rename this file\r\n";
  hint += Format("              to %s_a.log. If both exist %s_a.log will be used.\r\n", n, n);
  hint += Format("              Create a file %s.ini with the following parameters:\r\n", n);
  hint += "              flush=1     (default=0, avoids a logfile close/open during write operation\r\n";
  hint += "                          This will be faster than flush=0, but the most recent data is\r\n";
  hint += "                          still in the cache of the system and thus the file is not current.\r\n";
  hint += "              usethread=1 (default=0, uses a thread to write the logging data\r\n";
  hint += "                          This avoids blocking of the thread calling the write operation.\r\n";
  hint += "                          This will be faster than usethread=0, but the most recent data is\r\n";
  hint += "                          still buffered in logging buffers and thus the file is not current.";
  (void)logfile::WriteAll(f, hint);
  os::CloseHandle(f);
  (void)os::GrantEveryoneAccess(path.c_str());
}

void SdkLog::Release() {
  // Swapping with an empty temporary frees the memory, whereas clear() may keep the capacity. With
  // settingsFile_ empty, the next Setup picks a new settings file name.
  std::string().swap(name_);
  std::string().swap(folder_);
  std::string().swap(path_);
  std::string().swap(settingsFile_);
  std::string().swap(mailslot_);
}

SdkLog& TheLog() {
  alignas(SdkLog) static unsigned char storage[sizeof(SdkLog)];
  // Placement new into static storage registers no destructor for process exit. The object is
  // built at the first call, so it can be used before namespace-scope constructors have run.
  static SdkLog* log = new (storage) SdkLog;
  return *log;
}

}  // namespace camsdk
