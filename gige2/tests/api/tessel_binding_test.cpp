// The binding of OLKTesselLib: every row's ordinal names the function of
// the row in the built library.
#include <gtest/gtest.h>

#include "os/module.h"
#include "tessel.h"

namespace {

using namespace gige2;

TEST(TesselBinding, RowsResolveByOrdinalToTheirFunctions) {
  TesselBinding binding;
  ASSERT_TRUE(BindTessel(kTesselLibraryName, &binding));
  size_t resolved = 0;
  for (size_t i = 0; i < kTesselBindingRows; ++i) {
    const TesselBindingRow& row = kTesselBinding[i];
    void* byName = os::GetProcAddress(binding.module, row.name);
    EXPECT_EQ(os::GetProcAddressByOrdinal(binding.module, row.ordinal), byName) << row.name;
    if (byName) ++resolved;
  }
  EXPECT_NE(binding.api.GEVInit_OLK, nullptr);
  EXPECT_NE(binding.api.GEVClose_OLK, nullptr);
  EXPECT_GE(resolved, 2u);
  UnbindTessel(&binding, false);
  EXPECT_EQ(binding.module, 0u);
  EXPECT_EQ(binding.api.GEVInit_OLK, nullptr);
}

}  // namespace
