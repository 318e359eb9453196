// The camera-API frame over the fake interface library: a getter row end to
// end, the refusals and their order, the I/O-failure resynchronisation, the
// availability, value and time-out parts of a row, the interface-call form,
// and every row of the table checked against the record and its telegram.
#include "frame/frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "camsdk/command_codes.h"
#include "camsdk/error_code.h"
#include "fake_camera.h"
#include "rows/rows.h"
#include "sim/pattern.h"
#include "text/command_names.h"
#include "text/pointer_text.h"

namespace {

using namespace camsdktest;
using camsdk::Arg;
using camsdk::CommandRow;
using camsdk::In;
using camsdk::Out;
using camsdk::RunCommand;
namespace err = camsdk::err;
namespace rows = camsdk::rows;

// IsIoFailure accepts this value, so choosing it as a telegram's result sends a row into the
// resynchronisation path. The other failure used here, 0x80001020, does not.
constexpr uint32_t kIoFailure = 0x80322007;  // the GigE driver's "I/O operation failed."

// The position in the braces is the index by which a row's fields name an argument: ccd is 0, cam
// 1, power 2. Swapping two entries would still compile and would fill the wrong output.
uint32_t GetTemperature(const void* handle, int16_t* ccd, int16_t* cam, int16_t* power) {
  return RunCommand(rows::kGetTemperature, handle, {Out(ccd), Out(cam), Out(power)});
}

TEST(GetterRow, SendsItsHeaderWordAndFillsCacheAndOutputs) {
  OpenLog log;
  FakeCamera cam;
  int16_t ccd = 1, body = 1, power = 1;
  ASSERT_EQ(GetTemperature(cam.Handle(), &ccd, &body, &power), 0u);
  // The simulated camera reports -10, 31 and 42 degrees.
  EXPECT_EQ(ccd, -10);
  EXPECT_EQ(body, 31);
  EXPECT_EQ(power, 42);
  const camsdk::strGeneral& g = cam.Record().general;
  // The answer goes to two places, the caller's outputs and the open camera's record, so both are
  // compared with the same three numbers.
  EXPECT_EQ(g.sCCDTemperature, -10);
  EXPECT_EQ(g.sCamTemperature, 31);
  EXPECT_EQ(g.sPowerSupplyTemperature, 42);
  // One telegram: the first 32-bit word is code and size together, with an
  // answer buffer of the command's answer size.
  const std::vector<FakeCall> calls = cam.Calls();
  // The whole list is compared, so an extra telegram fails the test as well. It is an ASSERT
  // because calls.front() below needs at least one recorded call.
  ASSERT_EQ(cam.Telegrams(), std::vector<uint16_t>{camsdk::cmd::GET_TEMPERATURE});
  const FakeCall& call = calls.front();
  // A request without parameters: four header bytes and the check byte make 5.
  EXPECT_EQ(call.args[2], 5u);
  // Four header bytes, three 16-bit temperatures and the check byte: 4 + 6 + 1 = 11.
  EXPECT_EQ(call.args[4], 11u);
  EXPECT_TRUE(log.Has("GET_TEMPERATURE"));
}

TEST(GetterRow, AFailedCommandClearsCacheAndOutputsAndReturnsTheError) {
  FakeCamera cam;
  cam.ChooseResult(camsdk::cmd::GET_TEMPERATURE, 0x80001020);
  // The outputs start non-zero, so a zero afterwards shows that the failure cleared them.
  int16_t ccd = 1, body = 1, power = 1;
  EXPECT_EQ(GetTemperature(cam.Handle(), &ccd, &body, &power), 0x80001020u);
  // The OR is 0 only when all three outputs are 0.
  EXPECT_EQ(ccd | body | power, 0);
  EXPECT_EQ(cam.Record().general.sCCDTemperature, 0);  // the creation default -5 is gone
  EXPECT_EQ(cam.Record().general.sPowerSupplyTemperature, 0);
}

// A required output is tested before the handle is looked at: the handle is
// not even checked.
TEST(GetterRow, ANullOutputIsRefusedBeforeTheHandleIsLookedAt) {
  OpenLog log;
  int16_t t = 7;
  // Handle and second output are both null, so the result tells which check comes first: the
  // pointer error wins over the handle error.
  EXPECT_EQ(GetTemperature(nullptr, &t, nullptr, &t), err::kMemoryInvalid);
  const std::string text = log.Text();
  EXPECT_NE(text.find("ERROR 800A3006:\r\n---OLK_GetTemperature Check pointer\r\n"), std::string::npos) << text;
  // The result alone would not show that the handle check was skipped. The missing CheckHandle
  // line does.
  EXPECT_EQ(text.find("CheckHandle"), std::string::npos) << text;
}

// One way to obtain a handle that must be refused. The handle is made inside the test, since a
// closed record needs an owner that lives as long as the test body.
struct BadHandle {
  const char* name;
  // The handle; owner keeps a closed record's memory alive so that its
  // address is one that was valid once.
  void* (*make)(std::unique_ptr<camsdk::strCamera>* owner);
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failure would show the struct as raw bytes.
void PrintTo(const BadHandle& c, std::ostream* os) { *os << c.name; }

// Takes a filled record into the list of open cameras and out again. The memory stays readable and
// keeps its contents, so a check that only asked whether the address can be read would accept it.
// The caller's owner frees the record after the call under test.
void* ClosedRecord(std::unique_ptr<camsdk::strCamera>* owner) {
  *owner = std::make_unique<camsdk::strCamera>();
  camsdk::FillCamera(owner->get());
  camsdk::AddOpenCamera(owner->get());
  camsdk::RemoveOpenCamera(owner->get());
  return owner->get();
}
// Unmapped memory: a dereference would fault.
void* UnknownAddress(std::unique_ptr<camsdk::strCamera>*) { return reinterpret_cast<void*>(uintptr_t{0x10}); }
// All outputs are given in the test that uses this, so a null handle gets as far as the handle
// check and is not caught by the pointer check.
void* NullHandle(std::unique_ptr<camsdk::strCamera>*) { return nullptr; }

class InvalidHandle : public ::testing::TestWithParam<BadHandle> {};

TEST_P(InvalidHandle, IsRefusedWithBothLinesAndLeavesTheOutputsZero) {
  OpenLog log;
  FakeCamera other;  // an open camera that is not this handle
  std::unique_ptr<camsdk::strCamera> owner;
  void* handle = GetParam().make(&owner);
  int16_t ccd = 5, body = 5, power = 5;
  // With another camera open, the list of open cameras is not empty: the refusal has to depend on
  // this handle and not on whether some camera is open.
  EXPECT_EQ(GetTemperature(handle, &ccd, &body, &power), err::kHandleInvalid);
  EXPECT_EQ(ccd | body | power, 0);
  // Nothing may go out through the camera that happens to be open.
  EXPECT_TRUE(other.Telegrams().empty());
  const std::string text = log.Text();
  const std::string first =
      "ERROR A00A3002:\r\n---CheckHandle error! Handle 0x" + camsdk::PointerText(handle) + " is invalid!\r\n";
  const size_t at = text.find(first);
  ASSERT_NE(at, std::string::npos) << text;
  // The search starts at the first line's position, so this also fixes the order: the handle check
  // writes its line before the function adds its own with the same code.
  EXPECT_NE(text.find("ERROR A00A3002:\r\n---OLK_GetTemperature CheckHandle\r\n", at), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Frame, InvalidHandle,
                         ::testing::Values(BadHandle{"Closed", ClosedRecord}, BadHandle{"Unknown", UnknownAddress},
                                           BadHandle{"Null", NullHandle}),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ resynchronisation

struct ResyncCase {
  const char* name;
  // Put into a copy of the temperature row, so that one command serves all three policies.
  camsdk::Resync resync;
  uint32_t triggerResult;  // of the GET_TRIGGER_MODE that follows the I/O failure (0: the camera answers)
  // The result of RunCommand, which need not be that of the failed telegram: under Resumed a
  // failed GET_TEMPERATURE can end as 0.
  uint32_t expected;
};

void PrintTo(const ResyncCase& c, std::ostream* os) { *os << c.name; }

class Resynchronisation : public ::testing::TestWithParam<ResyncCase> {};

// One body for all policies: GET_TEMPERATURE fails with the I/O failure, and the case decides
// whether GET_TRIGGER_MODE follows and which result comes back.
TEST_P(Resynchronisation, SendsGetTriggerModeAndResumesOrKeepsTheError) {
  const ResyncCase& c = GetParam();
  OpenLog log;
  FakeCamera cam;
  cam.ChooseResult(camsdk::cmd::GET_TEMPERATURE, kIoFailure);
  if (c.triggerResult) cam.ChooseResult(camsdk::cmd::GET_TRIGGER_MODE, c.triggerResult);
  // The table's row is const and shared with the other tests, so the policy is changed in a local
  // copy.
  CommandRow row = rows::kGetTemperature;
  row.resync = c.resync;
  int16_t ccd = 1, body = 1, power = 1;
  EXPECT_EQ(RunCommand(row, cam.Handle(), {Out(&ccd), Out(&body), Out(&power)}), c.expected);
  // This holds for the resumed cases too. A result of 0 after a resynchronisation does not mean
  // that the temperatures were read: outputs and cache are zero, and a caller cannot tell that
  // from the result alone.
  EXPECT_EQ(ccd | body | power, 0);
  EXPECT_EQ(cam.Record().general.sCCDTemperature, 0);
  const std::vector<uint16_t> sent = cam.Telegrams();
  // With no policy the failed telegram is the only one and the resynchronisation line is absent.
  // The return keeps the checks below for the two policies that send GET_TRIGGER_MODE.
  if (c.resync == camsdk::Resync::None) {
    EXPECT_EQ(sent, std::vector<uint16_t>{camsdk::cmd::GET_TEMPERATURE});
    EXPECT_FALSE(log.Has("IOFAILURE"));
    return;
  }
  // GET_TEMPERATURE appears once: the failed command is not repeated after GET_TRIGGER_MODE.
  EXPECT_EQ(sent, (std::vector<uint16_t>{camsdk::cmd::GET_TEMPERATURE, camsdk::cmd::GET_TRIGGER_MODE}));
  EXPECT_TRUE(log.Has("ERROR 80322007:\r\n---OLK_GetTemperature IOFAILURE. Trying GetTriggerMode.\r\n"));
}

// Under Resumed the second result decides: 0 or 0x80001020 from GET_TRIGGER_MODE gives 0, since
// either is an answer to the telegram, while a second 0x80322007 is returned as the error.
// ErrorKept returns 0x80322007 even when GET_TRIGGER_MODE succeeds.
INSTANTIATE_TEST_SUITE_P(
    Frame, Resynchronisation,
    ::testing::Values(ResyncCase{"ResumedAfterTriggerMode", camsdk::Resync::Resumed, 0, 0},
                      ResyncCase{"ResumedUnlessTheSameFailure", camsdk::Resync::Resumed, kIoFailure, kIoFailure},
                      ResyncCase{"ResumedAfterAnotherFailure", camsdk::Resync::Resumed, 0x80001020, 0},
                      ResyncCase{"ErrorKept", camsdk::Resync::ErrorKept, 0, kIoFailure},
                      ResyncCase{"NoneSendsNothingMore", camsdk::Resync::None, 0, kIoFailure}),
    [](const auto& info) { return std::string(info.param.name); });

// The three accepted values differ only in bits 16 to 23, the device, which is therefore ignored.
// Each refused one changes another part of 0x80322007: the layer digit from 2 to 1, the last digit
// from 7 to 8, or the leading 8 to A.
TEST(Resynchronisation, OnlyDriverIoFailuresOfAnyDeviceAreResynchronised) {
  EXPECT_TRUE(camsdk::IsIoFailure(0x80322007));
  EXPECT_TRUE(camsdk::IsIoFailure(0x80002007));
  EXPECT_TRUE(camsdk::IsIoFailure(0x80332007));
  EXPECT_FALSE(camsdk::IsIoFailure(0x80321007));  // firmware layer
  EXPECT_FALSE(camsdk::IsIoFailure(0x80322008));
  EXPECT_FALSE(camsdk::IsIoFailure(0xA0322007));  // common table
}

// ------------------------------------------------------------ availability

TEST(Availability, AFeatureTheDescriptionLacksIsRefusedAndItsCacheCleared) {
  OpenLog log;
  FakeCamera cam;
  // A stale count. The refusal has to zero it, because the signal functions take this field as the
  // bound for signal numbers.
  cam.Record().sensor.signalDesc.wNumOfSignals = 9;
  uint16_t count = 3;
  EXPECT_EQ(RunCommand(rows::kGetHWIOSignalCount, cam.Handle(), {Out(&count)}), err::kOptionNotAvailable);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(cam.Record().sensor.signalDesc.wNumOfSignals, 0);
  // The decision comes from the cached description alone; the camera is not asked.
  EXPECT_TRUE(cam.Telegrams().empty());
  // The two blanks after the function name are part of the logged text.
  EXPECT_TRUE(log.Has("ERROR 800A3004:\r\n---OLK_GetHWIOSignalCount  Check availability in DESCRIPTION\r\n"));
}

TEST(Availability, AnAnnouncedFeatureReadsTheCameraAndACountRuleChangesWhatItReads) {
  // Two things are needed for a successful read: the simulated camera must have signals, which the
  // profile gives, and the cached description must announce them, which the next line sets by
  // hand.
  FakeCamera cam([](FakeControl& c) { ASSERT_TRUE(sim::NamedProfile("full", &c.profile)); });
  cam.Record().sensor.description.dwGeneralCapsDESC1 = camsdk::GENERALCAPS1_HW_IO_SIGNALS;
  uint16_t count = 0;
  ASSERT_EQ(RunCommand(rows::kGetHWIOSignalCount, cam.Handle(), {Out(&count)}), 0u);
  EXPECT_EQ(count, 4);
  // From here on the simulator puts 25 in the count of this command's answer, in place of the
  // profile's 4.
  sim::TelegramRule rule;
  rule.fault = sim::TelegramFault::Count;
  rule.code = camsdk::cmd::GET_NUMBER_HW_IO_SIGNALS;
  rule.value = 25;
  cam.AddRule(rule);
  ASSERT_EQ(RunCommand(rows::kGetHWIOSignalCount, cam.Handle(), {Out(&count)}), 0u);
  // Bounded by the arrays the count indexes.
  EXPECT_EQ(count, camsdk::kMaxSignals);
  EXPECT_EQ(cam.Record().sensor.signalDesc.wNumOfSignals, camsdk::kMaxSignals);
}

TEST(Availability, TheCameraRefusesWhatItsProfileLacksEvenWhenTheCacheClaimsIt) {
  FakeCamera cam;  // the plain profile: no signals
  // The bit opens the SDK's own gate, so the telegram is sent and the error is the camera's
  // answer, not kOptionNotAvailable.
  cam.Record().sensor.description.dwGeneralCapsDESC1 = camsdk::GENERALCAPS1_HW_IO_SIGNALS;
  uint16_t count = 0;
  EXPECT_EQ(RunCommand(rows::kGetHWIOSignalCount, cam.Handle(), {Out(&count)}), 0x80001020u);
}

// ------------------------------------------------------------ setter form

// A setter row as the families write them: the mode cached from the answer,
// a limit and a forbidden bit, the time-out raised around the telegram.
constexpr camsdk::TelegramField kModeRequest[] = {{.at = 4, .width = 2, .arg = 0}};
// The answer field names no argument: its value goes to the cache only. It sits at 4, right after
// the header, and with the check byte the telegram is 4 + 2 + 1 = 7 bytes, as in the row below.
constexpr camsdk::TelegramField kModeAnswer[] = {{.at = 4, .width = 2, .cache = CAMSDK_FIELD(timing.wTriggerMode)}};
// The order matters, since the first rule that applies decides. 4 has no bit of 0x8000, passes the
// first rule and is above 3, so it is refused with a line. 0x8001 meets both rules, but the first
// one refuses it, and its null reason means no line.
constexpr camsdk::ValueRule kModeRules[] = {
    {.arg = 0, .kind = camsdk::ValueRule::Kind::AnyBit, .limit = 0x8000, .reason = nullptr},
    {.arg = 0, .kind = camsdk::ValueRule::Kind::Above, .limit = 3},
};
// The row is not part of the SDK's table; its function name appears only in the log texts checked
// below.
const CommandRow kSetMode{
    .function = "OLK_TestSetMode",
    .code = camsdk::cmd::SET_TRIGGER_MODE,
    .requestSize = 7,
    .answerSize = 7,
    .form = camsdk::Form::Setter,
    .request = kModeRequest,
    .answer = kModeAnswer,
    .rules = kModeRules,
    .keepOnFailure = true,
    .timeoutMs = 10000,
};

TEST(SetterRow, CachesTheAnswerAndRaisesTheTimeoutAroundItsTelegramOnly) {
  FakeCamera cam;
  ASSERT_EQ(RunCommand(kSetMode, cam.Handle(), {In<uint16_t>(2)}), 0u);
  EXPECT_EQ(cam.Record().timing.wTriggerMode, 2);
  // The time-out calls and the telegram go into one list, because their order is what counts:
  // raising the time-out after the telegram would be useless.
  std::vector<std::pair<uint16_t, uint64_t>> seen;  // ordinal, command time-out
  // The error queries are left out, so the expected list holds only the calls that matter here.
  // For a time-out call the second argument is kept, for the telegram a 0.
  for (const FakeCall& c : cam.Calls())
    if (c.ordinal != gige2::kOrdGetCameraError)
      seen.emplace_back(c.ordinal, c.ordinal == gige2::kOrdSetTimeouts ? c.args[1] : 0);
  // Raised to the row's 10000, one telegram, then back to 400. Without the last call every later
  // command would wait with the long time-out.
  EXPECT_EQ(seen, (std::vector<std::pair<uint16_t, uint64_t>>{
                      {gige2::kOrdSetTimeouts, 10000}, {gige2::kOrdControlCommand, 0}, {gige2::kOrdSetTimeouts, 400}}));
  // Read back through the getter, the camera holds what was set.
  uint16_t mode = 0;
  ASSERT_EQ(RunCommand(rows::kGetTriggerMode, cam.Handle(), {Out(&mode)}), 0u);
  EXPECT_EQ(mode, 2);
}

TEST(SetterRow, ValueRulesRefuseBeforeAnythingIsSentWithOrWithoutALine) {
  OpenLog log;
  FakeCamera cam;
  // A value that differs from both refused ones, so the last check can show that neither reached
  // the cache.
  cam.Record().timing.wTriggerMode = 1;
  EXPECT_EQ(RunCommand(kSetMode, cam.Handle(), {In<uint16_t>(4)}), err::kWrongParameter);
  EXPECT_TRUE(log.Has("ERROR A00A3001:\r\n---OLK_TestSetMode Check limits\r\n"));
  // The log only has to keep its length during the second refusal to prove that no line was
  // written.
  const size_t lines = log.Text().size();
  EXPECT_EQ(RunCommand(kSetMode, cam.Handle(), {In<uint16_t>(0x8001)}), err::kWrongParameter);
  EXPECT_EQ(log.Text().size(), lines);  // refused without a line
  // Calls and not just telegrams: the rules are applied before the time-out is raised.
  EXPECT_TRUE(cam.Calls().empty());
  EXPECT_EQ(cam.Record().timing.wTriggerMode, 1);
}

TEST(SetterRow, AFailureKeepsTheCacheWhenTheRowSaysSoAndTheTimeoutIsSetBack) {
  FakeCamera cam;
  cam.Record().timing.wTriggerMode = 1;
  // The failure hits the telegram itself, after the time-out was raised, which is the case where
  // setting it back could be forgotten.
  cam.ChooseResult(camsdk::cmd::SET_TRIGGER_MODE, 0x80001016);
  EXPECT_EQ(RunCommand(kSetMode, cam.Handle(), {In<uint16_t>(2)}), 0x80001016u);
  EXPECT_EQ(cam.Record().timing.wTriggerMode, 1);
  const std::vector<FakeCall> calls = cam.Calls();
  ASSERT_FALSE(calls.empty());
  bool setBack = false;
  // The flag is overwritten for each call, so after the loop it describes the last one: the final
  // thing done must be setting 400, not merely something done along the way.
  for (const FakeCall& c : calls) setBack = c.ordinal == gige2::kOrdSetTimeouts && c.args[1] == 400;
  EXPECT_TRUE(setBack);
}

TEST(SetterRow, TheTimeoutRaiseNeedsAnOpenInterfaceCamera) {
  OpenLog log;
  FakeCamera cam;
  // The handle itself is still that of an open record, so the general handle check passes and the
  // interface state causes the refusal.
  cam.Record().apiManager.wCamState = camsdk::kCamStateOpened;  // bit 0x0004 clear
  EXPECT_EQ(RunCommand(kSetMode, cam.Handle(), {In<uint16_t>(2)}), err::kHandleInvalid);
  EXPECT_TRUE(log.Has("---OLK_TestSetMode Tried to call function, but handle is invalid.\r\n"));
  // The telegram is not sent with the old time-out instead; the command stops before any interface
  // call.
  EXPECT_TRUE(cam.Calls().empty());
}

// ------------------------------------------------------------ a row's own steps

// A getter whose failure leaves 1 in its cached field, whose prepare step
// sends a fixed request byte and whose tail reports whether it was resumed.
constexpr camsdk::TelegramField kBinningAnswer[] = {
    {.at = 4, .width = 2, .arg = 0, .cache = CAMSDK_FIELD(sensor.wBinHorz), .value = 1}};
// Replaces the four header bytes, code and size, and leaves the rest of the request alone. The
// size written is 5, the same as the row's requestSize, so header and buffer agree. The 0 lets the
// command go on.
uint32_t SendTemperatureRequest(camsdk::Call& call) {
  os::wire::PutLe32(call.request, camsdk::tel::HeaderWord(camsdk::cmd::GET_TEMPERATURE, 5));
  return 0;
}
// The tail's return value becomes the result of the command, so the resumed flag can be seen from
// outside.
uint32_t ReportResumed(camsdk::Call& call) { return call.resumed ? 0xC00A3001 : 0; }
// The answer size is 11 although only one 16-bit field is read, because the camera answers the
// GET_TEMPERATURE that prepare puts in, and that answer has 11 bytes. Bit 0 of required stands for
// argument 0.
const CommandRow kHooked{
    .function = "OLK_TestHooks",
    .code = camsdk::cmd::GET_BINNING,
    .requestSize = 5,
    .answerSize = 11,
    .answer = kBinningAnswer,
    .required = 0b1,
    .resync = camsdk::Resync::Resumed,
    .prepare = SendTemperatureRequest,
    .tail = ReportResumed,
};

TEST(RowSteps, PrepareChangesTheRequestAndTheTailGivesTheResult) {
  FakeCamera cam;
  uint16_t value = 0;
  // The camera got GET_TEMPERATURE in place of the row's code: its sensor
  // temperature lands in the binning field.
  ASSERT_EQ(RunCommand(kHooked, cam.Handle(), {Out(&value)}), 0u);
  EXPECT_EQ(cam.Telegrams(), std::vector<uint16_t>{camsdk::cmd::GET_TEMPERATURE});
  // -10 degrees as an unsigned 16-bit value: 65536 - 10 = 65526 = 0xFFF6.
  EXPECT_EQ(value, 0xFFF6);
  EXPECT_EQ(cam.Record().sensor.wBinHorz, 0xFFF6);
}

TEST(RowSteps, AFailureLeavesTheRowsFailureValueAndAResumedOneRunsTheTail) {
  FakeCamera cam;
  uint16_t value = 9;
  // The result is chosen for GET_TEMPERATURE and not for the row's code, since that is what the
  // camera receives after prepare.
  cam.ChooseResult(camsdk::cmd::GET_TEMPERATURE, 0x80001020);
  EXPECT_EQ(RunCommand(kHooked, cam.Handle(), {Out(&value)}), 0x80001020u);
  // Cache and output part ways on a failure: the cached field takes the row's value 1, the
  // caller's output becomes 0.
  EXPECT_EQ(cam.Record().sensor.wBinHorz, 1);
  EXPECT_EQ(value, 0);
  cam.ChooseResult(camsdk::cmd::GET_TEMPERATURE, kIoFailure);
  // The resynchronisation succeeds and would give 0; the tail sees the resumed flag and turns that
  // into its own code.
  EXPECT_EQ(RunCommand(kHooked, cam.Handle(), {Out(&value)}), 0xC00A3001u);
  EXPECT_EQ(cam.Record().sensor.wBinHorz, 0);  // resumed with an all-zero answer
}

// ------------------------------------------------------------ interface-call form

TEST(InterfaceCall, ChecksHandleAndInterfaceCameraAndLogsTheResult) {
  OpenLog log;
  FakeCamera cam;
  // Receives the camera's record once the checks have passed, and uses the interface's own handle
  // from it, not the one the caller holds.
  auto cancel = [](camsdk::strCamera& c) { return c.apiManager.functions.Cancel_Images(c.apiManager.hIfCamera); };
  ASSERT_EQ(camsdk::InterfaceCall(cam.Handle(), "OLK_CancelImages", cancel), 0u);
  const std::string handle = camsdk::PointerText(cam.Record().apiManager.hIfCamera);
  // The logged handle is that of the interface camera, too.
  EXPECT_TRUE(log.Has("OLK_CancelImages Handle: " + handle + " OK 0\r\n"));

  cam.Record().apiManager.wCamState = camsdk::kCamStateOpened;
  EXPECT_EQ(camsdk::InterfaceCall(cam.Handle(), "OLK_CancelImages", cancel), err::kHandleInvalid);
  EXPECT_TRUE(log.Has("---OLK_CancelImages Tried to call function, but handle is invalid.\r\n"));
  // A null handle is caught by the general handle check and logs a different line from the closed
  // interface above, though both give the same code.
  EXPECT_EQ(camsdk::InterfaceCall(nullptr, "OLK_CancelImages", cancel), err::kHandleInvalid);
  EXPECT_TRUE(log.Has("---OLK_CancelImages CheckHandle\r\n"));
  size_t cancels = 0;
  for (const FakeCall& c : cam.Calls()) cancels += c.ordinal == gige2::kOrdCancelImages;
  // Three attempts, one cancel: neither refusal ran the lambda.
  EXPECT_EQ(cancels, 1u);
}

// ------------------------------------------------------------ the fake's images

TEST(FakeInterface, FillsAnImageRequestWithThePatternWritesItsStatusAndSetsItsEvent) {
  FakeCamera cam;
  camsdk::strAPIManager& m = cam.Record().apiManager;
  // A manual-reset event that starts unset, so finding it signalled later is the fake's doing.
  const os::UniqueHandle event(os::CreateEvent(true, false, nullptr));
  // Filled with a known byte, and the status with all ones, so that untouched memory would be
  // noticed.
  std::vector<uint8_t> image(4096, 0xEE);
  uint32_t status = 0xFFFFFFFF;
  ASSERT_EQ(m.functions.Set_Image_Buffer(m.hIfCamera, event.get(), 1, 1, 1, 0x00010001, image.data(),
                                         static_cast<uint32_t>(image.size()), &status),
            0u);
  // A wait of 0 ms only polls: the event must already be set when Set_Image_Buffer returns.
  EXPECT_EQ(os::WaitForSingleObject(event.get(), 0), os::kWaitObject0);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(sim::CheckPattern(1, image.data(), image.size()), image.size());
  EXPECT_EQ(cam.Control().images, 1u);
}

// ------------------------------------------------------------ the row table

class RowTable : public ::testing::TestWithParam<const CommandRow*> {};

// A field that is not present passes, as many fields have no cache. Otherwise its end may touch
// the end of the record but not go past it.
bool InRecord(camsdk::RecordField f) { return !f.Present() || f.offset + f.width <= sizeof(camsdk::strCamera); }

TEST_P(RowTable, FieldsLieInsideTheirTelegramAndTheRecord) {
  const CommandRow& row = *GetParam();
  // These two codes are let through without an entry in the table of command names.
  const bool unnamed = row.code == camsdk::cmd::READ_HEAD_EEPROM || row.code == camsdk::cmd::WRITE_HEAD_EEPROM;
  EXPECT_TRUE(unnamed || camsdk::CommandName(row.code)) << std::hex << row.code;
  EXPECT_GE(row.requestSize, camsdk::tel::kMinSize);
  EXPECT_LE(row.requestSize, camsdk::tel::kMaxSize);
  EXPECT_GE(row.answerSize, camsdk::tel::kMinSize);
  EXPECT_LE(row.answerSize, camsdk::tel::kMaxSize);
  for (const camsdk::TelegramField& f : row.request) {
    EXPECT_GE(f.at, camsdk::tel::kParamOffset);
    // For a 7-byte request a 2-byte field at 4 ends at 6 and just fits; at 5 it would cover the
    // check byte.
    EXPECT_LE(f.at + f.width, row.requestSize - 1);  // the check byte stays the interface's
    EXPECT_TRUE(InRecord(f.cache));
  }
  for (const camsdk::TelegramField& f : row.answer) {
    EXPECT_GE(f.at, camsdk::tel::kParamOffset);
    EXPECT_LE(f.at + f.width, row.answerSize - 1);
    EXPECT_TRUE(InRecord(f.cache));
    // Answer fields must be cached at their own width. For request fields only the position in the
    // record is checked.
    EXPECT_TRUE(!f.cache.Present() || f.cache.width == f.width);
  }
  for (uint32_t bit = 0; bit < 32; ++bit) {
    // The shift is done before the AND, so this tests one bit of required; bit n stands for
    // argument n.
    if (!(row.required >> bit & 1)) continue;
    bool written = false;
    for (const camsdk::TelegramField& f : row.answer) written |= f.arg == static_cast<int8_t>(bit);
    // A tail can fill an output in code, which the table does not show, so rows with one are let
    // through.
    EXPECT_TRUE(written || row.tail) << "required output " << bit << " is never written";
  }
  EXPECT_TRUE(InRecord(row.availability.word));
}

// The function name becomes the test's name, so it has to be unique in the table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, RowTable, ::testing::ValuesIn(rows::AllRows().begin(), rows::AllRows().end()),
                         [](const auto& info) { return std::string(info.param->function); });

}  // namespace
