// Naming and starting the SDK log.
#include "log_name.h"

#include <string>

#include "config/settings_file.h"
#include "os/kernel.h"
#include "sdk_log.h"

namespace camsdk {

namespace {

// The running program's file name without folder and extension.
std::string ProgramName() {
  char path[1024] = {};
  if (!os::GetModuleFileNameOfProcess(path, sizeof path)) return {};
  std::string name(path);
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  // Only the last extension goes: "view.v2.exe" becomes "view.v2". The folder is removed first, so
  // a dot in a folder name cannot cut the text.
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

// The value for the log, its control characters shown as '?'.
std::string Printable(std::string value) {
  // The cast keeps bytes from 0x80 up, such as those of UTF-8 text, from counting as negative and
  // being replaced.
  for (char& c : value)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return value;
}

}  // namespace

std::string PlainFileName(const std::string& value) {
  // Folders are dropped, not refused: "logs/cam.log" gives "cam.log". "logs/" and "logs/.." leave
  // no usable name and give an empty string.
  const size_t slash = value.find_last_of("/\\");
  std::string name = slash == std::string::npos ? value : value.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return {};
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F) return {};
  return name;
}

LogName ReadLogNameSettings(const std::string& baseName) {
  LogName result{baseName, {}};
  std::string path;
  if (!SettingsFilePath(&path)) return result;
  IniReader ini;
  ini.Load(path);
  const std::string value = ini.Value("Logging", "FileName");
  const std::string fileName = PlainFileName(value);
  // An empty result means refusal only if the setting held something; an empty setting is not
  // reported.
  if (!value.empty() && fileName.empty()) result.refused = value;
  if (!fileName.empty()) result.name = fileName;
  if (ini.Value("Init", "usecaller4log").starts_with('1')) result.name = fileName + "_" + ProgramName();
  return result;
}

void StartLog(SdkLog& log, const char* baseName) {
  const LogName name = ReadLogNameSettings(baseName);
  // The log is set up before the refusal is written, which is why ReadLogNameSettings hands the
  // refused value back instead of logging it.
  log.Setup(name.name);
  if (!name.refused.empty())
    log.Write(0, ("---read_log_name_settings FileName \"" + Printable(name.refused) + "\" refused: not a file name.\r\n")
                     .c_str());
}

}  // namespace camsdk
