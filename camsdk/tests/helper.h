// The machine state that the SDK tests prepare and read: the "olk" folder of
// the common application data, its files, and the SDK log's test hooks.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "os/file.h"
#include "os/system.h"

namespace camsdktest {

namespace fs = std::filesystem;

// The common application-data folder and its "olk" folder (created).
inline fs::path CommonAppData() {
  std::string folder;
  EXPECT_TRUE(os::GetKnownFolder(os::KnownFolder::CommonAppData, &folder));
  return fs::path(os::NativePath(folder.c_str()));
}
inline fs::path Olk() {
  const fs::path olk = CommonAppData() / "olk";
  fs::create_directories(olk);
  return olk;
}

inline std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline void Write(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// Every file below folder, by path relative to it.
inline std::set<std::string> Tree(const fs::path& folder) {
  std::set<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    files.insert(fs::relative(e.path(), folder).generic_string());
  return files;
}

}  // namespace camsdktest
