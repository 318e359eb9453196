// Libraries: load by name, symbols by name and ordinal, version information,
// and the load and unload hooks that stand for DLL process attach and detach.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "os/export.h"
#include "os/kernel.h"

namespace os {

// Loads "NAME.dll" (mapped to this platform's file of that name) or a path.
// A bare name is looked for beside the running program and this platform's
// library folders; "%s%s.dll" paths name the file directly.
OS_API Handle LoadLibrary(const char* name);
OS_API void* GetProcAddress(Handle module, const char* name);
OS_API void* GetProcAddressByOrdinal(Handle module, uint16_t ordinal);
OS_API bool FreeLibrary(Handle module);

// Path of the module (library or program) that holds the given address, and
// its folder (path less the last component).
OS_API std::string ModulePathOf(const void* address);
OS_API std::string ModuleFolderOf(const void* address);
// Path of the file of a module that LoadLibrary returned; "" for no module.
OS_API std::string ModulePath(Handle module);

struct ModuleVersion {
  uint16_t major, minor, build, revision;  // file version a.b.c.d
  char buildDate[32];                      // "Dec 21 2026"
};
// Version information of the module holding address, or of a file.
OS_API bool GetModuleVersion(const void* address, ModuleVersion* version);
OS_API bool GetFileVersion(const char* path, ModuleVersion* version);
// The product version text of a file, read without loading it: on Windows
// the version resource's "ProductVersion" string of its first translation
// ("0.0.0.0" when the resource has none); elsewhere the version of the
// module-information section as "a.b.c.d". False when the file has no
// version information (no file, no resource, no translation list).
OS_API bool GetProductVersionText(const char* path, std::string* text);

// The libraries that a library file needs, as its import table names them:
// the module names of the PE import directory, or the DT_NEEDED entries of an
// ELF dynamic section (both forms are read on both platforms). Every offset
// and name is checked against the file's bounds. False when the file cannot
// be read, is empty, is neither form, or has no import table.
OS_API bool ReadNeededLibraries(const char* path, std::vector<std::string>* names);
// The same for a file's bytes in memory.
OS_API bool ParseNeededLibraries(const uint8_t* data, size_t size, std::vector<std::string>* names);
// Whether a library named as an import table names it ("olkos.dll",
// "libc.so.6") can be loaded, looked for in folder first and then by the
// platform's search; it is unloaded again at once.
OS_API bool NeededLibraryLoads(const char* name, const char* folder);

// Keeps the shared library that holds address loaded until the process ends,
// for libraries whose process-wide state (threads' data, global locks) must
// outlive the unload of the library that uses them. A library linked into the
// module that holds self is left alone. False when nothing was pinned.
OS_API bool PinLibraryOf(const void* address, const void* self);

// Platform file name of a library name: "NAME.dll" -> "NAME.so" on ELF.
OS_API std::string LibraryFileName(const char* name);

// For a detach hook: true when the library goes away because the process ends
// (other threads may still be running and must not be waited for), false when
// it is unloaded by FreeLibrary.
OS_API bool ProcessIsExiting();

enum class ModuleEvent { ProcessAttach, ProcessDetach };

}  // namespace os

// The platform's standard calling convention of exported functions: __stdcall
// in 32-bit Windows, the default elsewhere.
#if defined(_WIN32) && !defined(_WIN64)
#define OS_STDCALL __stdcall
#else
#define OS_STDCALL
#endif

// Declares the library's entry point, called at load (ProcessAttach) and at
// unload or process exit (ProcessDetach). On Windows it is the real DllMain.
#if defined(_WIN32)
#define OS_LIBRARY_ENTRY(fn)                                                            \
  extern "C" int __stdcall DllMain(void*, unsigned long reason, void*) {                \
    if (reason == 1) fn(::os::ModuleEvent::ProcessAttach);                              \
    if (reason == 0) fn(::os::ModuleEvent::ProcessDetach);                              \
    return 1;                                                                           \
  }
#else
#define OS_LIBRARY_ENTRY(fn)                                                            \
  __attribute__((constructor(200))) static void os_library_attach_() {                  \
    fn(::os::ModuleEvent::ProcessAttach);                                               \
  }                                                                                     \
  __attribute__((destructor(200))) static void os_library_detach_() {                   \
    fn(::os::ModuleEvent::ProcessDetach);                                               \
  }
#endif
