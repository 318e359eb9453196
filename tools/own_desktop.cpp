// Runs a Windows test program on a desktop of its own and returns its exit
// code: the window tests' launcher under Wine (olk_add_gtest ... DISPLAY).
// Usage: own_desktop.exe PROGRAM [ARGS...]   (PROGRAM may be a Unix path)
//
// A Wine desktop is drawn by the process that opened it first, on that
// process's display. The lanes' servers open the default desktop without a
// display and keep it for the whole run, and no window can be created there
// later (ERROR_INVALID_WINDOW_HANDLE). A desktop named after this process is
// new, so it is opened on the display of the program started here (the
// virtual display of tools/olk-xvfb). The program inherits the standard
// handles, its children the desktop.
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

// The command line after its first token, spaces before it skipped.
const wchar_t* AfterFirstToken(const wchar_t* line) {
  if (*line == L'"') {
    ++line;
    while (*line && *line != L'"') ++line;
    if (*line) ++line;
  } else {
    while (*line && *line != L' ' && *line != L'\t') ++line;
  }
  while (*line == L' ' || *line == L'\t') ++line;
  return line;
}

// PROGRAM as a Windows path: Wine names a Unix path's Windows form.
std::wstring WindowsPath(const std::wstring& program) {
  using ToDos = wchar_t* (*)(const char*);
  const auto to_dos =
      reinterpret_cast<ToDos>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
  if (program.empty() || program[0] != L'/' || !to_dos) return program;
  const int size = WideCharToMultiByte(CP_UTF8, 0, program.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string unix_path(size > 0 ? size : 1, '\0');
  WideCharToMultiByte(CP_UTF8, 0, program.c_str(), -1, unix_path.data(), size, nullptr, nullptr);
  wchar_t* dos = to_dos(unix_path.c_str());
  if (!dos) return program;
  std::wstring result = dos;
  HeapFree(GetProcessHeap(), 0, dos);
  return result;
}

}  // namespace

int main() {
  const wchar_t* args = AfterFirstToken(GetCommandLineW());
  const wchar_t* rest = AfterFirstToken(args);
  std::wstring program(args, rest - args);
  while (!program.empty() && (program.back() == L' ' || program.back() == L'\t')) program.pop_back();
  if (program.size() >= 2 && program.front() == L'"' && program.back() == L'"') program = program.substr(1, program.size() - 2);
  if (program.empty()) {
    std::fwprintf(stderr, L"usage: own_desktop PROGRAM [ARGS...]\n");
    return 2;
  }
  program = WindowsPath(program);
  std::wstring command = L"\"" + program + L"\" " + rest;
  std::wstring desktop = L"olk-test-" + std::to_wstring(GetCurrentProcessId());

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.lpDesktop = desktop.data();
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    std::fwprintf(stderr, L"own_desktop: cannot start %ls (error %lu)\n", program.c_str(), GetLastError());
    return 127;
  }
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}
