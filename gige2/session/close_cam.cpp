// CloseCam: everything OpenCam set up undone, whatever fails on the way.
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

uint32_t CGIGE2::CloseCam() {
  const uint8_t k = m_bZORBCam_Nr;
  const uintptr_t id = logId_;
  const SharedCameraTable* table = CameraTable();
  // 1.
  const Octets ip = OctetsOf(AckCurrentIp(Ack()));
  log_print(kLogLife, id, "__________________________________ Close (%d.%d.%d.%d)______________________________",
            ip.a, ip.b, ip.c, ip.d);
  log_print(kLogLife, id, "Close_Cam: Discovery %d/%d, handle %p, OLKNr %d, ZORBNr %d, SerialNr %d",
            static_cast<int>(m_DWDiscovery_Nr), table ? static_cast<int>(table->listCount) : 0,
            reinterpret_cast<void*>(handle), static_cast<int>(m_DWBoard_Nr - 1), static_cast<int>(k),
            static_cast<int>(AckU32(Ack(), kAckSerialNumber)));
  // 2. A camera that does not answer, rebooted or was lost gets time to
  // settle before it can be opened again.
  bool wait = false;
  if (command_ && command_->Get_OLKCameraType()) {
    log_print(kLogError, id, "CloseCam: Get_OLKCameraType failed: Wait 2 sec!");
    wait = true;
  }
  if (command_ && command_->RebootMessageSent()) {
    log_print(kLogLife, id, "CloseCam: m_BRebootMsg TRUE: Wait 2 sec!");
    wait = true;
  }
  if (ConnectionError(k) == 1) {
    log_print(kLogLife, id, "CloseCam: bConnectionErrOccured TRUE: Wait 2 sec!");
    wait = true;
  }
  // 3.
  if (cancelRunning.load() == 1) {
    log_print(kLogLife, id, "CloseCam: Cancel is running - wait!");
    for (uint32_t i = 0; i < kCancelWaitSteps && cancelRunning.load() == 1; ++i) os::Sleep(kCancelWaitStepMs);
    if (cancelRunning.load() == 1) log_print(kLogError, id, "CloseCam: Wait for cancel failed!");
  }
  // 4. The image thread ends before what it uses goes.
  if (stream_) {
    stream_->CloseThreads();
    acquisition_.reset();
    stream_.reset();
    log_print(kLogLife, id, "CloseCam: GEV Stream Channel closed!");
  }
  // 5.
  if (IsUsb2() && command_) {
    uint32_t r = command_->Set_OLKAccessTime(0, 0);
    if (!r) r = command_->Get_OLKAccessTime();
    if (r)
      log_print(kLogError, id, "CloseCam: Set_OLKAccessTime failed 0x%x!", r);
    else
      log_print(kLogLife, id, "CloseCam: Set_OLKAccessTime succeeded!");
  }
  // 6.
  ready = 0;
  if (gevOpen_) {
    const uint32_t r = TesselCall(Tessel().GEVClose_OLK, k);
    if (r)
      log_print(kLogError, id, "CloseCam: GEVClose failed 0x%x!", r);
    else
      log_print(kLogLife, id, "CloseCam: GEVClose succeeded 0x%x!", r);
    gevOpen_ = false;
  }
  SetConnectionOk(k, 0);
  // 7.
  if (command_) {
    SetCommandChannel(nullptr);
    command_.reset();
    log_print(kLogLife, id, "CloseCam: OLK Command Channel closed!");
  }
  if (control_) {
    control_.reset();
    log_print(kLogLife, id, "CloseCam: GEV Command Channel closed!");
  }
  connectionWatched = false;
  // 8. The bookkeeping of the open, undone once; the library camera number
  // is given back here and nowhere else.
  RecordClose(number_);
  ReleaseLibraryCameraNumber(k);
  m_bZORBCam_Nr = 0;
  // 9.
  if (wait) os::Sleep(kUnsettledCameraWaitMs);
  log_print(kLogLife, id, "CloseCam: Closed - Dll Num %d, Cameras before this Close %d/%d!",
            static_cast<int>(DllNumber()), DllOpenCountOfThisProcess() + 1,
            table ? static_cast<int>(table->openCountAll) + 1 : 1);
  return 0;
}

}  // namespace gige2
