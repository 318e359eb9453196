// Named segments with Windows lifetime on POSIX shared memory.
//
// Each segment is a file of /dev/shm named "<prefix>_<name>": one header page
// (kind, size and the table of holding processes), then the data. Attach and
// detach run under one lock file per prefix (flock, released by the kernel
// when a holder dies). A segment whose holders are all dead is stale: it is
// cleared and taken as new. The last holder to detach removes it.
#include "os/shm.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "internal.h"

namespace os {
namespace detail {

namespace {

// Backs named shared memory that several processes open, and the mapping handles and views built
// on it. AttachSegment finds or creates a segment under PrefixLock, records the process in the
// shared header and registers it in a per-process map, so later attaches reuse one Segment.
// Handles and views each hold a shared_ptr to it; when the last goes, ~Segment takes the process
// out of the header and unlinks the file if no holder is left. Whether a segment counts as new
// depends on live holders, not on the file existing.
constexpr uint32_t kMagic = 0x4F4C4B53;  // "OLKS"
constexpr size_t kHeaderSize = 4096;
constexpr int kMaxHolders = 200;

// The start time tells a holder from a later process that got the same pid. The explicit padding
// keeps the layout equal for 32-bit and 64-bit processes sharing the header.
struct Holder {
  uint32_t pid;
  uint32_t pad;
  uint64_t startTime;
};
struct Header {
  uint32_t magic;
  uint32_t kind;
  uint64_t size;
  uint32_t holderCount;
  uint32_t pad;
  Holder holders[kMaxHolders];
};
// The data starts at kHeaderSize, so a larger table would run into it: 24 bytes plus 200 holders
// of 16 makes 3224 of 4096.
static_assert(sizeof(Header) <= kHeaderSize);

// A shm name takes one leading slash and no other, and a zero byte would end it early, so "a/b"
// becomes "/<prefix>_a_b". The cut at 240 keeps it below the 255-byte file name limit.
std::string SanitizedName(const std::string& name) {
  std::string s = std::string(ObjectPrefix()) + "_";
  for (char c : name) s += (c == '/' || c == 0) ? '_' : c;
  if (s.size() > 240) s.resize(240);
  return "/" + s;
}

// Serialises attach and detach of this prefix's segments between processes
// (flock) and threads (std::mutex: flock locks belong to the open file).
class PrefixLock {
 public:
  PrefixLock() {
    // Allocated and never freed, so the lock still works while static objects are being destroyed.
    static std::mutex* m = new std::mutex;
    guard_ = std::unique_lock<std::mutex>(*m);
    static int fd = -1;
    if (fd < 0) {
      std::string n = "/" + std::string(ObjectPrefix()) + ".lock";
      fd = shm_open(n.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    }
    fd_ = fd;
    if (fd_ >= 0)
      while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  // The body drops the flock before the member guard_ releases the mutex. In the other order a
  // second thread could take the flock through the same descriptor and lose it to this unlock.
  ~PrefixLock() {
    if (fd_ >= 0) flock(fd_, LOCK_UN);
  }

 private:
  std::unique_lock<std::mutex> guard_;
  int fd_ = -1;
};

// Segments this process holds, by shm name: a process holds each once.
std::map<std::string, std::weak_ptr<Segment>>& Registry() {
  static auto* r = new std::map<std::string, std::weak_ptr<Segment>>;
  return *r;
}

bool HolderAlive(const Holder& h) {
  if (!IsProcessAlive(h.pid)) return false;
  return ProcessStartTime(h.pid) == h.startTime;
}

// Comparing the pid alone is enough here: AttachSegment has just pruned dead holders or reset the
// table, so an entry with this pid is the process's own.
void AddHolder(Header* hd) {
  uint32_t pid = GetCurrentProcessId();
  for (uint32_t i = 0; i < hd->holderCount; ++i)
    if (hd->holders[i].pid == pid) return;
  if (hd->holderCount < kMaxHolders) {
    hd->holders[hd->holderCount].pid = pid;
    hd->holders[hd->holderCount].startTime = ProcessStartTime(pid);
    ++hd->holderCount;
  }
}

// Removes dead holders; returns the number left.
uint32_t PruneHolders(Header* hd) {
  uint32_t out = 0;
  for (uint32_t i = 0; i < hd->holderCount && i < kMaxHolders; ++i)
    if (HolderAlive(hd->holders[i])) hd->holders[out++] = hd->holders[i];
  hd->holderCount = out;
  return out;
}

}  // namespace

// Gives the start time in clock ticks since boot, or 0 if the process's stat file can't be opened
// or parsed.
uint64_t ProcessStartTime(uint32_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%u/stat", pid);
  FILE* f = std::fopen(path, "r");
  if (!f) return 0;
  char buf[1024];
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = 0;
  // Field 22 (start time); the command name (field 2) may hold blanks.
  const char* p = std::strrchr(buf, ')');
  if (!p) return 0;
  // Scanning starts after the last ')', so blanks or brackets in the command name don't shift the
  // count. Each blank opens the next field, and the loop stops with p on the first character of
  // field 22.
  int field = 2;
  for (++p; *p && field < 22; ++p)
    if (*p == ' ') ++field;
  return std::strtoull(p, nullptr, 10);
}

Segment::~Segment() {
  PrefixLock lock;
  auto& reg = Registry();
  auto it = reg.find(shmName);
  // A live entry belongs to a newer attach of the same name and must stay.
  if (it != reg.end() && it->second.expired()) reg.erase(it);
  if (base) {
    auto* hd = static_cast<Header*>(base);
    uint32_t pid = GetCurrentProcessId();
    uint32_t out = 0;
    for (uint32_t i = 0; i < hd->holderCount && i < kMaxHolders; ++i)
      if (hd->holders[i].pid != pid) hd->holders[out++] = hd->holders[i];
    hd->holderCount = out;
    // Needs the header, so it comes before munmap. Unlinking removes just the name.
    if (PruneHolders(hd) == 0) shm_unlink(shmName.c_str());
    munmap(base, mapped);
  }
}

// Returns null with *error set on failure: kErrorInvalidHandle for another kind,
// kErrorInvalidParameter if the existing segment is smaller than asked. A larger one is accepted
// and keeps its own size. init is copied for a fresh segment only and must hold size bytes.
std::shared_ptr<Segment> AttachSegment(const std::string& name, uint32_t kind, size_t size,
                                       bool create, const void* init, Created* created,
                                       uint32_t* error) {
  const std::string shm = SanitizedName(name);
  PrefixLock lock;
  auto& reg = Registry();
  if (auto it = reg.find(shm); it != reg.end()) {
    if (auto s = it->second.lock()) {
      auto* hd = static_cast<Header*>(s->base);
      if (hd->kind != kind) {
        if (error) *error = kErrorInvalidHandle;
        return nullptr;
      }
      if (s->size < size) {
        if (error) *error = kErrorInvalidParameter;
        return nullptr;
      }
      if (created) *created = Created::Existing;
      return s;
    }
  }
  // No O_EXCL: a file left by dead processes has to open too, and the holder table then decides
  // between new and existing.
  int fd = shm_open(shm.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
  if (fd < 0) {
    if (error) *error = (errno == ENOENT) ? kErrorFileNotFound : kErrorAccessDenied;
    return nullptr;
  }
  struct stat st {};
  fstat(fd, &st);
  bool fresh = true;
  size_t dataSize = size;
  // A file just created has no bytes yet, and touching a mapped page beyond its end would raise
  // SIGBUS. Shorter files therefore count as fresh.
  if (static_cast<size_t>(st.st_size) >= kHeaderSize) {
    void* hp = mmap(nullptr, kHeaderSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (hp != MAP_FAILED) {
      auto* hd = static_cast<Header*>(hp);
      if (hd->magic == kMagic && PruneHolders(hd) > 0) {
        if (hd->kind != kind) {
          munmap(hp, kHeaderSize);
          close(fd);
          if (error) *error = kErrorInvalidHandle;
          return nullptr;
        }
        fresh = false;
        dataSize = static_cast<size_t>(hd->size);
      }
      munmap(hp, kHeaderSize);
    }
  }
  if (!fresh && dataSize < size) {
    close(fd);
    if (error) *error = kErrorInvalidParameter;
    return nullptr;
  }
  if (fresh && !create) {
    // Only dead holders: the object no longer exists.
    shm_unlink(shm.c_str());
    close(fd);
    if (error) *error = kErrorFileNotFound;
    return nullptr;
  }
  // Rounds the data up to whole 4096-byte pages: 64 bytes give 4096 + 4096 = 8192, 5000 bytes give
  // 4096 + 8192 = 12288.
  const size_t total = kHeaderSize + ((dataSize + 4095) & ~size_t(4095));
  if (fresh) {
    // Stale or new: start from zero.
    if (ftruncate(fd, 0) != 0 || ftruncate(fd, static_cast<off_t>(total)) != 0) {
      close(fd);
      if (error) *error = kErrorNotEnoughMemory;
      return nullptr;
    }
  }
  void* base = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // The mapping stays valid without the descriptor.
  close(fd);
  if (base == MAP_FAILED) {
    if (error) *error = kErrorNotEnoughMemory;
    return nullptr;
  }
  auto* hd = static_cast<Header*>(base);
  void* data = static_cast<char*>(base) + kHeaderSize;
  if (fresh) {
    if (init) std::memcpy(data, init, size);
    hd->kind = kind;
    hd->size = dataSize;
    hd->holderCount = 0;
    // Marks the header as filled in; without it the next attach treats the file as fresh.
    hd->magic = kMagic;
  }
  AddHolder(hd);
  auto seg = std::make_shared<Segment>();
  seg->name = name;
  seg->shmName = shm;
  seg->base = base;
  seg->mapped = total;
  seg->data = data;
  seg->size = dataSize;
  reg[shm] = seg;
  if (created) *created = fresh ? Created::New : Created::Existing;
  return seg;
}

void ReleaseSegmentsAtExit() {
  // The process ends: drop its holder entries (removing segments nobody else
  // holds) but keep every mapping, since other threads may still use them.
  if (Registry().empty()) return;
  PrefixLock lock;
  uint32_t pid = GetCurrentProcessId();
  for (auto& [shm, weak] : Registry()) {
    auto s = weak.lock();
    if (!s || !s->base) continue;
    auto* hd = static_cast<Header*>(s->base);
    uint32_t out = 0;
    for (uint32_t i = 0; i < hd->holderCount && i < kMaxHolders; ++i)
      if (hd->holders[i].pid != pid) hd->holders[out++] = hd->holders[i];
    hd->holderCount = out;
    if (PruneHolders(hd) == 0) shm_unlink(shm.c_str());
  }
}

// The word is the start of the segment's data and is zero when first created. A failed attach is
// remembered as well, so callers get null for the rest of the process.
std::atomic<uint32_t>* MultiWaitWord() {
  // Attached once per process and kept for its life (waits may run at exit).
  static std::shared_ptr<Segment>* seg = [] {
    auto* s = new std::shared_ptr<Segment>(
        AttachSegment("olk.kernel", kSegKernel, 64, true, nullptr, nullptr, nullptr));
    return s;
  }();
  if (!*seg) return nullptr;
  return static_cast<std::atomic<uint32_t>*>((*seg)->data);
}

// ---------------------------------------------------------------- mappings

namespace {

// Keeps the segment attached while the handle lives. It can't be waited on: there is no wait word
// and an acquire never succeeds.
class MappingObject : public KObject {
 public:
  explicit MappingObject(std::shared_ptr<Segment> s) : seg(std::move(s)) {}
  WaitWord* Word() override { return nullptr; }
  Acquire TryAcquire(bool) override { return Acquire::No; }
  const char* Kind() const override { return "mapping"; }
  std::shared_ptr<Segment> seg;
};

// One entry per mapped view, keyed by the data address handed out. Views of one segment share that
// address, hence the multimap.
struct ViewTable {
  std::mutex lock;
  std::multimap<const void*, std::shared_ptr<Segment>> views;
};
ViewTable& Views() {
  static auto* v = new ViewTable;
  return *v;
}

}  // namespace
}  // namespace detail

using namespace detail;

// An existing mapping still yields a valid handle, with last error kErrorAlreadyExists; otherwise
// success leaves it to the initial reset.
Handle CreateFileMapping(const char* name, uint32_t size, Created* created) {
  SetLastError(0);
  if (size == 0) {
    SetLastError(kErrorInvalidParameter);
    return 0;
  }
  Created c = Created::New;
  uint32_t err = 0;
  std::shared_ptr<Segment> seg;
  if (name && *name) {
    seg = AttachSegment(name, kSegMapping, size, true, nullptr, &c, &err);
  } else {
    // Unnamed: private to this process.
    static std::atomic<uint32_t> counter{0};
    std::string n = "anon." + std::to_string(GetCurrentProcessId()) + "." + std::to_string(counter++);
    seg = AttachSegment(n, kSegMapping, size, true, nullptr, &c, &err);
    // The name is dropped at once so no other process can open it; the memory lives on through the
    // mapping.
    if (seg) shm_unlink(seg->shmName.c_str());
  }
  if (!seg) {
    SetLastError(err);
    return 0;
  }
  if (created) *created = c;
  Handle h = AddHandle(std::make_shared<MappingObject>(seg));
  if (c == Created::Existing) SetLastError(kErrorAlreadyExists);
  return h;
}

Handle OpenFileMapping(const char* name) {
  if (!name || !*name) {
    SetLastError(kErrorInvalidParameter);
    return 0;
  }
  uint32_t err = 0;
  // Size 0 passes the size check for any segment, and create=false makes a missing or stale one
  // fail.
  auto seg = AttachSegment(name, kSegMapping, 0, false, nullptr, nullptr, &err);
  if (!seg) {
    SetLastError(err ? err : kErrorFileNotFound);
    return 0;
  }
  return AddHandle(std::make_shared<MappingObject>(seg));
}

// The view holds its own reference, so the memory outlives the mapping handle. Each call needs a
// matching UnmapViewOfFile.
void* MapViewOfFile(Handle mapping) {
  auto m = LookupAs<MappingObject>(mapping);
  if (!m) {
    SetLastError(kErrorInvalidHandle);
    return nullptr;
  }
  ViewTable& vt = Views();
  std::lock_guard<std::mutex> g(vt.lock);
  vt.views.emplace(m->seg->data, m->seg);
  return m->seg->data;
}

bool UnmapViewOfFile(const void* view) {
  // Declared outside the block so that the last reference dies after vt.lock is released; ~Segment
  // takes the prefix lock and may unmap.
  std::shared_ptr<Segment> victim;
  ViewTable& vt = Views();
  {
    std::lock_guard<std::mutex> g(vt.lock);
    auto it = vt.views.find(view);
    if (it == vt.views.end()) {
      SetLastError(kErrorInvalidParameter);
      return false;
    }
    victim = std::move(it->second);
    vt.views.erase(it);
  }
  return true;
}

// The pointer width in the name keeps 32-bit and 64-bit processes on separate sections. The first
// attacher's initial bytes fill the section; later ones see its current contents.
void* AttachSharedSection(const char* libraryName, size_t size, const void* initial) {
  std::string name = std::string("section.") + libraryName + (sizeof(void*) == 8 ? ".64" : ".32");
  auto seg = AttachSegment(name, kSegSection, size, true, initial, nullptr, nullptr);
  if (!seg) return nullptr;
  ViewTable& vt = Views();
  std::lock_guard<std::mutex> g(vt.lock);
  vt.views.emplace(seg->data, seg);
  return seg->data;
}

void DetachSharedSection(void* view) { UnmapViewOfFile(view); }

}  // namespace os
