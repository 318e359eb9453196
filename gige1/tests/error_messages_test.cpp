// Enable_Error_Messages and the switch it sets: the box, the callback and
// the result bit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/interface_api.h"
#include "error_messages.h"
#include "os/testing.h"
#include "os/ui.h"

namespace {

// Runs Enable_Error_Messages through a table of flag words and checks what it returns, which
// message boxes the recorder caught and which texts reached Record. Record appends to g_called,
// which outlives a row and is therefore emptied before each call.
std::vector<std::string> g_called;
void Record(const char* text) { g_called.emplace_back(text); }

TEST(ErrorMessages, EnableShowsItsOwnMessageAsTheFlagsSay) {
  struct Case {
    uint32_t flags;
    gige2::ErrorMessageCallback callback;
    uint32_t result;
    size_t boxes, calls;
  };
  // Bit 0 gates the box and the callback: 0x5 calls Record once, while 0x4 has the callback bit
  // alone and calls nothing.
  for (const Case& c : {Case{0x3, nullptr, 0, 1, 0}, Case{0x9, nullptr, 0x8, 0, 0}, Case{0x5, Record, 0, 0, 1},
                        Case{0x4, Record, 0, 0, 0}, Case{0xF, Record, 0x8, 1, 1}}) {
    SCOPED_TRACE(c.flags);
    os::MessageBoxRecorder boxes;
    g_called.clear();
    EXPECT_EQ(Enable_Error_Messages(c.flags, c.callback), c.result);
    const auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), c.boxes);
    for (const auto& b : shown) {
      EXPECT_EQ(b.text, "Errormessages will appear");
      EXPECT_EQ(b.owner, 0u);
      EXPECT_EQ(b.type & (os::kMbTaskModal | os::kMbIconWarning), os::kMbTaskModal | os::kMbIconWarning);
    }
    EXPECT_EQ(g_called, std::vector<std::string>(c.calls, "Errormessages will appear"));
  }
  // The result bit goes when the log ends; the rest stays.
  gige1::ClearErrorMessageResult();
  // Builds on the last row: 0xF leaves four bits set, and without 0x8 that is 0x7.
  EXPECT_EQ(gige1::ErrorMessageFlags(), 0x7u);
  Enable_Error_Messages(0, nullptr);
}

}  // namespace
