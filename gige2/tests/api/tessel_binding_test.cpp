// The binding of OLKTesselLib: every row's ordinal names the function of
// the row in the built library.
#include <gtest/gtest.h>

#include "core/tessel.h"
#include "os/module.h"

namespace {

using namespace gige2;

// Binds the library afresh for one table row per test and checks that the row's name and ordinal
// resolve to the same address.
class TesselRow : public ::testing::TestWithParam<size_t> {};

TEST_P(TesselRow, ResolvesByOrdinalToItsFunction) {
  TesselBinding binding;
  ASSERT_TRUE(BindTessel(kTesselLibraryName, &binding));
  const TesselBindingRow& row = kTesselBinding[GetParam()];
  void* byName = os::GetProcAddress(binding.module, row.name);
  EXPECT_NE(byName, nullptr);
  EXPECT_EQ(os::GetProcAddressByOrdinal(binding.module, row.ordinal), byName);
  UnbindTessel(&binding, false);
}

// Test names come from the rows, so each must be unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(Rows, TesselRow, ::testing::Range<size_t>(0, kTesselBindingRows),
                         [](const auto& info) { return std::string(kTesselBinding[info.param].name); });

// Checks two entries as filled first, so that the null after unbinding proves a change.
TEST(TesselBinding, UnbindingClearsTheTable) {
  TesselBinding binding;
  ASSERT_TRUE(BindTessel(kTesselLibraryName, &binding));
  EXPECT_NE(binding.api.GEVInit_OLK, nullptr);
  EXPECT_NE(binding.api.GEVClose_OLK, nullptr);
  UnbindTessel(&binding, false);
  EXPECT_EQ(binding.module, 0u);
  EXPECT_EQ(binding.api.GEVInit_OLK, nullptr);
}

}  // namespace
