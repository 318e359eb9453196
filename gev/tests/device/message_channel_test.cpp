// The table's message channel against cameras behind a veth adapter: events
// delivered to the callback of the camera's own process, what is dropped,
// and the thread's life with the cameras opened with access.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "os/wire.h"
#include "support/camera_fixture.h"
#include "support/net_fixture.h"

namespace {

using gevtest::Ip;
using gevtest::LogSink;
using gevtest::NetTest;
using gevtest::WaitUntil;

// One event as the callback saw it, with its own copy of the payload, so the checks don't depend
// on the library's buffer. hasData keeps a null data pointer apart from a payload of length 0.
struct Delivered {
  uint8_t camera;
  uint16_t eventId, streamChannel;
  uint64_t blockId, timestamp;
  bool hasData;
  std::vector<uint8_t> data;
};
std::mutex g_lock;
std::vector<Delivered> g_delivered;  // guarded by g_lock

// Registered as a plain function pointer with no context argument, so what it collects must live
// in globals. The lock is needed because events arrive while the test's own thread is reading the
// list.
uint8_t Collect(uint8_t camera, const gev::MessageChannelEvent* e) {
  std::lock_guard<std::mutex> g(g_lock);
  Delivered d{camera, e->eventId, e->streamChannel, e->blockId, e->timestamp, e->data != nullptr, {}};
  if (e->data) d.data.assign(e->data, e->data + e->dataLength);
  g_delivered.push_back(d);
  return 0;
}
// Returns a copy made under the lock, so a caller can walk through it while further events come
// in.
std::vector<Delivered> DeliveredEvents() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_delivered;
}

// The collected events are globals that outlive a test, so SetUp empties them. Without that, the
// exact counts below would include events of the test before.
struct MessageChannelTest : NetTest {
  void SetUp() override {
    NetTest::SetUp();
    std::lock_guard<std::mutex> g(g_lock);
    g_delivered.clear();
  }
  // A camera at 10.10.1.<last> behind adapter 0, opened in slot `slot` with
  // its events going to Collect.
  sim::CameraControl* OpenWithEvents(uint8_t slot, int last, bool maker = true) {
    // The last address byte also serves as AddCamera's third argument. A null result means that
    // there is no camera; a failed open or callback is recorded as a test failure, but the camera
    // is still returned.
    const std::string ip = "10.10.1." + std::to_string(last);
    sim::CameraControl* cam = AddCamera(0, ip.c_str(), static_cast<uint8_t>(last));
    if (!cam) return nullptr;
    EXPECT_EQ(Open(slot, 0, ip.c_str(), 1, maker), 0u);
    EXPECT_EQ(GEVSetMessageChannelCallback(slot, &Collect), 0u);
    return cam;
  }
  // A socket on the camera side of adapter 0 at address ip (it gets that
  // address when it has none).
  std::unique_ptr<sim::CameraSideSocket> CameraSideSocket(const char* ip) {
    std::unique_ptr<sim::CameraSideSocket> s = net.OpenCameraSideSocket(0, Ip(ip), 0);
    // A failure here doesn't stop the test, so the caller has to check for null before sending.
    EXPECT_TRUE(s) << net.Error();
    return s;
  }
};

// Builds an 8-byte header in big-endian order, followed by a body with the event id at offset 10.
// The length field and the real size are separate arguments so that they can disagree: an honest
// 24-byte datagram has length 24 - 8 = 16, while 40 claims more than was sent.
std::vector<uint8_t> EventDatagram(uint8_t key, uint8_t flags, uint16_t command, uint16_t length, uint16_t id,
                                   size_t bytes) {
  // At least 12 bytes, so that writing the event id at offset 10 stays in range even when 6 bytes
  // are asked for; the resize at the end cuts it down.
  std::vector<uint8_t> d(std::max<size_t>(bytes, 12), 0);
  d[0] = key;
  d[1] = flags;
  os::wire::PutBe16(&d[2], command);
  os::wire::PutBe16(&d[4], length);
  os::wire::PutBe16(&d[6], id);
  os::wire::PutBe16(&d[10], 0x9ABC);  // event id
  d.resize(bytes);  // a datagram cut short keeps only its first bytes
  return d;
}

// Acknowledges that arrive at s, each within 300 ms of the last: their ids.
std::vector<uint16_t> AcksAt(sim::CameraSideSocket& s) {
  std::vector<uint16_t> ids;
  std::vector<uint8_t> d;
  // Ends at the first 300 ms without a datagram, so calling it on a quiet socket costs that long
  // and gives an empty list. Only header-sized datagrams with the acknowledge command 0x00C1 are
  // counted.
  while (s.Receive(300, &d))
    if (d.size() == 8 && os::wire::GetBe16(&d[2]) == 0x00C1) ids.push_back(os::wire::GetBe16(&d[6]));
  return ids;
}

TEST_F(MessageChannelTest, EventsReachTheCallbackWithTheirIdsAndData) {
  sim::CameraControl* cam = OpenWithEvents(1, 20);
  ASSERT_NE(cam, nullptr);
  EXPECT_TRUE(LogSink::Has(1, "[INFO] - Open message channel port."));
  // The port the library wrote into the camera is taken from the camera itself, then compared with
  // the one in the log.
  const uint16_t port = static_cast<uint16_t>(cam->ReadRegister(sim::reg::kMcp));
  ASSERT_NE(port, 0);
  EXPECT_TRUE(LogSink::Has(1, "[INFO] - Message channel port: " + std::to_string(port)));
  EXPECT_EQ(cam->ReadRegister(sim::reg::kMcda), gevtest::HostIp(kAdapter0));

  sim::EventSpec data;
  data.eventId = 0x9001;
  data.streamChannel = 0;
  data.blockId = 0x0000001234567890ull;
  data.timestamp = 0x1122334455667788ull;
  for (uint8_t i = 0; i < 16; ++i) data.data.push_back(static_cast<uint8_t>(0xA0 + i));
  data.withData = true;
  data.extendedIds = true;  // length field 24 + 16 = 40
  ASSERT_TRUE(cam->SendEvent(data)) << "acknowledged";
  sim::EventSpec plain;
  plain.eventId = 0x9002;
  plain.streamChannel = 1;
  plain.blockId = 0x4321;
  plain.timestamp = 77;
  // With no acknowledge asked for, the proof that this event arrived is the wait for two
  // deliveries below.
  plain.ackRequired = false;
  ASSERT_TRUE(cam->SendEvent(plain));
  ASSERT_TRUE(WaitUntil([] { return DeliveredEvents().size() == 2; }, 20000));
  // The checks by index rely on delivery in the order of arrival.
  const auto got = DeliveredEvents();
  EXPECT_EQ(got[0].camera, 1);
  EXPECT_EQ(got[0].eventId, 0x9001);
  EXPECT_EQ(got[0].blockId, 0x0000001234567890ull);
  EXPECT_EQ(got[0].timestamp, 0x1122334455667788ull);
  ASSERT_TRUE(got[0].hasData);
  EXPECT_EQ(got[0].data, data.data);
  EXPECT_EQ(got[1].eventId, 0x9002);
  EXPECT_EQ(got[1].streamChannel, 1);
  EXPECT_EQ(got[1].blockId, 0x4321u);
  EXPECT_EQ(got[1].timestamp, 77u);
  EXPECT_FALSE(got[1].hasData) << "an EVENT has no data";
  EXPECT_TRUE(got[1].data.empty());

  // Without a callback an event is acknowledged and not delivered.
  ASSERT_EQ(GEVSetMessageChannelCallback(1, nullptr), 0u);
  EXPECT_TRUE(cam->SendEvent(data));
  // A missing delivery can't be waited for, so the callback gets 200 ms in which it could still
  // run, and then the count must be unchanged.
  os::Sleep(200);
  EXPECT_EQ(DeliveredEvents().size(), 2u);
}

// Each datagram carries its own id, 1 to 6 for those to be dropped and 7 for the good one, so the
// ids acknowledged tell exactly which got through.
TEST_F(MessageChannelTest, WhatIsNoEventOfAnOpenCameraIsDroppedAndTheChannelGoesOn) {
  sim::CameraControl* cam = OpenWithEvents(1, 20);
  ASSERT_NE(cam, nullptr);
  const uint16_t port = static_cast<uint16_t>(cam->ReadRegister(sim::reg::kMcp));
  // A second socket at the open camera's address: what it sends passes the check on the sender, so
  // a drop must come from the datagram's contents.
  std::unique_ptr<sim::CameraSideSocket> fromCamera = CameraSideSocket("10.10.1.20");
  std::unique_ptr<sim::CameraSideSocket> stranger = CameraSideSocket("10.10.1.99");
  ASSERT_TRUE(fromCamera && stranger);
  auto send = [&](std::unique_ptr<sim::CameraSideSocket>& s, const std::vector<uint8_t>& d) {
    ASSERT_TRUE(s->SendTo(d, Ip(kAdapter0), port));
  };
  send(fromCamera, EventDatagram(0x41, 0x01, 0x00C0, 16, 1, 24));  // wrong key
  send(fromCamera, EventDatagram(0x42, 0x01, 0x0080, 16, 2, 24));  // no event command
  send(fromCamera, EventDatagram(0x42, 0x01, 0x00C0, 40, 3, 24));  // length beyond what arrived
  send(fromCamera, EventDatagram(0x42, 0x11, 0x00C2, 16, 4, 24));  // shorter than an extended event
  send(fromCamera, EventDatagram(0x42, 0x01, 0x00C0, 16, 5, 6));   // shorter than a header
  // Identical to the good datagram below except for its id, so the sender's address alone decides.
  send(stranger, EventDatagram(0x42, 0x01, 0x00C0, 16, 6, 24));    // no open camera there
  EXPECT_TRUE(AcksAt(*stranger).empty());
  send(fromCamera, EventDatagram(0x42, 0x01, 0x00C0, 16, 7, 24));  // an event at last
  // One comparison covers both sides: 7 was acknowledged, and none of 1 to 5 were.
  EXPECT_EQ(AcksAt(*fromCamera), std::vector<uint16_t>{7}) << "to the sender's address and port";
  ASSERT_TRUE(WaitUntil([] { return DeliveredEvents().size() == 1; }, 20000));
  EXPECT_EQ(DeliveredEvents()[0].eventId, 0x9ABC);
  EXPECT_FALSE(LogSink::HasPrefix(1, "[INFO] - ThreadMessageChannel")) << "the thread still runs";
  sim::EventSpec ev;
  // An event from the simulated camera itself, after the malformed ones, shows that the thread's
  // loop survived them.
  EXPECT_TRUE(cam->SendEvent(ev));
}

// Two processes share one device table and so one message socket, which belongs to this process.
// The helper opens slot 2 on the second camera, and that camera's events therefore arrive here,
// where the helper's callback can't be called.
TEST_F(MessageChannelTest, EventsOfAnotherProcesssCameraAreNotDeliveredHere) {
  sim::CameraControl* mine = OpenWithEvents(1, 20);
  sim::CameraControl* theirs = AddCamera(0, "10.10.1.30", 0x30);
  ASSERT_TRUE(mine && theirs);
  // The process id keeps the event names of test runs at the same time apart.
  const std::string prefix = "gevtest.events." + std::to_string(os::GetCurrentProcessId());
  const std::string readyName = prefix + ".ready", releaseName = prefix + ".release";
  const os::UniqueHandle ready(os::CreateEvent(true, false, readyName.c_str()));
  const os::UniqueHandle release(os::CreateEvent(true, false, releaseName.c_str()));
  const os::UniqueHandle helper =
      gevtest::StartHelper({"events", "2", "10.10.1.30", kAdapter0, readyName, releaseName});
  ASSERT_TRUE(helper);
  // The helper must have its camera open before the registers are compared and events are sent.
  ASSERT_EQ(os::WaitForSingleObject(ready.get(), 10000), os::kWaitObject0);
  // The helper's camera sends to this process's message socket, as the
  // table has one: here it is not delivered, nor acknowledged.
  EXPECT_EQ(theirs->ReadRegister(sim::reg::kMcp), mine->ReadRegister(sim::reg::kMcp));
  sim::EventSpec ev;
  ev.withData = true;
  ev.extendedIds = true;
  ev.data = {1, 2, 3, 4};
  // The foreign event is sent first. When this process's own event has been delivered, the thread
  // has had its chance at the other one; the sleep below leaves room for a late delivery.
  EXPECT_FALSE(theirs->SendEvent(ev));
  EXPECT_TRUE(mine->SendEvent(ev));
  ASSERT_TRUE(WaitUntil([] { return !DeliveredEvents().empty(); }, 20000));
  os::Sleep(200);
  const auto got = DeliveredEvents();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].camera, 1);
  EXPECT_EQ(got[0].data, ev.data);
  // The helper holds its camera open until this is set; without it the wait for its end would run
  // out.
  os::SetEvent(release.get());
  ASSERT_EQ(os::WaitForSingleObject(helper.get(), 10000), os::kWaitObject0);
  // Starts at a value other than 0, so a failed query isn't taken for a clean exit.
  uint32_t code = 0xFFFF;
  os::GetExitCodeProcess(helper.get(), &code);
  EXPECT_EQ(code, 0u) << "the helper's callback got nothing either";
}

// The message thread and its socket are shared by the slots opened with access, so their life is
// tied to the last such slot and not to the one whose open created them.
TEST_F(MessageChannelTest, TheLastCloseWithAccessEndsTheThreadAnEarlierOneDoesNot) {
  struct Case {
    bool maker;
  } cases[] = {{true}, {false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.maker);
    LogSink::Clear();
    // The second pass takes other addresses because the cameras of the first are still there.
    sim::CameraControl* a = OpenWithEvents(1, k.maker ? 20 : 40, k.maker);
    sim::CameraControl* b = OpenWithEvents(2, k.maker ? 21 : 41, k.maker);
    ASSERT_TRUE(a && b);
    const uint16_t port = static_cast<uint16_t>(a->ReadRegister(sim::reg::kMcp));
    EXPECT_EQ(b->ReadRegister(sim::reg::kMcp), port) << "one port for the table";
    EXPECT_FALSE(LogSink::Has(2, "[INFO] - Open message channel port.")) << "the second open only programs";

    ASSERT_EQ(k.maker ? GEVClose_OLK(1) : GEVClose(1), 0u);
    sim::EventSpec ev;
    EXPECT_TRUE(b->SendEvent(ev)) << "still running";
    const uint64_t start = os::GetTickCount64();
    ASSERT_EQ(k.maker ? GEVClose_OLK(2) : GEVClose(2), 0u);
    EXPECT_LT(os::GetTickCount64() - start, 10000u) << "the thread ends without its full wait";
    EXPECT_TRUE(LogSink::Has(2, "[INFO] - ThreadMessageChannel (2): Killed !!!!!!!!!!!!!!!!!!!!!!!"));
    if (!k.maker) {
      EXPECT_TRUE(LogSink::Has(2, "[INFO] - Close ThreadMessageChannel: 0x0"));
    }
    gev::SharedDeviceTable* table = Table();
    if (table) {
      // The next pass opens from this state: the handle, socket and port have to be empty for the
      // open to make new ones.
      EXPECT_EQ(table->messageThread, os::kNoHandle);
      EXPECT_EQ(table->messageSocket, 0u);
      EXPECT_EQ(table->messagePort, 0);
      EXPECT_EQ(table->messageThreadStop, 1u);
    }
    // The port is closed: nothing takes the event.
    b->WriteRegister(sim::reg::kMcp, port);
    // The old port was put back into the camera just before, so the event really goes to the
    // closed port. No acknowledge comes, and SendEvent reports failure.
    EXPECT_FALSE(b->SendEvent(ev));
  }
}

}  // namespace
