// The SDK's settings file "vx3_cam.ini" in the common application-data
// folder's "olk", and the reader it is read with. The library never writes it.
#pragma once

#include <memory>
#include <string>

namespace camsdk {

// {common application data}\olk\vx3_cam.ini; false when the folder is unknown.
bool SettingsFilePath(std::string* path);

// An INI file as SimpleIni reads it with its default options (no UTF-8
// conversion, no repeated keys, no multi-line values); section and key names
// compare without regard to case.
class IniReader {
 public:
  IniReader();
  ~IniReader();
  IniReader(const IniReader&) = delete;
  IniReader& operator=(const IniReader&) = delete;

  // A missing or unreadable file leaves the reader empty.
  void Load(const std::string& path);
  // The key's text; empty when absent.
  std::string Value(const char* section, const char* key) const;
  // The key read as a boolean: true for a value that begins with '1', 't',
  // 'y' or "on", false for '0', 'f', 'n' or "off" (any case); false when the
  // key is absent or neither.
  bool Bool(const char* section, const char* key) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace camsdk
