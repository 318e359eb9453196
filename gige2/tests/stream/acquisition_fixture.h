// The stream channel of a simulated camera ready for acquisition: the
// camera's description loaded, its connection marked OK as the open leaves
// it, and spies on the acquisition functions of OLKTesselLib that record
// each call and hand it on to the library.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gev_fixture.h"

namespace gige2test {

// Calls of the spied functions, as "name(arguments)", and results that
// replace a call (the call is then not handed on).
struct AcquisitionSpy {
  std::vector<std::string> calls;
  uint32_t startResult = 0, stopResult = 0;  // 0: hand on
  std::function<void()> duringStart, duringStop;
  gige2::TesselApi next{};
};
AcquisitionSpy& Spy();

class AcquisitionTest : public GevTest {
 protected:
  static constexpr uint32_t kWidth = 64, kHeight = 40, kSize = kWidth * kHeight * 2;

  // The camera of the kind, its description loaded at the channel's
  // creation; the spies installed.
  std::unique_ptr<gige2::CGEV_STREAM_CH> ReadyStream(sim::CameraKind kind, const std::string& info = "olk.edge");
  // behindAdapter: the camera behind a veth adapter (Linux), for the filter driver.
  std::unique_ptr<gige2::CGEV_STREAM_CH> ReadyStream(const sim::CameraConfig& cfg, bool behindAdapter = false);
  // Installs the spies over the table's current rows.
  static void InstallSpies();
  static std::vector<std::string> Calls() { return Spy().calls; }
};

}  // namespace gige2test
