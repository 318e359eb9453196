// Named mappings and shared sections: Windows lifetime between processes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "helper.h"
#include "os/module.h"
#include "os/shm.h"
#include "os/time.h"

namespace {

// Checks how long named shared memory lives and who sees its contents, using helper processes as
// the second party. A mapping stays reachable while a handle or a view holds it, and creating it
// again after the last one goes gives zeroed memory. Each mapping test takes a fresh name built
// from a base, the process id and a counter, as in "map.1234.1", so leftovers of another run do
// not collide. The last test covers a library's data section, which is shared without a name being
// passed.
std::string Unique(const char* base) {
  static int n = 0;
  return std::string(base) + "." + std::to_string(os::GetCurrentProcessId()) + "." + std::to_string(++n);
}

// Walks through one mapping's whole life: absent, created, shared, kept by a view alone, gone, and
// created anew.
TEST(Mappings, CreatorZeroesOpenerSharesAndLastCloseRemoves) {
  std::string name = Unique("map");
  EXPECT_EQ(os::OpenFileMapping(name.c_str()), 0u);
  os::Created created;
  os::Handle m = os::CreateFileMapping(name.c_str(), 25749, &created);
  ASSERT_NE(m, 0u);
  EXPECT_EQ(created, os::Created::New);
  auto* p = static_cast<unsigned char*>(os::MapViewOfFile(m));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 25749; ++i) ASSERT_EQ(p[i], 0) << i;
  // Marks the last valid byte of the requested size, so the second view is compared at the far end
  // and not just on the first page.
  p[25748] = 0x5A;

  os::Handle m2 = os::CreateFileMapping(name.c_str(), 25749, &created);
  EXPECT_EQ(created, os::Created::Existing);
  auto* p2 = static_cast<unsigned char*>(os::MapViewOfFile(m2));
  EXPECT_EQ(p2[25748], 0x5A);

  // Another process writes; this one sees it.
  EXPECT_EQ(ostest::RunHelper({"map-write", name, "0x12345678"}), 0u);
  uint32_t v;
  // The helper wrote through its own view, and the bytes are copied out of this one to avoid
  // reading a character buffer through an integer pointer.
  std::memcpy(&v, p, 4);
  EXPECT_EQ(v, 0x12345678u);

  // A view keeps the mapping alive after its handles are closed.
  os::CloseHandle(m);
  os::CloseHandle(m2);
  EXPECT_TRUE(os::UnmapViewOfFile(p2));
  // Both handles and one view are gone, so the first view alone keeps the name reachable. The new
  // handle is closed at once so that it does not extend the lifetime itself.
  os::Handle m3 = os::OpenFileMapping(name.c_str());
  EXPECT_NE(m3, 0u);
  os::CloseHandle(m3);
  EXPECT_TRUE(os::UnmapViewOfFile(p));
  // The second unmap of the same address must fail, and with no holder left the name can no longer
  // be opened.
  EXPECT_FALSE(os::UnmapViewOfFile(p));
  EXPECT_EQ(os::OpenFileMapping(name.c_str()), 0u);

  m = os::CreateFileMapping(name.c_str(), 4096, &created);
  EXPECT_EQ(created, os::Created::New);
  p = static_cast<unsigned char*>(os::MapViewOfFile(m));
  // This byte belonged to the number written by the helper, so a zero shows new memory and not the
  // old contents.
  EXPECT_EQ(p[0], 0);
  os::UnmapViewOfFile(p);
  os::CloseHandle(m);
}

// A killed holder cannot release its mapping, so its name must count as free afterwards and its
// contents must not reappear.
TEST(Mappings, SegmentOfAKilledProcessIsNotTrusted) {
  std::string name = Unique("stale");
  std::string ready = Unique("ready");
  os::Handle readyEvent = os::CreateEvent(true, false, ready.c_str());
  os::Handle helper = ostest::StartHelper({"map-hold", name, "0xDEAD", ready});
  // The helper signals this event once its value is in place; opening the mapping earlier would be
  // a race.
  ASSERT_EQ(os::WaitForSingleObject(readyEvent, 10000), os::kWaitObject0);
  // While the holder lives, its contents are shared.
  os::Handle live = os::OpenFileMapping(name.c_str());
  ASSERT_NE(live, 0u);
  auto* p = static_cast<uint32_t*>(os::MapViewOfFile(live));
  EXPECT_EQ(*p, 0xDEADu);
  // This process gives up its own view and handle before the kill, otherwise it would be a living
  // holder and the name would rightly stay in use.
  os::UnmapViewOfFile(p);
  os::CloseHandle(live);
  // Killed: it never detached, its segment stays behind but is recognised.
  os::TerminateProcess(helper, 9);
  // Termination may finish after the call returns, so the wait makes sure that the holder is gone
  // before the name is tried again.
  os::WaitForSingleObject(helper, 10000);
  os::CloseHandle(helper);
  EXPECT_EQ(os::OpenFileMapping(name.c_str()), 0u);
  os::Created created;
  os::Handle fresh = os::CreateFileMapping(name.c_str(), 4096, &created);
  EXPECT_EQ(created, os::Created::New);
  p = static_cast<uint32_t*>(os::MapViewOfFile(fresh));
  EXPECT_EQ(*p, 0u);
  os::UnmapViewOfFile(p);
  os::CloseHandle(fresh);
  os::CloseHandle(readyEvent);
}

// Asking for more than an existing mapping holds must fail and not return a handle to a shorter
// one: 100 bytes round up to one 4096-byte page, far below 100000.
TEST(Mappings, TooSmallExistingMappingIsRefused) {
  std::string name = Unique("small");
  os::Handle m = os::CreateFileMapping(name.c_str(), 100);
  ASSERT_NE(m, 0u);
  // Page rounding gives the first creator 4096 usable bytes at most.
  EXPECT_EQ(os::CreateFileMapping(name.c_str(), 100000), 0u);
  os::CloseHandle(m);
}

using AddFn = uint32_t (*)(uint32_t);
using ValueFn = uint32_t (*)(int);

// Loads the probe library here and in a helper, and expects both to work on one counter.
TEST(SharedSections, SharedBetweenProcessesWithInitialContents) {
  os::Handle lib = os::LoadLibrary("osprobe.dll");
  ASSERT_NE(lib, 0u);
  auto add = reinterpret_cast<AddFn>(os::GetProcAddress(lib, "probe_add"));
  auto value = reinterpret_cast<ValueFn>(os::GetProcAddress(lib, "probe_value"));
  ASSERT_TRUE(add && value);
  EXPECT_EQ(value(0), 0x5EC7u);  // initial contents from the library
  // The counter is compared relative to this reading, so the test does not depend on its starting
  // value: the helper adds 5, then the local call adds 2, giving 7.
  uint32_t before = value(1);
  EXPECT_EQ(ostest::RunHelper({"probe-add", "5"}), 0u);
  EXPECT_EQ(value(1), before + 5);
  add(2);
  EXPECT_EQ(value(1), before + 7);
  os::FreeLibrary(lib);
}

}  // namespace
