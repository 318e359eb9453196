/*
 * Opens a camera at a given interface or by scanning the interfaces in ascending order. OpenCamera
 * makes a record or reuses an open one, binds an interface library to it, tries camera numbers
 * until an open succeeds, lists the record and runs AfterOpenInit. The scan position and the tried
 * tables outlive the call, so the next scanning open goes on where the last one stopped, until a
 * close moves the position back or a reset clears them.
 */
#include "open/open_camera.h"

#include <cstring>
#include <memory>
#include <new>

#include "camsdk/camera_api.h"
#include "camsdk/error_code.h"
#include "config/interfaces.h"
#include "interface/interface_library.h"
#include "interface/progress_dialog.h"
#include "log/sdk_log.h"
#include "record/camera_record.h"
#include "record/fill_camera.h"
#include "record/open_cameras.h"

namespace camsdk {

namespace {

// Leaves bits 16 to 23 out of the comparison with kNoCamera: 0x80342001 masks to 0x80002001 and
// counts as "no camera".
constexpr uint32_t kNoCameraMask = 0xFF00FFFFu;
constexpr uint32_t kNoCamera = 0x80002001u;  // driver layer: no camera connected
constexpr uint32_t kFlagCameraLinkSerial = 0x1000;
constexpr uint32_t kFlagTextArgument = 0x2000;
constexpr uint32_t kFlagSecondArgument = 0x4000;
constexpr uint16_t kOpenedState = kCamStateOpened | kCamStateInterfaceValid;
constexpr int kCameraLinkSerial = 10;

struct OpenState {
  int scanPosition = kFirstInterface;
  int lastNoCameraInterface = -1;
  int lastNoCameraNumber = -1;
  // Tables of their own for interfaces 2, 4, 7 and 11 (kept until the
  // reset); one shared by the others, cleared whenever the scan moves on.
  bool tried[4][kCameraNumbersPerInterface] = {};
  bool sharedTried[kCameraNumbersPerInterface] = {};
};

OpenState& State() {
  static OpenState s;
  return s;
}

bool* TriedTable(int interface) {
  OpenState& s = State();
  switch (interface) {
    case 2: return s.tried[0];
    case 4: return s.tried[1];
    case 7: return s.tried[2];
    case 11: return s.tried[3];
    default: return s.sharedTried;
  }
}

bool OwnTriedTable(int interface) { return TriedTable(interface) != State().sharedTried; }

void MarkTried(int interface, uint16_t number) {
  if (number < kCameraNumbersPerInterface) TriedTable(interface)[number] = true;
}

// The unload rule after a failure other than "no camera" during a scan.
void UnloadAfterFailure(int interface, uint16_t number) {
  // The number comes from the allocation, so one above 0 means that 0 is in use or already tried;
  // the library then stays loaded.
  if (!OwnTriedTable(interface)) {
    if (number == 0 && interface != kCameraLinkSerial) UnloadInterfaceLibrary(interface);
    return;
  }
  // A lower number that is not marked tried was passed over because an open camera uses it, so the
  // library must stay. After a failure at 2, it is unloaded only if 0 and 1 are both marked.
  const bool* tried = TriedTable(interface);
  for (uint16_t n = 0; n < number && n < kCameraNumbersPerInterface; ++n)
    if (!tried[n]) return;
  UnloadInterfaceLibrary(interface);
}

// The record's Open_Cam_Ext, or Open_Cam without the flags.
uint32_t OpenAttempt(strCamera* camera, const OpenRecord& open, uint16_t number, gige2::OpenWord* used) {
  strAPIManager& m = camera->apiManager;
  if (m.functions.Open_Cam_Ext) {
    *used = BuildOpenWord(open, number, true);
    const gige2::OpenParams params = BuildOpenParams(open);
    return m.functions.Open_Cam_Ext(*used, &m.hIfCamera, &params);
  }
  *used = BuildOpenWord(open, number, false);
  return m.functions.Open_Cam(*used, &m.hIfCamera);
}

// Binds camera at the scan position, moving on while that fails; false past
// the last interface.
bool BindFromScanPosition(strCamera* camera, const OpenRecord& open) {
  OpenState& s = State();
  while (BindInterfaceLibrary(camera, s.scanPosition, &open) != 0) {
    if (s.scanPosition >= kLastInterface) return false;
    // The marks belong to the interface being left and would hide free numbers at the next one.
    std::memset(s.sharedTried, 0, sizeof s.sharedTried);
    ++s.scanPosition;
  }
  return true;
}

struct RecordDeleter {
  void operator()(strCamera* c) const { delete c; }
};
using OwnedRecord = std::unique_ptr<strCamera, RecordDeleter>;

}  // namespace

int ScanPosition() { return State().scanPosition; }

void ResetOpenState() { State() = OpenState{}; }

void ResetScanPositionTo(uint16_t interface) {
  OpenState& s = State();
  // Only ever moves back: with the position at 7, closing a camera of interface 9 changes nothing.
  if (interface >= kFirstInterface && interface < s.scanPosition) s.scanPosition = interface;
}

// Joins the numbers of open cameras with those marked tried: with 0 open and 1 tried, the result
// is 2. The number is not reserved; it counts as used once its record is listed.
uint16_t AllocateCameraNumber(int interface) {
  bool used[kCameraNumbersPerInterface] = {};
  for (strCamera* c : OpenCameras())
    if (c->apiManager.wIfType == interface && c->apiManager.wCameraNumAtInterface < kCameraNumbersPerInterface)
      used[c->apiManager.wCameraNumAtInterface] = true;
  const bool* tried = TriedTable(interface);
  for (uint16_t n = 0; n < kCameraNumbersPerInterface; ++n)
    if (!used[n] && !tried[n]) return n;
  return kCameraNumbersPerInterface;
}

// Bits 0 to 7 hold the number, 8 to 15 the high byte of wOpenOptions[0], 16 to 31 wOpenOptions[1].
// Number 2 with options 0x0300 and 0x0001 gives 0x00010302, and a first open argument with flags
// on makes it 0x00012302. The flags share bits 12 to 14 with the caller's option byte.
gige2::OpenWord BuildOpenWord(const OpenRecord& open, uint16_t number, bool withFlags) {
  gige2::OpenWord word = (number & 0xFFu) | (open.wOpenOptions[0] & 0xFF00u) |
                         static_cast<uint32_t>(open.wOpenOptions[1]) << 16;
  if (withFlags) {
    if (open.wIfType == kCameraLinkSerial) word |= kFlagCameraLinkSerial;
    if (open.pOpenArgs[0]) word |= kFlagTextArgument;
    if (open.pOpenArgs[1]) word |= kFlagSecondArgument;
  }
  return word;
}

gige2::OpenParams BuildOpenParams(const OpenRecord& open) {
  gige2::OpenParams p{};
  for (int i = 0; i < 5; ++i) {
    p.pOpenArgs[i] = open.pOpenArgs[i];
    p.dwOpenOptions[i] = open.dwOpenOptions[i];
  }
  return p;
}

// *handle must be initialised: null asks for a new record, a listed record is reopened, and
// another value is logged by CheckHandle and then treated like null. open must not be null. A
// failed reopen leaves the record in the list, still to be closed by the caller.
uint32_t OpenCamera(void** handle, OpenRecord* open) {
  OpenState& s = State();
  const bool scan = open->wIfType > kOpenScanInterfaces;
  if (scan) (void)PresenceScan();
  ProgressDialog dialog;
  if (PresenceWeight() >= 2 && !(open->wOpenOptions[2] & kOpenNoProgressDialog)) dialog.Start();
  if (!handle) {
    TheLog().Write(static_cast<int32_t>(err::kMemoryInvalid), "---OLK_OpenCamera(Ex) Check pointer\r\n");
    return err::kMemoryInvalid;
  }

  strCamera* camera = *handle ? CheckHandle(*handle) : nullptr;
  // Owns a new record until it is listed, so the early returns free it. It stays null on a reopen,
  // which is how the code below tells the two cases apart.
  OwnedRecord fresh;
  if (camera) {
    // A reopen: the old interface camera goes first, as with a fresh record.
    strAPIManager& m = camera->apiManager;
    if (m.hIfCamera && m.hIfCamera != kInvalidIfCamera && m.functions.Close_Cam) (void)m.functions.Close_Cam(&m.hIfCamera);
    m.hIfCamera = nullptr;
  } else {
    fresh.reset(new (std::nothrow) strCamera);
    if (!fresh) return err::kNoMemory;
    camera = fresh.get();
    // Zeroes the whole record, so it has to run before the bind fills in the functions.
    FillCamera(camera);
    camera->apiManager.hIfCamera = nullptr;
    const bool bound = scan ? BindFromScanPosition(camera, *open) : BindInterfaceLibrary(camera, open->wIfType, open) == 0;
    if (!bound) return err::kDllNotFound;
  }

  // At least 1, as the progress percentage divides by it.
  const int interfaceCount = PresenceCount() > 0 ? PresenceCount() : 1;
  int pass = 0;
  gige2::OpenWord used = 0;
  for (;;) {
    const int interface = scan ? s.scanPosition : open->wIfType;
    if (dialog.Running()) dialog.Update(pass * 100 / interfaceCount, InterfaceLibraryName(interface));
    // A reopen keeps its number, an open at a given interface takes the caller's, and a scan
    // allocates one.
    const uint16_t number = !fresh ? camera->apiManager.wCameraNumAtInterface
                            : !scan ? open->wCameraNumber
                                    : AllocateCameraNumber(interface);
    uint32_t result = 0;
    // The allocation returns 20 when nothing is free. No attempt is made then and result stays 0,
    // which turns into kDllNotFound if this was the last interface.
    bool nextInterface = number >= kCameraNumbersPerInterface && scan && fresh;  // no further camera there
    if (!nextInterface) {
      result = OpenAttempt(camera, *open, number, &used);
      if (result == 0) break;
      MarkTried(interface, number);
      LogF(static_cast<int32_t>(result), "---OLK_OpenCamera Error %x. Failed with camera %d at interface %d.\r\n\r\n",
           result, number, s.scanPosition);
      if (!scan || !fresh) return result;
      // "No camera" does not end the interface at once: the number was just marked tried, so the
      // next round takes the next free one, 1 after 0, until none is left. The interface is left
      // sooner if the remembered failure has the same interface and number. Other errors leave it
      // immediately.
      if ((result & kNoCameraMask) == kNoCamera) {
        if (s.lastNoCameraInterface == interface && s.lastNoCameraNumber == number) {
          nextInterface = true;
        } else {
          s.lastNoCameraInterface = interface;
          s.lastNoCameraNumber = number;
        }
      } else {
        UnloadAfterFailure(interface, number);
        nextInterface = true;
      }
    }
    if (!nextInterface) continue;
    if (s.scanPosition >= kLastInterface) return result ? result : err::kDllNotFound;
    std::memset(s.sharedTried, 0, sizeof s.sharedTried);
    ++s.scanPosition;
    ++pass;
    if (!BindFromScanPosition(camera, *open)) return err::kDllNotFound;
  }
  dialog.Stop();

  // Taken now because release() empties fresh before the failure check at the end.
  const bool isNew = fresh != nullptr;
  if (isNew) {
    strAPIManager& m = camera->apiManager;
    m.wCameraNumber = open->wCameraNumber;
    m.wCameraNumAtInterface = static_cast<uint16_t>(used & 0xFF);
    m.wIfType = static_cast<uint16_t>(scan ? s.scanPosition : open->wIfType);
    if (scan) open->wIfType = m.wIfType;
    open->wCameraNumAtInterface = m.wCameraNumAtInterface;
    m.wCamState = kOpenedState;
    // From here on the list holds the record and CloseCamera is what frees it, as the failure path
    // below does for a new camera.
    AddOpenCamera(fresh.release());
    *handle = camera;
  }
  const uint32_t result = AfterOpenInit(camera, true);
  if (result != 0 && isNew) {
    (void)CloseCamera(camera);
    *handle = nullptr;
  }
  return result;
}

}  // namespace camsdk
