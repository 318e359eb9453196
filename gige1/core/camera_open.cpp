/*
 * Opens and closes cameras for this process and keeps the local entries, the shared device records
 * and the kernel driver in step. OpenCamExt picks an entry, by number or by IP address, finds the
 * camera by discovery, claims its record, sends the initial telegrams, registers it with the
 * driver and starts its threads; an entry that is already open skips all this and goes straight to
 * FinishOpen. CloseCam runs the other way: camera quiet, threads stopped, driver released, and
 * process-wide resources given back with the last camera. Entry and record share one number, and
 * State() holds the counts, the driver handle and the discovery results.
 */
#include "camera_open.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "bandwidth.h"
#include "camera_threads.h"
#include "command_channel.h"
#include "device_support.h"
#include "driver_interface.h"
#include "drv_entry.h"
#include "gige1/gvcp_wire.h"
#include "gvcp_messages.h"
#include "library_log.h"
#include "library_state.h"
#include "nic_table.h"
#include "os/net.h"
#include "os/time.h"
#include "os/ui.h"
#include "telegram_wrappers.h"
#include "transfer_settings.h"

namespace gige1 {

namespace {

using gige2::kErrDeviceNotAvailable;
using gige2::kErrInvalidCameraNumber;

constexpr uint32_t kCommandPort = 1111;
// The process's instance number is added, so that each instance uses its own heartbeat port:
// instance 2 gets 3958.
constexpr uint16_t kHeartbeatPortBase = 3956;
constexpr uint16_t kInitHeartbeatMs = 0xFFFF;
constexpr uint32_t kDescriptionAttempts = 3;
// The pause between the two heartbeat reads of CheckDeviceAvailability.
constexpr uint32_t kAvailabilityWaitMs = 500;
constexpr uint32_t kThreadStopWaitMs = 200;
// A thread that missed its 200 ms still holds the entry's events: they are
// closed only once it ended.
constexpr uint32_t kThreadEndBoundMs = 10000;
// Packet delays for an adapter whose transfer parameters could not be read from the ini file.
constexpr uint32_t kDefaultDelayGigabit = 4000, kSlowAdapterDelay = 32000;
// Goes into the shared record when the ini file gave no parameters; the camera itself was set to
// kInitHeartbeatMs earlier in the open.
constexpr uint16_t kOpeningHeartbeatMs = 65000;
constexpr uint32_t kTraceMask = 0x10020077;
constexpr char kTraceDriverVersion[] = "9.9.9.9";
constexpr char kOpenEnd[] = "__________________________________ Open End _________________________________";
constexpr char kCloseLine[] = "_________________________________ Close _____________________________________";
constexpr char kCloseEnd[] = "__________________________________ Close End _________________________________";

// Description answer fields of the image size.
constexpr size_t kDescMaxHorzStd = 8, kDescMaxVertStd = 10, kDescMaxHorzExt = 12, kDescMaxVertExt = 14,
                 kDescDoubleImage = 100;

// Built from single bytes, so the offset needs no alignment and the host's byte order plays no
// part: bytes 0x00, 0x08 give 2048.
uint16_t Le16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

struct Octets {
  int a, b, c, d;
};
// Expects host order, most significant octet first: 0x01020304 gives 1, 2, 3, 4. Values in network
// order must be converted before they come here.
Octets OctetsOf(uint32_t hostIp) {
  return {static_cast<int>(hostIp >> 24), static_cast<int>(hostIp >> 16 & 0xFF), static_cast<int>(hostIp >> 8 & 0xFF),
          static_cast<int>(hostIp & 0xFF)};
}

// The result is dropped because the callers are already giving the camera up and have no other way
// to go.
void HeartbeatOff(gige2::CameraHandle handle) { (void)MESSAGE_OLK_Set_Heartbeat(handle, 0, 0, nullptr); }

// Zeroing the handle makes a second call harmless, and lets the code that creates the object on
// demand see that it is missing.
void CloseAndClear(os::Handle* h) {
  if (*h) os::CloseHandle(*h);
  *h = 0;
}

// Empties a record of this process's block, giving back its events.
void ClearRecord(SharedDevRecord* record) {
  // By index: the packed record's handles are not aligned.
  for (uint8_t e = 0; e < kDriverEvents; ++e)
    if (record->driverEvents[e]) os::CloseHandle(static_cast<os::Handle>(record->driverEvents[e]));
  // Comes after the closing loop, since it wipes the handles. It also zeroes the MAC, which is
  // what marks a record as free for CameraOpen_NewDevice.
  std::memset(record, 0, sizeof *record);
}

// Lowers the count shared by all processes and the one of this process, neither below 0.
void LowerOpenedCounts() {
  LibraryState& st = State();
  uint32_t opened = OpenedCameras(st.view).load();
  // Other processes change this count at the same time. A failed exchange loads the current value
  // into opened, so the next round tests and lowers that one, and a count that has reached 0 ends
  // the loop.
  while (opened > 0 && !OpenedCameras(st.view).compare_exchange_weak(opened, opened - 1)) {
  }
  if (st.openedCameras > 0) --st.openedCameras;
}

// The undo of an open that failed in its driver steps: what steps 8 to 12
// raised and created goes again, entry and record are emptied.
void UndoOpen(uint32_t number) {
  LibraryState& st = State();
  CloseAndClear(&st.imgReqBusy);
  DrvEntry& e = Entry(number);
  // The events must be closed before the entry is overwritten below, or their handles would be
  // lost.
  CloseEntryEvents(&e);
  if (st.generationCount.load() > 0) st.generationCount.fetch_sub(1);
  LowerOpenedCounts();
  // From here on the entry's camera handle is gone, so callers switch the heartbeat off before
  // they call UndoOpen.
  e = DrvEntry{};
  ClearRecord(OwnRecord(number));
}

// ------------------------------------------------------------ the choice of the entry

// Opening by IP address: the number of the camera's entry, and whether it is
// one this process opened already. 0 or 0x80322006.
uint32_t ChooseEntryByIp(uint32_t ip, uint32_t* number, bool* again) {
  LibraryState& st = State();
  const Octets o = OctetsOf(ip);
  WriteLogLine(kLogCourse, kNoCamera, "   ");
  WriteLogLine(kLogCourse, kNoCamera,
               "__________________________________ IP - Open (%d.%d.%d.%d)______________________________", o.a, o.b,
               o.c, o.d);
  // Opening by number and by IP address exclude each other within a process. The flags are cleared
  // together when its last camera closes.
  if (st.openedByNumber) {
    WriteLogLine(kLogError, kNoCamera, "Open_Cam_Ext: A camera is already opened via Num.");
    return kErrDeviceNotAvailable;
  }
  st.openedByIp = true;
  // Counts the entries that have an address, so that the search can stop early yet still pass over
  // holes. With two cameras open in entries 0 and 3, it ends after entry 3.
  uint32_t seen = 0;
  for (uint32_t i = 0; i < kEntryCount && seen < st.openedCameras; ++i) {
    const DrvEntry& e = Entry(i);
    if (e.dwIP == 0) continue;
    ++seen;
    if (e.dwIP != ip) continue;
    // The address is known but its entry is not open, so neither a repeated nor a first open would
    // fit this state.
    if (!e.bOpened) {
      WriteLogLine(kLogError, kNoCamera, "Open_Cam_Ext: Enumeration failure!");
      return kErrDeviceNotAvailable;
    }
    // The caller's number gives way to the entry that really holds the camera; OpenCamExt goes on
    // with the corrected one.
    if (i != *number)
      WriteLogLine(kLogError, kNoCamera,
                   "Open_Cam_Ext: WRONG CAMERA NUMBER ! - Camera was already opened before %d (i: %d).",
                   static_cast<int>(*number), static_cast<int>(i));
    *number = i;
    WriteLogLine(kLogCourse, kNoCamera, "Open_Cam_Ext: Camera was already opened before %d (i: %d).",
                 static_cast<int>(*number), static_cast<int>(i));
    *again = true;
    return 0;
  }
  // No entry has this address yet, so the number asked for is taken if its entry is free.
  if (!Entry(*number).bOpened) {
    WriteLogLine(kLogCourse, kNoCamera, "Open_Cam_Ext: Enumeration correctly done by Application %d.",
                 static_cast<int>(*number));
    return 0;
  }
  WriteLogLine(kLogError, kNoCamera, "Open_Cam_Ext: WRONG CAMERA NUMBER ! - Camera already opened %d.",
               static_cast<int>(*number));
  // The number asked for belongs to another camera: the lowest free entry takes its place. With
  // entries 0 and 1 open and number 0 asked for, the camera gets 2.
  for (uint32_t i = 0; i < kEntryCount; ++i) {
    if (Entry(i).bOpened) continue;
    if (i == st.openedCameras)
      WriteLogLine(kLogCourse, kNoCamera, "Open_Cam_Ext: Enumeration in order %d (i: %d).", static_cast<int>(*number),
                   static_cast<int>(i));
    else
      WriteLogLine(kLogCourse, kNoCamera, "Open_Cam_Ext: Camera was open and closed before %d (i: %d).",
                   static_cast<int>(*number), static_cast<int>(i));
    *number = i;
    return 0;
  }
  // Reached when every entry is open.
  return kErrDeviceNotAvailable;
}

// ------------------------------------------------------------ the scan

bool OpenSocketsIfNeeded(uint8_t nic, bool* opened) {
  *opened = false;
  // Sockets that were open before are reported as not opened here, so that a caller can leave them
  // alone when its scan fails.
  if (Nics().gvcp[nic].open) return true;
  if (DLL_SUPPORT_InitSockets(nic) != 0) return false;
  *opened = true;
  return true;
}

void CloseSockets(uint8_t nic) {
  Close_Socket(&Nics().telegram[nic]);
  Close_Socket(&Nics().gvcp[nic]);
}

// Judges a camera by the current address and subnet mask in its acknowledge, as seen from the
// given adapter.
bool AccessAllowed(const uint8_t* ack, uint8_t nic) {
  return Message_OLK_CheckAccess(gvcp::NetField(ack + gvcp::kAckCurrentIp), gvcp::AckMask(ack), kCommandPort, nic) ==
         0;
}

// The count is -1 while nothing has been discovered. The first camera must therefore lead to 1 and
// not to 0; the next one gives 2.
void RaiseDiscovered() {
  int32_t& d = State().discoveredDevices;
  d = d == -1 ? 1 : d + 1;
}

// CameraOpen_NewDevice: the acknowledge of a discovered camera that no
// record of any process holds. Every record counts, also those behind a
// closed one, so that a hole left by a close does not hide a camera in use.
uint32_t CameraOpen_NewDevice(uint32_t number, uint8_t* index) {
  // Collects MAC and IP of every record in use over all instances, then lets
  // DLL_SUPPORT_GetNewDevice pick an accepted acknowledge that is not among them. The slot comes
  // back in index.
  LibraryState& st = State();
  uint64_t macs[kMaxDevices * kMaxInstances];
  uint32_t ips[kMaxDevices * kMaxInstances];
  uint32_t used = 0;
  for (uint32_t k = 0; k < kMaxInstances; ++k) {
    for (const SharedDevRecord& r : st.view->blocks[k].records) {
      // A zero MAC marks an empty record. It is skipped and not taken as the end of the list.
      if (r.ui64MAC == 0) continue;
      macs[used] = r.ui64MAC;
      ips[used] = r.dwIP;
      WriteLogLine(kLogCourse, kNoCamera, "Open_Cam_Ext: Already opened (Mac: %x, IP: %x, DllNum: %d)",
                   static_cast<uint32_t>(r.ui64MAC), r.dwIP, static_cast<int>(k));
      ++used;
    }
  }
  if (DLL_SUPPORT_GetNewDevice(static_cast<uint32_t>(st.discoveredDevices), st.accepted, macs, ips, used, index) ==
      0)
    return 0;
  // The log names the last camera found in use, or zeros when there was none.
  WriteLogLine(kLogError, kNoCamera, "Open_Cam_Ext: No new GigE Device (Mac: %x, IP: %x, Num: %d)",
               used ? static_cast<uint32_t>(macs[used - 1]) : 0u, used ? ips[used - 1] : 0u, static_cast<int>(number));
  WriteLogLine(kLogCourse, kNoCamera, " ");
  WriteLogLine(kLogCourse, kNoCamera, "%s", kOpenEnd);
  return kErrInvalidCameraNumber;
}

// The discovery broadcast on every adapter into the accepted buffer; the
// refused cameras move to the refused buffer, leaving their IP behind.
uint32_t DiscoverOnAllAdapters() {
  // Fills the accepted buffer from scratch, so it runs only while discoveredDevices is -1. Answers
  // from all adapters follow one another in the same buffer, and only the cameras that may be used
  // raise the count.
  LibraryState& st = State();
  std::memset(st.accepted, 0, sizeof st.accepted);
  std::memset(st.refused, 0, sizeof st.refused);
  if (UDP_WINSOCK_InitNICs(0) != 0) {
    WriteLogLine(kLogError, kNoCamera, "DLL_SUPPORT_InitSockets: Cannot init. winsock");
    return kErrInvalidCameraNumber;
  }
  // Runs on over all adapters. If the first brings 2 answers and the second 1, the second starts
  // with before = 2 and its loop handles slot 2 alone.
  uint32_t acks = 0;
  for (uint8_t nic = 0; nic < Nics().count; ++nic) {
    bool opened = false;
    if (!OpenSocketsIfNeeded(nic, &opened)) {
      WriteLogLine(kLogError, kNoCamera, "CameraOpen_Scan: Init sockets failed");
      return kErrInvalidCameraNumber;
    }
    const uint32_t before = acks;
    (void)MESSAGE_GIGE_Discovery_Cmd(st.accepted, &acks, nic, 0);
    // An adapter without an answer gives its sockets back; the scan goes on with the next one.
    if (acks == before) {
      CloseSockets(nic);
      WriteLogLine(kLogCourse, kNoCamera, "CameraOpen_Scan: No device discovered at NIC %d", nic);
      continue;
    }
    const Octets o = OctetsOf(Nics().ip[nic]);
    WriteLogLine(kLogCourse, kNoCamera, "CameraOpen_Scan: %d device(s) discovered at NIC %d.%d.%d.%d",
                 static_cast<int>(acks - before), o.a, o.b, o.c, o.d);
    // The second bound keeps the index inside the buffers even if the number of answers should
    // exceed their slots.
    for (uint32_t k = before; k < acks && k < kMaxDevices; ++k) {
      uint8_t* ack = st.accepted[k];
      // Written before the access test, so that the refused copy also tells which adapter the
      // camera is on.
      gvcp::PutLe16(ack + gvcp::kAckAdapterIndex, nic);
      // An access word of 0 refuses the camera at once; otherwise the access check decides.
      if (gvcp::Le32(ack + gvcp::kAckAccessWord) == 0 || !AccessAllowed(ack, nic)) {
        std::memcpy(st.refused[k], ack, gvcp::kDiscoveryAckSize);
        // The address is saved first because the slot is zeroed as a whole and then gets back
        // these 4 bytes alone.
        uint8_t ip[4];
        std::memcpy(ip, ack + gvcp::kAckCurrentIp, 4);
        std::memset(ack, 0, gvcp::kDiscoveryAckSize);
        std::memcpy(ack + gvcp::kAckCurrentIp, ip, 4);
        WriteLogLine(kLogError, kNoCamera, "CameraOpen_Scan: Device denied access at NIC %d", nic);
      } else {
        RaiseDiscovered();
        WriteLogLine(kLogCourse, kNoCamera, "CameraOpen_Scan: Device allowed access at NIC %d", nic);
      }
    }
  }
  return 0;
}

uint32_t ScanByNumber(uint32_t number, uint8_t* index) {
  // The broadcast goes out only if no result is at hand. Later opens by number draw on the
  // acknowledges already collected, which spares the other cameras a new discovery.
  LibraryState& st = State();
  if (st.discoveredDevices == -1)
    if (const uint32_t r = DiscoverOnAllAdapters()) return r;
  // Compared as signed 64-bit values: as an unsigned number, a count of -1 would be larger than
  // any camera number and let the open go on without a camera.
  if (static_cast<int64_t>(number) < st.discoveredDevices) {
    if (const uint32_t r = CameraOpen_NewDevice(number, index)) {
      WriteLogLine(kLogError, kNoCamera, "CameraOpen_Scan: CameraOpen_NewDevice failed");
      return r;
    }
    return 0;
  }
  // Closing cameras can bring the count down to 0. Going back to -1 makes the next open broadcast
  // again; this one still fails.
  if (st.discoveredDevices == 0) {
    st.discoveredDevices = -1;
    WriteLogLine(kLogError, kNoCamera, "CameraOpen_Scan: No device found. Scan again.");
  }
  WriteLogLine(kLogError, kNoCamera, "CameraOpen_Scan: No device left %d.", static_cast<int>(number));
  return kErrInvalidCameraNumber;
}

// The last adapter whose subnet holds the camera, logging each; -1 for none.
int FittingAdapter(uint32_t ip) {
  const NicTable& t = Nics();
  const Octets c = OctetsOf(ip);
  int fitting = -1;
  for (uint32_t n = 0; n < t.count; ++n) {
    const Octets a = OctetsOf(t.ip[n]);
    // Both addresses are cut to the network part with the adapter's own mask. With 0xFFFFFF00,
    // they may differ in the last octet only.
    if ((t.ip[n] & t.mask[n]) == (ip & t.mask[n])) {
      WriteLogLine(kLogCourse, kNoCamera, "CameraOpen_Scan: Fitting NIC %d.%d.%d.%d for Camera %d.%d.%d.%d.", a.a,
                   a.b, a.c, a.d, c.a, c.b, c.c, c.d);
      // No break: a later match replaces an earlier one, and the log shows every adapter.
      fitting = static_cast<int>(n);
    } else {
      WriteLogLine(kLogCourse, kNoCamera, "CameraOpen_Scan: NIC %d.%d.%d.%d does not fit to Camera %d.%d.%d.%d.",
                   a.a, a.b, a.c, a.d, c.a, c.b, c.c, c.d);
    }
  }
  if (fitting < 0)
    WriteLogLine(kLogError, kNoCamera, "CameraOpen_Scan: No NIC fits to Camera %d.%d.%d.%d.", c.a, c.b, c.c, c.d);
  return fitting;
}

// The directed discovery on the fitting adapter. Every way that finds no
// camera ends with its text and an error: the scan never succeeds without
// an index.
uint32_t ScanByIp(uint32_t ip, uint8_t* index) {
  LibraryState& st = State();
  const Octets c = OctetsOf(ip);
  if (UDP_WINSOCK_InitNICs(1) != 0) {
    WriteLogLine(kLogError, kNoCamera, "CameraOpen_Scan: Cannot init. winsock");
    return kErrInvalidCameraNumber;
  }
  // The adapter table was filled just above, and the search depends on it.
  const int fitting = FittingAdapter(ip);
  if (fitting < 0) {
    WriteLogLine(kLogError, kNoCamera, "CameraOpen_Scan: No NIC fits to Ip address.");
    return kErrInvalidCameraNumber;
  }
  const uint8_t nic = static_cast<uint8_t>(fitting);
  // An open by IP address needs an adapter of at least 1000 Mbps; slower ones are turned away
  // before any socket is opened.
  if (Nics().speed[nic] < 1000) {
    WriteLogLine(kLogError, kNoCamera, "UDP_WINSOCK_InitNICs: Mbps %d!", static_cast<int>(Nics().speed[nic]));
    return kErrInvalidCameraNumber;
  }
  bool opened = false;
  if (!OpenSocketsIfNeeded(nic, &opened)) {
    WriteLogLine(kLogError, kNoCamera, "CameraOpen_Scan: Init sockets failed");
    return kErrInvalidCameraNumber;
  }
  // The answer is appended behind the cameras already accepted: with a count of 2 it lands in slot
  // 2, and with -1 in slot 0.
  const uint32_t at = st.discoveredDevices < 0 ? 0 : static_cast<uint32_t>(st.discoveredDevices);
  uint32_t acks = at;
  // With all slots taken no telegram is sent. acks then still equals at, and the case ends below
  // as a camera not found.
  if (at < kMaxDevices) (void)MESSAGE_GIGE_Discovery_Cmd(st.accepted, &acks, nic, ip);
  if (acks == at) {
    // Only sockets that this scan opened are closed; others may be serving a camera that is
    // already open on the same adapter.
    if (opened) CloseSockets(nic);
    WriteLogLine(kLogError, kNoCamera, "CameraOpen_Scan: No device discovered at NIC %d", nic);
    WriteLogLine(kLogError, kNoCamera, "CameraOpen_Scan: Camera not found %d.%d.%d.%d.", c.a, c.b, c.c, c.d);
    return kErrInvalidCameraNumber;
  }
  const Octets a = OctetsOf(Nics().ip[nic]);
  WriteLogLine(kLogCourse, kNoCamera, "CameraOpen_Scan: %d device(s) discovered at NIC %d.%d.%d.%d",
               static_cast<int>(acks - at), a.a, a.b, a.c, a.d);
  uint8_t* ack = st.accepted[at];
  gvcp::PutLe16(ack + gvcp::kAckAdapterIndex, nic);
  const bool allowed = AccessAllowed(ack, nic);
  // The camera must be accessible and also be the one asked for. Otherwise the slot is emptied and
  // the count stays as it was, so the next scan uses the same slot again.
  if (!allowed || gvcp::AckIp(ack) != ip) {
    std::memset(ack, 0, gvcp::kDiscoveryAckSize);
    if (!allowed)
      WriteLogLine(kLogError, kNoCamera, "CameraOpen_Scan: Camera found, but Access denied %d.%d.%d.%d.", c.a, c.b,
                   c.c, c.d);
    else
      WriteLogLine(kLogError, kNoCamera, "CameraOpen_Scan: Wrong camera %d.%d.%d.%d.", c.a, c.b, c.c, c.d);
    return kErrAccessDenied;
  }
  // Raised after the checks, so that the count covers the slot now handed out: slot 0 turns -1
  // into 1.
  RaiseDiscovered();
  WriteLogLine(kLogCourse, kNoCamera, "CameraOpen_Scan: Device allowed access at NIC %d", nic);
  *index = static_cast<uint8_t>(at);
  return 0;
}

// ------------------------------------------------------------ the set-up steps

uint32_t DLL_SUPPORT_InitDevice(gige2::CameraHandle handle, uint32_t number) {
  // Brings the camera to the library's starting values. Only the timeouts and the heartbeat decide
  // about success; trouble in the later steps leaves the result at 0.
  const DrvEntry& e = Entry(number);
  const uintptr_t id = LogId(&e);
  const gige2::TimeoutRecord timeouts{400, 0, 0};
  if (SetTimeouts(handle, &timeouts, 4) != 0) {
    WriteLogLine(kLogError, id, "DLL_SUPPORT_InitDevice: Set_Timeouts failed ");
    return kErrDeviceNotAvailable;
  }
  // The sum is cut to 16 bits, the width of a port.
  const uint16_t port = static_cast<uint16_t>(kHeartbeatPortBase + State().instance);
  if (const uint32_t r = MESSAGE_OLK_Set_Heartbeat(handle, kInitHeartbeatMs, port, nullptr)) {
    WriteLogLine(kLogError, id, "DLL_SUPPORT_InitDevice: MESSAGE_OLK_Heartbeat failed.");
    return r;
  }
  WriteLogLine(kLogCourse, id, "DLL_SUPPORT_InitDevice: MESSAGE_OLK_Heartbeat init. to %d", kInitHeartbeatMs);
  // Each step only while all earlier ones succeeded; failures are logged only.
  bool ok = MESSAGE_OLK_Set_StreamPort(handle, kLibraryStreamPort, nullptr) == 0;
  if (ok)
    WriteLogLine(kLogCourse, id, "DLL_SUPPORT_InitDevice: MESSAGE_OLK_StreamPort init. to %d.", kLibraryStreamPort);
  else
    WriteLogLine(kLogError, id, "DLL_SUPPORT_InitDevice: MESSAGE_OLK_StreamPort failed.");
  // The assignment inside the condition carries the outcome on: once a step fails, ok stays false
  // and the following ones send nothing.
  if (ok && (ok = MESSAGE_OLK_Set_PayloadSize(handle, kLibraryPayloadSize, nullptr) == 0))
    WriteLogLine(kLogCourse, id, "DLL_SUPPORT_InitDevice: MESSAGE_OLK_PayloadSize init. to %d.", kLibraryPayloadSize);
  if (ok && (ok = MESSAGE_OLK_PixelType(handle, kLibraryPixelType, nullptr) == 0))
    WriteLogLine(kLogCourse, id, "DLL_SUPPORT_InitDevice: MESSAGE_OLK_PixelType init. to 0x%x.", kLibraryPixelType);
  // Bit 1 of the flags as 0 or 1: flags 0x2 or 0x3 give 1, flags 0x5 give 0.
  const uint8_t burst = (e.transfer.flags >> 1) & 1;
  if (ok && (ok = MESSAGE_OLK_BurstMode(handle, burst, nullptr) == 0))
    WriteLogLine(kLogCourse, id, "DLL_SUPPORT_InitDevice: MESSAGE_OLK_BurstMode init. to %d", burst);
  // Bit 3 of the flags selects between all bits set and 0 for the five LEDs. The loop ends at the
  // first one that fails.
  const uint16_t led = (e.transfer.flags & 0x8) ? 0xFFFF : 0;
  for (uint8_t i = 0; ok && i < 5; ++i)
    if (!(ok = MESSAGE_OLK_Set_LED(handle, i, led, nullptr) == 0))
      WriteLogLine(kLogError, id, "DLL_SUPPORT_InitDevice: MESSAGE_OLK_Set_LED failed.");
  uint16_t state = 0;
  if (ok && MESSAGE_OLK_GetRecordingState(handle, &state, nullptr) == 0)
    WriteLogLine(kLogCourse, id, "DLL_SUPPORT_InitDevice: MESSAGE_OLK_GetRecordingState succeeded: %d", state);
  // The two reads from here on do not depend on ok, and their values go to the log only.
  uint32_t baudrate = 0;
  if (MESSAGE_OLK_GetBaudrate(handle, &baudrate, nullptr) == 0)
    WriteLogLine(kLogCourse, id, "DLL_SUPPORT_InitDevice: MESSAGE_OLK_GetBaudrate set to %d", baudrate);
  else
    WriteLogLine(kLogError, id, "DLL_SUPPORT_InitDevice: MESSAGE_OLK_GetBaudrate failed.");
  uint32_t config = 0;
  uint8_t b8 = 0, b9 = 0, b10 = 0;
  if (MESSAGE_OLK_Get_CLConfig(handle, &config, &b8, &b9, &b10, nullptr) == 0)
    WriteLogLine(kLogCourse, id, "DLL_SUPPORT_InitDevice: MESSAGE_OLK_Get_CLConfig init. to %d", config);
  else
    WriteLogLine(kLogError, id, "DLL_SUPPORT_InitDevice: MESSAGE_OLK_Get_CLConfig failed.");
  return 0;
}

uint32_t CameraOpen_OpenFilterDrv(uint32_t number) {
  LibraryState& st = State();
  const DrvEntry& e = Entry(number);
  // One driver handle serves all cameras of the process. It is opened with the first one and stays
  // until CloseProcessSide sets it to 0.
  if (st.driver == 0 || st.driver == kInvalidDriverHandle) {
    (void)DRIVER_OpenKernelDriver(&st.driver);
    if (st.driver == kInvalidDriverHandle) {
      // Must come before UndoOpen, which empties the entry and with it the handle needed for this
      // telegram.
      HeartbeatOff(e.pHandle);
      (void)os::MessageBox(0, kDriverMissingText, kDriverMissingCaption, os::kMbOk | os::kMbIconWarning);
      WriteLogLine(kLogError, LogId(&e), "Open_Cam_Ext: Get Driver Handle failed.");
      UndoOpen(number);
      return kErrInvalidCameraNumber;
    }
    WriteLogLine(kLogCourse, LogId(&e), "Open_Cam_Ext: Get Driver Handle succeeded %p.",
                 reinterpret_cast<void*>(st.driver));
    uint32_t opens = 0;
    if (const uint32_t r = DRIVER_GetNumOpens(&st.driver, &opens))
      WriteLogLine(kLogError, LogId(&e), "Open_Cam_Ext: DRIVER_GetNumOpens failed %d.", static_cast<int>(r));
    else
      WriteLogLine(kLogCourse, LogId(&e), "Open_Cam_Ext: DRIVER_GetNumOpens %d.", static_cast<int>(opens));
  }
  (void)DRIVER_SetUserStreamPort(kUserStreamPort, st.driver);
  (void)MESSAGE_OLK_Set_StreamPort(e.pHandle, kLibraryStreamPort, nullptr);
  return 0;
}

// The driver's trace saved before a driver of the trace version takes the
// camera, its mask put back afterwards.
void SaveDriverTrace(gige2::CameraHandle handle) {
  // Every step logs its failure and lets the next one run: a trace that cannot be saved does not
  // stop the open.
  const uintptr_t id = reinterpret_cast<uintptr_t>(handle);
  WriteLogLine(kLogCourse, id, "--------------------------------");
  WriteLogLine(kLogCourse, id, "      Save Driver Protocoll");
  WriteLogLine(kLogCourse, id, "--------------------------------");
  // The mask is read before the trace mask replaces it, so that it can be
  // put back.
  uint32_t mask = 0, length = 0;
  if (const uint32_t r = GetProtocol(handle, &mask, &length))
    WriteLogLine(kLogError, id, "Open_Cam_Ext: Error in get driver protocol 0x%x", r);
  if (const uint32_t r = SetProtocol(handle, kTraceMask, nullptr))
    WriteLogLine(kLogError, id, "Open_Cam_Ext: Error in set driver protocol 0x%x", r);
  if (const uint32_t r = SaveProtocol(handle, &length))
    WriteLogLine(kLogError, id, "Open_Cam_Ext: Error in save driver protocol 0x%x", r);
  if (const uint32_t r = SetProtocol(handle, mask, nullptr))
    WriteLogLine(kLogError, id, "Open_Cam_Ext: Error in set driver protocol 0x%x", r);
}

// MaxImgSize from the description, in 64 bits, bounded to the 32-bit field.
uint32_t MaxImageSize(const uint8_t* description) {
  // The larger of the standard and extended size counts in each direction, with 2 extra lines and
  // 2 bytes per pixel. 2048 x 2048 gives 2050 * 2048 * 2 = 8396800; a double-image field of 1
  // doubles that to 16793600.
  const uint64_t lines = std::max(Le16At(description + kDescMaxVertStd), Le16At(description + kDescMaxVertExt));
  const uint64_t columns = std::max(Le16At(description + kDescMaxHorzStd), Le16At(description + kDescMaxHorzExt));
  const uint64_t size = (lines + 2) * columns * 2 * (uint64_t{Le16At(description + kDescDoubleImage)} + 1);
  // Too large a size becomes the highest 32-bit value; a plain cast would wrap it to a small one.
  return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
}

uint32_t CameraOpen_InitFilterDriver(uint32_t number, const uint8_t* description) {
  DrvEntry& e = Entry(number);
  // Set before DRIVER_InitDevice, which is given the entry as a whole.
  e.dwMaxImgSize = MaxImageSize(description);
  if (DriverVersionText() == kTraceDriverVersion) SaveDriverTrace(e.pHandle);
  WriteLogLine(kLogCourse, LogId(&e), "Open_Cam_Ext: DRIVER_InitDevice_64");
  if (DRIVER_InitDevice(&e, number) != 0) {
    // Heartbeat and log line use the entry, so both come before UndoOpen clears it.
    HeartbeatOff(e.pHandle);
    WriteLogLine(kLogError, LogId(&e), "Open_Cam_Ext: Allocation of Kernel Memory for image data failed.");
    UndoOpen(number);
    return kErrKernelMemory;
  }
  (void)DRIVER_CancelImage(1, e.dwIP, 0);
  (void)DRIVER_CancelImage(0, e.dwIP, 0);
  return 0;
}

void CameraOpen_SetTransferParam(uint32_t number) {
  DrvEntry& e = Entry(number);
  SharedDevRecord* record = OwnRecord(number);
  // The adapter index is checked before it is used on the table. Exactly 1000 Mbps counts as
  // gigabit; an index out of range counts as not gigabit.
  const bool gigabit = e.byNIC < kMaxNics && Nics().speed[e.byNIC] == 1000;
  gige2::TransferParametersGigE r{};
  uint32_t heartbeatMs = 0;
  const uint64_t adapterMac = e.byNIC < kMaxNics ? Nics().mac[e.byNIC] : 0;
  // The adapter's MAC goes along with the request; an adapter out of range asks with 0.
  if (DLL_SUPPORT_ReadTransParamFromIni(&r, &heartbeatMs, adapterMac) == 0) {
    WriteLogLine(kLogCourse, LogId(&e), "Open_Cam_Ext: DLL_SUPPORT_ReadTransParamFromIni succeeded.");
  } else {
    WriteLogLine(kLogError, LogId(&e), "Open_Cam_Ext: DLL_SUPPORT_ReadTransParamFromIni failed.");
    r.packetDelay = gigabit ? kDefaultDelayGigabit : kSlowAdapterDelay;
    r.flags = 1;
    record->wHeartbeatTimeout = kOpeningHeartbeatMs;
  }
  // These four fields are set whatever the source was: the ini file contributes to the others,
  // such as packet delay and flags, but never to the address, format, packet size or adapter.
  r.cameraAddress = e.dwIP;
  r.pixelFormat = kLibraryPixelType;
  r.packetSize = kLibraryPayloadSize;
  r.adapterMac = adapterMac;
  (void)SetTransferParameters(e.pHandle, &r, sizeof r);
  // Works on the entry's transfer values, so it follows SetTransferParameters. A failure switches
  // to the fallback and does not end the open.
  if (DLL_SUPPORT_CalcTransferParameter(number) != 0) {
    TransferFallBack(&e);
    WriteLogLine(kLogError, LogId(&e), "Open_Cam_Ext: DLL_SUPPORT_CalcTransferParameter failed");
  }
}

// ------------------------------------------------------------ the phases

// Discovery, claim and the initial telegrams (steps 5 to 12).
uint32_t DiscoverAndClaim(uint32_t number, uint32_t ip) {
  LibraryState& st = State();
  // Created once per process and before the scan, so that it exists when the first telegrams go
  // out.
  if (!st.commandMutex) {
    if (CreateCommandMutex() != 0) {
      WriteLogLine(kLogError, kNoCamera, "Open_Cam_Ext: Create Mutex Command failed.");
      return kErrInvalidCameraNumber;
    }
    WriteLogLine(kLogCourse, kNoCamera, "Open_Cam_Ext: CreateMutex %d %p",
                 static_cast<int>(AttachedProcesses(st.view).load()), reinterpret_cast<void*>(st.commandMutex));
  }
  uint8_t index = 0;
  if (const uint32_t r = ip ? ScanByIp(ip, &index) : ScanByNumber(number, &index)) {
    // Lets a caller whose attempt with number 0 found nothing try again by camera number.
    if (number == 0) st.openedByIp = false;
    WriteLogLine(kLogError, kNoCamera, "Open_Cam_Ext: CameraOpen_Scan failed");
    WriteLogLine(kLogCourse, kNoCamera, " ");
    WriteLogLine(kLogCourse, kNoCamera, "%s", kOpenEnd);
    return r;
  }
  const uint8_t* ack = st.accepted[index];
  // One byte longer than the field and zeroed, so the text is terminated even if the camera fills
  // the field completely.
  char model[gvcp::kAckTextSize + 1] = {};
  std::memcpy(model, ack + gvcp::kAckModel, gvcp::kAckTextSize);
  const Octets o = OctetsOf(gvcp::AckIp(ack));
  const uint32_t serial = gvcp::Le32(ack + gvcp::kAckSerialNumber);
  WriteLogLine(kLogCourse, kNoCamera, "Open_Cam_Ext: New Device discovered %d: %s (Ip: %d.%d.%d.%d, SNr.: %d)", index,
               model, o.a, o.b, o.c, o.d, static_cast<int>(serial));

  SharedDevRecord* record = OwnRecord(number);
  DrvEntry& e = Entry(number);
  (void)DLL_SUPPORT_SetSharedDevList(record, ack, number);
  // The entry is built from the record, which the line above filled from the acknowledge; the two
  // calls cannot change places.
  if (DLL_SUPPORT_SetDrvEntryList(&e, record) != 0) {
    // Taken from the record, since the entry may be only partly filled when this step fails.
    const gige2::CameraHandle handle = HandleOf(record);
    HeartbeatOff(handle);
    CloseEntryEvents(&e);
    e = DrvEntry{};
    ClearRecord(record);
    WriteLogLine(kLogError, kNoCamera, "Open_Cam_Ext: DLL_SUPPORT_SetDrvEntryList failed.");
    return kErrInvalidCameraNumber;
  }
  // No count has been raised yet, so this failure cleans up entry and record itself and does not
  // call UndoOpen, which would lower counts that belong to other cameras.
  if (DLL_SUPPORT_InitDevice(e.pHandle, number) != 0) {
    HeartbeatOff(e.pHandle);
    CloseEntryEvents(&e);
    e = DrvEntry{};
    ClearRecord(record);
    WriteLogLine(kLogError, kNoCamera, "Open_Cam_Ext: Init device failed or Access denied");
    return kErrInvalidCameraNumber;
  }
  st.generationCount.fetch_add(1);
  // fetch_add returns the value before the addition, hence the 1: the third camera over all
  // processes gives 3.
  const uint32_t total = OpenedCameras(st.view).fetch_add(1) + 1;
  ++st.openedCameras;
  WriteLogLine(kLogCourse, LogId(&e), "Open_Cam_Ext: Dll %d opens %d. camera (Num: %d) - %d opened totally.",
               static_cast<int>(AttachedProcesses(st.view).load()), st.openedCameras, static_cast<int>(number),
               static_cast<int>(total));
  // Created when missing, whichever process comes first.
  if (!st.imgReqBusy) st.imgReqBusy = os::CreateMutex(false, kImgReqBusyName);
  if (!st.imgReqBusy) return kErrInvalidCameraNumber;
  // Takes at least half a second when the camera answers, because of the wait between the two
  // heartbeat reads.
  if (CheckDeviceAvailability(number) != 0) {
    HeartbeatOff(e.pHandle);
    WriteLogLine(kLogError, LogId(&e), "Open_Cam_Ext: GigE Device is not availiable");
    return kErrInvalidCameraNumber;
  }
  return 0;
}

// The description, the name, the driver and the transfer parameters
// (steps 13 to 19).
uint32_t SetUpCameraAndDriver(uint32_t number) {
  DrvEntry& e = Entry(number);
  SharedDevRecord* record = OwnRecord(number);
  uint8_t description[kCameraDescriptionRecord] = {};
  bool read = false;
  // Stops at the first answer; three failures in a row end the open.
  for (uint32_t i = 0; i < kDescriptionAttempts && !read; ++i)
    read = MESSAGE_OLK_GetCameraDescription(e.pHandle, description, nullptr) == 0;
  if (!read) {
    HeartbeatOff(e.pHandle);
    WriteLogLine(kLogError, LogId(&e), "Open_Cam_Ext: Could not connect gige device");
    return kErrInvalidCameraNumber;
  }
  char name[sizeof e.szModel] = {};
  // The camera's own name replaces the model text only where that is still the general
  // "olk_camera". Entry and record are changed together, so that other processes see the same
  // name.
  if (MESSAGE_OLK_GetCameraName(e.pHandle, name, sizeof name, nullptr) == 0 &&
      std::strcmp(e.szModel, "olk_camera") == 0) {
    std::memcpy(e.szModel, name, sizeof e.szModel);
    std::memcpy(record->szModel, name, sizeof record->szModel);
  }
  const LibraryState& st = State();
  // The MAC is held as an integer with its lowest byte first in memory, so the log prints from
  // m[5] down to m[0].
  const uint8_t* m = reinterpret_cast<const uint8_t*>(&e.ui64MAC);
  const Octets o = OctetsOf(e.dwIP);
  const uint32_t serial = gvcp::Le32(e.cameraType + 4);
  WriteLogLine(kLogCourse, LogId(&e), "Open_Cam_Ext: New Device %d/%d (%s | %x-%x-%x-%x-%x-%x | %d.%d.%d.%d) SNr.: %d.",
               static_cast<int>(OpenedCameras(st.view).load()), static_cast<int>(st.discoveredDevices), e.szModel, m[5],
               m[4], m[3], m[2], m[1], m[0], o.a, o.b, o.c, o.d, static_cast<int>(serial));
  // The driver must be open before the next step can register the camera with it. Both steps clean
  // up after their own failures, so only the error is passed on.
  if (const uint32_t r = CameraOpen_OpenFilterDrv(number)) {
    WriteLogLine(kLogError, kNoCamera, "Open_Cam_Ext: CameraOpen_OpenFilterDrv failed");
    return r;
  }
  if (const uint32_t r = CameraOpen_InitFilterDriver(number, description)) {
    WriteLogLine(kLogError, kNoCamera, "Open_Cam_Ext: CameraOpen_InitFilterDriver failed");
    return r;
  }
  CameraOpen_SetTransferParam(number);
  // Set last, once the driver knows the camera. CloseCam releases the driver side only if this is
  // set, and OpenCamExt skips the whole set-up if it is.
  record->bDrvInit = 1;
  return 0;
}

// Steps 21 and 22: what a first and a repeated open end with.
uint32_t FinishOpen(uint32_t number) {
  LibraryState& st = State();
  DrvEntry& e = Entry(number);
  // From here on a further open of this entry takes the short way, and CloseCam does its full
  // work.
  e.bOpened = 1;
  StartUpdateThreads();
  WriteLogLine(kLogCourse, LogId(&e), "Open_Cam_Ext: Device num %d/%d: %s (0x%x) opened.", static_cast<int>(number),
               static_cast<int>(st.discoveredDevices), e.szModel, static_cast<uint32_t>(e.ui64MAC));
  WriteLogLine(kLogCourse, LogId(&e), " ");
  WriteLogLine(kLogCourse, LogId(&e), "%s", kOpenEnd);
  // Signals left from earlier requests are removed; otherwise the first wait after the open could
  // end at once without an image.
  if (e.hdlCancelImageWait) os::ResetEvent(e.hdlCancelImageWait);
  for (os::Handle h : e.requestEvents)
    if (h) os::ResetEvent(h);
  for (os::Handle h : e.completionEvents)
    if (h) os::ResetEvent(h);
  // Unlike the others these two are set, which releases a thread that waits on them.
  if (e.hdlMaxSpeedRequest) os::SetEvent(e.hdlMaxSpeedRequest);
  if (e.hdlMaxSpeedWait) os::SetEvent(e.hdlMaxSpeedWait);
  return 0;
}

// Stops one of the camera's threads; false when it missed its 200 ms.
bool StopThread(os::Handle* thread, os::Handle wake) {
  // The wake comes before the wait, or a sleeping thread would use up the whole time limit.
  if (wake) os::SetEvent(wake);
  if (!*thread) return true;
  // The result tells whether the first 200 ms were enough. A thread that ends during the longer
  // second wait still counts as failed in the log.
  const bool ended = os::WaitForSingleObject(*thread, kThreadStopWaitMs) != os::kWaitTimeout;
  if (!ended) (void)os::WaitForSingleObject(*thread, kThreadEndBoundMs);
  return ended;
}

void StopCameraThreads(DrvEntry& e) {
  const uintptr_t id = LogId(&e);
  WriteLogLine(kLogCourse, id, "Close_Cam: Set hdlCancelImageWait.");
  // The run flag goes down before any event is set, so that a woken thread finds it cleared and
  // does not go back to waiting.
  SetRunWaitThread(&e, false);
  // Also ends a wait for the driver that has no time limit.
  if (e.hdlImgCrashed) os::SetEvent(e.hdlImgCrashed);
  const bool wait = StopThread(&e.hWaitForImageThread, e.hdlCancelImageWait);
  WriteLogLine(wait ? kLogCourse : kLogError, id,
               wait ? "Close_Cam: Close WaitforImageThread succeeded." : "Close_Cam: Close WaitforImageThread failed.");
  const bool request = StopThread(&e.hDoRequestMaxSpeedThread, e.hdlMaxSpeedRequest);
  WriteLogLine(request ? kLogCourse : kLogError, id,
               request ? "Close_Cam: Close ImageReqThread Max-Speed succeeded."
                       : "Close_Cam: Close ImageReqThread Max-Speed failed.");
  const bool completion = StopThread(&e.hWaitForImageMaxSpeedThread, e.hdlMaxSpeedWait);
  WriteLogLine(completion ? kLogCourse : kLogError, id,
               completion ? "Close_Cam: Close WaitForImage Max-Speed succeeded."
                          : "Close_Cam: Close WaitForImage Max-Speed failed.");
  // The thread handles are closed after all three waits, and the events after them, since a
  // running thread may still be waiting on one.
  for (os::Handle* t : {&e.hWaitForImageThread, &e.hDoRequestMaxSpeedThread, &e.hWaitForImageMaxSpeedThread})
    CloseAndClear(t);
  CloseEntryEvents(&e);
}

// Unregisters the camera and empties its record and entry (step 6).
void ReleaseDriverSide(DrvEntry& e, SharedDevRecord* record) {
  // Releases the camera at the driver while the entry still has its address, then lowers the
  // counts, which CloseCam tests right afterwards.
  LibraryState& st = State();
  (void)DRIVER_ExitDevice(&e);
  record->bDrvInit = 0;
  LowerOpenedCounts();
  CloseAndClear(&st.imgReqBusy);
  WriteLogLine(kLogParameters, LogId(&e), "Close_Cam: Device %s (0x%x) closed.", e.szModel,
               static_cast<uint32_t>(e.ui64MAC));
  // The zeroed record makes the camera available again to the scan of every process.
  ClearRecord(record);
  // An entry without an address is passed over by the search in ChooseEntryByIp.
  e.ui64MAC = 0;
  e.dwIP = 0;
  if (st.discoveredDevices > 0) --st.discoveredDevices;
}

// The last camera of the process closed (steps 7 and 8).
void CloseProcessSide(uint8_t nic) {
  LibraryState& st = State();
  WriteLogLine(kLogCourse, kNoCamera, "Close_Cam: Close Winsocket and OLK GigE intermediate Driver %d %d.",
               static_cast<int>(AttachedProcesses(st.view).load()), static_cast<int>(OpenedCameras(st.view).load()));
  // The index is checked because it selects a place in the socket tables.
  if (nic < kMaxNics) CloseSockets(nic);
  (void)DLL_SUPPORT_CloseUpdateThreads();
  if (st.driver && st.driver != kInvalidDriverHandle) {
    DRIVER_CloseKernelDriver(st.driver);
    WriteLogLine(kLogCourse, kNoCamera, "Close_Cam: OLK GigE intermediate driver closed.");
  }
  // Back to the state before the first open: the next one opens the driver anew, broadcasts again
  // and may choose either number or IP address.
  st.driver = 0;
  st.discoveredDevices = -1;
  st.openedByNumber = st.openedByIp = false;
  WriteLogLine(kLogCourse, kNoCamera, "Close_Cam: Vx3 Gige Dll completely closed.");
  // The table is kept while another process is attached.
  if (AttachedProcesses(st.view).load() <= 1) ClearNicTable();
}

}  // namespace

uint32_t OpenCamExt(uint32_t number, gige2::CameraHandle* out, const gige2::OpenParams* params) {
  LibraryState& st = State();
  if (!st.view) return kErrDeviceNotAvailable;
  // The number must fit this process's records, and the limit on open cameras counts those of all
  // processes. This check comes before the one for a null out, hence its own test of the pointer.
  if (number >= kMaxDevices || OpenedCameras(st.view).load() >= kMaxDevices) {
    if (out) *out = nullptr;
    WriteLogLine(kLogError, kNoCamera, "Open_Cam_Ext: Invalid device number. Max device num is %d.",
                 static_cast<int>(kMaxDevices));
    return kErrInvalidCameraNumber;
  }
  if (!out) return gige2::kErrBadArgument;
  // A nonzero first open option is the camera's IP address and selects the open by address;
  // without parameters the number decides.
  const uint32_t ip = params ? params->dwOpenOptions[0] : 0;
  bool again = false;
  if (ip) {
    // May change number, which everything below then uses.
    if (const uint32_t r = ChooseEntryByIp(ip, &number, &again)) return r;
  } else {
    WriteLogLine(kLogCourse, kNoCamera, "   ");
    WriteLogLine(kLogCourse, kNoCamera,
                 "_________________________________ Num - Open ( %d )______________________________",
                 static_cast<int>(number));
    if (st.openedByIp) {
      WriteLogLine(kLogError, kNoCamera, "Open_Cam_Ext: A camera is already opened via Ip.");
      return kErrDeviceNotAvailable;
    }
    st.openedByNumber = true;
  }
  WriteLogLine(kLogCourse, kNoCamera, "   ");
  WriteLogLine(kLogCourse, kNoCamera, "Open_Cam_Ext: Device %d opened first time.", static_cast<int>(number));
  DrvEntry& e = Entry(number);
  // An open camera is not scanned or set up a second time: the caller gets the existing handle,
  // and FinishOpen resets the events. The opened counts stay the same, so one CloseCam ends both
  // opens.
  if (e.bOpened || again) {
    WriteLogLine(kLogCourse, LogId(&e), "Open_Cam_Ext: Device %d opened again.", static_cast<int>(number));
    *out = e.pHandle;
    return FinishOpen(number);
  }
  if (const uint32_t r = DiscoverAndClaim(number, ip)) {
    *out = nullptr;
    return r;
  }
  // A record already registered with the driver needs no second set-up.
  if (!OwnRecord(number)->bDrvInit)
    if (const uint32_t r = SetUpCameraAndDriver(number)) {
      *out = nullptr;
      return r;
    }
  // The threads start after the driver set-up and before FinishOpen, which signals the Max-Speed
  // events.
  StartCameraThreads(&e);
  *out = e.pHandle;
  return FinishOpen(number);
}

uint32_t CloseCam(gige2::CameraHandle* handle) {
  LibraryState& st = State();
  if (!st.view) return kErrDeviceNotAvailable;
  // Closing nothing counts as success, so a caller may close without checking first.
  if (!handle || !*handle) {
    WriteLogLine(kLogCourse, kNoCamera, "Close_Cam: driver was closed before");
    return 0;
  }
  DrvEntry* found = nullptr;
  // The handle must belong to exactly one entry; none or several end the call before anything is
  // touched.
  switch (EntryOfHandle(*handle, &found)) {
    case Lookup::Found: break;
    case Lookup::None:
      WriteLogLine(kLogError, kNoCamera, "Close_Cam: Device not availiable");
      return kErrDeviceNotAvailable;
    case Lookup::Several:
      WriteLogLine(kLogError, kNoCamera, "Close_Cam: driver entry struct failure");
      return kErrDeviceNotAvailable;
  }
  DrvEntry& e = *found;
  // The entries lie in one array, so the distance from the first is the camera number, which also
  // finds the record.
  const uint32_t number = static_cast<uint32_t>(&e - &Entry(0));
  const uintptr_t id = LogId(&e);
  WriteLogLine(kLogCourse, id, " ");
  WriteLogLine(kLogCourse, id, "%s", kCloseLine);
  if (!e.bOpened) {
    WriteLogLine(kLogCourse, id, "Close_Cam: driver was closed before");
  } else {
    SharedDevRecord* record = OwnRecord(number);
    // Done while the camera still has its connection; a failure is logged and the close goes on.
    for (uint8_t i = 0; i < 5; ++i)
      if (MESSAGE_OLK_Set_LED(e.pHandle, i, 0, nullptr) != 0)
        WriteLogLine(kLogError, id, "Close_Cam: MESSAGE_OLK_Set_LED failed.");
    // With these cleared, CheckDeviceAvailability turns the camera down before it sends a
    // telegram.
    record->bReachable = 0;
    record->bInUse = 0;
    record->wHeartbeatTimeout = 0;
    HeartbeatOff(e.pHandle);
    // Read back for the log only.
    uint16_t heartbeat = 0;
    (void)MESSAGE_OLK_Get_Heartbeat(e.pHandle, &heartbeat, nullptr);
    WriteLogLine(kLogCourse, id, "Close_Cam: MESSAGE_OLK_Get_Heartbeat %d.", heartbeat);
    // The threads must have stopped before the driver lets go of the camera and its record is
    // emptied.
    StopCameraThreads(e);
    const uint8_t nic = e.byNIC;
    if (record->bDrvInit) ReleaseDriverSide(e, record);
    // Has to follow ReleaseDriverSide, which lowers the count: with one camera open it goes from 1
    // to 0, and the process side is closed too.
    if (st.openedCameras == 0) CloseProcessSide(nic);
  }
  e.bOpened = 0;
  WriteLogLine(kLogCourse, id, "Close_Cam: Camera num %d closed successfully.", static_cast<int>(number));
  WriteLogLine(kLogCourse, id, "%s", kCloseEnd);
  WriteLogLine(kLogCourse, id, " ");
  return 0;
}

// Checks the record first and then the camera itself. Both heartbeat reads, 500 ms apart, must
// succeed, so a camera that answers once and then falls silent is reported as an error.
uint32_t CheckDeviceAvailability(uint32_t number) {
  if (!State().view) return kErrDeviceNotAvailable;
  // Numbers from 48 (the dispatcher's -1 among them) name no record.
  const SharedDevRecord* record = OwnRecord(number);
  // The null test comes first, as the other two read the record.
  if (!record || !record->bInUse || !record->bReachable) {
    WriteLogLine(kLogError, kNoCamera, "Check_Device_Availability: Cannot open OLK Device Interface");
    return kErrDeviceNotAvailable;
  }
  const gige2::CameraHandle handle = HandleOf(const_cast<SharedDevRecord*>(record));
  uint16_t heartbeat = 0;
  uint32_t r = MESSAGE_OLK_Get_Heartbeat(handle, &heartbeat, nullptr);
  if (r == 0) {
    os::Sleep(kAvailabilityWaitMs);
    r = MESSAGE_OLK_Get_Heartbeat(handle, &heartbeat, nullptr);
  }
  if (r != 0) {
    WriteLogLine(kLogError, kNoCamera,
                 "Check_Device_Availability: Cannot open OLK Device Interface - MESSAGE_OLK_Get_Heartbeat failed");
    return r;
  }
  WriteLogLine(kLogCourse, kNoCamera, "Check_Device_Availability: %d Succeeded", static_cast<int>(number));
  return 0;
}

// Returns a count that goes up with each camera claimed and down again if its driver set-up is
// undone. CloseCam leaves it alone, so it does not tell how many cameras are open.
uint32_t GetGenerationCount(uint32_t* count) {
  const LibraryState& st = State();
  if (!st.view) {
    WriteLogLine(kLogError, kNoCamera, "Get_Generation_Count: failed.");
    return kErrDeviceNotAvailable;
  }
  if (!count) return gige2::kErrBadArgument;
  *count = st.generationCount.load();
  WriteLogLine(kLogCourse, kNoCamera, "Get_Generation_Count: %d.", static_cast<int>(*count));
  return 0;
}

}  // namespace gige1
