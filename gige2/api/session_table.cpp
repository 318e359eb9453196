#include "api/session_table.h"

#include <mutex>

#include "api/discovery.h"
#include "core/camera_list.h"
#include "core/log.h"
#include "os/net.h"

namespace gige2 {

namespace {

// The sessions of this process by interface camera number, created at the
// first use and freed when the library is unloaded. It lives on the heap so
// that no static destructor runs before the library's detach, which at
// process exit must leave the sessions alone. The lock guards the entries
// only: a session found is held by its SessionRef, so a close on another
// thread cannot free it under a running call.
std::mutex g_tableLock;
SessionRef* g_sessions = nullptr;

SessionRef& EntryLocked(uint32_t i) {
  if (!g_sessions) g_sessions = new SessionRef[kMaxCameras];
  return g_sessions[i];
}

SessionRef Entry(uint32_t i) {
  std::lock_guard<std::mutex> lock(g_tableLock);
  return EntryLocked(i);
}

void SetEntry(uint32_t i, SessionRef session) {
  std::lock_guard<std::mutex> lock(g_tableLock);
  EntryLocked(i) = std::move(session);
}

// The interface camera number whose session has handle and which this
// process has open; kMaxCameras when none. The table lock is held.
uint32_t NumberOfHandleLocked(uintptr_t handle) {
  if (!handle || !CameraTable()) return kMaxCameras;
  for (uint32_t i = 0; i < kMaxCameras; ++i)
    if (OpenFlag(i) && EntryLocked(i) && EntryLocked(i)->handle == handle) return i;
  return kMaxCameras;
}

// Takes the session of handle out of the table.
SessionRef TakeSessionOfHandle(uintptr_t handle) {
  std::lock_guard<std::mutex> lock(g_tableLock);
  const uint32_t i = NumberOfHandleLocked(handle);
  return i < kMaxCameras ? std::move(EntryLocked(i)) : nullptr;
}

void LogReopen(const Session& s) {
  Octets ip = OctetsOf(AckCurrentIp(AckOf(CameraTable(), s.m_DWDiscovery_Nr)));
  log_print(kLogLife, s.handle,
            "__________________________________ Reopen (%d.%d.%d.%d, OLKNr %d)"
            "______________________________",
            ip.a, ip.b, ip.c, ip.d, static_cast<int>(s.m_DWBoard_Nr - 1));
  log_print(kLogLife, s.handle, "Open_Cam_Ext: BoardNr 0x%x DiscoveryNr 0x%x", s.m_DWBoard_Nr,
            s.m_DWDiscovery_Nr);
}

}  // namespace

SessionRef LookupSession(const char* function, CameraHandle handle, bool needAvailable,
                         uint32_t* error, const char* notAvailable) {
  SessionRef s;
  {
    std::lock_guard<std::mutex> lock(g_tableLock);
    const uint32_t i = NumberOfHandleLocked(reinterpret_cast<uintptr_t>(handle));
    if (i < kMaxCameras) s = EntryLocked(i);
  }
  if (!s) {
    log_print(kLogError, kNoCameraLogId, "%s: Get device failure", function);
    *error = kErrDeviceNotAvailable;
    return nullptr;
  }
  if (needAvailable && (ConnectionOk(s->m_bZORBCam_Nr) != 1 || s->ready.load() != 1)) {
    log_print(kLogError, s->handle, "%s: %s", function, notAvailable);
    *error = kErrDeviceNotAvailable;
    return nullptr;
  }
  return s;
}

SessionRef SessionOfNumber(uint32_t number) {
  if (number >= kMaxCameras) return nullptr;
  SessionRef s = Entry(number);
  return s && s->m_DWBoard_Nr == number + 1 ? s : nullptr;
}

uint32_t OpenCameraExt(OpenWord number, CameraHandle* handle, const OpenParams* params) {
  // The IP word holds the first octet in its most significant byte.
  const uint32_t address = params ? os::HostToNet32(params->dwOpenOptions[0]) : 0;
  if (!CameraTable()) {
    log_print(kLogError, kNoCameraLogId, "Open_Cam_Ext: no camera list");
    return kErrDeviceNotAvailable;
  }
  if (number >= kMaxCameras) {
    if (handle) *handle = nullptr;
    log_print(kLogError, kNoCameraLogId, "Open_Cam_Ext: Invalid device number");
    return kErrInvalidCameraNumber;
  }
  if (!handle) {
    log_print(kLogError, kNoCameraLogId, "Open_Cam_Ext: handle pointer is null");
    return kErrBadArgument;
  }
  SessionRef existing = OpenFlag(number) ? SessionOfNumber(number) : nullptr;
  if (*handle) {
    if (!existing || existing->handle != reinterpret_cast<uintptr_t>(*handle)) {
      log_print(kLogError, kNoCameraLogId,
                "Open_Cam_Ext: reopen failed, because HANDLE does not match device number");
      return kErrHandleMismatch;
    }
    ++existing->openCount;
    LogReopen(*existing);
    return 0;
  }
  if (existing) {
    *handle = reinterpret_cast<CameraHandle>(existing->handle);
    ++existing->openCount;
    LogReopen(*existing);
    return 0;
  }

  uint32_t code = CheckDeviceAvailability(number);
  if (code) {
    log_print(kLogError, kNoCameraLogId, "Open_Cam_Ext: Check_Device_Availability failed %d.",
              static_cast<int>(code));
    return code;
  }
  init_logthread(number);
  uint32_t error = 0;
  std::unique_ptr<Session> created = CreateSession(number, address, &error);
  if (!created || error) {
    if (created) ReleaseLibraryCameraNumber(created->m_bZORBCam_Nr);
    created.reset();
    log_print(kLogError, kNoCameraLogId, "Open_Cam_Ext: new CGIGE2 failed 0x%x", error);
    exit_logthread_t(500);
    return kErrInvalidCameraNumber;
  }
  SessionRef session(std::move(created));
  SetEntry(number, session);
  uintptr_t opened = 0;
  code = session->OpenCam(&opened);
  if (code == 0) {
    *handle = reinterpret_cast<CameraHandle>(opened);
    log_print(kLogLife, session->handle,
              "_______________________________________ Open End __________________________________");
    return 0;
  }
  if (OpenFlag(number)) {
    log_print(kLogError, kNoCameraLogId, "Open_Cam_Ext: OpenCam failed - CloseCam().");
    session->CloseCam();
  }
  // After the close, so that no other process takes the number while this
  // one still uses it in OLKTesselLib.
  ReleaseLibraryCameraNumber(session->m_bZORBCam_Nr);
  SetEntry(number, nullptr);
  session.reset();
  *handle = nullptr;
  log_print(kLogError, kNoCameraLogId, "Open_Cam_Ext: OpenCam failed 0x%x", code);
  exit_logthread_t(500);
  return code;
}

uint32_t CloseCamera(CameraHandle* handle) {
  if (!handle) {
    log_print(kLogError, kNoCameraLogId, "Close_Cam: handle pointer is null");
    return kErrBadArgument;
  }
  SessionRef session = TakeSessionOfHandle(reinterpret_cast<uintptr_t>(*handle));
  if (!session) {
    log_print(kLogError, kNoCameraLogId, "Close_Cam: Unknown device handle");
    return kErrDeviceNotAvailable;
  }
  session->CloseCam();
  exit_logthread_t(500);
  session.reset();
  *handle = nullptr;
  return 0;
}

void CloseAllSessions() {
  for (uint32_t i = 0; i < kMaxCameras; ++i) {
    SessionRef session;
    {
      std::lock_guard<std::mutex> lock(g_tableLock);
      session = std::move(EntryLocked(i));
    }
    if (!session) continue;
    if (OpenFlag(i)) session->CloseCam();
    session.reset();
  }
  std::lock_guard<std::mutex> lock(g_tableLock);
  delete[] g_sessions;
  g_sessions = nullptr;
}

void ReleaseAllSessions() {
  // The process ends with its threads still running: the sessions stay in
  // the table, which is never freed, and only their bookkeeping goes.
  std::lock_guard<std::mutex> lock(g_tableLock);
  for (uint32_t i = 0; i < kMaxCameras; ++i)
    if (EntryLocked(i)) RecordClose(i);
}

}  // namespace gige2
