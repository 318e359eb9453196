// The dialogs' arithmetic that needs no window: the network settings
// dialog's layout from the start dialog's size, and the MAC typed into the
// factory-IP dialog's six boxes.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "core/camera_set_dialog.h"
#include "core/force_ip.h"

namespace {

using namespace linkbench;

// The expected heights follow 120 + 30 * min(cameras, 20) for the list and max(300, list + 175)
// for the dialog. No camera would give 295, so the start height of 300 stands; one camera gives
// 150 + 175 = 325.
struct LayoutCase {
  const char* name;
  uint32_t cameras;
  int listHeight, dialogHeight;
  bool resetEnabled;
};

class CameraSetLayoutTest : public testing::TestWithParam<LayoutCase> {};

// Start dialog 400 x 300: rows of 30, 120 beside them; buttons under the list.
TEST_P(CameraSetLayoutTest, ListGrowsUpTo20RowsAndResetNeedsFewerThanTwoCameras) {
  const LayoutCase& c = GetParam();
  const CameraSetLayout l = LayOutCameraSet(400, 300, c.cameras);
  EXPECT_EQ(l.list, (Rect{12, 21, 372, c.listHeight}));
  EXPECT_EQ(l.dialog, (Rect{12, 21, 400, c.dialogHeight}));
  // The button row follows the list's bottom edge, 21 + listHeight, at a distance of 31: two
  // cameras put it at y = 232.
  const int top = 52 + c.listHeight;
  EXPECT_EQ(l.resetIp, (Rect{196, top, 80, 45}));
  EXPECT_EQ(l.back, (Rect{12, top, 100, 45}));
  EXPECT_EQ(l.set, (Rect{284, top, 100, 45}));
  EXPECT_EQ(l.expertView, (Rect{120, top, 72, 45}));
  EXPECT_EQ(l.resetEnabled, c.resetEnabled);
}

// The cases sit on both sides of each limit: one and two cameras for resetEnabled, 20 and 21 for
// the row cap.
INSTANTIATE_TEST_SUITE_P(Cameras, CameraSetLayoutTest,
                         testing::Values(LayoutCase{"None", 0, 120, 300, true}, LayoutCase{"One", 1, 150, 325, true},
                                         LayoutCase{"Two", 2, 180, 355, false},
                                         LayoutCase{"Twenty", 20, 720, 895, false},
                                         LayoutCase{"TwentyOne", 21, 720, 895, false},
                                         LayoutCase{"FortyEight", 48, 720, 895, false}),
                         [](const testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

// parts[0] is the most significant byte of mac, parts[5] the least.
struct MacCase {
  const char* name;
  std::array<std::string, 6> parts;
  uint64_t mac;
};

class MacPartsTest : public testing::TestWithParam<MacCase> {};

TEST_P(MacPartsTest, HexDigitsUpToTheFirstOther) { EXPECT_EQ(MacFromParts(GetParam().parts), GetParam().mac); }

// A box that stops early does not shift the others: "1g" gives 0x01, "x1" gives 0 because its
// first character already ends the digits, and "7" still lands in the fourth byte.
INSTANTIATE_TEST_SUITE_P(
    Boxes, MacPartsTest,
    testing::Values(MacCase{"Example", {"00", "08", "5E", "00", "04", "90"}, 0x00085E000490ull},
                    MacCase{"LowerCase", {"0a", "bc", "de", "f0", "12", "34"}, 0x0ABCDEF01234ull},
                    MacCase{"StopsAtOther", {"1g", "x1", "", "7", "ff", "FF"}, 0x01000007FFFFull},
                    MacCase{"AllZero", {"00", "00", "00", "00", "00", "0z"}, 0}),
    [](const testing::TestParamInfo<MacCase>& info) { return info.param.name; });

}  // namespace
