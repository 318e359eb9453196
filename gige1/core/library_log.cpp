/*
 * Sets up the process log at attach, writes lines and banners to it, lets an export switch it to
 * another file, and ends it at detach. InitLogFile reads the masks from the parameter file first,
 * because they help decide the file: the append log if it exists, else a time-stamped or a
 * fixed-name one. The functions share one constant-initialised writer and the extended-log value.
 * EndLog puts the mask and that value back, so that a later InitLogFile starts afresh.
 */
#include "library_log.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "error_messages.h"
#include "common/interface_api.h"
#include "common/param_file.h"
#include "os/file.h"
#include "os/host.h"
#include "os/module.h"
#include "os/system.h"
#include "os/time.h"

#ifndef GIGE1_VERSION_TEXT
// Used when the build defines no version text, so that the banner still has one to print.
#define GIGE1_VERSION_TEXT "0,0,0,0"
#endif

namespace gige1 {

namespace {

// In force until the parameter file or EnableMessageLog gives another mask. Being non-zero, it
// leads InitLogFile to the time-stamped log when the parameter file names no masks and there is no
// append log.
constexpr uint32_t kInitialMask = 0x00080009;
constexpr char kLogFileName[] = "vx3_GigE.log";
constexpr char kAppendLogName[] = "vx3_GigE_a.log";
constexpr char kHintFileName[] = "vx3_GigE.txt";
constexpr size_t kMaxFileName = 499;

// Constant-initialised, so the writer exists before any dynamic initialiser or the entry point
// runs.
constinit LogWriter g_log{{500, [](const char* line) { (void)ShowErrorMessage(line); }}, kInitialMask};

// The extended-log value of the parameter file (InitLogFile).
uint32_t g_extLog = 0;

// Empty when the system folder cannot be found; InitLogFile then stops as it does for a parameter
// file that does not open.
std::string LogFolder() {
  std::string folder;
  if (!os::GetKnownFolder(os::KnownFolder::CommonAppData, &folder)) return std::string();
  return folder + "\\olk";
}

const char* BuildWidth() { return sizeof(void*) == 8 ? "64Bit" : "32Bit"; }

void WriteBanner(bool appendLog, const std::string& driverVersion) {
  const std::string separator = std::string(100, '~') + "\r\n";
  std::string banner;
  // An append log gathers many sessions, so a wide block marks where each one begins; a fresh file
  // needs only two separator lines.
  if (appendLog) {
    for (int i = 0; i < 3; ++i) banner += separator;
    banner += std::string(36, '~') + " N e w  s e s s i o n ! " + std::string(36, '~') + "\r\n";
    for (int i = 0; i < 3; ++i) banner += separator;
  } else {
    banner += separator + separator;
  }
  const os::LocalTime t = os::GetLocalTime();
  banner += Printf("Logfile log started: %02d:%02d:%02d\r\n", t.hour, t.minute, t.second);
  banner += "OLK GigE Driver Version: " + driverVersion + ".\r\n\r\n";
  banner += Printf("DLL-Version: %s (%s).\r\n\r\n", GIGE1_VERSION_TEXT, BuildWidth());
  (void)g_log.Append(banner.data(), banner.size());
}

void WriteHintFile(const std::string& folder) {
  const std::string path = folder + "\\" + kHintFileName;
  // Create-new fails when the file is already there, so later starts leave an existing hint file
  // untouched.
  os::Handle file = os::CreateFile(path.c_str(), os::kGenericWrite, 0, os::kCreateNew, os::kFileAttributeNormal);
  if (!file) return;
  const std::string text =
      Printf("Logging info: Rename this file to %s in order to enable logging.\r\n", kLogFileName) +
      "              Logging consumes time and should not be enabled permanently.\r\n" +
      Printf("              %s will be overwritten at startup of a session.\r\n", kLogFileName) +
      "              If you like to have more than one session logged, rename this file\r\n" +
      Printf("              to %s. If both exist olk_conv_a.log will be used.\r\n", kAppendLogName);
  uint32_t written = 0;
  (void)os::WriteFile(file, text.data(), static_cast<uint32_t>(text.size()), &written);
  os::CloseHandle(file);
}


// "%04d-%02d-%02d_(%02d%02d%02d)_%d_" and the computer name before the log
// file name.
std::string TimeStampedName(uint32_t attachedProcesses) {
  const os::LocalTime t = os::GetLocalTime();
  std::string computer;
  (void)os::GetComputerName(&computer);
  // The count and the computer name keep logs of different processes and machines apart: with 2
  // processes attached on PC1 the name ends in "_2_PC1vx3_GigE.log".
  return Printf("%04d-%02d-%02d_(%02d%02d%02d)_%d_", t.year, t.month, t.day, t.hour, t.minute,
                t.second, static_cast<int>(attachedProcesses)) +
         computer + kLogFileName;
}

}  // namespace

std::string DriverVersionText() {
  std::string windows, text;
  uint16_t version[4];
  // The second path is tried only when the first gives no version. ReadDriverVersion clears the
  // text on each call, so two failures leave it empty.
  if (os::GetKnownFolder(os::KnownFolder::Windows, &windows) &&
      ReadDriverVersion(windows + "\\system32\\drivers\\OLKGigEDrv.sys", version, &text) != 0)
    (void)ReadDriverVersion(windows + "\\SysWOW64\\drivers\\OLKGigEDrv.sys", version, &text);
  return text;
}

std::string Printf(const char* format, ...) {
  char buffer[600];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // vsnprintf returns the length the full text would have had, not what it stored. A text of 700
  // characters gives n = 700, and the minimum cuts that to the 599 really in the buffer; without
  // it the string would read past the end.
  return n < 0 ? std::string() : std::string(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

LogWriter& Log() { return g_log; }

void WriteLogLine(uint32_t lineMask, uintptr_t handle, const char* format, ...) {
  va_list args;
  va_start(args, format);
  g_log.WriteV(lineMask, handle, format, args);
  va_end(args);
}

void ParseLogMasks(const std::string& fileText, uint32_t* logMask, uint32_t* extLog) {
  std::string text = fileText;
  // Only the copy is lowered, to match the lower-case patterns. The cast to unsigned char is
  // needed because tolower is undefined for negative values other than EOF.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  struct Pattern {
    const char* find;
    const char* scan;
    bool hex;
  };
  // Tries the patterns in order and stops at the first one found in the text, even if no number
  // follows it; the value then stays as it was. The order of the patterns counts, not their
  // position in the text.
  auto take = [&text](const Pattern (&patterns)[4], uint32_t* value) {
    for (const Pattern& p : patterns) {
      const size_t at = text.find(p.find);
      if (at == std::string::npos) continue;
      unsigned int hex = 0;
      long decimal = 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
      if (p.hex ? std::sscanf(text.c_str() + at, p.scan, &hex) == 1
                : std::sscanf(text.c_str() + at, p.scan, &decimal) == 1)
        *value = p.hex ? hex : static_cast<uint32_t>(decimal);
#pragma GCC diagnostic pop
      return;
    }
  };
  // The hex form must come before the decimal one with the same spacing: "logging=0x1F" also
  // contains "logging=", whose %ld would stop at the x and give 0 instead of 31. A decimal -1
  // becomes 0xFFFFFFFF through the cast.
  static const Pattern kLogging[4] = {{"logging=0x", "logging=0x%x", true},
                                      {"logging=", "logging=%ld", false},
                                      {"logging = 0x", "logging = 0x%x", true},
                                      {"logging = ", "logging = %ld", false}};
  static const Pattern kExtLog[4] = {{"extlog=0x", "extlog=0x%x", true},
                                     {"extlog=", "extlog=%ld", false},
                                     {"extlog = 0x", "extlog = 0x%x", true},
                                     {"extlog = ", "extlog = %ld", false}};
  take(kLogging, logMask);
  take(kExtLog, extLog);
}

int ReadDriverVersion(const std::string& path, uint16_t version[4], std::string* text) {
  os::ModuleVersion v{};
  version[0] = version[1] = version[2] = version[3] = 0;
  text->clear();
  if (!os::GetFileVersion(os::NativePath(path.c_str()).c_str(), &v)) return -1;
  version[0] = v.major;
  version[1] = v.minor;
  version[2] = v.build;
  version[3] = v.revision;
  *text = Printf("%d.%d.%d.%d", v.major, v.minor, v.build, v.revision);
  return 0;
}

void InitLogFile(uint32_t attachedProcesses) {
  // A writer that is already set up keeps its file and mask.
  if (!g_log.IsOff()) return;
  const std::string driverVersion = DriverVersionText();
  const std::string folder = LogFolder();
  if (!folder.empty() && !os::DirectoryExists(folder.c_str())) (void)os::CreateDirectory(folder.c_str());

  std::string text;
  const gige2::ParamTextRead read =
      folder.empty() ? gige2::ParamTextRead::OpenFailed
                     : gige2::ReadParamFileText(folder + "\\" + gige2::kParamFileName, &text);
  if (read == gige2::ParamTextRead::OpenFailed) {
    WriteLogLine(kLogError, kNoCamera, "DllMain: Make LogFileRegEntry failed.");
    return;
  }
  // Any other read result keeps the initial mask and still goes on to choose a file.
  if (read == gige2::ParamTextRead::Ok) {
    uint32_t mask = g_log.Mask();
    ParseLogMasks(text, &mask, &g_extLog);
    g_log.SetMask(mask);
  }

  const std::string appendLog = folder + "\\" + kAppendLogName;
  // The append log wins over the other files whatever the masks are. It is shared for writing too,
  // so that several processes can hold it at once.
  if (os::Handle file = os::CreateFile(appendLog.c_str(), os::kGenericRead | os::kGenericWrite,
                                       os::kFileShareRead | os::kFileShareWrite, os::kOpenExisting,
                                       os::kFileAttributeNormal)) {
    g_log.Attach(file);
    WriteBanner(true, driverVersion);
    return;
  }

  // With the initial mask and no "extlog" value this is true and a time-stamped file is made.
  // "logging=0" or "extlog=1" makes it false, and the fixed-name log is used, but only if it
  // already exists.
  const bool ownLog = g_log.Mask() != 0 && g_extLog == 0;
  const std::string path = folder + "\\" + (ownLog ? TimeStampedName(attachedProcesses) : kLogFileName);
  // For the fixed name, opening an existing file is also the test whether the user wants a log.
  os::Handle file = os::CreateFile(path.c_str(), os::kGenericRead | os::kGenericWrite, os::kFileShareRead,
                                   ownLog ? os::kCreateAlways : os::kOpenExisting, os::kFileAttributeNormal);
  if (!file) {
    // No file could be opened, so the writer is set up without one and the hint file tells the
    // user how to get a log.
    g_log.SetUpWithoutFile();
    WriteHintFile(folder);
    return;
  }
  // The process log starts empty.
  os::CloseHandle(file);
  (void)os::DeleteFile(path.c_str());
  file = os::CreateFile(path.c_str(), os::kGenericRead | os::kGenericWrite, os::kFileShareRead,
                        os::kCreateNew, os::kFileAttributeNormal);
  g_log.Attach(file);
  if (file) WriteBanner(false, driverVersion);
}

// With mask 0 the file name only goes into the closing line; the file that ends is the one the
// writer holds.
uint32_t EnableMessageLog(uint32_t mask, const char* fileName) {
  const std::string name = fileName && *fileName ? fileName : kLogFileName;
  if (mask == 0) {
    if (g_log.HasFile()) {
      const os::LocalTime t = os::GetLocalTime();
      const std::string end = name + Printf("GigE logfile log ended %02d:%02d.%02d\r\n\r\n", t.hour, t.minute, t.second);
      (void)g_log.Append(end.data(), end.size());
      ClearErrorMessageResult();
      g_log.TurnOff();
    }
    return 0;
  }
  // The mask is taken before the new file is tried, so it is set even when the call then fails.
  g_log.SetMask(mask);
  // The file held so far goes first, also when the new one is another.
  g_log.TurnOff();
  // By now the former log is closed: a name of 500 or more characters leaves the process without a
  // log file.
  if (name.size() > kMaxFileName) return gige2::kErrMessageLog;
  os::Handle file = os::CreateFile(name.c_str(), os::kGenericRead | os::kGenericWrite,
                                   os::kFileShareRead | os::kFileShareWrite, os::kOpenAlways,
                                   os::kFileAttributeNormal);
  if (!file) return gige2::kErrMessageLog;
  // Open-always succeeds for old and new files alike and tells them apart only by the last error,
  // which must be read before another system call changes it.
  const bool created = os::GetLastError() != os::kErrorAlreadyExists;
  g_log.Attach(file);
  const os::LocalTime t = os::GetLocalTime();
  const std::string start = name + Printf("GigE logfile log started %02d:%02d:%02d", t.hour, t.minute, t.second);
  // The start line doubles as a write test: a file that cannot take it is not kept as the log.
  if (!g_log.Append(start.data(), start.size())) {
    g_log.TurnOff();
    // Only a file that this call made goes again.
    if (created) (void)os::DeleteFile(name.c_str());
    return gige2::kErrMessageLog;
  }
  return 0;
}

void EndLog() {
  if (g_log.HasFile()) (void)EnableMessageLog(0, nullptr);
  // Also covers a writer that was set up without a file, for which the call above is skipped.
  g_log.TurnOff();
  // A later attach (the library loaded again) starts as a first one.
  g_log.SetMask(kInitialMask);
  g_extLog = 0;
}

}  // namespace gige1
