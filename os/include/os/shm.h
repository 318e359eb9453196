// Named shared memory with Windows lifetime, and a library's shared data
// section.
//
// A named mapping exists while any process holds a handle or a view of it.
// The creator gets zeroed memory; a segment left behind by processes that
// died is recognised (none of its holders lives) and recreated, never reused.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/export.h"
#include "os/kernel.h"

namespace os {

// Creates or opens the mapping (size is the creator's size; an opener gets
// the existing one, whose size must be at least size).
OS_API Handle CreateFileMapping(const char* name, uint32_t size, Created* created = nullptr);
OS_API Handle OpenFileMapping(const char* name);
OS_API void* MapViewOfFile(Handle mapping);
OS_API bool UnmapViewOfFile(const void* view);

// A library's data section shared by every process that loads it (one per
// library and width). The first process fills it with initial (size bytes).
// Returns the process's view; it stays mapped until the process ends or
// DetachSharedSection.
OS_API void* AttachSharedSection(const char* libraryName, size_t size, const void* initial);
OS_API void DetachSharedSection(void* view);

}  // namespace os

// Declares a library's shared section variable `name` of type `Type` with the
// given initial value, reached through `name()` which returns Type*.
// On Windows the variable lives in the DLL's shared ".shr" section; it must be
// constant-initialised (constinit), as a run-time initialiser would reset it
// in every process that loads the library.
// OS_SHARED_SECTION_IN names the PE section (at most 8 characters) for a
// library whose section has a name of its own ("ShareDLL"); on other
// platforms the name is unused.
#if defined(_WIN32)
#define OS_SHARED_SECTION_IN(sectionName, Type, name, libraryName, ...)                            \
  constinit __attribute__((section(sectionName), shared)) Type name##_section_storage = __VA_ARGS__; \
  static inline Type* name() { return &name##_section_storage; }
#else
#define OS_SHARED_SECTION_IN(sectionName, Type, name, libraryName, ...)                        \
  static Type* name() {                                                                   \
    static const Type initial = __VA_ARGS__;                                              \
    static Type* view = static_cast<Type*>(                                               \
        ::os::AttachSharedSection(libraryName, sizeof(Type), &initial));                  \
    return view;                                                                          \
  }
#endif
#define OS_SHARED_SECTION(Type, name, libraryName, ...) \
  OS_SHARED_SECTION_IN(".shr", Type, name, libraryName, __VA_ARGS__)
