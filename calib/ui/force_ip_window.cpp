/*
 * Shows the dialog that resets a camera's IP address for an entered MAC address. The constructor
 * places the controls, makes the logic object and lets it initialise the view. Set reads the six
 * address parts and runs the logic on a separate thread, whose view updates come back through
 * OnUi. That thread has to be joined before another one starts and before the dialog's members go.
 */
#include "ui/windows.h"

namespace linkbench::ui {

ForceIpDlg::ForceIpDlg(wxWindow* parent, const Services& services, uint8_t* record, bool oneCamera)
    : wxDialog(parent, wxID_ANY, "Reset to factory IP address") {
  const int w = g_iDlgWidth, h = g_iDlgHeight;
  const ForceIpLayout l = LayOutForceIp(w, h);
  SetSize(w, l.dialogHeight);
  status_ = new wxStaticText(this, kIdForceStatus, "Please ensure that no other GigE cameras are connected!",
                             wxPoint(w * 3 / 100, h * 5 / 100), wxSize(w * 90 / 100, h * 8 / 100));
  group_ = new wxStaticBox(this, kIdGroup, "Enter Camera MAC address (For example: 00-08-5E-00-04-90):",
                           wxPoint(w * 3 / 100, h * 20 / 230), wxSize(w * 93 / 100, h * 110 / 230));
  for (int k = 0; k < 6; ++k) {
    macs_[k] = new wxTextCtrl(this, kIdMacFirst + k, "", wxPoint(l.macLeft[k], l.macTop),
                              wxSize(l.macWidth, l.macHeight));
    macs_[k]->SetMaxLength(2);
    // logic_ is created further down, so nothing may raise a text event on these boxes before
    // that.
    macs_[k]->Bind(wxEVT_TEXT, [this, k](wxCommandEvent&) { logic_->OnMacPartChanged(k, Utf8(macs_[k]->GetValue())); });
  }
  for (int j = 0; j < 5; ++j)
    new wxStaticText(this, 1137 + j, "-", wxPoint(l.separatorLeft[j], l.separatorTop), wxSize(l.separatorWidth, l.macHeight));
  bar_ = new wxGauge(this, kIdForceBar, 100, wxPoint(w * 3 / 100, h * 120 / 230), wxSize(w * 93 / 100, h * 6 / 100));
  back_ = new wxButton(this, wxID_CANCEL, "<< Back", wxPoint(l.backLeft, l.buttonTop), wxSize(l.buttonWidth, l.buttonHeight));
  set_ = new wxButton(this, wxID_OK, "Set", wxPoint(l.setLeft, l.buttonTop), wxSize(l.buttonWidth, l.buttonHeight));
  logic_ = std::make_unique<ForceIpDialog>(
      ForceIpPorts{services.tessel, services.network, services.clock, services.boxes, reinterpret_cast<uintptr_t>(this)},
      *this, record, oneCamera);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSetButton(); }, wxID_OK);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBack(); }, wxID_CANCEL);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnBack(); });
  logic_->OnInitDialog();
  if (g_bToolTips == 1) {
    for (int k = 0; k < 6; ++k) AddTip(macs_[k], MacPartTip(k));
    AddTip(set_, kForceIpSetTip);
    AddTip(back_, kForceIpBackTip);
  }
  Centre();
}

// The logic is told to go back first, then the thread is joined, because it uses logic_ until it
// ends. Only then is the flag cleared, which discards updates the thread left in the queue.
ForceIpDlg::~ForceIpDlg() {
  logic_->OnBack();
  Join();
  *alive_ = false;
}

// Waiting on the user-interface thread does not block the setters below: called from the sequence
// they only post their work.
void ForceIpDlg::Join() {
  if (sequence_.joinable()) sequence_.join();
}

void ForceIpDlg::OnSetButton() {
  // After a success the same button closes the dialog with OK and starts nothing.
  if (logic_->Succeeded()) {
    if (IsModal()) EndModal(wxID_OK);
    return;
  }
  if (running_) return;
  // A finished thread stays joinable until joined, and assigning a new one over it would terminate
  // the program.
  Join();
  std::array<std::string, 6> parts;
  // The boxes are read here, on the user-interface thread, and the sequence gets its own copy.
  for (int k = 0; k < 6; ++k) parts[k] = Utf8(macs_[k]->GetValue());
  // Set before the thread starts; set afterwards, it could overwrite the false of a sequence that
  // ended quickly.
  running_ = true;
  // The sequence waits seconds: it runs beside the user-interface thread,
  // which stays free for "<< Back".
  sequence_ = std::thread([this, parts] {
    (void)logic_->OnSetFactoryIp(parts);
    running_ = false;
  });
}

void ForceIpDlg::OnBack() {
  // Input is blocked while the logic handles the step back.
  Enable(false);
  logic_->OnBack();
  Enable(true);
  if (IsModal()) EndModal(wxID_CANCEL);
}

void ForceIpDlg::SetStatus(const std::string& text) {
  OnUi(alive_, [this, text] { status_->SetLabel(Text(text)); });
}
void ForceIpDlg::SetProgress(int percent) {
  OnUi(alive_, [this, percent] { bar_->SetValue(std::clamp(percent, 0, 100)); });
}
void ForceIpDlg::EnableSet(bool on) {
  OnUi(alive_, [this, on] {
    set_->Enable(on);
    bar_->Enable(on);
  });
}
void ForceIpDlg::SetSetLabel(const std::string& text) {
  OnUi(alive_, [this, text] { set_->SetLabel(Text(text)); });
}
void ForceIpDlg::SetGroupText(const std::string& text) {
  OnUi(alive_, [this, text] { group_->SetLabel(Text(text)); });
}
void ForceIpDlg::SetMacPart(int part, const std::string& text) {
  // ChangeValue raises no text event, so a part written by the logic does not come back through
  // OnMacPartChanged.
  OnUi(alive_, [this, part, text] { macs_[part]->ChangeValue(Text(text)); });
}
void ForceIpDlg::EnableMacParts(bool on) {
  OnUi(alive_, [this, on] {
    for (wxTextCtrl* box : macs_) box->Enable(on);
  });
}

}  // namespace linkbench::ui
