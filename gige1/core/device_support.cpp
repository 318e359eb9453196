/*
 * Turns a discovery answer into an opened camera's data and looks after the sockets and update
 * threads used along the way. DLL_SUPPORT_GetNewDevice picks an answer,
 * DLL_SUPPORT_SetSharedDevList writes it into the shared record, and DLL_SUPPORT_SetDrvEntryList
 * builds the process's entry from that record while talking to the camera, so they run in this
 * order. The adapter's sockets from DLL_SUPPORT_InitSockets must be open before the first command
 * goes out through it. Most steps log their outcome; those that fail hard return an error code.
 */
#include "device_support.h"

#include <algorithm>
#include <cstring>

#include "gige1/gvcp_wire.h"
#include "common/interface_api.h"
#include "gvcp_messages.h"
#include "library_log.h"
#include "nic_table.h"
#include "command_channel.h"
#include "telegram_wrappers.h"
#include "transfer_settings.h"

namespace gige1 {

namespace {

constexpr uint16_t kCommandPort = 1111;
// The instance number is added to both bases, so processes with different instances bind different
// local ports: instance 2 gets 1114 and 3958.
constexpr uint16_t kTelegramPortBase = 1112;
constexpr uint16_t kGvcpPortBase = 3956;
constexpr uint16_t kOpeningHeartbeatMs = 65000;
constexpr uint32_t kUpdateThreadWaitMs = 1000;
constexpr uint32_t kSetUpCommandTimeoutMs = 10000, kSetUpImageTimeoutMs = 3000, kSetUpTransferTimeoutMs = 1000;
constexpr uint32_t kOpenCommandTimeoutMs = 400;
constexpr uint16_t kMinHeartbeatMs = 10000;
constexpr uint32_t kDefaultDelayGigabit = 4000, kSlowAdapterDelay = 32000;
constexpr uint32_t kDefaultResendPercent = 30, kDefaultFlags = 1;
constexpr uint32_t kMaxSpeedPercentAtSetUp = 20;
constexpr uint16_t kLastBlockIdAtSetUp = 255;

// The per-type value of the bandwidth calculation.
uint8_t RateValueOfType(uint16_t type) {
  // The default also serves callers that could not read a type: they pass 0 and get 35.
  switch (type) {
    case 0x0100: return 22;
    case 0x0200: return 25;
    case 0x0220: return 30;
    case 0x1000: return 45;
    default: return 35;
  }
}

// The type is stored low byte first: bytes 00 02 give 0x0200, which RateValueOfType maps to 25.
uint16_t CameraTypeWord(const uint8_t* record) { return static_cast<uint16_t>(record[0] | record[1] << 8); }

os::Handle NewEvent(bool manualReset) {
  const os::Handle event = os::CreateEvent(manualReset, false, nullptr);
  if (event) os::ResetEvent(event);
  return event;
}

// Needs the entry's adapter index and address, so it runs after those are copied. Settings come
// from the ini file, looked up by the adapter's MAC, or from the defaults when the read fails. The
// heartbeat time goes back into the shared record and replaces the long one used while opening.
void TakeTransferParameters(DrvEntry& e, SharedDevRecord* record) {
  const NicTable& nics = Nics();
  // An adapter index outside the table counts as not gigabit and gets MAC 0, which keeps the table
  // accesses in range.
  const bool gigabit = e.byNIC < kMaxNics && nics.speed[e.byNIC] == 1000;
  const uint64_t adapterMac = e.byNIC < kMaxNics ? nics.mac[e.byNIC] : 0;
  gige2::TransferParametersGigE read{};
  uint32_t heartbeatMs = 0;
  if (DLL_SUPPORT_ReadTransParamFromIni(&read, &heartbeatMs, adapterMac) == 0) {
    // The file's delay is used only on a 1000 adapter; at any other speed 32000 replaces it.
    e.transfer.packetDelay = gigabit ? read.packetDelay : kSlowAdapterDelay;
    e.transfer.resendPercent = read.resendPercent;
    e.transfer.flags = read.flags;
    e.transfer.adapterMac = read.adapterMac;
    WriteLogLine(kLogCourse, LogId(&e), "DLL_SUPPORT_SetDrvEntryList: Read transfer Parameter from ini-file %x.",
                 read.flags);
  } else {
    WriteLogLine(kLogError, LogId(&e), "DLL_SUPPORT_SetDrvEntryList: Read transfer Parameter from ini-file failed.");
    e.transfer.packetDelay = gigabit ? kDefaultDelayGigabit : kSlowAdapterDelay;
    e.transfer.resendPercent = kDefaultResendPercent;
    e.transfer.flags = kDefaultFlags;
    e.transfer.adapterMac = adapterMac;
  }
  e.transfer.pixelFormat = kLibraryPixelType;
  e.transfer.cameraAddress = e.dwIP;
  e.transfer.packetSize = kLibraryPayloadSize;
  // The clamp gives the heartbeat a floor and makes it fit 16 bits: 0, the value left when the
  // file supplies none, becomes 10000, and 70000 becomes 65535.
  record->wHeartbeatTimeout = static_cast<uint16_t>(std::clamp<uint32_t>(heartbeatMs, kMinHeartbeatMs, 0xFFFF));
}

void LogTransferParameters(const DrvEntry& e) {
  const uintptr_t id = LogId(&e);
  const gige2::TransferParametersGigE& t = e.transfer;
  WriteLogLine(kLogCourse, id, "DLL_SUPPORT_SetDrvEntryList: Packet Delay set to %d.", t.packetDelay);
  WriteLogLine(kLogCourse, id, "DLL_SUPPORT_SetDrvEntryList: Data Format set to 0x%x.", t.pixelFormat);
  WriteLogLine(kLogCourse, id, "DLL_SUPPORT_SetDrvEntryList: Resend Percent set to %d.", t.resendPercent);
  WriteLogLine(kLogCourse, id, "DLL_SUPPORT_SetDrvEntryList: Camera IP set to 0x%x.", t.cameraAddress);
  WriteLogLine(kLogCourse, id, "DLL_SUPPORT_SetDrvEntryList: UPD Paket Size set to %d.", t.packetSize);
  WriteLogLine(kLogCourse, id, "DLL_SUPPORT_SetDrvEntryList: MAC Address set to 0x%x%x.",
               static_cast<uint32_t>(t.adapterMac >> 32), static_cast<uint32_t>(t.adapterMac));
}

// The cancel and crash events are manual-reset and stay signalled until they are reset, so several
// waits can see them; the others release one wait per signal. The two events missing here are
// created by StartCameraThreads.
void CreateEntryEvents(DrvEntry& e) {
  e.hdlCancelImageWait = NewEvent(true);
  e.hdlImgCrashed = NewEvent(true);
  e.hdlMaxSpeedRequest = NewEvent(false);
  e.hdlMaxSpeedWait = NewEvent(false);
  for (os::Handle& h : e.requestEvents) h = NewEvent(false);
  for (os::Handle& h : e.completionEvents) h = NewEvent(false);
  e.hdlImgSucceededA = NewEvent(false);
  e.hdlImgSucceededB = NewEvent(false);
}

// Either match is enough. A stored MAC of 0 is not compared, so a used entry without one is
// recognised by its address alone.
bool UsedBefore(uint64_t mac, uint32_t ip, const uint64_t* usedMacs, const uint32_t* usedIps,
                uint32_t usedCount) {
  for (uint32_t u = 0; u < usedCount; ++u) {
    if ((usedMacs[u] != 0 && usedMacs[u] == mac) || usedIps[u] == ip) {
      WriteLogLine(kLogError, kNoCamera, "DLL_SUPPORT_GetNewDevice: Mac %x == %x or Ip %x == %x.",
                   static_cast<uint32_t>(usedMacs[u]), static_cast<uint32_t>(mac), usedIps[u], ip);
      return true;
    }
  }
  return false;
}

// Stops one update thread; false when it did not end in time.
bool StopUpdateThread(os::Handle* thread, os::Handle stop) {
  // The caller must clear the run flag first: the loop tests it after waking and would otherwise
  // continue. A thread that was not started counts as ended.
  if (stop) os::SetEvent(stop);
  const bool ended = !*thread || os::WaitForSingleObject(*thread, kUpdateThreadWaitMs) != os::kWaitTimeout;
  if (*thread) os::CloseHandle(*thread);
  *thread = 0;
  return ended;
}

}  // namespace

uint32_t DLL_SUPPORT_GetNewDevice(uint32_t count, const DiscoveryBuffer& accepted, const uint64_t* usedMacs,
                                  const uint32_t* usedIps, uint32_t usedCount, uint8_t* index) {
  for (uint32_t i = 0; i < count && i < kMaxDevices; ++i) {
    const uint8_t* ack = accepted[i];
    const uint64_t mac = gvcp::AckMac(ack);
    const uint32_t ip = gvcp::AckIp(ack);
    if (mac == 0) {
      WriteLogLine(kLogError, kNoCamera, "DLL_SUPPORT_GetNewDevice: UINT64MACAddress %x == 0.",
                   static_cast<uint32_t>(mac));
      // An empty slot does not count towards the number of answers, so the scan is extended by
      // one. With count 2 and slot 0 empty, slots 1 and 2 are still looked at; kMaxDevices bounds
      // the loop.
      ++count;
      continue;
    }
    const int nic = gvcp::AckAdapterIndex(ack);
    if (Message_OLK_CheckAccess(gvcp::NetField(ack + gvcp::kAckCurrentIp), gvcp::AckMask(ack), kCommandPort,
                                static_cast<uint8_t>(nic)) != 0) {
      WriteLogLine(kLogCourse, kNoCamera, "DLL_SUPPORT_GetNewDevice: Device denied access at NIC %d !!!!!!!!!!!!!!!", nic);
      continue;
    }
    WriteLogLine(kLogCourse, kNoCamera, "DLL_SUPPORT_GetNewDevice: Device allowed access at NIC %d !!!!!!!!!!!!!!!", nic);
    // Reached only by devices that allow access, so a camera in use is skipped here and the search
    // goes on. The first one left wins; when none is left, *index stays as it was.
    if (UsedBefore(mac, ip, usedMacs, usedIps, usedCount)) continue;
    *index = static_cast<uint8_t>(i);
    return 0;
  }
  return kNoNewDevice;
}

uint32_t DLL_SUPPORT_SetSharedDevList(SharedDevRecord* record, const uint8_t* ack, uint32_t camera) {
  const LibraryState& st = State();
  record->ui64MAC = gvcp::AckMac(ack);
  record->dwIP = gvcp::AckIp(ack);
  record->dwMask = gvcp::AckMask(ack);
  record->byNIC = static_cast<uint8_t>(gvcp::AckAdapterIndex(ack));
  record->dwDeviceNum = camera;
  // The handles in the record must be 0 or valid on entry, because each non-zero one is closed
  // before its replacement is created.
  for (uint8_t e = 0; e < kDriverEvents; ++e) {
    // A record filled again gives back the events it held.
    if (record->driverEvents[e]) os::CloseHandle(static_cast<os::Handle>(record->driverEvents[e]));
    char name[64];
    DriverEventName(static_cast<DriverEvent>(e), camera, st.instance, name, sizeof name);
    // Only the maximum-speed event is manual-reset. The reset below matters because a named event
    // may already exist and still carry a signal.
    const os::Handle event = os::CreateEvent(e == kImgMaxSpeed, false, name);
    if (event) os::ResetEvent(event);
    record->driverEvents[e] = event;
  }
  record->wHeartbeatTimeout = kOpeningHeartbeatMs;
  // ControlCommand refuses everything but heartbeat telegrams until both flags are set, so the
  // record must be filled before the entry's set-up sends its first ordinary command.
  record->bInUse = 1;
  record->bReachable = 1;
  std::memset(record->szModel, 0, sizeof record->szModel);
  // The full text field is copied and its last byte then overwritten, so a name that fills the
  // field loses its final character but is still terminated.
  std::memcpy(record->szModel, ack + gvcp::kAckModel, gvcp::kAckTextSize);
  record->szModel[gvcp::kAckTextSize - 1] = '\0';
  record->reserved276 = 0;
  WriteLogLine(kLogCourse, kNoCamera, "DLL_SUPPORT_SetSharedDevList: Done for 0x%x.",
               static_cast<uint32_t>(record->ui64MAC));
  return 0;
}

uint32_t DLL_SUPPORT_SetDrvEntryList(DrvEntry* entry, SharedDevRecord* record) {
  LibraryState& st = State();
  DrvEntry& e = *entry;
  // The handle is set first because the commands below find the entry through it.
  e.pHandle = HandleOf(record);
  e.byNIC = record->byNIC;
  e.dwIP = record->dwIP;
  e.dwMask = record->dwMask;
  e.ui64MAC = record->ui64MAC;
  e.dwCommandTimeout = kSetUpCommandTimeoutMs;
  e.dwImageTimeout = kSetUpImageTimeoutMs;
  e.dwTransferTimeout = kSetUpTransferTimeoutMs;
  // The first exchange with the camera, with the long heartbeat that covers the rest of the open.
  // The port passed is the local one DLL_SUPPORT_InitSockets binds for this instance. On failure
  // the entry is emptied, so the handle no longer leads to it.
  if (MESSAGE_OLK_Set_Heartbeat(e.pHandle, kOpeningHeartbeatMs, static_cast<uint16_t>(kGvcpPortBase + st.instance),
                                nullptr) != 0) {
    e = DrvEntry{};
    WriteLogLine(kLogError, kNoCamera, "Open_Cam_Ext: MESSAGE_OLK_Set_Heartbeat failed.");
    // The failed camera is taken off the count: 2 becomes 1, while 0 or less becomes -1.
    st.discoveredDevices = st.discoveredDevices > 0 ? st.discoveredDevices - 1 : -1;
    return gige2::kErrInvalidCameraNumber;
  }
  e.bOpened = 0;
  e.dwDeviceNum = record->dwDeviceNum;
  e.dwRequestCount = e.dwImageCount = e.dwLostImageCount = e.dwMaxSpeedRequestCount = 0;
  e.dwPendBuf = e.dwPendBufMaxSpeed = 0;
  // Two frames apply only when both conditions hold, another camera being open already and the
  // model matching; otherwise it is three.
  e.dwFramesCount = OpenedCameras(st.view).load() != 0 && std::strcmp(record->szModel, "olk.spruce") == 0 ? 2 : 3;
  // Size 4 covers the command time-out alone. The zeros for image and transfer are not applied,
  // and the entry keeps 3000 and 1000 ms.
  const gige2::TimeoutRecord timeouts{kOpenCommandTimeoutMs, 0, 0};
  (void)SetTimeouts(e.pHandle, &timeouts, 4);
  if (const uint32_t r = MESSAGE_OLK_GetCameraType(e.pHandle, e.cameraType, nullptr)) {
    WriteLogLine(kLogError, LogId(&e), "DLL_SUPPORT_SetDrvEntryList: Get Camera Type failed.");
    return r;
  }
  TakeTransferParameters(e, record);
  LogTransferParameters(e);
  // Bit 0 of the flags turns packet resend on and bit 2 maximum speed: 5 sets both, the default 1
  // only resend.
  e.bPacketResend = e.transfer.flags & 1;
  e.bMaxSpeed = (e.transfer.flags >> 2) & 1;
  WriteLogLine(kLogCourse, LogId(&e), "DLL_SUPPORT_SetDrvEntryList: Packet Resend set to %d.", e.bPacketResend.load());
  WriteLogLine(kLogCourse, LogId(&e), "DLL_SUPPORT_SetDrvEntryList: Max Speed set to %d.", e.bMaxSpeed.load());
  e.WCurSizeX = e.WCurSizeY = 0;
  e.wLastBlockID = kLastBlockIdAtSetUp;
  e.MaxSpeedPercent = kMaxSpeedPercentAtSetUp;
  std::memset(e.szModel, 0, sizeof e.szModel);
  std::memcpy(e.szModel, record->szModel, gvcp::kAckTextSize);
  e.szModel[gvcp::kAckTextSize - 1] = '\0';
  // Unlike the read above, a failure here does not end the set-up; the default rate value is used.
  if (MESSAGE_OLK_GetCameraType(e.pHandle, e.cameraType, nullptr) == 0)
    e.byRateValue = RateValueOfType(CameraTypeWord(e.cameraType));
  else
    e.byRateValue = RateValueOfType(0);
  // An entry filled again gives back its old events first. This also closes the two events of
  // StartCameraThreads, so that call has to come after this one.
  CloseEntryEvents(&e);
  CreateEntryEvents(e);
  return 0;
}

// Clearing each handle makes a second call do nothing. The camera's threads must have ended
// before, as they wait on some of these events.
void CloseEntryEvents(DrvEntry* entry) {
  DrvEntry& e = *entry;
  auto close = [](os::Handle& h) {
    if (h) os::CloseHandle(h);
    h = 0;
  };
  for (os::Handle* h : {&e.hdlCancelImageWait, &e.hdlImgCrashed, &e.hdlMaxSpeedRequest, &e.hdlMaxSpeedWait,
                        &e.hdlBufferQueued, &e.hdlWaitThreadAwake, &e.hdlImgSucceededA, &e.hdlImgSucceededB})
    close(*h);
  for (os::Handle& h : e.requestEvents) close(h);
  for (os::Handle& h : e.completionEvents) close(h);
}

uint32_t DLL_SUPPORT_InitSockets(uint8_t nic) {
  NicTable& t = Nics();
  const uint16_t instance = State().instance;
  // The range test comes first, so a bad index does not reach the table.
  if (nic >= kMaxNics || Open_Socket(&t.telegram[nic], nic, static_cast<uint16_t>(kTelegramPortBase + instance))) {
    WriteLogLine(kLogError, kNoCamera, "DLL_SUPPORT_InitSockets: Cannot open winsocket for OLK commands");
    return gige2::kErrDeviceNotAvailable;
  }
  WriteLogLine(kLogCourse, kNoCamera,
               "DLL_SUPPORT_InitSockets: winsocket for OLK commands opened: NICIdx: %d, Port: %d, Event: %p", nic,
               t.telegram[nic].localPort, reinterpret_cast<void*>(t.telegram[nic].endpoint.event));
  if (Open_Socket(&t.gvcp[nic], nic, static_cast<uint16_t>(kGvcpPortBase + instance))) {
    WriteLogLine(kLogError, kNoCamera, "DLL_SUPPORT_InitSockets: Cannot open winsock for GiGE commands");
    return gige2::kErrDeviceNotAvailable;
  }
  WriteLogLine(kLogCourse, kNoCamera,
               "DLL_SUPPORT_InitSockets: winsocket for GigE commands opened: NICIdx: %d, Port: %d, Event: %p", nic,
               t.gvcp[nic].localPort, reinterpret_cast<void*>(t.gvcp[nic].endpoint.event));
  return 0;
}

uint32_t DLL_SUPPORT_CloseUpdateThreads() {
  LibraryState& st = State();
  // Clearing the flag before the stop events are set lets both threads leave their loops on the
  // first wake. Each is given up to 1000 ms, so the call can take about two seconds; a thread that
  // does not end in time is only logged. The stop events stay open for the next
  // StartUpdateThreads.
  st.runUpdateThreads.store(false);
  if (StopUpdateThread(&st.updateThread1, st.updateStop1))
    WriteLogLine(kLogCourse, kNoCamera, "DLL_SUPPORT_CloseUpdateThreads: Close UpdateThread 1 suceeded.");
  else
    WriteLogLine(kLogError, kNoCamera, "DLL_SUPPORT_CloseUpdateThreads: Close UpdateThread 1 failed");
  if (StopUpdateThread(&st.updateThread2, st.updateStop2)) {
    WriteLogLine(kLogCourse, kNoCamera, "DLL_SUPPORT_CloseUpdateThreads: Close UpdateThread 2 suceeded.");
    WriteLogLine(kLogCourse, kNoCamera, "DLL_SUPPORT_CloseUpdateThreads: Close UpdateThreads closed successfully.");
  } else {
    WriteLogLine(kLogError, kNoCamera, "DLL_SUPPORT_CloseUpdateThreads: Close UpdateThread 2 failed.");
  }
  return 0;
}

}  // namespace gige1
