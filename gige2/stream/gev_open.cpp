/*
 * Gathers a listed camera's addresses, adapter data and ports into a connection record, and opens
 * a camera in the library with such a record.
 */
#include "stream/gev_open.h"

#include <cstring>

#include "common/interface_api.h"
#include "core/camera_list.h"
#include "core/log.h"
#include "core/tessel.h"

namespace gige2 {

gev::ConnectionRecord ConnectionRecordOf(uint32_t listNumber, uint16_t streamPort, uint16_t controlPort) {
  gev::ConnectionRecord c{};
  c.DataPort = streamPort;
  c.ControlPort = controlPort;
  const SharedCameraTable* table = CameraTable();
  // List numbers start at 1. Without a table, or with a number out of range, the record holds just
  // the two ports and the rest stays zero.
  if (!table || listNumber < 1 || listNumber > kMaxCameras) return c;
  const uint8_t* record = RecordOf(table, listNumber);
  c.IP_Ovrix = AckCurrentIp(AckOf(table, listNumber));
  std::memcpy(&c.AdapterIP, record + kRecAdapterIp, 4);
  std::memcpy(&c.AdapterMask, record + kRecAdapterMask, 4);
  // One byte less than the field is asked for, so the last zero from c{} stays as the terminator.
  const std::string name = FieldText(record + kRecAdapterName, sizeof c.AdapterName - 1);
  std::memcpy(c.AdapterName, name.data(), name.size());
  return c;
}

uint32_t InitGevCamera(uint8_t k, uintptr_t logId, gev::ConnectionRecord* record, gev::LogCallback log) {
  const uint32_t r = TesselCall(Tessel().GEVInit_OLK, k, record, log, uint8_t{0}, uint8_t{1});
  if (r) {
    log_print(kLogError, logId, "OpenCam: GEVInit_OLK failed 0x%x.", r);
    return r == gev::GEV_ERR_DEVICE_OPENED ? kErrDeviceOpened : kErrDeviceNotAvailable;
  }
  log_print(kLogLife, logId, "OpenCam: GEVInit_OLK succeeded!");
  return 0;
}

}  // namespace gige2
