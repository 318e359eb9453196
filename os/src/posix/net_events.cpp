// WSAEventSelect for FD_READ on POSIX: one watcher thread per process waits
// on an epoll set of the selected sockets. Each socket is armed one-shot:
// when it becomes readable the watcher sets its event and the socket stays
// quiet until a receive re-arms it, exactly as Windows records FD_READ once
// and re-enables it with the next recv. Level-triggered re-arming sets the
// event again at once while datagrams remain.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "internal.h"
#include "os/net.h"

namespace os {

namespace {

struct Selection {
  std::shared_ptr<detail::KObject> event;
  uint32_t generation;  // tells a re-used descriptor's new selection from the old one
};

struct Watcher {
  std::mutex lock;  // guards selections, nextGeneration and the epoll registrations
  std::map<int, Selection> selections;
  uint32_t nextGeneration = 1;
  int epoll = -1;
  std::atomic<int> count{0};  // selections; lets ReceiveFrom skip the lock when none
};

Watcher& TheWatcher() {
  static Watcher* w = new Watcher;  // never destroyed: the thread outlives exit
  return *w;
}

uint64_t Key(int fd, uint32_t generation) {
  return (static_cast<uint64_t>(generation) << 32) | static_cast<uint32_t>(fd);
}

void* WatchLoop(void*) {
  Watcher& w = TheWatcher();
  epoll_event ev[32];
  for (;;) {
    int n = epoll_wait(w.epoll, ev, 32, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return nullptr;
    }
    for (int i = 0; i < n; ++i) {
      int fd = static_cast<int>(static_cast<uint32_t>(ev[i].data.u64));
      uint32_t generation = static_cast<uint32_t>(ev[i].data.u64 >> 32);
      std::shared_ptr<detail::KObject> event;
      {
        std::lock_guard<std::mutex> g(w.lock);
        auto it = w.selections.find(fd);
        if (it == w.selections.end() || it->second.generation != generation) continue;
        event = it->second.event;
      }
      detail::SetEventObject(event.get());
    }
  }
}

// Starts the watcher once; false when epoll or the thread cannot be had.
bool StartWatcher(Watcher& w) {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [&] {
    w.epoll = epoll_create1(EPOLL_CLOEXEC);
    if (w.epoll < 0) return;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t t;
    ok = pthread_create(&t, &attr, WatchLoop, nullptr) == 0;
    pthread_attr_destroy(&attr);
  });
  return ok;
}

}  // namespace

void RearmEventSelect(Socket s) {
  Watcher& w = TheWatcher();
  if (w.count.load(std::memory_order_relaxed) == 0) return;
  int fd = static_cast<int>(s);
  std::lock_guard<std::mutex> g(w.lock);
  auto it = w.selections.find(fd);
  if (it == w.selections.end()) return;
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLONESHOT;
  ev.data.u64 = Key(fd, it->second.generation);
  epoll_ctl(w.epoll, EPOLL_CTL_MOD, fd, &ev);
}

bool EventSelectRead(Socket s, Handle event) {
  if (s == kInvalidSocket || s > 0x7FFFFFFF) {
    detail::SetSocketError(kWsaENotSock);
    return false;
  }
  int fd = static_cast<int>(s);
  Watcher& w = TheWatcher();
  if (event == 0) {
    std::lock_guard<std::mutex> g(w.lock);
    if (w.selections.erase(fd) != 0) {
      w.count.fetch_sub(1);
      epoll_ctl(w.epoll, EPOLL_CTL_DEL, fd, nullptr);
    }
    return true;
  }
  auto object = detail::LookupHandle(event);
  if (!object || std::strcmp(object->Kind(), "event") != 0) {
    detail::SetSocketError(kWsaEInval);
    return false;
  }
  if (!StartWatcher(w)) {
    detail::SetSocketError(kWsaENoBufs);
    return false;
  }
  int fl = fcntl(fd, F_GETFL);
  if (fl < 0 || fcntl(fd, F_SETFL, fl | O_NONBLOCK) != 0) {
    detail::SetSocketError(kWsaENotSock);
    return false;
  }
  std::lock_guard<std::mutex> g(w.lock);
  uint32_t generation = w.nextGeneration++;
  if (w.nextGeneration == 0) w.nextGeneration = 1;
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLONESHOT;
  ev.data.u64 = Key(fd, generation);
  bool existed = w.selections.count(fd) != 0;
  if (epoll_ctl(w.epoll, existed ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &ev) != 0) {
    detail::SetSocketError(kWsaENotSock);
    return false;
  }
  w.selections[fd] = Selection{std::move(object), generation};
  if (!existed) w.count.fetch_add(1);
  return true;
}

}  // namespace os
