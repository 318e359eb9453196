/*
 * Carries the library's requests to the kernel driver and checks what comes back before it reaches
 * library state. Requests go through Request, which pairs each outcome with its byte count and
 * system error. A camera's life runs from DRIVER_InitDevice, which registers it and stores the
 * driver's frame addresses in its entry, through the image and lost-packet calls, to
 * DRIVER_ExitDevice, which clears those addresses. The calls in between pass CameraReady first, so
 * the camera's record must have bDrvInit at 1. The three protocol functions at the end read, set
 * and save the driver's trace, and need no camera entry.
 */
#include "driver_interface.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "library_log.h"
#include "library_state.h"
#include "nic_table.h"
#include "os/devio.h"
#include "os/file.h"
#include "os/system.h"
#include "os/time.h"
#include "shared_dev_list.h"

namespace gige1 {

namespace rec = os::gen1_driver;

namespace {

constexpr char kBang[] = "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!";  // 47
// 47 marks plus the terminating zero.
static_assert(sizeof kBang == 48);

// A synchronous request; the bytes returned, or false with the system error.
bool Request(os::Handle driver, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
             uint32_t* bytes, uint32_t* error) {
  *bytes = 0;
  // The error is fetched right after the request, since a later system call, even one made while
  // logging, could replace it.
  const bool ok = os::DeviceIoControl(driver, code, in, inSize, out, outSize, bytes);
  *error = ok ? 0 : os::GetLastError();
  return ok;
}

// The checks before a per-camera request, each failure with the function's line.
bool CameraReady(const char* function, const DrvEntry* entry, uint32_t camera) {
  // The tests run from the entry to the driver handle to the record, and the first failure gives
  // the logged text. Callers may use the entry and State().driver without further tests once this
  // returns true.
  const char* problem = nullptr;
  if (!entry) problem = "invalid driver entry";
  else if (State().driver == kInvalidDriverHandle) problem = "invalid gigedriver handle";
  else {
    const SharedDevRecord* record = OwnRecord(camera);
    if (!record || record->bDrvInit != 1) problem = "no valid driver entry";
  }
  if (!problem) return true;
  WriteLogLine(kLogError, LogId(entry), "%s: %s", function, problem);
  return false;
}

// The format needs four integer conversions, filled from the highest byte down: 0xC0A80102 prints
// as 192.168.1.2.
void Banner(const DrvEntry* entry, const char* format, uint32_t address) {
  WriteLogLine(kLogCourse, LogId(entry), " ");
  WriteLogLine(kLogCourse, LogId(entry), "%s", kBang);
  WriteLogLine(kLogCourse, LogId(entry), format, address >> 24, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
               address & 0xFF);
  WriteLogLine(kLogCourse, LogId(entry), "%s", kBang);
  WriteLogLine(kLogCourse, LogId(entry), " ");
}

// The driver's trace state with an 8-byte request.
bool ReadTraceState(rec::ProtoState* state) {
  // An answer of any other size than ProtoState counts as failure, so callers should use *state
  // only after true.
  uint8_t in[8] = {};
  uint32_t bytes, error;
  *state = rec::ProtoState{};
  return Request(State().driver, rec::kIoctlGetProto, in, sizeof in, state, sizeof *state, &bytes, &error) &&
         bytes == sizeof *state;
}

// Returns an empty string when the system folder can't be found. Otherwise the result ends in a
// backslash, so a file name can be appended directly.
std::string TraceFolder() {
  std::string folder;
  if (!os::GetKnownFolder(os::KnownFolder::CommonAppData, &folder)) return std::string();
  return folder + "\\olk\\";
}

}  // namespace

// Returns 0 whether or not the driver opened, so the caller has to look at *handle. A failed open,
// which os::CreateFile reports as 0, is turned into kInvalidDriverHandle, the value the other
// functions here test for.
uint32_t DRIVER_OpenKernelDriver(os::Handle* handle) {
  os::Handle h = os::CreateFile("\\\\.\\OLKGigEDrv", os::kMaximumAllowed,
                                os::kFileShareRead | os::kFileShareWrite | os::kFileShareDelete, os::kOpenExisting, 0);
  if (!h) {
    *handle = kInvalidDriverHandle;
    WriteLogLine(kLogError, 0, "DRIVER_OpenKernelDriver: Invalid driver handle first try: %d", os::GetLastError());
    return 0;
  }
  *handle = h;
  WriteLogLine(kLogParameters, 0, "DRIVER_OpenKernelDriver: Open driver succeeded 0x%x", static_cast<unsigned>(h));
  return 0;
}

void DRIVER_CloseKernelDriver(os::Handle handle) {
  // Both forms of "no handle" are accepted quietly. The handle comes by value, so the caller's
  // copy still holds the closed number afterwards and must be reset there.
  if (handle == kInvalidDriverHandle || handle == 0) return;
  os::CloseHandle(handle);
  WriteLogLine(kLogCourse, 0, "DRIVER_CloseKernelDriver: Succeeded.");
}

uint32_t DRIVER_GetNumOpens(const os::Handle* handle, uint32_t* count) {
  if (!handle || !count) {
    WriteLogLine(kLogError, 0, "DRIVER_GetNumOpens: invalid parameters.");
    return gige2::kErrDeviceNotAvailable;
  }
  uint32_t value = 0, bytes, error;
  const bool ok = Request(*handle, rec::kIoctlGetNumOpens, nullptr, 0, &value, sizeof value, &bytes, &error);
  // The size is judged before the outcome. A success with 2 bytes, or a failure with 2, is
  // kErrWrongSize; a failure with 0 bytes falls through to the next test and returns the system
  // error itself. *count is written only when both tests pass.
  if (bytes != sizeof value && (ok || bytes != 0)) {
    WriteLogLine(kLogError, 0, "DRIVER_GetNumOpens: Wrong return size %d.", bytes);
    return gige2::kErrWrongSize;
  }
  if (!ok) {
    WriteLogLine(kLogError, 0, "DRIVER_GetNumOpens: failed %d.", error);
    return error;
  }
  *count = value;
  WriteLogLine(kLogCourse, 0, "DRIVER_GetNumOpens: succeeded.");
  return 0;
}

uint32_t DRIVER_SetUserStreamPort(uint32_t port, os::Handle handle) {
  if (port == 0 || handle == kInvalidDriverHandle) {
    WriteLogLine(kLogError, 0, "DRIVER_SetUserStreamPort: invalid parameter");
    return kErrInvalidArgument;
  }
  uint32_t bytes, error;
  if (!Request(handle, rec::kIoctlSetStreamPort, &port, sizeof port, nullptr, 0, &bytes, &error)) {
    WriteLogLine(kLogError, 0, "DRIVER_SetUserStreamPort: DeviceIoControl failed %d", error);
    return gige2::kErrDeviceNotAvailable;
  }
  WriteLogLine(kLogCourse, 0, "DRIVER_SetUserStreamPort: succeeded.");
  return 0;
}

// The camera number serves to find the entry whose transfer settings may override the percentage;
// the driver is told the camera by its address. A number of kEntryCount or more leaves the entry
// null and is refused.
uint32_t DRIVER_SetMaxSpeedPercent(uint32_t percent, uint32_t cameraAddress, os::Handle handle, uint32_t camera) {
  const DrvEntry* entry = camera < kEntryCount ? &Entry(camera) : nullptr;
  if (handle == kInvalidDriverHandle || !entry) {
    WriteLogLine(kLogError, LogId(entry), "DRIVER_SetMaxSpeedPercent: invalid parameter");
    return kErrInvalidArgument;
  }
  if (entry->transfer.flags & 0x10) {  // all to maximum: the resend percentage is sent
    percent = entry->transfer.resendPercent;
    WriteLogLine(kLogCourse, LogId(entry), "DRIVER_SetMaxSpeedPercent: !!!!!!!!!!!!!!!!!!!!!! Set to %d !!!!!!!!!!!!!!!!!!!!!!",
                 percent);
  }
  // The range, 10 and 90 included, is tested after the override, so it holds for the resend
  // percentage too. Asked for 95 with flag 0x10 set and resendPercent 50, the call sends 50;
  // without the flag, 95 is refused.
  if (percent < 10 || percent > 90) {
    WriteLogLine(kLogError, LogId(entry), "DRIVER_SetMaxSpeedPercent: invalid parameter");
    return kErrInvalidArgument;
  }
  const rec::MaxSpeedRecord r{cameraAddress, percent};
  uint32_t bytes, error;
  return Request(handle, rec::kIoctlSetMaxSpeed, &r, sizeof r, nullptr, 0, &bytes, &error)
             ? 0
             : gige2::kErrDeviceNotAvailable;
}

uint32_t DRIVER_CancelImage(uint32_t phase, uint32_t cameraAddress, uint32_t waitAfter) {
  if (cameraAddress == 0) {
    WriteLogLine(kLogError, 0, "DRIVER_CancelImage: invalid parameters.");
    return gige2::kErrDeviceNotAvailable;
  }
  rec::CancelRecord r{};
  r.cameraIp = cameraAddress;
  // Any phase other than 1 is sent as 0.
  r.phase = phase == 1 ? 1 : 0;
  uint32_t bytes, error;
  const bool ok = Request(State().driver, rec::kIoctlCancelImage, &r, sizeof r, nullptr, 0, &bytes, &error);
  // The wait applies to phase 1 alone and comes before the result is looked at, so a failed
  // request also costs the caller 300 ms.
  if (phase == 1 && waitAfter == 1) os::Sleep(300);
  if (!ok) {
    WriteLogLine(kLogError, 0, "DRIVER_CancelImage: failed.");
    return gige2::kErrDeviceNotAvailable;
  }
  WriteLogLine(kLogCourse, 0, "DRIVER_CancelImage: succeeded.");
  return 0;
}

uint32_t DRIVER_GetCurBlockID(DrvEntry* entry, uint16_t* blockId, uint32_t camera) {
  if (!CameraReady("DRIVER_GetCurBlockID", entry, camera)) return gige2::kErrDeviceNotAvailable;
  // Read into a local first, so *blockId keeps its old value when the request fails or the answer
  // isn't exactly 2 bytes.
  uint16_t id = 0;
  uint32_t bytes, error;
  if (!Request(State().driver, rec::kIoctlGetCurBlockId, &entry->dwIP, 4, &id, sizeof id, &bytes, &error) ||
      bytes != sizeof id)
    return gige2::kErrDeviceNotAvailable;
  *blockId = id;
  WriteLogLine(kLogCourse, LogId(entry), "DRIVER_GetCurBlockID: %d", id);
  return 0;
}

uint32_t DRIVER_GetImageInfo(DrvEntry* entry, rec::ImageInfoRecord* info, uint32_t camera) {
  if (!CameraReady("DRIVER_GetImageInfo", entry, camera)) return gige2::kErrDeviceNotAvailable;
  // The answer stays in a local until its size, address and image size have been checked; *info is
  // untouched on failure.
  rec::ImageInfoRecord got{};
  uint32_t bytes, error;
  if (!Request(State().driver, rec::kIoctlGetImageInfo, &entry->dwIP, 4, &got, sizeof got, &bytes, &error)) {
    WriteLogLine(kLogError, LogId(entry), "DRIVER_GetImageInfo: Failed 0x%x", error);
    return gige2::kErrDeviceNotAvailable;
  }
  // The image must lie inside one of the camera's frames.
  bool inFrame = false;
  // Bounded by kMaxFrames as well as the entry's own count, to stay inside the array. Empty slots
  // are skipped, otherwise an answer with data 0 would match a cleared slot and pass as a frame.
  // The address must equal a frame's start; one further inside the frame is refused.
  for (uint32_t i = 0; i < entry->dwFramesCount && i < rec::kMaxFrames; ++i)
    inFrame = inFrame || (entry->frames[i] != 0 && got.data == entry->frames[i]);
  if (bytes != sizeof got || !inFrame || got.imageSize > entry->dwMaxImgSize) {
    WriteLogLine(kLogError, LogId(entry), "DRIVER_GetImageInfo: Failed 0x%x", gige2::kErrWrongSize);
    return gige2::kErrDeviceNotAvailable;
  }
  *info = got;
  WriteLogLine(kLogCourse, LogId(entry), "THREAD_WaitForImage: Got image info; block ID: %d; info ID %d; Size %dx%d",
               got.blockId, got.infoId, got.width, got.height);
  return 0;
}

uint32_t DRIVER_PopImage(DrvEntry* entry, uint32_t camera, uint32_t infoId) {
  if (!CameraReady("DRIVER_PopImage", entry, camera)) return gige2::kErrDeviceNotAvailable;
  const rec::PopRecord r{entry->dwIP, infoId};
  uint32_t bytes, error;
  // No output is expected, so the outcome alone decides and the byte count is ignored.
  return Request(State().driver, rec::kIoctlPopImage, &r, sizeof r, nullptr, 0, &bytes, &error)
             ? 0
             : gige2::kErrDeviceNotAvailable;
}

uint32_t DRIVER_GetLostPacketIds(DrvEntry* entry, uint32_t camera, rec::LostSummary* summary) {
  if (!CameraReady("DRIVER_GetLostPacketIds", entry, camera)) return gige2::kErrDeviceNotAvailable;
  // The summary and the map share one control code; the select value in the request tells the
  // driver which is wanted.
  const rec::LostRequest r{entry->dwIP, rec::kLostSelectSummary};
  rec::LostSummary got{};
  uint32_t bytes, error;
  if (!Request(State().driver, rec::kIoctlLostPackets, &r, sizeof r, &got, sizeof got, &bytes, &error) ||
      bytes != sizeof got)
    return gige2::kErrDeviceNotAvailable;
  // A range longer than a frame's packets cannot be this camera's.
  const uint64_t framePackets = (uint64_t{entry->dwMaxImgSize} + kStreamPacketPayload - 1) / kStreamPacketPayload;
  // The packet count is rounded up: an image one byte longer than two payloads gives 3, so the
  // range 0..2 passes and 0..3 is refused. The 64-bit sum keeps 0..0xFFFFFFFF from wrapping to a
  // length of 0. A lastId below firstId skips this test and is handed on as it is, so callers must
  // expect it.
  if (got.lastId >= got.firstId && uint64_t{got.lastId} - got.firstId + 1 > framePackets) {
    WriteLogLine(kLogError, LogId(entry), "DRIVER_GetLostPacketIds: packet range %u..%u exceeds the frame", got.firstId,
                 got.lastId);
    return gige2::kErrDeviceNotAvailable;
  }
  *summary = got;
  return 0;
}

uint32_t DRIVER_GetLostPacketBuffer(DrvEntry* entry, uint32_t camera, uint8_t* map, uint32_t mapSize) {
  if (!CameraReady("DRIVER_GetLostPacketBuffer", entry, camera)) return gige2::kErrDeviceNotAvailable;
  const rec::LostRequest r{entry->dwIP, rec::kLostSelectMap};
  uint32_t bytes, error;
  // The driver writes straight into the caller's map and must fill exactly mapSize bytes. After a
  // failure the map's contents can't be relied on.
  if (!map || !Request(State().driver, rec::kIoctlLostPackets, &r, sizeof r, map, mapSize, &bytes, &error) ||
      bytes != mapSize)
    return gige2::kErrDeviceNotAvailable;
  return 0;
}

// Registers the camera with the driver and takes over its frame addresses. The entry's address,
// MAC, adapter, frame count and image size, and the record's driver events, must be filled in
// beforehand. CameraReady isn't used here: bDrvInit is neither tested nor set, though the image
// calls need it at 1.
uint32_t DRIVER_InitDevice(DrvEntry* entry, uint32_t camera) {
  if (!entry || State().driver == kInvalidDriverHandle) {
    WriteLogLine(kLogError, LogId(entry), entry ? "DRIVER_InitDevice: invalid gigedriver handle"
                                          : "DRIVER_InitDevice: invalid driver entry");
    return gige2::kErrDeviceNotAvailable;
  }
  SharedDevRecord* record = OwnRecord(camera);
  const NicTable& nics = Nics();
  // An adapter number outside the table gives 0, which the parameter test below refuses.
  const uint32_t adapterIp = entry->byNIC < kMaxNics ? nics.ip[entry->byNIC] : 0;
  const uint64_t adapterMac = entry->byNIC < kMaxNics ? nics.mac[entry->byNIC] : 0;
  // The order is the driver's slot order. kNames further down follows the same order, so a change
  // here must be made there too.
  static constexpr DriverEvent kGiven[rec::kEventSlots] = {kImgComplete, kImgNew, kImgFailedDrv, kImgLost,
                                                           kImgMaxSpeed};
  // The record is tested first; once ok is false, the loop below doesn't touch the record, which
  // may be null.
  bool ok = record && entry->dwIP && adapterIp && entry->dwFramesCount && entry->ui64MAC && adapterMac;
  for (DriverEvent e : kGiven) ok = ok && record->driverEvents[e] != 0;
  if (!ok) {
    WriteLogLine(kLogError, LogId(entry), "DRIVER_InitDevice: invalid parameters");
    return gige2::kErrDeviceNotAvailable;
  }
  // This bound also protects the later loops, which index answer.frames by the entry's count.
  if (entry->dwFramesCount > rec::kMaxFrames) {
    WriteLogLine(kLogCourse, LogId(entry), "DRIVER_InitDevice: framesCount failed %d", entry->dwFramesCount);
    return gige2::kErrDeviceNotAvailable;
  }
  WriteLogLine(kLogCourse, LogId(entry), "DRIVER_InitDevice: framesCount set to %d", entry->dwFramesCount);
  if (entry->dwMaxImgSize == 0 || entry->dwMaxImgSize > rec::kMaxImageSize) {
    WriteLogLine(kLogCourse, LogId(entry), "DRIVER_InitDevice: MaxImgSize failed %d", entry->dwMaxImgSize);
    return gige2::kErrDeviceNotAvailable;
  }
  WriteLogLine(kLogCourse, LogId(entry), "DRIVER_InitDevice: MaxImgSize set to %d", entry->dwMaxImgSize);

  rec::RegistrationRecord r{};
  r.cameraIp = entry->dwIP;
  r.adapterIp = adapterIp;
  r.framesCount = entry->dwFramesCount;
  r.maxImgSize = entry->dwMaxImgSize;
  // Integer division: a timeout of 1000 is sent as 500, and 5 as 2.
  r.halfImageTimeoutMs = entry->dwImageTimeout / 2;
  // The two addresses are unpacked in opposite directions. For the value 0x001122334455 this loop
  // yields 00 11 22 33 44 55, while the adapter loop below would yield 55 44 33 22 11 00. They
  // can't be merged into one helper without a direction.
  for (int i = 0; i < 6; ++i) r.cameraMac[i] = static_cast<uint8_t>(entry->ui64MAC >> (8 * (5 - i)));
  for (int i = 0; i < 6; ++i) r.adapterMac[i] = static_cast<uint8_t>(adapterMac >> (8 * i));
  // Each slot gets the address of the handle's field in the record, not the handle itself.
  for (uint32_t s = 0; s < rec::kEventSlots; ++s)
    r.eventSlots[s] = reinterpret_cast<uintptr_t>(&record->driverEvents[kGiven[s]]);
  r.maxSpeedPercent = entry->MaxSpeedPercent;
  rec::RegistrationAnswer answer{};
  uint32_t bytes, error;
  const bool sent = Request(State().driver, rec::kIoctlInitDevice, &r, sizeof r, &answer, sizeof answer, &bytes, &error);
  if (!sent || bytes != sizeof answer) {
    WriteLogLine(kLogError, LogId(entry), "DRIVER_InitDevice: DeviceIOControl failed: %d", sent ? bytes : error);
    return gige2::kErrDeviceNotAvailable;
  }
  WriteLogLine(kLogCourse, LogId(entry), "DRIVER_InitDevice: DeviceIOControl succeeded: Img. Buffers %d", entry->dwFramesCount);
  // All used frames are checked before one is stored, so an answer with a zero address leaves
  // entry->frames as it was.
  for (uint32_t i = 0; i < entry->dwFramesCount; ++i) {
    if (answer.frames[i] == 0) {
      WriteLogLine(kLogError, LogId(entry), "DRIVER_InitDevice: Image data invalid.");
      return gige2::kErrDeviceNotAvailable;
    }
  }
  // Slots past the frame count are set to 0, which DRIVER_GetImageInfo skips. The used frames are
  // blanked over the full dwMaxImgSize through the addresses the driver returned, so those must be
  // valid in this process.
  for (uint32_t i = 0; i < rec::kMaxFrames; ++i) {
    entry->frames[i] = i < entry->dwFramesCount ? answer.frames[i] : 0;
    if (entry->frames[i])
      std::memset(reinterpret_cast<void*>(static_cast<uintptr_t>(entry->frames[i])), 0, entry->dwMaxImgSize);
  }

  static const char* const kNames[rec::kEventSlots] = {"hdlDrvImgComplete", "hdlDrvImgNew", "hdlDrvImgFailedDrv",
                                                       "hdlDrvImgLost", "hdlDrvImgMaxSpeed"};
  for (uint32_t s = 0; s < rec::kEventSlots; ++s) {
    const os::Handle event = static_cast<os::Handle>(record->driverEvents[kGiven[s]]);
    // With a timeout of 0 this is a test, not a wait: each event must already be signalled when
    // the request returns, and one that isn't fails the registration.
    if (os::WaitForSingleObject(event, 0) != os::kWaitObject0) {
      WriteLogLine(kLogError, LogId(entry), "DRIVER_InitDevice: %s failed.", kNames[s]);
      return gige2::kErrDeviceNotAvailable;
    }
    WriteLogLine(kLogCourse, LogId(entry), "DRIVER_InitDevice: %s succeeded.", kNames[s]);
    // Clears the signal just seen, so that a later wait doesn't take it for a real image event.
    os::ResetEvent(event);
  }
  Banner(entry, "DRIVER_InitDevice: DeviceIOControl succeeded %d.%d.%d.%d.", entry->dwIP);
  return 0;
}

// Tests its own conditions instead of using CameraReady, so a camera can be closed whatever its
// record's bDrvInit says.
uint32_t DRIVER_ExitDevice(DrvEntry* entry) {
  const char* problem = !entry                                  ? "DRIVER_ExitDevice: invalid driver entry"
                        : State().driver == kInvalidDriverHandle ? "DRIVER_ExitDevice: invalid gigedriver handle"
                        : entry->dwIP == 0                       ? "DRIVER_ExitDevice: invalid parameters"
                                                                 : nullptr;
  if (problem) {
    WriteLogLine(kLogError, LogId(entry), "%s", problem);
    return gige2::kErrDeviceNotAvailable;
  }
  uint32_t bytes, error;
  if (!Request(State().driver, rec::kIoctlExitDevice, &entry->dwIP, 4, nullptr, 0, &bytes, &error)) {
    WriteLogLine(kLogError, LogId(entry), "DRIVER_ExitDevice: Close Device failed.");
    return gige2::kErrDeviceNotAvailable;
  }
  // Reached only after the driver agreed to close; on failure the addresses stay. With them
  // cleared, DRIVER_GetImageInfo finds no matching frame. dwIP is kept, and the banner still
  // prints it.
  for (uint64_t& f : entry->frames) f = 0;
  Banner(entry, "DRIVER_ExitDevice: Device closed %d.%d.%d.%d.", entry->dwIP);
  return 0;
}

// Reads the current state first because the set request carries mask and length together: a null
// length, or 0xFFFFFFFF, means keep the driver's present one. The answer to the set request is
// neither checked nor returned.
uint32_t SetProtocol(gige2::CameraHandle handle, uint32_t mask, const uint32_t* length) {
  const uintptr_t id = reinterpret_cast<uintptr_t>(handle);
  rec::ProtoSetRecord request{};  // the 400-byte read: first word 0
  rec::ProtoState state{};
  uint32_t bytes, error;
  if (!Request(State().driver, rec::kIoctlGetProto, &request, sizeof request, &state, sizeof state, &bytes, &error) ||
      bytes != sizeof state) {
    WriteLogLine(kLogError, id, "Set_Protocol: IOCTL_PTUSERIO_GET_PROTO:  Cannot communicate with driver.");
    return gige2::kErrWrongSize;
  }
  request.mask = mask;
  request.length = !length || *length == 0xFFFFFFFFu ? state.length : *length;
  rec::ProtoSetRecord out{};
  if (!Request(State().driver, rec::kIoctlSetProto, &request, sizeof request, &out, sizeof out, &bytes, &error)) {
    WriteLogLine(kLogError, id, "Set_Protocol: IOCTL_PTUSERIO_SET_PROTO:  Cannot communicate with driver.");
    return gige2::kErrWrongSize;
  }
  return 0;
}

uint32_t GetProtocol(gige2::CameraHandle handle, uint32_t* mask, uint32_t* length) {
  rec::ProtoState state;
  if (!ReadTraceState(&state)) {
    WriteLogLine(kLogError, reinterpret_cast<uintptr_t>(handle), "Get_Protocol: IOCTL_PTUSERIO_GET_PROTO:  Cannot communicate with driver.");
    return gige2::kErrWrongSize;
  }
  // Either output may be null when the caller doesn't want it.
  if (mask) *mask = state.mask;
  if (length) *length = state.length;
  return 0;
}

// Saves the driver's trace text to a new file in two reads: the first learns the length, the
// second fetches the text after an 8-byte head.
uint32_t SaveProtocol(gige2::CameraHandle handle, uint32_t* length) {
  const uintptr_t id = reinterpret_cast<uintptr_t>(handle);
  static const char kNoDriver[] = "Save_Protocol: IOCTL_PTUSERIO_GET_PROTO:  Cannot communicate with driver.";
  rec::ProtoState state;
  if (!ReadTraceState(&state)) {
    WriteLogLine(kLogError, id, "%s", kNoDriver);
    return gige2::kErrWrongSize;
  }
  // Set before any file work, so the caller has the length even if saving then fails.
  if (length) *length = state.length;
  const std::string folder = TraceFolder();
  if (!folder.empty() && !os::DirectoryExists(folder.c_str())) (void)os::CreateDirectory(folder.c_str());
  const os::LocalTime t = os::GetSystemTime();
  char name[32];
  // Minute 7, second 5, millisecond 42 gives 7_5_42OlkGigeDrv.log. The hour isn't part of the
  // name, and kCreateAlways replaces a file of the same name. With no folder found, the path is
  // relative to the current directory.
  std::snprintf(name, sizeof name, "%d_%d_%d", t.minute, t.second, t.milliseconds);
  const std::string path = folder + name + "OlkGigeDrv.log";
  WriteLogLine(kLogCourse, id, "Save_Protocol: Log Path %s", path.c_str());
  os::Handle file = os::CreateFile(path.c_str(), os::kGenericRead | os::kGenericWrite, os::kFileShareRead,
                                   os::kCreateAlways, os::kFileAttributeNormal);
  if (!file) {
    WriteLogLine(kLogError, id, "Save_Protocol: Invalid File Handle.");
    return kErrTraceFile;
  }
  // The text may have grown since the first read: the second read is bounded
  // by this buffer, and only the length first reported is written.
  const uint64_t size = uint64_t{state.length} + 8;
  // The size is summed in 64 bits because the request takes a 32-bit one: a length of 0xFFFFFFFC
  // would make 0x100000004, which leaves the buffer null and ends in kErrTraceMemory.
  std::unique_ptr<uint8_t[]> buffer(size <= 0xFFFFFFFFu ? new (std::nothrow) uint8_t[size] : nullptr);
  if (!buffer) {
    os::CloseHandle(file);
    WriteLogLine(kLogError, id, "Save_Protocol: cannot allocate buffer");
    return kErrTraceMemory;
  }
  // Needed for more than tidiness: the first 8 bytes are also the input of the next request and
  // must be zero, as in ReadTraceState.
  std::memset(buffer.get(), 0, size);
  uint32_t bytes, error;
  if (!Request(State().driver, rec::kIoctlGetProto, buffer.get(), 8, buffer.get(), static_cast<uint32_t>(size), &bytes,
               &error) ||
      bytes < 8) {
    os::CloseHandle(file);
    WriteLogLine(kLogError, id, "%s", kNoDriver);
    return gige2::kErrWrongSize;
  }
  // With a first length of 1000, a full answer of 1008 bytes writes 1000. An answer of 808 writes
  // 800, and the comparison with state.length below then returns kErrTraceWrite, with the shorter
  // file left on disk.
  const uint32_t text = std::min<uint32_t>(state.length, bytes - 8);
  uint32_t written = 0;
  // An empty trace skips the write and counts as success, leaving an empty file.
  const bool wrote = text == 0 || os::WriteFile(file, buffer.get() + 8, text, &written);
  // Closed before the result is judged, so the success and failure paths below both leave no open
  // handle.
  os::CloseHandle(file);
  if (!wrote || written != text || text != state.length) {
    WriteLogLine(kLogError, id, "Save_Protocol: write to file %s failed (%d, %d, %d)", path.c_str(), wrote ? 1 : 0,
                 state.length, written);
    return kErrTraceWrite;
  }
  return 0;
}

}  // namespace gige1
