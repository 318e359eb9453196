/*
 * Prepares a stream channel for acquisition tests and puts spies between it and the library's
 * start and stop functions. ReadyStream starts the simulated camera, creates the channel and
 * installs the spies last, so a test's call list begins with its own first action. Each spy notes
 * the call, runs the test's hook, and then either returns the result the test has set or calls the
 * saved function. The spies are plain functions, so everything they share is in the one object
 * behind Spy().
 */
#include "acquisition_fixture.h"

#include <cstdarg>
#include <cstdio>

#include "core/camera_list.h"

namespace gige2test {

AcquisitionSpy& Spy() {
  static AcquisitionSpy s;
  return s;
}

namespace {

void Record(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Record(const char* format, ...) {
  char line[160];
  va_list args;
  va_start(args, format);
  // Cuts a line longer than 159 characters instead of overrunning the buffer.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  Spy().calls.push_back(line);
}

uint32_t SpyStart(uint8_t camera, uint32_t frames) {
  Record("GEVAcquisitionStart(%u, %u)", camera, frames);
  // The hook runs inside the channel's own call and before the library is reached, which lets a
  // test call the channel again while a start is under way.
  if (Spy().duringStart) Spy().duringStart();
  return Spy().startResult ? Spy().startResult : gige2::TesselCall(Spy().next.GEVAcquisitionStart, camera, frames);
}
uint32_t SpyStartGen1(uint8_t camera, uint32_t limit, uint32_t width, uint32_t height, uint32_t bpp,
                      uint16_t packetSize, uint32_t pixelFormat, uint32_t delay, uint16_t channel) {
  Record("GEVAcquisitionStart_OLKGen1(%u, %u, %u, %u, %u, %u, 0x%08X, %u, %u)", camera, limit, width, height, bpp,
         packetSize, pixelFormat, delay, channel);
  if (Spy().duringStart) Spy().duringStart();
  return Spy().startResult ? Spy().startResult
                           : gige2::TesselCall(Spy().next.GEVAcquisitionStart_OLKGen1, camera, limit, width, height,
                                               bpp, packetSize, pixelFormat, delay, channel);
}
uint32_t SpyStartGen2(uint8_t camera, uint32_t frames, uint16_t channel) {
  Record("GEVAcquisitionStart_OLKGen2(%u, %u, %u)", camera, frames, channel);
  if (Spy().duringStart) Spy().duringStart();
  return Spy().startResult ? Spy().startResult
                           : gige2::TesselCall(Spy().next.GEVAcquisitionStart_OLKGen2, camera, frames, channel);
}
uint32_t SpyStopGen1(uint8_t camera) {
  Record("GEVAcquisitionStop_OLKGen1(%u)", camera);
  if (Spy().duringStop) Spy().duringStop();
  return Spy().stopResult ? Spy().stopResult : gige2::TesselCall(Spy().next.GEVAcquisitionStop_OLKGen1, camera);
}
uint32_t SpyStopGen2(uint8_t camera) {
  Record("GEVAcquisitionStop_OLKGen2(%u)", camera);
  if (Spy().duringStop) Spy().duringStop();
  return Spy().stopResult ? Spy().stopResult : gige2::TesselCall(Spy().next.GEVAcquisitionStop_OLKGen2, camera);
}

}  // namespace

void AcquisitionTest::InstallSpies() {
  gige2::TesselApi& a = gige2::TesselState().api;
  // Reset first, then the table is saved, then overwritten. The order matters: a table saved after
  // the assignments, or by a second install without a new binding, would hold the spies
  // themselves, and each would call itself without end.
  Spy() = AcquisitionSpy{};
  Spy().next = a;
  a.GEVAcquisitionStart = &SpyStart;
  a.GEVAcquisitionStart_OLKGen1 = &SpyStartGen1;
  a.GEVAcquisitionStart_OLKGen2 = &SpyStartGen2;
  a.GEVAcquisitionStop_OLKGen1 = &SpyStopGen1;
  a.GEVAcquisitionStop_OLKGen2 = &SpyStopGen2;
}

std::unique_ptr<gige2::CGEV_STREAM_CH> AcquisitionTest::ReadyStream(sim::CameraKind kind, const std::string& info) {
  sim::CameraConfig cfg = Config(kind, info);
  return ReadyStream(cfg);
}

std::unique_ptr<gige2::CGEV_STREAM_CH> AcquisitionTest::ReadyStream(const sim::CameraConfig& cfg,
                                                                   bool behindAdapter) {
  if (behindAdapter)
    StartBehindAdapter(cfg, Section(1024));
  else
    Start(cfg, Section(1024));
  // An ASSERT that fails in Start returns only from Start, so it is asked for here; callers get
  // null and check it with ASSERT_TRUE(ch).
  if (HasFatalFailure()) return nullptr;
  gige2::SetConnectionOk(kCamera, 1);
  auto ch = Stream(0);
  // Two bytes per pixel at the camera's largest geometry. This is the size that a restart reports,
  // whatever size was prepared.
  ch->SetMaxImageSize(cfg.widthMax * cfg.heightMax * 2);
  InstallSpies();
  return ch;
}

}  // namespace gige2test
