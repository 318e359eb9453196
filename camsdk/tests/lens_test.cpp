// The lens adapter: its replies parsed, the F-number table, and the lens
// functions over the simulator's scripted adapter behind the "full"
// profile's user-interface port.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "camsdk/command_codes.h"
#include "camsdk/error_code.h"
#include "lens/birger_reply.h"
#include "lens/lens_control.h"
#include "port_fixture.h"

namespace {

using namespace camsdktest;
namespace cmd = camsdk::cmd;
namespace err = camsdk::err;
using camsdk::strBirgerData;
using camsdk::strLens;
using camsdk::strLensControl;

// ------------------------------------------------------------ replies

struct Reply {
  const char* name;
  const char* text;
  uint32_t result;
  // The two letters of the command as ASCII codes, the first in the high byte: "pa" is 0x70 and
  // 0x61, so 0x7061. A 0 in a row that expects a failure means the command is not compared.
  uint16_t command;
  // kKept here means the parser must leave the record's type as it was.
  int32_t type;
  // Compared from element 0 upwards. Elements beyond the listed ones are not looked at, so an
  // empty list checks no numbers.
  std::vector<int32_t> values;  // as the type reads them
  const char* textData;         // type 0
  const char* line;             // a log line it writes (without "\r\n"), or null
};
void PrintTo(const Reply& r, std::ostream* os) { *os << r.name; }

// Reads element i from the array that the record's own type selects. Types without a case of their
// own fall back to lData, so a row expecting kKept must not come through here.
int32_t ValueAt(const strBirgerData& d, size_t i) {
  switch (d.lDataType) {
    case camsdk::kBirgerWords: return d.wData[i];
    case camsdk::kBirgerShorts: return d.sData[i];
    case camsdk::kBirgerDwords: return static_cast<int32_t>(d.dwData[i]);
    default: return d.lData[i];
  }
}

constexpr uint32_t kWrong = err::kWrongParameter;
// None of the types the rows expect from the parser (-1, 0, 1, 3, 4) equals 99, so finding it
// afterwards shows that the field was not written.
constexpr int32_t kKept = 99;  // the type the record had before

// The texts are split at "\r" into the echoed command, the status and the data. In
// "pa\rOK\r12,f56\r" the data line yields 12 and 56, the f being dropped. The Focus row mixes
// bases: "%:1234" and "#:0020" are read as hexadecimal, giving 0x1234 and 0x20, while
// "50mm,f28,3,f220" is decimal.
const Reply kReplies[] = {
    {"ApertureWords", "pa\rOK\r12,f56\r", 0, 0x7061, 1, {12, 56}, nullptr, "OLK_GetBirger pa WORD 12 56 0 0"},
    {"ApertureError", "pa\rERR5\rERR5\r", kWrong, 0, kKept, {}, nullptr,
     "---OLK_GetBirger error 5 (ERR5). See Birger manual for more information."},
    {"ErrorInTheDataLine", "pa\rOK\rERR7\r", kWrong, 0, kKept, {}, nullptr,
     "---OLK_GetBirger error 7 (ERR7). See Birger manual for more information."},
    {"Learned", "la\rOK\rDONE:LA\r", 0, 0x6C61, -1, {}, nullptr, "OLK_GetBirger la -"},
    {"LearnedOtherwise", "la\rOK\rDONE\r", kWrong, 0x6C61, -1, {}, nullptr,
     "---OLK_GetBirger: Returned string does not match DONE:LA - la\rOK\rDONE\r"},
    {"UnknownCommand", "zq\rOK\r17\r", kWrong, 0x7A71, 0, {}, "Unknown command", nullptr},
    {"BehindTheBootBanner", "BEI Boot Executive v2.1\rCopyright\rReady\rll\rOK\r", 0, 0x6C6C, -1, {}, nullptr, nullptr},
    {"ResetWithText", "rm1,0\rOK\rstarting\r", 0, 0x726D, 0, {}, "starting", nullptr},
    {"ApertureRange", "da\rOK\rf28,24,f220\r", 0, 0x6461, 3, {28, 24, 220}, nullptr, nullptr},
    {"Focus", "gs\rOK\r%:1234\r&:05\r@:50mm,f28,3,f220\r#:0020\r", 0, 0x6773, 4, {0x1234, 5, 50, 28, 3, 220, 0x20},
     nullptr, nullptr},
    {"FocusWithoutItsLines", "gs\rOK\r%:1234\r", kWrong, 0x6773, kKept, {}, nullptr, nullptr},
    {"HardwareVersionKeepsTheType", "hv\rOK\r3\r", 0, 0x6876, kKept, {3}, nullptr, nullptr},
    {"LensText", "lv\rOK\rLens 24-70mm\r", 0, 0x6C76, 0, {}, "Lens 24-70mm", nullptr},
    {"NumbersWithoutADataLine", "pa\rOK\r", kWrong, 0x7061, kKept, {}, nullptr, nullptr},
    {"UnreadableNumbers", "pa\rOK\rtwelve\r", kWrong, 0x7061, kKept, {}, nullptr, nullptr},
    {"StatusOtherThanOk", "pa\rBUSY\r1,f2\r", kWrong, 0, kKept, {}, nullptr, nullptr},
    {"OneLine", "pa", kWrong, 0, kKept, {}, nullptr, "---OLK_GetBirger: no input telegram - pa"},
};

class Replies : public ::testing::TestWithParam<Reply> {
 protected:
  OpenLog log_;
};

TEST_P(Replies, AreParsedByTheirCommand) {
  const Reply& r = GetParam();
  strBirgerData d;
  // The fill makes a field the parser forgets to write differ from a plausible zero. The type has
  // to be set after it, or the fill would overwrite kKept.
  std::memset(&d, 0xEE, sizeof d);
  d.lDataType = kKept;
  EXPECT_EQ(camsdk::ParseBirgerReply(r.text, &d), r.result);
  // A failing row that names a command is still compared: UnknownCommand expects 0x7A71 together
  // with kWrong. Failing rows with 0 leave open what the field holds.
  if (r.command || r.result == 0) {
    EXPECT_EQ(d.wCommand, r.command);
  }
  EXPECT_EQ(d.lDataType, r.type);
  // Where the type is kept, the record does not say which array was filled, so the words are read
  // directly: the hardware version 3 is expected in wData[0].
  for (size_t i = 0; i < r.values.size(); ++i)
    EXPECT_EQ(r.type == kKept ? d.wData[i] : ValueAt(d, i), r.values[i]) << i;
  if (r.textData) {
    EXPECT_STREQ(d.szText, r.textData);
  }
  if (r.line) {
    EXPECT_TRUE(log_.Has(std::string(r.line) + "\r\n")) << log_.Text();
  }
}

// The row's name becomes part of the test's name, so names must be unique within the table and
// consist of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Lens, Replies, ::testing::ValuesIn(kReplies),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ F-numbers

TEST(FNumberTable, StepsByTheFactorWithTheSnappedValuesCarriedOn) {
  strLens lens{};
  lens.dwFMin = 28;
  lens.dwApertureSteps = 24;
  lens.dwFMax = 220;
  camsdk::BuildFNumberTable(&lens);
  // 24 steps give 25 entries, since both ends count: index 0 is dwFMin and index 24 is dwFMax.
  // Another step of about 1.09 from 207 would give roughly 225, yet the last entry must be exactly
  // 220.
  const std::vector<uint32_t> expected = {28, 30, 33, 36, 40, 43, 47, 51, 56, 61, 67, 73, 80,
                                          87, 95, 103, 113, 123, 134, 147, 160, 174, 190, 207, 220};
  EXPECT_EQ(std::vector<uint32_t>(lens.dwFNumberTable, lens.dwFNumberTable + 25), expected);
  // The record started zeroed, so a 0 here shows that nothing was written behind the last step.
  EXPECT_EQ(lens.dwFNumberTable[25], 0u);
}

// ------------------------------------------------------------ the lens functions

class Lens : public PortCamera {
 protected:
  // Runs before the base fixture's destructor, so the lens objects are gone before the camera they
  // belong to is torn down.
  ~Lens() override { (void)camsdk::CleanupLensControl(); }
  // The camera opened anew with script's adapter, and the lens initialised.
  template <class Script>
  uint32_t Init(Script script) {
    (void)camsdk::CleanupLensControl();
    Reopen(script);
    // InitLensControl reads the handle as well as writing it: an existing one is reused and
    // counted again, a null one asks for a new object.
    lens_ = nullptr;
    return camsdk::InitLensControl(Handle(), &lens_);
  }
  uint32_t Init() {
    return Init([](sim::LensAdapterScript&) {});
  }
  // Valid only while the object is open. After a failed Init lens_ is null, and after a close it
  // must not be dereferenced.
  strLens& Record() { return *static_cast<strLensControl*>(lens_)->pstrLens; }
  // Counts over the telegrams recorded so far. A test interested in a single call clears the
  // fake's callCount beforehand.
  size_t Sent() const {
    const std::vector<uint16_t> codes = Cam().Telegrams();
    return std::count(codes.begin(), codes.end(), cmd::USER_INTERFACE_TRANSMIT_DATA);
  }

  void* lens_ = nullptr;
};

TEST_F(Lens, InitialisationReadsTheAdapterAndTheLens) {
  ASSERT_EQ(Init(), 0u) << log_.Text();
  const strLens& l = Record();
  EXPECT_EQ(l.wSize, 324);
  EXPECT_EQ(l.wHardwareVersion, 3);
  EXPECT_EQ(l.wBootVersion, 17);
  EXPECT_EQ(l.wSerialNumber, 0x2345);
  EXPECT_STREQ(l.szLensText, "Lens 24-70mm f/2.8");
  // Compared as a whole, so a stray kLensFlagNoLens would fail as well.
  EXPECT_EQ(l.dwLensFlags, camsdk::kLensFlagApertureLearned | camsdk::kLensFlagLensPresent);
  EXPECT_EQ(l.dwInitCount, 1u);
  EXPECT_EQ(l.dwFMin, 28u);
  EXPECT_EQ(l.dwApertureSteps, 24u);
  EXPECT_EQ(l.dwFMax, 220u);
  EXPECT_EQ(l.dwZoomMin, 24u);
  EXPECT_EQ(l.dwZoomMax, 70u);
  EXPECT_EQ(l.dwLensFocalLength, 50u);
  EXPECT_EQ(l.dwFocalLength, 50u);
  EXPECT_EQ(l.dwFNumberTable[24], 220u);
  EXPECT_EQ(l.lFocusMax, 0x3FFF);
  // The starting point of the focus moves below: the relative case adds 0x10 to it and expects
  // 0x0810.
  EXPECT_EQ(l.lFocusPos, 0x0800);
  const strLensControl& c = *static_cast<strLensControl*>(lens_);
  EXPECT_EQ(c.pstrUserInterfaceSettings->ucSettingByte[0], 1);
  EXPECT_EQ(c.pstrUserInterfaceSettings->ucSettingByte[1], 3);
  EXPECT_EQ(Waits().front(), camsdk::kSettleMs);
  EXPECT_EQ(Record().dwInitCount, 1u);
  // Again on the same handle: the same object, counted once more.
  void* again = lens_;
  ASSERT_EQ(camsdk::InitLensControl(Handle(), &again), 0u);
  EXPECT_EQ(again, lens_);
  EXPECT_EQ(Record().dwInitCount, 2u);
}

TEST_F(Lens, WithoutALensTheHandleStaysValidAndTheCameraIsMarked) {
  // A missing lens is not a failed initialisation: the call returns 0 and the object stays, but
  // its flags make the later lens calls refuse.
  ASSERT_EQ(Init([](sim::LensAdapterScript& s) { s.lensPresent = false; }), 0u);
  ASSERT_NE(lens_, nullptr);
  EXPECT_EQ(Record().dwLensFlags, camsdk::kLensFlagNoLens);
  EXPECT_EQ(Cam().Record().apiManager.wLensControl & 1, 1);
  uint16_t step = 9;
  EXPECT_EQ(camsdk::GetAperture(lens_, &step, nullptr), err::kOptionNotAvailable);
  EXPECT_TRUE(log_.Has("---CheckLensePresence  Check availability of lens.\r\n"));
}

TEST_F(Lens, WithoutAnAnswerToTheResetTheObjectIsFreedAndTheHandleNulled) {
  // Unlike a missing lens, a silent adapter fails the initialisation. The handle must come back
  // null and no object may remain, though the camera gets the same mark in bit 0 of wLensControl.
  EXPECT_EQ(Init([](sim::LensAdapterScript& s) { s.silent = true; }), err::kCommonError4);
  EXPECT_EQ(lens_, nullptr);
  EXPECT_FALSE(camsdk::LensObjectsExist());
  EXPECT_EQ(Cam().Record().apiManager.wLensControl & 1, 1);
}

TEST_F(Lens, AnAdapterReportingTooManyStepsKeepsTheTableBounded) {
  ASSERT_EQ(Init([](sim::LensAdapterScript& s) { s.steps = 80; }), 0u);
  // The reported 80 is cut to the limit before the table is built, so dwFMax ends up in the last
  // entry, index 49.
  EXPECT_EQ(Record().dwApertureSteps, camsdk::kMaxApertureSteps);
  EXPECT_EQ(Record().dwFNumberTable[49], 220u);
  // An entry written at index 50 would land in this field, so the unchanged 50 shows that the
  // build stopped in time.
  EXPECT_EQ(Record().dwLensFocalLength, 50u);
  // 50 is no entry of the table, only of the field behind it.
  uint32_t f = 50;
  // The search must end with the table. Running one entry further would find the 50 and accept it
  // as an aperture.
  EXPECT_EQ(camsdk::SetApertureF(lens_, &f, nullptr), err::kWrongParameter);
  EXPECT_TRUE(log_.Has("---OLK_SetApertureF: Aperture value 50 not found in list.\r\n"));
}

TEST_F(Lens, ApertureByStepAndByFNumber) {
  ASSERT_EQ(Init(), 0u);
  uint16_t step = 5;
  uint32_t status = 0;
  ASSERT_EQ(camsdk::SetAperture(lens_, &step, 0, &status), 0u);
  EXPECT_EQ(step, 5);
  EXPECT_EQ(status, camsdk::kLensStatusChanged);
  step = 2;
  // With the relative flag the 2 is an offset: 5 + 2 = 7, and the step reached is written back
  // over the request.
  ASSERT_EQ(camsdk::SetAperture(lens_, &step, camsdk::kLensRelative, &status), 0u);
  EXPECT_EQ(step, 7);
  uint32_t f = 0;
  ASSERT_EQ(camsdk::GetApertureF(lens_, &f, &step, &status), 0u);
  EXPECT_EQ(step, 7);
  // Entry 7 of the table 28, 30, 33, 36, 40, 43, 47, 51.
  EXPECT_EQ(f, 51u);
  EXPECT_EQ(status, 0u);
  f = 80;
  ASSERT_EQ(camsdk::SetApertureF(lens_, &f, &status), 0u);
  EXPECT_EQ(f, 80u);
  EXPECT_EQ(status, camsdk::kLensStatusChanged);
  ASSERT_EQ(camsdk::GetAperture(lens_, &step, &status), 0u);
  // The F-number 80 was looked up in the table, where it stands at index 12.
  EXPECT_EQ(step, 12);
}

TEST_F(Lens, ADifferentLensRebuildsTheTable) {
  ASSERT_EQ(Init(), 0u);
  // Makes the stored lens differ from the 50 mm the adapter reports, so the next read takes it for
  // an exchanged one. The zeroed entry 3 can return to 36 only through a rebuild of the table.
  Record().dwLensFocalLength = 35;
  Record().dwFNumberTable[3] = 0;
  uint32_t f = 0, status = 0;
  uint16_t step = 0;
  ASSERT_EQ(camsdk::GetApertureF(lens_, &f, &step, &status), 0u);
  EXPECT_EQ(status, camsdk::kLensStatusNewLens);
  EXPECT_EQ(Record().dwLensFocalLength, 50u);
  EXPECT_EQ(Record().dwFNumberTable[3], 36u);
}

struct FocusCase {
  const char* name;
  // An absolute position, or an offset from the current one when flags holds kLensRelative.
  int32_t requested;
  uint32_t flags;
  int32_t reached;
  uint32_t status;
  const char* line;
};
void PrintTo(const FocusCase& c, std::ostream* os) { *os << c.name; }

// The limits are 0 and 0x3FFF. A request of 0x4000 is one too many and ends at 0x3FFF; -5 ends at
// 0. Both still succeed, with the end flag added to the status and a log line.
const FocusCase kFocusCases[] = {
    // The check nibble of 1234 is 4: a wrong one the adapter refuses.
    {"Position", 0x1234, 0, 0x1234, camsdk::kLensStatusChanged, nullptr},
    {"AboveTheRange", 0x4000, 0, 0x3FFF, camsdk::kLensStatusChanged | camsdk::kLensStatusFocusAtEnd,
     "---OLK_SetFocus Value exceeds range: Set to lFocusMax"},
    {"BelowTheRange", -5, 0, 0, camsdk::kLensStatusChanged | camsdk::kLensStatusFocusAtEnd,
     "---OLK_SetFocus Value exceeds range: Set to lFocusMin"},
    {"Relative", 0x10, camsdk::kLensRelative, 0x0810, camsdk::kLensStatusChanged, nullptr},
};

// The parameter comes in through WithParamInterface because Lens already derives from the test
// base class; TestWithParam would bring in a second one.
class Focus : public Lens, public ::testing::WithParamInterface<FocusCase> {};

TEST_P(Focus, MovesAreClampedAndReadBack) {
  const FocusCase& c = GetParam();
  ASSERT_EQ(Init(), 0u);
  // Gives lFocusLast a known start of 0x0800, so the value checked at the end must come from the
  // move.
  Record().lFocusLast = Record().lFocusPos;
  int32_t focus = c.requested;
  uint32_t status = 0;
  ASSERT_EQ(camsdk::SetLensFocus(lens_, &focus, c.flags, &status), 0u) << log_.Text();
  EXPECT_EQ(focus, c.reached);
  EXPECT_EQ(status, c.status);
  // The stored position follows what was reached, not what was requested.
  EXPECT_EQ(Record().lFocusLast, c.reached);
  if (c.line) {
    EXPECT_TRUE(log_.Has(std::string(c.line) + "\r\n")) << log_.Text();
  }
}

INSTANTIATE_TEST_SUITE_P(Lens, Focus, ::testing::ValuesIn(kFocusCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Lens, WithManualFocusAMoveIsRefusedAndNotSent) {
  ASSERT_EQ(Init([](sim::LensAdapterScript& s) { s.manualFocus = true; }), 0u);
  EXPECT_TRUE(log_.Has("---CheckManualFocus  Focus is switched to manual. Please switch focus switch to AF!\r\n"));
  // Drops the calls of the initialisation, so that Sent() counts those of the refused move alone.
  Cam().Control().callCount = 0;
  int32_t focus = 0x100;
  EXPECT_EQ(camsdk::SetLensFocus(lens_, &focus, 0, nullptr), err::kOptionNotAvailable);
  EXPECT_TRUE(log_.Has("---CheckManualFocus  Check availability of focus control.\r\n"));
  EXPECT_EQ(Sent(), 0u);
  uint32_t status = 0;
  // Reading still works with the switch on manual; the status reports it instead of an error.
  ASSERT_EQ(camsdk::GetLensFocus(lens_, &focus, &status), 0u);
  EXPECT_EQ(status, camsdk::kLensStatusManualFocus);
}

TEST_F(Lens, AnAdapterErrorLeavesTheStoredValues) {
  // The adapter answers "pa" with error 5. The initialisation still succeeds, so the failure first
  // shows in SetAperture.
  ASSERT_EQ(Init([](sim::LensAdapterScript& s) { s.errorCommand[0] = 'p', s.errorCommand[1] = 'a', s.errorNumber = 5; }),
            0u);
  uint16_t step = 3;
  EXPECT_EQ(camsdk::SetAperture(lens_, &step, 0, nullptr), err::kWrongParameter);
  // Still 0 and not the requested 3: a refused command must not reach the record.
  EXPECT_EQ(Record().wApertureStep, 0);
  EXPECT_EQ(Record().wApertureStepLast, 0);
  EXPECT_TRUE(log_.Has("---OLK_GetBirger error 5 (ERR5). See Birger manual for more information.\r\n"));
}

TEST_F(Lens, AClosedHandleIsRefusedEverywhere) {
  ASSERT_EQ(Init(), 0u);
  ASSERT_EQ(camsdk::CloseLensControl(lens_), 0u);
  uint16_t step = 0;
  EXPECT_EQ(camsdk::GetAperture(lens_, &step, nullptr), err::kHandleInvalid);
  EXPECT_TRUE(log_.Has("---OLK_GetAperture CheckHandle\r\n"));
  int32_t focus = 0;
  EXPECT_EQ(camsdk::SetLensFocus(lens_, &focus, 0, nullptr), err::kHandleInvalid);
  EXPECT_TRUE(log_.Has("---OLK_SetFocus CheckHandle\r\n"));
  // The reply record is null here, so the handle has to be checked before that argument is used.
  EXPECT_EQ(camsdk::SendBirgerCommand(lens_, nullptr, "pa", 3, 100), err::kHandleInvalid);
  EXPECT_TRUE(log_.Has("---OLK_SendBirgerCommand CheckHandle\r\n"));
  // A second close must be refused by the handle check rather than free the object again.
  EXPECT_EQ(camsdk::CloseLensControl(lens_), err::kHandleInvalid);
  EXPECT_TRUE(log_.Has("---OLK_CloseLensControl CheckHandle\r\n"));
}

TEST_F(Lens, CleanupClosesEveryObject) {
  ASSERT_EQ(Init(), 0u);
  void* second = nullptr;
  // The null handle asks for an object of its own on the same camera, so two are open when the
  // cleanup runs.
  ASSERT_EQ(camsdk::InitLensControl(Handle(), &second), 0u);
  ASSERT_NE(second, lens_);
  EXPECT_EQ(camsdk::CleanupLensControl(), 0u);
  EXPECT_FALSE(camsdk::LensObjectsExist());
  EXPECT_TRUE(log_.Has("***OLK_CleanupLensControl done!\r\n"));
}

}  // namespace
