// Libraries on ELF: dlopen by Windows-style name, ordinals and version from
// the module-information section that the build writes into each deliverable.
#include "os/module.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "internal.h"

namespace os {
namespace detail {
namespace {

// Set once by OnExit and not cleared anywhere here. It is atomic because ProcessIsExiting may read
// it on another thread while the exit handlers run.
std::atomic<bool> g_exiting{false};
// Set while this thread unloads a module through FreeLibrary: the only way the
// system unloads a library before the process ends.
thread_local int t_freeing = 0;

// What ReadModInfo could parse. The fields may be partly filled while valid is still false, so
// callers check valid before they use the rest.
struct ModInfo {
  bool valid = false;
  std::string name;
  ModuleVersion version{};
  std::map<uint16_t, std::string> ordinals;
};

// Reads the "olk_modinfo" section of an ELF file of this build's width.
ModInfo ReadModInfo(const std::string& path) {
  // Every early return hands back this object with valid still false, so a missing file, a foreign
  // format and an absent section all look the same to the caller.
  ModInfo info;
  std::ifstream f(path, std::ios::binary);
  if (!f) return info;
  std::vector<char> file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
  using Ehdr = Elf64_Ehdr;
  using Shdr = Elf64_Shdr;
  const unsigned char cls = ELFCLASS64;
#else
  using Ehdr = Elf32_Ehdr;
  using Shdr = Elf32_Shdr;
  const unsigned char cls = ELFCLASS32;
#endif
  if (file.size() < sizeof(Ehdr)) return info;
  Ehdr eh;
  std::memcpy(&eh, file.data(), sizeof eh);
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != cls) return info;
  // The entry size must match Shdr, since sh() steps through the table in units of sizeof(Shdr).
  // The index of the name table must also lie inside the section table.
  if (eh.e_shentsize != sizeof(Shdr) || eh.e_shstrndx >= eh.e_shnum) return info;
  if (eh.e_shoff + static_cast<uint64_t>(eh.e_shnum) * sizeof(Shdr) > file.size()) return info;
  auto sh = [&](size_t i) {
    Shdr s;
    // Copied out instead of cast in place, because the offset in the file need not be aligned for
    // Shdr.
    std::memcpy(&s, file.data() + eh.e_shoff + i * sizeof(Shdr), sizeof s);
    return s;
  };
  Shdr strtab = sh(eh.e_shstrndx);
  if (strtab.sh_offset + strtab.sh_size > file.size()) return info;
  std::string text;
  for (size_t i = 0; i < eh.e_shnum; ++i) {
    Shdr s = sh(i);
    if (s.sh_name >= strtab.sh_size) continue;
    const char* nm = file.data() + strtab.sh_offset + s.sh_name;
    // The compare is limited to the bytes left in the name table, so a name without a terminator
    // does not lead past its end.
    if (std::strncmp(nm, "olk_modinfo", strtab.sh_size - s.sh_name) != 0) continue;
    if (s.sh_offset + s.sh_size > file.size()) return info;
    text.assign(file.data() + s.sh_offset, s.sh_size);
    break;
  }
  // rfind with position 0 tests the start of the text alone. The marker line itself then matches
  // no branch in the loop below and is passed over.
  if (text.rfind("OLKMODINFO\n", 0) != 0) return info;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("name ", 0) == 0) {
      info.name = line.substr(5);
    } else if (line.rfind("version ", 0) == 0) {
      unsigned a = 0, b = 0, c = 0, d = 0;
      std::sscanf(line.c_str() + 8, "%u.%u.%u.%u", &a, &b, &c, &d);
      info.version.major = static_cast<uint16_t>(a);
      info.version.minor = static_cast<uint16_t>(b);
      info.version.build = static_cast<uint16_t>(c);
      info.version.revision = static_cast<uint16_t>(d);
    } else if (line.rfind("built ", 0) == 0) {
      std::snprintf(info.version.buildDate, sizeof info.version.buildDate, "%s", line.c_str() + 6);
    } else if (!line.empty() && line[0] == '@') {
      unsigned ord = 0;
      char name[256] = {0};
      // A line "@12 Foo" maps ordinal 12 to Foo. The width 255 leaves room for the terminator in
      // name. Ordinals above 65535 are dropped instead of being cut to 16 bits, and a repeated
      // ordinal keeps its last name.
      if (std::sscanf(line.c_str() + 1, "%u %255s", &ord, name) == 2 && ord <= 0xFFFF)
        info.ordinals[static_cast<uint16_t>(ord)] = name;
    } else if (line == "END") {
      // Set at the closing line alone, so a section that was cut short does not count as valid.
      info.valid = true;
      break;
    }
  }
  return info;
}

// Owns one dlopen reference, which the destructor gives back when the last shared pointer to the
// object goes. A module is not something to wait on: Word gives null and TryAcquire answers No.
class ModuleObject : public KObject {
 public:
  WaitWord* Word() override { return nullptr; }
  Acquire TryAcquire(bool) override { return Acquire::No; }
  const char* Kind() const override { return "module"; }
  ~ModuleObject() override {
    if (dl) dlclose(dl);
  }
  void* dl = nullptr;
  std::string path;
  // Guards info, which is filled at the first lookup by ordinal. Lookups by name do not pay for
  // reading the whole file.
  std::once_flag infoOnce;
  ModInfo info;
};

bool EndsWithDll(const std::string& s) {
  if (s.size() < 4) return false;
  std::string e = s.substr(s.size() - 4);
  // tolower is undefined for negative values other than EOF, hence the cast through unsigned char.
  for (auto& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e == ".dll";
}

// "/a/b.so" gives "/a" and a bare name gives ".". For "/b.so" the result is empty, which still
// works when a caller appends "/" and a file name.
std::string FolderOf(const std::string& path) {
  auto p = path.find_last_of('/');
  return p == std::string::npos ? std::string(".") : path.substr(0, p);
}

std::string ExeFolder() {
  char buf[4096];
  if (!GetModuleFileNameOfProcess(buf, sizeof buf)) return ".";
  return FolderOf(buf);
}

}  // namespace
}  // namespace detail

using namespace detail;

// "sub\Foo.DLL" becomes "sub/Foo.so": the suffix is matched in any case, but the rest keeps its
// case, which matters on Linux. Any other suffix stays, so "foo.bin" becomes "foo.bin.so". Null
// gives ".so".
std::string LibraryFileName(const char* name) {
  std::string n = name ? name : "";
  for (auto& c : n)
    if (c == '\\') c = '/';
  if (EndsWithDll(n)) n.resize(n.size() - 4);
  return n + ".so";
}

Handle LoadLibrary(const char* name) {
  if (!name || !*name) {
    SetLastError(kErrorInvalidParameter);
    return 0;
  }
  std::string file = LibraryFileName(name);
  std::vector<std::string> candidates;
  // A name with a folder is tried as it stands. A bare name is looked for beside the executable,
  // then beside the binary that holds this function, then by the loader, and the first that opens
  // wins.
  if (file.find('/') != std::string::npos) {
    candidates.push_back(file);
  } else {
    candidates.push_back(ExeFolder() + "/" + file);
    candidates.push_back(ModuleFolderOf(reinterpret_cast<const void*>(&LoadLibrary)) + "/" + file);
    candidates.push_back(file);  // the dynamic loader's own search
  }
  for (const auto& c : candidates) {
    // RTLD_NOW makes an unresolved function fail the load here instead of at its first call. A
    // candidate that exists but cannot be loaded is passed over like a missing one.
    void* dl = dlopen(c.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) continue;
    auto m = std::make_shared<ModuleObject>();
    m->dl = dl;
    link_map* lm = nullptr;
    // The loader's own name for the file, not the candidate: after a bare-name search it tells
    // where the library was found, and ReadModInfo needs that path to open it.
    if (dlinfo(dl, RTLD_DI_LINKMAP, &lm) == 0 && lm && lm->l_name) m->path = lm->l_name;
    // Each successful call makes its own object with its own dlopen reference, so loading a
    // library twice takes two FreeLibrary calls to undo.
    return AddHandle(m);
  }
  SetLastError(126);  // ERROR_MOD_NOT_FOUND
  return 0;
}

void* GetProcAddress(Handle module, const char* name) {
  auto m = LookupAs<ModuleObject>(module);
  if (!m || !name) {
    SetLastError(kErrorInvalidHandle);
    return nullptr;
  }
  void* p = dlsym(m->dl, name);
  if (!p) SetLastError(127);  // ERROR_PROC_NOT_FOUND
  return p;
}

void* GetProcAddressByOrdinal(Handle module, uint16_t ordinal) {
  auto m = LookupAs<ModuleObject>(module);
  if (!m) {
    SetLastError(kErrorInvalidHandle);
    return nullptr;
  }
  // Concurrent first callers wait here until one of them has read the file. After that info is not
  // changed, so the lookup below needs no lock.
  std::call_once(m->infoOnce, [&] { m->info = ReadModInfo(m->path); });
  auto it = m->info.ordinals.find(ordinal);
  if (!m->info.valid || it == m->info.ordinals.end()) {
    SetLastError(127);
    return nullptr;
  }
  return GetProcAddress(module, it->second.c_str());
}

bool FreeLibrary(Handle module) {
  if (!LookupAs<ModuleObject>(module)) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  // Removing the handle may drop the last reference and run dlclose, and with it the library's
  // static destructors, on this thread. They must find the count above zero. A count, not a flag,
  // lets such a destructor free another library.
  ++t_freeing;
  bool ok = RemoveHandle(module);
  --t_freeing;
  return ok;
}

// Empty when the address belongs to no loaded object.
std::string ModulePathOf(const void* address) {
  Dl_info di{};
  if (!dladdr(address, &di) || !di.dli_fname) return std::string();
  std::string p = di.dli_fname;
  if (p.empty() || p.find('/') == std::string::npos) {
    // The main program reports its name as given; take the real path.
    char buf[4096];
    if (GetModuleFileNameOfProcess(buf, sizeof buf)) p = buf;
  }
  return p;
}

std::string ModuleFolderOf(const void* address) { return FolderOf(ModulePathOf(address)); }

std::string ModulePath(Handle module) {
  auto m = LookupAs<ModuleObject>(module);
  return m ? m->path : std::string();
}

bool PinLibraryOf(const void* address, const void* self) {
  Dl_info of{}, own{};
  if (!dladdr(address, &of) || !of.dli_fname || !dladdr(self, &own)) return false;
  // Equal base addresses mean that both pointers lie in the same loaded object, so there is no
  // other library to pin.
  if (of.dli_fbase == own.dli_fbase) return false;
  // A further reference that is never dropped, and no unmapping at the last.
  return dlopen(of.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

// Tests by really loading the library and closing it again, so its initialisers run. The name is
// used as given, without the conversion of LibraryFileName.
bool NeededLibraryLoads(const char* name, const char* folder) {
  if (!name || !*name) return false;
  std::vector<std::string> candidates;
  if (folder && *folder) candidates.push_back(std::string(folder) + "/" + name);
  candidates.push_back(name);  // the dynamic loader's own search
  for (const auto& c : candidates) {
    if (void* dl = dlopen(c.c_str(), RTLD_LAZY | RTLD_LOCAL)) {
      dlclose(dl);
      return true;
    }
  }
  return false;
}

// Leaves *version untouched on failure.
bool GetFileVersion(const char* path, ModuleVersion* version) {
  if (!path || !version) return false;
  ModInfo info = ReadModInfo(path);
  if (!info.valid) return false;
  *version = info.version;
  return true;
}

bool GetProductVersionText(const char* path, std::string* text) {
  ModuleVersion v{};
  if (!text || !GetFileVersion(path, &v)) return false;
  *text = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.build) + "." +
          std::to_string(v.revision);
  return true;
}

bool GetModuleVersion(const void* address, ModuleVersion* version) {
  std::string p = ModulePathOf(address);
  return !p.empty() && GetFileVersion(p.c_str(), version);
}

// False needs two things: the exit hook has not run and this thread is inside FreeLibrary. Outside
// an unload the answer is true, so it tells something only to code that runs while a library is
// being unloaded.
bool ProcessIsExiting() { return g_exiting.load() || t_freeing == 0; }

namespace {
void OnExit() {
  // Stored before the segments are released, so that code reached from there already sees the
  // process as exiting.
  g_exiting.store(true);
  ReleaseSegmentsAtExit();
}
// Registered when this binary is loaded. Handlers run in reverse order of registration, so those
// registered later run before OnExit.
__attribute__((constructor)) void RegisterExitHook() { std::atexit(OnExit); }
}  // namespace

}  // namespace os
