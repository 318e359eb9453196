// The command-name table: rows found by their code, padding, the unused
// indexes and the groups and indexes without a row.
#include <gtest/gtest.h>

#include <string>

#include "camsdk/command_codes.h"
#include "text/command_names.h"

namespace {

struct Case {
  const char* name;
  uint16_t code;
  const char* row;  // null: no row
};

// The low byte is the group, the high byte the index. Group 0x12 has an unused index 0x2D and no
// row at 0x2E, yet 0x3012 and 0x3112 are found again, so an index past the table's end does not
// always mean no row.
const Case kCases[] = {
    {"ArmCamera", camsdk::cmd::ARM_CAMERA, "ARM_CAMERA                              0x0A14"},
    {"BeyondTheGroupsRows", 0x3012, "GET_INTENSIFIED_LOOP_COUNT              0x3012"},
    {"SecondBeyondTheGroupsRows", 0x3112, "SET_INTENSIFIED_LOOP_COUNT              0x3112"},
    {"FastTimingMode", 0x2012, "SET_FAST_TIMING_MODE                    0x2012"},
    {"UnusedIndex", 0x0410, "not assigned"},
    {"LastIndexOfTheTimingTable", 0x2D12, "not assigned"},
    {"IndexBeyondTheTimingTable", 0x2E12, nullptr},
    {"RelativePhaseByItsCode", 0x441A, "LS_COMMAND_DDS_SET_RELATIVE_PHASE       0x441A"},
    {"FlimRowsPadToColumn43", 0x071B, "GET_FLIM_MASTER_MODULATION_FREQUENCY       0x071B"},
    {"BootGroupFirstRow", 0x0004, "HOLDINBOOT                              0x0004"},
    {"GroupWithoutTable", 0x0017, nullptr},
    {"IpConfiguration", 0x1F1F, nullptr},
    {"HeadEepromRead", 0x2003, nullptr},
};

class CommandName : public ::testing::TestWithParam<Case> {};

TEST_P(CommandName, Row) {
  const Case& c = GetParam();
  const char* row = camsdk::CommandName(c.code);
  if (!c.row) {
    // The row is streamed only when the check fails, and then it is not null.
    EXPECT_EQ(row, nullptr) << row;
    return;
  }
  // This must stop the test, since building a std::string from null is undefined.
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(std::string(row), c.row);
  // The longest row here has 43 characters of padded name and 6 of code, 49 in all, which leaves
  // room for the terminator in 50.
  EXPECT_LT(std::string(row).size(), 50u);
}

INSTANTIATE_TEST_SUITE_P(Codes, CommandName, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
