/*
 * Provides what the dialogs share: calls onto the user-interface thread, message boxes, text and
 * colour conversion, and the list with in-place cell editors. The list holds no cell data: it asks
 * its model for texts, colours and counts, and it sends double clicks, keys and focus changes
 * there. When an editor's content changes, the text is stored in the model first, then the owner's
 * handler runs and the list is redrawn.
 */
#include "ui/support.h"

#include <wx/tooltip.h>

#include "os/ui.h"

namespace linkbench::ui {

// On the main thread the function runs at once, from another thread it is queued and the caller
// does not wait. A direct call can therefore overtake calls queued earlier.
void OnUi(const Lifetime& alive, std::function<void()> fn) {
  if (wxIsMainThread()) {
    if (*alive) fn();
    return;
  }
  // The flag is captured by value and tested again when the call runs, since the window may have
  // gone in the meantime.
  wxTheApp->CallAfter([alive, fn = std::move(fn)] {
    if (*alive) fn();
  });
}

namespace {

int ShowBox(const std::string& text, const std::string& caption, uint32_t type) {
  long style = wxOK;
  // The low four bits are one number that chooses the buttons and the next four choose the icon,
  // so each field is masked and compared whole. Other button values keep the plain OK box.
  if ((type & 0xF) == os::kMbYesNo) style = wxYES_NO;
  if ((type & 0xF) == os::kMbOkCancel) style = wxOK | wxCANCEL;
  switch (type & 0xF0) {
    case os::kMbIconError: style |= wxICON_ERROR; break;
    case os::kMbIconWarning: style |= wxICON_WARNING; break;
    case os::kMbIconInformation: style |= wxICON_INFORMATION; break;
    default: break;
  }
  switch (wxMessageBox(Text(text), Text(caption), style)) {
    case wxYES: return os::kIdYes;
    case wxNO: return os::kIdNo;
    case wxCANCEL: return os::kIdCancel;
    default: return os::kIdOk;
  }
}

}  // namespace

int UiMessageBoxes::Show(uintptr_t, const std::string& text, const std::string& caption, uint32_t type) {
  if (wxIsMainThread()) return ShowBox(text, caption, type);
  // A box from another thread is shown later, so its caller continues with the default answer and
  // never learns what the user pressed. The strings are copied for that reason.
  wxTheApp->CallAfter([=] { (void)ShowBox(text, caption, type); });
  return os::MessageBoxDefaultAnswer(type);
}

UiMessageBoxes& Boxes() {
  static UiMessageBoxes boxes;
  return boxes;
}

// wxString::FromUTF8 returns an empty string when the bytes are not valid UTF-8.
wxString Text(const std::string& utf8) { return wxString::FromUTF8(utf8.c_str()); }
std::string Utf8(const wxString& text) { return std::string(text.utf8_str()); }
// Red is in the lowest byte: 0xFF8000 gives red 0, green 128 and blue 255.
wxColour Colour(uint32_t rgb) { return wxColour(rgb & 0xFF, rgb >> 8 & 0xFF, rgb >> 16 & 0xFF); }

// The display time is a setting for all tips of the program, so setting it again with each tip
// does no harm.
void AddTip(wxWindow* control, const std::string& text) {
  control->SetToolTip(Text(text));
  // The toolkit's tips stay up while the pointer rests, as the 30 s tips do.
  wxToolTip::SetAutoPop(30000);
}

// ------------------------------------------------------------------ editors

std::string CellEditor::Text() const {
  if (auto* choice = dynamic_cast<wxChoice*>(control_)) return Utf8(choice->GetStringSelection());
  // A control that is not a choice is taken to be a text box without a check, so an editor may
  // wrap only these two kinds.
  return Utf8(static_cast<wxTextCtrl*>(control_)->GetValue());
}

void CellEditor::SetText(const std::string& text) {
  if (auto* choice = dynamic_cast<wxChoice*>(control_)) {
    const int at = choice->FindString(ui::Text(text));
    // A text that is not among the entries selects the first one.
    choice->SetSelection(at == wxNOT_FOUND ? 0 : at);
    return;
  }
  // ChangeValue raises no text event, so loading an editor does not trigger the store step set up
  // in Hook.
  static_cast<wxTextCtrl*>(control_)->ChangeValue(ui::Text(text));
}

// The rectangle passed in is not used. The position is taken from the list and converted to the
// parent's coordinates, because the editor is a sibling of the list and not its child.
void CellEditor::ShowOver(const CellRect&) {
  const CListCtrlEx& model = list_.Model();
  control_->SetSize(list_.CellRectInParent(model.EditedRow(), model.EditedColumn()));
  control_->Show();
  control_->Raise();
  control_->SetFocus();
  if (auto* text = dynamic_cast<wxTextCtrl*>(control_)) text->SelectAll();
}

// --------------------------------------------------------------------- list

ReportList::ReportList(wxWindow* parent, wxWindowID id, CListCtrlEx& model)
    : wxListCtrl(parent, id, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL | wxBORDER_SUNKEN),
      model_(model) {
  // The rows' window gets the mouse.
  RowsWindow()->Bind(wxEVT_LEFT_DCLICK, &ReportList::OnDoubleClick, this);
  // The event is not skipped, so the toolkit's own row painting does not run over this one.
  RowsWindow()->Bind(wxEVT_PAINT, [this](wxPaintEvent&) { PaintRows(); });
  // A scroll or a click on the list ends an edit.
  auto pointer = [this](wxEvent& event) {
    model_.Hook().OnPointerOrScroll(false);
    // The event goes on, so the list still selects and scrolls after the edit has ended.
    event.Skip();
  };
  RowsWindow()->Bind(wxEVT_LEFT_DOWN, pointer);
  RowsWindow()->Bind(wxEVT_SCROLLWIN_THUMBTRACK, pointer);
  RowsWindow()->Bind(wxEVT_MOUSEWHEEL, pointer);
}

// Finds the child that shows the rows by its class name. If no child has that name the tallest one
// is taken, so rows 200 high win over a header 25 high, and a list without children returns
// itself.
wxWindow* ReportList::RowsWindow() {
  wxWindow* tallest = this;
  for (wxWindow* child : GetChildren()) {
    if (wxString(child->GetClassInfo()->GetClassName()) == "wxListMainWindow") return child;
    if (tallest == this || child->GetSize().GetHeight() > tallest->GetSize().GetHeight()) tallest = child;
  }
  return tallest;
}

void ReportList::Rebuild() {
  DeleteAllColumns();
  for (int c = 0; c < model_.GetColumnCount(); ++c)
    InsertColumn(c, Text(model_.ColumnHeading(c)), wxLIST_FORMAT_LEFT, model_.ColumnWidth(c));
  Redraw();
}

void ReportList::Redraw() {
  SetItemCount(model_.GetItemCount());
  Refresh();
}

wxRect ReportList::CellRectInParent(int row, int column) {
  wxRect rect;
  // An empty rectangle is returned when the list has no such cell.
  if (!GetSubItemRect(row, column, rect)) return wxRect();
  // Sub-item rectangles are in the list's client area, header included.
  const wxPoint origin = GetParent()->ScreenToClient(ClientToScreen(rect.GetPosition()));
  return wxRect(origin, rect.GetSize());
}

// The editor is captured by reference, so it must stay at the same address for as long as its
// control can raise events.
void ReportList::Hook(CellEditor& editor, std::function<void()> changed) {
  wxControl* control = editor.Control();
  auto store = [this, &editor, changed] {
    // Changes outside an edit are ignored, since there is no edited cell to write to.
    if (!model_.Editing()) return;
    model_.SetItemText(model_.EditedRow(), model_.EditedColumn(), editor.Text());
    changed();
    Redraw();
  };
  if (dynamic_cast<wxChoice*>(control)) {
    control->Bind(wxEVT_CHOICE, [store](wxCommandEvent&) { store(); });
  } else {
    control->Bind(wxEVT_TEXT, [store](wxCommandEvent&) { store(); });
  }
  control->Bind(wxEVT_KILL_FOCUS, [this, control](wxFocusEvent& event) {
    wxWindow* gainer = event.GetWindow();
    // Focus moving to the control itself or to one of its children does not count as leaving. The
    // gaining window can be null, which counts as leaving.
    model_.Hook().OnEditorFocusLost(gainer && (gainer == control || gainer->GetParent() == control));
    Redraw();
    event.Skip();
  });
  // This event arrives before the control and the dialog handle the key. Keys the model handles
  // are not skipped, so Tab does not also move the dialog's focus and Escape does not also close
  // it.
  control->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    const CListCtrlEx::Key key = code == WXK_TAB                                 ? CListCtrlEx::Key::Tab
                                 : code == WXK_RETURN || code == WXK_NUMPAD_ENTER ? CListCtrlEx::Key::Enter
                                 : code == WXK_ESCAPE                             ? CListCtrlEx::Key::Escape
                                                                                  : CListCtrlEx::Key::Other;
    if (key == CListCtrlEx::Key::Other) {
      event.Skip();
      return;
    }
    CListCtrlEx::KeyResult result = model_.OnKeyDown(key, event.ShiftDown(), event.ControlDown(), true);
    // Tab goes on to the list itself, which moves to the next cell.
    if (result == CListCtrlEx::KeyResult::PostToList)
      result = model_.OnKeyDown(key, event.ShiftDown(), event.ControlDown(), false);
    if (result == CListCtrlEx::KeyResult::NotHandled) event.Skip();
    Redraw();
  });
}

wxString ReportList::OnGetItemText(long item, long column) const {
  return Text(model_.GetItemText(static_cast<int>(item), static_cast<int>(column)));
}

void ReportList::PaintRows() {
  // The toolkit paints no per-cell backgrounds, so the rows are drawn here:
  // each cell in the model's colours, else the list's own; the selected row
  // without cell colours in the highlight colours.
  wxWindow* rows = RowsWindow();
  wxPaintDC dc(rows);
  dc.SetBackground(wxBrush(GetBackgroundColour()));
  dc.Clear();
  dc.SetFont(GetFont());
  dc.SetPen(*wxTRANSPARENT_PEN);
  const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
  const wxColour highlightText = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
  for (int row = 0; row < GetItemCount(); ++row) {
    const bool selected = GetItemState(row, wxLIST_STATE_SELECTED) != 0;
    for (int column = 0; column < GetColumnCount(); ++column) {
      wxRect cell;
      // Cells without a rectangle, and below those outside the visible area, are skipped before
      // the model is asked for colours.
      if (!GetSubItemRect(row, column, cell)) continue;
      // Sub-item rectangles are in the list's client area, header included.
      cell.SetPosition(rows->ScreenToClient(ClientToScreen(cell.GetPosition())));
      if (!cell.Intersects(wxRect(rows->GetClientSize()))) continue;
      const CellColors c = model_.PaintColors(row, column);
      // A cell with colours of its own keeps them even in the selected row.
      const bool marked = selected && !c.Set();
      dc.SetBrush(wxBrush(marked ? highlight : c.background != kNoColor ? Colour(c.background) : GetBackgroundColour()));
      dc.DrawRectangle(cell);
      dc.SetTextForeground(marked ? highlightText : c.text != kNoColor ? Colour(c.text) : GetForegroundColour());
      wxDCClipper clip(dc, cell);
      const wxString text = Text(model_.GetItemText(row, column));
      // The text is centred vertically: a cell 20 high with text 14 high starts it 3 below the
      // cell's top.
      dc.DrawText(text, cell.x + 4, cell.y + (cell.height - dc.GetTextExtent(text).GetHeight()) / 2);
    }
  }
}

void ReportList::OnDoubleClick(wxMouseEvent& event) {
  // The row from the rows' window; the column by the cells' rectangles,
  // which are in the list's client area.
  int flags = 0;
  // HitTest gives a negative row when the click meets none, and the loop below then does not run.
  const long row = HitTest(event.GetPosition(), flags);
  const wxPoint at = ScreenToClient(RowsWindow()->ClientToScreen(event.GetPosition()));
  wxRect cell;
  // GetRight is the last pixel inside the cell, hence the added 1: a cell at x 100 and 80 wide
  // matches 100 to 179, so neighbouring columns leave no gap.
  for (int column = 0; row >= 0 && column < GetColumnCount(); ++column)
    if (GetSubItemRect(row, column, cell) && at.x >= cell.x && at.x < cell.GetRight() + 1) {
      model_.OnDoubleClick(static_cast<int>(row), column);
      break;
    }
  Redraw();
}

}  // namespace linkbench::ui
