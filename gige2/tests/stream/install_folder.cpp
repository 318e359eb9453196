/*
 * Makes the folder of the module this code is linked into the install folder, by trying three
 * uninstall keys in order and writing to the one chosen.
 */
#include "install_folder.h"

#include "os/module.h"
#include "os/registry.h"

namespace gige2test {

void InstallFolderBesideTheLibraries() {
  // Only its address matters: it tells ModuleFolderOf which module is meant.
  static int anchor;
  const struct {
    os::RegKey root;
    const char* key;
  } entries[] = {
      {os::kHkeyCurrentUser, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\olk.gige"},
      {os::kHkeyCurrentUser, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Morlund.gige"},
      {os::kHkeyLocalMachine, "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\olk.gige"},
  };
  // Stays 0 when none of the keys opens, which sends the write to the olk.gige key under HKCU.
  size_t use = 0;
  for (size_t i = 0; i < 3; ++i) {
    os::RegKey k = 0;
    if (os::RegOpenKeyEx(entries[i].root, entries[i].key, os::kKeyRead, &k) != 0) continue;
    os::RegCloseKey(k);
    use = i;
    break;
  }
  os::RegSetString(entries[use].root, entries[use].key, "UninstallDir", 0, os::ModuleFolderOf(&anchor).c_str());
}

}  // namespace gige2test
