/*
 * Shows the camera settings dialog and passes user input and view updates between its controls and
 * two logic objects. The constructor copies the camera records, builds the controls and then the
 * settings model over that copy, then the dialog logic over the model. Edits in the list reach the
 * model through the cell editors, while buttons and the check box go to the dialog logic. Going
 * the other way, the logic changes controls through the setters, which pass through OnUi, so a
 * worker thread can call them. Leaving with Back and destroying the dialog both stop the worker.
 */
#include "ui/windows.h"

namespace linkbench::ui {

// The records are copied, 256 bytes per camera and at most kMaxCameras of them, so the caller's
// buffer is not needed afterwards. Three cameras give 768 bytes. The model keeps working on this
// copy, so records_ must not be resized while the model exists.
CameraSetDlg::CameraSetDlg(wxWindow* parent, const Services& services, const uint8_t* records, uint32_t count)
    : wxDialog(parent, wxID_ANY, "Camera Network Settings", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      s_(services),
      records_(records, records + size_t{std::min(count, kMaxCameras)} * 256) {
  listView_ = new ReportList(this, kIdList, listModel_);
  const int editIds[4] = {kIdDelay, kIdCamIp, kIdCamSubnet, kIdPacketSize};
  for (int i = 0; i < 4; ++i) edits_[i] = new wxTextCtrl(this, editIds[i], "", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
  const int choiceIds[2] = {kIdDhcp, kIdSync};
  for (int i = 0; i < 2; ++i) {
    choices_[i] = new wxChoice(this, choiceIds[i]);
    choices_[i]->Append("disabled");
    choices_[i]->Append("enabled");
    choices_[i]->SetSelection(0);
  }
  edits_[0]->SetMaxLength(kDelayLimit);
  edits_[1]->SetMaxLength(kAddressLimit);
  edits_[2]->SetMaxLength(kAddressLimit);
  edits_[3]->SetMaxLength(kPacketSizeLimit);
  back_ = new wxButton(this, wxID_CANCEL, "<< Back");
  set_ = new wxButton(this, wxID_OK, "Set");
  set_->SetDefault();
  reset_ = new wxButton(this, kIdResetIp, "Reset IP address");
  expert_ = new wxCheckBox(this, kIdExpertView, "Expert View");
  group_ = new wxStaticBox(this, kIdGroup, "Progress Network Settings");
  const int textIds[3] = {kIdIpText, kIdDelayText, kIdConfigText};
  const int barIds[3] = {kIdIpBar, kIdDelayBar, kIdConfigBar};
  const char* initial[3] = {"Txt Force IP", "Txt Packet Delay", "Txt DHCP"};
  for (int i = 0; i < 3; ++i) {
    texts_[i] = new wxStaticText(this, textIds[i], initial[i]);
    bars_[i] = new wxGauge(this, barIds[i], 100);
  }
  // The template's sizes; the layout moves them.
  const int w = g_iDlgWidth, h = g_iDlgHeight;
  // The sizes are whole percentages of the start dialog's size. The group covers 5 to 60 percent
  // of the height, so the three status lines below must fit in that band.
  group_->SetSize(w * 3 / 100, h * 5 / 100, w * 93 / 100, h * 55 / 100);
  for (int i = 0; i < 3; ++i) {
    // Each status line takes 15 percent of the height: texts start at 12, 27 and 42 percent, bars
    // 7 percent lower. At a height of 300 the texts sit at 36, 81 and 126.
    texts_[i]->SetSize(w * 6 / 100, h * (12 + 15 * i) / 100, w * 86 / 100, h * 7 / 100);
    bars_[i]->SetSize(w * 6 / 100, h * (19 + 15 * i) / 100, w * 86 / 100, h * 5 / 100);
  }
  for (wxWindow* hidden : std::initializer_list<wxWindow*>{group_, texts_[0], texts_[1], texts_[2], bars_[0],
                                                           bars_[1], bars_[2]})
    hidden->Hide();
  // The edit and choice boxes serve as in-place editors and stay hidden until CellEditor::ShowOver
  // puts one over a cell.
  for (wxWindow* e : edits_) e->Hide();
  for (wxWindow* c : choices_) c->Hide();

  SettingsList::View view{listModel_, {}, [this] { RedrawList(); }, [this](bool on) { Enable(SetControl::Set, on); },
                          g_bExpertView == 1, ""};
  // The order matters: editors_ holds the four text boxes first, then the two choices, and both
  // the column table and the Hook calls below rely on these indexes.
  for (int i = 0; i < 4; ++i) editors_.push_back(std::make_unique<CellEditor>(*listView_, edits_[i]));
  for (int i = 0; i < 2; ++i) editors_.push_back(std::make_unique<CellEditor>(*listView_, choices_[i]));
  const int columns[6] = {kColDelay, kColCamIp, kColCamSubnet, kColSize, kColDhcp, kColSync};
  for (int i = 0; i < 6; ++i) view.editors.columns[columns[i]] = editors_[i].get();
  CCameraSet::Ports ports{s_.tessel, s_.network, s_.clock, s_.boxes, *this};
  ports.owner = reinterpret_cast<uintptr_t>(this);
  // The model comes before the logic, which takes a reference to it. The count is recovered from
  // the copied bytes, so it already respects the limit.
  model_ = std::make_unique<SettingsList>(ports, view, records_.data(), static_cast<uint32_t>(records_.size() / 256));
  logic_ = std::make_unique<CameraSetDialog>(*model_, *this);

  // The edit handlers of the in-place editors, for the edited row.
  auto row = [this] { return static_cast<uint32_t>(std::max(listModel_.EditedRow(), 0)); };
  // Hook writes the new cell text into the list model before it runs the handler, so the handler
  // can read the edited row from there.
  listView_->Hook(*editors_[0], [this, row] { model_->OnPacketDelayEdited(row()); });
  listView_->Hook(*editors_[1], [this, row] { model_->OnCameraIpEdited(row()); });
  listView_->Hook(*editors_[2], [this, row] { model_->OnCameraSubnetEdited(row()); });
  listView_->Hook(*editors_[3], [this, row] { model_->OnPacketSizeEdited(row()); });
  // The selection index is the setting itself: 0 for "disabled" and 1 for "enabled", in the order
  // the entries were appended.
  listView_->Hook(*editors_[4], [this, row] { model_->OnDhcpEdited(row(), choices_[0]->GetSelection()); });
  listView_->Hook(*editors_[5], [this, row] { model_->OnSyncEdited(row(), choices_[1]->GetSelection()); });

  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBack(); }, wxID_CANCEL);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSetButton(); }, wxID_OK);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnResetIp(); }, kIdResetIp);
  Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { logic_->OnExpertView(expert_->GetValue()); }, kIdExpertView);
  // Closing the window takes the same way as the Back button, so the worker is stopped here too.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnBack(); });

  // The logic is initialised before Rebuild copies headings, widths and row count from the list
  // model into the control. The expert view is then applied once through its normal handler, and
  // the check box is set to match.
  logic_->OnInitDialog();
  listView_->Rebuild();
  logic_->OnExpertView(logic_->ExpertView());
  expert_->SetValue(logic_->ExpertView());
  if (g_bToolTips == 1) CreateTips();
  Centre();
}

// The worker is stopped while the controls still exist. Clearing the flag afterwards makes view
// updates still waiting in the event queue do nothing.
CameraSetDlg::~CameraSetDlg() {
  logic_->StopWorker();
  *alive_ = false;
}

wxWindow* CameraSetDlg::ControlOf(SetControl control) {
  switch (control) {
    case SetControl::Dialog: return this;
    case SetControl::List: return listView_;
    case SetControl::ExpertView: return expert_;
    case SetControl::ResetIp: return reset_;
    case SetControl::Back: return back_;
    case SetControl::Set: return set_;
    case SetControl::StatusGroup: return group_;
    case SetControl::IpText: return texts_[0];
    case SetControl::DelayText: return texts_[1];
    case SetControl::ConfigText: return texts_[2];
    case SetControl::IpBar: return bars_[0];
    case SetControl::DelayBar: return bars_[1];
    case SetControl::ConfigBar: return bars_[2];
  }
  // Reached only for a value outside the listed enumerators, so callers get a usable window and
  // not a null pointer.
  return this;
}

void CameraSetDlg::Show(SetControl control, bool on) {
  OnUi(alive_, [this, control, on] { ControlOf(control)->Show(on); });
}
void CameraSetDlg::Enable(SetControl control, bool on) {
  OnUi(alive_, [this, control, on] { ControlOf(control)->Enable(on); });
}
// The text is captured by value because a posted call runs after the caller has returned.
void CameraSetDlg::SetLabel(SetControl control, const std::string& text) {
  OnUi(alive_, [this, control, text] { ControlOf(control)->SetLabel(ui::Text(text)); });
}
void CameraSetDlg::Place(SetControl control, const Rect& r) {
  OnUi(alive_, [this, control, r] {
    // Left and top are ignored for the dialog, which keeps its position.
    if (control == SetControl::Dialog) {
      // The rectangle is the dialog's outer size.
      SetSize(r.width, r.height);
      return;
    }
    ControlOf(control)->SetSize(r.left, r.top, r.width, r.height);
  });
}
void CameraSetDlg::Move(SetControl control, int left, int top) {
  OnUi(alive_, [this, control, left, top] { ControlOf(control)->Move(left, top); });
}
void CameraSetDlg::SetColumnWidth(int column, int width) {
  OnUi(alive_, [this, column, width] {
    // Before Rebuild the list has no columns, so a width set that early is dropped here.
    if (column < listView_->GetColumnCount()) listView_->SetColumnWidth(column, width);
  });
}
void CameraSetDlg::RedrawList() {
  OnUi(alive_, [this] { listView_->Redraw(); });
}
void CameraSetDlg::SetText(StatusLine line, const std::string& text) {
  // The enumerator is used directly as an index into the three texts, and likewise for the bars,
  // so its values must stay 0 to 2.
  OnUi(alive_, [this, line, text] { texts_[static_cast<int>(line)]->SetLabel(ui::Text(text)); });
}
void CameraSetDlg::SetProgress(StatusLine line, int percent) {
  OnUi(alive_, [this, line, percent] { bars_[static_cast<int>(line)]->SetValue(std::clamp(percent, 0, 100)); });
}

void CameraSetDlg::OnBack() {
  logic_->StopWorker();
  if (IsModal()) EndModal(wxID_CANCEL);
}

void CameraSetDlg::OnSetButton() {
  // An open cell edit is ended first, so that OnSet does not run with an editor still active.
  if (listModel_.Editing()) listModel_.EndEdit(1);
  // The dialog stays open when OnSet returns false. EndModal is valid only for a dialog shown
  // modally, hence the check.
  if (logic_->OnSet() && IsModal()) EndModal(wxID_OK);
}

void CameraSetDlg::OnResetIp() {
  // The logic decides when to run the callback and whether this dialog closes afterwards. The
  // nested dialog works directly on the first record, whichever row is selected, and reports
  // success only when it ended with OK.
  const bool closes = logic_->OnResetIp([this] {
    ForceIpDlg dialog(this, s_, model_->MutableRecord(0), model_->NumCams() == 1);
    return dialog.ShowModal() == wxID_OK;
  });
  if (closes && IsModal()) EndModal(wxID_OK);
}

void CameraSetDlg::CreateTips() {
  for (const ToolTip& tip : logic_->ToolTips()) {
    // A new TipControl needs its own case, since AddTip uses the pointer without a check.
    wxWindow* control = nullptr;
    switch (tip.control) {
      case TipControl::List: control = listView_; break;
      case TipControl::Delay: control = edits_[0]; break;
      case TipControl::CamIp: control = edits_[1]; break;
      case TipControl::CamSubnet: control = edits_[2]; break;
      case TipControl::PacketSize: control = edits_[3]; break;
      case TipControl::Dhcp: control = choices_[0]; break;
      case TipControl::Sync: control = choices_[1]; break;
      case TipControl::ExpertView: control = expert_; break;
      case TipControl::ResetIp: control = reset_; break;
      case TipControl::Back: control = back_; break;
    }
    AddTip(control, tip.text);
  }
}

}  // namespace linkbench::ui
