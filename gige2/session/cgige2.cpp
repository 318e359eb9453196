// Creation and destruction of a camera session, and what it forwards to its
// channels.
#include "session/cgige2.h"

#include <cstring>
#include <iterator>

#include "core/log.h"
#include "os/net.h"

namespace gige2 {

// Claims a library camera number and an entry of the camera list for a session, and passes later
// calls on to the channels that exist at that moment. The constructor fills in what the list entry
// tells about the camera; the channels are tested for null by the forwarding methods, so a call
// before the open or after the close ends in an error code, a zero or no effect. Stream settings
// go to two places that have to agree, the local stream channel and the camera.
// SetImageTransferMode therefore reads the camera's block back and compares it with the stream
// channel before it reports success.
CGIGE2::CGIGE2(uint32_t number, uint32_t address, uint32_t* error) : number_(number) {
  // One-based: number 0 becomes board 1, and the close lines subtract the 1 again.
  m_DWBoard_Nr = number + 1;
  handle = 0;
  m_bZORBCam_Nr = TakeLibraryCameraNumber();
  // 0 is the answer for "none free", so a usable library camera number starts at 1.
  if (!m_bZORBCam_Nr) {
    log_print(kLogError, kNoCameraLogId, "CGIGE2: No Camera vacant in ZORB list.");
    *error = kErrDeviceNotAvailable;
    return;
  }
  log_print(kLogLife, kNoCameraLogId, "CGIGE2: Camera vacant %d in ZORB list.", static_cast<int>(m_bZORBCam_Nr));
  uint32_t listNumber = 0;
  // A zero address means no particular camera is wanted. In that branch number appears just in the
  // log line; the list itself decides which camera is taken.
  if (address) {
    const Octets ip = OctetsOf(address);
    log_print(kLogLife, kNoCameraLogId,
              "__________________________________ IP - Open (%d.%d.%d.%d)______________________________", ip.a,
              ip.b, ip.c, ip.d);
    // Both list lookups return 0 for success and a nonzero value when there is no such camera, and
    // hand the entry over through listNumber.
    if (GetCameraWithSpecIPFromDiscoveryList(address, &listNumber)) {
      log_print(kLogError, kNoCameraLogId,
                "CGIGE2: Camera with spec. ip address %d.%d.%d.%d not in Discovery list or already opened.", ip.a,
                ip.b, ip.c, ip.d);
      *error = kErrDeviceNotAvailable;
      return;
    }
  } else {
    log_print(kLogLife, kNoCameraLogId,
              "______________________________________ Num - Open ( %d )______________________________",
              static_cast<int>(number));
    if (GetNextVacantCameraFromDiscoveryList(&listNumber)) {
      log_print(kLogError, kNoCameraLogId, "CGIGE2: No Camera vacant in Discovery list.");
      *error = kErrDeviceNotAvailable;
      return;
    }
  }
  // Has to be set before Ack() and Record() are called below, since both use it as their index
  // into the camera table.
  m_DWDiscovery_Nr = listNumber;
  // From here on lines can carry the handle the camera will have; the lines before it use
  // kNoCameraLogId because no entry was chosen yet.
  logId_ = HandleOfListNumber(listNumber);
  log_print(kLogLife, kNoCameraLogId, "_______________( m_DWBoard_Nr %d, m_DWDiscovery_Nr %d, m_bZORBCam_Nr %d )_______________",
            static_cast<int>(m_DWBoard_Nr), static_cast<int>(m_DWDiscovery_Nr), static_cast<int>(m_bZORBCam_Nr));
  const uint8_t* ack = Ack();
  // The kind decides later which branch IsUsb2() takes, for example in the stream programming and
  // in PrepareImage.
  kind_ = KindOf(ack);
  raven_ = IsRaven(ack);
  adapterMac_ = RecordAdapterMac(Record());
}

// A session whose open was recorded goes through CloseCam, which already empties the pointers, and
// the resets below then do nothing. For an open that stopped earlier they are the cleanup. The
// acquisition goes before the stream channel because it was made from it.
CGIGE2::~CGIGE2() {
  if (OpenFlag(number_)) CloseCam();
  // Whatever the open left behind when it failed before its bookkeeping.
  acquisition_.reset();
  stream_.reset();
  // The base session refers to the same command channel for Control_Command, so it lets go of it
  // before command_ does.
  SetCommandChannel(nullptr);
  command_.reset();
  control_.reset();
  handle = 0;
  log_print(kLogLife, kNoCameraLogId, "~CGIGE2: Destructor.");
}

// Looks the entry up in the table at each call instead of keeping a pointer; valid once
// m_DWDiscovery_Nr is set.
const uint8_t* CGIGE2::Ack() const { return AckOf(CameraTable(), m_DWDiscovery_Nr); }
const uint8_t* CGIGE2::Record() const { return RecordOf(CameraTable(), m_DWDiscovery_Nr); }

// A constructor cannot return a code, so an object comes back even when the camera was not to be
// had. The caller sets *error to 0 beforehand and looks at it before calling OpenCam.
std::unique_ptr<Session> CreateSession(uint32_t number, uint32_t address, uint32_t* error) {
  return std::make_unique<CGIGE2>(number, address, error);
}

// ------------------------------------------------------------ channels

uint32_t CGIGE2::SendCommandTimeout(uint32_t ms) {
  return command_ ? command_->Set_OLKCommandTimeout(ms) : kErrDeviceNotAvailable;
}

// The two channels are tested separately, so the timeout reaches the one that exists when the
// other does not.
void CGIGE2::SetChannelTimeouts(uint32_t ms) {
  if (command_) command_->SetTimeout(ms);
  if (control_) control_->SetTimeout(ms);
}

void CGIGE2::SetStreamImageTimeout(uint32_t ms) {
  if (stream_) stream_->SetImageTimeout(ms);
}

// Copies five fields through a local record. The address and the adapter MAC of *p keep the
// caller's values, and without a stream channel *p is left as it was.
void CGIGE2::GetStreamTransferParameters(TransferParametersGigE* p) {
  if (!stream_) return;
  TransferParametersGigE s{};
  stream_->GetTransferParameters(&s);
  p->packetDelay = s.packetDelay;
  p->resendPercent = s.resendPercent;
  p->flags = s.flags;
  p->pixelFormat = s.pixelFormat;
  p->packetSize = s.packetSize;
}

// A 0 can also mean that there is no stream channel.
uint32_t CGIGE2::MissingPackets() { return stream_ ? stream_->MissingPackets() : 0; }

uint32_t CGIGE2::SetStreamTransferParameter(const TransferParametersGigE& parameters) {
  if (!stream_) return kErrDeviceNotAvailable;
  // SetTransferParameter takes a pointer to a modifiable record, so it works on a copy and the
  // caller's stays as it is.
  TransferParametersGigE p = parameters;
  return stream_->SetTransferParameter(&p);
}

uint32_t CGIGE2::SetMultiCameraSync(bool on) {
  return stream_ ? stream_->SetMultiCameraSync(on) : kErrDeviceNotAvailable;
}

void CGIGE2::SetStreamImageSize(uint16_t width, uint16_t height) {
  if (stream_) stream_->SetImageSize(width, height);
}

uint32_t CGIGE2::GetImageSettings() {
  if (!command_ || !stream_) return kErrDeviceNotAvailable;
  ImageSettings settings;
  const uint32_t r = command_->GetImageSettings(IsUsb2(), &settings);
  // Stored after a good read and not otherwise: PrepareImage computes the expected image size from
  // this record, and a failed read leaves the previous one in place.
  if (r == 0) stream_->SetImageSettings(settings);
  return r;
}

uint32_t CGIGE2::GetImageTransferModeBlock(uint8_t block[32]) {
  if (!command_) return kErrDeviceNotAvailable;
  tel::TransferModeBlock b{};
  const uint32_t r = command_->MESSAGE_OLK_Get_Image_Transfer_Mode(&b);
  // The copy runs whatever r is, so block is overwritten on failure too; r alone tells whether it
  // holds the camera's answer.
  std::memcpy(block, &b, sizeof b);
  return r;
}

// A snapshot taken without requestLock_; the count may have changed by the time the caller looks
// at it.
uint32_t CGIGE2::PendingBuffers() { return stream_ ? stream_->PendingRequests().load() : 0; }

// ------------------------------------------------------------ stream programming

uint32_t CGIGE2::Set_OLKStreamCh(uint16_t port, uint32_t flags, uint32_t packetSize, uint32_t packetDelay,
                                 uint32_t pixelFormat) {
  if (!IsUsb2() || !stream_ || !command_) return kErrStreamRefused;
  // A packet as large as the MTU is accepted. With the default AdapterInfo, 1460 passes and 1461
  // is refused before anything is sent.
  if (packetSize > adapter_.mtu) {
    log_print(kLogError, logId_, "Set_OLKStreamCh: Packet Size %d > NIC MTU %d!", static_cast<int>(packetSize),
              static_cast<int>(adapter_.mtu));
    return kErrStreamRefused;
  }
  TransferParametersGigE p{packetDelay, kDefaultResendPercent, flags, pixelFormat, AckCurrentIp(Ack()),
                           packetSize,  adapterMac_};
  // A failure here or in the access time below is logged and the programming goes on; the steps
  // further down are the ones that end it.
  if (uint32_t r = stream_->SetTransferParameter(&p))
    log_print(kLogError, logId_, "Set_OLKStreamCh: SetTransferParameter failed 0x%x!", r);
  const uint16_t controlPort = control_ ? control_->LocalPort() : 0;
  if (uint32_t r = command_->Set_OLKAccessTime(10000, controlPort))
    log_print(kLogError, logId_, "Set_OLKStreamCh: Set_OLKAccessTime failed 0x%x!", r);
  else
    log_print(kLogDetail, logId_, "Set_OLKStreamCh: Set_OLKAccessTime succeeded 0x%x!", 10000);
  // Retry compares this port with the one the camera reports and calls this method again when they
  // differ.
  stream_->SetStreamPort(port);
  struct Step {
    const char* failed;
    std::function<uint32_t()> run;
  };
  // The steps run in this order and the first failure ends them: its code is returned, later
  // settings are not sent and earlier ones are not taken back.
  const Step steps[] = {
      {"Set_OLKStreamCh: Set_OLKStreamPort failed 0x%x!", [&] { return command_->MESSAGE_OLK_Set_StreamPort(port); }},
      {"Set_OLKStreamCh: Set_OLKPacketSize failed 0x%x!",
       [&] { return command_->Set_OLKPacketSize(static_cast<uint16_t>(packetSize)); }},
      {"Set_OLKStreamCh: Set_OLKPixelFormat failed 0x%x!", [&] { return command_->Set_OLKPixelFormat(pixelFormat); }},
      {"Set_OLKStreamCh: Set_OLKPacketDelay failed 0x%x!",
       [&] { return command_->MESSAGE_OLK_Set_PacketDelay(packetDelay); }},
      {"Set_OLKStreamCh: Set_OLKBurstMode failed 0x%x!", [&] { return command_->Set_OLKBurstMode(0); }},
  };
  for (const Step& step : steps) {
    if (uint32_t r = step.run()) {
      log_print(kLogError, logId_, step.failed, r);
      return r;
    }
  }
  return 0;
}

// Changes packet size, delay and pixel format of a stream that is already programmed; port, access
// time and burst mode are not touched. Unlike Set_OLKStreamCh it goes through its steps to the end
// even after a failure.
uint32_t CGIGE2::UpdateOLKStreamCh(uint32_t packetSize, uint32_t packetDelay, uint32_t pixelFormat) {
  if (!IsUsb2() || !stream_ || !command_) return kErrStreamRefused;
  if (packetSize > adapter_.mtu) {
    log_print(kLogError, logId_, "Update_OLKStreamCh: Packet Size %d > NIC MTU %d!", static_cast<int>(packetSize),
              static_cast<int>(adapter_.mtu));
    return kErrStreamRefused;
  }
  uint32_t first = 0;
  // Keeps the first error for the return value: if the packet size fails with A and the delay with
  // B, both are logged and A is returned. A null done makes a success silent.
  auto note = [&](uint32_t r, const char* failed, const char* done, uint32_t value) {
    if (r) {
      log_print(kLogError, logId_, failed, r);
      if (!first) first = r;
    } else if (done) {
      log_print(kLogDetail, logId_, done, value);
    }
  };
  TransferParametersGigE p{packetDelay, kDefaultResendPercent, 1, pixelFormat, AckCurrentIp(Ack()), packetSize,
                           adapterMac_};
  note(stream_->SetTransferParameter(&p), "Update_OLKStreamCh: SetTransferParameter failed 0x%x!", nullptr, 0);
  note(command_->Set_OLKPacketSize(static_cast<uint16_t>(packetSize)),
       "Update_OLKStreamCh: Set_OLKPacketSize failed 0x%x!", "Update_OLKStreamCh: Set_OLKPacketSize %d", packetSize);
  note(command_->Set_OLKPixelFormat(pixelFormat), "Update_OLKStreamCh: Set_OLKPixelFormat failed 0x%x!",
       "Update_OLKStreamCh: Set_OLKPixelFormat 0x%x", pixelFormat);
  note(command_->MESSAGE_OLK_Set_PacketDelay(packetDelay), "Update_OLKStreamCh: Set_OLKPacketDelay failed 0x%x!",
       "Update_OLKStreamCh: Set_OLKPacketDelay %d", packetDelay);
  return first;
}

// ------------------------------------------------------------ transfer mode

// The line word count the camera gets for a transfer width: halved (rounded
// up to even) for modes 1, 2, 4 and 5, one and a half times for mode 3.
uint16_t LineWordCount(uint16_t mode, uint16_t txWidth) {
  // Halves first and then rounds up to even: 1280 gives 640, while 1282 gives 641 and so 642.
  auto evenHalf = [](uint32_t v) {
    uint32_t h = v / 2;
    return h % 2 ? h + 1 : h;
  };
  switch (mode) {
    case 1:
    case 2:
    case 4:
    case 5:
      return static_cast<uint16_t>(evenHalf(txWidth));
    case 3:
      // Width 1282 gives 1282 + 642 = 1924. The sum has to fit 16 bits, as 43688 + 21844 = 65532
      // still does.
      return static_cast<uint16_t>(txWidth + evenHalf(txWidth));
    default:
      return txWidth;
  }
}

uint32_t CGIGE2::SetImageTransferMode(const ImageTransferMode& m) {
  if (!stream_ || !command_) return kErrDeviceNotAvailable;
  tel::TransferModeBlock b{};
  b.wMode.set(m.wMode);
  b.wImageWidth.set(m.wImageWidth);
  b.wImageHeight.set(m.wImageHeight);
  b.wTxWidth.set(m.wTxWidth);
  b.wTxHeight.set(m.wTxHeight);
  for (size_t i = 0; i < std::size(b.wParam); ++i) b.wParam[i].set(m.wParam[i]);
  b.wTxLineWordCnt.set(LineWordCount(m.wMode, m.wTxWidth));
  // In mode 0 zero transfer sizes fall back to the image's own: a 1280 x 1024 image with transfer
  // size 0 x 0 is sent as line word count 1280, width 1280, height 1024. The other modes get no
  // such fallback.
  if (m.wMode == 0) {
    if (b.wTxLineWordCnt.get() == 0) {
      b.wTxLineWordCnt.set(m.wImageWidth);
      log_print(kLogError, logId_,
                "Set_Image_Transfer_Mode: WARNING IMAGE_TRANSFER_MODE_STANDARD: ImageTransferMode.wTxLineWordCnt is NULL!");
    }
    if (b.wTxWidth.get() == 0) {
      b.wTxWidth.set(m.wImageWidth);
      log_print(kLogError, logId_,
                "Set_Image_Transfer_Mode: WARNING IMAGE_TRANSFER_MODE_STANDARD: ImageTransferMode.wTxWidth is NULL!");
    }
    if (b.wTxHeight.get() == 0) {
      b.wTxHeight.set(m.wImageHeight);
      log_print(kLogError, logId_,
                "Set_Image_Transfer_Mode: WARNING IMAGE_TRANSFER_MODE_STANDARD: ImageTransferMode.wTxHeight is NULL!");
    }
  }
  // Tested before anything is sent, so a refusal leaves the mode of both the camera and the stream
  // channel as it was.
  if (const uint32_t pending = PendingBuffers()) {
    log_print(kLogError, logId_, "Set_Image_Transfer_Mode: Pending Buffer %d. Cancel Image transfer!",
              static_cast<int>(pending));
    return kErrTransferModePending;
  }
  // With a zero line word count or height nothing is sent. The read-back below then just tests
  // whether the camera and the stream channel agree on what they already have.
  if (b.wTxLineWordCnt.get() && b.wTxHeight.get()) {
    if (command_->MESSAGE_OLK_Set_Image_Transfer_Mode(b)) return kErrWrongSize;
    // The stream channel takes over the mode after the camera accepted it, and its width is the
    // line word count, not the image width.
    stream_->SetImageSize(b.wTxLineWordCnt.get(), b.wTxHeight.get());
    stream_->SetTransferMode(b.wMode.get());
  }
  tel::TransferModeBlock got{};
  if (uint32_t r = command_->MESSAGE_OLK_Get_Image_Transfer_Mode(&got)) {
    log_print(kLogError, logId_, "Set_Image_Transfer_Mode: MESSAGE_OLK_Get_Image_Transfer_Mode 0x%x.", r);
    return kErrWrongSize;
  }
  const uint16_t w = stream_->ImageWidth(), h = stream_->ImageHeight(), mode = stream_->TransferMode();
  // The write's success is not taken as proof: word count, height and mode read from the camera
  // all have to match the stream channel.
  if (w != got.wTxLineWordCnt.get() || h != got.wTxHeight.get() || mode != got.wMode.get()) {
    log_print(kLogError, logId_,
              "Set_Image_Transfer_Mode: MESSAGE_OLK_Get_Image_Transfer_Mode: m_WWidth %d %d m_WHeight %d %d "
              "m_WImgTransMode %d %d!",
              w, got.wTxLineWordCnt.get(), h, got.wTxHeight.get(), mode, got.wMode.get());
    return kErrTransferModeDiffers;
  }
  log_print(kLogDetail, logId_, "Set_Image_Transfer_Mode: MESSAGE_OLK_Get_Image_Transfer_Mode: %d.", 0);
  if (IsUsb2()) {
    // PrepareImage relies on the stored settings for this kind, so they are read again after the
    // mode changed.
    if (uint32_t r = GetImageSettings()) {
      log_print(kLogError, logId_, "Set_Image_Transfer_Mode: GetImageSettings failed 0x%x", r);
      return kErrWrongSize;
    }
    log_print(kLogDetail, logId_, "!!!!!GIGE OLD IF BOARD & DLL IMAGE SIZES!!!!!");
  } else {
    log_print(kLogDetail, logId_, "!!!!!GIGE NEW IF BOARD & DLL IMAGE SIZES!!!!!");
  }
  log_print(kLogDetail, logId_, "Set_Image_Transfer_Mode: m_WWidth %d (%d) x m_WHeight %d (%d).", w, m.wImageWidth, h,
            m.wImageHeight);
  return 0;
}

}  // namespace gige2
