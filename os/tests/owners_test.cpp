// The owning types of handles and sockets, and the scope guard.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "os/kernel.h"
#include "os/net.h"
#include "os/scope_guard.h"

namespace {

std::string EventName(const char* base) {
  static int n = 0;
  return std::string("owners.") + base + "." + std::to_string(os::GetCurrentProcessId()) + "." +
         std::to_string(++n);
}

// A named event exists while some handle of it is open: whether an owner
// closed its handle shows in whether the name can still be opened.
bool EventExists(const std::string& name) {
  const os::Handle h = os::OpenEvent(name.c_str());
  if (!h) return false;
  os::CloseHandle(h);
  return true;
}

os::Handle NamedEvent(const std::string& name) { return os::CreateEvent(true, false, name.c_str()); }

TEST(UniqueHandle, ClosesWhenItGoesOrTakesAnotherAndReleaseHandsOn) {
  const std::string a = EventName("a"), b = EventName("b");
  {
    os::UniqueHandle owner(NamedEvent(a));
    ASSERT_TRUE(owner);
    EXPECT_TRUE(EventExists(a));
    owner.reset(NamedEvent(b));  // the first is closed, the second held
    EXPECT_FALSE(EventExists(a));
    EXPECT_TRUE(EventExists(b));
  }
  EXPECT_FALSE(EventExists(b));

  os::UniqueHandle owner(NamedEvent(a));
  const os::Handle raw = owner.get();
  const os::Handle released = owner.release();
  EXPECT_EQ(released, raw);
  EXPECT_FALSE(owner);
  EXPECT_EQ(owner.get(), os::kNoHandle);
  EXPECT_TRUE(EventExists(a));  // released, not closed
  os::CloseHandle(released);
  EXPECT_FALSE(EventExists(a));

  // Taking the handle it holds already keeps it open.
  os::UniqueHandle same(NamedEvent(a));
  same.reset(same.get());
  EXPECT_TRUE(EventExists(a));
}

TEST(UniqueHandle, MovingPassesOwnershipAndClosesWhatTheTargetHeld) {
  const std::string a = EventName("a"), b = EventName("b");
  os::UniqueHandle first(NamedEvent(a));
  os::UniqueHandle moved(std::move(first));
  EXPECT_FALSE(first);
  EXPECT_TRUE(moved);
  EXPECT_TRUE(EventExists(a));

  os::UniqueHandle target(NamedEvent(b));
  target = std::move(moved);
  EXPECT_FALSE(EventExists(b));
  EXPECT_TRUE(EventExists(a));
  target = os::UniqueHandle();
  EXPECT_FALSE(EventExists(a));
}

// A UDP port is taken while a socket is bound to it: whether an owner closed
// its socket shows in whether another socket can bind that port.
uint16_t BoundPort(os::Socket s) {
  uint16_t port = 0;
  if (!os::Bind(s, os::AddressFromString("127.0.0.1"), 0) || !os::GetSockName(s, nullptr, &port)) return 0;
  return port;
}

bool PortFree(uint16_t port) {
  os::UniqueSocket probe(os::UdpSocket());
  return probe && os::Bind(probe.get(), os::AddressFromString("127.0.0.1"), port);
}

TEST(UniqueSocket, ClosesWhenItGoesOrTakesAnotherAndReleaseHandsOn) {
  ASSERT_TRUE(os::SocketStartup());
  uint16_t first = 0, second = 0;
  {
    os::UniqueSocket owner(os::UdpSocket());
    ASSERT_TRUE(owner);
    first = BoundPort(owner.get());
    ASSERT_NE(first, 0);
    EXPECT_FALSE(PortFree(first));
    owner.reset(os::UdpSocket());
    EXPECT_TRUE(PortFree(first));
    second = BoundPort(owner.get());
    ASSERT_NE(second, 0);
  }
  EXPECT_TRUE(PortFree(second));

  os::UniqueSocket owner(os::UdpSocket());
  const uint16_t port = BoundPort(owner.get());
  ASSERT_NE(port, 0);
  const os::Socket released = owner.release();
  EXPECT_FALSE(owner);
  EXPECT_EQ(owner.get(), os::kInvalidSocket);
  EXPECT_FALSE(PortFree(port));  // released, not closed
  os::UniqueSocket moved;
  moved = os::UniqueSocket(released);
  os::UniqueSocket last(std::move(moved));
  EXPECT_FALSE(moved);
  EXPECT_FALSE(PortFree(port));
  last.reset();
  EXPECT_TRUE(PortFree(port));
  os::SocketCleanup();
}

TEST(ScopeGuard, UndoesAtTheEndOfItsScopeUnlessDismissed) {
  int undone = 0;
  auto step = [&](bool succeed) {
    os::ScopeGuard undo([&] { ++undone; });
    if (!succeed) return false;
    undo.Dismiss();
    return true;
  };
  EXPECT_FALSE(step(false));
  EXPECT_EQ(undone, 1);
  EXPECT_TRUE(step(true));
  EXPECT_EQ(undone, 1);
}

}  // namespace
