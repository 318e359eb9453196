// The "Camera Network Settings" dialog (CCameraSet, dialog 133) over the
// camera table of settings_list.h: its layout from the start dialog's size,
// expert view, the worker thread that watches the cells every 200 ms and
// applies the changes when "Set" is pressed, the factory-IP button, and the
// tool tips' texts.
//
// Threads: the On* handlers, the layout and StopWorker run on the
// user-interface thread; the worker runs WorkerLoop. The model's arrays are
// atomics. The worker reaches the controls only through CameraSetWindow:
// the window layer marshals those calls to the user-interface thread, and
// runs what the worker hands to OnUiThread there (the cells' 200 ms pass).
// The worker is always joined before the dialog's objects go: "<< Back",
// the window's destruction, a confirmed factory-IP reset and the destructor
// stop it and wait for its end.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "core/settings_list.h"
#include "os/kernel.h"

namespace linkbench {

struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

// The dialog's controls that the logic places, shows or enables.
enum class SetControl {
  Dialog, List, ExpertView, ResetIp, Back, Set,
  StatusGroup, IpText, DelayText, ConfigText, IpBar, DelayBar, ConfigBar,
};

class CameraSetWindow : public StatusView {
 public:
  // Whether the dialog's window still exists (any thread).
  virtual bool Exists() const = 0;
  virtual void Show(SetControl control, bool on) = 0;
  virtual void Enable(SetControl control, bool on) = 0;
  virtual void SetLabel(SetControl control, const std::string& text) = 0;
  virtual void Place(SetControl control, const Rect& rect) = 0;
  // Moves keeping the control's template size.
  virtual void Move(SetControl control, int left, int top) = 0;
  virtual void SetColumnWidth(int column, int width) = 0;
  virtual void RedrawList() = 0;
  // Runs fn on the user-interface thread (here: at once).
  virtual void OnUiThread(std::function<void()> fn) { fn(); }
};

// The layout of OnInitDialog for the start dialog's size (w, h).
struct CameraSetLayout {
  Rect list, dialog, resetIp, back, set, expertView;
  bool resetEnabled;  // fewer than 2 cameras
};
CameraSetLayout LayOutCameraSet(int w, int h, uint32_t cameras);
constexpr int kMaxListRows = 20;
// The editors' text limits: delay, IP, subnet, packet size.
constexpr int kDelayLimit = 3, kAddressLimit = 15, kPacketSizeLimit = 4;

// The texts of the apply's status lines.
struct ApplyTexts {
  static constexpr char kIpChanged[] = "Set changed Ip address(es) and subnet-mask(s).";
  static constexpr char kIpUnchanged[] = "There are no changed Ip address(es) or subnet-mask(s).";
  static constexpr char kDelayChanged[] = "Set changed Packet Delay(s) and Size(s).";
  static constexpr char kDelayUnchanged[] = "There is(are) no changed Packet Delay(s) or Size(s).";
  static constexpr char kConfigChanged[] = "Set changed GigE Configuration(s).";
  static constexpr char kConfigUnchanged[] = "There is(are) no changed GigE Configuration(s).";
};

// The ten tool tips: the control and its text.
enum class TipControl { List, Delay, CamIp, CamSubnet, PacketSize, Dhcp, Sync, ExpertView, ResetIp, Back };
struct ToolTip {
  TipControl control;
  std::string text;
  bool closeButton;
  bool longDelay;  // the 30,000 ms automatic pop-down
};

class CameraSetDialog {
 public:
  // The owner of the model's boxes is the dialog.
  CameraSetDialog(SettingsList& model, CameraSetWindow& window);
  ~CameraSetDialog();
  CameraSetDialog(const CameraSetDialog&) = delete;
  CameraSetDialog& operator=(const CameraSetDialog&) = delete;

  // The no-camera warning, the adapter links, the list, the layout, expert
  // view from g_bExpertView, then the worker.
  void OnInitDialog();
  // "Set": true when the dialog is to end with IDOK ("Done"); else the apply
  // starts on the worker.
  bool OnSet();
  // "<< Back", the window's destruction.
  void StopWorker();
  void OnExpertView(bool checked);
  // "Reset IP address": forceIp runs the factory-IP dialog and answers
  // whether it ended with IDOK; true when this dialog is then to end with
  // IDOK (the worker stopped).
  bool OnResetIp(const std::function<bool()>& forceIp);

  bool ExpertView() const { return expertView_; }
  bool Done() const { return done_; }
  bool WorkerRunning() const { return worker_.joinable(); }
  std::vector<ToolTip> ToolTips() const;

  // The worker's loop (public for the tests that drive it on their thread).
  void WorkerLoop();

 private:
  void ApplyExpertView();
  void CellRules();
  void Pass();
  void Apply();
  void ShowApplyStatus(bool ipChanged, bool delayChanged, bool configChanged);
  int ApplySync();

  SettingsList& model_;
  CameraSetWindow& window_;
  os::UniqueHandle applyEvent_, cancelEvent_, stopEvent_;
  std::thread worker_;
  std::atomic<bool> run_{false};
  std::atomic<bool> done_{false};
  bool expertView_ = false;
  // Sticky: set once a pass saw a changed IP or mask.
  std::atomic<bool> ipChanged_{false}, maskChanged_{false};
  std::atomic<bool> passQueued_{false};
};

// The packet-delay and packet-size tool tips' texts.
std::string PacketDelayTip();
std::string PacketSizeTip(const CCameraSet& model);

}  // namespace linkbench
