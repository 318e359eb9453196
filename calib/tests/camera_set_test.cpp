// The settings model against camsim cameras behind veth adapters: the
// configuration block through a short OLKTesselLib connection, the adapter
// link check, the FORCEIP apply with its probe passes, and the packet
// settings into the parameter file.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/param_file.h"
#include "core/camera_set.h"
#include "core/camera_set_dialog.h"
#include "core/param_access.h"
#include "core/settings_list.h"
#include "core/start.h"
#include "gige1/gvcp_wire.h"
#include "os/file.h"
#include "os/kernel.h"
#include "os/net.h"
#include "os/testing.h"
#include "sim/camera.h"
#include "sim/faults.h"
#include "sim/gvcp.h"
#include "sim/topology.h"

namespace {

using namespace linkbench;
namespace gvcp = gige1::gvcp;

// Notes each wait and returns at once, so procedures that wait for seconds finish quickly and
// their waits can be counted.
class RecordingClock : public Clock {
 public:
  void Sleep(uint32_t ms) override { sleeps.push_back(ms); }
  std::vector<uint32_t> sleeps;
};

// Stands in for the user: keeps each box as "caption: text" and answers 1 without waiting.
class RecordingBoxes : public MessageBoxes {
 public:
  int Show(uintptr_t, const std::string& text, const std::string& caption, uint32_t) override {
    shown.push_back(caption + ": " + text);
    return 1;
  }
  std::vector<std::string> shown;
};

// Keeps the whole history of each status line, not just its last state. The enum value is the
// index: 0 is the line of the IP step, 1 of the packet settings, 2 of the configuration.
class RecordingStatus : public StatusView {
 public:
  void SetText(StatusLine line, const std::string& text) override { texts[Index(line)].push_back(text); }
  void SetProgress(StatusLine line, int percent) override { bars[Index(line)].push_back(percent); }
  static int Index(StatusLine line) { return static_cast<int>(line); }
  std::vector<std::string> texts[3];
  std::vector<int> bars[3];
};

// A camera to simulate; adapter is an index into the adapter list given to Build.
struct Cam {
  int adapter;
  const char* ip;
  sim::CameraKind kind;
  const char* version = nullptr;  // the kind's text
  bool refusesReadReg = false;
};

// Joins simulated cameras, the loaded library and the tool's own discovery to one settings model.
// A test calls Build first, changes the model's fields as a user's edits would, runs a procedure,
// and then looks at the cameras, the parameter file or the recorders.
class SettingsNet : public testing::Test {
 protected:
  // The adapters, the cameras, then the tool's discovery; the model over the
  // records in the order of the cameras given (the list's when view is set).
  void Build(const std::vector<Cam>& cams, std::vector<const char*> adapters = {"10.20.1.1", "10.20.2.1"},
             SettingsList::View* view = nullptr) {
    // The topology must number the adapters 0, 1, ... as given, because Cam::adapter relies on it.
    // A failed ASSERT here leaves Build, not the calling test.
    for (size_t a = 0; a < adapters.size(); ++a)
      ASSERT_EQ(net_.AddAdapter(adapters[a]), static_cast<int>(a)) << net_.Error();
    uint8_t n = 0;
    for (const Cam& c : cams) {
      sim::CameraConfig config;
      config.kind = c.kind;
      config.model = "olk.cedar";
      config.ip = os::AddressFromString(c.ip);
      // The last byte of the hardware address runs 1, 2, 3, ..., so the cameras of one network
      // differ.
      config.mac[5] = ++n;
      if (c.version) config.deviceVersion = c.version;
      cameras_.push_back(net_.AddCamera(c.adapter, config));
      ASSERT_NE(cameras_.back(), nullptr) << net_.Error();
      // Register reads are refused, yet the camera must still answer discovery, because the count
      // below includes it.
      if (c.refusesReadReg)
        cameras_.back()->AddAckRule(sim::AckRule{.fault = sim::AckFault::Status, .command = sim::gvcp::kReadRegCmd,
                                                 .count = 0, .status = 0x8006});
    }
    ASSERT_TRUE(tessel_.Bind());
    std::vector<uint8_t> region(kMaxRegionBytes);
    // Starts at 0, the same input that DiscoverForStep passes when the library found nothing.
    uint32_t count = 0;
    ASSERT_EQ(network_.DiscoverCameras(region.data(), kMaxRegionBytes, &count, 300), 0u);
    ASSERT_EQ(count, cams.size());
    // In the order of the cameras given.
    records_.assign(size_t{count} * 256, 0);
    // Discovery may list the cameras in another order. Each 256-byte record is matched by its
    // current IP and copied to its camera's place, so cams[2] starts at byte 512 and index i means
    // the same camera in the model, in cameras_ and in the test.
    for (size_t i = 0; i < cams.size(); ++i)
      for (uint32_t k = 0; k < count; ++k)
        if (gvcp::NetField(&region[size_t{k} * 256 + gvcp::kAckCurrentIp]) == os::AddressFromString(cams[i].ip))
          std::memcpy(&records_[i * 256], &region[size_t{k} * 256], 256);
    // The callback reads interfaces_ when the model asks, so a test can set or change the rows
    // after Build.
    CCameraSet::Ports ports{tessel_, network_, clock_, boxes_, *statusSink_, [this](std::vector<os::InterfaceRow>* rows) {
                              *rows = interfaces_;
                              return true;
                            }};
    if (!view) {
      set_ = std::make_unique<CCameraSet>(ports, records_.data(), count);
      return;
    }
    // set_ owns the list; list_ is a plain pointer to the same object, taken before the move, and
    // stays null when no view is given.
    auto list = std::make_unique<SettingsList>(ports, *view, records_.data(), count);
    list_ = list.get();
    set_ = std::move(list);
  }
  // Reads the simulated camera directly, past the model and the library, so it shows what really
  // arrived there.
  uint32_t Word(int cam, uint32_t address) { return cameras_[cam]->ReadRegister(address); }
  // An interface row as the system would report it for one of the tool's adapters. The hardware
  // address is what ties the row to the adapter, so it comes from the tool's own table.
  os::InterfaceRow RowOf(uint32_t adapter, uint32_t mtu, uint64_t speed) {
    os::InterfaceRow row;
    row.type = os::kIfTypeEthernet;
    row.physAddrLength = 6;
    const uint64_t mac = network_.GetNicMac(adapter);
    // The lowest byte goes first: 0x060504030201 becomes 01 02 03 04 05 06.
    for (int i = 0; i < 6; ++i) row.physAddr[i] = static_cast<uint8_t>(mac >> (8 * i));
    row.mtu = mtu;
    row.speedBitsPerSecond = speed;
    row.operStatus = os::kIfOperStatusOperational;
    return row;
  }
  // The tool's adapter table need not follow the topology's numbering, so the index is found by
  // address. The table holds host order and the topology network order, hence the conversion.
  // Without a match the test is marked failed and 0 is returned.
  uint32_t ToolAdapter(int topologyAdapter) {
    for (uint8_t i = 0; i < network_.Nics().count; ++i)
      if (network_.Nics().records[i].ip == os::NetToHost32(net_.HostAddress(topologyAdapter))) return i;
    ADD_FAILURE() << "no adapter";
    return 0;
  }

  // Members are destroyed in reverse order, so the model goes before the records, the library and
  // the topology that it was built on.
  sim::Topology net_;
  std::vector<sim::Camera*> cameras_;
  BoundTessel tessel_;
  CameraNetwork network_{clock_};
  RecordingClock clock_;
  RecordingBoxes boxes_;
  RecordingStatus status_;
  StatusView* statusSink_ = &status_;  // where the apply procedures report
  std::vector<os::InterfaceRow> interfaces_;
  std::vector<uint8_t> records_;
  std::unique_ptr<CCameraSet> set_;
  SettingsList* list_ = nullptr;
};

TEST_F(SettingsNet, ConfigurationReadLeavesTheHeartbeatTimeoutAt20000AndTheSlotClosed) {
  Build({{0, "10.20.1.10", sim::CameraKind::Gen2Usb3}});
  uint8_t cfg = 0;
  ASSERT_EQ(set_->ReadGigEConfigFlags(&cfg, 0), 0u);
  EXPECT_EQ(cfg, kCfgDhcpOff);
  EXPECT_EQ(set_->m_BCfg[0], kCfgDhcpOff);
  // The longer heartbeat timeout is written for the connection and remains in the camera after the
  // connection has closed.
  EXPECT_EQ(Word(0, kHeartbeatTimeoutRegister), 20000u);
  EXPECT_EQ(Word(0, 0x0A00), 0u) << "control access given back";
  EXPECT_EQ(set_->GevCamNum(), kNoGevCamera);
  EXPECT_FALSE(set_->GevOpen());
}

TEST_F(SettingsNet, DhcpChangeWritesByte7AndTheOtherBytesAsRead) {
  Build({{0, "10.20.1.10", sim::CameraKind::Gen2Usb3}});
  // Gives the first four bytes a recognisable pattern; the register is stored high byte first, so
  // the block begins 11 22 33 44.
  ASSERT_EQ(cameras_[0]->WriteRegister(kConfigBlockAddress, 0x11223344), 0);
  uint8_t cfg = 0;
  ASSERT_EQ(set_->ReadGigEConfigFlags(&cfg, 0), 0u);
  // The wanted state now differs from the state just read, which makes this camera one that the
  // apply step has to write.
  set_->m_DWDhcp[0] = 1;
  EXPECT_EQ(set_->ApplyDhcpSettings(), 0);
  uint8_t block[8] = {};
  ASSERT_EQ(cameras_[0]->ReadMemory(kConfigBlockAddress, block, 8), 0);
  // The configuration byte is the last of the eight: it becomes 6 for DHCP on, while the pattern
  // and the zeros come back unchanged.
  const uint8_t expected[8] = {0x11, 0x22, 0x33, 0x44, 0, 0, 0, 6};
  EXPECT_EQ(std::memcmp(block, expected, 8), 0);
  EXPECT_EQ(status_.texts[2].back(), "Set GigE Configuration(s) succeeded!");
  EXPECT_EQ(status_.bars[2].back(), 100);
  EXPECT_EQ(set_->GevCamNum(), kNoGevCamera);
}

TEST_F(SettingsNet, ABlockReadAsZeroIsReadAgainAndNothingIsWritten) {
  Build({{0, "10.20.1.10", sim::CameraKind::Gen2Usb3}});
  // Clears the second half of the block, and with it the configuration byte.
  ASSERT_EQ(cameras_[0]->WriteRegister(kConfigBlockAddress + 4, 0), 0);
  // Starts at 1 so that the 0 expected below can only come from the read.
  uint8_t cfg = 1;
  ASSERT_EQ(set_->ReadGigEConfigFlags(&cfg, 0), 0u);
  EXPECT_EQ(cfg, 0);
  // Taken after the first read, so the check below counts just the read that the write attempt
  // makes.
  const size_t reads = cameras_[0]->Log().CountRequests(sim::gvcp::kReadMemCmd);
  // The call reports success although it writes nothing: a configuration byte of 0 is read once
  // more and, still 0, left alone without a message box.
  EXPECT_EQ(set_->WriteGigEConfigFlags(kCfgDhcpOn, 0), 0u);
  EXPECT_EQ(cameras_[0]->Log().CountRequests(sim::gvcp::kReadMemCmd), reads + 1);
  EXPECT_EQ(cameras_[0]->Log().CountRequests(sim::gvcp::kWriteMemCmd), 0u);
  EXPECT_EQ(Word(0, kConfigBlockAddress + 4), 0u);
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(SettingsNet, ACameraOfAnotherKindGetsNoConnection) {
  Build({{0, "10.20.1.20", sim::CameraKind::Gen2Usb2}});
  uint8_t cfg = 0;
  EXPECT_EQ(set_->ReadGigEConfigFlags(&cfg, 0), kErrNotGen2Usb3);
  EXPECT_EQ(set_->OpenGevConnection(set_->Record(0).CameraIp()), kErrNotGen2Usb3);
  // An unknown address gives the same code as a camera of the wrong kind, so callers cannot tell
  // the two apart by the result.
  EXPECT_EQ(set_->OpenGevConnection(0x0B0B0B0B), kErrNotGen2Usb3) << "an address not in the list";
  EXPECT_EQ(set_->GevCamNum(), kNoGevCamera);
  // No memory read reached the camera, and its control register below is still 0: the refusal
  // comes before a connection is opened.
  EXPECT_EQ(cameras_[0]->Log().CountRequests(sim::gvcp::kReadMemCmd), 0u);
  EXPECT_EQ(Word(0, 0x0A00), 0u);
}

TEST_F(SettingsNet, AdapterLinksGiveMtuPacketSizeAndTheirWarnings) {
  Build({{0, "10.20.1.10", sim::CameraKind::Gen2Usb3},
         {0, "10.20.1.20", sim::CameraKind::Gen2Usb2},
         {1, "10.20.2.10", sim::CameraKind::Gen2Usb3}});
  // The three values in each array belong to the cameras in Build order: USB3 and USB2 behind the
  // first adapter, USB3 behind the second. At MTU 1500 a USB3 camera gets 1440 and the USB2 camera
  // keeps 1500. At 9014 the MTU is kept but the packet size stops at 8192. A camera whose adapter
  // has no row gets 9014, 1460 and 1000. Speeds are in MBit, so 100000000 bits per second gives
  // 100.
  struct {
    const char* name;
    std::vector<os::InterfaceRow> rows;
    uint32_t mtu[3], maxSize[3], speed[3];
    size_t boxes;
  } cases[] = {
      {"Mtu1500", {RowOf(ToolAdapter(0), 1500, 1000000000), RowOf(ToolAdapter(1), 1500, 1000000000)},
       {1440, 1500, 1440}, {1440, 1500, 1440}, {1000, 1000, 1000}, 0},
      {"Jumbo", {RowOf(ToolAdapter(0), 9014, 1000000000), RowOf(ToolAdapter(1), 9014, 1000000000)},
       {9014, 9014, 9014}, {8192, 8192, 8192}, {1000, 1000, 1000}, 0},
      {"SecondMissingFirstSlow", {RowOf(ToolAdapter(0), 1500, 100000000)},
       {1440, 1500, 9014}, {1440, 1500, 1460}, {100, 100, 1000}, 2},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    interfaces_ = c.rows;
    // The boxes add up over the cases, so each case starts with none.
    boxes_.shown.clear();
    set_->CheckAdapterLinks();
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(set_->m_DWMtu[i], c.mtu[i]) << i;
      EXPECT_EQ(set_->m_DWMaxPacketSize[i], c.maxSize[i]) << i;
      EXPECT_EQ(set_->m_DWLinkSpeed[i], c.speed[i]) << i;
      // The status is 5 in all three cases, even for the camera whose adapter has no row.
      EXPECT_EQ(set_->m_DWNicStatus[i], 5u) << i;
    }
    ASSERT_EQ(boxes_.shown.size(), c.boxes);
    if (c.boxes) {
      EXPECT_EQ(boxes_.shown[0], "linkbench: Warning!: olk.cedar 10.20.1.10.\n connection only 100 MBit!");
    }
  }
}

TEST_F(SettingsNet, ApplyIpMovesChangedCamerasAndWaitsForTheirAnswers) {
  Build({{0, "10.20.1.10", sim::CameraKind::Gen2Usb3},
         {0, "10.20.1.20", sim::CameraKind::Gen2Usb3},
         {1, "10.20.2.10", sim::CameraKind::Gen2Usb3}});
  // Cameras 0 and 2 get new addresses and camera 1 keeps its own, so the progress text must speak
  // of 2 cameras, and camera 1 must not move.
  set_->m_DWCamIp[0] = os::AddressFromString("10.20.1.110");
  set_->m_DWCamIp[2] = os::AddressFromString("10.20.2.110");
  // Handle 0 means that there is no cancel event.
  EXPECT_EQ(set_->ApplyIpSettings(0), 0);
  EXPECT_EQ(cameras_[0]->CurrentIp(), os::AddressFromString("10.20.1.110"));
  EXPECT_EQ(cameras_[1]->CurrentIp(), os::AddressFromString("10.20.1.20"));
  EXPECT_EQ(cameras_[2]->CurrentIp(), os::AddressFromString("10.20.2.110"));
  EXPECT_EQ(status_.texts[0].front(), "2 camera(s) in progress - please wait |.");
  EXPECT_EQ(status_.texts[0].back(), "Camera(s) configured successfully.");
  EXPECT_EQ(status_.bars[0].back(), 100);
  // The procedure asked for exactly two waits of 2000 ms, which the recording clock did not really
  // spend.
  EXPECT_EQ(std::count(clock_.sleeps.begin(), clock_.sleeps.end(), 2000u), 2);
}

TEST_F(SettingsNet, ApplyIpEndsWithoutAnswerOrOnCancel) {
  Build({{0, "10.20.1.10", sim::CameraKind::Gen2Usb3}});
  // The camera stays silent at the new address, so the waiting has to end by itself.
  cameras_[0]->SetIpCollision(os::AddressFromString("10.20.1.110"));  // never answers there
  set_->m_DWCamIp[0] = os::AddressFromString("10.20.1.110");
  // A missing answer is not a failure: the result is still 0 and the bar reaches 100, but the text
  // asks for the adapter's IP to be set.
  EXPECT_EQ(set_->ApplyIpSettings(0), 0);
  EXPECT_EQ(status_.texts[0].back(), "Camera(s) configured successfully - please set NIC IP(s).");
  EXPECT_EQ(status_.bars[0].back(), 100);

  // Created already signalled and manual-reset, so the apply finds the cancel at its first look
  // and at each later one.
  os::Handle cancel = os::CreateEvent(true, true, nullptr);
  ASSERT_NE(cancel, 0u);
  EXPECT_EQ(set_->ApplyIpSettings(cancel), -1);
  EXPECT_EQ(status_.texts[0].back(), "Canceled by user!");
  EXPECT_EQ(status_.bars[0].back(), 0);
  os::CloseHandle(cancel);
}

TEST_F(SettingsNet, PacketSettingsOfTwoCamerasBehindOneAdapterLeaveTheLatersValues) {
  Build({{0, "10.20.1.10", sim::CameraKind::Gen2Usb3}, {0, "10.20.1.20", sim::CameraKind::Gen2Usb3}});
  // The large MTU raises the packet size limit to 8192, which the 9000 below exceeds.
  interfaces_ = {RowOf(ToolAdapter(0), 9014, 1000000000)};
  set_->CheckAdapterLinks();
  // Both cameras start from 40 and 1280, so the values set next count as changes.
  for (int i = 0; i < 2; ++i) set_->m_DWDelayOrg[i] = 40, set_->m_DWSizeOrg[i] = 1280;
  set_->m_DWDelay[0] = 50, set_->m_DWSize[0] = 1280;
  set_->m_DWDelay[1] = 70, set_->m_DWSize[1] = 9000;
  ASSERT_EQ(set_->ApplyPacketSettings(), 0);
  gige2::TransferParametersGigE record{};
  // Both cameras share one record, because the file is keyed by the adapter's hardware address.
  // The second camera's values are what remains: delay 70 is stored as 7000 and size 9000 is
  // limited to 8192. The first camera's 50, which would be 5000, is gone.
  ASSERT_EQ(ReadParamFile(set_->AdapterMacOf(0), &record), 0u);
  EXPECT_EQ(record.packetDelay, 7000u);
  EXPECT_EQ(record.packetSize, 8192u);
  EXPECT_EQ(record.resendPercent, 30u);
  EXPECT_EQ(record.flags & 1, 1u);
  EXPECT_EQ(status_.bars[1].back(), 100);
}

TEST_F(SettingsNet, PacketSettingsIntoAFileThatCannotBeWrittenFail) {
  Build({{0, "10.20.1.10", sim::CameraKind::Gen2Usb3}});
  std::string path;
  // The file has to exist first, since the open below takes an existing file only.
  ASSERT_EQ(CreateParamFileIfMissing(&path), 0);
  // Share mode 0 keeps others from opening the file while this handle is held, which makes the
  // apply step fail.
  os::Handle held = os::CreateFile(path.c_str(), os::kGenericRead | os::kGenericWrite, 0, os::kOpenExisting,
                                   os::kFileAttributeNormal);
  ASSERT_NE(held, 0u);
  set_->m_DWDelay[0] = 60;
  EXPECT_EQ(set_->ApplyPacketSettings(), -1);
  // Released before the checks, because a failed ASSERT returns from the test at once.
  os::CloseHandle(held);
  // The same sentence must appear twice: in the packet settings' status line and in the message
  // box.
  const std::string text = "Error: Cannot access file " + path + "!";
  EXPECT_EQ(status_.texts[1].back(), text);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0], "FILE Access Error: " + text);
}

}  // namespace

// ------------------------------------------------------------------ the list

class FixedEditor : public EditorWindow {
 public:
  std::string Text() const override { return text; }
  void SetText(const std::string& t) override { text = t; }
  // There is no real window, so showing and hiding do nothing; the text alone matters to the list.
  void ShowOver(const CellRect&) override {}
  void Hide() override {}
  std::string text;
};

// What one cell must show; foreground is compared with the text colour that the list paints.
struct ExpectedCell {
  const char* text;
  uint32_t background, foreground;
  bool editable;
};

// Adds a list control without a window, so that cell texts, colours and locks can be read back
// after the list logic has run.
class SettingsListNet : public SettingsNet {
 protected:
  // Five classes over three adapters: two cameras behind the first, an old
  // firmware and a camera without access behind the second, a lone camera
  // and one outside its adapter's network behind the third.
  void BuildFixture() {
    // Every column shares the one editor, so no column is left without one.
    for (EditorWindow*& e : view_.editors.columns) e = &editor_;
    Build({{0, "10.0.0.10", sim::CameraKind::Gen2Usb3},
           {0, "10.0.0.20", sim::CameraKind::Gen2Usb2},
           {1, "10.0.1.30", sim::CameraKind::Gen2Usb3, "V1.0"},
           {1, "10.0.1.40", sim::CameraKind::Gen2Usb3, nullptr, true},
           {2, "10.0.2.50", sim::CameraKind::Gen2Usb3},
           {2, "192.168.9.60", sim::CameraKind::Gen2Usb3}},
          {"10.0.0.1", "10.0.1.1", "10.0.2.1"}, &view_);
  }
  // A cell can be locked by its row, its column or itself; a single lock is enough to make it
  // read-only.
  bool Editable(int row, int column) const {
    return !list_view_.IsRowReadOnly(row) && !list_view_.IsColumnReadOnly(column) &&
           !list_view_.IsCellReadOnly(row, column);
  }
  void ExpectCell(int row, int column, const ExpectedCell& e) {
    // Names the row and column in a failure, since the callers run this in loops.
    SCOPED_TRACE(testing::Message() << "row " << row << " column " << column);
    EXPECT_EQ(list_view_.GetItemText(row, column), e.text);
    const CellColors c = list_view_.PaintColors(row, column);
    EXPECT_EQ(c.background, e.background);
    EXPECT_EQ(c.text, e.foreground);
    EXPECT_EQ(Editable(row, column), e.editable);
  }

  CListCtrlEx list_view_;
  FixedEditor editor_;
  int redraws_ = 0;
  std::vector<bool> setButton_;
  // Declared last because it refers to the control above, and its callbacks count redraws and log
  // each state of the "Set" button in order.
  SettingsList::View view_{list_view_, {}, [this] { ++redraws_; }, [this](bool on) { setButton_.push_back(on); },
                           true, ""};
};

TEST_F(SettingsListNet, FillShowsEveryClassWithItsTextsColoursAndReadOnlyCells) {
  BuildFixture();
  list_->FillCameraList();
  ASSERT_EQ(list_view_.GetItemCount(), 6);
  ASSERT_EQ(list_view_.GetColumnCount(), 12);
  // Stands for a cell without a colour of its own, as opposed to one that was painted white.
  constexpr uint32_t N = kNoColor;
  const ExpectedCell yellow40{"40", kYellow, kBlack, true}, yellow1280{"1280", kYellow, kBlack, true};
  // The first row finds no switch and writes it; the later rows read it back.
  const ExpectedCell written{"disabled", N, N, true}, sync{"disabled", kWhite, kBlack, true};
  const ExpectedCell greenMask{"255.255.255.0", kGreen, kBlack, true};
  // The columns are delay, camera IP, camera mask, packet size, DHCP and sync. Locked cells carry
  // the reason in colour and often in text: pale green for the USB2 camera, coral for old firmware
  // or a foreign network, grey for no access. The foreign camera keeps its two address cells
  // editable, in red, so that it can be moved into the adapter's network.
  const ExpectedCell expected[6][6] = {
      {yellow40, {"10.0.0.10", kGreen, kBlack, true}, greenMask, yellow1280,
       {"disabled", kGreen, kBlack, true}, written},
      {yellow40, {"10.0.0.20", kGreen, kBlack, true}, greenMask, {"1460", kPaleGreen, kSlateGrey, false},
       {"    [x]", kPaleGreen, kSlateGrey, false}, sync},
      {{"OLD FW", kLightCoral, kSlateGrey, false}, {"10.0.1.30", kGreen, kBlack, true}, greenMask,
       {"1460", kLightCoral, kSlateGrey, false}, {"    [x]", kLightCoral, kSlateGrey, false}, sync},
      {{"NO ACCESS", kLightGrey, kSlateGrey, false}, {"10.0.1.40", kLightGrey, kSlateGrey, false},
       {"255.255.255.0", kLightGrey, kSlateGrey, false}, {"1280", kLightGrey, kSlateGrey, false},
       {"-", kLightGrey, kSlateGrey, false}, {"disabled", kWhite, kBlack, false}},
      {yellow40, {"10.0.2.50", kGreen, kBlack, true}, greenMask, yellow1280,
       {"disabled", kGreen, kBlack, true}, sync},
      {{"INVALID", kLightCoral, kSlateGrey, false}, {"192.168.9.60", kRed, kBlack, true},
       {"255.255.255.0", kRed, kBlack, true}, {"1280", kLightCoral, kSlateGrey, false},
       {"-", kLightCoral, kSlateGrey, false}, sync},
  };
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 6; ++c) ExpectCell(r, c, expected[r][c]);
  // Two cameras behind one adapter give a switch with a letter for each adapter. The third adapter
  // has one camera in its network, shown as P2P, and one outside it, shown with a question mark.
  const char* topology[6] = {"SwitchA", "SwitchA", "SwitchB", "SwitchB", "P2P", "Switch?"};
  for (int r = 0; r < 6; ++r) EXPECT_EQ(list_view_.GetItemText(r, kColTopology), topology[r]) << r;
  EXPECT_EQ(boxes_.shown, (std::vector<std::string>{
                              "linkbench: Warning!: Please update FW of the GiGE/USB Interface Card of camera "
                              "10.0.1.30."}));
  // Starts at 1 so that the 0 below must come from the file, where filling the list has written
  // it.
  uint32_t enabled = 1;
  EXPECT_EQ(ReadCameraSyncFromIni(&enabled), 0u) << "MultiCameraSync written";
  EXPECT_EQ(enabled, 0u);
  // This timeout is what a configuration read leaves behind, so it serves as a trace of the
  // connection.
  EXPECT_EQ(Word(0, kHeartbeatTimeoutRegister), 20000u) << "the configuration byte was read";
}

TEST_F(SettingsListNet, CellRulesBoundTypedValuesAndShareTheDelayWithPeers) {
  BuildFixture();
  list_->FillCameraList();
  // 250 is above the limit and becomes 200. Row 1 follows because its camera is behind the same
  // adapter, while row 4 keeps 40.
  list_view_.SetItemText(0, kColDelay, "250");
  list_->UpdatePacketDelayCell(0);
  for (int r : {0, 1}) {
    SCOPED_TRACE(r);
    EXPECT_EQ(list_view_.GetItemText(r, kColDelay), "200");
    EXPECT_EQ(list_view_.PaintColors(r, kColDelay).background, kRoyalBlue);
    EXPECT_EQ(list_->m_DWDelay[r], 200u);
  }
  EXPECT_EQ(list_view_.GetItemText(4, kColDelay), "40") << "another network";
  EXPECT_EQ(list_->PacketDelayChanged(0), 1);

  // Sets the upper limit by hand. 9000 is then cut to 8192 and 100 is raised to the lower limit of
  // 576.
  list_->m_DWMaxPacketSize[0] = 8192;
  for (auto [typed, shown] : {std::pair{"9000", "8192"}, std::pair{"100", "576"}}) {
    list_view_.SetItemText(0, kColSize, typed);
    list_->UpdatePacketSizeCell(0);
    EXPECT_EQ(list_view_.GetItemText(0, kColSize), shown);
    EXPECT_EQ(list_view_.PaintColors(0, kColSize).background, kRoyalBlue);
  }

  list_view_.SetItemText(0, kColCamIp, "10.0.0.99");
  EXPECT_EQ(list_->UpdateCameraIpCell(0), 1);
  EXPECT_EQ(list_view_.PaintColors(0, kColCamIp).background, kRoyalBlue);
  list_view_.SetItemText(0, kColCamIp, "10.0.0");
  EXPECT_EQ(list_->UpdateCameraIpCell(0), 0);
  EXPECT_EQ(list_->m_DWCamIp[0], kInvalidAddress);
  EXPECT_EQ(list_view_.PaintColors(0, kColCamIp).background, kRed);
}

TEST_F(SettingsListNet, EditHandlersRecolourSwitchSetAndRedraw) {
  BuildFixture();
  list_->FillCameraList();
  // Filling the list may redraw as well, so the count starts here.
  redraws_ = 0;
  list_->OnDhcpEdited(0, 1);
  EXPECT_EQ(list_view_.PaintColors(0, kColDhcp).background, kRoyalBlue);
  EXPECT_EQ(list_->DhcpChanged(1), 1);
  // Going back to the value read from the camera is no change any more: the cell turns green again
  // and the button goes off.
  list_->OnDhcpEdited(0, 0);
  EXPECT_EQ(list_view_.PaintColors(0, kColDhcp).background, kGreen);
  EXPECT_EQ(setButton_, (std::vector<bool>{true, false}));
  list_->OnDhcpEdited(3, 1);  // no access: nothing
  EXPECT_EQ(list_->m_DWDhcp[3], 0u);

  setButton_.clear();
  list_view_.SetItemText(0, kColCamSubnet, "255.255.0.0");
  list_->OnCameraSubnetEdited(0);
  EXPECT_EQ(list_view_.PaintColors(0, kColCamSubnet).background, kRoyalBlue);
  EXPECT_EQ(list_view_.PaintColors(0, kColNicSubnet).background, kLightSteelBlue);
  // The button goes off first and comes on again once the mask has proved valid; the broken mask
  // further down leaves it off.
  EXPECT_EQ(setButton_, (std::vector<bool>{false, true}));
  setButton_.clear();
  list_view_.SetItemText(0, kColCamSubnet, "255.255");
  list_->OnCameraSubnetEdited(0);
  EXPECT_EQ(setButton_, (std::vector<bool>{false}));
  EXPECT_EQ(list_view_.PaintColors(0, kColNicSubnet).background, kLightSteelBlue) << "left alone";

  // Sync is one setting for all cameras, so an edit in row 2 shows in all six rows, even in the
  // one without access.
  list_->OnSyncEdited(2, 1);
  EXPECT_EQ(list_->m_DWSync, 1u);
  for (int r = 0; r < 6; ++r) EXPECT_EQ(list_view_.GetItemText(r, kColSync), "enabled") << r;
  // Two DHCP edits, two mask edits and one sync edit make five; the edit in row 3 returned without
  // a redraw.
  EXPECT_EQ(redraws_, 5) << "each handler but the one of the row without access";
}

// ---------------------------------------------------------------- the dialog

namespace {

// The dialog's window: what the logic showed, from both threads; the
// worker's passes wait in a queue that the test runs as the
// user-interface thread would.
class FakeSetWindow : public CameraSetWindow {
 public:
  bool Exists() const override { return true; }
  void Show(SetControl, bool) override {}
  void Enable(SetControl control, bool on) override {
    // The dialog's worker and the test thread both reach these fields, so each access takes the
    // lock.
    std::lock_guard<std::mutex> g(lock_);
    // "Set" keeps its history, because the checks look at the state after each pass; for the reset
    // button the latest state is enough.
    if (control == SetControl::Set) setEnabled.push_back(on);
    if (control == SetControl::ResetIp) resetEnabled = on;
  }
  void SetLabel(SetControl control, const std::string& text) override {
    std::lock_guard<std::mutex> g(lock_);
    if (control == SetControl::Set) setLabel = text;
  }
  void Place(SetControl, const Rect&) override {}
  void Move(SetControl, int, int) override {}
  void SetColumnWidth(int column, int width) override {
    std::lock_guard<std::mutex> g(lock_);
    widths[column] = width;
  }
  void RedrawList() override {}
  void SetText(StatusLine line, const std::string& text) override {
    std::lock_guard<std::mutex> g(lock_);
    texts[static_cast<int>(line)].push_back(text);
  }
  void SetProgress(StatusLine line, int percent) override {
    std::lock_guard<std::mutex> g(lock_);
    bars[static_cast<int>(line)].push_back(percent);
  }
  // The function is just queued, never run here, so the worker's passes touch the list on the
  // test's thread alone and at a moment the test chooses.
  void OnUiThread(std::function<void()> fn) override {
    std::lock_guard<std::mutex> g(lock_);
    queue_.push_back(std::move(fn));
    queued_.notify_all();
  }
  // Runs the next pass that the worker queued: false when none came.
  bool RunPass() {
    std::unique_lock<std::mutex> g(lock_);
    // Gives up after ten seconds, so a worker that queues nothing fails the test instead of
    // hanging it.
    if (!queued_.wait_for(g, std::chrono::seconds(10), [this] { return !queue_.empty(); })) return false;
    std::function<void()> fn = std::move(queue_.front());
    queue_.pop_front();
    // Unlocked before the call, because a pass calls back into Enable or SetText, and this mutex
    // cannot be locked twice by one thread.
    g.unlock();
    fn();
    return true;
  }
  // Returns a copy made under the lock, so the caller can compare it while the worker goes on
  // writing.
  template <class T>
  T Get(const T& field) {
    std::lock_guard<std::mutex> g(lock_);
    return field;
  }

  std::vector<bool> setEnabled;
  bool resetEnabled = false;
  std::string setLabel;
  std::map<int, int> widths;
  std::vector<std::string> texts[3];
  std::vector<int> bars[3];

 private:
  std::mutex lock_;
  std::condition_variable queued_;
  std::deque<std::function<void()>> queue_;
};

// Puts the dialog logic and its worker thread on top of the list. Open builds everything, Pass
// runs one queued check of the edits, and Apply presses "Set" and waits for the end.
class CameraSetDialogNet : public SettingsListNet {
 protected:
  void Open(const std::vector<Cam>& cams) {
    // Must come before Build, which binds the model's status output to whatever this points to at
    // that time.
    statusSink_ = &window_;
    for (EditorWindow*& e : view_.editors.columns) e = &editor_;
    Build(cams, {"10.20.1.1", "10.20.2.1"}, &view_);
    // The dialog sizes its controls from these process-wide values, which the start dialog would
    // otherwise have set.
    g_iDlgWidth = 400;
    g_iDlgHeight = 300;
    dialog_ = std::make_unique<CameraSetDialog>(*list_, window_);
  }
  void Apply() {
    // False means that the dialog stays open while the work goes on; after the work is done the
    // same button closes it and OnSet gives true.
    EXPECT_FALSE(dialog_->OnSet());
    ASSERT_TRUE(os::WaitUntil([this] { return dialog_->Done(); }, 60000));
    // With the worker stopped, the checks that follow see final values.
    dialog_->StopWorker();
  }
  // The texts of the three status lines; each bar ends at 100.
  void ExpectStatus(const std::vector<std::string>& ip, const std::vector<std::string>& delay,
                    const std::vector<std::string>& config) {
    const std::vector<std::string>* expected[3] = {&ip, &delay, &config};
    for (int i = 0; i < 3; ++i) {
      // The whole history is compared, so an extra or missing message fails as well as a wrong
      // last one.
      EXPECT_EQ(window_.Get(window_.texts[i]), *expected[i]) << i;
      EXPECT_EQ(window_.Get(window_.bars[i]).back(), 100) << i;
    }
    EXPECT_EQ(window_.Get(window_.setLabel), "Done");
    EXPECT_TRUE(window_.Get(window_.setEnabled).back());
  }
  // A pass with the list as the user left it; the state of "Set" after it.
  bool Pass() {
    EXPECT_TRUE(window_.RunPass());
    return window_.Get(window_.setEnabled).back();
  }

  // Declared before the dialog, so it outlives the dialog, which holds a reference to it.
  FakeSetWindow window_;
  std::unique_ptr<CameraSetDialog> dialog_;
};

TEST_F(CameraSetDialogNet, OnlyTheSyncStepRunsAndMarksEverySection) {
  Open({{0, "10.20.1.10", sim::CameraKind::Gen2Usb3}, {1, "10.20.2.10", sim::CameraKind::Gen2Usb3}});
  const uint64_t macs[2] = {network_.GetNicMac(ToolAdapter(0)), network_.GetNicMac(ToolAdapter(1))};
  std::string path;
  ASSERT_EQ(CreateParamFileIfMissing(&path), 0);
  // Both sections exist beforehand with different flags, 0x01 and 0x21, so a later change of flags
  // can be told from a section written anew.
  ASSERT_EQ(WriteEthernetParams(macs[0], gige2::TransferParametersGigE{4000, 30, 0x01, 0, 0, 1280, macs[0]}, path), 0);
  ASSERT_EQ(WriteEthernetParams(macs[1], gige2::TransferParametersGigE{4000, 30, 0x21, 0, 0, 1280, macs[1]}, path), 0);
  dialog_->OnInitDialog();
  EXPECT_FALSE(window_.Get(window_.resetEnabled)) << "two cameras";
  // Nothing has been edited yet, so the first pass leaves "Set" disabled.
  EXPECT_FALSE(Pass());
  list_->OnSyncEdited(0, 1);
  EXPECT_TRUE(Pass());
  Apply();
  ExpectStatus({ApplyTexts::kIpUnchanged}, {ApplyTexts::kDelayUnchanged}, {ApplyTexts::kConfigChanged});
  // A single 100 means that the bar was filled without any progress in between, as happens for a
  // step that is skipped.
  EXPECT_EQ(window_.Get(window_.bars[0]), std::vector<int>{100}) << "no IP step";
  EXPECT_EQ(window_.Get(window_.bars[1]), std::vector<int>{100}) << "no packet step";
  uint32_t sync = 0;
  EXPECT_EQ(ReadCameraSyncFromIni(&sync), 0u);
  EXPECT_EQ(sync, 1u);
  // Sync adds 0x10 and keeps the other bits: 0x01 becomes 0x11 and 0x21 becomes 0x31.
  const uint32_t flags[2] = {0x11, 0x31};
  for (int i = 0; i < 2; ++i) {
    gige2::TransferParametersGigE record;
    ASSERT_EQ(ReadParamFile(macs[i], &record), 0u) << i;
    EXPECT_EQ(record.flags, flags[i]) << i;
    EXPECT_EQ(record.packetDelay, 4000u) << "the other keys are kept";
  }
  // The message is evaluated just on failure, when the list has an entry, so front() is not called
  // on an empty list.
  EXPECT_TRUE(boxes_.shown.empty()) << boxes_.shown.front();
  EXPECT_TRUE(dialog_->OnSet()) << "\"Done\" closes";
}

TEST_F(CameraSetDialogNet, AnIpChangedAndMadeInvalidKeepsSetEnabledAndChangesNothing) {
  Open({{0, "10.20.1.10", sim::CameraKind::Gen2Usb3}});
  dialog_->OnInitDialog();
  EXPECT_TRUE(window_.Get(window_.resetEnabled)) << "one camera";
  EXPECT_FALSE(Pass());
  // A pass runs between the two edits so that the worker sees the valid change; without it there
  // would be no changed IP to remember when the address turns invalid.
  list_view_.SetItemText(0, kColCamIp, "10.20.1.77");
  EXPECT_TRUE(Pass());
  list_view_.SetItemText(0, kColCamIp, "10.20");
  EXPECT_TRUE(Pass()) << "the changed IP stays remembered";
  Apply();
  // The invalid address still differs from the record, so the IP step runs
  // and finds nothing to send.
  ExpectStatus({ApplyTexts::kIpChanged, ApplyTexts::kIpUnchanged}, {ApplyTexts::kDelayUnchanged},
               {ApplyTexts::kConfigUnchanged});
  // The camera still has its old address, so nothing invalid was sent.
  EXPECT_EQ(cameras_[0]->CurrentIp(), os::AddressFromString("10.20.1.10"));
}

TEST_F(CameraSetDialogNet, ExpertViewShowsAndUnlocksThePacketSizeAndDhcpColumns) {
  Open({{0, "10.20.1.10", sim::CameraKind::Gen2Usb3}});
  // The setting is process-wide and may be left over from another test, so it is fixed before the
  // dialog reads it.
  g_bExpertView = 0;
  dialog_->OnInitDialog();
  // Hidden columns are not removed but made 1 wide and read-only, so the column numbers stay valid
  // in both views.
  EXPECT_EQ(window_.Get(window_.widths), (std::map<int, int>{{kColSize, 1}, {kColDhcp, 1}}));
  EXPECT_TRUE(list_view_.IsColumnReadOnly(kColSize) && list_view_.IsColumnReadOnly(kColDhcp));
  dialog_->OnExpertView(true);
  EXPECT_EQ(window_.Get(window_.widths), (std::map<int, int>{{kColSize, 50}, {kColDhcp, 60}}));
  EXPECT_FALSE(list_view_.IsColumnReadOnly(kColSize) || list_view_.IsColumnReadOnly(kColDhcp));
  // No apply ran here, so the worker is still in its passes and has to be stopped by hand.
  dialog_->StopWorker();
  EXPECT_FALSE(dialog_->WorkerRunning());
}

}  // namespace
