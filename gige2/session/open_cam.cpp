// OpenCam and its steps; the adapter table it checks.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/param_file.h"
#include "core/error_codes.h"
#include "core/log.h"
#include "core/tessel.h"
#include "os/scope_guard.h"
#include "os/ui.h"
#include "session/cgige2.h"
#include "stream/gev_open.h"

namespace gige2 {

namespace {

// Remote port of the command channel. CreateChannels puts it in cameraPort, while the local end
// comes from the caller's commandPort.
constexpr uint16_t kCommandPort = 1111;
constexpr uint32_t kChannelTimeoutMs = 300;
// Heartbeat limits in milliseconds, applied in SetHeartbeat. The file value arrives as a 16-bit
// number, so the upper limit takes effect just for 65001 to 65535.
constexpr uint32_t kHeartbeatDefault = 10000;
constexpr uint32_t kHeartbeatMax = 65000;
constexpr uint32_t kHeartbeatMin = 9000;
constexpr uint32_t kAccessTimeMs = 10000;

// Guards g_source. FindAdapter copies the function out under this lock and calls it after release,
// so a slow source does not hold up SetInterfaceTableSource, and a source may itself call that
// function without deadlock.
std::mutex g_sourceLock;
InterfaceTableSource g_source;

// Everything that is not Usb3 maps to Usb2, so a new CameraKind would silently read and write the
// Usb2 entries of the parameter file until it is handled here.
Gen2Kind ParamKind(CameraKind kind) { return kind == CameraKind::Usb3 ? Gen2Kind::Usb3 : Gen2Kind::Usb2; }

// Compares the whole value, not single bits, so a status with extra bits set gets the fallback
// text. The result points to a string literal and needs no freeing.
const char* StatusName(uint32_t status) {
  static constexpr struct {
    uint32_t status;
    const char* name;
  } kNames[] = {{os::kIfOperStatusNonOperational, "IF_OPER_STATUS_NON_OPERATIONAL"},
                {os::kIfOperStatusUnreachable, "IF_OPER_STATUS_UNREACHABLE"},
                {os::kIfOperStatusDisconnected, "IF_OPER_STATUS_DISCONNECTED"},
                {os::kIfOperStatusConnecting, "IF_OPER_STATUS_CONNECTING"},
                {os::kIfOperStatusConnected, "IF_OPER_STATUS_CONNECTED"},
                {os::kIfOperStatusOperational, "IF_OPER_STATUS_OPERATIONAL"}};
  for (const auto& n : kNames)
    if (n.status == status) return n.name;
  return "UNKOWN NIC STATUS";
}

// The lowest byte of mac is compared with physAddr[0]. For example, mac 0x665544332211 matches the
// address bytes 11 22 33 44 55 66. Rows whose address is not six bytes long are rejected before
// the array is read.
bool MacMatches(const os::InterfaceRow& row, uint64_t mac) {
  if (row.physAddrLength != 6) return false;
  for (int i = 0; i < 6; ++i)
    if (row.physAddr[i] != static_cast<uint8_t>(mac >> (8 * i))) return false;
  return true;
}

}  // namespace

// Replaces the source of adapter rows for later FindAdapter calls. Passing an empty function
// brings back the system's own table.
void SetInterfaceTableSource(InterfaceTableSource source) {
  std::lock_guard<std::mutex> lock(g_sourceLock);
  g_source = std::move(source);
}

// Returns the first row that passes the filter. If the table cannot be read or no row fits, the
// caller gets the AdapterInfo as constructed, so test found before using the other fields.
AdapterInfo FindAdapter(uint64_t mac) {
  InterfaceTableSource source;
  {
    std::lock_guard<std::mutex> lock(g_sourceLock);
    source = g_source;
  }
  std::vector<os::InterfaceRow> rows;
  const bool read = source ? source(&rows) : os::GetInterfaceTable(&rows);
  AdapterInfo info;
  if (!read) return info;
  for (const os::InterfaceRow& row : rows) {
    // Bits 0 and 2 of the status must both be set: 5 passes, while 4 (4 & 5 = 4) and 1 (1 & 5 = 1)
    // do not. An adapter that is present but fails this test is treated as not found.
    if (row.type != os::kIfTypeEthernet || !MacMatches(row, mac) || (row.operStatus & 5) != 5) continue;
    // Integer division rounds down: 1000000000 bits per second gives 1000, but 999999999 gives
    // 999, which CheckAdapter reports as too slow.
    info.speedMbit = static_cast<uint32_t>(row.speedBitsPerSecond / 1000000);
    info.mtu = row.mtu;
    info.status = row.operStatus;
    info.found = true;
    break;
  }
  return info;
}

// Logs under logId_ because the session handle is not assigned until RecordTheOpen. The ports
// printed here are the caller's wishes; StartImageThread logs the ones actually in use.
void CGIGE2::LogConnection(uint16_t commandPort, uint16_t controlPort, uint16_t streamPort) const {
  const uint8_t* ack = Ack();
  const uint8_t* record = Record();
  const uintptr_t id = logId_;
  log_print(kLogLife, id, "OpenCam: Connect Camera %s OLKNr %d, DiscNr %d,",
            FieldText(ack + kAckDeviceVersion, 32).c_str(), static_cast<int>(m_DWBoard_Nr - 1),
            static_cast<int>(m_DWDiscovery_Nr));
  if (raven_) log_print(kLogLife, id, "         olk.raven CS opened!");
  const Octets ip = OctetsOf(AckCurrentIp(ack));
  log_print(kLogLife, id, "         Camera Ip %d.%d.%d.%d,", ip.a, ip.b, ip.c, ip.d);
  const uint64_t cameraId = IdentifierOf(ack);
  log_print(kLogLife, id, "         MAC 0x%x-%x-%x-%x-%x-%x.", static_cast<int>((cameraId >> 40) & 0xFF),
            static_cast<int>((cameraId >> 32) & 0xFF), static_cast<int>((cameraId >> 24) & 0xFF),
            static_cast<int>((cameraId >> 16) & 0xFF), static_cast<int>((cameraId >> 8) & 0xFF),
            static_cast<int>(cameraId & 0xFF));
  log_print(kLogLife, id, "<----------CONNECTED TO---------->");
  uint32_t adapterIp = 0;
  // The record is a plain byte buffer, so the address is copied out rather than read through a
  // cast pointer, which could break alignment and aliasing rules.
  std::memcpy(&adapterIp, record + kRecAdapterIp, 4);
  const Octets nic = OctetsOf(adapterIp);
  log_print(kLogLife, id, "         NIC %s", FieldText(record + kRecAdapterName, 260).c_str());
  log_print(kLogLife, id, "         NIC Ip %d.%d.%d.%d.", nic.a, nic.b, nic.c, nic.d);
  log_print(kLogLife, id, "         OLK Cmd Ch Preset: %d (0: Auto).", commandPort);
  log_print(kLogLife, id, "         GEV Cmd Ch Preset: %d (0: Auto).", controlPort);
  log_print(kLogLife, id, "         GEV Str Ch Preset: %d (0: Auto).", streamPort);
}

// Uses a trial read of the packet size to find out whether this adapter and kind already have an
// entry; the size itself is discarded. A non-zero result leads to a default entry being saved.
// Failures are logged and not returned, so the open goes on without the entry.
void CGIGE2::WriteDefaultEntry() {
  uint32_t size = 0;
  if (ReadPacketSizeFromIni(adapterMac_, ParamKind(kind_), &size) == 0) return;
  std::string path;
  if (!GetIniFilePath(&path)) {
    log_print(kLogError, logId_, "*************** GetIniFilePath failed *****************");
    return;
  }
  if (Save2Ini(adapterMac_, DefaultEntry(adapterMac_, AckCurrentIp(Ack()), ParamKind(kind_)), path) == 0)
    log_print(kLogLife, logId_, "*************** Default Ini entry created *****************");
  else
    log_print(kLogError, logId_, "*************** Save2Ini failed *****************");
}

// Returns non-zero, which stops the open, in one case: the adapter's MTU is smaller than the
// packet size. A missing adapter, an unreadable packet size and a slow link all let the open
// continue. The result stays in adapter_, whose MTU CreateChannels uses later.
uint32_t CGIGE2::CheckAdapter() {
  adapter_ = FindAdapter(adapterMac_);
  if (!adapter_.found) return 0;
  const uint64_t m = adapterMac_;
  log_print(kLogLife, logId_, "********* NIC 0x%x-%x-%x-%x-%x-%x INFO **********", static_cast<int>((m >> 40) & 0xFF),
            static_cast<int>((m >> 32) & 0xFF), static_cast<int>((m >> 24) & 0xFF), static_cast<int>((m >> 16) & 0xFF),
            static_cast<int>((m >> 8) & 0xFF), static_cast<int>(m & 0xFF));
  log_print(kLogLife, logId_, "OpenCam: NIC Speed: %d Mbit/sec.", static_cast<int>(adapter_.speedMbit));
  log_print(kLogLife, logId_, "OpenCam: NIC MTU: %d Bytes.", static_cast<int>(adapter_.mtu));
  log_print(kLogLife, logId_, "OpenCam: NIC Status: %s", StatusName(adapter_.status));
  const Octets ip = OctetsOf(AckCurrentIp(Ack()));
  char text[256];
  // The packet size the camera will stream with: a USB 2.0 camera always
  // uses the fixed size, whatever the file says.
  uint32_t packetSize = kPacketSizeUsb2;
  // For a USB 2.0 camera the file is not read and packetSize keeps its preset. If the read fails
  // for another camera, the MTU comparison below is skipped. An MTU equal to the packet size is
  // accepted.
  uint32_t r = IsUsb2() ? 0 : ReadPacketSizeFromIni(adapterMac_, ParamKind(kind_), &packetSize);
  if (r) {
    log_print(kLogError, logId_, "OpenCam: ReadPacketSizeFromIni failed!");
  } else if (adapter_.mtu < packetSize) {
    std::snprintf(text, sizeof text, "Camera %d.%d.%d.%d.\n Packet Size %d > NIC MTU %d!", ip.a, ip.b, ip.c, ip.d,
                  static_cast<int>(packetSize), static_cast<int>(adapter_.mtu));
    // The finished text goes through "%s" so that it is not interpreted as a format string itself.
    log_print(kLogError, logId_, "%s", text);
    os::MessageBox(0, text, "VX3_GigE2.dll: Error Packet Size!", os::kMbOk | os::kMbIconError | os::kMbSetForeground);
    return kErrDeviceNotAvailable;
  }
  // A slow link brings up a message and a log line, but the open continues.
  if (adapter_.speedMbit < 1000) {
    std::snprintf(text, sizeof text, "OpenCam: Camera %d.%d.%d.%d.\n connection only %d MBit!", ip.a, ip.b, ip.c,
                  ip.d, static_cast<int>(adapter_.speedMbit));
    os::MessageBox(0, text, "VX3_GigE2.dll: Warning NIC Speed!", os::kMbOk | os::kMbIconWarning | os::kMbSetForeground);
    log_print(kLogError, logId_, "%s", text);
  }
  return 0;
}

// The open sequence of a camera session: the connection lines, the default
// entry of the parameter file and the adapter checks; the camera opened in
// OLKTesselLib; the stream, command and control channels; the image thread;
// heartbeat, channel parameters and connection status; the open's
// bookkeeping; the stream set-up; the camera's limits and image memory; a
// start and stop of the acquisition and the command channel's handshake.
// Once the camera is open in OLKTesselLib, a failure closes everything again.
uint32_t CGIGE2::OpenCam(uintptr_t* handleOut, uint16_t commandPort, uint16_t controlPort, uint16_t streamPort,
                         bool useFilterDriver) {
  (void)Tessel();  // bound first: a library that cannot be loaded is logged before the connection lines
  LogConnection(commandPort, controlPort, streamPort);
  WriteDefaultEntry();
  // Up to and including OpenInTessel, a failure returns directly: CloseCam is not called and
  // *handleOut keeps whatever the caller had in it.
  if (uint32_t r = CheckAdapter()) return r;
  gev::ConnectionRecord record = ConnectionRecordOf(m_DWDiscovery_Nr, streamPort, controlPort);
  if (uint32_t r = OpenInTessel(&record)) return r;
  // Runs on each return below until Dismiss is called. CloseCam comes first, while handle still
  // has its value; then both copies of the handle are zeroed, so the caller is not left with the
  // handle of a failed open.
  os::ScopeGuard closeAgain([&] {
    CloseCam();
    *handleOut = 0;
    handle = 0;
  });
  // Takes the control port from the record, not from the parameter, because OpenInTessel was given
  // a pointer to the record and the port may differ after the open.
  if (uint32_t r = CreateChannels(commandPort, record.ControlPort, streamPort, useFilterDriver)) return r;
  if (uint32_t r = StartImageThread()) return r;
  // Filled by SetHeartbeat and passed to SetChannelParameters, so these two steps must stay in
  // this order.
  uint32_t period = 0;
  if (uint32_t r = SetHeartbeat(&period)) return r;
  if (uint32_t r = SetChannelParameters(period)) return r;
  if (uint32_t r = ReadConnectionStatus()) return r;
  // Has to come before the stream set-up, since the steps from there on log under handle instead
  // of logId_.
  RecordTheOpen(handleOut);
  if (uint32_t r = SetUpStream()) return r;
  if (uint32_t r = ReadCameraLimits()) return r;
  if (uint32_t r = ProbeAcquisition()) return r;
  if (uint32_t r = command_->InitHandshake()) {
    log_print(kLogError, handle, "OpenCam: InitHandshake failed 0x%x!", r);
    return r;
  }
  log_print(kLogLife, handle, "OpenCam: InitHandshake succeeded!");
  // Dismissed once the last step that can fail has succeeded. A new step that can return an error
  // belongs above this line, or its failure would leave the camera open.
  closeAgain.Dismiss();
  // A completed open starts the camera's connection record afresh: later
  // closes need not wait for a loss that is over.
  SetConnectionError(m_bZORBCam_Nr, 0);
  ready = 1;
  return 0;
}

// The camera in OLKTesselLib; the callback starts from a clean slate.
uint32_t CGIGE2::OpenInTessel(gev::ConnectionRecord* record) {
  const uint8_t k = m_bZORBCam_Nr;
  // Must precede InitGevCamera, which receives callback_func; resetting afterwards could wipe out
  // a status the callback had already reported.
  ResetConnectionStatus(k, logId_);
  const SharedCameraTable* table = CameraTable();
  const uint32_t d = DllNumber();
  // DLL numbers start at 1 and the array at 0. Without a table, or with a number outside 1 to
  // kMaxDllNumbers, the count is taken as 0. It affects just the log text below: with one camera
  // open, board number 2 gives the first message and board number 3 the second.
  const uint32_t before = table && d >= 1 && d <= kMaxDllNumbers ? table->dllOpenCount[d - 1] : 0;
  if (before + 1 >= m_DWBoard_Nr)
    log_print(kLogLife, logId_, "OpenCam: Board Number OLK: %d, Number Cameras opened +1 %d!",
              static_cast<int>(m_DWBoard_Nr), static_cast<int>(before + 1));
  else
    log_print(kLogLife, logId_, "OpenCam: Board Number OLK > Number Cameras opened +1.");
  if (uint32_t r = InitGevCamera(k, logId_, record, &callback_func)) return r;
  gevOpen_ = true;
  // Failing to set the log level does not fail the open.
  if (uint32_t r = TesselCall(Tessel().GEVSetDetailedLog, k, uint8_t{4}))
    log_print(kLogError, logId_, "OpenCam: GEVSetDetailedLog failed 0x%x.", r);
  return 0;
}

// Builds the stream channel, then the acquisition that refers to it, then the command and control
// channels. Each constructor reports through r, and the member already holds the new object when r
// is checked; on failure OpenCam's guard calls CloseCam. The caller sees kErrInvalidCameraNumber
// for all three channels, so the real code is found in the log.
uint32_t CGIGE2::CreateChannels(uint16_t commandPort, uint16_t controlPort, uint16_t streamPort,
                                bool useFilterDriver) {
  uint32_t r = 0;
  uint32_t adapterIp = 0;
  std::memcpy(&adapterIp, Record() + kRecAdapterIp, 4);
  StreamChannelSetup ss;
  ss.discoveryNr = m_DWDiscovery_Nr;
  ss.boardNr = m_DWBoard_Nr;
  ss.gevCameraNr = m_bZORBCam_Nr;
  ss.adapterAddress = adapterIp;
  ss.sectionMac = adapterMac_;
  ss.streamPort = streamPort;
  ss.useFilterDriver = useFilterDriver;
  // Capped before narrowing to 16 bits. A plain cast would turn an MTU of 65536 into 0.
  ss.adapterMtu = static_cast<uint16_t>(adapter_.mtu > 0xFFFF ? 0xFFFF : adapter_.mtu);
  stream_ = std::make_unique<CGEV_STREAM_CH>(ss, &r);
  if (r) {
    log_print(kLogError, logId_, "OpenCam: create CGEV_STREAM_CH failed 0x%x.", r);
    return kErrInvalidCameraNumber;
  }
  acquisition_ = MakeAcquisition(*stream_);
  CommandChannelSetup cs;
  cs.discoveryNr = m_DWDiscovery_Nr;
  cs.boardNr = m_DWBoard_Nr;
  cs.gevCameraNr = m_bZORBCam_Nr;
  cs.adapterAddress = adapterIp;
  cs.localPort = commandPort;
  cs.cameraPort = kCommandPort;
  cs.timeoutMs = kChannelTimeoutMs;
  command_ = std::make_shared<COLK_CMD_CH>(cs, &r);
  if (r) {
    log_print(kLogError, logId_, "OpenCam: create COLK_CMD_CH failed 0x%x.", r);
    return kErrInvalidCameraNumber;
  }
  SetCommandChannel(command_);
  // The same setup is reused for the control channel: just the two ports change, while camera
  // numbers, adapter address and timeout carry over.
  cs.localPort = controlPort;
  cs.cameraPort = kGvcpPort;
  control_ = std::make_unique<CGEV_CMD_CH>(cs, &r);
  if (r) {
    log_print(kLogError, logId_, "OpenCam: create CGEV_CMD_CH failed 0x%x.", r);
    return kErrInvalidCameraNumber;
  }
  return 0;
}

// The thread function receives this, so the session object must outlive the threads. It runs after
// CreateChannels because it uses all three channels, and unlike that method it returns the
// original error code.
uint32_t CGIGE2::StartImageThread() {
  if (uint32_t r = stream_->CreateThreads(&Image_Thread, this)) {
    log_print(kLogError, logId_, "CGEV_STREAM_CH: CreateThreads failed - 0x%x", r);
    return r;
  }
  log_print(kLogLife, logId_, "         OLK Cmd Ch Set: %d.", command_->LocalPort());
  log_print(kLogLife, logId_, "         GEV Cmd Ch Set: %d.", control_->LocalPort());
  log_print(kLogLife, logId_, "         GEV Str Ch Set: %d.", stream_->StreamPort());
  return 0;
}

// The heartbeat timeout of the parameter file, held to its range; *period
// receives the heartbeat period, a third of it.
uint32_t CGIGE2::SetHeartbeat(uint32_t* period) {
  // Sixteen bits wide, so it is widened into h. Examples: 0 is raised to 9000 with a period of
  // 3000, 65500 is lowered to 65000 with a period of 21666, and a failed read gives 10000 with a
  // period of 3333.
  uint16_t read = 0;
  uint32_t h = kHeartbeatDefault;
  if (ReadHeartbeatFromIni(adapterMac_, &read)) {
    log_print(kLogError, logId_, "OpenCam: ReadHeartbeatFromIni failed - set to default %d.",
              static_cast<int>(kHeartbeatDefault));
  } else if (read > kHeartbeatMax) {
    log_print(kLogError, logId_, "OpenCam: ReadHeartbeatFromIni to big %d - set to max %d.", read,
              static_cast<int>(kHeartbeatMax));
    h = kHeartbeatMax;
  } else if (read < kHeartbeatMin) {
    log_print(kLogError, logId_, "OpenCam: ReadHeartbeatFromIni to small %d - set to min %d.", read,
              static_cast<int>(kHeartbeatMin));
    h = kHeartbeatMin;
  } else {
    h = read;
  }
  // The library gets the full timeout here; the period, a third of it, reaches it through
  // SetChannelParameters.
  if (uint32_t r = TesselCall(Tessel().GEVSetHeartbeatRate_OLK, m_bZORBCam_Nr, h)) {
    log_print(kLogError, logId_, "OpenCam: GEVSetHeartbeatRate failed 0x%x.", r);
    return kErrDeviceNotAvailable;
  }
  log_print(kLogLife, logId_, "         Heartbeat Timeout: %d.", static_cast<int>(h));
  log_print(kLogLife, logId_, "         Heartbeat Timeout Rate: %d.", static_cast<int>(h / 3));
  heartbeat = h / 3;
  *period = h / 3;
  return 0;
}

uint32_t CGIGE2::SetChannelParameters(uint32_t heartbeatPeriod) {
  // Value-initialised, so fields not assigned below are passed as zero.
  gev::ChannelParameters p{};
  p.ccHeartbeat = heartbeatPeriod;
  p.ccTimeout = 200;
  p.ccRetry = 3;
  // Read once per open; a later change to transferTimeoutMs does not reach the library through
  // this call.
  p.scTimeoutTrans = transferTimeoutMs.load();
  p.scPckResend = 1000;
  p.scTimeoutImg = 1000;
  if (uint32_t r = TesselCall(Tessel().GEVSetChannelParameter, m_bZORBCam_Nr,
                              static_cast<const gev::ChannelParameters*>(&p))) {
    log_print(kLogError, logId_, "OpenCam: GEVSetChannelParameter failed 0x%x.", r);
    return kErrDeviceNotAvailable;
  }
  log_print(kLogLife, logId_, "         ccTimeout %d, ccRetry %d, ccHeartbeat Rate %d!", static_cast<int>(p.ccTimeout),
            static_cast<int>(p.ccRetry), static_cast<int>(p.ccHeartbeat));
  log_print(kLogLife, logId_, "         scTimeoutTrans %d, scPckResend %d, scTimeoutImg %d!",
            static_cast<int>(p.scTimeoutTrans), static_cast<int>(p.scPckResend), static_cast<int>(p.scTimeoutImg));
  return 0;
}

// Just a failing call stops the open. The status value itself is logged and not judged.
uint32_t CGIGE2::ReadConnectionStatus() {
  uint8_t status = 0;
  if (uint32_t r = TesselCall(Tessel().GEVGetConnectionStatus, m_bZORBCam_Nr, &status)) {
    log_print(kLogError, logId_, "OpenCam: GEVGetConnectionStatus failed 0x%x.", r);
    return kErrDeviceNotAvailable;
  }
  log_print(kLogLife, logId_, "OpenCam: GEVGetConnectionStatus %d.", status);
  return 0;
}

// Stores the handle in the member and in the caller's variable. If a later step fails, OpenCam's
// guard sets both back to 0.
void CGIGE2::RecordTheOpen(uintptr_t* handleOut) {
  handle = RecordOpen(number_, m_DWDiscovery_Nr, m_bZORBCam_Nr);
  connectionWatched = true;
  ++openCount;
  *handleOut = handle;
}

// The stream: the camera's access time, or (USB 2.0 kind) its stream channel.
uint32_t CGIGE2::SetUpStream() {
  if (!IsUsb2()) {
    const uint32_t r = command_->Set_OLKAccessTime(kAccessTimeMs, control_->LocalPort());
    // A result containing all bits of kCamNotSupported counts as success, so cameras without this
    // command can still be opened. Other non-zero results end the open.
    if (r && (r & kCamNotSupported) != kCamNotSupported) {
      log_print(kLogError, handle, "OpenCam: Set_OLKAccessTime failed 0x%x!", r);
      return r;
    }
    return 0;
  }
  TransferParametersGigE t{};
  stream_->GetTransferParameters(&t);
  if (uint32_t r = Set_OLKStreamCh(stream_->StreamPort(), t.flags, t.packetSize, t.packetDelay, t.pixelFormat)) {
    log_print(kLogError, handle, "OpenCam: No communication to Camera!");
    return r;
  }
  log_print(kLogLife, handle, "         GEV Str Ch Set: %d.", stream_->StreamPort());
  return 0;
}

// The heartbeat timeout the camera took, its largest image and the image
// memory sized for it.
uint32_t CGIGE2::ReadCameraLimits() {
  const TesselApi& tessel = Tessel();
  const uint8_t k = m_bZORBCam_Nr;
  // Read back for the log; it is not compared with the value SetHeartbeat sent.
  uint32_t heartbeatRead = 0;
  if (uint32_t r = TesselCall(tessel.GEVGetHeartbeatRate, k, &heartbeatRead)) {
    log_print(kLogError, handle, "OpenCam: GEVGetHeartbeatRate failed 0x%x!", r);
    return r;
  }
  log_print(kLogLife, handle, "OpenCam: GEVGetHeartbeatRate %d!", static_cast<int>(heartbeatRead));
  uint32_t maxSize = 0, maxWidth = 0, maxHeight = 0;
  if (uint32_t r = command_->Get_MaxImageSize(&maxSize, &maxWidth, &maxHeight)) {
    log_print(kLogError, handle, "OpenCam: Get_MaxImageSize failed 0x%x!", r);
    return r;
  }
  // The stream channel and the library's memory size below are given the same maximum, so keep the
  // two together. The image size set next is also what ProbeAcquisition passes when starting a USB
  // 2.0 camera.
  stream_->SetMaxImageSize(maxSize);
  stream_->SetImageSize(static_cast<uint16_t>(maxWidth), static_cast<uint16_t>(maxHeight));
  if (uint32_t r = TesselCall(tessel.GEVSetMemorySize, k, maxSize)) {
    log_print(kLogError, handle, "OpenCam: GEVSetMemorySize failed 0x%x!", r);
    return r;
  }
  return 0;
}

// Starts the acquisition and stops it again straight away, to show that both work before the open
// is reported as successful. It needs the image size from ReadCameraLimits, so it cannot run
// earlier.
uint32_t CGIGE2::ProbeAcquisition() {
  const TesselApi& tessel = Tessel();
  const uint8_t k = m_bZORBCam_Nr;
  if (!stream_->UseFilterDriver()) {
    // The result is ignored, so a failure here does not stop the open, and the log line below is
    // written either way.
    TesselCall(tessel.GEVSetSecureTransfer, k, uint8_t{0}, gev::SecureTransferCallback{nullptr});
    log_print(kLogLife, handle, "OpenCam: !!!!!!!!!!!!!!! SECURE TRANSFER DISABLED !!!!!!!!!!!!!!!!!!");
  }
  uint32_t r = 0;
  if (IsUsb2())
    r = TesselCall(tessel.GEVAcquisitionStart_OLKGen1, k, 0u, uint32_t{stream_->ImageWidth()},
                   2u * stream_->ImageHeight(), 2u, uint16_t{1496}, kDefaultPixelFormat, kDefaultPacketDelay,
                   uint16_t{1});
  else
    r = TesselCall(tessel.GEVAcquisitionStart_OLKGen2, k, 0u, uint16_t{0});
  DriverStatus driver;
  // Queried before r is checked, so the stream channel number is in the log even when the start
  // failed.
  stream_->GetStatusDriver(1000, &driver, true);
  log_print(kLogLife, handle, "OpenCam: wStreamChannel %d", driver.streamChannel);
  if (r) {
    log_print(kLogError, handle, "OpenCam: GEVAcquisitionStart failed 0x%x", r);
    return kErrDeviceNotAvailable;
  }
  log_print(kLogLife, handle, "OpenCam: GEVAcquisitionStart succeeded - Stream Channel %d!", IsUsb2() ? 1 : 0);
  // The stop function must belong to the same generation as the start function chosen above.
  r = TesselCall(IsUsb2() ? tessel.GEVAcquisitionStop_OLKGen1 : tessel.GEVAcquisitionStop_OLKGen2, k);
  if (r) {
    log_print(kLogError, handle, "OpenCam: GEVAcquisitionStop failed 0x%x", r);
    return kErrDeviceNotAvailable;
  }
  // Comes after the stop, so a block number stored during the trial run is overwritten.
  stream_->SetLastBlockId(-1);
  return 0;
}

}  // namespace gige2
