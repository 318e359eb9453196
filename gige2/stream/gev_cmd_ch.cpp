/*
 * Puts a camera's control channel into service by setting its heartbeat through the library and
 * registering a callback that logs message events. Both steps run even when the first fails, and
 * either failure leaves the same code in *result, so only the log tells them apart.
 */
#include "stream/gev_cmd_ch.h"

#include "common/interface_api.h"
#include "core/camera_list.h"
#include "core/log.h"
#include "core/tessel.h"

namespace gige2 {

CGEV_CMD_CH::CGEV_CMD_CH(const CommandChannelSetup& setup, uint32_t* result) : CCMD_CH(setup) {
  log_print(kLogLife, m_LogId, " ");
  log_print(kLogLife, m_LogId, "CGEV_CMD_CH: Constructor.");
  *result = 0;
  const TesselApi& tessel = Tessel();
  if (uint32_t r = TesselCall(tessel.GEVSetHeartbeatRate_OLK, m_bZORBCam_Nr, kGevHeartbeatAtCreationMs)) {
    log_print(kLogLife, m_LogId, "CGEV_CMD_CH: GEVSetHeartbeatRate failed 0x%x.", r);
    *result = kErrDeviceNotAvailable;
  } else {
    log_print(kLogLife, m_LogId, "CGEV_CMD_CH: GEVSetHeartbeatRate %d succeeded.",
              static_cast<int>(kGevHeartbeatAtCreationMs));
  }
  if (uint32_t r = TesselCall(tessel.GEVSetMessageChannelCallback, m_bZORBCam_Nr, &GevMessageCallback)) {
    log_print(kLogLife, m_LogId, "CGEV_CMD_CH: GEVSetMessageChannelCallback failed 0x%x.", r);
    *result = kErrDeviceNotAvailable;
  } else {
    log_print(kLogLife, m_LogId, "CGEV_CMD_CH: GEVSetMessageChannelCallback succeeded.");
  }
}

CGEV_CMD_CH::~CGEV_CMD_CH() { LogLifeBracket(m_LogId, "CGEV_CMD_CH: Destructor."); }

uint8_t GevMessageCallback(uint8_t camera, const gev::MessageChannelEvent* event) {
  // An event without a data pointer is dropped silently. With a length of 0 the first data element
  // is not read and 0 is logged in its place.
  if (event && event->data)
    log_print(kLogLife, kNoCameraLogId, "CALLBACK: CamNr %d, Event %d, DataLen %d, Data 0x%x", camera,
              event->eventId, event->dataLength, event->dataLength ? event->data[0] : 0);
  return 0;
}

}  // namespace gige2
