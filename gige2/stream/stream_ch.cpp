// Creation and destruction of the stream channel.
#include "stream/stream_ch.h"

#include <cstdio>

#include "common/param_file.h"
#include "core/log.h"
#include "core/tessel.h"
#include "stream/driver_check.h"

namespace gige2 {

namespace {

// GEVInitXml_OLK's payload size for the USB 2.0 kind (0 for the others:
// the description's own).
constexpr uint32_t kUsb2XmlPayload = 1000000;

// A network-order address as the register value that holds it.
uint32_t RegisterValueOfAddress(uint32_t networkOrder) {
  const Octets o = OctetsOf(networkOrder);
  // The first octet lands in the top byte: octets 1, 2, 3, 4 give 0x01020304. The casts make the
  // shifts unsigned, so an octet of 128 or more does not run into a sign bit.
  return static_cast<uint32_t>(o.a) << 24 | static_cast<uint32_t>(o.b) << 16 |
         static_cast<uint32_t>(o.c) << 8 | static_cast<uint32_t>(o.d);
}

// Every kind but Usb3 is looked up as Usb2, Gen1 included.
Gen2Kind ParamKind(CameraKind kind) { return kind == CameraKind::Usb3 ? Gen2Kind::Usb3 : Gen2Kind::Usb2; }

}  // namespace

uint32_t RavenPacketSize(uint32_t size) {
  if (size % 256 == 0) return size;
  // Integer division rounds down: 1460 gives 5 * 256 = 1280, while 700 gives 512 and is then
  // raised to 576.
  const uint32_t rounded = size / 256 * 256;
  return rounded < 576 ? 576 : rounded;
}

CGEV_STREAM_CH::CGEV_STREAM_CH(const StreamChannelSetup& setup, uint32_t* result)
    : m_LogId(HandleOfListNumber(setup.discoveryNr)),
      m_bZORBCam_Nr(setup.gevCameraNr),
      m_DWDiscovery_Nr(setup.discoveryNr),
      m_DWBoard_Nr(setup.boardNr),
      m_DWUseFilterDriver(setup.useFilterDriver ? 1 : 0),
      m_ullSectionMac(setup.sectionMac),
      m_wAdapterMtu(setup.adapterMtu),
      m_wStreamPort(setup.streamPort) {
  *result = Create(setup);
  // No image thread exists yet, so CloseThreads returns at once. What the steps before the failure
  // opened stays open until the destructor runs.
  if (*result) CloseThreads();
}

// The creation sequence of the stream channel: the camera's kind and
// address from its list entry, and the events; the filter driver (or the
// socket path when it cannot be opened); the stream channel in
// OLKTesselLib, the camera's stream destination and packet resend; the
// camera's description; packet delay and size from the parameter file; the
// prepare mutex, the multi-camera sync switch and the transfer mutex.
uint32_t CGEV_STREAM_CH::Create(const StreamChannelSetup& setup) {
  log_print(kLogLife, m_LogId, " ");
  log_print(kLogLife, m_LogId, "CGEV_STREAM_CH: Constructor.");
  // Must come first: the kind it reads selects the library's open call, the description's payload
  // size and the packet size steps below.
  TakeCameraEntry();
  for (os::UniqueHandle& event : m_hEvents) event.reset(os::CreateEvent(true, false, nullptr));
  m_hSyncImageEvent.reset(os::CreateEvent(false, false, nullptr));
  if (UseFilterDriver())
    if (uint32_t r = InitFilterDriver()) return r;
  if (uint32_t r = OpenStreamChannel(setup.adapterAddress)) return r;
  if (uint32_t r = DirectStream(setup.adapterAddress)) return r;
  if (uint32_t r = LoadDescription()) return r;
  // The delay has to be in m_Transfer before InitPacketSize, which copies it into the record it
  // passes on.
  InitPacketDelay();
  if (!IsUsb2()) InitPacketSize();
  if (uint32_t r = CreatePrepareMutex()) return r;
  InitCameraSync();
  if (uint32_t r = CreateTransferMutex()) return r;
  // Tested only after InitCameraSync has settled the shared flag. The bit is added to the flags
  // already there, so the creation value is kept.
  if (CamSyncFlag() == 1) {
    std::lock_guard<std::mutex> lock(m_TransferLock);
    m_Transfer.flags |= kTransferFlagMultiCameraSync;
  }
  log_print(kLogLife, m_LogId, " ");
  return 0;
}

void CGEV_STREAM_CH::TakeCameraEntry() {
  // Without a table, or with a number out of range, the members keep their defaults: kind Gen1, no
  // raven, address 0.
  if (const SharedCameraTable* table = CameraTable();
      table && m_DWDiscovery_Nr >= 1 && m_DWDiscovery_Nr <= kMaxCameras) {
    const uint8_t* ack = AckOf(table, m_DWDiscovery_Nr);
    m_Kind = KindOf(ack);
    m_bRaven = gige2::IsRaven(ack);
    m_DWCameraAddress = AckCurrentIp(ack);
  }
  // Replaces the creation value of 1460, which is not meant for this kind; InitPacketSize falls
  // back to 1280 for it.
  if (m_Kind == CameraKind::Usb3) m_Transfer.packetSize = 0;
}

// The camera's stream destination, and packet resend.
uint32_t CGEV_STREAM_CH::DirectStream(uint32_t adapterAddress) {
  const TesselApi& tessel = Tessel();
  const uint32_t destination = RegisterValueOfAddress(adapterAddress);
  // The camera sends its image packets to the address in this register, so it has to be that of
  // the adapter on which OpenStreamChannel opened the receiving port.
  if (uint32_t r = TesselCall(tessel.GEVWriteRegister, m_bZORBCam_Nr, kRegScda0, uint8_t{1}, &destination)) {
    log_print(kLogError, m_LogId, "CGEV_STREAM_CH: Set GEV Destination IP failed - 0x%x", r);
    return r;
  }
  if (uint32_t r = TesselCall(tessel.GEVSetPacketResend, m_bZORBCam_Nr, uint8_t{1})) {
    log_print(kLogError, m_LogId, "CGEV_STREAM_CH: Enable Packet Resend failed - 0x%x", r);
    return r;
  }
  log_print(kLogDetail, m_LogId, "CGEV_STREAM_CH: Packet Resend enabled!");
  return 0;
}

uint32_t CGEV_STREAM_CH::LoadDescription() {
  if (uint32_t r = TesselCall(Tessel().GEVInitXml_OLK, m_bZORBCam_Nr, IsUsb2() ? kUsb2XmlPayload : 0u)) {
    log_print(kLogError, m_LogId, "CGEV_STREAM_CH: Init XML failed - 0x%x", r);
    return r;
  }
  log_print(kLogDetail, m_LogId, "CGEV_STREAM_CH: Init XML succeeded!");
  log_print(kLogDetail, m_LogId, " ");
  return 0;
}

// Returns 0 in two cases: the driver is open, or it is missing and the creation goes on without
// it. UseFilterDriver() tells the two apart afterwards.
uint32_t CGEV_STREAM_CH::InitFilterDriver() {
  const TesselApi& tessel = Tessel();
  const uint32_t r = TesselCall(tessel.GEVInitFilterDriver_OLK, m_bZORBCam_Nr, 0u, 0u);
  if (r == 0) {
    log_print(kLogDetail, m_LogId, "CGEV_STREAM_CH: First GEVInitFilterDriver_OLK succeeded!");
    uint8_t major = 0, minor = 0;
    // A driver whose version cannot be read ends the creation although it is open. The use flag
    // stays 1, so the destructor still closes it.
    if (uint32_t v = TesselCall(tessel.GEVGetFilterDriverVersion, m_bZORBCam_Nr, &major, &minor, 0u)) {
      log_print(kLogError, m_LogId, "CGEV_STREAM_CH: GEVGetFilterDriverVersion failed - 0x%x!", v);
      return v;
    }
    log_print(kLogDetail, m_LogId, "CGEV_STREAM_CH: GEVInitFilterDriver V%d.%d succeeded!", major, minor);
    return 0;
  }
  log_print(kLogError, m_LogId, "CGEV_STREAM_CH: First GEVInitFilterDriver_OLK failed - 0x%x!", r);
  // Not open either way.
  m_DWUseFilterDriver.store(0);
  // By now the use flag is 0, so the destructor will not try to close a driver that never opened.
  // When the report returns false, the driver's own code becomes the result of the creation.
  if (!ReportMissingFilterDriver(m_LogId, r)) return r;
  log_print(kLogLife, m_LogId, " ");
  return 0;
}

uint32_t CGEV_STREAM_CH::OpenStreamChannel(uint32_t adapterAddress) {
  const TesselApi& tessel = Tessel();
  // Goes in as the preset and is stored back only after success, so that StreamPort() then gives
  // the port in use even when the preset was 0.
  uint16_t port = m_wStreamPort.load();
  const uint32_t r = TesselCall(m_Kind == CameraKind::Usb3 ? tessel.GEVOpenStreamChannel_OLKGen2
                                                           : tessel.GEVOpenStreamChannel_OLKGen1,
                                m_bZORBCam_Nr, adapterAddress, &port, 0u);
  if (r) {
    log_print(kLogError, m_LogId, "CGEV_STREAM_CH: Create Stream Channel failed - 0x%x", r);
    return r;
  }
  m_wStreamPort.store(port);
  const Octets o = OctetsOf(adapterAddress);
  log_print(kLogDetail, m_LogId, "CGEV_STREAM_CH: Create Stream Channel Port %d to NIC %d.%d.%d.%d succeeded!",
            port, o.a, o.b, o.c, o.d);
  return 0;
}

void CGEV_STREAM_CH::InitPacketDelay() {
  uint32_t delay = 0;
  // A failed read does not end the creation: the default of 4000 takes the place of the file's
  // value.
  if (uint32_t r = ReadPacketDelayFromIni(m_ullSectionMac, &delay)) {
    log_print(kLogError, m_LogId, "CGEV_STREAM_CH: ReadPacketDelayFromIni failed - 0x%x", r);
    delay = kDefaultPacketDelay;
  }
  {
    std::lock_guard<std::mutex> lock(m_TransferLock);
    m_Transfer.packetDelay = delay;
  }
  log_print(kLogDetail, m_LogId, "CGEV_STREAM_CH: Packet Delay initialized to %d!", static_cast<int>(delay));
  log_print(kLogDetail, m_LogId, " ");
}

void CGEV_STREAM_CH::InitPacketSize() {
  // Create skips this step for the USB 2.0 kind, so kPacketSizeUsb2 serves here as the fallback
  // for Gen1 cameras.
  const uint32_t fallback = m_Kind == CameraKind::Usb3 ? kPacketSizeUsb3 : kPacketSizeUsb2;
  uint32_t size = 0;
  // Held to the end of the method, because SetTransferParameterLocked expects its caller to hold
  // it and m_Transfer is read again for the log line. A std::mutex cannot be locked twice by one
  // thread, so nothing called from here may take it again.
  std::lock_guard<std::mutex> lock(m_TransferLock);
  if (uint32_t r = ReadPacketSizeFromIni(m_ullSectionMac, ParamKind(m_Kind), &size)) {
    log_print(kLogError, m_LogId, "CGEV_STREAM_CH: ReadPacketSizeFromIni failed - 0x%x", r);
    m_Transfer.packetSize = fallback;
  } else {
    if (m_bRaven && size % 256 != 0) {
      const uint32_t corrected = RavenPacketSize(size);
      log_print(kLogDetail, m_LogId,
                "CGEV_STREAM_CH: Correct PacketSize from ReadPacketSizeFromIni from %d to %d!",
                static_cast<int>(size), static_cast<int>(corrected));
      size = corrected;
    }
    // Takes over the current delay, resend percentage, flags and pixel format, so that the packet
    // size is the only setting given a new value.
    TransferParametersGigE record{m_Transfer.packetDelay, m_Transfer.resendPercent, m_Transfer.flags,
                                  m_Transfer.pixelFormat,  m_DWCameraAddress,        size,
                                  m_ullSectionMac};
    if (uint32_t r = SetTransferParameterLocked(&record)) {
      log_print(kLogError, m_LogId, "CGEV_STREAM_CH: SetTransferParameter failed - 0x%x", r);
      // The file's size was not accepted, so the settings return to the fallback of the kind and
      // the creation continues.
      m_Transfer.packetSize = fallback;
    }
  }
  // Logs the stored size rather than the local one, so that the line shows the fallback when it
  // was used.
  log_print(kLogDetail, m_LogId, "CGEV_STREAM_CH: Ethernet Packet Size initialized to %d!",
            static_cast<int>(m_Transfer.packetSize));
  log_print(kLogDetail, m_LogId, " ");
}

uint32_t CGEV_STREAM_CH::CreatePrepareMutex() {
  // One preparation mutex per camera: named by the library camera number, so
  // that only preparations of the same camera wait for each other.
  char name[32];
  // Camera 7 gets "IMG_PREPARE_7". The number has at most three digits, so the name fits the
  // buffer easily.
  std::snprintf(name, sizeof name, "IMG_PREPARE_%d", static_cast<int>(m_bZORBCam_Nr));
  m_hPrepareMutex.reset(os::CreateMutex(false, name));
  // Read directly after the creation, before another system call can replace it.
  // kErrorAlreadyExists is no failure: a mutex of this name was there before, and the handle
  // refers to that one.
  const uint32_t prepareError = os::GetLastError();
  if (prepareError != 0 && prepareError != os::kErrorAlreadyExists) {
    log_print(kLogError, m_LogId, "CGEV_STREAM_CH: Image Prepare Mutex failed 0x%x!", prepareError);
    return kErrInvalidCameraNumber;
  }
  log_print(kLogDetail, m_LogId, "CGEV_STREAM_CH: Image Prepare Mutex created %p (0x%x)!",
            reinterpret_cast<void*>(m_hPrepareMutex.get()), prepareError);
  if (!m_hPrepareMutex) {
    log_print(kLogError, m_LogId, "CGEV_STREAM_CH: Image Prepare Mutex failed!");
    return kErrInvalidCameraNumber;
  }
  return 0;
}

uint32_t CGEV_STREAM_CH::CreateTransferMutex() {
  // The name carries no camera number, so all cameras share this mutex, and finding it already
  // there is the normal case from the second camera on.
  m_hTransferMutex.reset(os::CreateMutex(false, "IMG_TRANSFER"));
  const uint32_t transferError = os::GetLastError();
  if ((transferError != 0 && transferError != os::kErrorAlreadyExists) || !m_hTransferMutex) {
    log_print(kLogError, m_LogId, "CGEV_STREAM_CH: Image Transfer Mutex failed 0x%x!", transferError);
    return kErrInvalidCameraNumber;
  }
  log_print(kLogDetail, m_LogId, "CGEV_STREAM_CH: Image Transfer Mutex created %p (0x%x)!",
            reinterpret_cast<void*>(m_hTransferMutex.get()), transferError);
  return 0;
}

void CGEV_STREAM_CH::InitCameraSync() {
  bool on = false;
  // The sync switch is optional for the creation: when it cannot be read, it is turned off and the
  // creation continues.
  if (uint32_t r = ReadCameraSyncFromIni(&on)) {
    log_print(kLogError, m_LogId, "CGEV_STREAM_CH: ReadCameraSyncFromIni failed - 0x%x", r);
    SetCamSyncFlag(0);
    return;
  }
  SetCamSyncFlag(on ? 1 : 0);
  // When this fails the switch goes back to 0 even if the file says on, and Create then leaves the
  // sync bit out of the transfer flags.
  if (uint32_t r = KeepFlagsInStep(m_ullSectionMac, on)) {
    log_print(kLogError, m_LogId, "CGEV_STREAM_CH: ReadCameraSyncFromIni failed - 0x%x", r);
    SetCamSyncFlag(0);
  }
}

CGEV_STREAM_CH::~CGEV_STREAM_CH() {
  log_print(kLogLife, m_LogId, " ");
  log_print(kLogLife, m_LogId, "CGEV_STREAM_CH: Destructor.");
  m_DWPendingBuffers.store(0);
  // The thread works with this object, its events and its queue, so it must have ended before any
  // of them is released. CloseThreads waits without limit if the thread is slow to end.
  CloseThreads();
  const TesselApi& tessel = Tessel();
  // Also runs after a creation that failed before the channel was opened. An error is only logged,
  // and the rest of the teardown goes on.
  if (uint32_t r = TesselCall(tessel.GEVCloseStreamChannel_OLK, m_bZORBCam_Nr))
    log_print(kLogError, m_LogId, "CGEV_STREAM_CH: Close Stream Channel failed - 0x%x", r);
  else
    log_print(kLogDetail, m_LogId, "CGEV_STREAM_CH: Close Stream Channel succeeded!");
  // The flag is still set only if the driver was opened, since InitFilterDriver clears it on
  // failure. The driver is closed after the stream channel, the reverse of the order in Create.
  if (UseFilterDriver()) {
    if (uint32_t r = TesselCall(tessel.GEVCloseFilterDriver, m_bZORBCam_Nr))
      log_print(kLogError, m_LogId, "CGEV_STREAM_CH: GEVCloseFilterDriver failed - 0x%x!", r);
    else
      log_print(kLogDetail, m_LogId, "CGEV_STREAM_CH: GEVCloseFilterDriver succeeded!");
  }
  m_DWCameraAddress = 0;
  for (os::UniqueHandle& event : m_hEvents) event.reset();
  m_hSyncImageEvent.reset();
  // Either mutex can be missing after a creation that ended early, and then no closing line is
  // logged for it.
  if (m_hPrepareMutex) {
    m_hPrepareMutex.reset();
    log_print(kLogDetail, m_LogId, "CGEV_STREAM_CH: Image Prepare Mutex closed!");
  }
  if (m_hTransferMutex) {
    m_hTransferMutex.reset();
    log_print(kLogDetail, m_LogId, "CGEV_STREAM_CH: Image Transfer Mutex closed 0x%x!", os::GetLastError());
  }
  m_DWDiscovery_Nr = 0;
  // Requests the image thread did not take end as cancelled, so that no
  // caller waits for its event in vain.
  m_Queue.CompleteAll(kErrCancelled);
}

}  // namespace gige2
