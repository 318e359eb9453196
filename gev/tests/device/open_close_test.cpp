// Opening and closing slots against simulated cameras: the open sequence on
// the wire, refusals, slots of other processes, clean-up after failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "device/device_table.h"
#include "os/net.h"
#include "os/testing.h"
#include "os/time.h"
#include "sim/bootstrap.h"
#include "support/camera_fixture.h"

namespace {

using gevtest::CameraTest;
using gevtest::LogSink;
using gevtest::Requests;
using sim::gvcp::kReadRegCmd;
using sim::gvcp::kWriteRegCmd;

// A request reduced to the fields that two opens have in common, so a whole exchange can be
// compared with ==. Ports and request ids differ from run to run and are checked apart from this.
struct Wire {
  uint16_t command;
  uint32_t address, count, value;
  bool operator==(const Wire&) const = default;
};
// Lets a failed comparison print its requests as hex instead of raw bytes.
std::ostream& operator<<(std::ostream& o, const Wire& w) {
  return o << std::hex << "{0x" << w.command << " 0x" << w.address << " n" << w.count << " v0x" << w.value << "}";
}

// Requests as the camera saw them, without the heartbeat's CCP reads (every
// read of CCP after the first).
std::vector<Wire> Sequence(sim::CameraControl& cam, std::vector<sim::LogEntry>* raw = nullptr) {
  std::vector<Wire> out;
  bool ccpRead = false;
  for (const sim::LogEntry& e : Requests(cam)) {
    const bool isCcpRead = e.command == kReadRegCmd && e.address == sim::reg::kCcp;
    // Skips the entry for out and raw alike, which keeps raw[i] the full log entry behind out[i].
    if (isCcpRead && ccpRead) continue;
    ccpRead |= isCcpRead;
    // The value counts for writes only; for reads it is set to 0, as in the expected lists.
    out.push_back({e.command, e.address, e.count, e.command == kWriteRegCmd ? e.value : 0});
    if (raw) raw->push_back(e);
  }
  return out;
}

// The address as the library's log prints it: the net-order value as a number.
std::string Hex(uint32_t address) {
  // The longest text is "0x", eight digits and the terminator, 11 bytes.
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", address);
  return text;
}

// True when `expected` appears in `lines` in this order (a trailing '*'
// matches any rest of a line).
bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
  // Looks for a subsequence: other lines may stand in between, and a line matches at most one
  // expected entry, so a line expected twice must occur twice. The expected strings must not be
  // empty, as their last character is looked at.
  size_t next = 0;
  for (const std::string& line : lines) {
    if (next == expected.size()) break;
    const std::string& want = expected[next];
    // For an entry ending in '*' the star is cut off, and rfind from position 0 then tests whether
    // the line starts with the rest.
    const bool match = want.back() == '*' ? line.rfind(want.substr(0, want.size() - 1), 0) == 0 : line == want;
    if (match) ++next;
  }
  return next == expected.size();
}

TEST_F(CameraTest, OpenSequenceRegisterByRegister) {
  struct Case {
    uint16_t major, minor;
    uint8_t access;
    const char* ip;
    std::vector<Wire> wire;
    const char* versionLine;
  };
  const Wire ccpRead{kReadRegCmd, 0x0A00, 1, 0}, ccpWrite{kWriteRegCmd, 0x0A00, 1, 1};
  // A count of 2 reads two neighbouring registers in one request, here the two halves of the
  // 64-bit tick frequency.
  const Wire capability{kReadRegCmd, 0x0934, 1, 0}, ticks{kReadRegCmd, 0x093C, 2, 0};
  const Wire streams{kReadRegCmd, 0x0904, 1, 0}, version{kReadRegCmd, 0x0000, 1, 0};
  const Wire heartbeat{kReadRegCmd, 0x0938, 1, 0}, messages{kReadRegCmd, 0x0900, 1, 0};
  // The low byte of the value written to 0x0D04 is the packet offset in the log line: 0x24 is 36
  // and 0x30 is 48. The monitor row logs that line too, although its list holds no write.
  const Case cases[] = {
      {1, 2, 1, "10.10.9.12",
       {ccpRead, ccpWrite, heartbeat, messages, capability, ticks, streams, version,
        {kWriteRegCmd, 0x0D04, 1, 0x40000524}},
       "[INFO] - GEV_REG_VERSION: 0x40000524, Packet Offset 36."},
      {2, 1, 1, "10.10.9.21",
       {ccpRead, ccpWrite, heartbeat, messages, capability, ticks, streams, version,
        {kWriteRegCmd, 0x0D04, 1, 0x40000530}},
       "[INFO] - GEV_REG_VERSION: 0x40000530, Packet Offset 48."},
      // Monitor access: no control, no heartbeat, and the writes send nothing.
      {2, 0, 0, "10.10.9.20", {capability, ticks, streams, version},
       "[INFO] - GEV_REG_VERSION: 0x40000530, Packet Offset 48."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.ip);
    sim::CameraConfig cfg;
    cfg.versionMajor = k.major;
    cfg.versionMinor = k.minor;
    // With no message channels in the camera, the open stops at reading 0x0900, and the sequence
    // stays free of the writes that would program one.
    cfg.messageChannels = 0;
    sim::CameraControl& cam = StartCamera(k.ip, cfg);
    // The passes share slot 2, so lines left from the one before could satisfy the order check.
    LogSink::Clear();
    ASSERT_EQ(Open(2, k.ip, k.access), 0u);
    ASSERT_NE(connection.ControlPort, 0) << "the chosen port is written back";

    std::vector<sim::LogEntry> raw;
    EXPECT_EQ(Sequence(cam, &raw), k.wire);
    for (size_t i = 0; i < raw.size(); ++i) {
      // Ties the port written back to the socket really used: the camera must have seen the
      // requests coming from it.
      EXPECT_EQ(raw[i].peerPort, connection.ControlPort);
      EXPECT_EQ(raw[i].peerIp, AdapterAddress());
      // The heartbeat thread's reads take ids in between.
      if (i == 0) EXPECT_EQ(raw[i].reqId, 1) << "request ids start at 1";
      else EXPECT_GT(raw[i].reqId, raw[i - 1].reqId) << "and count up";
    }
    // CCP holds 1 after an open with access 1 and stays 0 for monitor access, so the access value
    // can be compared directly.
    EXPECT_EQ(cam.ReadRegister(sim::reg::kCcp), k.access);
    const std::string port = std::to_string(connection.ControlPort);
    std::vector<std::string> lines = {"[INFO] - TesselLib Version: *",
                                      "[INFO] - TesselLib Build Date: *",
                                      "[INFO] - Open control port.",
                                      "[INFO] - Control channel port: " + port + " (" + Hex(AdapterAddress()) + ")"};
    // Pushed before the lines below because InOrder also checks the position: the heartbeat and
    // message channel come after the control port and before the version line.
    if (k.access) {
      lines.push_back("[INFO] - Start heartbeat thread.");
      lines.push_back("[INFO] - Message channel is not available.");
    }
    for (std::string l : {std::string(k.versionLine), std::string("[INFO] - Stream channel is available."),
                          std::string("[INFO] - CameraNr 2 opened by Dll *"),
                          std::string("[INFO] - OPEN: ovrix_init 0 1 0 0"),
                          std::string("[INFO] - Init device time: *")})
      lines.push_back(l);
    EXPECT_TRUE(InOrder(LogSink::Of(2), lines)) << ::testing::PrintToString(LogSink::Of(2));

    // From here on the log holds the close alone.
    cam.Log().Clear();
    EXPECT_EQ(GEVClose_OLK(2), 0u);
    const Wire release{kWriteRegCmd, 0x0A00, 1, 0};
    // Both kinds of close read 0x0900, but a slot without control has nothing to release and
    // writes no CCP.
    const std::vector<Wire> closing =
        k.access ? std::vector<Wire>{messages, release} : std::vector<Wire>{messages};
    std::vector<Wire> closed;
    for (const sim::LogEntry& e : gevtest::OwnRequests(cam))
      closed.push_back({e.command, e.address, e.count, e.command == kWriteRegCmd ? e.value : 0});
    EXPECT_EQ(closed, closing);
    EXPECT_TRUE(InOrder(LogSink::Of(2), {"[INFO] - Start Close - This Dll *", "[INFO] - CLOSE ovrix_init 0 0 0 0",
                                         "[INFO] - Close device time: *"}));
    // debug_info tells an open slot (0) from a closed one, and the tests below use it for that.
    EXPECT_EQ(debug_info(2), gev::GEV_ERR_NOT_OPEN);
    EXPECT_EQ(cam.ReadRegister(sim::reg::kCcp), 0u);
  }
}

TEST_F(CameraTest, GenericOpenKeepsTheCallersPortAndLogsTheShortLine) {
  StartCamera("10.10.9.5");
  ASSERT_EQ(Open(9, "10.10.9.5", 1, false), 0u);
  // The maker's open replaces this with the port chosen; the generic one has to leave the caller's
  // 0 alone and shows the port in its log only.
  EXPECT_EQ(connection.ControlPort, 0);
  EXPECT_TRUE(LogSink::HasPrefix(9, "[INFO] - Control channel port: "));
  EXPECT_FALSE(LogSink::HasPrefix(9, "[INFO] - CameraNr"));
  EXPECT_EQ(GEVClose(9), 0u);
}

// Values the camera gives that the open divides by.
TEST_F(CameraTest, TickFrequencyAndHeartbeatTimeoutOfTheCameraAreGuarded) {
  // A tick lasts 1e9 / frequency ns, so 125000000 gives 8.0, and a frequency of 0 gives 0.0
  // instead of a division by zero. The period is a third of the timeout with a floor of 1: 9000
  // gives 3000, while 2 / 3 and 0 / 3 are both 0 and become 1.
  struct Case {
    uint64_t tickFrequency;
    uint32_t heartbeatTimeout;
    double nsPerTick;
    uint32_t period;
  } cases[] = {{1000000000, 3000, 1.0, 1000}, {125000000, 9000, 8.0, 3000}, {0, 2, 0.0, 1}, {0x100000000ull, 0, 0.0, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.heartbeatTimeout);
    sim::CameraConfig cfg;
    cfg.tickFrequency = k.tickFrequency;
    cfg.heartbeatTimeoutMs = k.heartbeatTimeout;
    // The passes reuse one address, so the camera with the previous configuration has to go first.
    RemoveCameras();
    // Such timeouts would end control at once: the camera's heartbeat is off.
    StartCamera("10.10.9.5", cfg).WriteRegister(sim::reg::kGvcpConfiguration, sim::reg::kConfigHeartbeatDisable);
    ASSERT_EQ(Open(5, "10.10.9.5"), 0u);
    // Starts at a value no case expects, so a call that leaves it unset can't pass.
    double ns = -1;
    EXPECT_EQ(GEVGetTimeOneTick(5, &ns), 0u);
    // 0x100000000 has a low word of 0, so a reader that dropped the high word would see a
    // frequency of 0. The expected result is about 0.233 ns, worked out here instead of taken from
    // the table's 0.0.
    if (k.tickFrequency >> 32) EXPECT_NEAR(ns, 1e9 / static_cast<double>(k.tickFrequency), 1e-9);
    else EXPECT_EQ(ns, k.nsPerTick);
    gev::ChannelParameters p{};
    EXPECT_EQ(GEVGetChannelParameter(5, &p), 0u);
    EXPECT_EQ(p.ccHeartbeat, k.period);
    // These defaults are the same in each row: they don't follow from the camera's values as the
    // period does.
    EXPECT_EQ(p.ccTimeout, 200u);
    EXPECT_EQ(p.ccRetry, 3);
    EXPECT_EQ(p.scTimeoutTrans, 200u);
    EXPECT_EQ(p.scPckResend, 1000);
    EXPECT_EQ(p.scTimeoutImg, 1000u);
    EXPECT_EQ(GEVClose_OLK(5), 0u);
  }
}

TEST_F(CameraTest, MemorySizeGrowsZeroFilledAndKeepsTheBlockWhenItCannot) {
  StartCamera("10.10.9.5");
  ASSERT_EQ(Open(5, "10.10.9.5"), 0u);
  // Size 0 is refused even though the slot has no block yet.
  EXPECT_EQ(GEVSetMemorySize(5, 0), gev::GEV_STATUS_INVALID_PARAMETER);
  ASSERT_EQ(GEVSetMemorySize(5, 64), 0u);
  uint8_t* p = nullptr;
  ASSERT_EQ(GEVGetPixelPtr(5, 0, reinterpret_cast<void**>(&p)), 0u);
  ASSERT_NE(p, nullptr);
  // Writes 1 to 64, so no byte is 0 and kept contents can't be confused with the zero fill.
  for (int i = 0; i < 64; ++i) p[i] = static_cast<uint8_t>(i + 1);
  ASSERT_EQ(GEVSetMemorySize(5, 4096), 0u);
  // The pointer is fetched again because growing the block may move it; the old one must not be
  // used after a resize.
  ASSERT_EQ(GEVGetPixelPtr(5, 0, reinterpret_cast<void**>(&p)), 0u);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(p[i], i + 1);
  for (int i = 64; i < 4096; ++i) ASSERT_EQ(p[i], 0) << i;
  uint8_t* at100 = nullptr;
  ASSERT_EQ(GEVGetPixelPtr(5, 100, reinterpret_cast<void**>(&at100)), 0u);
  // The offset counts in bytes.
  EXPECT_EQ(at100, p + 100);
  uint32_t size = 0;
  EXPECT_EQ(GEVGetMemorySize(5, &size), 0u);
  EXPECT_EQ(size, 4096u);
  if (sizeof(void*) != 4) GTEST_SKIP() << "a failing resize needs a 32-bit address space";
  // Almost 4 GiB can't fit into a 32-bit address space, so the resize has to fail. The checks
  // below then want the old pointer, contents and size still in force.
  EXPECT_EQ(GEVSetMemorySize(5, 0xFFFFFFF0u), gev::GEV_ERR_MEMORY);
  uint8_t* after = nullptr;
  ASSERT_EQ(GEVGetPixelPtr(5, 0, reinterpret_cast<void**>(&after)), 0u);
  ASSERT_NE(after, nullptr);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(after[i], i + 1) << "the old block stays valid";
  EXPECT_EQ(GEVGetMemorySize(5, &size), 0u);
  EXPECT_EQ(size, 4096u);
}

TEST_F(CameraTest, OpenSlotIsRefusedAndFoundByAddress) {
  sim::CameraControl& cam = StartCamera("10.10.9.5");
  ASSERT_EQ(Open(5, "10.10.9.5"), 0u);
  const size_t sent = gevtest::OwnRequests(cam).size();
  gev::ConnectionRecord other = gevtest::Connection("10.10.9.6", CameraTest::kAdapterIp);
  // The other record names a different camera, so the refusal comes from the slot being in use and
  // not from the address.
  EXPECT_EQ(GEVInit_OLK(5, &other, LogSink::Get(), 0, 1), gev::GEV_ERR_ALREADY_OPEN);
  EXPECT_EQ(GEVInit(5, &other, LogSink::Get(), 0, 1), gev::GEV_ERR_ALREADY_OPEN);
  EXPECT_EQ(gevtest::OwnRequests(cam).size(), sent) << "a refused open sends nothing";
  EXPECT_EQ(debug_info(5), 0u);

  // A value that is no valid answer, to show that the call really writes the index.
  uint8_t index = 0xEE;
  // Slot 5 is reported as 4: both the return value and the index count from 0.
  EXPECT_EQ(GEVGetIndexByIP(&index, os::AddressFromString("10.10.9.5")), 4u);
  EXPECT_EQ(index, 4);
  EXPECT_EQ(GEVClose_OLK(5), 0u);
  index = 0xEE;
  EXPECT_EQ(GEVGetIndexByIP(&index, os::AddressFromString("10.10.9.5")), 4u) << "a closed slot keeps its address";
  EXPECT_EQ(index, 4);
}

// A slot whose connection failed is opened again (closed first). The failure
// is set in the shared table directly; where the test cannot reach the
// library's section, the case is skipped.
TEST_F(CameraTest, FailedSlotIsClosedAndOpenedAgain) {
  // The heartbeat would mend the faked failure: its first period (which it
  // starts with a read) is waited for, the next lies beyond the test.
  sim::CameraConfig cfg;
  // A third of it is the period, 1200000 ms or 20 minutes, far beyond the length of the test.
  cfg.heartbeatTimeoutMs = 3600000;
  sim::CameraControl& cam = StartCamera("10.10.9.5", cfg);
  ASSERT_EQ(Open(5, "10.10.9.5"), 0u);
  ASSERT_TRUE(gevtest::WaitUntil([] { return LogSink::HasPrefix(5, "[INFO] ThreadHeartbeat_OLK: CONNECTION_STATUS_OK"); }, 20000));
  auto* table = static_cast<gev::SharedDeviceTable*>(
      os::LoadedLibrarySection("OLKTesselLib", sizeof(gev::SharedDeviceTable)));
  // Slot 5 is records[4]. A different address there means that the section found isn't the table
  // this open filled.
  if (!table || table->records[4].cameraIp != os::AddressFromString("10.10.9.5"))
    GTEST_SKIP() << "the library's shared section is not reachable from the test";
  const uint16_t oldPort = connection.ControlPort;
  // As after a heartbeat failure: the camera has dropped us.
  gev::StoreShared(table->records[4].connectionStatus, gev::kConnectionFailed);
  cam.LoseControl();
  uint32_t v = 0;
  EXPECT_EQ(GEVReadRegister(5, 0, 1, &v), gev::GEV_STATUS_ACCESS_DENIED) << "nothing is sent once failed";
  cam.Log().Clear();
  ASSERT_EQ(Open(5, "10.10.9.5"), 0u);
  // A new port shows that the open made a new control socket instead of going on with the failed
  // slot's.
  EXPECT_NE(connection.ControlPort, oldPort);
  EXPECT_EQ(gevtest::CountRequests(cam, kWriteRegCmd, sim::reg::kCcp), 1u) << "control taken anew";
  EXPECT_EQ(GEVReadRegister(5, 0, 1, &v), 0u);
}

TEST_F(CameraTest, AnotherProcessNeitherClosesNorOpensALiveSlot) {
  sim::CameraControl& cam = StartCamera("10.10.9.5");
  ASSERT_EQ(Open(5, "10.10.9.5"), 0u);
  cam.Log().Clear();
  // The list gives each call, its slot and the result expected in hex. Both closes are expected to
  // return 0 even though the slot belongs to this process, so their result alone doesn't show
  // whether anything was closed; the checks below do.
  EXPECT_EQ(gevtest::RunHelper({"expect", "close-olk", "5", "0", "close", "5", "0", "open-olk", "5", "10.10.9.5",
                                "C002", "read", "5", "C001"}),
            0u);
  EXPECT_EQ(debug_info(5), 0u);
  // The owner's heartbeat goes on meanwhile, so the log need not be empty. What counts is that the
  // requests come from the owner's port.
  for (const sim::LogEntry& e : Requests(cam)) EXPECT_EQ(e.peerPort, connection.ControlPort) << "the helper sent nothing";
  uint32_t ccp = 0;
  EXPECT_EQ(GEVReadRegister(5, sim::reg::kCcp, 1, &ccp), 0u) << "the owner's channel still works";
  EXPECT_EQ(ccp, 1u);
  EXPECT_EQ(GEVClose_OLK(5), 0u);
}

TEST_F(CameraTest, SlotOfAnEndedProcessIsOpenedAgain) {
  StartCamera("10.10.9.7");
  // The helper opens with monitor access and ends without a close, so the slot stays marked open
  // in the shared table while its owner is gone.
  ASSERT_EQ(gevtest::RunHelper({"open", "7", "10.10.9.7", "0"}), 0u);
  EXPECT_EQ(debug_info(7), 0u) << "left open by the helper";
  uint32_t v = 0;
  // Finding the slot open is not enough to use it: the call is refused until this process has
  // opened it itself.
  EXPECT_EQ(GEVReadRegister(7, 0, 1, &v), gev::GEV_ERR_NOT_OPEN) << "not this process's slot";
  ASSERT_EQ(Open(7, "10.10.9.7", 0), 0u);
  EXPECT_EQ(GEVReadRegister(7, 0, 1, &v), 0u);
}

TEST_F(CameraTest, UnloadWithACameraOpenEndsTheLibrarysThreads) {
  StartCamera("10.10.9.7");
  // Run in a helper because the other tests need the library loaded here, and a crash during the
  // unload then shows as an exit code.
  EXPECT_EQ(gevtest::RunHelper({"unload", "7", "10.10.9.7"}), 0u);
}

TEST_F(CameraTest, InstanceNumbersAreNotShared) {
  StartCamera("10.10.9.8");
  const std::string prefix = "gevtest.hold." + std::to_string(os::GetCurrentProcessId());
  // A helper process that keeps the library attached, with the two events that report it ready and
  // let it go.
  struct Holder {
    os::UniqueHandle ready, release, process;
  };
  auto hold = [&](int n) {
    Holder h;
    const std::string ready = prefix + ".ready" + std::to_string(n), release = prefix + ".release" + std::to_string(n);
    h.ready.reset(os::CreateEvent(true, false, ready.c_str()));
    h.release.reset(os::CreateEvent(true, false, release.c_str()));
    h.process = gevtest::StartHelper({"hold", ready, release});
    // Returning only when the helper is ready fixes the order in which the holders attach, and
    // with it their numbers.
    EXPECT_EQ(os::WaitForSingleObject(h.ready.get(), 10000), os::kWaitObject0);
    return h;
  };
  auto end = [](Holder& h) {
    os::SetEvent(h.release.get());
    // Waits for the process to be gone, so that its detach has happened before the next helper
    // attaches. Assigning an empty Holder then closes the handles.
    os::WaitForSingleObject(h.process.get(), 10000);
    h = Holder();
  };
  // This process attached first: instance 1. The holders take 2 and 3; when
  // the first ends, the attach counter comes back to 3, which is taken.
  Holder first = hold(1), second = hold(2);
  end(first);
  // The helper gives its instance number as exit code. Here 1 and 3 are still in use, and 0 is no
  // number at all.
  const uint32_t instance = gevtest::RunHelper({"instance", "8", "10.10.9.8"});
  EXPECT_NE(instance, 0u);
  EXPECT_NE(instance, 1u);
  EXPECT_NE(instance, 3u) << "the number of a live process";
  // Kept alive until now, because number 3 has to be taken while the helper above attaches.
  end(second);
}

// Every step of the open that can fail: the slot ends closed, its socket
// gone, the camera released, and the next open works at once.
TEST_F(CameraTest, EveryOpenFailureLeavesTheSlotClosed) {
  sim::CameraControl& cam = StartCamera("10.10.9.5");
  // One row for each step, in the order of the open. A failed first CCP read is reported as a
  // device already open, while the other status errors come through unchanged as 0x8FFF; a wrong
  // answer and a lost one have codes of their own.
  struct Case {
    uint16_t command;
    uint32_t address;
    sim::AckFault fault;
    uint32_t expected;
  } cases[] = {
      {kReadRegCmd, 0x0A00, sim::AckFault::Status, gev::GEV_ERR_DEVICE_OPENED},
      {kWriteRegCmd, 0x0A00, sim::AckFault::Status, 0x8FFF},
      {kReadRegCmd, 0x0938, sim::AckFault::Status, 0x8FFF},
      {kReadRegCmd, 0x0900, sim::AckFault::Status, 0x8FFF},
      {kReadRegCmd, 0x0934, sim::AckFault::Status, 0x8FFF},
      {kReadRegCmd, 0x093C, sim::AckFault::Status, 0x8FFF},
      {kReadRegCmd, 0x0904, sim::AckFault::Status, 0x8FFF},
      {kReadRegCmd, 0x0000, sim::AckFault::WrongAnswer, gev::GEV_ERR_WRONG_ANSWER},
      {kWriteRegCmd, 0x0D04, sim::AckFault::Status, 0x8FFF},
      {kReadRegCmd, 0x0934, sim::AckFault::Drop, gev::GEV_ERR_TIMEOUT},
  };
  // Raised before each case, so the first one uses 47301 and no case depends on the port of the
  // one before.
  uint16_t port = 47300;
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << k.command << " " << k.address);
    sim::AckRule rule;
    rule.fault = k.fault;
    rule.command = k.command;
    rule.address = k.address;
    // A dropped answer is asked for again, up to the default of three attempts, so three drops are
    // needed before the open sees a timeout. A status error counts at the first answer.
    rule.count = k.fault == sim::AckFault::Drop ? 3 : 1;
    cam.AddAckRule(rule);
    ++port;
    EXPECT_EQ(Open(5, "10.10.9.5", 1, true, port), k.expected);
    EXPECT_EQ(debug_info(5), gev::GEV_ERR_NOT_OPEN);
    EXPECT_EQ(cam.ReadRegister(sim::reg::kCcp), 0u) << "control handed back";
    EXPECT_TRUE(gevtest::PortFree(kAdapterIp, port)) << "control socket left open";
    cam.ClearFaults();
    // The same port again: this open works only if the failed one has closed its socket.
    EXPECT_EQ(Open(5, "10.10.9.5", 1, true, port), 0u);
    EXPECT_EQ(GEVClose_OLK(5), 0u);
  }
}

TEST_F(CameraTest, CloseGivesUpTheMessageChannelThenControl) {
  struct Case {
    bool maker;
    bool mcpFails;
    std::vector<uint32_t> writes;  // addresses written, in order
    uint32_t expected;
  } cases[] = {
      {true, false, {0x0B00, 0x0A00}, 0},
      {false, false, {0x0B00, 0x0A00}, 0},
      {true, true, {0x0B00, 0x0B00, 0x0A00}, 0},  // once more, then control in any case
      {false, true, {0x0B00}, 0x8FFF},             // control only after the channel
  };
  sim::CameraControl& cam = StartCamera("10.10.9.5");
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.maker << k.mcpFails);
    ASSERT_EQ(Open(5, "10.10.9.5", 1, k.maker), 0u);
    cam.Log().Clear();
    if (k.mcpFails) {
      sim::AckRule rule;
      rule.fault = sim::AckFault::Status;
      rule.command = kWriteRegCmd;
      rule.address = 0x0B00;
      // Enough for the maker's close, which tries twice. The generic one gives up after the first,
      // and ClearFaults below removes what is left of the rule.
      rule.count = 2;
      cam.AddAckRule(rule);
    }
    EXPECT_EQ(k.maker ? GEVClose_OLK(5) : GEVClose(5), k.expected);
    std::vector<uint32_t> writes;
    for (const sim::LogEntry& e : Requests(cam))
      if (e.command == kWriteRegCmd) writes.push_back(e.address);
    EXPECT_EQ(writes, k.writes);
    EXPECT_EQ(gevtest::CountRequests(cam, kReadRegCmd, 0x0900), 1u);
    EXPECT_EQ(debug_info(5), gev::GEV_ERR_NOT_OPEN) << "released in any case";
    cam.ClearFaults();
    // The generic close that fails at the message channel doesn't write CCP, so the camera still
    // counts as controlled and would carry that over into another pass.
    if (cam.ReadRegister(sim::reg::kCcp) != 0) cam.LoseControl();
  }
}

TEST_F(CameraTest, CloseOfADeadCameraReportsTheFailureAndReleasesTheSlot) {
  sim::CameraControl& cam = StartCamera("10.10.9.5");
  // A fixed port, so that the end of the test can ask whether its socket is closed.
  ASSERT_EQ(Open(5, "10.10.9.5", 1, true, 47400), 0u);
  cam.SetSilent(true);
  // The error is returned to the caller, but the slot and socket are given up all the same; a
  // close that stopped at the timeout would block the slot for as long as the camera is away.
  EXPECT_EQ(GEVClose_OLK(5), gev::GEV_ERR_TIMEOUT);
  EXPECT_EQ(debug_info(5), gev::GEV_ERR_NOT_OPEN);
  EXPECT_TRUE(gevtest::PortFree(kAdapterIp, 47400));
}

}  // namespace
