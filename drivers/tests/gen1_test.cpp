// The Gen1 stand-in with a first-generation camera behind a veth link: the
// registration with its events and frames, images streamed to the user
// stream port, lost packets brought back by PACKETRESEND, and its faults.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "os/file.h"
#include "os/gen1_driver_records.h"
#include "os/module.h"
#include "os/net.h"
#include "os/time.h"
#include "sim/camera_net.h"
#include "sim/gvcp.h"
#include "sim/pattern.h"
#include "sim/telegram.h"
#include "support.h"

namespace {

namespace rec = os::gen1_driver;
using drivers::Control;
using drivers::Fault;
using drivers::FaultMode;
using drivers::StandIn;

constexpr uint16_t kStreamPort = 9499;
// Two bytes per pixel, 614400 bytes in all.
constexpr uint32_t kWidth = 640, kHeight = 480, kImageSize = kWidth * kHeight * 2;
constexpr uint32_t kEventWaitMs = 10000;  // bounds a wait for an event that must come

class Gen1Driver : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(net.AddAdapter("10.10.1.1"), 0) << net.Error();
    // A failed ASSERT in a helper leaves just the helper; this wrapper makes SetUp stop as well,
    // before cam is used.
    ASSERT_NO_FATAL_FAILURE(AddCamera(10, &cam));
    // The records carry addresses in host order, the simulated camera in network order.
    cameraIp = os::NetToHost32(cam->CurrentIp());

    ASSERT_TRUE(drivers::Install(StandIn::Gen1));
    drv = std::make_unique<Control>(StandIn::Gen1);
    ASSERT_TRUE(drv->Loaded());
    h = os::CreateFile("\\\\.\\OLKGigEDrv", os::kMaximumAllowed,
                       os::kFileShareRead | os::kFileShareWrite | os::kFileShareDelete, os::kOpenExisting, 0);
    ASSERT_NE(h, 0u) << os::GetLastError();
    const uint32_t port = kStreamPort;
    ASSERT_TRUE(Ioctl(rec::kIoctlSetStreamPort, &port, 4).ok);
    for (uint32_t s = 0; s < rec::kEventSlots; ++s) {
      // The max-speed event alone is manual-reset. A successful wait uses up the signal of the
      // others, so a second check of the same event tells whether it was raised again.
      events[s] = os::CreateEvent(s == rec::kSlotMaxSpeed, false, nullptr);
      ASSERT_NE(events[s], 0u);
    }
    telegrams = os::UdpSocket();
    // Port 0 lets the system choose a free port; the camera's answers come back to this socket.
    ASSERT_TRUE(os::Bind(telegrams, net.HostAddress(0), 0));
  }
  // Runs even when SetUp stopped half-way, hence the checks. The driver file is closed before the
  // events that its registration refers to.
  void TearDown() override {
    if (h) os::CloseHandle(h);
    for (os::Handle e : events)
      if (e) os::CloseHandle(e);
    if (telegrams != os::kInvalidSocket) os::CloseSocket(telegrams);
  }

  // A camera at 10.10.1.octet streaming to the adapter's stream port.
  void AddCamera(uint8_t octet, sim::CameraControl** added) {
    sim::CameraConfig c;
    c.kind = sim::CameraKind::Gen1;
    c.versionMajor = 1;  // 16-bit block ids
    c.versionMinor = 2;
    c.extendedIds = 0;
    c.ip = os::AddressFromString(("10.10.1." + std::to_string(octet)).c_str());
    // The last byte of the hardware address follows the octet, so that two cameras differ in both
    // addresses.
    c.mac[5] = octet;
    c.width = kWidth;
    c.height = kHeight;
    // This local hides the member of the same name, which is set just when the caller passes its
    // address.
    sim::CameraControl* cam = net.AddCamera(0, c);
    ASSERT_NE(cam, nullptr) << net.Error();
    // Address and packet size are in place before the port is written, since a port other than 0
    // opens the stream channel.
    ASSERT_EQ(cam->WriteRegister(sim::reg::kScda0, os::NetToHost32(net.HostAddress(0))), 0);
    ASSERT_EQ(cam->WriteRegister(sim::reg::kScps0, 1500), 0);
    ASSERT_EQ(cam->WriteRegister(sim::reg::kScp0, kStreamPort), 0);
    *added = cam;
  }
  drvtest::Result Ioctl(uint32_t code, const void* in, uint32_t inSize, void* out = nullptr, uint32_t outSize = 0) {
    return drvtest::Ioctl(h, code, in, inSize, out, outSize);
  }
  // Describes the fixture's first camera; for another one the caller has to replace cameraIp and
  // cameraMac.
  rec::RegistrationRecord Registration(uint32_t frames, uint32_t size) {
    rec::RegistrationRecord r{};
    r.cameraIp = cameraIp;
    r.adapterIp = os::NetToHost32(net.HostAddress(0));
    r.framesCount = frames;
    r.maxImgSize = size;
    r.halfImageTimeoutMs = 1000;
    std::memcpy(r.cameraMac, cam->Config().mac, 6);
    const uint8_t adapterMac[6] = {2, 0, 0, 0, 0, 1};
    std::memcpy(r.adapterMac, adapterMac, 6);
    // The record carries the addresses of the slots, not the handles. Register fills the slots
    // before it sends the record, and they must stay in place while the registration lasts.
    for (uint32_t s = 0; s < rec::kEventSlots; ++s) r.eventSlots[s] = reinterpret_cast<uintptr_t>(&slots[s]);
    r.maxSpeedPercent = 20;
    return r;
  }
  // Returns the result unchecked, because some cases expect the refusal.
  drvtest::Result Register(const rec::RegistrationRecord& r, rec::RegistrationAnswer* answer) {
    for (uint32_t s = 0; s < rec::kEventSlots; ++s) slots[s] = events[s];
    *answer = rec::RegistrationAnswer{};
    return Ioctl(rec::kIoctlInitDevice, &r, sizeof r, answer, sizeof *answer);
  }
  // For cases that need a working registration: a refusal ends the helper before the frame
  // addresses are read.
  void RegisterCamera(uint32_t frames = 2) {
    rec::RegistrationAnswer a;
    drvtest::Result res = Register(Registration(frames, kImageSize), &a);
    ASSERT_TRUE(res.ok) << res.error;
    ASSERT_EQ(res.bytes, sizeof a);
    for (uint32_t i = 0; i < frames; ++i) frame[i] = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(a.frames[i]));
    // Registration raises every event; without the reset a later wait would take that signal for
    // an image.
    for (os::Handle e : events) os::ResetEvent(e);
  }
  // A telegram to the camera's telegram port, its check byte added; returns
  // once the camera answered it (false: no answer or an error answer).
  bool Telegram(std::vector<uint8_t> t, sim::CameraControl* to = nullptr) {
    // The check byte is part of the length but not of its own sum, so room for it is made first,
    // then the length is written, then the sum is taken. The image request 15 06 00 00 becomes
    // five bytes with length 5 and code 0x0615.
    t.push_back(0);
    sim::wire::PutLe16(&t[2], static_cast<uint16_t>(t.size()));
    t.back() = sim::tel::CheckByte(t.data(), t.size() - 1);
    const uint16_t code = sim::wire::GetLe16(t.data());
    if (os::SendTo(telegrams, t.data(), t.size(), (to ? to : cam)->CurrentIp(), sim::tel::kPort) !=
        static_cast<int>(t.size()))
      return false;
    return Await(sim::tel::DoneCode(code));
  }
  // Waits for the camera's message of the code; false for an error answer
  // or none in time.
  bool Await(uint16_t code) {
    const uint64_t end = os::GetTickCount64() + kEventWaitMs;
    uint8_t answer[64];
    while (os::GetTickCount64() < end) {
      // Waits in short slices, so that the end time is looked at again even when nothing arrives.
      if (os::SelectRead(telegrams, 100000) <= 0) continue;
      const int n = os::ReceiveFrom(telegrams, answer, sizeof answer, nullptr, nullptr);
      if (n < 2) continue;
      const uint16_t got = sim::wire::GetLe16(answer);
      // Messages with other codes are read and dropped, so a case must wait for them in the order
      // the camera sends them.
      if (got == code) return true;
      // The error bits are cleared from the awaited code before the matching error code is formed.
      if (got == sim::tel::ErrorCode(code & ~sim::tel::kErrorBits)) return false;
    }
    return false;
  }
  // IMAGE_REQUEST: one image to the stream port. Returns once the camera
  // reported the transfer done, so that it takes the next request.
  void RequestImage(sim::CameraControl* from = nullptr) {
    // Two messages follow one request: the answer to the telegram, then the report that the
    // transfer is done.
    ASSERT_TRUE(Telegram({0x15, 0x06, 0, 0}, from));
    ASSERT_TRUE(Await(sim::tel::kTransferDone)) << "no transfer-done message";
  }
  // Goes from the test straight to the camera's GVCP port, not through the driver; the repeated
  // packets then reach the stream port like the first ones.
  void Resend(uint16_t block, uint32_t first, uint32_t last) {
    namespace gvcp = sim::gvcp;
    gvcp::CommandHeader c{};
    gvcp::PacketResendPayload p{};
    c.key = gvcp::kKey;
    c.command.set(gvcp::kPacketResendCmd);
    // The length field covers the payload without the header.
    c.length.set(sizeof p);
    // Counted up before use, so the first request has id 1; GVCP does not allow 0.
    c.reqId.set(++resendId);
    p.streamChannel.set(0);
    p.blockId.set(block);
    p.firstPacketId.set(first);
    p.lastPacketId.set(last);
    uint8_t packet[sizeof c + sizeof p];
    sim::wire::Store(packet, c);
    sim::wire::Store(packet + sizeof c, p);
    ASSERT_EQ(os::SendTo(telegrams, packet, sizeof packet, cam->CurrentIp(), gvcp::kPort), int{sizeof packet});
  }
  // With the default of 0 this looks without waiting. A success resets the event, except for the
  // max-speed one.
  bool Signalled(rec::EventSlot s, uint32_t waitMs = 0) {
    return os::WaitForSingleObject(events[s], waitMs) == os::kWaitObject0;
  }
  rec::ImageInfoRecord Info() {
    rec::ImageInfoRecord info{};
    EXPECT_TRUE(Ioctl(rec::kIoctlGetImageInfo, &cameraIp, 4, &info, sizeof info).ok);
    return info;
  }
  rec::LostSummary Summary() {
    const rec::LostRequest q{cameraIp, rec::kLostSelectSummary};
    rec::LostSummary s{};
    EXPECT_TRUE(Ioctl(rec::kIoctlLostPackets, &q, sizeof q, &s, sizeof s).ok);
    return s;
  }
  std::vector<uint8_t> Map(uint32_t size) {
    const rec::LostRequest q{cameraIp, rec::kLostSelectMap};
    // 0xEE is neither of the two map values, so a byte the driver left unwritten would stand out.
    std::vector<uint8_t> map(size, 0xEE);
    drvtest::Result r = Ioctl(rec::kIoctlLostPackets, &q, sizeof q, map.data(), size);
    EXPECT_TRUE(r.ok);
    map.resize(r.bytes);
    return map;
  }
  bool Pop(uint32_t infoId) {
    const rec::PopRecord p{cameraIp, infoId};
    return Ioctl(rec::kIoctlPopImage, &p, sizeof p).ok;
  }
  // The image described by info holds the camera's pattern of its block.
  static void ExpectPattern(const rec::ImageInfoRecord& info) {
    const auto* data = reinterpret_cast<const uint8_t*>(info.data);
    EXPECT_EQ(sim::CheckPattern(info.blockId, data, info.imageSize), info.imageSize);
  }

  // Declared before net, which refers to it: members are initialised in this order.
  std::unique_ptr<sim::CameraNet> owner = sim::OpenCameraNet();
  sim::CameraNet& net = *owner;
  sim::CameraControl* cam = nullptr;
  uint32_t cameraIp = 0;
  std::unique_ptr<Control> drv;
  os::Handle h = 0;
  os::Handle events[rec::kEventSlots] = {};
  uint64_t slots[rec::kEventSlots] = {};  // the record's event-handle fields
  const uint8_t* frame[rec::kMaxFrames] = {};
  os::Socket telegrams = os::kInvalidSocket;
  uint16_t resendId = 0;
};

TEST_F(Gen1Driver, RegistrationRaisesEveryEventAndGivesTheFrames) {
  rec::RegistrationAnswer a;
  drvtest::Result res = Register(Registration(2, kImageSize), &a);
  ASSERT_TRUE(res.ok) << res.error;
  EXPECT_EQ(res.bytes, 24u);
  EXPECT_NE(a.frames[0], 0u);
  // Two frames were asked for, so the third of the three 8-byte fields stays 0.
  EXPECT_NE(a.frames[1], 0u);
  EXPECT_EQ(a.frames[2], 0u);
  for (uint32_t s = 0; s < rec::kEventSlots; ++s) {
    EXPECT_TRUE(Signalled(static_cast<rec::EventSlot>(s))) << s;
    // Needed for the max-speed event, which a wait does not reset; the loop below then shows that
    // nothing raised an event again.
    os::ResetEvent(events[s]);
  }
  for (uint32_t s = 0; s < rec::kEventSlots; ++s) EXPECT_FALSE(Signalled(static_cast<rec::EventSlot>(s))) << s;
  // Once given up, the camera is unknown to every per-camera request.
  ASSERT_TRUE(Ioctl(rec::kIoctlExitDevice, &cameraIp, 4).ok);
  // The second time there is no registration left to give up.
  EXPECT_FALSE(Ioctl(rec::kIoctlExitDevice, &cameraIp, 4).ok);
  rec::ImageInfoRecord info{};
  EXPECT_FALSE(Ioctl(rec::kIoctlGetImageInfo, &cameraIp, 4, &info, sizeof info).ok);
}

TEST_F(Gen1Driver, PresentOnlyWhileInstalled) {
  // The fixture's own handle is still open; the uninstall succeeds all the same and new opens
  // fail.
  ASSERT_TRUE(drivers::Uninstall(StandIn::Gen1));
  EXPECT_EQ(os::CreateFile("\\\\.\\OLKGigEDrv", os::kMaximumAllowed, os::kFileShareRead, os::kOpenExisting, 0), 0u);
  EXPECT_EQ(os::GetLastError(), os::kErrorFileNotFound);
}

TEST_F(Gen1Driver, RefusesRegistrationsOutsideItsLimits) {
  struct Case {
    uint32_t frames, size;
    bool zeroSlot, ok;
  };
  // Allowed are one to three frames, sizes from 1 to kMaxImageSize and no zero slot address. The
  // sizes at the limit and one past it pin the upper bound.
  const Case cases[] = {
      {3, 1000, false, true},  {4, 1000, false, false},         {0, 1000, false, false},
      {1, 0, false, false},    {1, rec::kMaxImageSize, false, true}, {1, rec::kMaxImageSize + 1, false, false},
      {1, 1000, true, false},
  };
  // Nothing is given up in between, so the second accepted registration comes while the camera is
  // registered already and must still pass.
  for (const Case& c : cases) {
    rec::RegistrationRecord r = Registration(c.frames, c.size);
    if (c.zeroSlot) r.eventSlots[rec::kSlotLost] = 0;
    rec::RegistrationAnswer a;
    EXPECT_EQ(Register(r, &a).ok, c.ok) << c.frames << " frames of " << c.size;
  }
}

TEST_F(Gen1Driver, WholeImageCompletesIntoAFrame) {
  RegisterCamera();
  RequestImage();
  // Once this event has come the earlier ones are up too, so the checks below need no wait.
  ASSERT_TRUE(Signalled(rec::kSlotComplete, kEventWaitMs));
  EXPECT_TRUE(Signalled(rec::kSlotNew));
  EXPECT_TRUE(Signalled(rec::kSlotMaxSpeed));
  EXPECT_FALSE(Signalled(rec::kSlotLost));
  const rec::ImageInfoRecord info = Info();
  EXPECT_EQ(info.blockId, 1u);
  EXPECT_EQ(info.imageSize, kImageSize);
  EXPECT_EQ(info.width, kWidth);
  EXPECT_EQ(info.height, kHeight);
  // The first image goes into the first of the frames named at registration.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(info.data), frame[0]);
  ExpectPattern(info);
  uint16_t block = 0;
  ASSERT_TRUE(Ioctl(rec::kIoctlGetCurBlockId, &cameraIp, 4, &block, 2).ok);
  EXPECT_EQ(block, 1);
  EXPECT_TRUE(Pop(info.infoId));
  // The id was used up by the first call; a frame cannot be given back twice.
  EXPECT_FALSE(Pop(info.infoId));
}

TEST_F(Gen1Driver, LostPacketsAreReportedAndResendsCompleteTheImage) {
  RegisterCamera();
  // The third value is the packet id to drop. Each fault hits once, so the repeated packet gets
  // through later.
  for (uint32_t id : {11u, 12u, 20u}) drv->AddFault({drivers::kFaultGen1DropPacket, FaultMode::Fail, id});
  RequestImage();
  ASSERT_TRUE(Signalled(rec::kSlotLost, kEventWaitMs));
  EXPECT_FALSE(Signalled(rec::kSlotComplete));
  const rec::LostSummary s = Summary();
  // The summary gives the span from the first to the last gap: ids 11 to 20, of which three are
  // missing.
  EXPECT_EQ(s.firstId, 11u);
  EXPECT_EQ(s.lastId, 20u);
  EXPECT_EQ(s.missing, 3u);
  EXPECT_EQ(s.blockId, 1);
  // One byte per packet id from 11 on, 0 for missing and 1 for received: 11 and 12 are missing, 13
  // to 19 are there, 20 is missing.
  EXPECT_EQ(Map(10), (std::vector<uint8_t>{0, 0, 1, 1, 1, 1, 1, 1, 1, 0}));
  EXPECT_EQ(Map(4).size(), 4u);  // bounded by the caller's buffer
  // One request covers one run of ids, so the two gaps need two.
  Resend(1, 11, 12);
  Resend(1, 20, 20);
  ASSERT_TRUE(Signalled(rec::kSlotComplete, kEventWaitMs));
  const rec::ImageInfoRecord info = Info();
  EXPECT_EQ(info.blockId, 1u);
  ExpectPattern(info);
}

// A second file, as another process's stand-in, registers a second camera
// and binds the shared stream port last: each file still completes the
// images of its own camera, and only those.
TEST_F(Gen1Driver, EachFileGetsOnlyItsOwnCamerasImages) {
  RegisterCamera();
  sim::CameraControl* other = nullptr;
  ASSERT_NO_FATAL_FAILURE(AddCamera(11, &other));
  const os::Handle h2 = drvtest::Open(StandIn::Gen1);
  ASSERT_NE(h2, 0u) << os::GetLastError();
  const uint32_t port = kStreamPort;
  EXPECT_TRUE(drvtest::Ioctl(h2, rec::kIoctlSetStreamPort, &port, 4, nullptr, 0).ok);
  rec::RegistrationRecord r = Registration(2, kImageSize);
  // Registration filled in the first camera, so its address and hardware address are replaced
  // here.
  r.cameraIp = os::NetToHost32(other->CurrentIp());
  std::memcpy(r.cameraMac, other->Config().mac, 6);
  os::Handle events2[rec::kEventSlots] = {};
  uint64_t slots2[rec::kEventSlots] = {};
  for (uint32_t s = 0; s < rec::kEventSlots; ++s) {
    events2[s] = os::CreateEvent(s == rec::kSlotMaxSpeed, false, nullptr);
    slots2[s] = events2[s];
    r.eventSlots[s] = reinterpret_cast<uintptr_t>(&slots2[s]);
  }
  rec::RegistrationAnswer a{};
  EXPECT_TRUE(drvtest::Ioctl(h2, rec::kIoctlInitDevice, &r, sizeof r, &a, sizeof a).ok);
  // Clears the signal from the registration, so that the wait below stands for an image.
  os::ResetEvent(events2[rec::kSlotComplete]);
  RequestImage(other);
  RequestImage();
  // EXPECT and not ASSERT, so that after a failure the second file and its events are still closed
  // below.
  EXPECT_TRUE(Signalled(rec::kSlotComplete, kEventWaitMs)) << "the first file lost its camera's image";
  EXPECT_EQ(Info().blockId, 1u);
  EXPECT_EQ(os::WaitForSingleObject(events2[rec::kSlotComplete], kEventWaitMs), os::kWaitObject0);
  rec::ImageInfoRecord info{};
  EXPECT_TRUE(drvtest::Ioctl(h2, rec::kIoctlGetImageInfo, &r.cameraIp, 4, &info, sizeof info).ok);
  // Block ids count per camera, so both files see block 1.
  EXPECT_EQ(info.blockId, 1u);
  ExpectPattern(info);
  // Closed before its events and before the local slots go out of scope, as the registration
  // refers to both.
  os::CloseHandle(h2);
  for (os::Handle e : events2) os::CloseHandle(e);
}

TEST_F(Gen1Driver, FramesGoRoundRobinAndAGivenBackFrameStaysReadable) {
  RegisterCamera(2);
  RequestImage();
  ASSERT_TRUE(Signalled(rec::kSlotComplete, kEventWaitMs));
  const rec::ImageInfoRecord first = Info();
  ASSERT_TRUE(Pop(first.infoId));
  RequestImage();
  ASSERT_TRUE(Signalled(rec::kSlotComplete, kEventWaitMs));
  const rec::ImageInfoRecord second = Info();
  EXPECT_EQ(second.blockId, 2u);
  // Frame 0 is free again, yet the next image goes to frame 1; that is why the first image can
  // still be read.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(second.data), frame[1]);
  ExpectPattern(first);  // given back, not yet written again
  ExpectPattern(second);
}

TEST_F(Gen1Driver, AnImageWithEveryFrameHeldFailsAtTheDriver) {
  // With a single frame that is not given back, the second image finds no place.
  RegisterCamera(1);
  RequestImage();
  ASSERT_TRUE(Signalled(rec::kSlotComplete, kEventWaitMs));
  RequestImage();
  ASSERT_TRUE(Signalled(rec::kSlotFailedDrv, kEventWaitMs));
  EXPECT_EQ(Info().blockId, 1u);  // the held image is untouched
  ExpectPattern(Info());
}

TEST_F(Gen1Driver, StreamFaults) {
  RegisterCamera();
  // A lost leader fails the image at the driver.
  drv->AddFault({drivers::kFaultGen1DropLeader, FaultMode::Fail, 0});
  RequestImage();
  ASSERT_TRUE(Signalled(rec::kSlotFailedDrv, kEventWaitMs));
  // No leader, no start of an image: the event for a new one stays down.
  EXPECT_FALSE(Signalled(rec::kSlotNew));
  // A false alarm: the whole image reported lost, its map shows nothing missing.
  drv->AddFault({drivers::kFaultGen1FalseAlarm, FaultMode::Fail, 7});
  RequestImage();
  ASSERT_TRUE(Signalled(rec::kSlotLost, kEventWaitMs));
  const rec::LostSummary s = Summary();
  // The fault's value 7 comes back as both ends of the reported gap.
  EXPECT_EQ(s.firstId, 7u);
  EXPECT_EQ(s.lastId, 7u);
  EXPECT_EQ(s.missing, 1u);
  // The map contradicts the summary: packet 7 is marked as received, although one packet is
  // reported missing.
  EXPECT_EQ(Map(1), std::vector<uint8_t>{1});
  const rec::ImageInfoRecord info = Info();
  // The failed image before it used up block 1.
  EXPECT_EQ(info.blockId, 2u);
  ExpectPattern(info);
  // There are two frames, and two more images follow.
  ASSERT_TRUE(Pop(info.infoId));
  // Without its trailer the image neither completes nor is reported lost.
  drv->AddFault({drivers::kFaultGen1DropTrailer, FaultMode::Fail, 0});
  RequestImage();
  ASSERT_TRUE(Signalled(rec::kSlotNew, kEventWaitMs));
  // The next image completes alone: the one before it never did, nor was
  // it reported lost (its packets came before the next one's).
  RequestImage();
  ASSERT_TRUE(Signalled(rec::kSlotComplete, kEventWaitMs));
  EXPECT_EQ(Info().blockId, 4u);
  EXPECT_FALSE(Signalled(rec::kSlotLost));
}

TEST_F(Gen1Driver, RequestFaultsAndTheTrace) {
  uint32_t opens = 0;
  drvtest::Result r = Ioctl(rec::kIoctlGetNumOpens, nullptr, 0, &opens, 4);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.bytes, 4u);
  EXPECT_EQ(opens, 1u);
  // In this mode the third value is the byte count the answer reports, here 2 instead of 4.
  drv->AddFault({rec::kIoctlGetNumOpens, FaultMode::Size, 2});
  EXPECT_EQ(Ioctl(rec::kIoctlGetNumOpens, nullptr, 0, &opens, 4).bytes, 2u);
  drv->AddFault({rec::kIoctlGetNumOpens, FaultMode::Fail, os::kErrorGenFailure});
  r = Ioctl(rec::kIoctlGetNumOpens, nullptr, 0, &opens, 4);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, os::kErrorGenFailure);
  // Even with error 0 the open must fail, so just the handle is checked.
  drv->AddFault({drivers::kFaultOpen, FaultMode::Fail, 0});
  EXPECT_EQ(os::CreateFile("\\\\.\\OLKGigEDrv", os::kMaximumAllowed, os::kFileShareRead, os::kOpenExisting, 0), 0u);

  // The trace grows while its mask is set; a length of 0 empties it.
  rec::ProtoSetRecord set{};
  set.mask = 0x10020077;
  set.length = 0xFFFFFFFFu;
  ASSERT_TRUE(Ioctl(rec::kIoctlSetProto, &set, sizeof set, &set, sizeof set).ok);
  // A request made while the mask is set, so that the trace has an entry to look for.
  ASSERT_TRUE(Ioctl(rec::kIoctlGetNumOpens, nullptr, 0, &opens, 4).ok);
  std::vector<uint8_t> state(rec::kProtoRecordSize, 0);
  r = Ioctl(rec::kIoctlGetProto, state.data(), 8, state.data(), static_cast<uint32_t>(state.size()));
  ASSERT_TRUE(r.ok);
  rec::ProtoState ps;
  std::memcpy(&ps, state.data(), sizeof ps);
  EXPECT_EQ(ps.mask, 0x10020077u);
  ASSERT_GT(ps.length, 0u);
  // The answer is the 8-byte state followed by the trace text, whose length the state gives.
  EXPECT_EQ(r.bytes, 8 + ps.length);
  // The string is built with that length, so it does not depend on a terminator; the text must
  // hold the request's code in hex.
  EXPECT_NE(std::string(reinterpret_cast<const char*>(state.data() + 8), ps.length).find("0x222060"), std::string::npos);
  set.mask = 0;
  set.length = 0;
  ASSERT_TRUE(Ioctl(rec::kIoctlSetProto, &set, sizeof set).ok);
  // The output has room for the state alone. Length 0 also shows that, with the mask cleared, this
  // request added no entry itself.
  ASSERT_TRUE(Ioctl(rec::kIoctlGetProto, state.data(), 8, &ps, sizeof ps).ok);
  EXPECT_EQ(ps.length, 0u);
  EXPECT_EQ(ps.mask, 0u);
}

// The camera's image geometry follows its transfer mode (line length by
// transfer height) or, in the standard mode, its region of interest; both
// image telegrams stream to the port SET_GIGE_STREAMPORT gave.
struct GeometryCase {
  const char* name;
  bool segmentRead;       // READ_IMAGES_FROM_SEGMENT, else IMAGE_REQUEST
  uint16_t roiW, roiH;    // region of interest
  uint16_t mode[6];       // mode, image width and height, transfer width and height, line length
  uint32_t width, height; // the image the driver receives
};

// Found by GoogleTest when it prints a parameter, so that failures show the name and not the raw
// bytes.
void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.name; }

// Gen1Driver already derives from Test, so the parameter comes in through the interface;
// TestWithParam would add a second Test base.
class Gen1Geometry : public Gen1Driver, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(Gen1Geometry, ImageFollowsTransferModeOrRoi) {
  const GeometryCase& c = GetParam();
  ASSERT_EQ(cam->WriteRegister(sim::reg::kWidth, c.roiW), 0);
  ASSERT_EQ(cam->WriteRegister(sim::reg::kHeight, c.roiH), 0);
  // Clears the port AddCamera wrote, so that images can reach the driver just through the port set
  // by telegram below.
  ASSERT_EQ(cam->WriteRegister(sim::reg::kScp0, 0), 0);
  std::vector<uint8_t> mode = {sim::tel::kSetImageTransferMode & 0xFF, sim::tel::kSetImageTransferMode >> 8, 0, 0};
  mode.resize(32, 0);
  // The six values fill bytes 4 to 15, low byte first; the rest of the telegram stays 0.
  for (int i = 0; i < 6; ++i) sim::wire::PutLe16(&mode[4 + 2 * i], c.mode[i]);
  ASSERT_TRUE(Telegram(mode));
  ASSERT_TRUE(Telegram({sim::tel::kSetStreamPort & 0xFF, sim::tel::kSetStreamPort >> 8, 0, 0, kStreamPort & 0xFF,
                        kStreamPort >> 8}));
  // The registered maximum of 614400 bytes covers the largest image of the cases, 640 by 240 at
  // 307200 bytes.
  RegisterCamera();
  if (c.segmentRead) {
    cam->SetRecordedImages(1, 3);
    std::vector<uint8_t> read = {sim::tel::kReadImagesFromSegment & 0xFF, sim::tel::kReadImagesFromSegment >> 8, 0, 0};
    // Four bytes of head, two for the segment and four each for the first and last image make 14;
    // Telegram adds the check byte.
    read.resize(14, 0);
    sim::wire::PutLe16(&read[4], 1);  // segment 1, image 2..2
    sim::wire::PutLe32(&read[6], 2);
    sim::wire::PutLe32(&read[10], 2);
    ASSERT_TRUE(Telegram(read));
    ASSERT_TRUE(Await(sim::tel::kTransferDone)) << "no transfer-done message";
  } else {
    RequestImage();
  }
  ASSERT_TRUE(Signalled(rec::kSlotComplete, kEventWaitMs));
  const rec::ImageInfoRecord info = Info();
  EXPECT_EQ(info.width, c.width);
  EXPECT_EQ(info.height, c.height);
  EXPECT_EQ(info.imageSize, c.width * c.height * 2);
  ExpectPattern(info);
}

// In mode 0 the region of 320 by 200 wins over the 640 by 480 in the telegram. In the other modes
// the region is ignored: line length 640 by transfer height 240, and line length 960 by transfer
// height 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, Gen1Geometry,
    ::testing::Values(GeometryCase{"RoiByImageRequest", false, 320, 200, {0, 640, 480, 640, 480, 640}, 320, 200},
                      GeometryCase{"RoiBySegmentRead", true, 320, 200, {0, 640, 480, 640, 480, 640}, 320, 200},
                      GeometryCase{"ScaledModeByImageRequest", false, 640, 480, {1, 640, 480, 1280, 240, 640}, 640, 240},
                      GeometryCase{"CutModeBySegmentRead", true, 640, 480, {3, 640, 480, 640, 100, 960}, 960, 100}),
    [](const ::testing::TestParamInfo<GeometryCase>& i) { return std::string(i.param.name); });

// The driver file that Install writes carries the version the test chose,
// as the platform's version reader sees it; Uninstall takes it away.
TEST(Gen1DriverFile, CarriesTheChosenVersion) {
  const std::string file = os::NativePath(drivers::DriverFile().c_str());
  ASSERT_FALSE(file.empty());
  // The second install comes without an uninstall between them, so it must replace the version
  // already there.
  for (const char* version : {"9.9.9.9", "1.0.0.7"}) {
    ASSERT_TRUE(drivers::Install(StandIn::Gen1, version)) << version;
    os::ModuleVersion v{};
    ASSERT_TRUE(os::GetFileVersion(file.c_str(), &v)) << version;
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", v.major, v.minor, v.build, v.revision);
    EXPECT_EQ(std::string(text), version);
    std::string product;
    ASSERT_TRUE(os::GetProductVersionText(file.c_str(), &product));
    EXPECT_EQ(product, version);
  }
  for (const char* bad : {"9.9.9", "9.9.9.9.9", "9.9.9.x", "70000.0.0.0", "10.10.10.10"})
    EXPECT_FALSE(drivers::Install(StandIn::Gen1, bad)) << bad;
  ASSERT_TRUE(drivers::Uninstall(StandIn::Gen1));
  EXPECT_FALSE(os::FileExists(file.c_str()));
}

}  // namespace
