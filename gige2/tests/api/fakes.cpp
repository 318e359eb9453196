/*
 * Stands in for the camera driver and the camera sessions, so that the library's own code can run
 * without hardware. Tests set results and camera lists in two process-wide objects, reached
 * through Tessel() and Sessions(), and read back the calls recorded there. InstallFakeTessel
 * points the driver table at the fake functions, and CreateSession hands the library a
 * FakeSession. The fake session still updates the shared camera list and the library camera
 * numbers through the library's functions, so tests can check that bookkeeping. Both objects
 * outlive a single test and have to be reset before each one.
 */
#include "fakes.h"

#include <cstring>

#include "os/net.h"

namespace gige2test {

using namespace gige2;

// ------------------------------------------------------------ OLKTesselLib

FakeTessel& Tessel() {
  // One instance for the whole process. A reset assigns new contents to it, so references obtained
  // earlier stay valid.
  static FakeTessel t;
  return t;
}

namespace {

uint32_t FakeDiscovery(gev::DISCOVERY_OLK* block, gev::DiscoveryProgressCallback, uint32_t, uint8_t) {
  FakeTessel& t = Tessel();
  // Counted before the configured failure, so a test sees failed attempts too. On failure the
  // block is left untouched.
  ++t.discoveries;
  if (t.discoveryResult) return t.discoveryResult;
  WriteDiscoveryBlock(reinterpret_cast<uint8_t*>(block), t.cameras);
  return 0;
}

uint32_t FakeGetHeartbeat(uint8_t, uint32_t* ms) {
  *ms = Tessel().heartbeatRead;
  return Tessel().getHeartbeatResult;
}

uint32_t FakeSetHeartbeat(uint8_t, uint32_t ms) {
  // Rejected values are recorded as well, but only an accepted one becomes what FakeGetHeartbeat
  // reports next.
  Tessel().heartbeatsSet.push_back(ms);
  if (Tessel().setHeartbeatResult) return Tessel().setHeartbeatResult;
  Tessel().heartbeatRead = ms;
  return 0;
}

uint32_t FakeSetChannel(uint8_t, const gev::ChannelParameters* p) {
  Tessel().channelParameters.push_back(*p);
  return Tessel().setChannelResult;
}

}  // namespace

void InstallFakeTessel() {
  // Discards everything a test configured, so cameras and results must be set after this call. The
  // binding is cleared as well before its four fakes go in, which leaves no entry from an earlier
  // test.
  Tessel() = FakeTessel{};
  TesselBinding& b = TesselState();
  b = TesselBinding{};
  b.api.GEVDiscovery_OLK = FakeDiscovery;
  b.api.GEVGetHeartbeatRate = FakeGetHeartbeat;
  b.api.GEVSetHeartbeatRate_OLK = FakeSetHeartbeat;
  b.api.GEVSetChannelParameter = FakeSetChannel;
  b.bound = true;
}

// ------------------------------------------------------------ sessions

FakeSessionLog& Sessions() {
  static FakeSessionLog s;
  return s;
}

void ResetFakeSessions() { Sessions() = FakeSessionLog{}; }

namespace {

// A camera session that keeps the shared bookkeeping as the real one does
// and records everything else.
class FakeSession : public Session {
 public:
  explicit FakeSession(uint32_t number) : number_(number) {}
  // Closes only if the shared list still shows this number as open, so a session whose open was
  // never recorded adds nothing to the close count.
  ~FakeSession() override {
    if (OpenFlag(number_)) CloseCam();
  }

  uint32_t OpenCam(uintptr_t* handleOut) override {
    FakeSessionLog& log = Sessions();
    // openResult can fail the open at two points. By default it returns before anything is
    // recorded; with openFailsAfterBookkeeping the list entry and *handleOut are already set,
    // which lets a test check that the caller undoes them.
    if (log.openResult && !log.openFailsAfterBookkeeping) return log.openResult;
    handle = RecordOpen(number_, m_DWDiscovery_Nr, m_bZORBCam_Nr);
    *handleOut = handle;
    if (log.openResult) return log.openResult;
    ++openCount;
    ready = 1;
    return 0;
  }

  uint32_t CloseCam() override {
    ++Sessions().closes;
    ready = 0;
    SetConnectionOk(m_bZORBCam_Nr, 0);
    RecordClose(number_);
    // Released last, because SetConnectionOk above still needs the number while it belongs to this
    // session.
    ReleaseLibraryCameraNumber(m_bZORBCam_Nr);
    return 0;
  }

  // Through a command channel when a test gave the session one.
  uint32_t ControlCommand(const void* telegram, uint32_t size, void* answer, uint32_t answerSize,
                          uint32_t attempts) override {
    ++Sessions().controlCommands;
    // The base class does the real exchange when a channel exists; otherwise the command succeeds
    // at once and answer is not written.
    if (CommandChannel()) return Session::ControlCommand(telegram, size, answer, answerSize, attempts);
    return 0;
  }
  uint32_t SendCommandTimeout(uint32_t ms) override {
    Sessions().commandTimeoutsSent.push_back(ms);
    return Sessions().sendCommandTimeoutResult;
  }
  void SetChannelTimeouts(uint32_t ms) override { Sessions().channelTimeout = ms; }
  uint32_t PendingBuffers() override { return Sessions().pending; }
  uint32_t SetImageBuffer(const ImageRequest&) override { return 0; }
  uint32_t GetImageQueued(uint32_t, int32_t, int32_t, int32_t, int32_t, void*, uint32_t) override {
    return 0;
  }
  uint32_t CancelImages() override { return 0; }
  void SetStreamImageTimeout(uint32_t ms) override { Sessions().streamImageTimeout = ms; }
  // Leaves cameraAddress and adapterMac alone, so the caller's values in those two fields survive.
  void GetStreamTransferParameters(TransferParametersGigE* p) override {
    const TransferParametersGigE& s = Sessions().stream;
    p->packetDelay = s.packetDelay;
    p->resendPercent = s.resendPercent;
    p->flags = s.flags;
    p->pixelFormat = s.pixelFormat;
    p->packetSize = s.packetSize;
  }
  uint32_t MissingPackets() override { return Sessions().missingPackets; }
  uint32_t SetStreamTransferParameter(const TransferParametersGigE& p) override {
    ++Sessions().transferParameterSets;
    // A configured failure is counted but keeps the earlier parameters, so a test can verify that
    // nothing changed.
    if (!Sessions().streamResult) Sessions().stream = p;
    return Sessions().streamResult;
  }
  uint32_t UpdateOLKStreamCh(uint32_t packetSize, uint32_t packetDelay, uint32_t pixelFormat) override {
    ++Sessions().updates;
    if (Sessions().streamResult) return Sessions().streamResult;
    // Replaces just these three values; the flags and resend percentage stay from the last full
    // set.
    Sessions().stream.packetSize = packetSize;
    Sessions().stream.packetDelay = packetDelay;
    Sessions().stream.pixelFormat = pixelFormat;
    return 0;
  }
  uint32_t SetMultiCameraSync(bool on) override {
    Sessions().syncSwitches.push_back(on);
    return Sessions().syncResult;
  }
  void SetStreamImageSize(uint16_t width, uint16_t height) override {
    Sessions().imageWidth = width;
    Sessions().imageHeight = height;
  }
  uint32_t GetImageSettings() override {
    ++Sessions().imageSettingsReads;
    return Sessions().imageSettingsResult;
  }
  uint32_t SetImageTransferMode(const ImageTransferMode&) override { return 0; }
  uint32_t GetImageTransferModeBlock(uint8_t block[32]) override {
    std::memcpy(block, Sessions().transferModeBlock, 32);
    return Sessions().transferModeResult;
  }

 private:
  uint32_t number_;
};

}  // namespace

}  // namespace gige2test

namespace gige2 {

// The tests' camera sessions take their library camera number and list entry
// as the real creation does.
std::unique_ptr<Session> CreateSession(uint32_t number, uint32_t address, uint32_t* error) {
  // This failure returns no session and takes nothing. The later ones set *error but still return
  // the session, so a caller has to check the error and not only the pointer. On success *error is
  // not written.
  if (uint32_t e = gige2test::Sessions().createError) {
    *error = e;
    return nullptr;
  }
  auto s = std::make_unique<gige2test::FakeSession>(number);
  s->m_DWBoard_Nr = number + 1;
  s->m_bZORBCam_Nr = TakeLibraryCameraNumber();
  if (!s->m_bZORBCam_Nr) {
    *error = kErrDeviceNotAvailable;
    return s;
  }
  uint32_t listNumber = 0;
  // An address of 0 means any camera: the next vacant list entry is used. Otherwise the entry with
  // that address is looked up. Whatever error the lookup gives, the caller sees
  // kErrDeviceNotAvailable.
  uint32_t r = address ? GetCameraWithSpecIPFromDiscoveryList(address, &listNumber)
                       : GetNextVacantCameraFromDiscoveryList(&listNumber);
  if (r) {
    *error = kErrDeviceNotAvailable;
    return s;
  }
  s->m_DWDiscovery_Nr = listNumber;
  return s;
}

}  // namespace gige2
