// The registry as files under the machine-state root:
//   registry/HKEY_LOCAL_MACHINE/SOFTWARE/.../<key>/
// one folder per key (names encoded so that any key name is a file name),
// the key's values in its file "=values" ('=' never occurs in an encoded
// key name), one line per value: name, type, data in hexadecimal. Every
// operation holds the registry's lock file (flock: shared for reading,
// exclusive for changes), so processes of one root see whole changes only.
#include "os/registry.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "internal.h"
#include "os/file_replace.h"
#include "os/kernel.h"
#include "os/system.h"

namespace os {

namespace {

using detail::SameName;

// Keeps registry keys as folders and their values as text, and serves the registry calls from
// them. A call turns a handle and a path into a folder, through Resolve for keys or ValueFolder
// for values, then lists folders or reads and rewrites the value file. Handles hold only a folder
// path and access bits, and nothing is cached, so each call sees what other processes wrote. The
// lock lasts for one call, not for a sequence of them. It must not be taken twice by one thread:
// each RegistryLock opens the lock file anew, so a nested exclusive one would wait for itself.
constexpr const char* kValuesFile = "=values";

// Ties a predefined key constant to its folder. These keys have no entry in the handle table.
struct RootRow {
  RegKey key;
  const char* folder;
};
constexpr RootRow kRoots[] = {
    {kHkeyClassesRoot, "HKEY_CLASSES_ROOT"},
    {kHkeyCurrentUser, "HKEY_CURRENT_USER"},
    {kHkeyLocalMachine, "HKEY_LOCAL_MACHINE"},
    {kHkeyUsers, "HKEY_USERS"},
};

// Null means that key is not a predefined root; KeyFolder and RegCloseKey tell the two kinds of
// key apart this way.
const char* RootFolder(RegKey key) {
  for (const RootRow& r : kRoots)
    if (r.key == key) return r.folder;
  return nullptr;
}

std::string RegistryFolder() { return SystemRoot() + "/registry"; }

// Key names as file names: '/', '%', '=', control characters and a leading
// '.' are written as %XX.
std::string Encode(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    // '%' is encoded so that Decode stays unambiguous. The leading '.' matters because SubKeys
    // skips such names: ".a/b" becomes "%2Ea%2Fb".
    if (c < 0x20 || c == '/' || c == '%' || c == '=' || c == 0x7F || (i == 0 && c == '.')) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Reverses Encode and the value names of WriteValues. A '%' without two characters after it, or
// without a hexadecimal digit next, is kept as it stands.
std::string Decode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      unsigned v = 0;
      if (std::sscanf(text.c_str() + i + 1, "%2x", &v) == 1) {
        out += static_cast<char>(v);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Holds the registry lock of the root for one operation.
class RegistryLock {
 public:
  // Blocks until the lock is granted.
  explicit RegistryLock(bool exclusive) {
    std::string folder = RegistryFolder();
    detail::MakeDirectories(folder);
    // Opening the file for each lock gives each holder its own flock, so threads of one process
    // exclude each other just as processes do.
    fd_ = ::open((folder + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ >= 0)
      while (flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
      }
  }
  ~RegistryLock() {
    // Closing the descriptor releases the lock.
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  RegistryLock(const RegistryLock&) = delete;
  RegistryLock& operator=(const RegistryLock&) = delete;

 private:
  int fd_ = -1;
};

struct Value {
  std::string name;
  uint32_t type = kRegNone;
  std::string data;
};

// Reads the values in file order, which is also the order RegEnumValue reports. A missing file
// gives an empty list, as for a key without values.
std::vector<Value> ReadValues(const std::string& dir) {
  std::vector<Value> values;
  std::ifstream in(dir + "/" + kValuesFile);
  std::string line;
  while (std::getline(in, line)) {
    size_t t1 = line.find('\t');
    // Without a first tab the second position becomes npos too, so one test drops lines that lack
    // either.
    size_t t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
    if (t2 == std::string::npos) continue;
    Value v;
    v.name = Decode(line.substr(0, t1));
    v.type = static_cast<uint32_t>(std::strtoul(line.c_str() + t1 + 1, nullptr, 10));
    const std::string hex = line.substr(t2 + 1);
    // Two digits make one byte: "01000000" gives four bytes, the first of them 1. An odd digit at
    // the end is ignored.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
      unsigned b = 0;
      std::sscanf(hex.c_str() + i, "%2x", &b);
      v.data += static_cast<char>(b);
    }
    values.push_back(std::move(v));
  }
  return values;
}

// Rewrites the whole file from the list. The caller must hold the exclusive lock from reading the
// values until here, or a change made in between is lost.
uint32_t WriteValues(const std::string& dir, const std::vector<Value>& values) {
  std::string text;
  for (const Value& v : values) {
    // Tabs and line ends of value names are encoded like the rest.
    std::string name;
    for (char c : v.name) {
      if (c == '\t' || c == '\n' || c == '\r' || c == '%') {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
        name += buf;
      } else {
        name += c;
      }
    }
    text += name + "\t" + std::to_string(v.type) + "\t";
    // The unsigned loop variable keeps bytes from 0x80 up at two digits; a negative char would be
    // widened and print as ffffff80.
    for (unsigned char b : v.data) {
      char buf[3];
      std::snprintf(buf, sizeof buf, "%02x", b);
      text += buf;
    }
    text += "\n";
  }
  std::string file = dir + "/" + kValuesFile;
  // A key without values has no file. One that was already missing counts as success.
  if (values.empty()) {
    if (::unlink(file.c_str()) == 0 || errno == ENOENT) return kErrorSuccess;
    return detail::ErrorFromErrno(errno);
  }
  return ReplaceFileContents(file.c_str(), text.data(), text.size()) ? kErrorSuccess : GetLastError();
}

// Sub-key folders of dir: (decoded name, folder name), in name order.
std::vector<std::pair<std::string, std::string>> SubKeys(const std::string& dir) {
  std::vector<std::pair<std::string, std::string>> keys;
  DIR* d = ::opendir(dir.c_str());
  // A folder that cannot be opened looks like a key without sub-keys.
  if (!d) return keys;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    // The leading '.' covers "." and ".." as well; Encode makes sure that no key name starts with
    // one.
    if (n.empty() || n[0] == '.' || n == kValuesFile) continue;
    struct stat st {};
    if (::stat((dir + "/" + n).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    keys.emplace_back(Decode(n), n);
  }
  ::closedir(d);
  // readdir promises no order, so sorting is what lets RegEnumKeyEx find the same key under the
  // same index from call to call while the keys do not change.
  std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
    return strcasecmp(a.first.c_str(), b.first.c_str()) < 0;
  });
  return keys;
}

// A null name means the empty name, which is the key's default value. Returns end() when there is
// no match.
std::vector<Value>::iterator FindValue(std::vector<Value>& values, const char* name) {
  const std::string n = name ? name : "";
  return std::find_if(values.begin(), values.end(), [&](const Value& v) { return SameName(v.name, n); });
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An opened key in the common handle table. It has no wait word and refuses to be acquired, as a
// key is nothing to wait for. It does not pin the folder, which can be deleted while the handle is
// open, so users check that it still exists.
class KeyObject : public detail::KObject {
 public:
  detail::WaitWord* Word() override { return nullptr; }
  detail::Acquire TryAcquire(bool) override { return detail::Acquire::No; }
  const char* Kind() const override { return "regkey"; }
  std::string dir;  // the key's folder
  // The rights asked for on opening, view flags included; ValueFolder checks them.
  uint32_t access = 0;
};

// The folder of a key handle (a root or an opened key); empty when invalid.
std::string KeyFolder(RegKey key, bool* isRoot, uint32_t* access) {
  *isRoot = false;
  if (const char* root = RootFolder(key)) {
    *isRoot = true;
    if (access) *access = kKeyAllAccess;
    return RegistryFolder() + "/" + root;
  }
  auto k = detail::LookupAs<KeyObject>(key);
  // The empty string is the sign of an invalid handle; callers test for it before they use the
  // path.
  if (!k) return std::string();
  if (access) *access = k->access;
  return k->dir;
}

// Empty parts are dropped, so leading, doubled and trailing backslashes do no harm. A null or
// empty path gives no parts, and Resolve then ends at the base key itself.
std::vector<std::string> SplitPath(const char* subKey) {
  std::vector<std::string> parts;
  if (!subKey) return parts;
  std::string cur;
  for (const char* p = subKey;; ++p) {
    // The closing zero counts as a separator, so that the last part is stored too.
    if (*p == '\\' || *p == 0) {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
      if (*p == 0) break;
    } else {
      cur += *p;
    }
  }
  return parts;
}

// The 32-bit view of HKLM\SOFTWARE is its Wow6432Node.
void ApplyView(RegKey base, uint32_t access, std::vector<std::string>* parts) {
  if (base != kHkeyLocalMachine) return;
  // The 32-bit flag wins if both are set. With neither, the pointer size of this build decides.
  bool view32 = (access & kKeyWow64_32Key) != 0 ||
                (!(access & kKeyWow64_64Key) && sizeof(void*) == 4);
  if (!view32 || parts->empty() || !SameName((*parts)[0], "SOFTWARE")) return;
  // A path that already names the node is left alone, so the node is not inserted twice.
  if (parts->size() >= 2 && SameName((*parts)[1], "Wow6432Node")) return;
  // SOFTWARE\Demo becomes SOFTWARE\Wow6432Node\Demo, and SOFTWARE alone becomes
  // SOFTWARE\Wow6432Node.
  parts->insert(parts->begin() + 1, "Wow6432Node");
}

// Walks from base along subKey; with create, makes missing keys.
uint32_t Resolve(RegKey base, const char* subKey, uint32_t access, bool create, std::string* dir,
                 bool* created) {
  bool isRoot = false;
  std::string cur = KeyFolder(base, &isRoot, nullptr);
  if (cur.empty()) return kErrorInvalidHandle;
  // A root is exempt because its folder may not have been made yet.
  if (!isRoot && !IsDirectory(cur)) return kErrorKeyDeleted;
  std::vector<std::string> parts = SplitPath(subKey);
  // The view applies only to paths that start at a root; an opened key already points into the
  // view it was opened with.
  if (isRoot) ApplyView(base, access, &parts);
  if (created) *created = false;
  for (const std::string& part : parts) {
    if (part.size() > 255) return kErrorInvalidParameter;
    std::string found;
    // The folder is found by listing and comparing names, because key names ignore case while file
    // names here may not. The spelling used at creation is kept.
    for (const auto& [name, folder] : SubKeys(cur))
      if (SameName(name, part)) found = folder;
    if (found.empty()) {
      if (!create) return kErrorFileNotFound;
      found = Encode(part);
      if (::mkdir((cur + "/" + found).c_str(), 0777) != 0 && errno != EEXIST) {
        // The first key under a root finds no root folder to go into, so that is made and mkdir
        // tried again. Only the first step can need this, which is why isRoot is cleared below.
        if (isRoot && errno == ENOENT && detail::MakeDirectories(cur)) {
          if (::mkdir((cur + "/" + found).c_str(), 0777) != 0 && errno != EEXIST)
            return detail::ErrorFromErrno(errno);
        } else {
          return detail::ErrorFromErrno(errno);
        }
      }
      // Set when any key on the path was missing, not only the last one.
      if (created) *created = true;
    }
    cur += "/" + found;
    isRoot = false;
  }
  *dir = cur;
  return kErrorSuccess;
}

uint32_t OpenOrCreate(RegKey key, const char* subKey, uint32_t access, RegKey* result, bool create,
                      bool* created) {
  if (!result) return kErrorInvalidParameter;
  *result = 0;
  std::string dir;
  uint32_t rc;
  {
    // Opening only reads and shares the lock; creating takes it exclusively, so that two processes
    // do not make the same key in two spellings.
    RegistryLock lock(create);
    rc = Resolve(key, subKey, access, create, &dir, created);
  }
  if (rc != kErrorSuccess) return rc;
  auto k = std::make_shared<KeyObject>();
  k->dir = dir;
  k->access = access;
  *result = detail::AddHandle(k);
  return kErrorSuccess;
}

// The key's folder for a value operation; checks the handle and that the key
// still exists.
uint32_t ValueFolder(RegKey key, uint32_t need, std::string* dir) {
  // need is the right the operation requires; 0 skips the check.
  bool isRoot = false;
  uint32_t access = 0;
  *dir = KeyFolder(key, &isRoot, &access);
  if (dir->empty()) return kErrorInvalidHandle;
  // A handle opened only to query gets kErrorAccessDenied when it sets a value. One opened with no
  // rights besides view flags is not held to the check.
  if (need && !(access & need) && (access & ~(kKeyWow64_32Key | kKeyWow64_64Key)) != 0)
    return kErrorAccessDenied;
  if (isRoot) {
    // Roots always exist for the caller, so the folder is made on first use.
    detail::MakeDirectories(*dir);
    return kErrorSuccess;
  }
  return IsDirectory(*dir) ? kErrorSuccess : kErrorKeyDeleted;
}

bool RemoveTree(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  // A tree that is already gone counts as removed.
  if (!d) return errno == ENOENT;
  bool ok = true;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    // Only these two are skipped; the value file and other dot files must go as well, or rmdir
    // fails. After a failure the loop carries on: the removal stands before "&& ok", so it runs
    // whatever ok holds.
    if (n == "." || n == "..") continue;
    std::string p = dir + "/" + n;
    if (IsDirectory(p))
      ok = RemoveTree(p) && ok;
    else
      ok = ::unlink(p.c_str()) == 0 && ok;
  }
  ::closedir(d);
  return ::rmdir(dir.c_str()) == 0 && ok;
}

// Copies a name into a caller's buffer of *size characters (with the zero).
uint32_t PutName(const std::string& name, char* buffer, uint32_t* size) {
  if (!size) return kErrorInvalidParameter;
  // The needed size includes the zero, but the size returned on success does not. "Port" asks for
  // 5 and then reports 4.
  if (!buffer || *size < name.size() + 1) {
    *size = static_cast<uint32_t>(name.size() + 1);
    return kErrorMoreData;
  }
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *size = static_cast<uint32_t>(name.size());
  return kErrorSuccess;
}

// Unlike PutName, a null buffer is a valid question for the size and succeeds. Without size as
// well, only the type is returned.
uint32_t PutData(const Value& v, uint32_t* type, void* data, uint32_t* size) {
  if (type) *type = v.type;
  if (!size) return data ? kErrorInvalidParameter : kErrorSuccess;
  uint32_t need = static_cast<uint32_t>(v.data.size());
  // Nothing is copied when the buffer is too small; size tells how much is needed.
  if (data && *size < need) {
    *size = need;
    return kErrorMoreData;
  }
  if (data) std::memcpy(data, v.data.data(), need);
  *size = need;
  return kErrorSuccess;
}

}  // namespace

uint32_t RegOpenKeyEx(RegKey key, const char* subKey, uint32_t access, RegKey* result) {
  return OpenOrCreate(key, subKey, access, result, false, nullptr);
}

uint32_t RegCreateKeyEx(RegKey key, const char* subKey, uint32_t access, RegKey* result,
                        bool* created) {
  return OpenOrCreate(key, subKey, access, result, true, created);
}

uint32_t RegCloseKey(RegKey key) {
  // Predefined keys are never opened, so closing one does nothing and succeeds.
  if (RootFolder(key)) return kErrorSuccess;
  // Refuses handles of other kinds, so that this call cannot close an event, for instance.
  if (!detail::LookupAs<KeyObject>(key)) return kErrorInvalidHandle;
  detail::RemoveHandle(key);
  return kErrorSuccess;
}

namespace {
// Runs fn(folder, values) on the key's values under the registry lock
// (exclusive when it changes them).
template <class Fn>
uint32_t WithValues(RegKey key, bool change, uint32_t need, Fn fn) {
  std::string dir;
  // Taken before the key is checked, so that no other process can delete it between the check and
  // fn. fn must store its changes with WriteValues itself, and must not call the public registry
  // functions, which would lock again.
  RegistryLock lock(change);
  uint32_t rc = ValueFolder(key, need, &dir);
  if (rc != kErrorSuccess) return rc;
  std::vector<Value> values = ReadValues(dir);
  return fn(dir, values);
}
}  // namespace

uint32_t RegQueryValueEx(RegKey key, const char* name, uint32_t* type, void* data, uint32_t* size) {
  return WithValues(key, false, kKeyQueryValue, [&](const std::string&, std::vector<Value>& values) {
    auto it = FindValue(values, name);
    // A missing value gives the same code as a missing key on opening.
    return it == values.end() ? kErrorFileNotFound : PutData(*it, type, data, size);
  });
}

uint32_t RegSetValueEx(RegKey key, const char* name, uint32_t type, const void* data, uint32_t size) {
  // Null data is allowed for an empty value.
  if (size && !data) return kErrorInvalidParameter;
  return WithValues(key, true, kKeySetValue, [&](const std::string& dir, std::vector<Value>& values) {
    auto it = FindValue(values, name);
    // New values go to the end. An existing one is changed in place and keeps its position and the
    // spelling of its name.
    if (it == values.end()) it = values.insert(values.end(), Value{name ? name : "", type, std::string()});
    it->type = type;
    it->data.assign(static_cast<const char*>(data), size);
    return WriteValues(dir, values);
  });
}

uint32_t RegDeleteValue(RegKey key, const char* name) {
  return WithValues(key, true, kKeySetValue, [&](const std::string& dir, std::vector<Value>& values) {
    auto it = FindValue(values, name);
    if (it == values.end()) return kErrorFileNotFound;
    // Later values move down by one index, so a caller that deletes while it enumerates has to
    // allow for that.
    values.erase(it);
    return WriteValues(dir, values);
  });
}

uint32_t RegDeleteKeyEx(RegKey key, const char* subKey, uint32_t access) {
  // The key behind the handle itself cannot be deleted here; a path below it is required.
  if (!subKey || !*subKey) return kErrorInvalidParameter;
  std::string dir;
  RegistryLock lock(true);
  uint32_t rc = Resolve(key, subKey, access, false, &dir, nullptr);
  if (rc != kErrorSuccess) return rc;
  // Only a key without sub-keys is deleted; RegDeleteTree is the call for whole branches. The
  // value file goes first because rmdir needs an empty folder.
  if (!SubKeys(dir).empty()) return kErrorAccessDenied;
  ::unlink((dir + "/" + kValuesFile).c_str());
  return ::rmdir(dir.c_str()) == 0 ? kErrorSuccess : detail::ErrorFromErrno(errno);
}

uint32_t RegDeleteTree(RegKey key, const char* subKey) {
  std::string dir;
  RegistryLock lock(true);
  // Access 0 carries no view flag, so a path from HKEY_LOCAL_MACHINE follows the default view of
  // this build.
  uint32_t rc = Resolve(key, subKey, 0, false, &dir, nullptr);
  if (rc != kErrorSuccess) return rc;
  if (subKey && *subKey) return RemoveTree(dir) ? kErrorSuccess : kErrorAccessDenied;
  // Without a sub-key the key stays; its values and sub-keys go.
  for (const auto& [name, folder] : SubKeys(dir))
    if (!RemoveTree(dir + "/" + folder)) return kErrorAccessDenied;
  ::unlink((dir + "/" + kValuesFile).c_str());
  return kErrorSuccess;
}

uint32_t RegEnumKeyEx(RegKey key, uint32_t index, char* name, uint32_t* nameSize) {
  std::string dir;
  RegistryLock lock(false);
  uint32_t rc = ValueFolder(key, 0, &dir);
  if (rc != kErrorSuccess) return rc;
  auto keys = SubKeys(dir);
  // The list is read anew for each call, so keys added or removed during an enumeration shift the
  // indexes.
  if (index >= keys.size()) return kErrorNoMoreItems;
  return PutName(keys[index].first, name, nameSize);
}

uint32_t RegEnumValue(RegKey key, uint32_t index, char* name, uint32_t* nameSize, uint32_t* type,
                      void* data, uint32_t* dataSize) {
  return WithValues(key, false, 0, [&](const std::string&, std::vector<Value>& values) {
    if (index >= values.size()) return kErrorNoMoreItems;
    // The name comes first: if its buffer is too small, type and data stay untouched.
    uint32_t rc = PutName(values[index].name, name, nameSize);
    return rc != kErrorSuccess ? rc : PutData(values[index], type, data, dataSize);
  });
}

// ----------------------------------------------------------- conveniences

namespace {
// Runs fn on the key root\subKey opened (or created) with access.
template <class Fn>
uint32_t WithKey(RegKey root, const char* subKey, uint32_t access, bool create, Fn fn) {
  RegKey k = 0;
  uint32_t rc = create ? RegCreateKeyEx(root, subKey, access, &k) : RegOpenKeyEx(root, subKey, access, &k);
  if (rc != kErrorSuccess) return rc;
  // The key is closed whatever fn returns, so fn must not keep the handle.
  rc = fn(k);
  RegCloseKey(k);
  return rc;
}
}  // namespace

uint32_t RegGetString(RegKey root, const char* subKey, const char* name, uint32_t access,
                      std::string* value) {
  if (!value) return kErrorInvalidParameter;
  return WithKey(root, subKey, kKeyRead | access, false, [&](RegKey k) {
    uint32_t type = 0, size = 0;
    // The first query gets type and size, the second the data. The lock is not held between them:
    // if the value has grown meanwhile, the second fails with kErrorMoreData.
    uint32_t rc = RegQueryValueEx(k, name, &type, nullptr, &size);
    if (rc != kErrorSuccess) return rc;
    if (type != kRegSz && type != kRegExpandSz) return kErrorInvalidParameter;
    std::string data(size, '\0');
    rc = RegQueryValueEx(k, name, &type, data.data(), &size);
    if (rc != kErrorSuccess) return rc;
    // Cuts at the first zero, so a stored "abc" of four bytes gives three characters. Text stored
    // without a zero is taken whole.
    data.resize(strnlen(data.c_str(), size));
    *value = data;
    return kErrorSuccess;
  });
}

uint32_t RegGetDword(RegKey root, const char* subKey, const char* name, uint32_t access,
                     uint32_t* value) {
  if (!value) return kErrorInvalidParameter;
  return WithKey(root, subKey, kKeyRead | access, false, [&](RegKey k) {
    uint32_t type = 0, v = 0, size = sizeof v;
    // Data longer than four bytes already fails here with kErrorMoreData; shorter data is caught
    // by the size test below.
    uint32_t rc = RegQueryValueEx(k, name, &type, &v, &size);
    if (rc != kErrorSuccess) return rc;
    if (type != kRegDword || size != sizeof v) return kErrorInvalidParameter;
    *value = v;
    return kErrorSuccess;
  });
}

uint32_t RegSetString(RegKey root, const char* subKey, const char* name, uint32_t access,
                      const char* value) {
  if (!value) return kErrorInvalidParameter;
  return WithKey(root, subKey, kKeyWrite | access, true, [&](RegKey k) {
    // The closing zero is stored too: "abc" is written as 61626300.
    return RegSetValueEx(k, name, kRegSz, value, static_cast<uint32_t>(std::strlen(value) + 1));
  });
}

uint32_t RegSetDword(RegKey root, const char* subKey, const char* name, uint32_t access,
                     uint32_t value) {
  return WithKey(root, subKey, kKeyWrite | access, true,
                 [&](RegKey k) { return RegSetValueEx(k, name, kRegDword, &value, sizeof value); });
}

}  // namespace os
