// The window layer under a virtual display, each dialog driven through its
// own controls: the start dialog's "(1) Set >>" step, a cell of the network
// settings edited by double click, typing and Tab and applied with "Set", the
// factory-IP reset of a typed MAC, and the options' check boxes; and the
// start dialog as a new user meets it, through the display's pointer and
// keyboard. Cameras are camsim cameras behind veth adapters. With OLK_ARTEFACTS set, screenshots
// of the start and network settings dialogs are kept there.
#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/tooltip.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/ini_document.h"
#include "core/param_access.h"
#include "core/shared_files.h"
#include "os/file.h"
#include "os/kernel.h"
#include "os/link_speed.h"
#include "os/net.h"
#include "sim/camera.h"
#include "sim/camera_net.h"
#include "tool_fakes.h"
#include "ui/windows.h"

namespace {

using namespace linkbench;
using testing_fakes::NoWaits;
using testing_fakes::RecordingShell;
using Boxes = testing_fakes::RecordingBoxes;
using namespace linkbench::ui;

class WxEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "calib_ui_tests";
    static char* argv[] = {name, nullptr};
    wxApp::SetInstance(new wxApp());
    ASSERT_TRUE(wxEntryStart(argc, argv));
    // The toolkit's assertions fail the case instead of stopping the program.
    wxSetAssertHandler([](const wxString& file, int line, const wxString& func, const wxString& cond,
                          const wxString& msg) {
      ADD_FAILURE() << "wx assertion at " << Utf8(file) << ":" << line << " in " << Utf8(func) << ": " << Utf8(cond)
                    << " " << Utf8(msg);
    });
    loop_ = new wxGUIEventLoop();
    wxEventLoopBase::SetActive(loop_);
  }
  void TearDown() override {
    wxEventLoopBase::SetActive(nullptr);
    delete loop_;
    wxEntryCleanup();
  }
  static wxGUIEventLoop* loop_;
};
wxGUIEventLoop* WxEnvironment::loop_ = nullptr;
testing::Environment* const kWx = testing::AddGlobalTestEnvironment(new WxEnvironment);

// Runs the user-interface thread's events until done, at most ms.
bool PumpUntil(const std::function<bool()>& done, int ms = 30000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    wxTheApp->ProcessPendingEvents();
    while (WxEnvironment::loop_->Pending()) WxEnvironment::loop_->Dispatch();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    wxMilliSleep(5);
  }
}
void Pump() { (void)PumpUntil([] { return false; }, 200); }

void Click(wxWindow* button) {
  wxCommandEvent click(wxEVT_BUTTON, button->GetId());
  click.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(click);
}
void Check(wxCheckBox* box, bool on) {
  box->SetValue(on);
  wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
  event.SetEventObject(box);
  event.SetInt(on ? 1 : 0);
  box->GetEventHandler()->ProcessEvent(event);
}
void Key(wxWindow* target, int code) {
  wxKeyEvent key(wxEVT_CHAR_HOOK);
  key.m_keyCode = code;
  key.SetEventObject(target);
  target->GetEventHandler()->ProcessEvent(key);
}

bool CaptureScreen(const std::string& path) {
  const std::string command = "import -window root '" + path + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

void Screenshot(const char* name) {
  const char* dir = std::getenv("OLK_ARTEFACTS");
  if (!dir || !*dir) return;
  Pump();
  const std::string path = std::string(dir) + "/" + name + ".png";
  EXPECT_TRUE(CaptureScreen(path)) << path;
}

// The screen as drawn: through the toolkit where it reads it (wxMSW), else
// taken by import.
bool ReadScreen(wxImage* image) {
  if (wxPlatformInfo::Get().GetPortId() == wxPORT_MSW) {
    wxScreenDC screen;
    const wxSize size = screen.GetSize();
    wxBitmap bitmap(size);
    {
      wxMemoryDC memory(bitmap);
      if (!memory.Blit(0, 0, size.x, size.y, &screen, 0, 0)) return false;
    }
    *image = bitmap.ConvertToImage();
    return image->IsOk();
  }
  const std::string path = testing::TempDir() + "calib_ui_screen." + std::to_string(os::GetCurrentProcessId()) + ".bmp";
  const bool read = CaptureScreen("bmp3:" + path) && image->LoadFile(path, wxBITMAP_TYPE_BMP);
  std::remove(path.c_str());
  return read;
}

// The colour drawn on the screen at a point of the list's client area, as
// 0x00BBGGRR; kNoColor when the screen could not be read.
uint32_t DrawnColour(wxWindow& list, const wxPoint& at) {
  wxImage screen;
  if (!ReadScreen(&screen)) return kNoColor;
  const wxPoint p = list.ClientToScreen(at);
  if (p.x < 0 || p.y < 0 || p.x >= screen.GetWidth() || p.y >= screen.GetHeight()) return kNoColor;
  return Rgb(screen.GetRed(p.x, p.y), screen.GetGreen(p.x, p.y), screen.GetBlue(p.x, p.y));
}

std::string ParamValue(const char* section, const char* key) {
  std::string folder, file;
  EXPECT_TRUE(ParamPaths(&folder, &file));
  gige2::IniDocument doc;
  if (!doc.Load(file)) return "(no file)";
  return doc.GetValue(section, key);
}

class WindowSmoke : public testing::Test {
 protected:
  void SetUp() override {
    g_bToolTips = 1;
    g_bExpertView = 0;
    g_iDlgWidth = 440;
    g_iDlgHeight = 300;
  }
  // A gigabit adapter (Wine's table reports no speed for veth links, which
  // the tool would warn about).
  void AddAdapter(const char* address, int index) {
    ASSERT_EQ(net_->AddAdapter(address), index) << net_->Error();
    ASSERT_TRUE(os::SetLinkSpeedOverride(net_->HostInterface(index).c_str(), 1000000000ull));
  }
  void AddCamera(int adapter, const char* ip, uint8_t macLast) {
    sim::CameraConfig c;
    c.kind = sim::CameraKind::Gen2Usb3;
    c.model = "olk.cedar";
    c.ip = os::AddressFromString(ip);
    const uint8_t mac[6] = {0x00, 0x08, 0x5E, 0x00, 0x04, macLast};
    std::memcpy(c.mac, mac, 6);
    cameras_.push_back(net_->AddCamera(adapter, c));
    ASSERT_NE(cameras_.back(), nullptr) << net_->Error();
  }
  // Two adapters with a camera behind each, found as "(1) Set >>" finds them.
  void TwoCameras() {
    AddAdapter("10.20.1.1", 0);
    AddAdapter("10.20.2.1", 1);
    AddCamera(0, "10.20.1.10", 1);
    AddCamera(1, "10.20.2.10", 2);
    count_ = DiscoverForStep(tessel_, network_, &buffer_, 300);
    ASSERT_EQ(count_, 2u);
  }
  void SetUpTessel() { ASSERT_TRUE(tessel_.Bind()); }

  std::unique_ptr<sim::CameraNet> net_ = sim::OpenCameraNet();
  std::vector<sim::CameraControl*> cameras_;
  BoundTessel tessel_;
  NoWaits clock_;
  CameraNetwork network_{clock_};
  Boxes boxes_;
  RecordingShell shell_;
  Services services_{tessel_, network_, clock_, boxes_, shell_};
  DiscoveryBuffer buffer_;
  uint32_t count_ = 0;
};

TEST_F(WindowSmoke, StartDialogRunsTheSetStepAndGivesItsButtonsBack) {
  SetUpTessel();
  AddAdapter("10.20.1.1", 0);
  AddCamera(0, "10.20.1.10", 1);
  StartDialog start(services_);
  start.Show();
  EXPECT_EQ(Utf8(start.GetTitle()), "linkbench for GigE driver V4.1.0");
  ASSERT_NE(start.FindWindow(kIdSet1)->GetToolTip(), nullptr);
  EXPECT_EQ(Utf8(start.FindWindow(kIdSet1)->GetToolTip()->GetTip()), kSetToolTip);
  EXPECT_EQ(g_iDlgWidth, start.GetSize().GetWidth());
  ASSERT_TRUE(PumpUntil([&] { return start.IsShownOnScreen(); }));
  Screenshot("linkbench-start");

  // Inside the step's modal dialog: wait for its list, then "<< Back".
  int rows = -1;
  wxTimer timer;
  int ticks = 0;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    for (wxWindow* w : wxTopLevelWindows)
      if (auto* set = dynamic_cast<CameraSetDlg*>(w); set && set->IsModal()) {
        if (set->List().GetItemCount() == 0 && ++ticks < 400) return;
        rows = set->List().GetItemCount();
        EXPECT_FALSE(start.FindWindow(kIdSet1)->IsEnabled()) << "disabled during the step";
        timer.Stop();
        Click(set->FindWindow(wxID_CANCEL));
      }
  });
  timer.Start(50);
  Click(start.FindWindow(kIdSet1));
  timer.Stop();
  EXPECT_EQ(rows, 1);
  EXPECT_TRUE(start.FindWindow(kIdSet1)->IsEnabled());
  EXPECT_EQ(Utf8(start.FindWindow(kIdSetText)->GetLabel()), kSetStepText);
}

TEST_F(WindowSmoke, NetworkSettingsCellEditedByDoubleClickTypingAndTabIsSet) {
  SetUpTessel();
  TwoCameras();
  const uint64_t mac = network_.GetNicMac(static_cast<uint32_t>(AdapterOfRecord(network_.Nics(), buffer_.Records())));
  {
    CameraSetDlg dialog(nullptr, services_, buffer_.Records(), count_);
    dialog.Show();
    ReportList& list = dialog.List();
    ASSERT_TRUE(PumpUntil([&] { return list.GetItemCount() == 2 && dialog.IsShownOnScreen(); }));
    Screenshot("linkbench-network-settings");

    wxRect cell;
    ASSERT_TRUE(list.GetSubItemRect(0, kColDelay, cell));
    wxMouseEvent dclick(wxEVT_LEFT_DCLICK);
    // The cell's centre in the rows' window, which gets the mouse.
    const wxPoint centre = cell.GetPosition() + wxPoint(cell.width / 2, cell.height / 2);
    dclick.SetPosition(list.RowsWindow()->ScreenToClient(list.ClientToScreen(centre)));
    dclick.SetEventObject(list.RowsWindow());
    list.RowsWindow()->GetEventHandler()->ProcessEvent(dclick);
    auto* delay = static_cast<wxTextCtrl*>(dialog.FindWindow(kIdDelay));
    ASSERT_TRUE(delay->IsShown()) << "the delay editor over the cell";
    delay->SelectAll();
    delay->WriteText("60");
    EXPECT_EQ(list.Model().GetItemText(0, kColDelay), "60");
    Key(delay, WXK_TAB);
    EXPECT_FALSE(delay->IsShown());
    EXPECT_TRUE(dialog.FindWindow(kIdCamIp)->IsShown()) << "Tab goes on to the next cell";
    EXPECT_EQ(list.Model().EditedColumn(), kColCamIp);

    wxWindow* set = dialog.FindWindow(wxID_OK);
    ASSERT_TRUE(PumpUntil([&] { return set->IsEnabled(); })) << "the worker's pass sees the change";
    Click(set);
    ASSERT_TRUE(PumpUntil([&] { return Utf8(set->GetLabel()) == "Done"; }, 60000));
    EXPECT_EQ(Utf8(dialog.FindWindow(kIdDelayText)->GetLabel()).rfind("Set Packet Delay(s) and Size(s) to ", 0), 0u);
  }
  uint32_t stored = 0;
  EXPECT_EQ(ReadPacketDelayFromIni(mac, &stored), 0u);
  EXPECT_EQ(stored, 6000u);

  // Opened again, the list shows the stored delay in green, as drawn: a
  // point of the cell right of its text.
  CameraSetDlg again(nullptr, services_, buffer_.Records(), count_);
  EXPECT_EQ(again.List().Model().GetItemText(0, kColDelay), "60");
  EXPECT_EQ(again.List().Model().PaintColors(0, kColDelay).background, kGreen);
  again.Show();
  ReportList& list = again.List();
  ASSERT_TRUE(PumpUntil([&] { return list.GetItemCount() == 2 && again.IsShownOnScreen(); }));
  wxRect cell;
  ASSERT_TRUE(list.GetSubItemRect(0, kColDelay, cell));
  const wxPoint inCell(cell.GetRight() - 3, cell.y + cell.height / 2);
  uint32_t drawn = kNoColor;
  EXPECT_TRUE(PumpUntil([&] { return (drawn = DrawnColour(list, inCell)) == kGreen; }, 10000))
      << std::hex << "drawn 0x" << drawn;
  EXPECT_TRUE(boxes_.Shown().empty()) << boxes_.Shown().front();
}

CameraSetDlg* ModalSettings() {
  for (wxWindow* w : wxTopLevelWindows)
    if (auto* set = dynamic_cast<CameraSetDlg*>(w); set && set->IsModal()) return set;
  return nullptr;
}

// The modal network settings dialog once it lists its rows on the screen.
CameraSetDlg* ShownSettings(uint32_t rows) {
  CameraSetDlg* set = ModalSettings();
  return set && set->IsShownOnScreen() && set->List().GetItemCount() == static_cast<int>(rows) ? set : nullptr;
}

// As a new user would: the start dialog with the system's clock, driven by
// the pointer and the keyboard of the display. Each step waits for what the
// previous one shows; the whole run is bounded.
TEST_F(WindowSmoke, NewUserSetsADelayAndSeesItStoredInGreen) {
  SetUpTessel();
  TwoCameras();
  const Services services{tessel_, network_, SystemClock(), boxes_, shell_};
  StartDialog start(services);
  wxUIActionSimulator user;
  auto clickOn = [&](wxWindow* control) {
    user.MouseMove(control->GetScreenRect().GetPosition() + control->GetSize() / 2);
    user.MouseClick();
  };
  int step = 0;
  std::string seen;
  bool reopened = false;
  bool gaveUp = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  wxTimer script;
  script.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (std::chrono::steady_clock::now() > deadline) {
      // Stuck: said once, then "<< Back" and the start dialog ended.
      if (!gaveUp) {
        wxWindow* delay = ModalSettings() ? ModalSettings()->FindWindow(kIdDelay) : nullptr;
        wxWindow* focus = wxWindow::FindFocus();
        ADD_FAILURE() << "stopped at step " << step << ", editor shown " << (delay && delay->IsShown())
                      << ", focus " << (focus ? Utf8(focus->GetClassInfo()->GetClassName()) : "none");
        gaveUp = true;
      }
      if (CameraSetDlg* open = ModalSettings()) {
        Click(open->FindWindow(wxID_CANCEL));
        return;
      }
      script.Stop();
      start.EndModal(wxID_CANCEL);
      return;
    }
    CameraSetDlg* set = ShownSettings(count_);
    switch (step) {
      case 0:  // "(1) Set >>"
        if (!start.IsShownOnScreen()) return;
        clickOn(start.FindWindow(kIdSet1));
        ++step;
        return;
      case 1: {  // the delay cell of the first row, by double click
        if (!set) return;
        if (reopened) {
          step = 5;
          return;
        }
        wxRect cell;
        ASSERT_TRUE(set->List().GetSubItemRect(0, kColDelay, cell));
        user.MouseMove(set->List().ClientToScreen(cell.GetPosition() + cell.GetSize() / 2));
        user.MouseDblClick();
        step = 2;
        return;
      }
      case 2:  // typed over the selected text
        if (!set || !set->FindWindow(kIdDelay)->HasFocus()) return;
        user.Text("60");
        ++step;
        return;
      case 3:  // "Set" once the worker saw the change
        if (!set || set->List().Model().GetItemText(0, kColDelay) != "60" || !set->FindWindow(wxID_OK)->IsEnabled())
          return;
        clickOn(set->FindWindow(wxID_OK));
        ++step;
        return;
      case 4:  // "Done"
        if (!set || Utf8(set->FindWindow(wxID_OK)->GetLabel()) != "Done" || !set->FindWindow(wxID_OK)->IsEnabled())
          return;
        clickOn(set->FindWindow(wxID_OK));
        reopened = true;
        step = 0;
        return;
      case 5: {  // opened again: the drawn cell, then "<< Back"
        if (!set) return;
        wxRect cell;
        ASSERT_TRUE(set->List().GetSubItemRect(0, kColDelay, cell));
        const uint32_t drawn = DrawnColour(set->List(), wxPoint(cell.GetRight() - 3, cell.y + cell.height / 2));
        if (drawn != kGreen) return;
        seen = set->List().Model().GetItemText(0, kColDelay);
        clickOn(set->FindWindow(wxID_CANCEL));
        ++step;
        return;
      }
      case 6:  // "Quit"
        if (set || !start.IsShownOnScreen() || !start.FindWindow(kIdSet1)->IsEnabled()) return;
        clickOn(start.FindWindow(wxID_CANCEL));
        ++step;
        return;
      default:
        return;
    }
  });
  script.Start(100);
  start.ShowModal();
  script.Stop();
  EXPECT_EQ(step, 7);
  EXPECT_EQ(seen, "60") << "the list opened again shows the stored delay in green";
  int stored6000 = 0;
  for (uint32_t adapter = 0; adapter < network_.Nics().count; ++adapter) {
    uint32_t stored = 0;
    if (ReadPacketDelayFromIni(network_.GetNicMac(adapter), &stored) == 0 && stored == 6000) ++stored6000;
  }
  EXPECT_EQ(stored6000, 1) << "6000 for the adapter of the first row only";
  EXPECT_TRUE(boxes_.Shown().empty()) << boxes_.Shown().front();
}

TEST_F(WindowSmoke, FactoryIpOfATypedMacEndsWithQuit) {
  SetUpTessel();
  AddAdapter("192.168.144.1", 0);
  AddCamera(0, "10.99.0.5", 0x90);
  uint8_t record[256] = {};
  ForceIpDlg dialog(nullptr, services_, record, false);
  dialog.Show();
  wxWindow* set = dialog.FindWindow(wxID_OK);
  EXPECT_FALSE(set->IsEnabled());
  const char* parts[6] = {"00", "08", "5e", "00", "04", "90"};
  for (int k = 0; k < 6; ++k) dialog.MacBox(k)->SetValue(parts[k]);
  ASSERT_TRUE(PumpUntil([&] { return set->IsEnabled(); }));
  Click(set);
  ASSERT_TRUE(PumpUntil([&] { return dialog.Idle() && Utf8(set->GetLabel()) == "Quit"; }, 60000))
      << Utf8(dialog.FindWindow(kIdForceStatus)->GetLabel());
  EXPECT_EQ(Utf8(dialog.FindWindow(kIdForceStatus)->GetLabel()), "Force camera IP address succeeded! Press 'Quit' ");
  EXPECT_EQ(cameras_[0]->CurrentIp(), os::AddressFromString("192.168.144.200"));
  EXPECT_EQ(boxes_.Shown().size(), 1u);
}

TEST_F(WindowSmoke, OptionsCheckBoxesWriteTheFileAndShowTheLogFolder) {
  OptionsDlg dialog(nullptr, services_);
  dialog.Show();
  auto* tips = static_cast<wxCheckBox*>(dialog.FindWindow(kIdToolTips));
  auto* logging = static_cast<wxCheckBox*>(dialog.FindWindow(kIdGen2Logging));
  EXPECT_TRUE(tips->GetValue());
  EXPECT_FALSE(logging->GetValue());
  Check(tips, false);
  EXPECT_EQ(g_bToolTips, 0);
  EXPECT_EQ(ParamValue("linkbenchParams", "ToolTip"), "0");
  EXPECT_EQ(ParamValue("Logging", "LOGGING"), "0x00000000");
  Check(logging, true);
  EXPECT_EQ(ParamValue("Logging", "LOGGING"), "0xFFFFFFFF");
  std::string folder, file;
  ASSERT_TRUE(ParamPaths(&folder, &file));
  EXPECT_TRUE(os::FileExists((folder + kGen2LogFileName).c_str()));
  Click(dialog.FindWindow(kIdShowLogPath));
  EXPECT_EQ(shell_.opened, std::vector<std::string>{folder});
  EXPECT_TRUE(boxes_.Shown().empty());
}

}  // namespace
