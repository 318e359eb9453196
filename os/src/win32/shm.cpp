// Named mappings on Win32: the system's own pagefile-backed sections, whose
// lifetime is Windows' (the last handle or view closes them). A library's
// shared data section is normally a shared PE section (OS_SHARED_SECTION);
// AttachSharedSection gives the same from a named mapping.
#include "os/shm.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "internal.h"

namespace os {

using namespace detail;

Handle CreateFileMapping(const char* name, uint32_t size, Created* created) {
  if (size == 0) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const bool named = name && *name;
  std::string n = named ? KernelObjectName(name) : std::string();
  HANDLE h = ::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size,
                                  named ? n.c_str() : nullptr);
  if (!h) return 0;
  if (::GetLastError() != ERROR_ALREADY_EXISTS) {
    if (created) *created = Created::New;
    return FromH(h);
  }
  // Windows hands out an existing mapping whatever size was asked for; a
  // caller that needs more than it holds must not get it.
  void* view = ::MapViewOfFile(h, FILE_MAP_READ, 0, 0, 0);
  MEMORY_BASIC_INFORMATION mbi{};
  bool bigEnough = view && ::VirtualQuery(view, &mbi, sizeof mbi) == sizeof mbi && mbi.RegionSize >= size;
  if (view) ::UnmapViewOfFile(view);
  if (!bigEnough) {
    ::CloseHandle(h);
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (created) *created = Created::Existing;
  ::SetLastError(ERROR_ALREADY_EXISTS);
  return FromH(h);
}

Handle OpenFileMapping(const char* name) {
  if (!name || !*name) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string n = KernelObjectName(name);
  return FromH(::OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, n.c_str()));
}

namespace {
// Windows drops an object's name with its last handle, even while views of
// it remain. A view holds a handle of its own here, so that a named mapping
// stays openable while any process holds a handle or a view, on every
// platform alike.
struct ViewTable {
  std::mutex lock;
  std::multimap<const void*, HANDLE> handles;
};
ViewTable& Views() {
  static auto* t = new ViewTable;
  return *t;
}
}  // namespace

void* MapViewOfFile(Handle mapping) {
  HANDLE own = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), H(mapping), ::GetCurrentProcess(), &own, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
    return nullptr;
  void* view = ::MapViewOfFile(H(mapping), FILE_MAP_ALL_ACCESS, 0, 0, 0);
  if (!view) {
    DWORD e = ::GetLastError();
    ::CloseHandle(own);
    ::SetLastError(e);
    return nullptr;
  }
  ViewTable& t = Views();
  std::lock_guard<std::mutex> g(t.lock);
  t.handles.emplace(view, own);
  return view;
}

bool UnmapViewOfFile(const void* view) {
  if (!view || !::UnmapViewOfFile(view)) return false;
  HANDLE own = nullptr;
  {
    ViewTable& t = Views();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.handles.find(view);
    if (it != t.handles.end()) {
      own = it->second;
      t.handles.erase(it);
    }
  }
  if (own) ::CloseHandle(own);
  return true;
}

namespace {
// Mapping handles of attached sections, by view (closed on detach).
struct SectionTable {
  std::mutex lock;
  std::map<const void*, HANDLE> mappings;
};
SectionTable& Sections() {
  static auto* t = new SectionTable;
  return *t;
}
}  // namespace

void* AttachSharedSection(const char* libraryName, size_t size, const void* initial) {
  if (!libraryName || size == 0 || size > 0xFFFFFFFFu) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string base = std::string("section.") + libraryName + (sizeof(void*) == 8 ? ".64" : ".32");
  // The creator fills the section before any other process may see it.
  Handle guard = CreateMutex(false, (base + ".init").c_str());
  if (!guard) return nullptr;
  uint32_t w = WaitForSingleObject(guard, kInfinite);
  if (w != kWaitObject0 && w != kWaitAbandoned0) {
    CloseHandle(guard);
    return nullptr;
  }
  Created created = Created::New;
  Handle m = CreateFileMapping(base.c_str(), static_cast<uint32_t>(size), &created);
  void* view = m ? MapViewOfFile(m) : nullptr;
  if (view && created == Created::New && initial) std::memcpy(view, initial, size);
  ReleaseMutex(guard);
  CloseHandle(guard);
  if (!view) {
    if (m) CloseHandle(m);
    return nullptr;
  }
  SectionTable& t = Sections();
  std::lock_guard<std::mutex> g(t.lock);
  t.mappings[view] = H(m);
  return view;
}

void DetachSharedSection(void* view) {
  HANDLE m = nullptr;
  {
    SectionTable& t = Sections();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.mappings.find(view);
    if (it == t.mappings.end()) return;
    m = it->second;
    t.mappings.erase(it);
  }
  UnmapViewOfFile(view);
  ::CloseHandle(m);
}

}  // namespace os
