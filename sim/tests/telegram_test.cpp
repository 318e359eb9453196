// The camera's command-telegram port, observed with a raw socket: every row
// of its command table, the checks it makes, the faults it can be given, and
// the images that telegrams ask for.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "gvcp_client.h"
#include "gvsp_receiver.h"
#include "os/time.h"
#include "sim/bootstrap.h"
#include "sim/camera.h"
#include "sim/gvsp.h"
#include "sim/pattern.h"
#include "telegram_client.h"

using simtest::Block;
using simtest::Cat;
using simtest::Collect;
using simtest::Ip;
using simtest::Le16;
using simtest::Le32;
using simtest::Receiver;
using simtest::TelegramClient;
using simtest::TelegramReply;
using Bytes = std::vector<uint8_t>;

namespace {

// Has to agree with the 64 by 40 image of two bytes per pixel that Start configures; a
// transfer-done message reports this number for one image.
constexpr uint32_t kImageBytes = 64 * 40 * 2;

// An IP-configuration descriptor as the SDK builds it.
Bytes Descriptor(Bytes ip, Bytes mask, Bytes gateway, uint32_t guardWord = 0x4F4C4B47,
                 const char* guardText = "OLKGIGECONF") {
  // The parts add up to 64 bytes: 10 of heading, 12 of addresses, 4 of guard word, 4 zeros, 12 of
  // text, 21 zeros and the check byte. The guard word goes in with its highest byte first.
  Bytes d = {'I', 'P', 'I', 'N', 'F', 0, 0, 64, 0, 1};
  d = Cat({d, ip, mask, gateway,
           {static_cast<uint8_t>(guardWord >> 24), static_cast<uint8_t>(guardWord >> 16),
            static_cast<uint8_t>(guardWord >> 8), static_cast<uint8_t>(guardWord)},
           Bytes(4, 0)});
  // At most 11 characters are copied into the 12 bytes, so a zero always ends the text.
  Bytes text(12, 0);
  for (size_t i = 0; guardText[i] && i < 11; ++i) text[i] = static_cast<uint8_t>(guardText[i]);
  d = Cat({d, text, Bytes(21, 0)});
  uint8_t sum = 0;
  for (uint8_t b : d) sum = static_cast<uint8_t>(sum + b);
  // The check byte is twice the sum of the 63 bytes before it, cut to 8 bits: a sum of 0x90 gives
  // 0x20. This differs from the check byte of the telegram around it, which is the plain sum.
  d.push_back(static_cast<uint8_t>(2 * sum));
  return d;
}

bool StartsWith(const Bytes& b, const Bytes& prefix) {
  // The length is compared first, since std::equal would otherwise read past the end of a short
  // answer. An empty prefix matches anything, which is how a row says that it expects no
  // particular parameters.
  return b.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), b.begin());
}

// Three sockets watch one camera: tc for telegrams, gvcp for registers and rx for the image
// stream. Tests compare what one of them set with what another sees.
struct TelegramFixture : ::testing::Test {
  // A USB 2.0 kind camera that knows every command of the table.
  static sim::CameraConfig Usb2() {
    sim::CameraConfig cfg;
    cfg.kind = sim::CameraKind::Gen2Usb2;
    cfg.manufacturerInfo = "olk.raven";
    return cfg;
  }
  void Start(sim::CameraConfig cfg) {
    if (cfg.ip == 0) cfg.ip = Ip("127.0.0.9");
    cfg.width = 64;
    cfg.height = 40;
    cfg.frameRate = 100;
    // Short, so that tests can wait for a reboot. The fixed pause in the test of the IP
    // configuration relies on this value.
    cfg.telegram.rebootMs = 200;
    cam = std::make_unique<sim::Camera>(cfg);
    std::string err;
    ASSERT_TRUE(cam->Start(&err)) << err;
    tc.SetTarget(cfg.ip);
    gvcp.SetTarget(cfg.ip);
  }
  // A done answer for code of the given size, framed, from camera:1111.
  void ExpectDone(const TelegramReply& r, uint16_t code, size_t size) {
    ASSERT_TRUE(r.received) << std::hex << code;
    EXPECT_EQ(r.fromIp, simtest::SourceSeen(cam->CurrentIp()));
    EXPECT_EQ(r.fromPort, 1111);
    // An answer repeats the code with bit 0x80 set, so 0x0110 is answered by 0x0190. The size is
    // checked twice, in the size word and in the length of the datagram, which rules out a second
    // telegram in the same datagram.
    EXPECT_EQ(r.code(), code | 0x80) << std::hex << r.code();
    EXPECT_EQ(r.size(), size);
    EXPECT_EQ(r.bytes.size(), size);
    EXPECT_TRUE(r.CheckOk());
  }
  void ExpectError(const TelegramReply& r, uint16_t code, uint32_t error) {
    ASSERT_TRUE(r.received) << std::hex << code;
    EXPECT_EQ(r.fromPort, 1111);
    // A refusal sets 0x40 as well, so 0x0110 comes back as 0x01D0. Its 9 bytes are code and size,
    // the 32-bit error at offset 4 and the check byte.
    EXPECT_EQ(r.code(), code | 0xC0) << std::hex << r.code();
    EXPECT_EQ(r.size(), 9);
    EXPECT_EQ(r.bytes.size(), 9u);
    EXPECT_EQ(r.U32(4), error) << std::hex << r.U32(4);
    EXPECT_TRUE(r.CheckOk());
  }
  void Set(uint16_t code, const Bytes& params, size_t answerSize = 5) {
    ExpectDone(tc.Exchange(code, params), code, answerSize);
  }
  // The camera is silent while it reboots and answers again after it. The
  // polls go from a socket of their own, so that an answer coming after its
  // poll gave up reaches no later exchange; the silence is read from the
  // camera's log: no answer between its reboot and its return.
  void ExpectReboot() {
    TelegramClient poll{Ip("127.0.0.1")};
    poll.SetTarget(cam->CurrentIp());
    TelegramReply r;
    // Up to 300 polls of 100 ms allow 30 seconds for the return; the loop ends with the first
    // answer.
    for (int i = 0; i < 300 && !r.received; ++i) r = poll.Exchange(0x0110, {}, 100);
    ExpectDone(r, 0x0110, 23);
    // The two flags mark the stretch of the log between the notes "reboot" and "rebooted". Entries
    // before or after it are skipped, because answers are allowed there.
    bool rebooting = false, back = false;
    for (const sim::LogEntry& e : cam->Log().Snapshot()) {
      if (e.kind == sim::LogKind::Note && e.note == "reboot") rebooting = true;
      if (e.kind == sim::LogKind::Note && e.note == "rebooted" && rebooting) back = true;
      if (!rebooting || back) continue;
      EXPECT_FALSE(e.kind == sim::LogKind::TelegramAnswer && e.command == 0x0190) << "answered while rebooting";
    }
    EXPECT_TRUE(back);
    // The log is emptied so that a later call does not find the notes of this reboot. With them,
    // it would take the camera for back before the next reboot had begun.
    cam->Log().Clear();
  }
  // A USB 3.0 kind camera with control and its stream destination set.
  void StartUsb3Streaming() {
    sim::CameraConfig cfg;
    cfg.manufacturerInfo = "olk.raven";
    Start(cfg);
    // A failed ASSERT leaves this helper but not the test that called it, which is why the callers
    // wrap it in ASSERT_NO_FATAL_FAILURE. Control has to precede the two destination registers.
    ASSERT_EQ(gvcp.WriteReg(sim::reg::kCcp, sim::reg::kCcpControl), 0);
    ASSERT_EQ(gvcp.WriteReg(sim::reg::kScda0, 0x7F000001), 0);
    ASSERT_EQ(gvcp.WriteReg(sim::reg::kScp0, rx.port()), 0);
  }
  std::unique_ptr<sim::Camera> cam;
  TelegramClient tc{Ip("127.0.0.1")};
  simtest::GvcpClient gvcp{Ip("127.0.0.1")};
  Receiver rx;
};

// The rows run in order on one camera, and later rows build on earlier ones: an image can be
// requested because a stream port was set, a trigger is forced first in auto mode and then in
// trigger mode, and the reboots come last because they reset settings. A new row has to be placed
// with that in mind.
TEST_F(TelegramFixture, EveryRowAnswersFramedAndGettersReturnWhatWasSet) {
  Start(Usb2());
  // Gives segment 2 the five images that the row on its image count expects and the row that reads
  // from the segment sends.
  cam->SetRecordedImages(2, 5);
  // A row is checked in a fixed order: the answer, then the getter, then the transfer-done
  // message, then state. The answer parameters are compared as a prefix, so a long answer can be
  // checked by its first fields; those of the getter must match in full, and their length gives
  // the expected size.
  struct Case {
    const char* what;
    uint16_t code;
    Bytes params;
    size_t answerSize;
    Bytes answer;          // expected leading answer parameters
    uint16_t getCode = 0;  // then the getter of what was set
    Bytes getParams = {};
    Bytes got = {};
    std::function<void()> state = {};
    bool transferDone = false;
  };
  // Answer sizes follow from the parameters plus 5 bytes of frame: one word and five double words
  // are 22 bytes, hence 27, and the 14 words of txMode are 28 bytes, hence 33.
  const Bytes exParams = Cat({Le16(1), Le32(10), Le32(1), Le32(2), Le32(3), Le32(4)});
  const Bytes txMode = Cat({Le16(1), Le16(100), Le16(50), Le16(100), Le16(53), Le16(50), Le16(1), Le16(2), Le16(3),
                            Le16(4), Le16(5), Le16(6), Le16(7), Le16(8)});
  // The address is the one the camera already has. It becomes the current address at the next
  // reboot, so another one here would leave tc calling the old address after the reboot rows.
  const Bytes ip = Descriptor({127, 0, 0, 9}, {255, 255, 255, 0}, {192, 168, 144, 1});
  // Some expected values come from the setup: 100 Hz gives a period of 10000000 ns, and a payload
  // of 1024 bytes is stored as a packet size of 1072, with 48 bytes of headers. The short
  // access-time form must leave the control port of the long form, 50123, as it was.
  const Case cases[] = {
      {"camera type", 0x0110, {}, 23, Cat({Le16(0x1340), Le16(0), Le32(4711), Le32(0x00010000), Le32(0x00010203), Le16(4)})},
      {"description", 0x0111, {}, 153, Cat({Le16(0x5000), Le16(0), Le16(4096), Le16(4096), Le16(0), Le16(0), Le16(16)})},
      {"double image", 0x0A11, {}, 7, Le16(0)},
      {"metadata", 0x0E15, {}, 15, Cat({Le16(0), Le32(0), Le16(0), Le16(0)})},
      {"coc runtime at 100 Hz", 0x1012, {}, 13, Cat({Le32(0), Le32(10000000)})},
      {"segment settings", 0x0115, Le16(2), 23,
       Cat({Le16(2), Le16(64), Le16(40), Le16(1), Le16(1), Le16(1), Le16(1), Le16(64), Le16(40)})},
      {"images in segment", 0x0215, Le16(2), 15, Cat({Le16(2), Le32(5), Le32(1000)})},
      {"active segment", 0x0613, Le16(2), 7, Le16(2), 0x0513, {}, Le16(2)},
      {"recording on", 0x0614, Le16(1), 7, Le16(1), 0x0514, {}, Le16(1)},
      {"recording off", 0x0614, Le16(0), 7, Le16(0), 0x0514, {}, Le16(0)},
      {"access time, long form", 0x091F, Cat({Le16(10000), Le16(50123)}), 5, {}, 0x151F, {}, Le16(10000),
       [&] { EXPECT_EQ(cam->Telegrams().controlPort, 50123); }},
      {"access time, short form", 0x091F, Le16(0), 5, {}, 0x151F, {}, Le16(0),
       [&] { EXPECT_EQ(cam->Telegrams().controlPort, 50123); }},
      {"stream port", 0x0C1F, Le16(rx.port()), 5, {}, 0x161F, {}, Le16(rx.port()),
       [&] { EXPECT_EQ(cam->ReadRegister(sim::reg::kScda0), 0x7F000001u); }},  // the requester's address
      {"payload size", 0x0D1F, Le16(1024), 5, {}, 0x171F, {}, Le16(1024),
       [&] { EXPECT_EQ(cam->ReadRegister(sim::reg::kScps0) & 0xFFFF, 1024u + 48); }},
      {"packet delay", 0x0E1F, Le32(4000), 5, {}, 0x181F, {}, Le32(4000)},
      {"burst mode", 0x131F, {1}, 5, {}, 0x1A1F, {}, {1}},
      {"command timeout", 0x251F, Le32(2000), 5, {}, 0, {}, {},
       [&] { EXPECT_EQ(cam->Telegrams().commandTimeoutMs, 2000u); }},
      {"request image", 0x0615, {}, 5, {}, 0, {}, {}, {}, true},
      {"read image from segment", 0x0515, Cat({Le16(2), Le32(1), Le32(1)}), 15, Cat({Le16(2), Le32(1), Le32(1)}), 0, {},
       {}, {}, true},
      {"cancel image transfer", 0x0715, Le16(0), 7, Le16(0)},
      {"pixel type", 0x0F1F, Le32(0x01080001), 5, {}, 0x191F, {}, Le32(0x01080001)},
      {"force trigger in auto mode", 0x0512, {}, 7, Le16(0)},
      {"trigger mode", 0x0412, Le16(1), 7, Le16(1), 0x0312, {}, Le16(1)},
      {"force trigger", 0x0512, {}, 7, Le16(1), 0, {}, {}, [&] { EXPECT_EQ(cam->Telegrams().forcedTriggers, 1u); }},
      {"acquire mode", 0x0814, Le16(2), 7, Le16(2), 0x0714, {}, Le16(2)},
      {"acquire mode ex", 0x1714, exParams, 27, exParams, 0x1614, {}, exParams},
      {"transfer mode at power-up", 0x1216, {}, 33, Cat({Le16(0), Le16(64), Le16(40), Le16(64), Le16(40), Le16(64)})},
      {"transfer mode", 0x1316, txMode, 33, txMode, 0x1216, {}, txMode},
      {"camera link configuration at power-up", 0x3416, {}, 12, Cat({Le32(40000000), {0, 0, 0}})},
      {"camera link configuration", 0x3516, Cat({Le32(40000000), {4, 1, 0}}), 12, Cat({Le32(40000000), {4, 1, 0}}),
       0x3416, {}, Cat({Le32(40000000), {4, 1, 0}})},
      {"ip configuration", 0x1F1F, ip, 5, {}, 0x221F, {}, ip,
       [&] { EXPECT_EQ(cam->ReadRegister(sim::reg::kPersistentIp), 0x7F000009u); }},
      {"reboot", 0x1704, {}, 5, {}, 0, {}, {},
       [&] {
         // Waiting for the return comes first, because the counter and the settings are looked at
         // as they are after the reboot.
         ExpectReboot();
         EXPECT_EQ(cam->Telegrams().reboots, 1u);
         // An earlier row set the trigger mode to 1, so 0 shows that the reboot reset it.
         EXPECT_EQ(cam->Telegrams().triggerMode, 0);  // power-up settings
       }},
      {"reboot ex", 0x1804, Le16(0), 5, {}, 0, {}, {}, [&] {
         ExpectReboot();
         // Both reboot telegrams count on the same camera, so the second brings the counter to 2.
         EXPECT_EQ(cam->Telegrams().reboots, 2u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TelegramReply r = tc.Exchange(c.code, c.params);
    ExpectDone(r, c.code, c.answerSize);
    EXPECT_TRUE(StartsWith(r.Params(), c.answer));
    // A getter code of 0 means the row has none.
    if (c.getCode) {
      TelegramReply g = tc.Exchange(c.getCode, c.getParams);
      ExpectDone(g, c.getCode, c.got.size() + 5);
      EXPECT_EQ(g.Params(), c.got);
    }
    if (c.transferDone) {
      // The message may have come before the answer and been set aside by Exchange; WaitDone finds
      // it either way. Taking it here keeps it from being counted for the next row that expects
      // one.
      TelegramReply d = tc.WaitDone();
      ASSERT_TRUE(d.received);
      EXPECT_EQ(d.U32(4), kImageBytes);
    }
    // Runs last, since for the reboot rows it waits until the camera has gone and come back, and
    // the telegram must have been acknowledged before that.
    if (c.state) c.state();
  }
}

TEST_F(TelegramFixture, RequestsAreCheckedAsACameraChecksThem) {
  Start(Usb2());
  // The right check byte of this telegram is 0x16, and one more makes it wrong while code and size
  // stay valid.
  Bytes badCheck = simtest::Frame(0x0110, {});
  ++badCheck.back();
  // The last byte is the correct sum of the four before it, 0x10 + 0x01 + 0x06 + 0x00 = 0x17, so
  // the size word is the one thing that does not fit.
  Bytes longWord = {0x10, 0x01, 0x06, 0x00, 0x17};  // size word 6, five bytes sent
  // The telegrams are held as finished bytes, because the first two could not be made by Frame.
  // The rows on missing images rely on a fresh camera, with nothing recorded in segment 1 and no
  // stream port set.
  struct Case {
    const char* what;
    Bytes telegram;
    uint16_t code;
    uint32_t error;
  } cases[] = {
      {"check byte", badCheck, 0x0110, 0x80001002},
      {"size word against the datagram", longWord, 0x0110, 0x80001084},
      {"size against the command", simtest::Frame(0x0110, Le16(0)), 0x0110, 0x80001084},
      {"unknown code", simtest::Frame(0x0017, {}), 0x0017, 0x80001020},
      {"segment 5", simtest::Frame(0x0115, Le16(5)), 0x0115, 0x8000101D},
      {"recording state 2", simtest::Frame(0x0614, Le16(2)), 0x0614, 0x80001016},
      {"pixel type", simtest::Frame(0x0F1F, Le32(0x12345678)), 0x0F1F, 0x80001016},
      {"payload size", simtest::Frame(0x0D1F, Le16(20000)), 0x0D1F, 0x80001016},
      {"image not recorded", simtest::Frame(0x0515, Cat({Le16(1), Le32(1), Le32(1)})), 0x0515, 0x8000101F},
      {"image without stream port", simtest::Frame(0x0615, {}), 0x0615, 0x8000101F},
      {"ip descriptor not genuine",
       simtest::Frame(0x1F1F, Descriptor({10, 0, 0, 5}, {255, 255, 255, 0}, {0, 0, 0, 0}, 0x12345678)), 0x1F1F,
       0x80001005},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectError(tc.ExchangeRaw(c.telegram), c.code, c.error);
  }
  // Nothing a camera could answer in: no answer.
  EXPECT_FALSE(tc.ExchangeRaw({0x10, 0x01, 0x05}, 200).received);
  EXPECT_EQ(cam->Log().Count([](const sim::LogEntry& e) { return e.kind == sim::LogKind::TelegramSuppressed; }), 1u);
  EXPECT_EQ(cam->ReadRegister(sim::reg::kPixelFormat), sim::reg::kMono16);  // refused values are not stored
}

TEST_F(TelegramFixture, KindsAndModelsKnowTheirCommands) {
  sim::CameraConfig usb3;  // "GigE Gen2 / USB 3.0" streams through its features
  usb3.manufacturerInfo = "olk.raven";
  Start(usb3);
  // The parameters are ones a camera of the other kind would take, so the refusal as an unknown
  // code is due to the kind of camera and not to the values.
  const std::pair<uint16_t, Bytes> streamTelegrams[] = {
      {0x0C1F, Le16(1)}, {0x161F, {}}, {0x0D1F, Le16(1024)}, {0x0F1F, Le32(sim::reg::kMono16)}, {0x131F, {0}}};
  for (const auto& [code, params] : streamTelegrams) ExpectError(tc.Exchange(code, params), code, 0x80001020);
  // The access-time telegram is known to both kinds, with the 9-byte form here.
  ExpectDone(tc.Exchange(0x091F, Cat({Le16(10000), Le16(1)})), 0x091F, 5);
  ExpectDone(tc.Exchange(0x251F, Le32(1000)), 0x251F, 5);
  // The first camera goes before the second is built on the same address.
  cam.reset();
  Start(sim::CameraConfig{});  // the "olk.raven CS" has no command-timeout telegram
  ExpectError(tc.Exchange(0x251F, Le32(1000)), 0x251F, 0x80001020);
}

TEST_F(TelegramFixture, EachFaultIsInjectedAndObserved) {
  Start(Usb2());
  struct Arrival {
    TelegramReply r;
    uint64_t ms;  // after sending
  };
  // Sends one telegram and collects whatever comes back within 500 ms.
  auto ask = [&](uint16_t code, const Bytes& params) {
    std::vector<Arrival> got;
    uint64_t t0 = os::GetTickCount64();
    EXPECT_TRUE(tc.Send(code, params));
    for (TelegramReply r = tc.Receive(500); r.received; r = tc.Receive(500))
      got.push_back({r, os::GetTickCount64() - t0});
    return got;
  };
  using F = sim::TelegramFault;
  // In a rule, the value after the code can limit it to one telegram size, as 9 does for the long
  // access time. The next lets matching telegrams pass first, as 1 does in the last row, and the
  // sixth is a delay in milliseconds. The last is the number the fault works with, such as an
  // error code, a byte count or a port.
  struct Case {
    const char* what;
    sim::TelegramRule rule;
    uint16_t code;
    Bytes params;
    std::function<void(const std::vector<Arrival>&)> check;
  };
  const Case cases[] = {
      {"error answer", {F::Error, 0x0110, 0, 0, 1, 0, 0x80001234}, 0x0110, {},
       [&](const std::vector<Arrival>& a) {
         ASSERT_EQ(a.size(), 1u);
         ExpectError(a[0].r, 0x0110, 0x80001234);
       }},
      {"no answer", {F::Drop, 0x0110}, 0x0110, {}, [&](const std::vector<Arrival>& a) { EXPECT_TRUE(a.empty()); }},
      {"late answer", {F::Delay, 0x0110, 0, 0, 1, 300}, 0x0110, {},
       [&](const std::vector<Arrival>& a) {
         ASSERT_EQ(a.size(), 1u);
         ExpectDone(a[0].r, 0x0110, 23);
         // Asks for 250 and not the full 300 ms, because the tick count moves in coarse steps.
         EXPECT_GE(a[0].ms, 250u);
       }},
      {"wrong port", {F::WrongPort, 0x0110}, 0x0110, {},
       [&](const std::vector<Arrival>& a) {
         ASSERT_EQ(a.size(), 1u);
         EXPECT_EQ(a[0].r.fromIp, simtest::SourceSeen(cam->CurrentIp()));
         // Address and code are right, so the port is the one sign that this answer did not come
         // from the telegram port.
         EXPECT_NE(a[0].r.fromPort, 1111);
         EXPECT_EQ(a[0].r.code(), 0x0190);
       }},
      {"bad check byte", {F::BadCheck, 0x0110}, 0x0110, {},
       [&](const std::vector<Arrival>& a) {
         ASSERT_EQ(a.size(), 1u);
         EXPECT_EQ(a[0].r.code(), 0x0190);
         EXPECT_FALSE(a[0].r.CheckOk());
       }},
      {"wrong code", {F::WrongCode, 0x0110}, 0x0110, {},
       [&](const std::vector<Arrival>& a) {
         ASSERT_EQ(a.size(), 1u);
         EXPECT_EQ(a[0].r.code(), 0x0290);
         // The check byte fits the altered code, so a client can notice this fault by the code
         // alone.
         EXPECT_TRUE(a[0].r.CheckOk());
       }},
      {"transfer-done alone before", {F::DoneBefore, 0x0110}, 0x0110, {},
       [&](const std::vector<Arrival>& a) {
         ASSERT_EQ(a.size(), 2u);
         EXPECT_TRUE(simtest::IsTransferDone(a[0].r));
         EXPECT_TRUE(a[0].r.CheckOk());
         // The rule names no byte count, and the message then reports one whole image; the next
         // row sets 1234 and gets that.
         EXPECT_EQ(a[0].r.U32(4), kImageBytes);
         ExpectDone(a[1].r, 0x0110, 23);
       }},
      {"transfer-done in front", {F::DoneInFront, 0x0110, 0, 0, 1, 0, 1234}, 0x0110, {},
       [&](const std::vector<Arrival>& a) {
         ASSERT_EQ(a.size(), 1u);
         // Both telegrams are in one datagram of 32 bytes. The first 9 and the last 23 are copied
         // into replies of their own, so that the size word and check byte of each can be tested
         // from offset 0.
         ASSERT_EQ(a[0].r.bytes.size(), 9u + 23);
         TelegramReply done, answer;
         done.bytes.assign(a[0].r.bytes.begin(), a[0].r.bytes.begin() + 9);
         answer.bytes.assign(a[0].r.bytes.begin() + 9, a[0].r.bytes.end());
         EXPECT_TRUE(simtest::IsTransferDone(done));
         EXPECT_EQ(done.U32(4), 1234u);
         EXPECT_TRUE(done.CheckOk());
         EXPECT_EQ(answer.code(), 0x0190);
         EXPECT_TRUE(answer.CheckOk());
       }},
      {"transfer-done behind", {F::DoneBehind, 0x0110}, 0x0110, {},
       [&](const std::vector<Arrival>& a) {
         ASSERT_EQ(a.size(), 1u);
         ASSERT_EQ(a[0].r.bytes.size(), 23u + 9);
         EXPECT_EQ(a[0].r.code(), 0x0190);
         // The size word covers the answer alone, so the check byte is found at offset 22 even
         // though 9 more bytes follow.
         EXPECT_EQ(a[0].r.size(), 23);
         EXPECT_TRUE(a[0].r.CheckOk());
         TelegramReply done;
         done.bytes.assign(a[0].r.bytes.begin() + 23, a[0].r.bytes.end());
         EXPECT_TRUE(simtest::IsTransferDone(done));
         EXPECT_TRUE(done.CheckOk());
       }},
      {"9-byte access time refused", {F::Error, 0x091F, 9, 0, 0, 0, 0x80001084}, 0x091F,
       Cat({Le16(10000), Le16(4000)}),
       [&](const std::vector<Arrival>& a) {
         ASSERT_EQ(a.size(), 1u);
         ExpectError(a[0].r, 0x091F, 0x80001084);
         // The rule is still in force here, because the faults are cleared after the check has
         // returned. That the short form passes therefore shows that the rule goes by size.
         ExpectDone(tc.Exchange(0x091F, Le16(10000)), 0x091F, 5);  // the 7-byte form passes
         EXPECT_EQ(cam->Telegrams().accessTimeMs, 10000);
       }},
      {"stream port mismatch", {F::StreamPort, 0x161F, 0, 0, 1, 0, 4242}, 0x161F, {},
       [&](const std::vector<Arrival>& a) {
         ASSERT_EQ(a.size(), 1u);
         EXPECT_EQ(a[0].r.U16(4), 4242);
         // The false port is not just in the answer: the camera's own register holds it too, so
         // both ways of asking agree.
         EXPECT_EQ(cam->ReadRegister(sim::reg::kScp0), 4242u);
       }},
      {"second telegram dropped", {F::Drop, 0x0110, 0, 1, 1}, 0x0110, {},
       [&](const std::vector<Arrival>& a) {
         ASSERT_EQ(a.size(), 1u);
         // The first telegram was sent before the check, so these two are the second and the
         // third. The rule lets one pass, drops one and is then used up.
         EXPECT_TRUE(ask(0x0110, {}).empty());
         EXPECT_EQ(ask(0x0110, {}).size(), 1u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cam->AddTelegramRule(c.rule);
    c.check(ask(c.code, c.params));
    // Needed between rows, as most rows use the same code and a rule left over would act on the
    // next one.
    cam->ClearFaults();
  }
}

// A USB 2.0 kind camera set up by telegrams, as the Gen2 library does.
struct ImageFixture : TelegramFixture {
  void SetUp() override {
    Start(Usb2());
    // Fixes the first block id at 77, so that the tests can name the ids that follow: 78, 79 and
    // so on.
    cam->SetNextBlockId(77);
    // This telegram also makes the sender's address the stream destination, so no register has to
    // be written and no control taken.
    Set(0x0C1F, Le16(rx.port()));
    Set(0x0D1F, Le16(1024));
    Set(0x0F1F, Le32(sim::reg::kMono16));
  }
  // Leaders seen, by block id, in arrival order.
  std::vector<uint64_t> Leaders(uint32_t quietMs = 300) {
    std::vector<uint64_t> ids;
    simtest::Packet p;
    while (rx.Next(&p, quietMs))
      if (p.format == sim::gvsp::kFormatLeader) ids.push_back(p.block);
    return ids;
  }
};

TEST_F(ImageFixture, RequestImageSendsOneBlockOfThePatternThenTransferDone) {
  ExpectDone(tc.Exchange(0x0615, {}), 0x0615, 5);
  std::map<uint64_t, Block> blocks;
  Collect(rx, &blocks);
  ASSERT_EQ(blocks.size(), 1u);
  const Block& b = blocks[77];
  EXPECT_TRUE(b.leader && b.trailer);
  EXPECT_EQ(b.sizeX, 64u);
  EXPECT_EQ(b.sizeY, 40u);
  EXPECT_EQ(b.pixelFormat, sim::reg::kMono16);
  // 5120 bytes at 1024 per packet, against four packets at the 1280 of the stream tests.
  ASSERT_EQ(b.payload.size(), 5u);  // 1024 payload bytes per packet, as PAYLOADSIZE set
  for (auto& [id, bytes] : b.payload) EXPECT_EQ(bytes.size(), 1024u) << id;
  std::vector<uint8_t> img = b.Image();
  ASSERT_EQ(img.size(), kImageBytes);
  EXPECT_EQ(sim::CheckPattern(77, img.data(), img.size()), img.size());
  // The message had time to arrive while the block was collected; it waits in the telegram socket,
  // which is separate from the stream's.
  TelegramReply done = tc.WaitDone();
  ASSERT_TRUE(done.received);
  EXPECT_EQ(done.fromPort, 1111);
  EXPECT_EQ(done.code(), 0x0797);
  EXPECT_TRUE(done.CheckOk());
  EXPECT_EQ(done.U32(4), kImageBytes);

  // The capture holds the whole sequence in order: telegram, answer, block,
  // transfer-done.
  std::vector<sim::LogKind> order;
  int64_t last = 0;
  for (const sim::LogEntry& e : cam->Log().Snapshot()) {
    if (e.kind != sim::LogKind::Telegram && e.kind != sim::LogKind::TelegramAnswer && e.kind != sim::LogKind::Block &&
        e.kind != sim::LogKind::TransferDone)
      continue;
    // The times are compared before entries of other codes are left out, so the telegrams sent by
    // SetUp are covered too.
    EXPECT_GE(e.timeUs, last);
    last = e.timeUs;
    // Drops the three setup telegrams and, in the next line, their answers. What is left belongs
    // to the image request, whose answer code is 0x0615 | 0x80 = 0x0695.
    if (e.kind == sim::LogKind::Telegram && e.command != 0x0615) continue;
    if (e.kind == sim::LogKind::TelegramAnswer && e.command != 0x0695) continue;
    order.push_back(e.kind);
  }
  EXPECT_EQ(order, (std::vector<sim::LogKind>{sim::LogKind::Telegram, sim::LogKind::TelegramAnswer,
                                              sim::LogKind::Block, sim::LogKind::TransferDone}));

  // Recorded images: one block each, one transfer-done for all.
  cam->SetRecordedImages(1, 3);
  // Images 2 to 3 are two blocks. The request before used id 77, so they get 78 and 79, and the
  // one message at the end reports 2 * 5120 = 10240 bytes.
  ExpectDone(tc.Exchange(0x0515, Cat({Le16(1), Le32(2), Le32(3)})), 0x0515, 15);
  EXPECT_EQ(Leaders(), (std::vector<uint64_t>{78, 79}));
  done = tc.WaitDone();
  ASSERT_TRUE(done.received);
  EXPECT_EQ(done.U32(4), 2 * kImageBytes);
  EXPECT_EQ(cam->Log().TelegramCodes(), (std::vector<uint16_t>{0x0C1F, 0x0D1F, 0x0F1F, 0x0615, 0x0515}));
}

TEST_F(ImageFixture, ImageFaults) {
  using F = sim::TelegramFault;
  // No image: answered, but neither a block nor a transfer-done follows.
  cam->AddTelegramRule({F::NoImage, 0x0615});
  ExpectDone(tc.Exchange(0x0615, {}), 0x0615, 5);
  EXPECT_TRUE(Leaders().empty());
  // Waits 200 ms for something that must not come; a longer wait would just make the test slower.
  EXPECT_FALSE(tc.WaitDone(200).received);
  // Repeated block id: the second block carries the first one's id.
  ExpectDone(tc.Exchange(0x0615, {}), 0x0615, 5);
  ASSERT_TRUE(tc.WaitDone().received);
  cam->AddTelegramRule({F::RepeatBlockId, 0x0615});
  ExpectDone(tc.Exchange(0x0615, {}), 0x0615, 5);
  ASSERT_TRUE(tc.WaitDone().received);
  // Both blocks are read at this point, after both transfers; until then their packets wait in the
  // stream socket. The first 77 also shows that the request without an image used up no id.
  EXPECT_EQ(Leaders(), (std::vector<uint64_t>{77, 77}));
  // Dropped packets: the block has a gap, the transfer-done still follows.
  sim::BlockRule drop;
  // DropAlways is used where no resend is meant to bring the packet back.
  drop.fault = sim::BlockFault::DropAlways;
  drop.first = drop.last = 2;
  cam->AddBlockRule(drop);
  ExpectDone(tc.Exchange(0x0615, {}), 0x0615, 5);
  std::map<uint64_t, Block> blocks;
  Collect(rx, &blocks);
  // The repeated 77 did not advance the count, so the next block is 78. Four of its five packets
  // arrive.
  ASSERT_EQ(blocks.count(78), 1u);
  EXPECT_EQ(blocks[78].payload.size(), 4u);
  EXPECT_EQ(blocks[78].payload.count(2), 0u);
  ASSERT_TRUE(tc.WaitDone().received);
}

TEST_F(ImageFixture, TriggeredImageWaitsForForceTrigger) {
  Set(0x0412, Le16(1), 7);
  ExpectDone(tc.Exchange(0x0615, {}), 0x0615, 5);
  // The request was accepted, but in trigger mode no block may start before a trigger.
  EXPECT_TRUE(Leaders(200).empty());
  EXPECT_TRUE(cam->Telegrams().awaitingTrigger);
  // The refusal concerns the second request alone; the first goes on waiting, and the trigger
  // below completes it.
  ExpectError(tc.Exchange(0x0615, {}), 0x0615, 0x8000102A);  // a transfer is pending
  TelegramReply t = tc.Exchange(0x0512, {});
  ExpectDone(t, 0x0512, 7);
  // The answer says whether the trigger was taken: 1 here, and 0 in auto mode.
  EXPECT_EQ(t.U16(4), 1);
  EXPECT_EQ(Leaders(), (std::vector<uint64_t>{77}));
  ASSERT_TRUE(tc.WaitDone().received);
  // A cancel withdraws a waiting request.
  ExpectDone(tc.Exchange(0x0615, {}), 0x0615, 5);
  Set(0x0715, Le16(0), 7);
  EXPECT_FALSE(cam->Telegrams().imagePending);
  // With nothing waiting the trigger is still answered as done, but no image and no transfer-done
  // message may follow.
  ExpectDone(tc.Exchange(0x0512, {}), 0x0512, 7);
  EXPECT_TRUE(Leaders(200).empty());
  EXPECT_FALSE(tc.WaitDone(200).received);
}

TEST_F(ImageFixture, TransferWindowsRunFromTheImageTelegramToItsEnd) {
  // Gives microseconds on the performance counter. Whole seconds and the remainder are converted
  // apart, because multiplying the full count by 1000000 could overflow on a machine that has run
  // for long. With 10000000 ticks a second, 25000005 ticks give 2000000 + 500000. The comparisons
  // below work only if the camera's times use the same scale.
  auto clock = [] {
    int64_t c = os::QueryPerformanceCounter(), f = os::QueryPerformanceFrequency();
    return c / f * 1000000 + c % f * 1000000 / f;
  };
  int64_t before = clock();
  ExpectDone(tc.Exchange(0x0615, {}), 0x0615, 5);
  ASSERT_TRUE(tc.WaitDone().received);
  int64_t after = clock();
  cam->SetRecordedImages(1, 3);
  ExpectDone(tc.Exchange(0x0515, Cat({Le16(1), Le32(1), Le32(3)})), 0x0515, 15);
  ASSERT_TRUE(tc.WaitDone().received);
  // Refused and withdrawn requests: a triggered image cancelled while it
  // waits ends its window as cancelled; a request refused opens none.
  Set(0x0412, Le16(1), 7);
  ExpectDone(tc.Exchange(0x0615, {}), 0x0615, 5);
  ExpectError(tc.Exchange(0x0615, {}), 0x0615, 0x8000102A);
  Set(0x0715, Le16(0), 7);

  std::vector<sim::TransferWindow> w = cam->TransferWindows();
  // Four requests were made after the first transfer began to be timed, counting it, but three
  // windows exist: the single image, the three recorded images together, and the cancelled one.
  // The refused request has none.
  ASSERT_EQ(w.size(), 3u);
  EXPECT_LE(before, w[0].beginUs);
  EXPECT_LT(w[0].beginUs, w[0].lastPacketUs);
  EXPECT_LE(w[0].lastPacketUs, w[0].endUs);
  EXPECT_LE(w[0].endUs, after);
  // The windows are in the order of the requests and do not overlap, since each transfer was
  // waited for before the next was asked for.
  EXPECT_LE(w[0].endUs, w[1].beginUs);
  EXPECT_LT(w[1].beginUs, w[1].lastPacketUs);
  EXPECT_LE(w[1].lastPacketUs, w[1].endUs);
  EXPECT_FALSE(w[0].cancelled || w[1].cancelled);
  EXPECT_TRUE(w[2].cancelled);
  // No packet was sent and no transfer completed, so both times stay 0 and must not be read as
  // points in time.
  EXPECT_EQ(w[2].lastPacketUs, 0);
  EXPECT_EQ(w[2].endUs, 0);
}

TEST_F(TelegramFixture, Usb3CameraStreamsToTheBootstrapDestination) {
  ASSERT_NO_FATAL_FAILURE(StartUsb3Streaming());
  // No stream-port telegram was sent, as this kind of camera refuses it; the destination comes
  // from the registers alone.
  ExpectDone(tc.Exchange(0x0615, {}), 0x0615, 5);
  std::map<uint64_t, Block> blocks;
  Collect(rx, &blocks);
  ASSERT_EQ(blocks.size(), 1u);
  std::vector<uint8_t> img = blocks.begin()->second.Image();
  // The first block id was not set here, so it is taken from the block itself and used to check
  // the pattern.
  EXPECT_EQ(sim::CheckPattern(blocks.begin()->first, img.data(), img.size()), kImageBytes);
  EXPECT_EQ(tc.WaitDone().U32(4), kImageBytes);
}

// While the camera acquires, a request for the current image is answered by
// the stream's next frame, not by a block of its own.
TEST_F(TelegramFixture, RequestWhileAcquiringIsAnsweredByTheNextFrame) {
  ASSERT_NO_FATAL_FAILURE(StartUsb3Streaming());
  // Two frames, a second apart.
  ASSERT_EQ(gvcp.WriteReg(sim::reg::kAcquisitionFrameRate, 0x3F800000), 0);  // 1.0f
  ASSERT_EQ(gvcp.WriteReg(sim::reg::kAcquisitionMode, 2), 0);
  ASSERT_EQ(gvcp.WriteReg(sim::reg::kAcquisitionFrameCount, 2), 0);
  ASSERT_EQ(gvcp.WriteReg(sim::reg::kAcquisitionStart, 1), 0);
  simtest::Packet p;
  // Reading up to the first trailer places the request after the first frame, with most of a
  // second left before the next.
  while (rx.Next(&p, 5000) && p.format != sim::gvsp::kFormatTrailer) {
  }
  ASSERT_EQ(p.format, sim::gvsp::kFormatTrailer) << "no first frame";
  ExpectDone(tc.Exchange(0x0615, {}), 0x0615, 5);
  // The request was queued before its answer; still acquiring now, so the
  // second frame had not ended when it came.
  if (!cam->Transmitting()) GTEST_SKIP() << "the second frame ended before the request was answered";
  // The frame that answers the request is up to a second away, so the default wait would be too
  // tight.
  TelegramReply done = tc.WaitDone(5000);
  ASSERT_TRUE(done.received);
  EXPECT_EQ(done.U32(4), kImageBytes);
  // Waits at most 10 seconds, in steps of 10 ms, for the acquisition to end. Checking the log
  // earlier could miss a block that was still to come.
  for (int i = 0; i < 1000 && cam->Transmitting(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(cam->Transmitting());
  std::map<uint64_t, Block> blocks;
  Collect(rx, &blocks);
  EXPECT_EQ(blocks.size(), 1u);  // the second frame only
  std::vector<sim::LogKind> order;
  for (const sim::LogEntry& e : cam->Log().Snapshot())
    if (e.kind == sim::LogKind::Block || e.kind == sim::LogKind::TransferDone) order.push_back(e.kind);
  // Two blocks and then one message: had the request been given a block of its own, there would be
  // a third.
  EXPECT_EQ(order, (std::vector<sim::LogKind>{sim::LogKind::Block, sim::LogKind::Block, sim::LogKind::TransferDone}));
}

TEST_F(TelegramFixture, RecordingFillsTheActiveSegment) {
  Start(Usb2());
  Set(0x0613, Le16(3), 7);
  Set(0x0614, Le16(1), 7);
  // About 30 images at 100 a second. The wide bounds below, 10 to 100, allow for delays between
  // the telegrams.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Set(0x0614, Le16(0), 7);
  TelegramReply n = tc.Exchange(0x0215, Le16(3));
  ExpectDone(n, 0x0215, 15);
  // The count follows the segment number: 4 bytes of code and size and 2 of segment put it at
  // offset 6.
  uint32_t recorded = n.U32(6);
  EXPECT_GE(recorded, 10u);  // 100 images a second
  EXPECT_LE(recorded, 100u);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(tc.Exchange(0x0215, Le16(3)).U32(6), recorded);  // stopped
  // Segments are numbered from 1 in telegrams and from 0 in this array, so segment 3 is index 2.
  EXPECT_EQ(cam->Telegrams().segmentImages[2], recorded);
  EXPECT_EQ(cam->Telegrams().segmentImages[0], 0u);
  // Image numbers start at 1, so recorded + 1 is the first one that does not exist.
  ExpectError(tc.Exchange(0x0515, Cat({Le16(3), Le32(recorded + 1), Le32(recorded + 1)})), 0x0515, 0x8000101F);
}

TEST_F(TelegramFixture, IpConfigurationTakesEffectAtReboot) {
  Start(Usb2());
  Set(0x1F1F, Descriptor({127, 0, 0, 10}, {255, 255, 255, 0}, {192, 168, 144, 1}));
  // The new address is stored but not used yet, and the reboot telegram still has to go to the old
  // one.
  EXPECT_EQ(cam->CurrentIp(), Ip("127.0.0.9"));
  Set(0x1704, {});
  // Twice the reboot time of 200 ms set in Start, so the camera should be on its new address by
  // then.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(cam->CurrentIp(), Ip("127.0.0.10"));
  // The client does not follow the camera by itself. Without this the polls would go to the
  // address it has left.
  tc.SetTarget(Ip("127.0.0.10"));
  TelegramReply r;
  // Up to 20 polls of 100 ms, because the address may change a little before the camera answers
  // again.
  for (int i = 0; i < 20 && !r.received; ++i) r = tc.Exchange(0x0110, {}, 100);
  ExpectDone(r, 0x0110, 23);
  EXPECT_EQ(r.fromIp, simtest::SourceSeen(Ip("127.0.0.10")));
}

}  // namespace
