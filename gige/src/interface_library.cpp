/*
 * Loads a library and resolves its functions by name into one table, all or nothing: Load leaves
 * module_ and entries_ both filled or, through Free, both empty.
 */
#include "interface_library.h"

#include "os/module.h"

namespace gige {

namespace {

#define GIGE_COUNT_ENTRY(name) +1
static_assert(0 GIGE_ENTRY_POINTS(GIGE_COUNT_ENTRY) ==
              sizeof(gige2::kInterfaceExports) / sizeof(gige2::kInterfaceExports[0]));
#undef GIGE_COUNT_ENTRY

template <class Fn>
bool Bind(os::Handle module, const char* name, Fn* entry) {
  *entry = reinterpret_cast<Fn>(os::GetProcAddress(module, name));
  return *entry != nullptr;
}

}  // namespace

InterfaceLibrary::LoadResult InterfaceLibrary::Load() {
  if (module_) return LoadResult::Complete;
  module_ = os::LoadLibrary(fileName_);
  if (!module_) return LoadResult::Missing;
  bool all = true;
// Bind stands left of &&, so the remaining names are still looked up after one is missing.
#define GIGE_BIND_ENTRY(name) all = Bind(module_, #name, &entries_.name) && all;
  GIGE_ENTRY_POINTS(GIGE_BIND_ENTRY)
#undef GIGE_BIND_ENTRY
  if (all) return LoadResult::Complete;
  // Also clears the entries already bound, which would otherwise point into an unloaded module.
  Free();
  return LoadResult::Incomplete;
}

void InterfaceLibrary::Free(bool processExit) {
  if (module_ && !processExit) os::FreeLibrary(module_);
  module_ = 0;
  entries_ = EntryPoints{};
}

}  // namespace gige
