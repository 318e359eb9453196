/*
 * Refreshes the shared camera list by a discovery run and then judges whether a camera number can
 * be opened or is still reachable. Discovery runs are serialized between processes by a shared
 * word, which DiscoveryClaim holds from before the driver call until the list has been refreshed.
 * The raw result stays in a private block, so the later search for an opened camera's address
 * needs no claim. A number that already has a list entry is judged by its session and connection;
 * for any other number it is enough that the list has a vacant camera.
 */
#include "api/discovery.h"

#include <cstring>
#include <memory>
#include <new>

#include "api/session_table.h"
#include "common/interface_api.h"
#include "core/camera_list.h"
#include "core/log.h"
#include "core/tessel.h"
#include "os/time.h"

namespace gige2 {

namespace {

// Holds the discovery-running word from its claim to every return.
class DiscoveryClaim {
 public:
  DiscoveryClaim() = default;
  ~DiscoveryClaim() { Release(); }
  // A copy would clear the word a second time, possibly after another process had claimed it.
  DiscoveryClaim(const DiscoveryClaim&) = delete;
  DiscoveryClaim& operator=(const DiscoveryClaim&) = delete;

  // Waits up to 21 x 100 ms for another process's discovery; then takes the
  // word over (clears it) and fails.
  bool Acquire() {
    // Tries 22 times with 21 sleeps between, about 2100 ms in all. The last failed try clears the
    // word without claiming it, so held_ stays false and the destructor leaves the word alone,
    // while the next caller can find it free.
    for (uint32_t sleeps = 0;; ++sleeps) {
      if (TryClaimDiscovery()) return held_ = true;
      if (sleeps == kDiscoveryWaitSteps) {
        ClearDiscovery();
        log_print(kLogError, kNoCameraLogId,
                  "Check_Device_Availability: GEVDiscoveryOLK - wait for Pending - failed!");
        return false;
      }
      log_print(kLogDetail, kNoCameraLogId, "Check_Device_Availability: !!!!!!  Wait for Discovery !!!!!!");
      os::Sleep(kDiscoveryWaitStepMs);
    }
  }

  void Release() {
    // Clears the word only if this object claimed it. The destructor's call after an explicit
    // Release therefore does nothing, even if another process holds the word by then.
    if (held_) ClearDiscovery();
    held_ = false;
  }

 private:
  bool held_ = false;
};

// Runs GEVDiscovery_OLK into block and copies the result into the shared
// list; 0 and the number found, or kErrDeviceNotAvailable.
uint32_t Discover(uint8_t* block, uint32_t* found) {
  // The caller allocates the block as plain bytes, so its size must match the driver's structure
  // exactly.
  static_assert(sizeof(gev::DISCOVERY_OLK) == kDiscoveryBlockSize);
  const TesselApi& tessel = Tessel();
  uint32_t result =
      tessel.GEVDiscovery_OLK
          ? tessel.GEVDiscovery_OLK(reinterpret_cast<gev::DISCOVERY_OLK*>(block), nullptr, kDiscoveryTimeoutMs, 0)
          : kErrDeviceNotAvailable;
  if (result) {
    log_print(kLogError, kNoCameraLogId, "Check_Device_Availability: GEVDiscoveryOLK failed 0x%x", result);
    return kErrDeviceNotAvailable;
  }
  *found = block[0];
  // The count is a single byte and can be as high as 255. It is checked before the list is
  // refreshed, so an oversized result never reaches the shared list.
  if (*found > kMaxCameras) {
    log_print(kLogError, kNoCameraLogId,
              "Check_Device_Availability: %d Devices discovered, but only max. %d are supported",
              static_cast<int>(*found), static_cast<int>(kMaxCameras));
    return kErrDeviceNotAvailable;
  }
  RefreshCameraList(block, *found);
  return 0;
}

// Whether the camera of list number n is in the fresh discovery result.
bool InDiscovery(const uint8_t* block, uint32_t found, uint32_t address) {
  // The acks lie back to back: entry j starts at kDiscoveryAcksOffset + j * kAckSize. Discover has
  // already limited found to kMaxCameras, and a found of 0 gives false.
  for (uint32_t j = 0; j < found; ++j)
    if (AckCurrentIp(block + kDiscoveryAcksOffset + j * kAckSize) == address) return true;
  return false;
}

// The camera number already has a list entry in this process: is its
// session's camera still there?
uint32_t CheckOpenedCamera(uint32_t number, uint32_t listNumber, const uint8_t* block, uint32_t found) {
  // A list entry is recorded for this number, so a session is expected; an empty one is reported
  // as an error.
  SessionRef session = SessionOfNumber(number);
  if (!session) {
    log_print(kLogError, kNoCameraLogId, "Check_Device_Availability: Logical error!");
    return kErrDeviceNotAvailable;
  }
  // A session whose open flag is not set passes without a look at the connection.
  if (!OpenFlag(number)) return 0;
  log_print(kLogDetail, session->handle,
            "Check_Device_Availability: OLK Camera Num %d opened - camera in Discovery List (%d.)!",
            static_cast<int>(number), static_cast<int>(listNumber));
  const bool ready = session->ready.load() == 1;
  const int32_t connected = ConnectionOk(session->m_bZORBCam_Nr);
  // Both signs must be good for the short way out. Otherwise the fresh discovery result decides,
  // and a camera that answered there counts as available even if its session is not ready or its
  // heartbeat is lost.
  if (ready && connected == 1) {
    log_print(kLogDetail, session->handle, "Check_Device_Availability: OLK Access OK!");
    return 0;
  }
  if (connected == 0) log_print(kLogError, session->handle, "Check_Device_Availability: Heartbeat not OK!");
  const SharedCameraTable* table = CameraTable();
  const uint8_t* ack = AckOf(table, session->m_DWDiscovery_Nr);
  const uint32_t address = AckCurrentIp(ack);
  const Octets ip = OctetsOf(address);
  const std::string model = FieldText(ack + kAckModel, 32);
  const int serial = static_cast<int>(AckU32(ack, kAckSerialNumber));
  if (InDiscovery(block, found, address)) {
    log_print(kLogDetail, session->handle,
              "       Camera %s: %s (Ip: %d.%d.%d.%d, SNr.: %d, Type.: %d) available!",
              FieldText(ack + kAckDeviceVersion, 32).c_str(), model.c_str(), ip.a, ip.b, ip.c, ip.d,
              serial, static_cast<int>(AckU32(ack, kAckCameraType)));
    return 0;
  }
  log_print(kLogError, session->handle, "\tCamera %d: %s (Ip: %d.%d.%d.%d, SNr.: %d) not available!",
            static_cast<int>(session->m_DWDiscovery_Nr), model.c_str(), ip.a, ip.b, ip.c, ip.d, serial);
  // The camera did not answer discovery. A session that was ready reports the device as gone; one
  // that was not ready reports it as not accessible.
  if (ready) return kErrDeviceNotAvailable;
  log_print(kLogError, session->handle, "Check_Device_Availability: OLK Access not OK!");
  return kErrNotAccessible;
}

}  // namespace

uint32_t CheckDeviceAvailability(uint32_t number) {
  if (!CameraTable()) return kErrDeviceNotAvailable;
  // Checked before the claim, so that an invalid number neither waits for another process nor
  // starts a discovery.
  if (number >= kMaxCameras) {
    log_print(kLogError, kNoCameraLogId, "Check_Device_Availability: Invalid device number");
    return kErrInvalidCameraNumber;
  }
  DiscoveryClaim claim;
  if (!claim.Acquire()) return kErrDeviceNotAvailable;
  // Zeroed, and nothrow so that a lack of memory becomes an error code here. On this and the next
  // early return the claim's destructor frees the word.
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[kDiscoveryBlockSize]());
  if (!block) {
    log_print(kLogError, kNoCameraLogId,
              "Check_Device_Availability: allocate memory for struct DISCOVERY_OLK failed");
    return kErrDeviceNotAvailable;
  }
  uint32_t found = 0;
  if (uint32_t code = Discover(block.get(), &found)) return code;
  // Released as soon as the list is refreshed, so that other processes need not wait for the
  // checks and log output below.
  claim.Release();

  const uint32_t recorded = RecordedListNumber(number);
  log_print(kLogDetail, kNoCameraLogId, "Check_Device_Availability: DiscoveryListNrDllNum %d, Num %d, ThisDll %d",
            static_cast<int>(recorded), static_cast<int>(number), static_cast<int>(DllNumber()));
  // 0 means that the number has no list entry yet; any other value is its list number.
  if (recorded) return CheckOpenedCamera(number, recorded, block.get(), found);

  uint32_t vacant = 0;
  if (GetNextVacantCameraFromDiscoveryList(&vacant)) {
    log_print(kLogError, kNoCameraLogId,
              "Check_Device_Availability: OLK Open Num %d not valid - No vacant camera in Discovery List!",
              static_cast<int>(number));
    return kErrDeviceNotAvailable;
  }
  // From here on vacant serves only the log. The result says that an open is possible; this
  // function does not tie the camera to number.
  const uint8_t* ack = AckOf(CameraTable(), vacant);
  const Octets ip = OctetsOf(AckCurrentIp(ack));
  log_print(kLogDetail, kNoCameraLogId,
            "Check_Device_Availability: OLK Open Num %d possible - vacant camera in Discovery List (%d.)!",
            static_cast<int>(number), static_cast<int>(vacant));
  log_print(kLogDetail, kNoCameraLogId, "\tVacant Camera %d: %s (Ip: %d.%d.%d.%d, SNr.: %d)",
            static_cast<int>(vacant), FieldText(ack + kAckModel, 32).c_str(), ip.a, ip.b, ip.c, ip.d,
            static_cast<int>(AckU32(ack, kAckSerialNumber)));
  return 0;
}

}  // namespace gige2
