/*
 * Sets up the part common to command channels: it copies the camera's numbers and addresses from
 * the setup, takes the list entry's handle as log id and creates the command mutex. The camera's
 * address is looked up in the shared list at each call, not stored.
 */
#include "cmd/ccmd_ch.h"

#include "core/camera_list.h"
#include "core/log.h"

namespace gige2 {

void LogLifeBracket(uintptr_t logId, const char* line) {
  log_print(kLogLife, logId, " ");
  log_print(kLogLife, logId, "%s", line);
  log_print(kLogLife, logId, " ");
}

CCMD_CH::CCMD_CH(const CommandChannelSetup& setup)
    : m_DWDiscovery_Nr(setup.discoveryNr),
      m_DWBoard_Nr(setup.boardNr),
      m_bZORBCam_Nr(setup.gevCameraNr),
      m_DWTimeout(setup.timeoutMs),
      m_DWAdapterIp(setup.adapterAddress),
      m_wLocalPort(setup.localPort),
      m_wCameraPort(setup.cameraPort),
      m_LogId(HandleOfListNumber(setup.discoveryNr)) {
  LogLifeBracket(m_LogId, "CCMD_CH: Constructor.");
  m_hCmdMutex.reset(os::CreateMutex(false, nullptr));
  // Construction goes on without a mutex; the derived COLK_CMD_CH reports that as a failed
  // creation.
  if (m_hCmdMutex)
    log_print(kLogDetail, m_LogId, "CCMD_CH: CreateMutex %p", reinterpret_cast<void*>(m_hCmdMutex.get()));
  else
    log_print(kLogError, m_LogId, "CCMD_CH: Create Mutex Command failed.");
}

CCMD_CH::~CCMD_CH() {
  LogLifeBracket(m_LogId, "CCMD_CH: Destructor.");
}

uint32_t CCMD_CH::CameraAddress() const {
  const SharedCameraTable* table = CameraTable();
  if (!table || m_DWDiscovery_Nr < 1 || m_DWDiscovery_Nr > kMaxCameras) return 0;
  return AckCurrentIp(AckOf(table, m_DWDiscovery_Nr));
}

}  // namespace gige2
