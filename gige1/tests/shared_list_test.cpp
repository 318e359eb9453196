// The shared camera list across processes: the first process creates it,
// each process takes a block of its own, an eleventh gets none, a block
// that a process left goes to the next one.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "library.h"
#include "library_state.h"
#include "os/shm.h"
#include "support.h"

namespace {

using namespace gige1;

constexpr uint32_t kMark = 0x1D00;

// A second process holding a block until it is let go.
class Holder {
 public:
  explicit Holder(int id)
      : ready_("gige1_ready_" + std::to_string(id)), done_("gige1_done_" + std::to_string(id)) {
    readyEvent_ = os::CreateEvent(true, false, ready_.c_str());
    doneEvent_ = os::CreateEvent(true, false, done_.c_str());
    peer_ = gige1test::StartPeer({"hold", ready_, done_});
  }
  ~Holder() {
    if (peer_) Release();
    os::CloseHandle(readyEvent_);
    os::CloseHandle(doneEvent_);
  }
  bool Ready() { return peer_ && os::WaitForSingleObject(readyEvent_, 60000) == os::kWaitObject0; }
  // Ends the process without its detach.
  void Kill() {
    os::TerminateProcess(peer_, 9);
    EXPECT_EQ(os::WaitForSingleObject(peer_, 60000), os::kWaitObject0);
    os::CloseHandle(peer_);
    peer_ = 0;
  }
  uint32_t Release() {
    if (!peer_) return 0;
    os::SetEvent(doneEvent_);
    const uint32_t code = gige1test::PeerResult(peer_);
    peer_ = 0;
    return code;
  }

 private:
  std::string ready_, done_;
  os::Handle readyEvent_ = 0, doneEvent_ = 0, peer_ = 0;
};

// The instance whose block a holder marked; -1 when none.
int MarkedBlock(const SharedDevList* list, uint32_t block) {
  const uint32_t mark = list->blocks[block].records[47].dwDeviceNum;
  return mark >= kMark && mark < kMark + kMaxInstances ? static_cast<int>(mark - kMark) : -1;
}

bool AllZero(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i)
    if (p[i]) return false;
  return true;
}

TEST(SharedList, FirstProcessCreatesItZeroedAndTakesBlockZero) {
  LibraryAttach();
  SharedDevList* list = State().view;
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(State().instance, 0);
  EXPECT_EQ(AttachedProcesses(list).load(), 1u);
  EXPECT_EQ(OpenedCameras(list).load(), 0u);
  EXPECT_TRUE(AllZero(list->blocks, sizeof list->blocks));
  // The test's own view shows the count go back to 0.
  os::Handle mapping = os::OpenFileMapping(kSharedDevListName);
  ASSERT_NE(mapping, 0u);
  auto* seen = static_cast<SharedDevList*>(os::MapViewOfFile(mapping));
  ASSERT_NE(seen, nullptr);
  LibraryDetach(false);
  EXPECT_EQ(State().view, nullptr);
  EXPECT_EQ(AttachedProcesses(seen).load(), 0u);
  os::UnmapViewOfFile(seen);
  os::CloseHandle(mapping);
}

TEST(SharedList, BlocksStayApartAndAnEleventhProcessGetsNone) {
  LibraryAttach();
  SharedDevList* list = State().view;
  ASSERT_NE(list, nullptr);
  std::vector<std::unique_ptr<Holder>> holders;
  for (int i = 1; i < static_cast<int>(kMaxInstances); ++i) {
    holders.push_back(std::make_unique<Holder>(i));
    ASSERT_TRUE(holders.back()->Ready()) << "holder " << i;
  }
  EXPECT_EQ(AttachedProcesses(list).load(), kMaxInstances);
  for (uint32_t k = 1; k < kMaxInstances; ++k) EXPECT_EQ(MarkedBlock(list, k), static_cast<int>(k));

  EXPECT_EQ(gige1test::PeerResult(gige1test::StartPeer({"no-block"})), 0u);
  EXPECT_EQ(AttachedProcesses(list).load(), kMaxInstances);

  // Block 4 comes free and goes to the next process, the others stay.
  EXPECT_EQ(holders[3]->Release(), 0u);
  EXPECT_EQ(AttachedProcesses(list).load(), kMaxInstances - 1);
  EXPECT_TRUE(AllZero(&list->blocks[4], sizeof list->blocks[4]));
  Holder next(10);
  ASSERT_TRUE(next.Ready());
  for (uint32_t k = 1; k < kMaxInstances; ++k) EXPECT_EQ(MarkedBlock(list, k), static_cast<int>(k));
  EXPECT_EQ(next.Release(), 0u);
  for (auto& h : holders) EXPECT_EQ(h->Release(), 0u);
  holders.clear();
  EXPECT_EQ(AttachedProcesses(list).load(), 1u);
  LibraryDetach(false);
}

TEST(SharedList, AProcessThatDiedWithoutDetachDropsOutOfTheCount) {
  LibraryAttach();
  SharedDevList* list = State().view;
  ASSERT_NE(list, nullptr);
  {
    Holder dying(1);
    ASSERT_TRUE(dying.Ready());
    EXPECT_EQ(AttachedProcesses(list).load(), 2u);
    dying.Kill();
  }
  // Its block goes to the next process; the count is that of the living.
  Holder next(2);
  ASSERT_TRUE(next.Ready());
  EXPECT_EQ(MarkedBlock(list, 1), 1);
  EXPECT_EQ(AttachedProcesses(list).load(), 2u);
  EXPECT_EQ(next.Release(), 0u);
  EXPECT_EQ(AttachedProcesses(list).load(), 1u);
  LibraryDetach(false);
}

}  // namespace
