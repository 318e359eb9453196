// What every window of linkbench shares: calls marshalled to the
// user-interface thread, message boxes from any thread, the report list that
// shows a CListCtrlEx with in-place editors, and balloon-style tool tips.
//
// A window's marshalled calls carry its Lifetime: a call that arrives after
// the window went is dropped.
#pragma once

#include <wx/wx.h>
#include <wx/listctrl.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/list_ctrl_ex.h"
#include "core/ports.h"

namespace linkbench::ui {

using Lifetime = std::shared_ptr<std::atomic<bool>>;
inline Lifetime NewLifetime() { return std::make_shared<std::atomic<bool>>(true); }

// Runs fn on the user-interface thread: at once there, else queued.
void OnUi(const Lifetime& alive, std::function<void()> fn);

// Boxes on the user-interface thread are modal and answered; from another
// thread they are queued and answered with their default button.
class UiMessageBoxes : public MessageBoxes {
 public:
  int Show(uintptr_t owner, const std::string& text, const std::string& caption, uint32_t type) override;
};
UiMessageBoxes& Boxes();

wxString Text(const std::string& utf8);
std::string Utf8(const wxString& text);
wxColour Colour(uint32_t rgb);

// A tool tip: the toolkit's own in place of a balloon; it wraps long texts
// itself.
void AddTip(wxWindow* control, const std::string& text);

// An in-place editor of the list: a text box or a drop-down list, a child
// of the dialog placed over the edited cell.
class ReportList;
class CellEditor : public EditorWindow {
 public:
  CellEditor(ReportList& list, wxControl* control) : list_(list), control_(control) {}
  std::string Text() const override;
  void SetText(const std::string& text) override;
  void ShowOver(const CellRect& cell) override;
  void Hide() override { control_->Hide(); }
  wxControl* Control() const { return control_; }

 private:
  ReportList& list_;
  wxControl* control_;
};

// A virtual report list over the model: texts and colours come from it (it
// draws its rows itself), double clicks start its edits, Tab, Enter and Esc
// in an editor and the editor's focus loss end them.
class ReportList : public wxListCtrl {
 public:
  ReportList(wxWindow* parent, wxWindowID id, CListCtrlEx& model);
  // Columns and rows anew from the model.
  void Rebuild();
  void Redraw();
  CListCtrlEx& Model() { return model_; }
  // The cell's rectangle in the list's parent.
  wxRect CellRectInParent(int row, int column);
  // The window of the rows (the header has its own).
  wxWindow* RowsWindow();
  // Hooks an editor's events; changed: after its text went into the cell.
  void Hook(CellEditor& editor, std::function<void()> changed);

 private:
  wxString OnGetItemText(long item, long column) const override;
  void PaintRows();
  void OnDoubleClick(wxMouseEvent& event);

  CListCtrlEx& model_;
};

}  // namespace linkbench::ui
