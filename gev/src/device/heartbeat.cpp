// The heartbeat threads: one CCP read per period keeps control access,
// notices a lost connection and repairs what the camera dropped.
//
// Both threads run one loop; a row of kGeneric or kMaker says what differs:
// their names in the lines, the lines of a good period, how many failing
// periods end the connection (three, or about a minute's worth for the
// maker's thread) and the maker's lines around the wait.
#include "device/heartbeat.h"

#include <cstdlib>

#include "device/control_channel.h"
#include "device/device_open.h"
#include "device/heartbeat_repair.h"
#include "os/time.h"

namespace gev {

namespace {

using namespace gvcp;

struct ThreadTraits {
  const char* name;
  bool maker;
};
constexpr ThreadTraits kGeneric{"ThreadHeartbeat", false};
constexpr ThreadTraits kMaker{"ThreadHeartbeat_OLK", true};

// Failing periods after which the generic thread gives up.
constexpr uint32_t kGenericFailureLimit = 3;
// The maker's thread gives up after this much time in failing periods.
constexpr uint32_t kMakerFailureSpanMs = 60000;
// Wait of a period of 0 (a camera timeout below 3 ms, or set so): a period
// that keeps any camera's control alive without flooding it.
constexpr uint32_t kZeroPeriodWaitMs = 100;

// The maker's failure span; tests shorten it with OLK_TEST_HEARTBEAT_FAILURE_SPAN_MS.
uint32_t MakerFailureSpanMs() {
  static const uint32_t span = [] {
    const char* text = std::getenv("OLK_TEST_HEARTBEAT_FAILURE_SPAN_MS");
    const unsigned long v = text ? std::strtoul(text, nullptr, 10) : 0;
    return v > 0 && v <= kMakerFailureSpanMs ? static_cast<uint32_t>(v) : kMakerFailureSpanMs;
  }();
  return span;
}

uint32_t WaitOf(uint32_t period) { return period != 0 ? period : kZeroPeriodWaitMs; }

uint32_t FailureLimit(const ThreadTraits& t, uint32_t period) {
  if (!t.maker) return kGenericFailureLimit;
  const uint32_t limit = MakerFailureSpanMs() / WaitOf(period);
  return limit != 0 ? limit : 1;
}

bool IsSocketFailure(uint16_t status) {
  return status == GEV_ERR_SEND || status == GEV_ERR_RECEIVE || status == GEV_ERR_WAIT;
}

class Heartbeat {
 public:
  Heartbeat(const ThreadTraits& t, DeviceRecord& rec) : t_(t), rec_(rec), camera_(rec.cameraNumber) {}

  void Run() {
    while (LoadShared(rec_.heartbeatStop) == 0) {
      StoreShared(rec_.heartbeatBusy, 1u);
      uint32_t ccp = 0;
      const uint16_t status = ReadRegister(rec_, kRegCcp, &ccp);
      StoreShared(rec_.heartbeatBusy, 0u);
      if (status != 0) {
        if (LoadShared(rec_.heartbeatStop) == 1) break;
        if (!FailingPeriod()) break;
      } else {
        GoodPeriod(ccp);
      }
      Wait();
    }
    if (t_.maker) DeviceLog(camera_, "[INFO] - exit ThreadHeartbeat_OLK !!!!!!!!!!!!!!!!!!!!!!!!!!! ");
  }

 private:
  // After a failed read: false when the connection is given up.
  bool FailingPeriod() {
    DeviceLogF(camera_, "[WARNING] %s: CCP lost - no timeout.", t_.name);
    uint32_t ccp = 0;
    const uint16_t status = ReadRegister(rec_, kRegCcp, &ccp);
    lost_ = true;
    if (status == 0) return true;  // a single failure: reported when the next good period comes
    StoreShared(rec_.connectionStatus, kConnectionLost);
    DeviceLogF(camera_, "[WARNING] %s: CCP lost - timeout.", t_.name);
    // From the second failing period on, a broken socket is made anew. The
    // maker's thread keeps trying in later periods: a socket that could not
    // be made (the adapter's address was gone) would otherwise stay broken.
    const bool second = failures_ == 1;
    if (second || (t_.maker && failures_ > 1 && IsSocketFailure(status))) {
      DeviceLogF(camera_, "[WARNING] %s: CCP lost - timeout - reconnect Socket.", t_.name);
      if (IsSocketFailure(status)) ReconnectSocket(rec_);
    }
    ++failures_;
    if (failures_ < FailureLimit(t_, LoadShared(rec_.ccHeartbeat))) return true;
    StoreShared(rec_.connectionStatus, kConnectionFailed);
    StoreShared(rec_.heartbeatStop, 1u);
    DeviceLogF(camera_, "[ERROR] %s: CCP connection failure", t_.name);
    return false;
  }

  void GoodPeriod(uint32_t ccp) {
    if (lost_) {
      DeviceLogF(camera_, "[INFO] %s: CCP reconnection.", t_.name);
      failures_ = 0;
      lost_ = false;
    }
    if ((ccp & 3) == rec_.accessMode) {
      StoreShared(rec_.connectionStatus, kConnected);
      if (t_.maker)
        DeviceLogF(camera_, "[INFO] ThreadHeartbeat_OLK: CONNECTION_STATUS_OK (%p, %d).",
                   reinterpret_cast<void*>(rec_.heartbeatWakeEvent), LoadShared(rec_.ccHeartbeat));
      else
        DeviceLogF(camera_, "[SUCCESS] ThreadHeartbeat: CCP access succeeded - %d.", LoadShared(rec_.ccHeartbeat));
      return;
    }
    if (t_.maker)
      DeviceLogF(camera_, "[WARNING] ThreadHeartbeat_OLK: CCP 0x%x != 0x%x access lost. Access mode reset.", ccp,
                 rec_.accessMode);
    else
      DeviceLog(camera_, "[WARNING] ThreadHeartbeat: CCP access lost. Access mode reset.");
    if (WriteRegister(rec_, kRegCcp, rec_.accessMode) != 0) {
      DeviceLogF(camera_, "[ERROR] %s: Can't set mode in ccp register.", t_.name);
      return;
    }
    // The camera cleared its channels' destinations with the access.
    ReconnectStreamChannel(rec_);
    ReconnectMessageChannel(rec_);
  }

  void Wait() {
    const uint32_t period = LoadShared(rec_.ccHeartbeat);
    if (t_.maker && period == 0 && !zeroLogged_) DeviceLog(camera_, "[INFO] ThreadHeartbeat_OLK: HeartbeatTimeout == 0!");
    zeroLogged_ = period == 0;
    if (os::WaitForSingleObject(rec_.heartbeatWakeEvent, WaitOf(period)) != os::kWaitObject0) return;
    os::ResetEvent(rec_.heartbeatWakeEvent);
    const uint32_t now = LoadShared(rec_.ccHeartbeat);
    if (t_.maker && LoadShared(rec_.heartbeatStop) == 0 && now != period)
      DeviceLogF(camera_, "[INFO] ThreadHeartbeat_OLK: HeartbeatTimeout refresh from %d to %d!", period, now);
  }

  const ThreadTraits& t_;
  DeviceRecord& rec_;
  const uint8_t camera_;
  uint32_t failures_ = 0;  // failing periods in a row
  bool lost_ = false;      // a read failed since the last good period
  bool zeroLogged_ = false;
};

uint32_t Run(const ThreadTraits& t, void* record) {
  Heartbeat(t, *static_cast<DeviceRecord*>(record)).Run();
  return 0;
}

}  // namespace

uint32_t ThreadHeartbeat(void* record) { return Run(kGeneric, record); }
uint32_t ThreadHeartbeat_OLK(void* record) { return Run(kMaker, record); }

uint16_t SetHeartbeatTimeout(DeviceRecord& rec, uint32_t ms, bool wakeThread) {
  if (uint16_t status = WriteRegister(rec, kRegHeartbeatTimeout, ms)) return status;
  StoreShared(rec.ccHeartbeat, ms / 3);  // a period of 0 runs at the thread's working minimum
  if (wakeThread && rec.heartbeatWakeEvent) {
    os::SetEvent(rec.heartbeatWakeEvent);
    os::Sleep(0);  // let the thread start its next wait with the new period
  }
  return 0;
}

}  // namespace gev
