// Reconnecting the control socket and reprogramming the channels.
#include "device/heartbeat_repair.h"

#include "device/control_channel.h"

namespace gev {

namespace {
using namespace gvcp;
// Tested once, on entry to each channel repair; a stop that arrives later lets the repair already
// running finish its register accesses.
bool Stopping(DeviceRecord& rec) { return LoadShared(rec.heartbeatStop) == 1; }
}  // namespace

// Returns 0 once a socket exists, even if the CCP write fails: that is only logged, and the next
// good heartbeat read finds the access mode differing and writes it again.
uint16_t ReconnectSocket(DeviceRecord& rec) {
  const uint8_t camera = rec.cameraNumber;
  uint16_t port = 0;
  {
    // Held from close to replacement, so no other command meets a closed socket; released before
    // the CCP write, which is a command itself.
    os::CriticalSectionLock lock(&rec.commandLock);
    if (HasSocket(rec.controlSocket)) CloseControlSocket(rec.controlSocket);
    rec.controlPort = 0;
    // Port 0 lets the system choose, so the real port is read back with GetSockName; a socket
    // whose port can't be read counts as a failed creation.
    rec.controlSocket = CreateControlSocket(rec.adapterIp, 0, false, false, false);
    if (rec.controlSocket != os::kInvalidSocket && !os::GetSockName(rec.controlSocket, nullptr, &port)) {
      CloseControlSocket(rec.controlSocket);
      rec.controlSocket = os::kInvalidSocket;
    }
    if (rec.controlSocket == os::kInvalidSocket) {
      DeviceLog(camera, "[ERROR] ReconnectSocket: Create control port.");
      return GEV_ERR_SOCKET;
    }
    rec.controlPort = port;
  }
  DeviceLogF(camera, "[INFO] ReconnectSocket: Control channel port: %d", port);
  // The camera sees a new source port: control must be taken again.
  if (uint16_t status = WriteRegister(rec, kRegCcp, rec.accessMode))
    DeviceLogF(camera, "[ERROR] ReconnectSocket: Can't set mode in ccp register. Error code: %08X", status);
  return 0;
}

void ReconnectStreamChannel(DeviceRecord& rec) {
  if (Stopping(rec) || !HasSocket(rec.streamSocket) || rec.accessMode == 0) return;
  const uint8_t camera = rec.cameraNumber;
  uint32_t value = 0;
  if (ReadRegister(rec, kRegScda0, &value) != 0) return;
  // Only a cleared register is rewritten; a non-zero destination stays, even if it differs from
  // the record.
  if (value == 0) {
    const uint32_t address = rec.multicastGroup != 0 ? rec.multicastGroup : os::NetToHost32(rec.adapterIp);
    if (WriteRegister(rec, kRegScda0, address) != 0) return;
    DeviceLogF(camera, "[INFO] ReconnectStreamChannel: Set stream channel address: %s",
               os::AddressToString(os::HostToNet32(address)).c_str());
  }
  if (ReadRegister(rec, kRegScp0, &value) != 0 || value != 0) return;
  if (WriteRegister(rec, kRegScp0, rec.dataPort) == 0)
    DeviceLogF(camera, "[INFO] ReconnectStreamChannel: Set stream channel port: %d", rec.dataPort);
}

void ReconnectMessageChannel(DeviceRecord& rec) {
  if (Stopping(rec) || rec.accessMode == 0) return;
  const uint8_t camera = rec.cameraNumber;
  uint32_t channels = 0;
  if (ReadRegister(rec, kRegMessageChannels, &channels) != 0) {
    DeviceLog(camera, "[ERROR] ReconnectMessageChannel: Can't read register number of message channel.");
    return;
  }
  if (channels == 0) {
    DeviceLog(camera, "[INFO] ReconnectMessageChannel: Message channel is not available.");
    return;
  }
  DeviceLog(camera, "[INFO] ReconnectMessageChannel: Message channel is available.");
  // A failure here only warns; the port is still programmed below.
  if (WriteRegister(rec, kRegMcda, os::NetToHost32(rec.adapterIp)) != 0)
    DeviceLog(camera,
              "[WARNING] ReconnectMessageChannel: Can't write to GevMCDA register to set message channel ip "
              "address.");
  uint32_t version = 0x00010001;  // what an unreadable version counts as
  if (ReadRegister(rec, kRegVersion, &version) != 0) version = 0x00010001;
  uint32_t sourcePort = 0;
  // Both version halves must be non-zero: 0x00010001 tries the read, 0x00010000 skips it.
  if ((version >> 16) != 0 && (version & 0xFFFF) != 0 && ReadRegister(rec, kRegMcsp, &sourcePort) != 0)
    DeviceLog(camera, "[WARNING] ReconnectMessageChannel: Can't set message channel source port.");
  // One message socket serves all cameras, so its port comes from the table, not the record.
  const uint16_t port = Table().messagePort;
  if (WriteRegister(rec, kRegMcp, port) == 0) DeviceLogF(camera, "[INFO] - Message channel port: %d", port);
  else DeviceLog(camera, "[ERROR] ReconnectMessageChannel: Can't set message channel port.");
}

}  // namespace gev
