// Main of every test binary. Listing the tests is always allowed; running
// them only inside the isolation that tools/olk-isolate provides.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "os/testing.h"

int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--gtest_list_tests") == 0) listing = true;
  if (!listing) {
    std::string why = os::TestIsolationProblem();
    if (!why.empty()) {
      std::fprintf(stderr,
                   "refusing to run: %s.\n"
                   "Tests may send datagrams; run them through ctest or tools/olk-isolate.\n",
                   why.c_str());
      return 2;
    }
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
