// Kernel objects on Win32: os handles are the system's own handles, so waits,
// abandonment and the lifetime of named objects are the system's.
#include "os/kernel.h"

#include <process.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "internal.h"

namespace os {
namespace detail {

// Wraps the system's handles for events, mutexes, threads and processes, along with critical
// sections. Names of events and mutexes pass through ObjectName, which can put a prefix from the
// environment into them. Some handles also carry a closer, kept in one locked table and run by
// CloseHandle, so such handles must be closed there and not through the system call. Failures are
// reported through the system's last error.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// With the prefix t1, "Global\Lock" becomes "Global\t1_Lock" and "Lock" becomes "t1_Lock". The
// namespace part has to stay in front, because the system recognizes it only there.
std::string KernelObjectName(const char* name) {
  std::string n = name ? name : "";
  std::string prefix = Env("OLK_OBJECT_PREFIX");
  if (prefix.empty()) return n;
  std::string space;
  for (const char* ns : {"Global\\", "Local\\"}) {
    size_t len = std::char_traits<char>::length(ns);
    if (n.compare(0, len, ns) == 0) {
      space = n.substr(0, len);
      n.erase(0, len);
      break;
    }
  }
  return space + prefix + "_" + n;
}

bool RunsIsolated() { return Env("OLK_ISOLATED") == "1"; }

namespace {
// Closers by handle value. An entry lives from AttachCloser until CloseHandle takes it out.
struct OwnHandles {
  std::mutex lock;
  std::map<Handle, std::function<void()>> closers;
};
OwnHandles& Own() {
  // Never deleted, so handles can still be closed while static objects are being destroyed.
  static auto* t = new OwnHandles;
  return *t;
}
}  // namespace

Handle AddOwnHandle(std::function<void()> closer) {
  // The event is never signaled by this code; it only reserves a handle value that the system
  // gives to nothing else meanwhile.
  HANDLE placeholder = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // On failure the closer is dropped without being run.
  if (!placeholder) return 0;
  Handle h = FromH(placeholder);
  AttachCloser(h, std::move(closer));
  return h;
}

// A second closer for the same handle replaces the first.
void AttachCloser(Handle h, std::function<void()> closer) {
  OwnHandles& t = Own();
  std::lock_guard<std::mutex> g(t.lock);
  t.closers[h] = std::move(closer);
}

std::wstring Widen(const std::string& s) {
  if (s.empty()) return std::wstring();
  // The length is passed explicitly, so n counts no terminator and embedded zeros are kept.
  int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string Narrow(const wchar_t* s) {
  if (!s || !*s) return std::string();
  int n = ::WideCharToMultiByte(CP_UTF8, 0, s, -1, nullptr, 0, nullptr, nullptr);
  // With -1 as the length, n includes the terminator: "abc" gives n = 4 and a string of 3. The
  // second call then writes its terminator over the string's own.
  std::string out(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
  if (n > 1) ::WideCharToMultiByte(CP_UTF8, 0, s, -1, out.data(), n, nullptr, nullptr);
  return out;
}

namespace {

// Name argument of the create and open calls: null for unnamed objects.
struct ObjectName {
  // An empty name counts as no name, so the object is created unnamed.
  explicit ObjectName(const char* name) : named(name != nullptr && *name != 0) {
    if (named) text = KernelObjectName(name);
  }
  // The pointer leads into text and is valid only while this object lives.
  const char* get() const { return named ? text.c_str() : nullptr; }
  bool named;
  std::string text;
};

Handle Created_(HANDLE h, Created* created) {
  // Reads the last error of the create call just made, so no other system call may come between
  // them. On failure *created is left unset.
  if (h && created) *created = ::GetLastError() == ERROR_ALREADY_EXISTS ? Created::Existing : Created::New;
  return FromH(h);
}

struct ThreadStart {
  ThreadRoutine routine;
  void* argument;
};

unsigned __stdcall ThreadTrampoline(void* p) {
  // Takes over the record that CreateThread allocated and frees it once the routine returns.
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(p));
  return start->routine(start->argument);
}

// Quotes one argument so that the C runtime's command-line parser gives it
// back unchanged.
void AppendQuoted(std::string* cmd, const std::string& arg) {
  // Backslashes alone need no quoting, as the parser treats them specially only before a quote. An
  // empty argument does need its quotes, or it would vanish.
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
    *cmd += arg;
    return;
  }
  *cmd += '"';
  for (size_t i = 0;; ++i) {
    size_t backslashes = 0;
    while (i < arg.size() && arg[i] == '\\') {
      ++i;
      ++backslashes;
    }
    if (i == arg.size()) {
      cmd->append(backslashes * 2, '\\');
      break;
    }
    if (arg[i] == '"') {
      // Each backslash is doubled and one more escapes the quote itself: one backslash before a
      // quote becomes three.
      cmd->append(backslashes * 2 + 1, '\\');
    } else {
      cmd->append(backslashes, '\\');
    }
    *cmd += arg[i];
  }
  *cmd += '"';
}

}  // namespace
}  // namespace detail

using namespace detail;

uint32_t GetLastError() { return ::GetLastError(); }
void SetLastError(uint32_t code) { ::SetLastError(code); }

const char* ObjectPrefix() {
  // Read once, so later changes to the variable don't show here, while KernelObjectName reads it
  // on each call. Without a prefix this gives "olk", whereas object names stay unprefixed.
  static const std::string prefix = [] {
    std::string p = Env("OLK_OBJECT_PREFIX");
    return p.empty() ? std::string("olk") : p;
  }();
  return prefix.c_str();
}

// If the name already exists, the handle refers to the existing event and the two state arguments
// are ignored; created tells the cases apart.
Handle CreateEvent(bool manualReset, bool initialState, const char* name, Created* created) {
  ObjectName n(name);
  return Created_(::CreateEventA(nullptr, manualReset, initialState, n.get()), created);
}

Handle OpenEvent(const char* name) {
  if (!name || !*name) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  ObjectName n(name);
  // Asks only for the rights to signal and to wait, which may be granted where full access is not.
  return FromH(::OpenEventA(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, n.get()));
}

bool SetEvent(Handle event) { return ::SetEvent(H(event)) != 0; }
bool ResetEvent(Handle event) { return ::ResetEvent(H(event)) != 0; }
bool PulseEvent(Handle event) { return ::PulseEvent(H(event)) != 0; }

// An existing mutex is not acquired even with initialOwner set, so a caller that needs ownership
// must check created and wait.
Handle CreateMutex(bool initialOwner, const char* name, Created* created) {
  ObjectName n(name);
  return Created_(::CreateMutexA(nullptr, initialOwner, n.get()), created);
}

Handle OpenMutex(const char* name) {
  if (!name || !*name) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  ObjectName n(name);
  return FromH(::OpenMutexA(MUTEX_MODIFY_STATE | SYNCHRONIZE, FALSE, n.get()));
}

// Only the owning thread can release, once for each time it acquired the mutex.
bool ReleaseMutex(Handle mutex) { return ::ReleaseMutex(H(mutex)) != 0; }

uint32_t WaitForSingleObject(Handle object, uint32_t timeoutMs) {
  return ::WaitForSingleObject(H(object), timeoutMs);
}

uint32_t WaitForMultipleObjects(uint32_t count, const Handle* objects, uint32_t timeoutMs) {
  // The limit also keeps the copy below inside hs.
  if (count == 0 || count > kMaxWaitObjects || !objects) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return kWaitFailed;
  }
  HANDLE hs[kMaxWaitObjects];
  for (uint32_t i = 0; i < count; ++i) hs[i] = H(objects[i]);
  // FALSE waits for any one object; the result gives the lowest signaled index.
  return ::WaitForMultipleObjects(count, hs, FALSE, timeoutMs);
}

bool CloseHandle(Handle object) {
  if (object == 0) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  std::function<void()> closer;
  {
    OwnHandles& t = Own();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.closers.find(object);
    if (it != t.closers.end()) {
      // Moved out under the lock but run after it is dropped: a closer may itself close or attach
      // handles, which would deadlock on this mutex.
      closer = std::move(it->second);
      // The entry goes before the handle is closed, because the system may then reuse the value
      // for another object.
      t.closers.erase(it);
    }
  }
  if (closer) closer();
  return ::CloseHandle(H(object)) != 0;
}

Handle CreateThread(ThreadRoutine routine, void* argument, uint32_t* threadId) {
  if (!routine) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto* start = new ThreadStart{routine, argument};
  unsigned tid = 0;
  // _beginthreadex: the C runtime's per-thread state is set up and freed.
  uintptr_t h = _beginthreadex(nullptr, 0, ThreadTrampoline, start, 0, &tid);
  if (h == 0) {
    // No thread started, so the trampoline will not free the record.
    delete start;
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  if (threadId) *threadId = tid;
  return static_cast<Handle>(h);
}

bool GetExitCodeThread(Handle thread, uint32_t* exitCode) {
  DWORD code = 0;
  if (!::GetExitCodeThread(H(thread), &code)) return false;
  // A thread still running reports STILL_ACTIVE (259), as does one that ended with that code.
  if (exitCode) *exitCode = code;
  return true;
}

uint32_t GetCurrentThreadId() { return ::GetCurrentThreadId(); }
bool SetThreadPriority(Handle thread, int priority) { return ::SetThreadPriority(H(thread), priority) != 0; }
int GetThreadPriority(Handle thread) { return ::GetThreadPriority(H(thread)); }
uint32_t GetCurrentProcessorNumber() { return ::GetCurrentProcessorNumber(); }
uint32_t GetCurrentProcessId() { return ::GetCurrentProcessId(); }

bool IsProcessAlive(uint32_t processId) {
  const UniqueHandle p(FromH(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId)));
  if (!p) return ::GetLastError() == ERROR_ACCESS_DENIED;  // exists, but not ours to open
  // A process object outlives its process while handles to it are open, so opening it proves
  // little. A zero wait that times out means it still runs.
  return ::WaitForSingleObject(H(p.get()), 0) == WAIT_TIMEOUT;
}

Handle CreateProcess(const char* const* argv, uint32_t* processId) {
  if (!argv || !argv[0] || !*argv[0]) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string program = argv[0];
  // Only the program path is converted; slashes in the other arguments may be switches or data.
  for (auto& c : program)
    if (c == '/') c = '\\';
  std::string cmd;
  AppendQuoted(&cmd, program);
  for (const char* const* a = argv + 1; *a; ++a) {
    cmd += ' ';
    AppendQuoted(&cmd, *a);
  }
  STARTUPINFOA si{};
  si.cb = sizeof si;
  // The child writes to this process's standard handles (a test's log).
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  // Inheritance is on so that the child can use the standard handles; other inheritable handles
  // pass to it as well. The program is taken from the first item of the command line.
  if (!::CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
    return 0;
  ::CloseHandle(pi.hThread);
  if (processId) *processId = pi.dwProcessId;
  // The caller owns the process handle and must close it.
  return FromH(pi.hProcess);
}

bool GetExitCodeProcess(Handle process, uint32_t* exitCode) {
  DWORD code = 0;
  if (!::GetExitCodeProcess(H(process), &code)) return false;
  if (exitCode) *exitCode = code;
  return true;
}

bool TerminateProcess(Handle process, uint32_t exitCode) {
  return ::TerminateProcess(H(process), exitCode) != 0;
}

bool GetModuleFileNameOfProcess(char* buffer, size_t size) {
  if (!buffer || size == 0) return false;
  DWORD cap = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(size);
  DWORD n = ::GetModuleFileNameA(nullptr, buffer, cap);
  // A result equal to cap means the path was cut off.
  return n > 0 && n < cap;
}

// The os record reserves exactly the system's structure.
static_assert(sizeof(CriticalSection) == sizeof(CRITICAL_SECTION));
// The storage is used in place as the system's structure, so its alignment must suffice as well as
// its size.
static_assert(alignof(CriticalSection) >= alignof(CRITICAL_SECTION));

namespace {
CRITICAL_SECTION* Cs(CriticalSection* cs) { return reinterpret_cast<CRITICAL_SECTION*>(cs->storage); }
}  // namespace

void InitializeCriticalSection(CriticalSection* cs) { ::InitializeCriticalSection(Cs(cs)); }
void DeleteCriticalSection(CriticalSection* cs) { ::DeleteCriticalSection(Cs(cs)); }
// The owning thread may enter again; each successful enter needs its own leave.
void EnterCriticalSection(CriticalSection* cs) { ::EnterCriticalSection(Cs(cs)); }
bool TryEnterCriticalSection(CriticalSection* cs) { return ::TryEnterCriticalSection(Cs(cs)) != 0; }
void LeaveCriticalSection(CriticalSection* cs) { ::LeaveCriticalSection(Cs(cs)); }

}  // namespace os
