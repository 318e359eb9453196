/*
 * Makes files and folders that local users may change, and works out where the parameter file and
 * its folder lie. Both creators go through link check, creation and rights in that order and stop
 * at the first step that fails, so a refused or uncreated path gets no new rights.
 */
#include "core/shared_files.h"

#include "common/param_file.h"
#include "os/file.h"
#include "os/kernel.h"
#include "os/system.h"

namespace linkbench {

namespace {

// "C:\olk\\" becomes "C:\olk"; a path of separators alone becomes empty.
std::string WithoutTrailingSeparator(std::string path) {
  while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return path;
}

}  // namespace

bool CreateSharedFile(const std::string& path) {
  if (os::IsSymbolicLink(path.c_str())) return false;
  // The temporary handle closes at the end of this statement, so the unshared open is over before
  // the rights are set by path.
  const bool created = static_cast<bool>(os::UniqueHandle(os::CreateFile(
      path.c_str(), os::kGenericRead | os::kGenericWrite, 0, os::kCreateAlways, os::kFileAttributeNormal)));
  return created && os::GrantUsersFullAccess(path.c_str());
}

bool CreateSharedFolder(const std::string& path) {
  const std::string folder = WithoutTrailingSeparator(path);
  return !os::IsSymbolicLink(folder.c_str()) && os::CreateDirectory(folder.c_str()) &&
         os::GrantUsersFullAccess(folder.c_str());
}

bool ParamPaths(std::string* folder, std::string* file) {
  std::string common;
  if (!os::GetKnownFolder(os::KnownFolder::CommonAppData, &common)) return false;
  *folder = common + "\\olk\\";
  *file = *folder + gige2::kParamFileName;
  return true;
}

bool ParamPathsLinked(const std::string& folder, const std::string& file) {
  return os::IsSymbolicLink(WithoutTrailingSeparator(folder).c_str()) || os::IsSymbolicLink(file.c_str());
}

}  // namespace linkbench
