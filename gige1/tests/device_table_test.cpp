// The handle look-up of the exports, and the stop of the update threads.
#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <string>

#include "device_support.h"
#include "drv_entry.h"
#include "library.h"
#include "library_state.h"
#include "support.h"

namespace {

using namespace gige1;

// Each test runs between one attach and one detach. A missing view fails the assertion in SetUp,
// so the body is skipped; gtest still runs TearDown then, and the detach is made either way.
class Attached : public ::testing::Test {
 protected:
  void SetUp() override {
    LibraryAttach();
    ASSERT_NE(State().view, nullptr);
  }
  void TearDown() override { LibraryDetach(false); }
};

struct LookupCase {
  const char* name;
  // Decides the other expectations: 0 entries give None, 1 gives Found and 2 give Several.
  int entriesWithTheMac;
  Lookup lookup;
  const char* line;  // the export's log line, or ""
};
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

class HandleLookup : public Attached, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(HandleLookup, ByTheMacAtTheHandle) {
  const LookupCase& c = GetParam();
  gige1test::LogCapture log;
  constexpr uint64_t kMac = 0x000B4F001234;
  OwnRecord(5)->ui64MAC = kMac;
  const gige2::CameraHandle handle = HandleOf(OwnRecord(5));
  // One entry lands at index 10, two at 10 and 17. Neither is index 5, so a look-up that reused
  // the record's own index would fail, as would one that stopped at the first match without
  // noticing the second.
  for (int i = 0; i < c.entriesWithTheMac; ++i) Entry(10 + 7 * i).ui64MAC = kMac;
  // A near miss at a lower index: a look-up that matched only part of the MAC would return entry 2
  // instead of 10.
  Entry(2).ui64MAC = kMac + 1;

  DrvEntry* entry = nullptr;
  EXPECT_EQ(EntryOfHandle(handle, &entry), c.lookup);
  // With two matches the out pointer stays null, while FirstEntryOfHandle below still returns
  // entry 10; only the strict look-up treats the duplicate as a failure.
  EXPECT_EQ(entry, c.lookup == Lookup::Found ? &Entry(10) : nullptr);
  EXPECT_EQ(FirstEntryOfHandle(handle), c.entriesWithTheMac ? &Entry(10) : nullptr);
  uint32_t error = 0;
  EXPECT_EQ(EntryForExport("Set_Timeouts", handle, &error), entry);
  EXPECT_EQ(error, c.lookup == Lookup::Found ? 0u : gige2::kErrDeviceNotAvailable);
  if (*c.line) {
    EXPECT_EQ(log.Count(c.line), 1u) << ::testing::PrintToString(log.Messages());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Entries, HandleLookup,
    ::testing::Values(LookupCase{"NoEntry", 0, Lookup::None, "Set_Timeouts: Device not availiable"},
                      LookupCase{"OneEntry", 1, Lookup::Found, ""},
                      LookupCase{"TwoEntriesWithOneMac", 2, Lookup::Several, "Set_Timeouts: driver entry struct failure"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Attached, HandleThatIsNoRecordsFindsNoEntry) {
  Entry(0).ui64MAC = 0x000B4F000001;
  OwnRecord(0)->ui64MAC = 0x000B4F000001;
  uint8_t elsewhere[16] = {};
  const auto inside = static_cast<uint8_t*>(HandleOf(OwnRecord(0)));
  DrvEntry* entry = nullptr;
  // In order: no handle, memory outside the records, an address one byte past a valid handle, and
  // a proper handle whose record was given no MAC here. The find after the loop shows that the
  // set-up itself does match.
  for (gige2::CameraHandle h : {static_cast<gige2::CameraHandle>(nullptr), static_cast<gige2::CameraHandle>(elsewhere),
                                static_cast<gige2::CameraHandle>(inside + 1), HandleOf(OwnRecord(1))}) {
    EXPECT_EQ(EntryOfHandle(h, &entry), Lookup::None);
    EXPECT_EQ(FirstEntryOfHandle(h), nullptr);
  }
  EXPECT_EQ(EntryOfHandle(inside, &entry), Lookup::Found);
}

// An update thread that ends when its stop event is set, or only when the
// test lets it go.
struct UpdateThread {
  os::Handle stop = os::CreateEvent(true, false, nullptr);
  os::Handle release = os::CreateEvent(true, false, nullptr);
  os::Handle done = os::CreateEvent(true, false, nullptr);
  bool heedsStop = true;
  os::Handle Start() {
    // A thread that heeds its stop event has its second wait opened in advance, so stop alone ends
    // it. Otherwise stop is ignored and release alone ends it. Set heedsStop before calling Start,
    // because both this function and the thread read it.
    if (heedsStop) os::SetEvent(release);
    return os::CreateThread(
        [](void* self) -> uint32_t {
          auto* t = static_cast<UpdateThread*>(self);
          if (t->heedsStop) os::WaitForSingleObject(t->stop, os::kInfinite);
          os::WaitForSingleObject(t->release, os::kInfinite);
          os::SetEvent(t->done);
          return 0;
        },
        this);
  }
  // Sets both events so that either kind of thread can end, then waits for done before closing the
  // handles. The thread works on this object through a plain pointer and does not touch it after
  // setting done.
  ~UpdateThread() {
    os::SetEvent(stop);
    os::SetEvent(release);
    EXPECT_EQ(os::WaitForSingleObject(done, 30000), os::kWaitObject0);
    for (os::Handle h : {stop, release, done}) os::CloseHandle(h);
  }
};

struct StopCase {
  const char* name;
  bool firstStops, secondStops;
  std::vector<std::string> lines;
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class UpdateThreads : public Attached, public ::testing::WithParamInterface<StopCase> {};

TEST_P(UpdateThreads, StopWithinTheirWait) {
  const StopCase& c = GetParam();
  gige1test::LogCapture log;
  UpdateThread first, second;
  first.heedsStop = c.firstStops;
  second.heedsStop = c.secondStops;
  LibraryState& st = State();
  st.updateStop1 = first.stop;
  st.updateStop2 = second.stop;
  st.updateThread1 = first.Start();
  st.updateThread2 = second.Start();
  st.runUpdateThreads.store(true);
  // The call returns 0 even when a thread does not stop in time; only the log lines tell the cases
  // apart.
  EXPECT_EQ(DLL_SUPPORT_CloseUpdateThreads(), 0u);
  EXPECT_FALSE(st.runUpdateThreads.load());
  EXPECT_EQ(st.updateThread1, 0u);
  EXPECT_EQ(st.updateThread2, 0u);
  EXPECT_EQ(st.updateStop1, first.stop);
  std::vector<std::string> lines;
  for (const std::string& m : log.Messages())
    if (m.rfind("DLL_SUPPORT_CloseUpdateThreads", 0) == 0) lines.push_back(m);
  EXPECT_EQ(lines, c.lines);
  // The events belong to the two local objects, whose destructors close them when the body ends.
  // Clearing the state keeps the detach in TearDown from meeting closed handles.
  st.updateStop1 = st.updateStop2 = 0;
}

// These are compared as whole strings, so the spelling and the full stop, absent from k1Failed
// alone, have to match the library's log exactly.
const std::string k1Ok = "DLL_SUPPORT_CloseUpdateThreads: Close UpdateThread 1 suceeded.";
const std::string k1Failed = "DLL_SUPPORT_CloseUpdateThreads: Close UpdateThread 1 failed";
const std::string k2Ok = "DLL_SUPPORT_CloseUpdateThreads: Close UpdateThread 2 suceeded.";
const std::string k2Failed = "DLL_SUPPORT_CloseUpdateThreads: Close UpdateThread 2 failed.";
const std::string kAllOk = "DLL_SUPPORT_CloseUpdateThreads: Close UpdateThreads closed successfully.";

// The closing line is expected even when the first thread hangs, but not when the second does.
INSTANTIATE_TEST_SUITE_P(Library, UpdateThreads,
                         ::testing::Values(StopCase{"BothStop", true, true, {k1Ok, k2Ok, kAllOk}},
                                           StopCase{"FirstHangs", false, true, {k1Failed, k2Ok, kAllOk}},
                                           StopCase{"SecondHangs", true, false, {k1Ok, k2Failed}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
