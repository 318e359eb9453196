// The OLKTesselLib calls of the tool: each bound by its ordinal to the
// function of its name in the built library, and the library's discovery as
// the tool calls it.
#include <gtest/gtest.h>

#include <string>

#include "core/tessel_port.h"
#include "os/module.h"

namespace {

using namespace linkbench;

class TesselCallRowTest : public ::testing::TestWithParam<size_t> {};

TEST_P(TesselCallRowTest, OrdinalNamesItsFunction) {
  BoundTessel tessel;
  ASSERT_TRUE(tessel.Bind());
  const TesselCallRow& row = kTesselCalls[GetParam()];
  void* byName = os::GetProcAddress(tessel.Module(), row.name);
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(os::GetProcAddressByOrdinal(tessel.Module(), row.ordinal), byName);
}

INSTANTIATE_TEST_SUITE_P(Linkbench, TesselCallRowTest, ::testing::Range<size_t>(0, kTesselCallCount),
                         [](const auto& info) { return std::string(kTesselCalls[info.param].name); });

TEST(TesselPort, UnboundCallsAnswerWithoutTheLibrary) {
  BoundTessel tessel;
  EXPECT_FALSE(tessel.Bind("OLKNoSuchLib.dll"));
  uint32_t ms = 0;
  EXPECT_EQ(tessel.GetHeartbeatRate(1, &ms), kTesselUnbound);
  // Bound, a closed slot answers as the library does.
  ASSERT_TRUE(tessel.Bind());
  EXPECT_EQ(tessel.GetHeartbeatRate(1, &ms), gev::GEV_ERR_NOT_OPEN);
  EXPECT_EQ(tessel.Close(1), gev::GEV_ERR_NOT_OPEN);
}

// The tool's call of the library's discovery.
class RecordingTessel : public BoundTessel {
 public:
  uint32_t DiscoveryOlk(gev::DISCOVERY_OLK* block, gev::DiscoveryProgressCallback progress, uint32_t waitMs,
                        uint8_t allSubnets) override {
    seen = block;
    progressGiven = progress != nullptr;
    wait = waitMs;
    all = allSubnets;
    block->count = 2;
    return gev::GEV_ERR_SOCKET;
  }
  const void* seen = nullptr;
  bool progressGiven = true;
  uint32_t wait = 0;
  uint8_t all = 1;
};

TEST(TesselPort, LibraryDiscoveryFillsTheStepsBuffer) {
  RecordingTessel tessel;
  DiscoveryBuffer buffer;
  EXPECT_EQ(buffer.Count(), 0);
  LibraryDiscovery(tessel, &buffer);
  EXPECT_EQ(tessel.seen, buffer.Block());
  EXPECT_FALSE(tessel.progressGiven);
  EXPECT_EQ(tessel.wait, 200u);
  EXPECT_EQ(tessel.all, 0);
  EXPECT_EQ(buffer.Count(), 2) << "the count byte, whatever the result";
  EXPECT_EQ(buffer.Records(), reinterpret_cast<uint8_t*>(buffer.Block()) + 13700);
}

}  // namespace
