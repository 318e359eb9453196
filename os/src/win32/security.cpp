// The process's rights on Win32: token membership and ShellExecuteEx "runas".
#include "os/security.h"

#include "internal.h"

#include <shellapi.h>

namespace os {

using namespace detail;

// Tells whether the process runs with administrator rights and starts another program with them
// through the "runas" verb. The two functions are independent and share no state.
bool IsUserAdmin() {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  if (!::AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  &administrators))
    return false;
  BOOL member = FALSE;
  // Only an enabled group counts, so an administrator running unelevated under UAC gets false. A
  // failed check also reads as false.
  if (!::CheckTokenMembership(nullptr, administrators, &member)) member = FALSE;
  ::FreeSid(administrators);
  return member != FALSE;
}

uint32_t StartElevated(const char* path, Handle* process) {
  if (process) *process = 0;
  if (!path || !*path || !process) return ERROR_INVALID_PARAMETER;
  const std::wstring file = Widen(path);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // Keeps the process handle open so that it can be passed to the caller, who then owns it.
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = L"runas";
  info.lpFile = file.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!::ShellExecuteExW(&info)) {
    const DWORD error = ::GetLastError();
    // Zero means success to the caller, so a failure without an error code is given a general one.
    return error ? error : static_cast<uint32_t>(ERROR_GEN_FAILURE);
  }
  *process = FromH(info.hProcess);
  return 0;
}

}  // namespace os
