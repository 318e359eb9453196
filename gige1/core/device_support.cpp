#include "device_support.h"

#include <cstring>

#include "gige1/gvcp_wire.h"
#include "common/interface_api.h"
#include "gvcp_messages.h"
#include "library_log.h"
#include "nic_table.h"

namespace gige1 {

namespace {

constexpr uint16_t kCommandPort = 1111;
constexpr uint16_t kTelegramPortBase = 1112;
constexpr uint16_t kGvcpPortBase = 3956;
constexpr uint16_t kOpeningHeartbeatMs = 65000;
constexpr uint32_t kUpdateThreadWaitMs = 1000;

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
  for (uint8_t e = 0; e < kDriverEvents; ++e) {
    // A record filled again gives back the events it held.
    if (record->driverEvents[e]) os::CloseHandle(static_cast<os::Handle>(record->driverEvents[e]));
    char name[64];
    DriverEventName(static_cast<DriverEvent>(e), camera, st.instance, name, sizeof name);
    const os::Handle event = os::CreateEvent(e == kImgMaxSpeed, false, name);
    if (event) os::ResetEvent(event);
    record->driverEvents[e] = event;
  }
  record->wHeartbeatTimeout = kOpeningHeartbeatMs;
  record->bInUse = 1;
  record->bReachable = 1;
  std::memset(record->szModel, 0, sizeof record->szModel);
  std::memcpy(record->szModel, ack + gvcp::kAckModel, gvcp::kAckTextSize);
  record->szModel[gvcp::kAckTextSize - 1] = '\0';
  record->reserved276 = 0;
  WriteLogLine(kLogCourse, kNoCamera, "DLL_SUPPORT_SetSharedDevList: Done for 0x%x.",
               static_cast<uint32_t>(record->ui64MAC));
  return 0;
}

uint32_t DLL_SUPPORT_InitSockets(uint8_t nic) {
  NicTable& t = Nics();
  const uint16_t instance = State().instance;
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
