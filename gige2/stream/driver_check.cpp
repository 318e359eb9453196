/*
 * Reports that the filter driver could not be initialised, in the log and, where it matters, to
 * the user. The Windows version decides first: on 10.0 a log line is enough. On other versions the
 * driver's code is logged and the registry is searched for a DLLsOnly value; unless that is 1, a
 * warning box appears. The result is false only when the version cannot be read.
 */
#include "stream/driver_check.h"

#include "core/camera_list.h"
#include "core/log.h"
#include "os/registry.h"
#include "os/system.h"
#include "os/ui.h"

namespace gige2 {

// The order matters: the search stops at the first key that opens, so the per-user entries take
// precedence over the machine-wide one.
const UninstallEntry kUninstallEntries[3] = {
    {os::kHkeyCurrentUser, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\olk.gige"},
    {os::kHkeyCurrentUser, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Morlund.gige"},
    {os::kHkeyLocalMachine,
     "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\olk.gige"},
};

namespace {

// DLLsOnly of the first uninstall entry that opens; false when none opens or
// the value cannot be read.
bool ReadDllsOnly(uint32_t* value) {
  for (const UninstallEntry& entry : kUninstallEntries) {
    os::RegKey key = 0;
    if (os::RegOpenKeyEx(entry.root, entry.key, os::kKeyRead, &key) != 0) continue;
    uint32_t type = 0, data = 0, size = sizeof data;
    const uint32_t r = os::RegQueryValueEx(key, "DLLsOnly", &type, &data, &size);
    // Closed before the result is judged, so no return path leaks the key.
    os::RegCloseKey(key);
    // A key without a usable value ends the search; later entries are not tried, even if one holds
    // 1.
    if (r != 0 || type != os::kRegDword || size != sizeof data) return false;
    *value = data;
    log_print(kLogLife, kNoCameraLogId, "DLLsOnly value olk.gige is :%d\n", static_cast<int>(data));
    return true;
  }
  return false;
}

}  // namespace

bool ReportMissingFilterDriver(uintptr_t logId, uint32_t driverCode) {
  os::OsVersion version;
  if (!os::GetOsVersion(&version)) {
    log_print(kLogError, logId, "CGEV_STREAM_CH: GetOsVersion failed!");
    return false;
  }
  log_print(kLogLife, logId, " ");
  log_print(kLogLife, logId, "CGEV_STREAM_CH: Win Version V%d.%d.", static_cast<int>(version.major),
            static_cast<int>(version.minor));
  if (version.major == 10 && version.minor == 0) {
    // The driver is not offered there: the socket path is the normal one.
    log_print(kLogLife, logId, "CGEV_STREAM_CH: GEVInitFilterDriver not supported by Windows 10!");
    log_print(kLogLife, logId, " ");
    return true;
  }
  log_print(kLogError, logId, "CGEV_STREAM_CH: GEVInitFilterDriver failed - 0x%x!", driverCode);
  uint32_t dllsOnly = 0;
  if (!ReadDllsOnly(&dllsOnly) || dllsOnly != 1)
    os::MessageBox(0, kNoDriverText, kNoDriverCaption, os::kMbOk | os::kMbIconWarning);
  return true;
}

}  // namespace gige2
