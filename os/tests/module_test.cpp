// Loading libraries by name, symbols by name and ordinal, version data.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "os/module.h"

namespace {

using ValueFn = uint32_t (*)(int);

TEST(Modules, ByNameAndOrdinal) {
  os::Handle lib = os::LoadLibrary("osprobe.dll");
  ASSERT_NE(lib, 0u) << os::GetLastError();
  void* byName = os::GetProcAddress(lib, "probe_value");
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(os::GetProcAddressByOrdinal(lib, 7), byName);
  EXPECT_EQ(os::GetProcAddressByOrdinal(lib, 3), os::GetProcAddress(lib, "probe_add"));
  EXPECT_EQ(os::GetProcAddressByOrdinal(lib, 4), nullptr);
  // Only the export list is visible.
  EXPECT_EQ(os::GetProcAddress(lib, "probe_hidden"), nullptr);
  EXPECT_EQ(os::GetLastError(), 127u);
  EXPECT_TRUE(os::FreeLibrary(lib));
  EXPECT_FALSE(os::FreeLibrary(lib));
}

TEST(Modules, MissingLibraryFails) {
  EXPECT_EQ(os::LoadLibrary("NoSuchLibrary.dll"), 0u);
  EXPECT_EQ(os::GetLastError(), 126u);
  EXPECT_EQ(os::LoadLibrary(""), 0u);
}

TEST(Modules, FolderPathFormAndAttachPerLoad) {
  static int anchor;
  std::string folder = os::ModuleFolderOf(&anchor);
  ASSERT_FALSE(folder.empty());
  std::string path = folder + "\\" + "osprobe" + ".dll";  // the "%s%s.dll" form
  os::Handle lib = os::LoadLibrary(path.c_str());
  ASSERT_NE(lib, 0u);
  auto value = reinterpret_cast<ValueFn>(os::GetProcAddress(lib, "probe_value"));
  EXPECT_EQ(value(2), 1u);  // attach hook ran once in this process
  EXPECT_EQ(os::ModuleFolderOf(reinterpret_cast<void*>(value)), folder);
  os::FreeLibrary(lib);
}

TEST(Modules, APinnedLibraryOutlivesItsLastFree) {
  static const int self = 0;
  EXPECT_FALSE(os::PinLibraryOf(&self, &self));  // part of the calling module
  os::Handle lib = os::LoadLibrary("osprobe.dll");
  ASSERT_NE(lib, 0u);
  auto value = reinterpret_cast<ValueFn>(os::GetProcAddress(lib, "probe_value"));
  ASSERT_TRUE(os::PinLibraryOf(reinterpret_cast<void*>(value), &self));
  EXPECT_TRUE(os::FreeLibrary(lib));
  EXPECT_EQ(value(0), 0x5EC7u);  // still mapped, its code and data in place
  EXPECT_FALSE(os::ModulePathOf(reinterpret_cast<void*>(value)).empty());
}

TEST(Modules, VersionAndBuildDate) {
  os::Handle lib = os::LoadLibrary("osprobe.dll");
  ASSERT_NE(lib, 0u);
  os::ModuleVersion v{};
  ASSERT_TRUE(os::GetModuleVersion(os::GetProcAddress(lib, "probe_add"), &v));
  EXPECT_EQ(v.major, 1);
  EXPECT_EQ(v.minor, 7);
  EXPECT_EQ(v.build, 3);
  EXPECT_EQ(v.revision, 9);
  EXPECT_GE(std::strlen(v.buildDate), 11u);  // "Mmm dd yyyy"
  os::FreeLibrary(lib);
  EXPECT_FALSE(os::GetFileVersion("/nonexistent", &v));
}

TEST(Modules, ProductVersionTextOfAFile) {
  os::Handle lib = os::LoadLibrary("osprobe.dll");
  ASSERT_NE(lib, 0u);
  const std::string path = os::ModulePathOf(os::GetProcAddress(lib, "probe_add"));
  os::FreeLibrary(lib);
  std::string text;
  ASSERT_TRUE(os::GetProductVersionText(path.c_str(), &text));
  EXPECT_EQ(text, "1.7.3.9");
  EXPECT_FALSE(os::GetProductVersionText("/nonexistent", &text));
}

TEST(Modules, DetachHookKnowsUnloadFromExit) {
  EXPECT_TRUE(os::ProcessIsExiting());  // outside FreeLibrary
}

}  // namespace
