/*
 * Shows the start dialog, from which the set step, the test step and the options are reached, and
 * the options dialog itself. A button handler gives the step function its services and a small
 * view object, through which the step changes this dialog's buttons and texts. For the set step a
 * callback opens the camera settings dialog with the records it receives. The constructor loads
 * the tool settings and stores the dialog size in globals, which the later dialogs use for their
 * layout, so it has to run before they open.
 */
#include <wx/tooltip.h>
#include <wx/utils.h>

#include "os/file.h"
#include "ui/windows.h"

namespace linkbench::ui {

// The start dialog as the steps change it.
class StartDialog::View : public StartView {
 public:
  // Only the reference is stored, as the view is made before the dialog has any controls. Its
  // methods look controls up by id, so they may be called only once the constructor has created
  // them.
  explicit View(StartDialog& d) : d_(d) {}
  void EnableStepButtons(bool on) override {
    d_.FindWindow(kIdSet1)->Enable(on);
    d_.FindWindow(kIdTest2)->Enable(on);
  }
  void SetStepText(StepText which, const std::string& text) override {
    d_.FindWindow(which == StepText::Set ? kIdSetText : kIdTestText)->SetLabel(Text(text));
  }
  void EnableDialog(bool on) override { d_.Enable(on); }

 private:
  StartDialog& d_;
};

StartDialog::StartDialog(const Services& services)
    : wxDialog(nullptr, wxID_ANY, Text(kStartTitle), wxDefaultPosition, wxSize(440, 300)),
      s_(services),
      view_(std::make_unique<View>(*this)) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  // Builds one framed row: the text takes the spare width and the button keeps its own. Both are
  // children of the box, and FindWindow still finds them because it searches nested children.
  auto step = [&](const char* group, int textId, const char* text, int buttonId, const char* label) {
    auto* box = new wxStaticBoxSizer(wxHORIZONTAL, this, group);
    box->Add(new wxStaticText(box->GetStaticBox(), textId, text), 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    box->Add(new wxButton(box->GetStaticBox(), buttonId, label), 0, wxALL, 5);
    sizer->Add(box, 0, wxEXPAND | wxALL, 6);
  };
  step("Step1: Set Camera(s)", kIdSetText, kSetStepText, kIdSet1, "(1) Set >>");
  step("Step 2: Test Camera(s)", kIdTestText, kTestStepText, kIdTest2, "(2) Test >>");
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(new wxButton(this, kIdAbout, "About"), 0, wxALL, 5);
  buttons->AddStretchSpacer();
  buttons->Add(new wxButton(this, wxID_CANCEL, "Quit"), 0, wxALL, 5);
  sizer->Add(buttons, 0, wxEXPAND | wxALL, 6);
  // The dialog is not fitted to its contents, so it keeps the size requested above.
  SetSizer(sizer);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSet(); }, kIdSet1);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnTest(); }, kIdTest2);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAbout(); }, kIdAbout);

  // OnInitDialog.
  SetTitle(Text(StartDialogTitle()));
  // The settings are loaded before the tool tip flag is tested further down.
  LoadToolSettings(s_.boxes);
  const wxSize size = GetSize();
  // With a size of 440 by 300 the settings dialog's status group, for instance, becomes 93 percent
  // of 440, that is 409 wide.
  g_iDlgWidth = size.GetWidth();
  g_iDlgHeight = size.GetHeight();
  if (g_bToolTips == 1) CreateTips();
  Centre();
}

StartDialog::~StartDialog() = default;

void StartDialog::CreateTips() {
  AddTip(FindWindow(kIdSet1), kSetToolTip);
  AddTip(FindWindow(kIdTest2), kTestToolTip);
  // Remembers that the tips exist, so OnAbout creates them at most once.
  tips_ = true;
}

void StartDialog::OnSet() {
  // The settings dialog copies the records in its constructor, so they need to stay valid only
  // during this callback.
  RunSetStep({s_.tessel, s_.network, *view_}, [this](const uint8_t* records, uint32_t count) {
    CameraSetDlg dialog(this, s_, records, count);
    dialog.ShowModal();
  });
}

void StartDialog::OnTest() {
  // The selection and test dialogs come with the transfer test's windows;
  // the step still discovers and gives its buttons back.
  RunTestStep({s_.tessel, s_.network, *view_}, [](const uint8_t*, uint32_t) {});
}

void StartDialog::OnAbout() {
  {
    OptionsDlg dialog(this, s_);
    dialog.ShowModal();
  }
  // The options dialog may have changed the flag. If tips were off at the start they are created
  // now; otherwise they are only switched, and that switch applies to the whole program.
  if (g_bToolTips == 1) {
    if (!tips_) CreateTips();
    wxToolTip::Enable(true);
  } else {
    wxToolTip::Enable(false);
  }
}

// ------------------------------------------------------------------ options

OptionsDlg::OptionsDlg(wxWindow* parent, const Services& services)
    : wxDialog(parent, wxID_ANY, "Info about linkbench Gen 2"), s_(services) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(this, wxID_ANY, "Linkbench Tool"), 0, wxALL, 6);
  sizer->Add(new wxStaticText(this, wxID_ANY, Text(StartDialogTitle())), 0, wxLEFT | wxRIGHT, 6);
  toolTips_ = new wxCheckBox(this, kIdToolTips, "  Enable Tool Tips");
  expert_ = new wxCheckBox(this, kIdAlwaysExpert, "  Always enable Expert view");
  logging_ = new wxCheckBox(this, kIdGen2Logging, "  Enable GigE Gen2 Logging");
  for (wxCheckBox* box : {toolTips_, expert_, logging_}) sizer->Add(box, 0, wxALL, 6);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(new wxButton(this, kIdShowLogPath, "Show Log-Path"), 0, wxALL, 5);
  buttons->AddStretchSpacer();
  buttons->Add(new wxButton(this, wxID_OK, "OK"), 0, wxALL, 5);
  sizer->Add(buttons, 0, wxEXPAND | wxALL, 6);
  SetSizerAndFit(sizer);
  // There is no Cancel button, so Escape is mapped to OK. The check boxes act at once, which
  // leaves nothing to discard.
  SetEscapeId(wxID_OK);

  const OptionsState state = InitialOptions(s_.boxes);
  // The boxes are filled before the handlers are bound, and SetValue raises no event anyway, so
  // showing the stored state does not count as a change.
  toolTips_->SetValue(state.toolTips);
  expert_->SetValue(state.expertView);
  logging_->SetValue(state.logging);
  // Both boxes share one handler that passes both states, so changing one hands over the current
  // value of the other as well.
  auto tools = [this](wxCommandEvent&) { OnToolOptions(Ports(), toolTips_->GetValue(), expert_->GetValue()); };
  Bind(wxEVT_CHECKBOX, tools, kIdToolTips);
  Bind(wxEVT_CHECKBOX, tools, kIdAlwaysExpert);
  Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnGen2Logging(Ports(), logging_->GetValue()); }, kIdGen2Logging);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnShowLogPath(Ports()); }, kIdShowLogPath);
  Centre();
}

OptionsPorts OptionsDlg::Ports() { return {s_.boxes, s_.shell, reinterpret_cast<uintptr_t>(this)}; }

void DesktopShell::Open(const std::string& folder) {
  (void)wxLaunchDefaultApplication(Text(os::NativePath(folder.c_str())));
}

}  // namespace linkbench::ui
