// File services of the parameter file over the platform layer.
#include "param/param_io.h"

#include "os/file.h"
#include "os/system.h"

namespace gige2::paramio {

bool CommonAppDataFolder(std::string* folder) {
  return os::GetKnownFolder(os::KnownFolder::CommonAppData, folder);
}

// The separator is added unconditionally, so folder is expected without a trailing one.
std::string Join(const std::string& folder, const char* name) { return folder + "\\" + name; }

bool EnsureFolder(const std::string& folder) {
  return os::DirectoryExists(folder.c_str()) || os::CreateDirectory(folder.c_str()) ||
         os::DirectoryExists(folder.c_str());  // made by another process meanwhile
}

ReadResult ReadWhole(const std::string& path, Share share, std::string* text) {
  // None asks for write access as well, so a file that cannot be written is refused before its
  // contents are edited.
  uint32_t access = share == Share::Read ? os::kGenericRead : os::kGenericRead | os::kGenericWrite;
  // Mode 0 makes the open fail while another handle to the file exists.
  uint32_t mode = share == Share::Read ? os::kFileShareRead : 0;
  const os::UniqueHandle f(os::CreateFile(path.c_str(), access, mode, os::kOpenExisting, os::kFileAttributeNormal));
  if (!f) return ReadResult::OpenFailed;
  text->clear();
  char buf[16384];
  for (;;) {
    uint32_t got = 0;
    if (!os::ReadFile(f.get(), buf, sizeof buf, &got)) return ReadResult::ReadFailed;
    // A successful read of zero bytes marks the end of the file, so an empty file gives Ok with
    // empty text.
    if (got == 0) return ReadResult::Ok;
    text->append(buf, got);
  }
}

bool CreateIfMissingAndTestExclusive(const std::string& path) {
  // Opening with kOpenAlways does not truncate an existing file. The handle closes on return, so
  // the result describes only that moment.
  const os::UniqueHandle f(os::CreateFile(path.c_str(), os::kGenericRead | os::kGenericWrite, 0, os::kOpenAlways,
                                          os::kFileAttributeNormal));
  return static_cast<bool>(f);
}

}  // namespace gige2::paramio
