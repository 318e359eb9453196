// CListCtrlEx, the tool's editable report list, as a window-free model: the
// rows' texts, colours per cell, row and column, read-only flags, owner
// values, in-place editing through editor windows that the owner supplies,
// Tab navigation, Enter and Esc, and sorting by a column.
//
// The window layer binds it to a toolkit list: it forwards double clicks,
// keys and the custom-draw colour query, and feeds the editor hook's
// observations (focus loss, clicks and scrolls, drop-downs) into MsgHook,
// which turns them into end-edit requests (the list's WM_USER+10). Editor
// windows are reached only through EditorWindow.
//
// User-interface thread only. EndEdit holds the list's lock; a nested end
// request (hiding the editor moves the focus) returns at once because the
// hook is already detached.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace linkbench {

constexpr uint32_t kNoColor = 0xFFFFFFFF;
constexpr int kEndEditMessage = 0x0400 + 10;  // WM_USER+10; wParam = commit flag

struct CellRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// An editor window of the owner dialog (edit box, drop-down list, ...).
class EditorWindow {
 public:
  virtual ~EditorWindow() = default;
  virtual std::string Text() const = 0;
  virtual void SetText(const std::string& text) = 0;
  // Parent and owner become the list; placed over the cell, shown, focused.
  virtual void ShowOver(const CellRect& cell) = 0;
  virtual void Hide() = 0;
  // A dropped-down list or an open calendar, as the control itself reports.
  virtual bool ReportsOpenDropDown() const { return false; }
};

class CListCtrlEx;

// The init callback may put another editor into *editor.
using EditInitCallback = std::function<void(EditorWindow** editor, int row, int column, const std::string& text,
                                            uintptr_t owner, CListCtrlEx& list, int start)>;
// Result 0: store nothing; -1: store text and re-sort by the column; other:
// store text (which the callback may have changed).
using EditEndCallback = std::function<int(EditorWindow** editor, int row, int column, std::string& text,
                                          uintptr_t owner, CListCtrlEx& list, int commit)>;
// Owner compare of two rows' owner values for the sort column.
using RowCompare = std::function<int(uintptr_t first, uintptr_t second, int column)>;

struct EditInfo {
  EditInitCallback init;
  EditEndCallback end;
  EditorWindow* editor = nullptr;
  uint32_t readOnly = 0;
  bool HasEditor() const { return init || editor; }
};

struct CellColors {
  uint32_t background = kNoColor;
  uint32_t text = kNoColor;
  bool Set() const { return background != kNoColor || text != kNoColor; }
};

// Sort flags: bit 0 ascending, bit 1 descending, bit 2 the direction may change.
constexpr uint32_t kSortAscending = 1, kSortDescending = 2, kSortToggles = 4;

// The editor hook of one list: which editor is attached and whether its
// drop-down is open. The window layer reports what it sees after each
// message; the hook asks the list to end the edit where the rules say so.
class MsgHook {
 public:
  explicit MsgHook(CListCtrlEx& owner) : owner_(owner) {}
  bool Attach(EditorWindow* editor);
  bool Detach();
  EditorWindow* Editor() const { return editor_; }

  // Enter (commit) or Esc in the hooked editor.
  void OnEditorKey(bool enter);
  // The editor lost the focus; gainerInEditor: the window gaining it is the
  // editor or lies inside it.
  void OnEditorFocusLost(bool gainerInEditor);
  // CBN_DROPDOWN / DTN_DROPDOWN (open) or the close-up.
  void OnDropDown(bool open);
  // A scroll, menu selection, button press or wheel on some window;
  // inEditor: that window belongs to the hooked editor.
  void OnPointerOrScroll(bool inEditor);
  // WM_DESTROY of the hooked editor.
  void OnEditorDestroyed() { (void)Detach(); }

 private:
  CListCtrlEx& owner_;
  EditorWindow* editor_ = nullptr;
  bool dropDown_ = false;
};

class CListCtrlEx {
 public:
  CListCtrlEx();
  virtual ~CListCtrlEx();
  CListCtrlEx(const CListCtrlEx&) = delete;
  CListCtrlEx& operator=(const CListCtrlEx&) = delete;

  // The control's own colours, read when the window is subclassed.
  void PreSubclassWindow(uint32_t background, uint32_t text);

  // Rows and columns.
  void Reset();  // rows and columns
  int InsertColumn(int column, const std::string& heading, int width);
  int InsertItem(int row, const std::string& text);
  bool DeleteItem(int row);
  void DeleteAllItems();
  int GetItemCount() const { return static_cast<int>(rows_.size()); }
  int GetColumnCount() const { return static_cast<int>(columns_.size()); }
  std::string GetItemText(int row, int column) const;
  std::string ColumnHeading(int column) const { return ValidColumn(column) ? columns_[column].heading : ""; }
  int ColumnWidth(int column) const { return ValidColumn(column) ? columns_[column].width : 0; }
  bool SetItemText(int row, int column, const std::string& text);

  // Colours (kNoColor = not set).
  void SetColumnColors(int column, uint32_t background, uint32_t text);
  void SetRowColors(int row, uint32_t background, uint32_t text);
  void SetCellColors(int row, int column, uint32_t background, uint32_t text);
  // The colours the custom draw paints a cell with: the cell's pair, else the
  // row's, else the column's, each taken as soon as one of its values is set;
  // unset values fall back to the list's defaults.
  CellColors PaintColors(int row, int column) const;

  // Read-only flags.
  void SetColumnReadOnly(int column, uint32_t flag);
  void SetRowReadOnly(int row, uint32_t flag);
  void SetCellReadOnly(int row, int column, uint32_t flag);
  uint32_t IsColumnReadOnly(int column) const;
  uint32_t IsRowReadOnly(int row) const;
  uint32_t IsCellReadOnly(int row, int column) const;

  // Editors.
  void SetColumnEditor(int column, EditorWindow* editor, EditInitCallback init = {}, EditEndCallback end = {});
  void SetRowEditor(int row, EditorWindow* editor, EditInitCallback init = {}, EditEndCallback end = {});
  void SetCellEditor(int row, int column, EditorWindow* editor, EditInitCallback init = {},
                     EditEndCallback end = {});
  void SetDefaultEditor(EditorWindow* editor, EditInitCallback init = {}, EditEndCallback end = {});

  // Owner values.
  void SetItemData(int row, uintptr_t value);
  uintptr_t GetItemData(int row) const;
  void SetCellData(int row, int column, uintptr_t value);
  uintptr_t GetCellData(int row, int column) const;

  // Sorting: type 0..7 (other types compare as text).
  bool SetColumnSort(int column, uint32_t flags, int type);
  bool SetColumnSort(int column, uint32_t flags, RowCompare compare);
  bool SortColumn(int column, bool toggle);
  int SortColumnIndex() const { return sortColumn_; }
  // The header arrow of the sort column: up when ascending.
  bool SortArrowUp() const;

  // Editing.
  bool StartEdit(int row, int column);
  void EndEdit(int commit);
  bool Editing() const { return active_.has_value(); }
  int EditedRow() const { return editRow_; }
  int EditedColumn() const { return editColumn_; }
  MsgHook& Hook() { return hook_; }
  // WM_USER+10.
  void OnEndEditRequest(int commit) { EndEdit(commit); }
  // NM_DBLCLK: true when handled.
  bool OnDoubleClick(int row, int column) { return StartEdit(row, column); }

  enum class Key { Enter, Escape, Tab, Delete, Other };
  enum class KeyResult {
    NotHandled,  // the key takes its usual course (to the dialog)
    Consumed,
    PostToList,  // Tab in the editor: post the same key to the list itself
  };
  // WM_KEYDOWN as PreTranslateMessage sees it.
  KeyResult OnKeyDown(Key key, bool shift, bool ctrl, bool fromEditor);
  void EnableDeleteKey(bool on) { deleteKey_ = on; }

  // Selection.
  void SetSelection(int row, bool select);
  bool IsSelected(int row) const;

  // Geometry, for EnsureCellVisible: the client width, the row height and the
  // number of whole rows shown.
  void SetViewGeometry(int clientWidth, int rowHeight, int visibleRows);
  int ScrollX() const { return scrollX_; }
  int TopRow() const { return topRow_; }
  void EnsureCellVisible(int row, int column, CellRect* rect = nullptr);

  // Asked when Tab is pressed in an empty list; true when it added rows.
  virtual bool AddNewRow() { return false; }

 private:
  struct CellInfo {
    EditInfo edit;
    CellColors colors;
    uintptr_t owner = 0;
    int column = 0;
  };
  struct ColumnInfo {
    EditInfo edit;
    int column = 0;
    CellColors colors;
    uint32_t sortFlags = 0;
    int sortType = 0;
    RowCompare compare;
  };
  struct ItemData {
    virtual ~ItemData() = default;
    EditInfo edit;
    std::vector<std::unique_ptr<CellInfo>> cells;
    CellColors colors;
    uintptr_t owner = 0;
  };
  struct Row {
    std::unique_ptr<ItemData> data;
    std::vector<std::string> texts;
    bool selected = false;
  };
  struct Column {
    std::string heading;
    int width = 0;
    std::unique_ptr<ColumnInfo> info;
  };

  bool ValidCell(int row, int column) const;
  bool ValidColumn(int column) const { return column >= 0 && column < GetColumnCount(); }
  ItemData& RowData(int row);
  CellInfo* FindCell(int row, int column) const;
  CellInfo& Cell(int row, int column);
  ColumnInfo& ColumnData(int column);
  const EditInfo* ChooseEditInfo(int row, int column) const;
  int RowOf(const ItemData* data) const;
  int CompareRows(const Row& a, const Row& b, const ColumnInfo& info) const;
  bool NextNavigationCell(bool forward);

  std::recursive_mutex lock_;  // held while an edit ends
  std::vector<Row> rows_;
  std::vector<Column> columns_;
  EditInfo defaultEdit_;
  // A copy of the chosen EditInfo: the row that carries it may go during the edit.
  std::optional<EditInfo> active_;
  int editRow_ = -1, editColumn_ = -1;
  int navRow_ = -1, navColumn_ = -1;
  CellColors defaults_;
  MsgHook hook_;
  bool deleteKey_ = false;
  int sortColumn_ = -1;
  int clientWidth_ = 0, rowHeight_ = 1, visibleRows_ = 0;
  int scrollX_ = 0, topRow_ = 0;
};

}  // namespace linkbench
