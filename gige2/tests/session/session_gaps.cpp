/*
 * Puts fakes into the acquisition rows of the library's function table; each notes its call and
 * returns 0, the two starts startResult. InstallSessionGaps has to run after the table is bound
 * and Gaps().installed is filled, because it decides from both which rows to replace. Tests read
 * the notes, and set startResult, through SessionGapCalls().
 */
#include "session_gaps.h"

#include <algorithm>
#include <mutex>

#include "gap_fakes.h"
#include "tessel.h"

namespace gige2test {

namespace {

std::mutex g_lock;

void Note(const std::string& call) {
  std::lock_guard<std::mutex> lock(g_lock);
  SessionGapCalls().calls.push_back(call);
}

uint32_t Start1(uint8_t, uint32_t, uint32_t width, uint32_t height, uint32_t, uint16_t, uint32_t, uint32_t, uint16_t) {
  Note("start1 " + std::to_string(width) + " " + std::to_string(height));
  return SessionGapCalls().startResult;
}
uint32_t Start2(uint8_t, uint32_t, uint16_t) {
  Note("start2");
  return SessionGapCalls().startResult;
}
uint32_t Stop1(uint8_t) {
  Note("stop1");
  return 0;
}
uint32_t Stop2(uint8_t) {
  Note("stop2");
  return 0;
}
uint32_t Secure(uint8_t, uint8_t on, void*) {
  Note("secure " + std::to_string(on));
  return 0;
}

template <typename Fn>
void Fill(Fn& slot, Fn fake, bool always = false) {
  // A row that is already bound keeps its function unless always is set.
  if (!slot || always) slot = fake;
}

}  // namespace

SessionGaps& SessionGapCalls() {
  static SessionGaps g;
  return g;
}

void InstallSessionGaps() {
  // Drops the calls and the startResult left by an earlier test.
  SessionGapCalls() = SessionGaps{};
  gige2::TesselApi& a = gige2::TesselState().api;
  // The feature-based acquisition needs the camera's description: while its
  // loader is a stand-in, so is that acquisition.
  const std::vector<std::string>& gaps = Gaps().installed;
  const bool noDescription = std::find(gaps.begin(), gaps.end(), "GEVInitXml_OLK") != gaps.end();
  Fill(a.GEVAcquisitionStart_OLKGen1, &Start1);
  Fill(a.GEVAcquisitionStart_OLKGen2, &Start2, noDescription);
  Fill(a.GEVAcquisitionStop_OLKGen1, &Stop1);
  Fill(a.GEVAcquisitionStop_OLKGen2, &Stop2, noDescription);
  Fill(a.GEVSetSecureTransfer, &Secure);
}

}  // namespace gige2test
