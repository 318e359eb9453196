// The log's name from the settings file, and the start of the log that
// process attach and OLK_LogFile(0) run.
#pragma once

#include <string>

namespace camsdk {

class SdkLog;

struct LogName {
  std::string name;
  // The "FileName" value that was refused (empty when none was): the log is
  // written only inside its folder, so the value counts by its last path
  // part, which must be a plain file name.
  std::string refused;
};

// read_log_name_settings: section "Logging", key "FileName" (a non-empty
// value names the log), and section "Init", key "usecaller4log" (a value
// beginning with '1' makes the name "<FileName>_<program>", the program's file
// name without folder and extension). baseName stays otherwise.
LogName ReadLogNameSettings(const std::string& baseName);

// The last path part of value when it is a usable file name: not empty, not
// "." or "..", without control characters; empty otherwise.
std::string PlainFileName(const std::string& value);

// Names the log (baseName, then the settings file), sets it up and notes a
// refused "FileName" in it.
void StartLog(SdkLog& log, const char* baseName);

}  // namespace camsdk
