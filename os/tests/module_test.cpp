// Loading libraries by name, symbols by name and ordinal, version data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "os/module.h"

namespace {

using ValueFn = uint32_t (*)(int);

TEST(Modules, ByNameAndOrdinal) {
  os::Handle lib = os::LoadLibrary("osprobe.dll");
  ASSERT_NE(lib, 0u) << os::GetLastError();
  void* byName = os::GetProcAddress(lib, "probe_value");
  ASSERT_NE(byName, nullptr);
  // A name and its ordinal must lead to the same address: 7 for probe_value, 3 for probe_add.
  // Ordinal 4 has no export and gives null.
  EXPECT_EQ(os::GetProcAddressByOrdinal(lib, 7), byName);
  EXPECT_EQ(os::GetProcAddressByOrdinal(lib, 3), os::GetProcAddress(lib, "probe_add"));
  EXPECT_EQ(os::GetProcAddressByOrdinal(lib, 4), nullptr);
  // Only the export list is visible.
  EXPECT_EQ(os::GetProcAddress(lib, "probe_hidden"), nullptr);
  // Read directly after the failed lookup, before another call can replace the last error.
  EXPECT_EQ(os::GetLastError(), 127u);
  EXPECT_TRUE(os::FreeLibrary(lib));
  // The single load was given back by the line before, so a second free has nothing left to
  // release.
  EXPECT_FALSE(os::FreeLibrary(lib));
}

TEST(Modules, MissingLibraryFails) {
  EXPECT_EQ(os::LoadLibrary("NoSuchLibrary.dll"), 0u);
  EXPECT_EQ(os::GetLastError(), 126u);
  EXPECT_EQ(os::LoadLibrary(""), 0u);
}

TEST(Modules, FolderPathFormAndAttachPerLoad) {
  // Static, so that its address lies inside the calling module; ModuleFolderOf finds the module by
  // an address within it.
  static int anchor;
  std::string folder = os::ModuleFolderOf(&anchor);
  ASSERT_FALSE(folder.empty());
  std::string path = folder + "\\" + "osprobe" + ".dll";  // the "%s%s.dll" form
  os::Handle lib = os::LoadLibrary(path.c_str());
  ASSERT_NE(lib, 0u);
  auto value = reinterpret_cast<ValueFn>(os::GetProcAddress(lib, "probe_value"));
  EXPECT_EQ(value(2), 1u);  // attach hook ran once in this process
  // An address inside the library leads to the library's own folder, here the same one as the
  // caller's.
  EXPECT_EQ(os::ModuleFolderOf(reinterpret_cast<void*>(value)), folder);
  os::FreeLibrary(lib);
}

// PinLibraryOf takes an address in the library to keep and one in the caller. With both in the
// same module it refuses, as the first call shows.
TEST(Modules, APinnedLibraryOutlivesItsLastFree) {
  static const int self = 0;
  EXPECT_FALSE(os::PinLibraryOf(&self, &self));  // part of the calling module
  os::Handle lib = os::LoadLibrary("osprobe.dll");
  ASSERT_NE(lib, 0u);
  auto value = reinterpret_cast<ValueFn>(os::GetProcAddress(lib, "probe_value"));
  // An ASSERT, because without the pin the call of `value` after FreeLibrary would jump into
  // unmapped code.
  ASSERT_TRUE(os::PinLibraryOf(reinterpret_cast<void*>(value), &self));
  EXPECT_TRUE(os::FreeLibrary(lib));
  EXPECT_EQ(value(0), 0x5EC7u);  // still mapped, its code and data in place
  EXPECT_FALSE(os::ModulePathOf(reinterpret_cast<void*>(value)).empty());
}

TEST(Modules, VersionAndBuildDate) {
  os::Handle lib = os::LoadLibrary("osprobe.dll");
  ASSERT_NE(lib, 0u);
  os::ModuleVersion v{};
  // The module is found by the address of one of its functions, so the library stays loaded until
  // the version has been read.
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
  // The path is copied out while the library is loaded; the version text is then read by path,
  // after the free.
  const std::string path = os::ModulePathOf(os::GetProcAddress(lib, "probe_add"));
  os::FreeLibrary(lib);
  std::string text;
  ASSERT_TRUE(os::GetProductVersionText(path.c_str(), &text));
  EXPECT_EQ(text, "1.7.3.9");
  EXPECT_FALSE(os::GetProductVersionText("/nonexistent", &text));
}

// Path of the probe library, or an empty string when it doesn't load, which callers must check. On
// the way it compares the path found by handle with the one found by address, and expects no path
// for the handle once it is freed.
std::string ProbePath() {
  os::Handle lib = os::LoadLibrary("osprobe.dll");
  if (!lib) return std::string();
  const std::string path = os::ModulePathOf(os::GetProcAddress(lib, "probe_add"));
  EXPECT_EQ(os::ModulePath(lib), path);
  os::FreeLibrary(lib);
  EXPECT_EQ(os::ModulePath(lib), "");
  return path;
}

TEST(Modules, NeededLibrariesOfALibraryFileAllLoad) {
  const std::string path = ProbePath();
  ASSERT_FALSE(path.empty());
  std::vector<std::string> names;
  ASSERT_TRUE(os::ReadNeededLibraries(path.c_str(), &names));
  EXPECT_FALSE(names.empty());  // the C runtime at least
  // Cuts at the last separator of either kind, so the folder is passed on without a trailing one.
  const std::string folder = path.substr(0, path.find_last_of("/\\"));
  for (const std::string& n : names) EXPECT_TRUE(os::NeededLibraryLoads(n.c_str(), folder.c_str())) << n;
  // A made-up name has to fail, or a check that accepts everything would pass the loop above.
  EXPECT_FALSE(os::NeededLibraryLoads("NoSuchLibrary_olk.dll", folder.c_str()));
  EXPECT_FALSE(os::ReadNeededLibraries("NoSuchFolder/NoSuchLibrary.dll", &names));
}

// Every cut of a real library file and a few forged headers: the reader
// never reads outside the bytes and a cut file never yields a name it does
// not hold in full.
TEST(Modules, NeededLibrariesOfDamagedFilesStayInBounds) {
  const std::string path = ProbePath();
  ASSERT_FALSE(path.empty());
  std::ifstream file(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 512u);
  std::vector<std::string> full;
  ASSERT_TRUE(os::ParseNeededLibraries(bytes.data(), bytes.size(), &full));
  // The step grows with the cut: 1 byte up to 16, then 2, and 101 at 1600. The headers at the
  // start are thus cut most densely, while a large file still takes few rounds.
  for (size_t cut = 0; cut < bytes.size(); cut += 1 + cut / 16) {
    // A copy of just the cut length, so that a read past the end leaves the buffer instead of
    // quietly finding the rest of the file.
    const std::vector<uint8_t> head(bytes.begin(), bytes.begin() + cut);
    std::vector<std::string> names;
    // Refusing a cut file is fine. If it is accepted, each name must be one that the whole file
    // gives, so a shortened name fails.
    if (!os::ParseNeededLibraries(head.data(), head.size(), &names)) continue;
    for (const std::string& n : names)
      EXPECT_NE(std::find(full.begin(), full.end(), n), full.end()) << "cut " << cut << ": " << n;
  }
  struct Forged {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Forged forged[] = {
      {"empty", {}},
      {"text", {'[', 'D', 'i', 's', 'a', 'b', 'l', 'e', 'd', ']'}},
      {"MZ only", {'M', 'Z'}},
      {"PE offset beyond the end", {'M', 'Z', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"ELF header only", {0x7F, 'E', 'L', 'F', 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Forged& f : forged) {
    std::vector<std::string> names;
    // For the empty entry the size is 0 and the data pointer may be null, so the parser has to go
    // by the size before it reads.
    EXPECT_FALSE(os::ParseNeededLibraries(f.bytes.data(), f.bytes.size(), &names)) << f.what;
  }
}

TEST(Modules, DetachHookKnowsUnloadFromExit) {
  // True although the process runs on: the answer depends on whether a FreeLibrary call is under
  // way, and a detach hook run outside one takes it for process exit.
  EXPECT_TRUE(os::ProcessIsExiting());  // outside FreeLibrary
}

}  // namespace
