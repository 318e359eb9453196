// The hardware I/O signals over the fake interface library and the
// simulator's "full" profile (four signals; signal 2 has the timing function
// on select 1): the count first, the number checks of every function, the
// descriptor and setting reads, the timing search and its bounds.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "camsdk/command_codes.h"
#include "camsdk/error_code.h"
#include "description/description.h"
#include "fake_camera.h"
#include "signals/hw_io_signals.h"

namespace {

using namespace camsdktest;
namespace cmd = camsdk::cmd;
namespace err = camsdk::err;
using camsdk::kFindTimingSignal;
using camsdk::strSignal;
using camsdk::strSingleSignalDesc;

constexpr uint16_t kTimingSignal = 2;  // the profile's signal with a timing select
constexpr uint16_t kTimingSelect = 1;

// The SDK compares wSize with the size it expects and refuses a smaller one, so a setting must
// carry its size before it is passed in, for reading as well as for writing.
strSignal Setting() {
  strSignal s{};
  s.wSize = sizeof s;
  return s;
}

// The "full" camera with its description read, so that the signals are
// announced.
class Signals : public ::testing::Test {
 protected:
  // A reportedCount of 0 leaves the camera's own count of four. The checks in the body are EXPECTs
  // because an ASSERT contains a return statement, which a constructor does not allow.
  explicit Signals(uint16_t reportedCount = 0)
      : cam_([](FakeControl& f) { ASSERT_TRUE(sim::NamedProfile("full", &f.profile)); }) {
    camsdk::strDescription d{};
    d.wSize = sizeof d;
    // This fills the cached capability word. Without it the signal functions would refuse with
    // kOptionNotAvailable.
    EXPECT_EQ(camsdk::GetCameraDescription(cam_.Handle(), &d), 0u);
    if (reportedCount) {
      sim::TelegramRule rule;
      rule.fault = sim::TelegramFault::Count;
      rule.code = cmd::GET_NUMBER_HW_IO_SIGNALS;
      rule.count = 0;
      rule.value = reportedCount;
      cam_.AddRule(rule);
    }
  }
  // Apart from returning the count, this stores it in the record, which the other functions
  // require. Tests call it for that effect even when they ignore the value.
  uint16_t ReadCount() {
    uint16_t count = 0;
    EXPECT_EQ(camsdk::GetHWIOSignalCount(Handle(), &count), 0u);
    return count;
  }
  // Each signal's descriptor, then its setting, which reads the timing of
  // the selects the descriptor marks and so fills the cached functionalities.
  void ReadSignals(uint16_t count) {
    // The descriptor has to come first: the setting's read consults it to decide which selects
    // have a timing to fetch. In the opposite order the functionalities would stay empty and the
    // search for the timing signal would find nothing.
    for (uint16_t n = 0; n < count; ++n) {
      strSingleSignalDesc d{};
      d.wSize = sizeof d;
      EXPECT_EQ(camsdk::GetHWIOSignalDescriptor(Handle(), n, &d), 0u) << n;
      strSignal s = Setting();
      EXPECT_EQ(camsdk::GetHWIOSignal(Handle(), n, &s), 0u) << n;
    }
  }
  void* Handle() { return cam_.Handle(); }
  camsdk::strCamera& Record() { return cam_.Record(); }

  // Declared before the camera, so the log is open while the camera is created and closes after
  // the camera is gone.
  OpenLog log_;
  FakeCamera cam_;
};

// ------------------------------------------------------------ the checks every function makes

struct NumberedCall {
  const char* name;
  // Wraps the function so that only the signal number varies. The other arguments are valid, which
  // leaves the number as the reason for a refusal.
  std::function<uint32_t(void* handle, uint16_t signal)> call;
  const char* noCount;   // the line before the count was read
  const char* noNumber;  // the line for a number not below the count
};

// The five functions share the two checks but not the wording, so the expected lines are written
// out for each and must be changed along with the SDK's texts.
const NumberedCall kNumberedCalls[] = {
    {"Descriptor",
     [](void* h, uint16_t n) {
       strSingleSignalDesc d{};
       d.wSize = sizeof d;
       return camsdk::GetHWIOSignalDescriptor(h, n, &d);
     },
     "---OLK_GetHWIOSignalDescriptor Call OLK_GetHWIOSignalCount first",
     "---OLK_GetHWIOSignalDescriptor Check wNumOfSignals"},
    {"GetSignal",
     [](void* h, uint16_t n) {
       strSignal s = Setting();
       return camsdk::GetHWIOSignal(h, n, &s);
     },
     "---OLK_GetHWIOSignal Call OLK_GetHWIOSignalCount first", "---OLK_GetHWIOSignal Check wNumOfSignals"},
    {"SetSignal",
     [](void* h, uint16_t n) {
       strSignal s = Setting();
       return camsdk::SetHWIOSignal(h, n, &s);
     },
     "---OLK_SetHWIOSignal Call OLK_GetHWIOSignalCount first", "---OLK_SetHWIOSignal Check wNumOfSignals"},
    {"GetTiming",
     [](void* h, uint16_t n) {
       uint16_t select = 0;
       uint32_t timing = 0;
       // This function takes the number by address, since it can also return the signal it found.
       // The address is that of the lambda's own copy, so the caller's number stays unchanged.
       return camsdk::GetHWIOSignalTiming(h, &n, &select, &timing);
     },
     "---OLK_GetHWIOSignalTiming strSensor.strSignalDesc.wNumOfSignals is zero. Call OLK_GetHWIOSignalCount first",
     "---OLK_GetHWIOSignalTiming Check wSignalNum vs. strSensor.strSignalDesc.wNumOfSignals"},
    {"SetTiming", [](void* h, uint16_t n) { return camsdk::SetHWIOSignalTiming(h, n, 0, 1); },
     "---OLK_SetHWIOSignalTiming Call OLK_GetHWIOSignalCount first",
     "---OLK_SetHWIOSignalTiming Check wSignalNum vs. strSensor.strSignalDesc.wNumOfSignals"},
};

// Combines the fixture with a parameter. Signals is already a Test, hence WithParamInterface and
// not TestWithParam, which would bring in a second Test base.
class SignalNumbers : public Signals, public ::testing::WithParamInterface<NumberedCall> {};

TEST_P(SignalNumbers, NeedTheCountFirstAndANumberBelowIt) {
  const NumberedCall& c = GetParam();
  // Forgets the calls made by the fixture, so that the check for telegrams covers only what
  // follows.
  cam_.Control().callCount = 0;
  // 0 is a valid number on this camera, yet it is refused while the stored count is still 0.
  EXPECT_EQ(c.call(Handle(), 0), err::kWrongParameter);
  EXPECT_TRUE(log_.Has(std::string(c.noCount) + "\r\n")) << log_.Text();
  const uint16_t count = ReadCount();
  ASSERT_EQ(count, 4);
  cam_.Control().callCount = 0;
  // The count is 4, so the valid numbers are 0 to 3 and the count itself is the first one refused.
  EXPECT_EQ(c.call(Handle(), count), err::kWrongParameter);
  EXPECT_TRUE(log_.Has(std::string(c.noNumber) + "\r\n")) << log_.Text();
  // Both refusals rest on the stored count. The reset after ReadCount keeps its own telegram out
  // of this check, and the earlier refusal is judged by its result and line.
  EXPECT_TRUE(cam_.Telegrams().empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalNumbers, ::testing::ValuesIn(kNumberedCalls),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Signals, WithoutTheCapabilityEveryFunctionIsRefusedWithTwoBlanks) {
  Record().sensor.description.dwGeneralCapsDESC1 &= ~camsdk::GENERALCAPS1_HW_IO_SIGNALS;
  // A believable count, so that the refusal must come from the missing capability bit.
  Record().sensor.signalDesc.wNumOfSignals = 4;
  uint16_t count = 9;
  EXPECT_EQ(camsdk::GetHWIOSignalCount(Handle(), &count), err::kOptionNotAvailable);
  EXPECT_EQ(Record().sensor.signalDesc.wNumOfSignals, 0);
  strSignal s = Setting();
  // The count is 0 by now, and still the availability line is logged and not the one asking for
  // the count: availability is checked first.
  EXPECT_EQ(camsdk::GetHWIOSignal(Handle(), 0, &s), err::kOptionNotAvailable);
  EXPECT_TRUE(log_.Has("---OLK_GetHWIOSignal  Check availability in DESCRIPTION\r\n"));
}

// ------------------------------------------------------------ descriptors and settings

TEST_F(Signals, TheDescriptorAndTheSettingComeFromTheCameraAndAreCached) {
  ReadCount();
  strSingleSignalDesc d{};
  // One byte too small is enough for a refusal.
  d.wSize = sizeof d - 1;
  EXPECT_EQ(camsdk::GetHWIOSignalDescriptor(Handle(), kTimingSignal, &d), err::kBufferTooSmall);
  EXPECT_TRUE(log_.Has("---OLK_GetHWIOSignalDescriptor  Check wsize parameter\r\n"));
  d.wSize = sizeof d;
  ASSERT_EQ(camsdk::GetHWIOSignalDescriptor(Handle(), kTimingSignal, &d), 0u);
  EXPECT_STREQ(d.szSignalName[0], "Status Busy");
  EXPECT_STREQ(d.szSignalName[2], "Status Exposure");
  EXPECT_EQ(d.wSignalDefinitions, 0x0020);
  EXPECT_EQ(d.wSignalPolarity, 0x0003);
  // The record keeps the descriptor under the signal's own number, where the setting functions
  // look it up.
  EXPECT_EQ(Record().sensor.signalDesc.singleSignalDesc[kTimingSignal].wSignalDefinitions, 0x0020);

  // Leaves out the count and descriptor telegrams, so that the list below is that of GetHWIOSignal
  // alone.
  cam_.Control().callCount = 0;
  strSignal s = Setting();
  ASSERT_EQ(camsdk::GetHWIOSignal(Handle(), kTimingSignal, &s), 0u);
  // The setting, then the timing of the one select that has a parameter.
  EXPECT_EQ(cam_.Telegrams(), (std::vector<uint16_t>{cmd::GET_HW_IO_SIGNAL, cmd::GET_HW_IO_SIGNAL_TIMING}));
  EXPECT_EQ(s.wSize, sizeof s);
  EXPECT_EQ(s.wSignalNum, kTimingSignal);
  // This value comes from the second telegram and marks select 1 as the timing select. The cached
  // copy below is what the search for the timing signal goes through.
  EXPECT_EQ(s.dwSignalFunctionality[kTimingSelect], camsdk::kTimingFunctionality);
  EXPECT_EQ(Record().timing.signal[kTimingSignal].dwSignalFunctionality[kTimingSelect], camsdk::kTimingFunctionality);
  s.wSize = 59;
  EXPECT_EQ(camsdk::GetHWIOSignal(Handle(), kTimingSignal, &s), err::kBufferTooSmall);
  EXPECT_TRUE(log_.Has("---OLK_GetHWIOSignal  Check wsize parameter\r\n"));
}

TEST_F(Signals, SetSignalPassesOnAValidTimingParameterAndClearsOthersWithoutATelegram) {
  ReadCount();
  strSingleSignalDesc d{};
  d.wSize = sizeof d;
  // The cached descriptor tells which selects take a timing parameter, so it is read before the
  // first set.
  ASSERT_EQ(camsdk::GetHWIOSignalDescriptor(Handle(), kTimingSignal, &d), 0u);
  strSignal s = Setting();
  s.wEnabled = 1;
  s.wSelected = kTimingSelect;
  s.dwParameter[kTimingSelect] = 20;  // above the largest parameter
  cam_.Control().callCount = 0;
  // The bad parameter does not fail the call: enable, select and the rest are sent, the timing is
  // left out and its cached parameter becomes 0. Only the log tells the caller.
  EXPECT_EQ(camsdk::SetHWIOSignal(Handle(), kTimingSignal, &s), 0u);
  EXPECT_EQ(cam_.Telegrams(), std::vector<uint16_t>{cmd::SET_HW_IO_SIGNAL});
  EXPECT_EQ(Record().timing.signal[kTimingSignal].dwParameter[kTimingSelect], 0u);
  EXPECT_TRUE(
      log_.Has("---OLK_SetHWIOSignalTiming: dwParameter must not exceed HW_IO_SIGNAL_TIMING_MAX_VALUE!\r\n"
               "Please check value or look for new SDK.\r\n"));

  // The largest value accepted; now the timing follows in a second telegram.
  s.dwParameter[kTimingSelect] = 16;
  cam_.Control().callCount = 0;
  EXPECT_EQ(camsdk::SetHWIOSignal(Handle(), kTimingSignal, &s), 0u);
  EXPECT_EQ(cam_.Telegrams(), (std::vector<uint16_t>{cmd::SET_HW_IO_SIGNAL, cmd::SET_HW_IO_SIGNAL_TIMING}));
  EXPECT_EQ(Record().timing.signal[kTimingSignal].dwParameter[kTimingSelect], 16u);

  // A select without a timing parameter: the parameter is dropped.
  s.wSelected = 0;
  s.dwParameter[0] = 5;
  EXPECT_EQ(camsdk::SetHWIOSignal(Handle(), kTimingSignal, &s), 0u);
  // The 5 is replaced by 0 in the cache, so the record does not claim a parameter the camera did
  // not get.
  EXPECT_EQ(Record().timing.signal[kTimingSignal].dwParameter[0], 0u);
  EXPECT_TRUE(
      log_.Has("---OLK_SetHWIOSignalTiming warning: dwParameter != 0 not supported for this selected signal!\r\n"));

  // An I/O failure that GET_TRIGGER_MODE resumes: 0, nothing more sent.
  s.wSelected = kTimingSelect;
  cam_.ChooseResult(cmd::SET_HW_IO_SIGNAL, 0x80322007);
  cam_.Control().callCount = 0;
  EXPECT_EQ(camsdk::SetHWIOSignal(Handle(), kTimingSignal, &s), 0u);
  // Select 1 with a parameter led to a timing telegram before; after a resumed failure that second
  // step is left out although the result is 0.
  EXPECT_EQ(cam_.Telegrams(), (std::vector<uint16_t>{cmd::SET_HW_IO_SIGNAL, cmd::GET_TRIGGER_MODE}));
  EXPECT_TRUE(log_.Has("---OLK_SetHWIOSignal IOFAILURE. Trying GetTriggerMode.\r\n"));
}

// ------------------------------------------------------------ the timing functions

TEST_F(Signals, TheSearchFindsTheTimingSelectAndWarnsWhenItIsNotTheActiveOne) {
  // Count, descriptors and settings are all read first, because the search works on what is
  // cached.
  ReadSignals(ReadCount());
  uint16_t signal = kFindTimingSignal, select = kFindTimingSignal;
  uint32_t timing = 99;
  // The search does find signal 2, whose timing select is 1, but select 0 is active there. The
  // error is therefore a warning with valid signal and select outputs, and the timing is cleared
  // from 99 to 0.
  EXPECT_EQ(camsdk::GetHWIOSignalTiming(Handle(), &signal, &select, &timing), err::kSignalNotSelected);
  EXPECT_EQ(signal, kTimingSignal);
  EXPECT_EQ(select, 0);  // the signal's active select
  EXPECT_EQ(timing, 0u);

  // Set through the search: select 1 becomes the active one.
  EXPECT_EQ(camsdk::SetHWIOSignalTiming(Handle(), kFindTimingSignal, kFindTimingSignal, 16), 0u);
  EXPECT_EQ(Record().timing.signal[kTimingSignal].wSelected, kTimingSelect);
  signal = kTimingSignal;
  select = kTimingSelect;
  EXPECT_EQ(camsdk::GetHWIOSignalTiming(Handle(), &signal, &select, &timing), 0u);
  EXPECT_EQ(select, kTimingSelect);
  EXPECT_EQ(timing, 16u);

  // The values on either side of the range: 16 was accepted above, 17 is refused, and so is 0.
  for (uint32_t refused : {0u, 17u}) {
    EXPECT_EQ(camsdk::SetHWIOSignalTiming(Handle(), kTimingSignal, kTimingSelect, refused), err::kWrongParameter)
        << refused;
  }
  EXPECT_TRUE(log_.Has(
      "---OLK_SetHWIOSignalTiming Check dwSignalTiming (Must be != 0 and < HW_IO_SIGNAL_TIMING_MAX_VALUE)\r\n"));
  // Neither refused value replaced the stored 16.
  EXPECT_EQ(Record().timing.signal[kTimingSignal].dwParameter[kTimingSelect], 16u);

  // A signal without the timing function.
  EXPECT_EQ(camsdk::SetHWIOSignalTiming(Handle(), 0, kFindTimingSignal, 3), err::kNotAvailable);
  EXPECT_TRUE(
      log_.Has("---OLK_SetHWIOSignalTiming: Signal does not support signal functionality 0x07. Please use "
               "different signal (wSignalNum).\r\n"));
}

TEST_F(Signals, WithoutCachedSettingsTheSearchFindsNothing) {
  // The count alone is not enough: the descriptors and settings are still unread, so no
  // functionality is cached. The search does not fetch them itself; it reports that no signal
  // fits, even though signal 2 of this camera would.
  ReadCount();
  uint16_t signal = kFindTimingSignal, select = 0;
  uint32_t timing = 0;
  EXPECT_EQ(camsdk::GetHWIOSignalTiming(Handle(), &signal, &select, &timing), err::kNotAvailable);
  EXPECT_TRUE(log_.Has("---OLK_SetHWIOSignalTiming: No signal does support signal functionality 0x07.\r\n"));
}

// A camera that reports more signals than the arrays hold.
class TooManySignals : public Signals {
 protected:
  // TEST_F needs a default constructor, so the reported count is fixed here. The rule is added
  // before the test body runs, so the first read of the count already gets 25.
  TooManySignals() : Signals(25) {}
};

TEST_F(TooManySignals, AreBoundedToTheArrays) {
  // 25 from the camera becomes 20, both in the output and in the record.
  EXPECT_EQ(ReadCount(), camsdk::kMaxSignals);
  EXPECT_EQ(Record().sensor.signalDesc.wNumOfSignals, camsdk::kMaxSignals);
  strSignal s = Setting();
  // The numbers 0 to 19 have a place in the arrays; 20 is the first without one, although the
  // camera claims to have it.
  EXPECT_EQ(camsdk::GetHWIOSignal(Handle(), camsdk::kMaxSignals, &s), err::kWrongParameter);
  EXPECT_EQ(camsdk::SetHWIOSignalTiming(Handle(), camsdk::kMaxSignals, 0, 1), err::kWrongParameter);
  // A stored count above the bound is used only up to it: the search walks
  // the twenty cached settings and finds none.
  Record().sensor.signalDesc.wNumOfSignals = 25;
  uint16_t signal = kFindTimingSignal, select = kFindTimingSignal;
  uint32_t timing = 0;
  // The search goes by the stored number, so it needs its own bound: trusting the 25 would read
  // five settings past the end of the array.
  EXPECT_EQ(camsdk::GetHWIOSignalTiming(Handle(), &signal, &select, &timing), err::kNotAvailable);
}

}  // namespace
