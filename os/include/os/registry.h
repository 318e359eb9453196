// The registry: keys and values under HKEY_LOCAL_MACHINE and
// HKEY_CURRENT_USER with the Win32 calling conventions.
//
// Every function returns a Windows error number (0 = success) as the Win32
// registry functions do; names compare without regard to case. On POSIX the
// registry is kept as files under the machine-state root ("registry/..."),
// shared by every process of that root.
//
// Views: a 32-bit process sees HKLM\SOFTWARE\X as HKLM\SOFTWARE\Wow6432Node\X,
// as on 64-bit Windows; kKeyWow64_64Key and kKeyWow64_32Key choose the view
// explicitly. HKCU is not redirected.
#pragma once

#include <cstdint>
#include <string>

#include "os/export.h"

namespace os {

using RegKey = uintptr_t;
constexpr RegKey kHkeyClassesRoot = 0x80000000u;
constexpr RegKey kHkeyCurrentUser = 0x80000001u;
constexpr RegKey kHkeyLocalMachine = 0x80000002u;
constexpr RegKey kHkeyUsers = 0x80000003u;

// Value types.
constexpr uint32_t kRegNone = 0;
constexpr uint32_t kRegSz = 1;
constexpr uint32_t kRegExpandSz = 2;
constexpr uint32_t kRegBinary = 3;
constexpr uint32_t kRegDword = 4;
constexpr uint32_t kRegMultiSz = 7;
constexpr uint32_t kRegQword = 11;

// Access rights and view flags.
constexpr uint32_t kKeyQueryValue = 0x0001;
constexpr uint32_t kKeySetValue = 0x0002;
constexpr uint32_t kKeyCreateSubKey = 0x0004;
constexpr uint32_t kKeyEnumerateSubKeys = 0x0008;
constexpr uint32_t kKeyRead = 0x20019;
constexpr uint32_t kKeyWrite = 0x20006;
constexpr uint32_t kKeyAllAccess = 0xF003F;
constexpr uint32_t kKeyWow64_64Key = 0x0100;
constexpr uint32_t kKeyWow64_32Key = 0x0200;

// Results besides the common ones of kernel.h.
constexpr uint32_t kErrorMoreData = 234;
constexpr uint32_t kErrorNoMoreItems = 259;
constexpr uint32_t kErrorKeyDeleted = 1018;

// Key handles stay valid until RegCloseKey. A subKey of null or "" opens the
// key itself again. Keys are separated by '\'.
OS_API uint32_t RegOpenKeyEx(RegKey key, const char* subKey, uint32_t access, RegKey* result);
// Opens or creates the key and the keys above it; *created (may be null)
// tells whether it was new.
OS_API uint32_t RegCreateKeyEx(RegKey key, const char* subKey, uint32_t access, RegKey* result,
                               bool* created = nullptr);
OS_API uint32_t RegCloseKey(RegKey key);

// Reads a value (name null or "" = the default value). With data null only
// type and size are returned; a buffer smaller than the value gives
// kErrorMoreData and the needed size. REG_SZ data is stored and returned as
// written by the setter (normally with its terminating zero).
OS_API uint32_t RegQueryValueEx(RegKey key, const char* name, uint32_t* type, void* data,
                                uint32_t* size);
OS_API uint32_t RegSetValueEx(RegKey key, const char* name, uint32_t type, const void* data,
                              uint32_t size);
OS_API uint32_t RegDeleteValue(RegKey key, const char* name);

// Deletes a key that has no sub-keys (kErrorAccessDenied otherwise), or a
// whole tree. access carries the view flags only.
OS_API uint32_t RegDeleteKeyEx(RegKey key, const char* subKey, uint32_t access);
OS_API uint32_t RegDeleteTree(RegKey key, const char* subKey);

// Enumeration by index (0, 1, ... until kErrorNoMoreItems). nameSize is the
// buffer size in; characters written (without the zero) out.
OS_API uint32_t RegEnumKeyEx(RegKey key, uint32_t index, char* name, uint32_t* nameSize);
OS_API uint32_t RegEnumValue(RegKey key, uint32_t index, char* name, uint32_t* nameSize,
                             uint32_t* type, void* data, uint32_t* dataSize);

// Conveniences over the calls above for REG_SZ and REG_DWORD values of a key
// path (view flags in access).
OS_API uint32_t RegGetString(RegKey root, const char* subKey, const char* name, uint32_t access,
                             std::string* value);
OS_API uint32_t RegGetDword(RegKey root, const char* subKey, const char* name, uint32_t access,
                            uint32_t* value);
OS_API uint32_t RegSetString(RegKey root, const char* subKey, const char* name, uint32_t access,
                             const char* value);
OS_API uint32_t RegSetDword(RegKey root, const char* subKey, const char* name, uint32_t access,
                            uint32_t value);

}  // namespace os
