// The dialogs of linkbench in wxWidgets, each over its logic in core/: the
// start dialog, "Camera Network Settings", "Reset to factory IP address" and
// the options. They are created on the user-interface thread and run
// modally; the services they use (OLKTesselLib, the tool's network, the
// clock, the boxes, the shell) are given, so that tests give their own.
#pragma once

#include <wx/wx.h>
#include <wx/gauge.h>

#include <array>
#include <memory>
#include <string>
#include <thread>

#include "core/camera_set_dialog.h"
#include "core/force_ip.h"
#include "core/options.h"
#include "core/settings_list.h"
#include "core/start.h"
#include "ui/support.h"

namespace linkbench::ui {

struct Services {
  Tessel& tessel;
  CameraNetwork& network;
  Clock& clock;
  MessageBoxes& boxes;
  ShellOpen& shell;
};

// Control ids as the dialogs' templates number them.
enum : int {
  kIdSet1 = 1001, kIdTest2 = 1002, kIdAbout = 1003, kIdSetText = 1115, kIdTestText = 1116,
  kIdDelay = 1107, kIdCamIp = 1108, kIdCamSubnet = 1109, kIdIpText = 1111, kIdDelayText = 1110,
  kIdGroup = 1112, kIdIpBar = 1113, kIdDelayBar = 1114, kIdList = 1117, kIdPacketSize = 1118, kIdDhcp = 1119,
  kIdConfigBar = 1121, kIdConfigText = 1122, kIdExpertView = 1123, kIdSync = 1127, kIdResetIp = 1135,
  kIdMacFirst = 11128, kIdForceStatus = 1136, kIdForceBar = 1134,
  kIdToolTips = 1120, kIdAlwaysExpert = 1124, kIdGen2Logging = 1125, kIdShowLogPath = 1126,
};

class StartDialog : public wxDialog {
 public:
  explicit StartDialog(const Services& services);
  ~StartDialog() override;
  void OnSet();
  void OnTest();
  void OnAbout();

 private:
  class View;
  void CreateTips();
  Services s_;
  std::unique_ptr<View> view_;
  bool tips_ = false;
};

class CameraSetDlg : public wxDialog, public CameraSetWindow {
 public:
  CameraSetDlg(wxWindow* parent, const Services& services, const uint8_t* records, uint32_t count);
  ~CameraSetDlg() override;

  CameraSetDialog& Logic() { return *logic_; }
  SettingsList& Model() { return *model_; }
  ReportList& List() { return *listView_; }

  using wxDialog::Enable;
  using wxDialog::Move;
  using wxDialog::SetLabel;
  using wxDialog::Show;
  // CameraSetWindow, from either thread.
  bool Exists() const override { return *alive_; }
  void Show(SetControl control, bool on) override;
  void Enable(SetControl control, bool on) override;
  void SetLabel(SetControl control, const std::string& text) override;
  void Place(SetControl control, const Rect& rect) override;
  void Move(SetControl control, int left, int top) override;
  void SetColumnWidth(int column, int width) override;
  void RedrawList() override;
  void SetText(StatusLine line, const std::string& text) override;
  void SetProgress(StatusLine line, int percent) override;
  void OnUiThread(std::function<void()> fn) override { OnUi(alive_, std::move(fn)); }

 private:
  wxWindow* ControlOf(SetControl control);
  void OnBack();
  void OnSetButton();
  void OnResetIp();
  void CreateTips();

  Services s_;
  Lifetime alive_ = NewLifetime();
  std::vector<uint8_t> records_;
  CListCtrlEx listModel_;
  ReportList* listView_ = nullptr;
  wxTextCtrl* edits_[4] = {};
  wxChoice* choices_[2] = {};
  std::vector<std::unique_ptr<CellEditor>> editors_;
  wxButton *back_, *set_, *reset_;
  wxCheckBox* expert_;
  wxStaticText* texts_[3];
  wxGauge* bars_[3];
  wxStaticBox* group_;
  std::unique_ptr<SettingsList> model_;
  std::unique_ptr<CameraSetDialog> logic_;
};

class ForceIpDlg : public wxDialog, public ForceIpView {
 public:
  ForceIpDlg(wxWindow* parent, const Services& services, uint8_t* record, bool oneCamera);
  ~ForceIpDlg() override;
  ForceIpDialog& Logic() { return *logic_; }
  wxTextCtrl* MacBox(int part) { return macs_[part]; }
  // The sequence of the last "Set" ended.
  bool Idle() const { return !running_; }

  void SetStatus(const std::string& text) override;
  void SetProgress(int percent) override;
  void EnableSet(bool on) override;
  void SetSetLabel(const std::string& text) override;
  void SetGroupText(const std::string& text) override;
  void SetMacPart(int part, const std::string& text) override;
  void EnableMacParts(bool on) override;

 private:
  void OnSetButton();
  void OnBack();
  void Join();

  Lifetime alive_ = NewLifetime();
  wxStaticText* status_;
  wxStaticBox* group_;
  wxTextCtrl* macs_[6];
  wxGauge* bar_;
  wxButton *set_, *back_;
  std::unique_ptr<ForceIpDialog> logic_;
  std::thread sequence_;
  std::atomic<bool> running_{false};
};

class OptionsDlg : public wxDialog {
 public:
  OptionsDlg(wxWindow* parent, const Services& services);

 private:
  OptionsPorts Ports();
  Services s_;
  wxCheckBox *toolTips_, *expert_, *logging_;
};

// The desktop's default action on a folder.
class DesktopShell : public ShellOpen {
 public:
  void Open(const std::string& folder) override;
};

}  // namespace linkbench::ui
