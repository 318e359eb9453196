// Reading the SDK's settings file into its options.
#include "sdk_options.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "log/sdk_log.h"
#include "settings_file.h"

namespace camsdk {

// The object is created on the first call and shared by every later one.
SdkOptions& TheOptions() {
  static SdkOptions options;
  return options;
}

void ReadSdkIni(SdkOptions* options, SdkLog& log) {
  std::string path;
  if (!SettingsFilePath(&path)) return;
  IniReader ini;
  ini.Load(path);
  options->adjustTime = ini.Bool("Init", "AdjustTime") ? 1 : 0;
  options->disableHotPixelFilter = ini.Bool("Init", "DisableHotPixelFilter") ? 1 : 0;
  options->disableNoiseFilter = ini.Bool("Init", "DisableNoiseFilter") ? 1 : 0;
  bool anyDisabled = false;
  for (int n = kFirstInterface; n <= kLastInterface; ++n) {
    // Enabled again before the key is looked at, so that a repeated read brings back an interface
    // whose entry has gone from the file.
    options->interfaceEnable[n] = n;
    const std::string value = ini.Value("Disabled", std::to_string(n).c_str());
    // Text without a leading number also reads as 0: "0", "no" and "0x1" disable the interface,
    // while "1" or an absent key leaves it enabled.
    if (value.empty() || std::strtol(value.c_str(), nullptr, 10) != 0) continue;
    options->interfaceEnable[n] = 0;
    // The heading is written once, before the first disabled interface; the closing line depends
    // on the same flag.
    if (!anyDisabled) log.Write(0, "*** Reading vx3_cam.ini ******************************************");
    anyDisabled = true;
    char line[128];
    std::snprintf(line, sizeof line, "*** Interface %s is disabled (See vx3_cam.ini)! ***", InterfaceLibraryName(n));
    log.Write(0, line);
  }
  if (anyDisabled) log.Write(0, "*** Ready reading vx3_cam.ini ************************************\r\n");
}

}  // namespace camsdk
