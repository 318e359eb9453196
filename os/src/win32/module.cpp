// Libraries on Win32: LoadLibrary and GetProcAddress (by name and by the
// ordinals of the .def list), version data from the version resource.
#include "os/module.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "internal.h"

namespace os {
namespace detail {
namespace {

// Set while this thread unloads a module through FreeLibrary: the only way the
// system unloads a library before the process ends.
thread_local int t_freeing = 0;

// Loads and unloads libraries, finds their functions and files, and reads their version resources.
// A bare name is tried beside the program and beside this module before the system's search; a
// name with a folder goes to the loader directly. Unloading through FreeLibrary marks the thread,
// and ProcessIsExiting uses that mark to tell an unload from the end of the process. Addresses
// inside a module serve to find the module, its path and its version.
bool EndsWithDll(const std::string& s) {
  return s.size() >= 4 && _stricmp(s.c_str() + s.size() - 4, ".dll") == 0;
}

std::string FolderOf(const std::string& path) {
  auto p = path.find_last_of("\\/");
  // "C:\bin\a.dll" gives "C:\bin"; a bare file name gives ".".
  return p == std::string::npos ? std::string(".") : path.substr(0, p);
}

HMODULE M(Handle h) { return reinterpret_cast<HMODULE>(h); }

}  // namespace
}  // namespace detail

using namespace detail;

// "plugins/foo" becomes "plugins\foo.dll" and "foo.1" becomes "foo.1.dll", while "foo.DLL" stays,
// as the ending is compared without case.
std::string LibraryFileName(const char* name) {
  std::string n = name ? name : "";
  for (auto& c : n)
    if (c == '/') c = '\\';
  if (!n.empty() && !EndsWithDll(n)) n += ".dll";
  return n;
}

Handle LoadLibrary(const char* name) {
  if (!name || !*name) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string file = LibraryFileName(name);
  if (file.find('\\') != std::string::npos) {
    // A path: its own folder is searched for the libraries it needs.
    return FromH(::LoadLibraryExA(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  }
  std::vector<std::string> candidates;
  char exe[MAX_PATH * 4];
  // The program's folder comes first, so a copy there wins over one beside this module.
  if (GetModuleFileNameOfProcess(exe, sizeof exe)) candidates.push_back(FolderOf(exe) + "\\" + file);
  // The function's own address identifies the module that contains this code.
  candidates.push_back(ModuleFolderOf(reinterpret_cast<const void*>(&LoadLibrary)) + "\\" + file);
  for (const auto& c : candidates) {
    if (::GetFileAttributesA(c.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    // A file that exists but does not load is passed over for the next candidate.
    if (HMODULE h = ::LoadLibraryExA(c.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)) return FromH(h);
  }
  return FromH(::LoadLibraryA(file.c_str()));  // the system's own search
}

void* GetProcAddress(Handle module, const char* name) {
  if (!module || !name) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return reinterpret_cast<void*>(::GetProcAddress(M(module), name));
}

void* GetProcAddressByOrdinal(Handle module, uint16_t ordinal) {
  if (!module) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Ordinal 0 would turn into a null name in the call below.
  if (ordinal == 0) {
    ::SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<void*>(::GetProcAddress(M(module), MAKEINTRESOURCEA(ordinal)));
}

bool FreeLibrary(Handle module) {
  if (!module) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // The library's exit code runs inside the system call on this thread and sees the count above
  // zero. It is a count because that code may free further libraries, and the inner call must not
  // clear the outer mark.
  ++t_freeing;
  bool ok = ::FreeLibrary(M(module)) != 0;
  --t_freeing;
  return ok;
}

std::string ModulePathOf(const void* address) {
  HMODULE h = nullptr;
  // The reference count is left alone, so nothing has to be freed, but the handle is good only
  // while the module stays loaded.
  if (!::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(address), &h))
    return std::string();
  std::vector<char> buf(MAX_PATH);
  for (;;) {
    DWORD n = ::GetModuleFileNameA(h, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return std::string();
    // A result that fills the buffer was cut off, so the buffer doubles from 260 to 520 and onward
    // until the path fits.
    if (n < buf.size()) return std::string(buf.data(), n);
    buf.resize(buf.size() * 2);
  }
}

// Keeps the library containing address loaded until the process ends. It returns false without
// pinning when both addresses lie in the same library or either lies in none.
bool PinLibraryOf(const void* address, const void* self) {
  const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
  HMODULE of = nullptr, own = nullptr;
  if (!::GetModuleHandleExA(flags, static_cast<LPCSTR>(address), &of) ||
      !::GetModuleHandleExA(flags, static_cast<LPCSTR>(self), &own) || of == own)
    return false;
  // The earlier calls only looked; this one pins, so later FreeLibrary calls no longer unload the
  // library.
  return ::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                              static_cast<LPCSTR>(address), &of) != 0;
}

std::string ModuleFolderOf(const void* address) {
  std::string p = ModulePathOf(address);
  return p.empty() ? p : FolderOf(p);
}

std::string ModulePath(Handle module) {
  char path[MAX_PATH * 4];
  // A null module would mean the program itself to the system, so it is answered with an empty
  // path here.
  const DWORD n = module ? ::GetModuleFileNameA(M(module), path, sizeof path) : 0;
  return n > 0 && n < sizeof path ? std::string(path, n) : std::string();
}

bool GetFileVersion(const char* path, ModuleVersion* version) {
  if (!path || !version) return false;
  DWORD ignored = 0;
  DWORD size = ::GetFileVersionInfoSizeA(path, &ignored);
  if (size == 0) return false;
  std::vector<char> data(size);
  if (!::GetFileVersionInfoA(path, 0, size, data.data())) return false;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  if (!::VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &len) || len < sizeof *fixed)
    return false;
  // Filled locally and copied out at the end, so a failure leaves *version untouched. A missing
  // build date stays empty.
  ModuleVersion v{};
  // Each 32-bit half packs two numbers: 0x00020005 is major 2, minor 5.
  v.major = HIWORD(fixed->dwFileVersionMS);
  v.minor = LOWORD(fixed->dwFileVersionMS);
  v.build = HIWORD(fixed->dwFileVersionLS);
  v.revision = LOWORD(fixed->dwFileVersionLS);
  // The build date is a string of the resource's first language.
  struct Translation {
    WORD language, codePage;
  }* tr = nullptr;
  if (::VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&tr), &len) &&
      len >= sizeof *tr) {
    char key[64];
    // Language 0x0409 with code page 0x04b0 gives the key part "040904b0".
    std::snprintf(key, sizeof key, "\\StringFileInfo\\%04x%04x\\BuildDate", tr->language, tr->codePage);
    char* date = nullptr;
    if (::VerQueryValueA(data.data(), key, reinterpret_cast<void**>(&date), &len) && date)
      std::snprintf(v.buildDate, sizeof v.buildDate, "%.*s", static_cast<int>(len), date);
  }
  *version = v;
  return true;
}

// Really loads the library, with everything it depends on and its start-up code, and lets it go
// again. True therefore means more than that the file exists.
bool NeededLibraryLoads(const char* name, const char* folder) {
  if (!name || !*name) return false;
  HMODULE h = nullptr;
  if (folder && *folder) {
    // A copy in the folder is tried first; if it is missing or fails to load, the system's search
    // decides.
    const std::string inFolder = std::string(folder) + "\\" + name;
    if (::GetFileAttributesA(inFolder.c_str()) != INVALID_FILE_ATTRIBUTES)
      h = ::LoadLibraryExA(inFolder.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  }
  if (!h) h = ::LoadLibraryA(name);  // the system's own search
  if (!h) return false;
  ::FreeLibrary(h);
  return true;
}

bool GetProductVersionText(const char* path, std::string* text) {
  if (!path || !text) return false;
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeA(path, &ignored);
  if (size == 0) return false;
  std::vector<char> data(size);
  if (!::GetFileVersionInfoA(path, 0, size, data.data())) return false;
  struct Translation {
    WORD language, codePage;
  }* tr = nullptr;
  UINT len = 0;
  if (!::VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&tr), &len) ||
      len < sizeof *tr)
    return false;
  char key[64];
  std::snprintf(key, sizeof key, "\\StringFileInfo\\%04x%04x\\ProductVersion", tr->language, tr->codePage);
  char* version = nullptr;
  // The length is a limit that may include the terminator, so strnlen finds the real end.
  if (::VerQueryValueA(data.data(), key, reinterpret_cast<void**>(&version), &len) && version)
    *text = std::string(version, strnlen(version, len));
  else
    *text = "0.0.0.0";
  return true;
}

bool GetModuleVersion(const void* address, ModuleVersion* version) {
  std::string p = ModulePathOf(address);
  return !p.empty() && GetFileVersion(p.c_str(), version);
}

bool ProcessIsExiting() {
  using ShutdownFn = BOOLEAN(WINAPI*)();
  // Looked up once. If the system lacks the function, the thread's mark alone decides.
  static const auto shutdown = reinterpret_cast<ShutdownFn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "RtlDllShutdownInProgress")));
  // Code running outside FreeLibrary on this thread also gets true, so the answer means something
  // only in a library's exit code.
  return (shutdown && shutdown()) || t_freeing == 0;
}

}  // namespace os
