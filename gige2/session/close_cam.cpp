// CloseCam and its steps.
#include "core/log.h"
#include "core/tessel.h"
#include "os/time.h"
#include "session/cgige2.h"

namespace gige2 {

namespace {

constexpr uint32_t kCancelWaitSteps = 11;
constexpr uint32_t kCancelWaitStepMs = 1000;
constexpr uint32_t kUnsettledCameraWaitMs = 2000;

int DllOpenCountOfThisProcess() {
  const SharedCameraTable* t = CameraTable();
  const uint32_t d = DllNumber();
  return t && d >= 1 && d <= kMaxDllNumbers ? t->dllOpenCount[d - 1] : 0;
}

}  // namespace

// The close sequence of a camera session: the close lines; whether the
// camera needs time to settle before it can be opened again (it does not
// answer, rebooted or was lost); the wait for a cancel that is running; the
// stream channel, its image thread first; the access time of the USB 2.0
// kind; the camera closed in OLKTesselLib; the command and control
// channels; the open's bookkeeping undone; the settling wait and the last
// line. Every step runs, whatever failed before.
uint32_t CGIGE2::CloseCam() {
  const SharedCameraTable* table = CameraTable();
  LogClose(table);
  const bool settle = NeedsSettling();
  WaitForCancel();
  CloseStream();
  ResetAccessTime();
  CloseInTessel();
  CloseCommandChannels();
  // The library camera number is given back here and nowhere else.
  RecordClose(number_);
  ReleaseLibraryCameraNumber(m_bZORBCam_Nr);
  m_bZORBCam_Nr = 0;
  if (settle) os::Sleep(kUnsettledCameraWaitMs);
  log_print(kLogLife, logId_, "CloseCam: Closed - Dll Num %d, Cameras before this Close %d/%d!",
            static_cast<int>(DllNumber()), DllOpenCountOfThisProcess() + 1,
            table ? static_cast<int>(table->openCountAll) + 1 : 1);
  return 0;
}

void CGIGE2::LogClose(const SharedCameraTable* table) const {
  const Octets ip = OctetsOf(AckCurrentIp(Ack()));
  log_print(kLogLife, logId_, "__________________________________ Close (%d.%d.%d.%d)______________________________",
            ip.a, ip.b, ip.c, ip.d);
  log_print(kLogLife, logId_, "Close_Cam: Discovery %d/%d, handle %p, OLKNr %d, ZORBNr %d, SerialNr %d",
            static_cast<int>(m_DWDiscovery_Nr), table ? static_cast<int>(table->listCount) : 0,
            reinterpret_cast<void*>(handle), static_cast<int>(m_DWBoard_Nr - 1), static_cast<int>(m_bZORBCam_Nr),
            static_cast<int>(AckU32(Ack(), kAckSerialNumber)));
}

bool CGIGE2::NeedsSettling() {
  const uintptr_t id = logId_;
  bool settle = false;
  if (command_ && command_->Get_OLKCameraType()) {
    log_print(kLogError, id, "CloseCam: Get_OLKCameraType failed: Wait 2 sec!");
    settle = true;
  }
  if (command_ && command_->RebootMessageSent()) {
    log_print(kLogLife, id, "CloseCam: m_BRebootMsg TRUE: Wait 2 sec!");
    settle = true;
  }
  if (ConnectionError(m_bZORBCam_Nr) == 1) {
    log_print(kLogLife, id, "CloseCam: bConnectionErrOccured TRUE: Wait 2 sec!");
    settle = true;
  }
  return settle;
}

void CGIGE2::WaitForCancel() {
  if (cancelRunning.load() != 1) return;
  log_print(kLogLife, logId_, "CloseCam: Cancel is running - wait!");
  for (uint32_t i = 0; i < kCancelWaitSteps && cancelRunning.load() == 1; ++i) os::Sleep(kCancelWaitStepMs);
  if (cancelRunning.load() == 1) log_print(kLogError, logId_, "CloseCam: Wait for cancel failed!");
}

// The image thread ends before what it uses goes.
void CGIGE2::CloseStream() {
  if (!stream_) return;
  stream_->CloseThreads();
  acquisition_.reset();
  stream_.reset();
  log_print(kLogLife, logId_, "CloseCam: GEV Stream Channel closed!");
}

void CGIGE2::ResetAccessTime() {
  if (!IsUsb2() || !command_) return;
  uint32_t r = command_->Set_OLKAccessTime(0, 0);
  if (!r) r = command_->Get_OLKAccessTime();
  if (r)
    log_print(kLogError, logId_, "CloseCam: Set_OLKAccessTime failed 0x%x!", r);
  else
    log_print(kLogLife, logId_, "CloseCam: Set_OLKAccessTime succeeded!");
}

void CGIGE2::CloseInTessel() {
  const uint8_t k = m_bZORBCam_Nr;
  ready = 0;
  if (gevOpen_) {
    const uint32_t r = TesselCall(Tessel().GEVClose_OLK, k);
    if (r)
      log_print(kLogError, logId_, "CloseCam: GEVClose failed 0x%x!", r);
    else
      log_print(kLogLife, logId_, "CloseCam: GEVClose succeeded 0x%x!", r);
    gevOpen_ = false;
  }
  SetConnectionOk(k, 0);
}

void CGIGE2::CloseCommandChannels() {
  if (command_) {
    SetCommandChannel(nullptr);
    command_.reset();
    log_print(kLogLife, logId_, "CloseCam: OLK Command Channel closed!");
  }
  if (control_) {
    control_.reset();
    log_print(kLogLife, logId_, "CloseCam: GEV Command Channel closed!");
  }
  connectionWatched = false;
}

}  // namespace gige2
