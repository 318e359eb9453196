// The registry stand-in: keys and values, views, errors, and a value that
// one process writes and another reads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../helper.h"
#include "os/registry.h"
#include "os/system.h"

namespace {

// Drives the registry API from key creation to tree deletion and compares each result with Windows
// error codes. Values go in through raw handles or the one-call set helpers and come back by
// another route: different letter case, the other bitness view, or a second process. Handles come
// from a create or open call, carry the access asked for there, and are closed by the test. Keys
// outlive their handles, so what one step stores is still there for the next to find.
constexpr const char* kUninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\olk.gige";

// Takes one key through create, write, close, reopen and read. The key must not exist beforehand,
// because the first create has to report it as new.
TEST(Registry, ValuesOfBothTypesRoundTrip) {
  os::RegKey k = 0;
  bool created = false;
  ASSERT_EQ(os::RegCreateKeyEx(os::kHkeyCurrentUser, kUninstall, os::kKeyAllAccess, &k, &created), 0u);
  EXPECT_TRUE(created);
  const char dir[] = "C:\\Program Files\\OLK\\GigE";
  // The size counts the terminating null: 25 characters plus one gives 26 bytes, and the later
  // size checks expect exactly that.
  ASSERT_EQ(os::RegSetValueEx(k, "UninstallDir", os::kRegSz, dir, sizeof dir), 0u);
  uint32_t one = 1;
  ASSERT_EQ(os::RegSetValueEx(k, "DLLsOnly", os::kRegDword, &one, 4), 0u);
  ASSERT_EQ(os::RegCloseKey(k), 0u);

  // Names compare without regard to case; sizes and types as written.
  ASSERT_EQ(os::RegOpenKeyEx(os::kHkeyCurrentUser, "software\\MICROSOFT\\windows\\CurrentVersion\\Uninstall\\OLK.GIGE",
                             os::kKeyRead, &k),
            0u);
  uint32_t type = 0, size = 0;
  // With a null data pointer the call succeeds and reports just the type and the needed size,
  // which lets a caller allocate first.
  ASSERT_EQ(os::RegQueryValueEx(k, "uninstalldir", &type, nullptr, &size), 0u);
  EXPECT_EQ(type, os::kRegSz);
  EXPECT_EQ(size, sizeof dir);
  char small[4];
  // The size is both input and output, so it is set again before each read. Here 4 goes in, the
  // 26-byte string does not fit, and 26 comes back with the error.
  size = sizeof small;
  EXPECT_EQ(os::RegQueryValueEx(k, "UninstallDir", &type, small, &size), os::kErrorMoreData);
  EXPECT_EQ(size, sizeof dir);
  char buf[260];
  size = sizeof buf;
  ASSERT_EQ(os::RegQueryValueEx(k, "UninstallDir", &type, buf, &size), 0u);
  EXPECT_STREQ(buf, dir);
  uint32_t v = 0;
  size = 4;
  ASSERT_EQ(os::RegQueryValueEx(k, "DLLsOnly", &type, &v, &size), 0u);
  EXPECT_EQ(type, os::kRegDword);
  EXPECT_EQ(v, 1u);
  // A missing name is reported as file not found, the same code that a missing key gives.
  EXPECT_EQ(os::RegQueryValueEx(k, "Missing", &type, &v, &size), os::kErrorFileNotFound);
  // A key opened for reading refuses changes, as on Windows.
  EXPECT_EQ(os::RegSetValueEx(k, "DLLsOnly", os::kRegDword, &v, 4), os::kErrorAccessDenied);

  // Enumeration in insertion order; names with a tab, '%' or '=' survive.
  char name[64];
  uint32_t nameSize = sizeof name;
  // Index 1 is the second value written, after UninstallDir at index 0. The data pointers may be
  // null when just name and type are wanted.
  ASSERT_EQ(os::RegEnumValue(k, 1, name, &nameSize, &type, nullptr, nullptr), 0u);
  EXPECT_STREQ(name, "DLLsOnly");
  // The name length is also input and output, so the full buffer size is restored. Two values
  // exist, so index 2 is the first one past the end.
  nameSize = sizeof name;
  EXPECT_EQ(os::RegEnumValue(k, 2, name, &nameSize, nullptr, nullptr, nullptr), os::kErrorNoMoreItems);
  os::RegCloseKey(k);
  // In the path, the doubled backslash is a separator followed by the letter t, while the value
  // name holds a real tab. The read below uses other letter case for both.
  EXPECT_EQ(os::RegSetString(os::kHkeyCurrentUser, "Software\\t%=\\.x/y", "a\tb%=", 0, "v"), 0u);
  std::string s;
  EXPECT_EQ(os::RegGetString(os::kHkeyCurrentUser, "SOFTWARE\\T%=\\.X/Y", "A\tB%=", 0, &s), 0u);
  EXPECT_EQ(s, "v");
}

// Shows that the two views are two paths into one store: under HKLM, the plain path in the 32-bit
// view lands in the Wow6432Node branch. The plain path in the 64-bit view must stay empty, or the
// two would be mixed up.
TEST(Registry, ThirtyTwoBitViewIsWow6432Node) {
  // Written through the 64-bit view's explicit Wow6432Node path...
  ASSERT_EQ(os::RegSetDword(os::kHkeyLocalMachine,
                            "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\olk.gige",
                            "DLLsOnly", os::kKeyWow64_64Key, 1),
            0u);
  // ...and read by the 32-bit view's plain path.
  uint32_t v = 0;
  EXPECT_EQ(os::RegGetDword(os::kHkeyLocalMachine, kUninstall, "DLLsOnly", os::kKeyWow64_32Key, &v), 0u);
  EXPECT_EQ(v, 1u);
  EXPECT_EQ(os::RegGetDword(os::kHkeyLocalMachine, kUninstall, "DLLsOnly", os::kKeyWow64_64Key, &v),
            os::kErrorFileNotFound);
  // The process's own view follows its width.
  EXPECT_EQ(os::RegGetDword(os::kHkeyLocalMachine, kUninstall, "DLLsOnly", 0, &v),
            sizeof(void*) == 4 ? 0u : os::kErrorFileNotFound);
  // HKCU is one view.
  ASSERT_EQ(os::RegSetDword(os::kHkeyCurrentUser, kUninstall, "DLLsOnly", os::kKeyWow64_64Key, 0), 0u);
  // Written through one view and read through the other. The stored 0 differs from the 1 read
  // earlier, so a read that left v alone would be noticed.
  EXPECT_EQ(os::RegGetDword(os::kHkeyCurrentUser, kUninstall, "DLLsOnly", os::kKeyWow64_32Key, &v), 0u);
  EXPECT_EQ(v, 0u);
}

// Covers subkey order, buffer limits and the difference between deleting one key and deleting a
// tree, while a handle to the parent stays open throughout.
TEST(Registry, DeleteKeysAndEnumerate) {
  const char* parent = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  for (const char* entry : {"olk.gige", "Morlund.gige"})
    ASSERT_EQ(os::RegSetString(os::kHkeyCurrentUser, (std::string(parent) + "\\" + entry).c_str(),
                               "UninstallString", 0, "x"),
              0u);
  os::RegKey k = 0;
  ASSERT_EQ(os::RegOpenKeyEx(os::kHkeyCurrentUser, parent, os::kKeyRead, &k), 0u);
  char name[64];
  uint32_t n = sizeof name;
  // The entries were created in the opposite order, so index 0 giving Morlund.gige shows sorting
  // by name: m comes before o.
  ASSERT_EQ(os::RegEnumKeyEx(k, 0, name, &n), 0u);
  EXPECT_STREQ(name, "Morlund.gige");  // by name, without regard to case
  // The returned length leaves out the terminating null: 7 letters plus ".gige" make 12.
  EXPECT_EQ(n, 12u);
  // Three bytes cannot hold the 8 characters of olk.gige, so the call reports more data instead of
  // a cut name.
  n = 3;
  EXPECT_EQ(os::RegEnumKeyEx(k, 1, name, &n), os::kErrorMoreData);
  n = sizeof name;
  EXPECT_EQ(os::RegEnumKeyEx(k, 2, name, &n), os::kErrorNoMoreItems);

  // A single-key delete refuses a key that still has subkeys. The tree delete below removes the
  // whole branch, including the remaining olk.gige.
  EXPECT_EQ(os::RegDeleteKeyEx(os::kHkeyCurrentUser, "Software\\Microsoft", 0), os::kErrorAccessDenied);
  EXPECT_EQ(os::RegDeleteKeyEx(os::kHkeyCurrentUser, (std::string(parent) + "\\MORLUND.GIGE").c_str(), 0), 0u);
  EXPECT_EQ(os::RegDeleteTree(os::kHkeyCurrentUser, "Software\\Microsoft\\Windows"), 0u);
  // The open key below the deleted tree reports that.
  n = sizeof name;
  EXPECT_EQ(os::RegEnumKeyEx(k, 0, name, &n), os::kErrorKeyDeleted);
  os::RegCloseKey(k);
  EXPECT_EQ(os::RegOpenKeyEx(os::kHkeyCurrentUser, parent, os::kKeyRead, &k), os::kErrorFileNotFound);
  // An arbitrary number that no open call returned must be rejected as a handle.
  EXPECT_EQ(os::RegCloseKey(0x7777770), os::kErrorInvalidHandle);
}

// Both helper runs must return 0 before this process reads, so the values found here were stored
// by other processes and not kept in local memory.
TEST(Registry, ValueWrittenByOneProcessIsReadByAnother) {
  ASSERT_EQ(ostest::RunHelper({"reg-set-string", "HKCU", kUninstall, "UninstallDir", "/opt/olk/gige"}), 0u);
  ASSERT_EQ(ostest::RunHelper({"reg-set-dword", "HKLM",
                               "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\olk.gige",
                               "DLLsOnly", "1"}),
            0u);
  std::string dir;
  EXPECT_EQ(os::RegGetString(os::kHkeyCurrentUser, kUninstall, "UninstallDir", 0, &dir), 0u);
  EXPECT_EQ(dir, "/opt/olk/gige");
  uint32_t v = 0;
  // The helper stored this under the explicit Wow6432Node path, so the plain path finds it with
  // the 32-bit flag.
  EXPECT_EQ(os::RegGetDword(os::kHkeyLocalMachine, kUninstall, "DLLsOnly", os::kKeyWow64_32Key, &v), 0u);
  EXPECT_EQ(v, 1u);
  // The files live under this run's machine-state root.
  EXPECT_EQ(os::SystemRoot(), std::string(std::getenv("OLK_SYSTEM_ROOT")));
}

}  // namespace
