// The settings file's path and its SimpleIni reader.
#include "settings_file.h"

#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include "os/file.h"
#include "os/system.h"

namespace camsdk {

bool SettingsFilePath(std::string* path) {
  std::string folder;
  if (!os::GetKnownFolder(os::KnownFolder::CommonAppData, &folder)) return false;
  *path = folder + "\\olk\\vx3_cam.ini";
  return true;
}

// Keeps SimpleIni out of the header.
struct IniReader::Impl {
  CSimpleIniA ini;
};

IniReader::IniReader() : impl_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
IniReader::~IniReader() = default;

void IniReader::Load(const std::string& path) {
  // SimpleIni reports errors as negative codes; the reset drops whatever a failed load left, so
  // that lookups fall back to their defaults.
  if (impl_->ini.LoadFile(os::NativePath(path.c_str()).c_str()) < 0) impl_->ini.Reset();
}

// The "" default keeps a null pointer away from the std::string constructor; an absent key and an
// empty one look the same.
std::string IniReader::Value(const char* section, const char* key) const {
  return impl_->ini.GetValue(section, key, "");
}

bool IniReader::Bool(const char* section, const char* key) const { return impl_->ini.GetBoolValue(section, key, false); }

}  // namespace camsdk
