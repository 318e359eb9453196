// Kernel objects: events, mutexes, threads, processes and the wait functions.
//
// Handles behave like Windows handles: pointer-sized values (0 is invalid)
// that stay valid until CloseHandle, can be kept in records that other
// processes see, and can be waited on together. Named objects are shared
// between processes; their names get the process's object prefix
// (OLK_OBJECT_PREFIX) so that side-by-side runs never share one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/export.h"
#include "os/unique.h"

namespace os {

using Handle = uintptr_t;
constexpr Handle kNoHandle = 0;

constexpr uint32_t kInfinite = 0xFFFFFFFFu;
constexpr uint32_t kWaitObject0 = 0x000;
constexpr uint32_t kWaitAbandoned0 = 0x080;
constexpr uint32_t kWaitTimeout = 0x102;
constexpr uint32_t kWaitFailed = 0xFFFFFFFFu;
constexpr uint32_t kMaxWaitObjects = 64;

// Result of the create functions for named objects.
enum class Created { New, Existing };

// Last error of the calling thread's previous os call (Windows error numbers).
constexpr uint32_t kErrorSuccess = 0;
constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorAccessDenied = 5;
constexpr uint32_t kErrorInvalidHandle = 6;
constexpr uint32_t kErrorNotEnoughMemory = 8;
constexpr uint32_t kErrorBadFormat = 11;
constexpr uint32_t kErrorGenFailure = 31;
constexpr uint32_t kErrorSharingViolation = 32;
constexpr uint32_t kErrorInvalidParameter = 87;
constexpr uint32_t kErrorSemTimeout = 121;
constexpr uint32_t kErrorInsufficientBuffer = 122;
constexpr uint32_t kErrorAlreadyExists = 183;
constexpr uint32_t kErrorNoData = 232;
constexpr uint32_t kErrorIoIncomplete = 996;
constexpr uint32_t kErrorIoPending = 997;
constexpr uint32_t kErrorOperationAborted = 995;
constexpr uint32_t kErrorNotFound = 1168;
constexpr uint32_t kErrorTimeout = 1460;
OS_API uint32_t GetLastError();
OS_API void SetLastError(uint32_t code);

// Events. name may be null (unnamed, process-local). For a named event that
// already exists the existing one is opened (its reset mode and state are
// kept) and *created reports Existing.
OS_API Handle CreateEvent(bool manualReset, bool initialState, const char* name,
                          Created* created = nullptr);
OS_API Handle OpenEvent(const char* name);
OS_API bool SetEvent(Handle event);
OS_API bool ResetEvent(Handle event);
// Releases the waiters present now (all for manual reset, one for auto reset)
// and leaves the event reset.
OS_API bool PulseEvent(Handle event);

// Mutexes: recursive, owned by a thread. A mutex whose owner thread ended
// without releasing it is abandoned: the next wait gets it with
// kWaitAbandoned0 + index.
OS_API Handle CreateMutex(bool initialOwner, const char* name, Created* created = nullptr);
OS_API Handle OpenMutex(const char* name);
OS_API bool ReleaseMutex(Handle mutex);

// Waits until the object is signalled: an event is set, a mutex is free (it is
// then owned), a thread or process has ended.
OS_API uint32_t WaitForSingleObject(Handle object, uint32_t timeoutMs);
// Waits for any of count objects (1..64); the result is kWaitObject0 + the
// lowest index that is signalled (kWaitAbandoned0 + index for an abandoned
// mutex), kWaitTimeout or kWaitFailed. Only the returned object is acquired.
OS_API uint32_t WaitForMultipleObjects(uint32_t count, const Handle* objects, uint32_t timeoutMs);

OS_API bool CloseHandle(Handle object);

// Owner of a kernel-object handle of this process (see unique.h).
struct HandleCloser {
  void operator()(Handle h) const { CloseHandle(h); }
};
using UniqueHandle = UniqueValue<Handle, kNoHandle, HandleCloser>;

// Threads. There is no forced termination: a thread is asked to stop by a
// flag or event of its owner and waited for with a bounded wait.
using ThreadRoutine = uint32_t (*)(void* argument);
OS_API Handle CreateThread(ThreadRoutine routine, void* argument, uint32_t* threadId = nullptr);
OS_API bool GetExitCodeThread(Handle thread, uint32_t* exitCode);  // 259 while running
constexpr uint32_t kStillActive = 259;
OS_API uint32_t GetCurrentThreadId();
OS_API bool SetThreadPriority(Handle thread, int priority);
OS_API int GetThreadPriority(Handle thread);
OS_API uint32_t GetCurrentProcessorNumber();

// Processes.
OS_API uint32_t GetCurrentProcessId();
OS_API bool IsProcessAlive(uint32_t processId);
// Starts a program with arguments (argv[0] is the program path; no shell).
// The handle is signalled when the process ends.
OS_API Handle CreateProcess(const char* const* argv, uint32_t* processId = nullptr);
OS_API bool GetExitCodeProcess(Handle process, uint32_t* exitCode);
OS_API bool TerminateProcess(Handle process, uint32_t exitCode);
// Path of the running program.
OS_API bool GetModuleFileNameOfProcess(char* buffer, size_t size);

// Critical sections: process-local recursive locks placed inside records.
// The size matches the Windows structure: 40 bytes in 64-bit builds, 24 in
// 32-bit builds (records of the shared device table reserve exactly that).
struct alignas(alignof(void*)) CriticalSection {
  unsigned char storage[sizeof(void*) == 8 ? 40 : 24];
};
static_assert(sizeof(CriticalSection) == (sizeof(void*) == 8 ? 40 : 24));
OS_API void InitializeCriticalSection(CriticalSection* cs);
OS_API void DeleteCriticalSection(CriticalSection* cs);
OS_API void EnterCriticalSection(CriticalSection* cs);
OS_API bool TryEnterCriticalSection(CriticalSection* cs);
OS_API void LeaveCriticalSection(CriticalSection* cs);

// RAII guard for a critical section.
class CriticalSectionLock {
 public:
  explicit CriticalSectionLock(CriticalSection* cs) : cs_(cs) { EnterCriticalSection(cs_); }
  ~CriticalSectionLock() { LeaveCriticalSection(cs_); }
  CriticalSectionLock(const CriticalSectionLock&) = delete;
  CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

 private:
  CriticalSection* cs_;
};

// The object prefix of this process (OLK_OBJECT_PREFIX, default "olk").
OS_API const char* ObjectPrefix();

}  // namespace os
