// Internals of the POSIX platform layer shared by its source files.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "os/kernel.h"

namespace os {
struct Overlapped;
}

namespace os::detail {

// A 32-bit word that waiters sleep on (futex). Every state change of the
// object increments seq; waiters counts single-object sleepers and multi the
// multi-object sleepers, so that a signal costs no system call when nobody
// waits.
struct WaitWord {
  std::atomic<uint32_t> seq;
  std::atomic<uint32_t> waiters;
  std::atomic<uint32_t> multi;
};

void FutexWait(std::atomic<uint32_t>* word, uint32_t expected, uint32_t timeoutMs);
void FutexWakeAll(std::atomic<uint32_t>* word);
// Bumps the object's word and wakes its sleepers (and the multi-object
// sleepers of this prefix when any sleeps on the object).
void Signal(WaitWord* w);

enum class Acquire { No, Yes, Abandoned };

class KObject {
 public:
  virtual ~KObject() = default;
  // The word to sleep on; null for objects that must be polled.
  virtual WaitWord* Word() = 0;
  // Takes the object if it is signalled (consumes an auto-reset event, owns a
  // mutex). checkOwner: also look whether a mutex owner still lives.
  virtual Acquire TryAcquire(bool checkOwner) = 0;
  virtual const char* Kind() const = 0;
};

// Handle table: handles are small multiples of 4, like Windows handles.
Handle AddHandle(std::shared_ptr<KObject> object);
std::shared_ptr<KObject> LookupHandle(Handle h);
template <class T>
std::shared_ptr<T> LookupAs(Handle h) {
  return std::dynamic_pointer_cast<T>(LookupHandle(h));
}
bool RemoveHandle(Handle h);

// Sets an event object held by reference (false when it is no event).
bool SetEventObject(KObject* object);

// Named shared segments (Windows lifetime) used by named mappings, named
// kernel objects and shared sections.
struct Segment {
  std::string name;  // the name as given
  void* data = nullptr;
  size_t size = 0;
  ~Segment();
  // internal
  void* base = nullptr;
  size_t mapped = 0;
  std::string shmName;
};
// kind tells object kinds apart (an event and a mutex may not share a name).
// create: create when missing (else open only). init: the creator's content
// (zero when null).
std::shared_ptr<Segment> AttachSegment(const std::string& name, uint32_t kind, size_t size,
                                       bool create, const void* init, Created* created,
                                       uint32_t* error);
void ReleaseSegmentsAtExit();
// The segment holding this prefix's multi-object wait word.
std::atomic<uint32_t>* MultiWaitWord();

constexpr uint32_t kSegMapping = 1;
constexpr uint32_t kSegEvent = 2;
constexpr uint32_t kSegMutex = 3;
constexpr uint32_t kSegSection = 4;
constexpr uint32_t kSegKernel = 5;
constexpr uint32_t kSegRegistry = 6;
constexpr uint32_t kSegBroadcast = 7;
constexpr uint32_t kSegDatagram = 8;

uint32_t ThreadId();  // kernel thread id of the caller
bool ThreadAlive(uint32_t pid, uint32_t tid);
uint64_t ProcessStartTime(uint32_t pid);  // 0 when the process does not exist

std::string EnvOr(const char* name, const char* fallback);

// The calling thread's Winsock error (SocketLastError).
void SetSocketError(int wsaError);

// Sockets bound by BindReceivingBroadcasts (net_broadcast.cpp): the address
// the descriptor stands for (0 = none), and its removal when it is closed.
uint32_t InterfaceBinding(int fd);
void ForgetInterfaceBinding(int fd);

// Windows error number for an errno of a file operation.
uint32_t ErrorFromErrno(int e);
// Creates path and the folders above it; false with errno when it fails.
bool MakeDirectories(const std::string& path);
// Case-insensitive comparison of ASCII names, as Windows compares them.
bool SameName(const std::string& a, const std::string& b);

// Handles that ReadFile and WriteFile serve (files and devices).
class IoObject : public KObject {
 public:
  WaitWord* Word() override { return nullptr; }
  Acquire TryAcquire(bool) override { return Acquire::No; }
  virtual bool Read(void* buffer, uint32_t size, uint32_t* done, os::Overlapped* ov) = 0;
  virtual bool Write(const void* data, uint32_t size, uint32_t* done, os::Overlapped* ov) = 0;
};

// Opens "\\.\NAME" (devio.cpp); 0 with the last error set on failure.
Handle OpenDevice(const std::string& name, uint32_t access, uint32_t shareMode, uint32_t flags);

}  // namespace os::detail
