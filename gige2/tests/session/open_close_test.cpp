// Open and close of a camera session through the exports: the telegrams,
// the shared bookkeeping, failures on the way, the adapter checks, the
// default parameter-file entry, a lost and regained connection and the
// image transfer mode.
#include "os/file.h"
#include "session_fixture.h"

namespace gige2test {
namespace {

using namespace gige2;

// Byte offsets from Raw(). The DLL's open count is a single byte, the others are read as 32-bit
// values; several, such as 23293, are not multiples of four.
constexpr size_t kDllOpenCount = 4;    // DLL number 1
constexpr size_t kOpenCountAll = 12;
constexpr size_t kConnectionOk = 23160;
constexpr size_t kGeneration = 23293;
constexpr size_t kConnectionError = 23421;
constexpr size_t kListNumber = 23549;  // DLL number 1, interface number 0
constexpr size_t kOpenFlag = 24573;
// Counted before and after a close rather than just looked for, since an earlier close may have
// logged the same text.
constexpr const char* kCloseWaits = ": Wait 2 sec!";  // the close waits for the camera
constexpr size_t kInUse = 25597;

// Both lists are compared whole and in order, so an added, missing or swapped telegram fails the
// test.
struct KindCase {
  sim::CameraKind kind;
  std::vector<uint16_t> openCodes, closeCodes;
};

TEST_F(SessionTest, OpenAndCloseSendTheirTelegramsAndKeepTheBookkeeping) {
  const std::vector<uint16_t> handshake{0x3416, 0x3516, 0x3416};
  const KindCase cases[] = {
      // Access time, description (largest image), handshake; camera type, cancel.
      {sim::CameraKind::Gen2Usb3, {0x091F, 0x0111, 0x3416, 0x3516, 0x3416}, {0x0110, 0x0715}},
      // The stream programmed by telegrams first; at the close the access time goes back to 0.
      {sim::CameraKind::Gen2Usb2,
       {0x091F, 0x0C1F, 0x0D1F, 0x0F1F, 0x0E1F, 0x131F, 0x0111, 0x3416, 0x3516, 0x3416},
       {0x0110, 0x0715, 0x091F, 0x151F}},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(sim::DeviceVersionText(c.kind));
    Start(Config(c.kind), std::string(kLogging) + Section(1024));
    CameraHandle h = Open();
    // A failed ASSERT leaves the whole test, not just this pass; the cleanup is then left to the
    // TearDown that the test framework calls itself.
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(h), HandleOfListNumber(1));
    // The handle is an address inside the shared block, not a separate allocation: list number 1
    // gives offset 22904.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(h), Raw() + 22904);
    EXPECT_EQ(Codes(), c.openCodes);
    EXPECT_EQ(Raw()[kDllOpenCount], 1);
    EXPECT_EQ(Raw32(kOpenCountAll), 1);
    EXPECT_EQ(Raw32(kConnectionOk), 1);
    EXPECT_EQ(Raw32(kGeneration), 1);
    EXPECT_EQ(Raw32(kListNumber), 1);
    EXPECT_EQ(Raw32(kOpenFlag), 1);
    EXPECT_EQ(Raw32(kInUse), 1);
    if (c.kind == sim::CameraKind::Gen2Usb2) {
      // Has to be read while the session is open, because the close sets the access time back to
      // 0.
      const sim::TelegramState t = cam->Telegrams();
      EXPECT_EQ(t.accessTimeMs, 10000);
      EXPECT_EQ(t.burstMode, 0);
    }
    // The acquisition was started and stopped once, in the kind's form; the
    // stream runs on the socket, without secure transfer.
    const bool usb2 = c.kind == sim::CameraKind::Gen2Usb2;
    EXPECT_TRUE(Logged(usb2 ? "OpenCam: GEVAcquisitionStart succeeded - Stream Channel 1!"
                            : "OpenCam: GEVAcquisitionStart succeeded - Stream Channel 0!"));
    EXPECT_TRUE(Logged("OpenCam: !!!!!!!!!!!!!!! SECURE TRANSFER DISABLED !!!!!!!!!!!!!!!!!!"));
    EXPECT_FALSE(Logged("OpenCam: GEVAcquisitionStop failed"));
    uint32_t generation = 0;
    EXPECT_EQ(Get_Generation_Count(h, &generation), 0u);
    EXPECT_EQ(generation, 1u);

    // Without this the open's telegrams would still stand before those of the close in Codes().
    cam->Log().Clear();
    const size_t waits = TimesLogged(kCloseWaits);
    ASSERT_EQ(Close_Cam(&h), 0u);
    EXPECT_EQ(TimesLogged(kCloseWaits), waits) << "a camera that answers is not waited for";
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(Codes(), c.closeCodes);
    for (size_t offset : {kOpenCountAll, kConnectionOk, kListNumber, kOpenFlag, kInUse})
      EXPECT_EQ(Raw32(offset), 0) << offset;
    EXPECT_EQ(Raw()[kDllOpenCount], 0);
    // The close takes back the counts and flags, but not the generation: it counts connection
    // changes, not open sessions.
    EXPECT_EQ(Raw32(kGeneration), 1);
    EXPECT_TRUE(Logged("CloseCam: Closed - Dll Num 1, Cameras before this Close 1/1!"));
    // Ends the pass so that the next kind starts afresh. The framework calls TearDown once more
    // after the test body, so it has to bear a repeated call.
    TearDown();
  }
}

struct FailureCase {
  const char* what;
  sim::CameraKind kind;
  uint16_t failingCode;
};

TEST_F(SessionTest, AFailedOpenLeavesNoSessionFlagsOrHandle) {
  const FailureCase cases[] = {
      {"stream programming", sim::CameraKind::Gen2Usb2, 0x0C1F},
      {"largest image", sim::CameraKind::Gen2Usb3, 0x0111},
      {"handshake", sim::CameraKind::Gen2Usb3, 0x3416},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    Start(Config(c.kind), std::string(kLogging) + Section(1024));
    sim::TelegramRule rule;
    rule.code = c.failingCode;
    rule.value = 0x80001084;
    cam->AddTelegramRule(rule);
    CameraHandle h = nullptr;
    // The status set in the rule must reach the caller unchanged, not replaced by a general open
    // error.
    EXPECT_EQ(Open_Cam(0, &h), 0x80001084u);
    EXPECT_EQ(h, nullptr);
    for (size_t offset : {kOpenCountAll, kConnectionOk, kListNumber, kOpenFlag, kInUse})
      EXPECT_EQ(Raw32(offset), 0) << offset;
    // The counts must be back at zero although the open broke off midway; a leftover would make
    // the camera look taken to the next open.
    EXPECT_EQ(Raw()[kDllOpenCount], 0);
    EXPECT_EQ(SessionOfNumber(0), nullptr);
    EXPECT_TRUE(Logged("CloseCam: GEVClose succeeded"));
    // The camera is free again: the next open takes it.
    cam->ClearFaults();
    h = Open();
    EXPECT_NE(h, nullptr);
    EXPECT_EQ(Close_Cam(&h), 0u);
    TearDown();
  }
}

// A caption with a nonzero result is an error that stops the open, a caption with result 0 a
// warning that lets it through, and a null caption means that neither box may appear.
struct AdapterCase {
  const char* what;
  sim::CameraKind kind;
  int packetSize;
  uint64_t speed;
  uint32_t result;
  const char* caption;
  const char* text;
};

TEST_F(SessionTest, TheAdapterChecksStopOrWarn) {
  const AdapterCase cases[] = {
      {"packet size above the MTU", sim::CameraKind::Gen2Usb3, 8000, 1000000000ull, kErrDeviceNotAvailable,
       "VX3_GigE2.dll: Error Packet Size!", "Camera 127.0.0.1.\n Packet Size 8000 > NIC MTU 1500!"},
      {"slow link", sim::CameraKind::Gen2Usb3, 1024, 100000000ull, 0, "VX3_GigE2.dll: Warning NIC Speed!",
       "OpenCam: Camera 127.0.0.1.\n connection only 100 MBit!"},
      // A USB 2.0 camera streams with its fixed size whatever the file says.
      {"USB 2.0 with a large size in the file", sim::CameraKind::Gen2Usb2, 8000, 1000000000ull, 0, nullptr, nullptr},
  };
  for (const AdapterCase& c : cases) {
    SCOPED_TRACE(c.what);
    Start(Config(c.kind), std::string(kLogging) + Section(c.packetSize), 1500, c.speed);
    CameraHandle h = Open(0, c.result);
    EXPECT_EQ(h == nullptr, c.result != 0);
    // Both captions are looked up in every case, so a box of the wrong sort is noticed as well as
    // a missing one.
    for (const char* caption : {"VX3_GigE2.dll: Error Packet Size!", "VX3_GigE2.dll: Warning NIC Speed!"}) {
      const auto seen = Boxes(caption);
      // The null test has to come first: comparing a std::string with a null pointer is undefined.
      if (c.caption && std::string(caption) == c.caption) {
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].text, c.text);
      } else {
        EXPECT_TRUE(seen.empty()) << caption;
      }
    }
    // A refused open gives no handle to close, so the flags must already be clear by themselves.
    if (c.result) {
      EXPECT_EQ(Raw32(kInUse), 0);
      EXPECT_EQ(Raw32(kOpenFlag), 0);
    } else {
      EXPECT_EQ(Close_Cam(&h), 0u);
    }
    TearDown();
  }
}

TEST_F(SessionTest, AnAdapterWithoutEntryGetsTheDefaultEntry) {
  Start(Config(sim::CameraKind::Gen2Usb3), "");
  CameraHandle h = Open();
  ASSERT_NE(h, nullptr);
  // Read only after the open, since it is the open that writes the default entry into the empty
  // file.
  const std::string file = ParamText();
  EXPECT_NE(file.find("[Logging]"), std::string::npos) << file;
  EXPECT_NE(file.find("LOGGING=0x00000000"), std::string::npos) << file;
  EXPECT_NE(file.find("[" + AdapterSectionName(kAdapterMac) + "]"), std::string::npos) << file;
  EXPECT_NE(file.find("EthernetHeartbeatTimoutMs=10000"), std::string::npos) << file;
  EXPECT_NE(file.find("EthernetPacketSize=1280"), std::string::npos) << file;
  TransferParametersGigE p{};
  // The new entry must also apply to the session that caused it, not just to the next open: the
  // packet size is 1280 here as in the file.
  ASSERT_EQ(Get_Transfer_Parameters(h, &p, sizeof p), 0u);
  EXPECT_EQ(p.packetSize, 1280u);
  EXPECT_EQ(p.packetDelay, 4000u);
  EXPECT_EQ(Close_Cam(&h), 0u);
}

TEST_F(SessionTest, TheHeartbeatOfTheFileIsKeptWithinItsLimits) {
  // File value -> the camera's heartbeat timeout (the reader itself allows 3000..65535).
  const std::pair<uint32_t, uint32_t> cases[] = {{8000, 9000}, {70000, 65000}, {20000, 20000}, {0, 10000}};
  for (const auto& [file, camera] : cases) {
    SCOPED_TRACE(file);
    std::string section = Section(1024, file);
    // 0 stands for a file without the entry: its line is cut out, and the default of 10000
    // applies. The length to erase is that of the exact line with value 0 and its line end, so a
    // change to the text in Section must be made here too.
    if (file == 0) section.erase(section.find("EthernetHeartbeatTimoutMs"), std::string("EthernetHeartbeatTimoutMs=0\r\n").size());
    Start(Config(sim::CameraKind::Gen2Usb3), std::string(kLogging) + section);
    CameraHandle h = Open();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(cam->ReadRegister(0x0938), camera);
    // The session keeps a third of the camera's timeout, in whole milliseconds: 9000 gives 3000,
    // 65000 gives 21666. Several heartbeats thus fit into one timeout.
    EXPECT_EQ(SessionOf(h)->heartbeat.load(), camera / 3);
    EXPECT_EQ(Close_Cam(&h), 0u);
    TearDown();
  }
}

// Waits for the next device-change broadcast.
bool NextBroadcast(os::Handle watch, uint32_t timeoutMs, os::DeviceChangeMessage* m) {
  // False means either that nothing came in time or that the signalled watch had no message to
  // read.
  if (os::WaitForSingleObject(watch, timeoutMs) != os::kWaitObject0) return false;
  return os::ReadDeviceChange(watch, m);
}

TEST_F(SessionTest, ALostAndRegainedConnectionIsAnnouncedTwiceAndTheCloseWaits) {
  Start(Config(sim::CameraKind::Gen2Usb3), std::string(kLogging) + Section(1024));
  CameraHandle h = Open();
  ASSERT_NE(h, nullptr);
  // Created before the camera falls silent, so that the first broadcast cannot slip past.
  const os::UniqueHandle watch(os::CreateDeviceChangeWatch());
  ASSERT_TRUE(watch);
  // The heartbeat checks every 200 ms (a test setting; the session keeps its own).
  gev::ChannelParameters p{};
  p.ccHeartbeat = 200;
  p.ccTimeout = 100;
  p.ccRetry = 1;
  p.scTimeoutTrans = 200;
  p.scPckResend = 1000;
  p.scTimeoutImg = 1000;
  ASSERT_EQ(TesselState().api.GEVSetChannelParameter(1, &p), 0u);

  cam->SetSilent(true);
  os::DeviceChangeMessage m{};
  ASSERT_TRUE(NextBroadcast(watch.get(), 10000, &m));
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_EQ(m.lParam, 0);
  uint32_t generation = 0;
  EXPECT_EQ(Get_Generation_Count(h, &generation), 0u);
  // The generation rises at the loss and again at the return, 1 to 2 to 3, so a caller that
  // remembers the count notices even an interruption that is already over.
  EXPECT_EQ(generation, 2u);
  EXPECT_EQ(Raw32(kConnectionOk), 0);
  EXPECT_EQ(Raw32(kConnectionError), 1);
  uint32_t pending = 0;
  EXPECT_EQ(Get_Pending_Buffer(h, &pending), kErrDeviceNotAvailable);  // not available meanwhile

  cam->SetSilent(false);
  ASSERT_TRUE(NextBroadcast(watch.get(), 10000, &m));
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_EQ(Get_Generation_Count(h, &generation), 0u);
  EXPECT_EQ(generation, 3u);
  EXPECT_EQ(Raw32(kConnectionOk), 1);
  EXPECT_TRUE(Logged("callback_func: CONNECTION TIMEOUT - WM_DEVICECHANGE sent!"));
  EXPECT_TRUE(Logged("callback_func: RECONNECTION succeeded - WM_DEVICECHANGE sent!"));
  // No third message may be left: one loss and one return give exactly two broadcasts.
  EXPECT_FALSE(os::ReadDeviceChange(watch.get(), &m));

  uint64_t t0 = os::GetTickCount64();
  ASSERT_EQ(Close_Cam(&h), 0u);
  // The limit lies a little below the 2 seconds because the tick count advances in coarse steps.
  // The wait is due although the connection is back: the error mark outlasts the reconnection.
  EXPECT_GE(os::GetTickCount64() - t0, 1900u);
  EXPECT_TRUE(Logged("CloseCam: bConnectionErrOccured TRUE: Wait 2 sec!"));
  // The next successful open starts afresh: its close does not wait.
  h = Open();
  ASSERT_NE(h, nullptr);
  // The open has cleared the error mark; otherwise the close below would wait again.
  EXPECT_EQ(Raw32(kConnectionError), 0);
  const size_t waits = TimesLogged(kCloseWaits);
  ASSERT_EQ(Close_Cam(&h), 0u);
  EXPECT_EQ(TimesLogged(kCloseWaits), waits);
}

// The first three values go into the call, the last three are what the camera must have received.
// The line word count is derived from the mode and the width, so it is never passed in.
struct ModeCase {
  uint16_t mode, txWidth, txHeight;
  uint16_t lineWords, sentTxWidth, sentTxHeight;
};

TEST_F(SessionTest, SetImageTransferModeSendsTheLineWordCount) {
  Start(Config(sim::CameraKind::Gen2Usb3), std::string(kLogging) + Section(1024));
  CameraHandle h = Open();
  ASSERT_NE(h, nullptr);
  const ModeCase cases[] = {
      {1, 1000, 40, 500, 1000, 40},  // half, even
      {1, 1004, 40, 502, 1004, 40},  // half 502 is even
      {1, 1002, 40, 502, 1002, 40},  // half 501 is odd: plus 1
      {5, 1002, 40, 502, 1002, 40},
      {3, 1002, 40, 1504, 1002, 40},  // the count plus its even half
      {0, 0, 0, 64, 64, 40},          // standard: zeros become the image size
  };
  // The cases share one open session, so each mode is set over the one before it.
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " tx " << c.txWidth);
    ImageTransferMode m{};
    m.wMode = c.mode;
    m.wImageWidth = 64;
    m.wImageHeight = 40;
    m.wTxWidth = c.txWidth;
    m.wTxHeight = c.txHeight;
    // The parameters 1 to 8 arrive as words 6 to 13 of the telegram; checking the first and the
    // last shows a shift by a word.
    for (int i = 0; i < 8; ++i) m.wParam[i] = static_cast<uint16_t>(i + 1);
    EXPECT_EQ(Set_Image_Transfer_Mode(h, &m, sizeof m), 0u);
    const sim::TelegramState t = cam->Telegrams();
    EXPECT_EQ(t.transferMode[0], c.mode);
    EXPECT_EQ(t.transferMode[3], c.sentTxWidth);
    EXPECT_EQ(t.transferMode[4], c.sentTxHeight);
    EXPECT_EQ(t.transferMode[5], c.lineWords);
    EXPECT_EQ(t.transferMode[6], 1);
    EXPECT_EQ(t.transferMode[13], 8);
    ImageTransferMode back{};
    EXPECT_EQ(Get_Image_Transfer_Mode(h, &back, sizeof back), 0u);
    EXPECT_EQ(back.wMode, c.mode);
    // Reading back gives the width that was sent, not the one asked for: in the standard mode 64
    // instead of 0.
    EXPECT_EQ(back.wTxWidth, c.sentTxWidth);
  }
  EXPECT_EQ(Close_Cam(&h), 0u);
}

}  // namespace
}  // namespace gige2test
