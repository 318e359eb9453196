// The registry on Win32: the system's own. A test (OLK_SYSTEM_ROOT set)
// gets a machine of its own: its predefined keys are keys below
// HKCU\Software\OLK Test Machines\<root>, and the 32-bit view of
// HKLM\SOFTWARE is emulated there as Windows does it for the real one.
#include "os/registry.h"
#include "os/system.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "internal.h"

namespace os {

using namespace detail;

namespace {

// Maps a portable registry interface onto the Win32 one, redirecting predefined keys to a private
// tree when a system root is set. Calls taking a key go through Resolve, which turns the key and
// sub-key into a real handle, a path and view flags; RegCloseKey only checks for a predefined key.
// The handles of the private tree are opened on first use and shared by all threads under a lock.
// The string and DWORD helpers at the end open or create a key, do their work and close it again.
constexpr const char* kTestMachines = "Software\\OLK Test Machines";

struct RootRow {
  RegKey key;
  HKEY system;
  const char* testName;
};
const RootRow kRoots[] = {
    {kHkeyClassesRoot, HKEY_CLASSES_ROOT, "HKCR"},
    {kHkeyCurrentUser, HKEY_CURRENT_USER, "HKCU"},
    {kHkeyLocalMachine, HKEY_LOCAL_MACHINE, "HKLM"},
    {kHkeyUsers, HKEY_USERS, "HKU"},
};

// Null means that the key is not predefined but a handle from an earlier open or create; Resolve
// and RegCloseKey branch on this.
const RootRow* RootOf(RegKey key) {
  for (const auto& r : kRoots)
    if (r.key == key) return &r;
  return nullptr;
}

// Keys of a test machine, opened once per process.
struct TestRoots {
  std::mutex lock;
  std::map<RegKey, HKEY> keys;  // guarded by lock
};
// The table is allocated once and not freed, so it stays usable while static objects are being
// destroyed at exit.
TestRoots& Tests() {
  static auto* t = new TestRoots;
  return *t;
}

// The lock is held across the creation, so two threads cannot both open the same root and lose one
// handle. A failed creation is not cached; the next call tries again.
uint32_t TestRootKey(const RootRow& row, HKEY* out) {
  TestRoots& t = Tests();
  std::lock_guard<std::mutex> g(t.lock);
  if (auto it = t.keys.find(row.key); it != t.keys.end()) {
    *out = it->second;
    return 0;
  }
  // A backslash separates registry keys, so the root path must lose its own to stay one key name:
  // C:\t\m1 becomes C:/t/m1, and HKLM then lies at Software\OLK Test Machines\C:/t/m1\HKLM.
  std::string machine = SystemRoot();
  for (auto& c : machine)
    if (c == '\\') c = '/';
  std::string path = std::string(kTestMachines) + "\\" + machine + "\\" + row.testName;
  HKEY k = nullptr;
  LSTATUS rc = ::RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0,
                                 KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &k, nullptr);
  if (rc != ERROR_SUCCESS) return static_cast<uint32_t>(rc);
  t.keys[row.key] = k;
  *out = k;
  return 0;
}

bool IEquals(const std::string& a, const char* b) { return _stricmp(a.c_str(), b) == 0; }

// A predefined key with a sub-key path, as the system (or the test machine)
// sees it: the key to open below and the path.
struct Target {
  HKEY key = nullptr;
  std::string path;
  uint32_t viewFlags = 0;  // passed on to the system
};

// Three cases: an opened handle passes through with the caller's view flags, a predefined key
// without a test root maps to the system's, and one with a test root maps to the cached test key.
// Returns 0 or a Win32 error code; a zero key is an invalid handle.
uint32_t Resolve(RegKey key, const char* subKey, uint32_t access, Target* t) {
  t->path = subKey ? subKey : "";
  const RootRow* row = RootOf(key);
  if (!row) {
    t->key = reinterpret_cast<HKEY>(key);
    t->viewFlags = access & (kKeyWow64_32Key | kKeyWow64_64Key);
    return key ? 0 : kErrorInvalidHandle;
  }
  if (SystemRoot().empty()) {
    t->key = row->system;
    t->viewFlags = access & (kKeyWow64_32Key | kKeyWow64_64Key);
    return 0;
  }
  if (uint32_t rc = TestRootKey(*row, &t->key)) return rc;
  // Both widths see one tree, and the system redirects nothing inside it
  // (Wine would, below any key with a Wow6432Node child).
  t->viewFlags = kKeyWow64_64Key;
  // The 32-bit view of HKLM\SOFTWARE\X is HKLM\SOFTWARE\Wow6432Node\X.
  bool view32 = (access & kKeyWow64_32Key) || (sizeof(void*) == 4 && !(access & kKeyWow64_64Key));
  // A 32-bit view is either asked for or, in a 32-bit process, the default unless the 64-bit view
  // is requested.
  if (row->key == kHkeyLocalMachine && view32) {
    std::string& p = t->path;
    // For SOFTWARE\Acme\App, first is 8 and head is SOFTWARE, giving
    // SOFTWARE\Wow6432Node\Acme\App. Plain SOFTWARE has no backslash and stays as it is.
    size_t first = p.find('\\');
    std::string head = p.substr(0, first);
    if (first != std::string::npos && IEquals(head, "SOFTWARE")) {
      size_t second = p.find('\\', first + 1);
      std::string next = p.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
      // A path that already names Wow6432Node is kept, or the node would be inserted twice.
      if (!IEquals(next, "Wow6432Node")) p = head + "\\Wow6432Node" + p.substr(first);
    }
  }
  return 0;
}

RegKey Out(HKEY k) { return reinterpret_cast<RegKey>(k); }
HKEY In(RegKey k) { return reinterpret_cast<HKEY>(k); }
const char* ValueName(const char* name) { return name ? name : ""; }

}  // namespace

uint32_t RegOpenKeyEx(RegKey key, const char* subKey, uint32_t access, RegKey* result) {
  if (!result) return kErrorInvalidParameter;
  Target t;
  if (uint32_t rc = Resolve(key, subKey, access, &t)) return rc;
  HKEY k = nullptr;
  // The caller's view bits are replaced by those from Resolve. For a test key, a 32-bit request
  // has already been worked into the path, and leaving its flag in would combine it with the
  // forced 64-bit one.
  REGSAM sam = (access & ~(kKeyWow64_32Key | kKeyWow64_64Key)) | t.viewFlags;
  LSTATUS rc = ::RegOpenKeyExA(t.key, t.path.c_str(), 0, sam, &k);
  if (rc == ERROR_SUCCESS) *result = Out(k);
  return static_cast<uint32_t>(rc);
}

uint32_t RegCreateKeyEx(RegKey key, const char* subKey, uint32_t access, RegKey* result, bool* created) {
  if (!result) return kErrorInvalidParameter;
  Target t;
  if (uint32_t rc = Resolve(key, subKey, access, &t)) return rc;
  HKEY k = nullptr;
  DWORD disposition = 0;
  REGSAM sam = (access & ~(kKeyWow64_32Key | kKeyWow64_64Key)) | t.viewFlags;
  LSTATUS rc = ::RegCreateKeyExA(t.key, t.path.c_str(), 0, nullptr, 0, sam, nullptr, &k, &disposition);
  if (rc == ERROR_SUCCESS) {
    *result = Out(k);
    // The disposition tells a new key from one that existed and was merely opened.
    if (created) *created = disposition == REG_CREATED_NEW_KEY;
  }
  return static_cast<uint32_t>(rc);
}

uint32_t RegCloseKey(RegKey key) {
  if (RootOf(key)) return 0;  // predefined keys stay open
  return static_cast<uint32_t>(::RegCloseKey(In(key)));
}

namespace {
// Calls on a key's own values: a predefined key stands for its system or
// test-machine key.
uint32_t ValueKey(RegKey key, HKEY* out) {
  // With no sub-key the path stays empty, so the resolved handle is itself the key whose values
  // are meant. The view flags are dropped because nothing gets opened here.
  Target t;
  if (uint32_t rc = Resolve(key, nullptr, 0, &t)) return rc;
  *out = t.key;
  return 0;
}
}  // namespace

uint32_t RegQueryValueEx(RegKey key, const char* name, uint32_t* type, void* data, uint32_t* size) {
  HKEY k;
  if (uint32_t rc = ValueKey(key, &k)) return rc;
  DWORD t = 0;
  DWORD n = size ? *size : 0;
  LSTATUS rc = ::RegQueryValueExA(k, ValueName(name), nullptr, &t, static_cast<BYTE*>(data), size ? &n : nullptr);
  if (type && (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA)) *type = t;
  // The size is also passed back on ERROR_MORE_DATA, so the caller learns how large a buffer to
  // bring. Other errors leave both outputs untouched.
  if (size && (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA)) *size = n;
  return static_cast<uint32_t>(rc);
}

uint32_t RegSetValueEx(RegKey key, const char* name, uint32_t type, const void* data, uint32_t size) {
  HKEY k;
  if (uint32_t rc = ValueKey(key, &k)) return rc;
  return static_cast<uint32_t>(
      ::RegSetValueExA(k, ValueName(name), 0, type, static_cast<const BYTE*>(data), size));
}

uint32_t RegDeleteValue(RegKey key, const char* name) {
  HKEY k;
  if (uint32_t rc = ValueKey(key, &k)) return rc;
  return static_cast<uint32_t>(::RegDeleteValueA(k, ValueName(name)));
}

uint32_t RegDeleteKeyEx(RegKey key, const char* subKey, uint32_t access) {
  // An empty sub-key would name the key itself, so it is refused before anything is resolved.
  if (!subKey || !*subKey) return kErrorInvalidParameter;
  Target t;
  if (uint32_t rc = Resolve(key, subKey, access, &t)) return rc;
  // The system call takes only a view flag as access, so the other bits in access have no effect.
  // It fails for a key that still has sub-keys; RegDeleteTree handles those.
  return static_cast<uint32_t>(::RegDeleteKeyExA(t.key, t.path.c_str(), t.viewFlags, 0));
}

uint32_t RegDeleteTree(RegKey key, const char* subKey) {
  Target t;
  if (uint32_t rc = Resolve(key, subKey, 0, &t)) return rc;
  // Without a sub-key, the sub-keys and values go but the key itself remains.
  if (t.path.empty()) return static_cast<uint32_t>(::RegDeleteTreeA(t.key, nullptr));
  // The key itself goes too, as RegDeleteTree does with a sub-key.
  return static_cast<uint32_t>(::RegDeleteTreeA(t.key, t.path.c_str()));
}

uint32_t RegEnumKeyEx(RegKey key, uint32_t index, char* name, uint32_t* nameSize) {
  if (!name || !nameSize) return kErrorInvalidParameter;
  HKEY k;
  if (uint32_t rc = ValueKey(key, &k)) return rc;
  // On input the size counts the terminating null, on success it does not: a buffer of 256 that
  // receives "Acme" comes back as 4. With any error *nameSize keeps the caller's number.
  DWORD n = *nameSize;
  LSTATUS rc = ::RegEnumKeyExA(k, index, name, &n, nullptr, nullptr, nullptr, nullptr);
  if (rc == ERROR_SUCCESS) *nameSize = n;
  return static_cast<uint32_t>(rc);
}

uint32_t RegEnumValue(RegKey key, uint32_t index, char* name, uint32_t* nameSize, uint32_t* type, void* data,
                      uint32_t* dataSize) {
  if (!name || !nameSize) return kErrorInvalidParameter;
  HKEY k;
  if (uint32_t rc = ValueKey(key, &k)) return rc;
  DWORD n = *nameSize, t = 0, d = dataSize ? *dataSize : 0;
  LSTATUS rc = ::RegEnumValueA(k, index, name, &n, nullptr, &t, static_cast<BYTE*>(data), dataSize ? &d : nullptr);
  // Unlike RegEnumKeyEx, this passes the sizes on for ERROR_MORE_DATA too.
  if (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA) {
    *nameSize = n;
    if (type) *type = t;
    if (dataSize) *dataSize = d;
  }
  return static_cast<uint32_t>(rc);
}

// ------------------------------------------------------------ conveniences

uint32_t RegGetString(RegKey root, const char* subKey, const char* name, uint32_t access, std::string* value) {
  if (!value) return kErrorInvalidParameter;
  RegKey k = 0;
  if (uint32_t rc = RegOpenKeyEx(root, subKey, kKeyQueryValue | (access & (kKeyWow64_32Key | kKeyWow64_64Key)), &k))
    return rc;
  uint32_t type = 0, size = 0;
  // The first query, without a buffer, yields type and size; the second fetches the data. If the
  // value grows in between, the second returns ERROR_MORE_DATA and the caller gets that error.
  uint32_t rc = RegQueryValueEx(k, name, &type, nullptr, &size);
  // Stored strings need not end in a null. The extra zeroed byte also keeps the buffer non-empty
  // for a value of size 0, and strnlen cuts at the first null: "abc" stored as 4 bytes gives 3
  // characters.
  std::vector<char> buf(size + 1, 0);
  // Expandable strings are accepted but returned with their %variables% unexpanded.
  if (rc == 0 && type != kRegSz && type != kRegExpandSz) rc = kErrorInvalidParameter;
  if (rc == 0) rc = RegQueryValueEx(k, name, &type, buf.data(), &size);
  RegCloseKey(k);
  if (rc != 0) return rc;
  *value = std::string(buf.data(), strnlen(buf.data(), size));
  return 0;
}

uint32_t RegGetDword(RegKey root, const char* subKey, const char* name, uint32_t access, uint32_t* value) {
  if (!value) return kErrorInvalidParameter;
  RegKey k = 0;
  if (uint32_t rc = RegOpenKeyEx(root, subKey, kKeyQueryValue | (access & (kKeyWow64_32Key | kKeyWow64_64Key)), &k))
    return rc;
  uint32_t type = 0, v = 0, size = sizeof v;
  // A value longer than four bytes already fails here with ERROR_MORE_DATA; a shorter one or
  // another type is rejected by the check below.
  uint32_t rc = RegQueryValueEx(k, name, &type, &v, &size);
  RegCloseKey(k);
  if (rc != 0) return rc;
  if (type != kRegDword || size != sizeof v) return kErrorInvalidParameter;
  *value = v;
  return 0;
}

uint32_t RegSetString(RegKey root, const char* subKey, const char* name, uint32_t access, const char* value) {
  if (!value) return kErrorInvalidParameter;
  RegKey k = 0;
  if (uint32_t rc = RegCreateKeyEx(root, subKey, kKeySetValue | (access & (kKeyWow64_32Key | kKeyWow64_64Key)), &k))
    return rc;
  // The length includes the terminating null, as REG_SZ data should: "abc" is written as 4 bytes,
  // an empty string as 1.
  uint32_t rc = RegSetValueEx(k, name, kRegSz, value, static_cast<uint32_t>(std::strlen(value) + 1));
  RegCloseKey(k);
  return rc;
}

uint32_t RegSetDword(RegKey root, const char* subKey, const char* name, uint32_t access, uint32_t value) {
  RegKey k = 0;
  // Creating rather than opening means that a missing key path is made on the way.
  if (uint32_t rc = RegCreateKeyEx(root, subKey, kKeySetValue | (access & (kKeyWow64_32Key | kKeyWow64_64Key)), &k))
    return rc;
  uint32_t rc = RegSetValueEx(k, name, kRegDword, &value, sizeof value);
  RegCloseKey(k);
  return rc;
}

}  // namespace os
