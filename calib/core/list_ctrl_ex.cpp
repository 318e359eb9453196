/*
 * Keeps a table of texts with colours, read-only flags, editors and owner values attached to its
 * parts, and handles in-place editing, Tab navigation, scrolling and sorting. For colours and
 * editors a cell's setting goes before its row's, and the row's before its column's. StartEdit
 * commits the running edit, copies the chosen settings into active_, shows the editor and attaches
 * the hook, which turns key, focus, pointer and scroll events into end requests. EndEdit detaches
 * the hook and stores the text. StartEdit follows its row by the address of its ItemData, as
 * sorting can move it.
 */
#include "core/list_ctrl_ex.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace linkbench {

// ------------------------------------------------------------------ MsgHook

bool MsgHook::Attach(EditorWindow* editor) {
  if (!editor) return false;
  (void)Detach();
  editor_ = editor;
  dropDown_ = false;
  return true;
}

// True only when an editor was attached, which EndEdit uses to let just one call finish an edit.
bool MsgHook::Detach() {
  if (!editor_) return false;
  editor_ = nullptr;
  dropDown_ = false;
  return true;
}

void MsgHook::OnEditorKey(bool enter) {
  if (editor_) owner_.OnEndEditRequest(enter ? 1 : 0);
}

void MsgHook::OnEditorFocusLost(bool gainerInEditor) {
  if (!editor_ || dropDown_ || gainerInEditor) return;
  owner_.OnEndEditRequest(1);
}

void MsgHook::OnDropDown(bool open) {
  if (editor_) dropDown_ = open;
}

void MsgHook::OnPointerOrScroll(bool inEditor) {
  // The editor is asked as well, because dropDown_ knows only what OnDropDown was told.
  if (!editor_ || inEditor || dropDown_ || editor_->ReportsOpenDropDown()) return;
  owner_.OnEndEditRequest(1);
}

// --------------------------------------------------------------- CListCtrlEx

CListCtrlEx::CListCtrlEx() : hook_(*this) {}
CListCtrlEx::~CListCtrlEx() = default;

void CListCtrlEx::PreSubclassWindow(uint32_t background, uint32_t text) {
  defaults_ = {background, text};
}

void CListCtrlEx::Reset() {
  // The edit ends first, while its row still exists for the end callback.
  EndEdit(0);
  rows_.clear();
  columns_.clear();
  sortColumn_ = -1;
  navRow_ = navColumn_ = -1;
}

int CListCtrlEx::InsertColumn(int column, const std::string& heading, int width) {
  column = std::clamp(column, 0, GetColumnCount());
  columns_.insert(columns_.begin() + column, Column{heading, width, nullptr});
  // Each row keeps exactly one text per column; ValidCell checks only against columns_, so a
  // shorter row would be read out of range.
  for (Row& row : rows_) row.texts.insert(row.texts.begin() + column, std::string());
  return column;
}

int CListCtrlEx::InsertItem(int row, const std::string& text) {
  if (columns_.empty()) return -1;
  row = std::clamp(row, 0, GetItemCount());
  Row r;
  // Held by pointer so that its address stays the same when rows are inserted, erased or sorted;
  // RowOf recognises a row by it.
  r.data = std::make_unique<ItemData>();
  r.texts.resize(columns_.size());
  r.texts[0] = text;
  rows_.insert(rows_.begin() + row, std::move(r));
  return row;
}

bool CListCtrlEx::DeleteItem(int row) {
  if (row < 0 || row >= GetItemCount()) return false;
  rows_.erase(rows_.begin() + row);
  return true;
}

void CListCtrlEx::DeleteAllItems() { rows_.clear(); }

bool CListCtrlEx::ValidCell(int row, int column) const {
  return row >= 0 && row < GetItemCount() && column >= 0 && column < GetColumnCount();
}

std::string CListCtrlEx::GetItemText(int row, int column) const {
  return ValidCell(row, column) ? rows_[row].texts[column] : std::string();
}

bool CListCtrlEx::SetItemText(int row, int column, const std::string& text) {
  if (!ValidCell(row, column)) return false;
  rows_[row].texts[column] = text;
  return true;
}

CListCtrlEx::ItemData& CListCtrlEx::RowData(int row) { return *rows_[row].data; }

CListCtrlEx::CellInfo* CListCtrlEx::FindCell(int row, int column) const {
  if (!ValidCell(row, column)) return nullptr;
  for (const auto& cell : rows_[row].data->cells)
    if (cell->column == column) return cell.get();
  return nullptr;
}

// Creates the record on first use. The cell must be valid: for an invalid one FindCell answers
// null too, and RowData would then index outside the table.
CListCtrlEx::CellInfo& CListCtrlEx::Cell(int row, int column) {
  if (CellInfo* cell = FindCell(row, column)) return *cell;
  auto cell = std::make_unique<CellInfo>();
  cell->column = column;
  return *RowData(row).cells.emplace_back(std::move(cell));
}

CListCtrlEx::ColumnInfo& CListCtrlEx::ColumnData(int column) {
  auto& info = columns_[column].info;
  if (!info) {
    info = std::make_unique<ColumnInfo>();
    info->column = column;
  }
  return *info;
}

// ------------------------------------------------------------------ colours

void CListCtrlEx::SetColumnColors(int column, uint32_t background, uint32_t text) {
  if (column >= 0 && column < GetColumnCount()) ColumnData(column).colors = {background, text};
}

void CListCtrlEx::SetRowColors(int row, uint32_t background, uint32_t text) {
  if (row >= 0 && row < GetItemCount()) RowData(row).colors = {background, text};
}

void CListCtrlEx::SetCellColors(int row, int column, uint32_t background, uint32_t text) {
  if (ValidCell(row, column)) Cell(row, column).colors = {background, text};
}

// Levels are taken as whole pairs: once Set() accepts one, a colour missing in it comes from
// defaults_, not from the next level.
CellColors CListCtrlEx::PaintColors(int row, int column) const {
  CellColors pair;
  if (const CellInfo* cell = FindCell(row, column)) pair = cell->colors;
  if (!pair.Set() && row >= 0 && row < GetItemCount()) pair = rows_[row].data->colors;
  if (!pair.Set() && column >= 0 && column < GetColumnCount() && columns_[column].info)
    pair = columns_[column].info->colors;
  if (pair.background == kNoColor) pair.background = defaults_.background;
  if (pair.text == kNoColor) pair.text = defaults_.text;
  return pair;
}

// ---------------------------------------------------------------- read-only

void CListCtrlEx::SetColumnReadOnly(int column, uint32_t flag) {
  if (column >= 0 && column < GetColumnCount()) ColumnData(column).edit.readOnly = flag;
}

void CListCtrlEx::SetRowReadOnly(int row, uint32_t flag) {
  if (row >= 0 && row < GetItemCount()) RowData(row).edit.readOnly = flag;
}

void CListCtrlEx::SetCellReadOnly(int row, int column, uint32_t flag) {
  if (ValidCell(row, column)) Cell(row, column).edit.readOnly = flag;
}

uint32_t CListCtrlEx::IsColumnReadOnly(int column) const {
  if (column < 0 || column >= GetColumnCount() || !columns_[column].info) return 0;
  return columns_[column].info->edit.readOnly;
}

uint32_t CListCtrlEx::IsRowReadOnly(int row) const {
  if (row < 0 || row >= GetItemCount()) return 0;
  return rows_[row].data->edit.readOnly;
}

uint32_t CListCtrlEx::IsCellReadOnly(int row, int column) const {
  // A record for the cell answers alone; row and column count only without one.
  if (const CellInfo* cell = FindCell(row, column)) return cell->edit.readOnly;
  return (IsRowReadOnly(row) || IsColumnReadOnly(column)) ? 1 : 0;
}

// ------------------------------------------------------------------ editors

void CListCtrlEx::SetColumnEditor(int column, EditorWindow* editor, EditInitCallback init, EditEndCallback end) {
  if (column < 0 || column >= GetColumnCount()) return;
  EditInfo& e = ColumnData(column).edit;
  e.editor = editor, e.init = std::move(init), e.end = std::move(end);
}

void CListCtrlEx::SetRowEditor(int row, EditorWindow* editor, EditInitCallback init, EditEndCallback end) {
  if (row < 0 || row >= GetItemCount()) return;
  EditInfo& e = RowData(row).edit;
  e.editor = editor, e.init = std::move(init), e.end = std::move(end);
}

void CListCtrlEx::SetCellEditor(int row, int column, EditorWindow* editor, EditInitCallback init,
                                EditEndCallback end) {
  if (!ValidCell(row, column)) return;
  EditInfo& e = Cell(row, column).edit;
  e.editor = editor, e.init = std::move(init), e.end = std::move(end);
}

void CListCtrlEx::SetDefaultEditor(EditorWindow* editor, EditInitCallback init, EditEndCallback end) {
  defaultEdit_.editor = editor, defaultEdit_.init = std::move(init), defaultEdit_.end = std::move(end);
}

// Later tests override earlier ones, so the order is default, column, row, cell. The cell must be
// valid, and the pointer refers to the live settings.
const EditInfo* CListCtrlEx::ChooseEditInfo(int row, int column) const {
  const EditInfo* chosen = &defaultEdit_;
  if (columns_[column].info && columns_[column].info->edit.HasEditor()) chosen = &columns_[column].info->edit;
  if (rows_[row].data->edit.HasEditor()) chosen = &rows_[row].data->edit;
  if (const CellInfo* cell = FindCell(row, column); cell && cell->edit.HasEditor()) chosen = &cell->edit;
  return chosen;
}

// ------------------------------------------------------------- owner values

void CListCtrlEx::SetItemData(int row, uintptr_t value) {
  if (row >= 0 && row < GetItemCount()) RowData(row).owner = value;
}

uintptr_t CListCtrlEx::GetItemData(int row) const {
  return (row >= 0 && row < GetItemCount()) ? rows_[row].data->owner : 0;
}

void CListCtrlEx::SetCellData(int row, int column, uintptr_t value) {
  if (ValidCell(row, column)) Cell(row, column).owner = value;
}

uintptr_t CListCtrlEx::GetCellData(int row, int column) const {
  const CellInfo* cell = FindCell(row, column);
  return cell ? cell->owner : 0;
}

// ------------------------------------------------------------------ editing

int CListCtrlEx::RowOf(const ItemData* data) const {
  for (int i = 0; i < GetItemCount(); ++i)
    if (rows_[i].data.get() == data) return i;
  return -1;
}

bool CListCtrlEx::StartEdit(int row, int column) {
  const ItemData* data = (row >= 0 && row < GetItemCount()) ? rows_[row].data.get() : nullptr;
  // Committing the running edit can sort or delete rows, so data is only compared afterwards,
  // never read. If row 4 was asked for and the sort moves it to 1, RowOf finds it at 1; a deleted
  // row gives -1 and fails ValidCell.
  EndEdit(1);
  if (data) row = RowOf(data);
  if (!ValidCell(row, column)) return false;
  // Row and column are tested separately because a cell record hides them in IsCellReadOnly: a
  // cell flag of 0 cannot open a locked row.
  if (IsColumnReadOnly(column) || IsRowReadOnly(row) || IsCellReadOnly(row, column)) return false;
  CellRect rect;
  EnsureCellVisible(row, column, &rect);
  const EditInfo* chosen = ChooseEditInfo(row, column);
  if (chosen->readOnly || !chosen->HasEditor()) return false;

  // A copy, so that the init callback can swap or clear the editor for this edit without changing
  // the stored settings.
  active_ = *chosen;
  editRow_ = navRow_ = row;
  editColumn_ = navColumn_ = column;
  const std::string text = GetItemText(row, column);
  if (active_->init) active_->init(&active_->editor, row, column, text, GetItemData(row), *this, 1);
  if (!active_->editor) return false;
  SetSelection(-1, false);
  if (!active_->init) active_->editor->SetText(text);
  // Shown before attaching, so that the hook ignores events raised by the showing itself.
  active_->editor->ShowOver(rect);
  (void)hook_.Attach(active_->editor);
  return true;
}

void CListCtrlEx::EndEdit(int commit) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  // Detaching comes first: focus lost through Hide could otherwise ask for another end, whereas a
  // nested call now finds no editor and returns.
  if (!hook_.Detach()) return;
  if (!active_ || !active_->editor) {
    active_.reset();
    return;
  }
  active_->editor->Hide();
  const bool rowExists = ValidCell(editRow_, editColumn_);
  std::string text = rowExists ? GetItemText(editRow_, editColumn_) : std::string();
  const uintptr_t owner = rowExists ? GetItemData(editRow_) : 0;
  // The row may have gone during the edit; an end callback still runs, with an empty text and
  // owner 0, but nothing is stored.
  if (!rowExists) commit = 0;
  // The callback's answer replaces commit, and the editor's text is read here only when there is
  // no callback.
  if (active_->end)
    commit = active_->end(&active_->editor, editRow_, editColumn_, text, owner, *this, commit);
  else
    text = active_->editor->Text();
  if (commit && rowExists) SetItemText(editRow_, editColumn_, text);
  active_.reset();
  // A commit of -1 is non-zero, so the text is already stored when the table is sorted again in
  // its present direction.
  if (commit == -1 && rowExists) (void)SortColumn(editColumn_, false);
}

// Moves the navigation cell by one; false when it left the table.
bool CListCtrlEx::NextNavigationCell(bool forward) {
  const int rows = GetItemCount(), columns = GetColumnCount();
  // From an invalid position the walk starts at a corner. In a table of 2 rows and 3 columns,
  // forward goes from (0, 2) to (1, 0), and from (1, 2) to (2, 0), which is invalid: the walk
  // ends, and the next forward Tab starts at (0, 0).
  if (!ValidCell(navRow_, navColumn_)) {
    navRow_ = forward ? 0 : rows - 1;
    navColumn_ = forward ? 0 : columns - 1;
    return true;
  }
  navColumn_ += forward ? 1 : -1;
  if (navColumn_ < 0 || navColumn_ >= columns) {
    navRow_ += forward ? 1 : -1;
    navColumn_ = forward ? 0 : columns - 1;
  }
  return ValidCell(navRow_, navColumn_);
}

CListCtrlEx::KeyResult CListCtrlEx::OnKeyDown(Key key, bool shift, bool ctrl, bool fromEditor) {
  switch (key) {
    case Key::Delete:
      if (!deleteKey_) return KeyResult::NotHandled;
      // Runs from the end, as erasing a row shifts those after it.
      for (int i = GetItemCount() - 1; i >= 0; --i)
        if (rows_[i].selected) DeleteItem(i);
      return KeyResult::Consumed;
    case Key::Enter:
      EndEdit(1);
      return KeyResult::Consumed;
    case Key::Tab:
      break;
    default:
      return KeyResult::NotHandled;
  }
  if (ctrl) return KeyResult::NotHandled;
  // A Tab typed in the open editor moves nothing yet; the caller is told to post it to the list,
  // where it arrives with fromEditor false.
  if (Editing() && fromEditor) return KeyResult::PostToList;
  const bool forward = !shift;
  if (GetItemCount() == 0) {
    if (!forward || !AddNewRow() || GetItemCount() == 0) return KeyResult::NotHandled;
    navRow_ = 0;
    // Column -1 makes the position invalid, so the walk starts at (0, 0) instead of stepping past
    // it.
    navColumn_ = -1;
  }
  // Without columns no cell is ever valid, and NextNavigationCell would answer true without end.
  if (GetColumnCount() == 0) return KeyResult::NotHandled;
  while (NextNavigationCell(forward))
    if (StartEdit(navRow_, navColumn_)) return KeyResult::Consumed;
  return KeyResult::NotHandled;
}

// ---------------------------------------------------------------- selection

void CListCtrlEx::SetSelection(int row, bool select) {
  if (row == -1) {
    for (Row& r : rows_) r.selected = select;
  } else if (row >= 0 && row < GetItemCount()) {
    rows_[row].selected = select;
  }
}

bool CListCtrlEx::IsSelected(int row) const { return row >= 0 && row < GetItemCount() && rows_[row].selected; }

// ------------------------------------------------------------------ geometry

void CListCtrlEx::SetViewGeometry(int clientWidth, int rowHeight, int visibleRows) {
  clientWidth_ = clientWidth;
  // At least 1: with 0 visible rows EnsureCellVisible would put topRow_ one past the wanted row.
  rowHeight_ = std::max(rowHeight, 1);
  visibleRows_ = std::max(visibleRows, 1);
}

void CListCtrlEx::EnsureCellVisible(int row, int column, CellRect* rect) {
  if (!ValidCell(row, column)) return;
  if (row < topRow_) topRow_ = row;
  // Scrolls just far enough: with 10 visible rows from row 0 on, row 12 makes topRow_ 3.
  if (row >= topRow_ + visibleRows_) topRow_ = row - visibleRows_ + 1;
  auto cellRect = [&] {
    CellRect r;
    for (int c = 0; c < column; ++c) r.left += columns_[c].width;
    r.left -= scrollX_;
    r.right = r.left + columns_[column].width;
    r.top = (row - topRow_) * rowHeight_;
    r.bottom = r.top + rowHeight_;
    return r;
  };
  CellRect r = cellRect();
  // A cell from 250 to 350 in a width of 300 scrolls by 50; one wider than the view is aligned by
  // its left edge instead.
  if (r.right > clientWidth_)
    scrollX_ += (r.right - r.left > clientWidth_) ? r.left : r.right - clientWidth_;
  else if (r.left < 0)
    scrollX_ += r.left;
  if (!rect) return;
  *rect = cellRect();
  rect->right = std::min(rect->right, clientWidth_ - 4);
}

// ------------------------------------------------------------------- sorting

bool CListCtrlEx::SetColumnSort(int column, uint32_t flags, int type) {
  // Flags without one of the three low bits are refused, so 0 leaves the earlier setting in place.
  if (!(flags & 7) || column < 0 || column >= GetColumnCount()) return false;
  ColumnInfo& info = ColumnData(column);
  info.sortFlags = flags, info.sortType = type, info.compare = nullptr;
  return true;
}

bool CListCtrlEx::SetColumnSort(int column, uint32_t flags, RowCompare compare) {
  if (!(flags & 7) || column < 0 || column >= GetColumnCount()) return false;
  ColumnInfo& info = ColumnData(column);
  info.sortFlags = flags, info.sortType = 0, info.compare = std::move(compare);
  return true;
}

bool CListCtrlEx::SortArrowUp() const {
  return sortColumn_ >= 0 && columns_[sortColumn_].info && (columns_[sortColumn_].info->sortFlags & kSortAscending);
}

namespace {

int Sign(long long v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

int CompareText(const std::string& a, const std::string& b) { return Sign(std::strcmp(a.c_str(), b.c_str())); }

int CompareTextNoCase(const std::string& a, const std::string& b) {
  for (size_t i = 0;; ++i) {
    // The end of a text counts as 0, so "ab" comes before "abc". The cast is needed because
    // tolower is undefined for negative values other than EOF.
    const int ca = i < a.size() ? std::tolower(static_cast<unsigned char>(a[i])) : 0;
    const int cb = i < b.size() ? std::tolower(static_cast<unsigned char>(b[i])) : 0;
    if (ca != cb || !ca) return Sign(ca - cb);
  }
}

long long LeadingInteger(const std::string& s) { return std::strtoll(s.c_str(), nullptr, 10); }

// Integer order when both texts are exactly distinct non-zero integers.
bool IntegerOrder(const std::string& a, const std::string& b, int* result) {
  const long long x = LeadingInteger(a), y = LeadingInteger(b);
  // Writing the number back must give the same text, which refuses "007" and "12 dB". "9" and "10"
  // give -1, where a text comparison would give 1.
  if (!x || !y || x == y || std::to_string(x) != a || std::to_string(y) != b) return false;
  *result = Sign(x - y);
  return true;
}

// Date and time as the user's locale writes them; 0 when unreadable.
std::time_t ParseDateTime(const std::string& s) {
  for (const char* format : {"%x %X", "%x", "%X"}) {
    std::istringstream in(s);
    try {
      in.imbue(std::locale(""));
    } catch (const std::runtime_error&) {  // a locale the runtime does not know: the classic one
    }
    std::tm tm{};
    // With the year below, this makes 1 January 1970 the default date, so times without a date
    // compare within one day.
    tm.tm_mday = 1;
    tm.tm_year = 70;
    in >> std::get_time(&tm, format);
    if (!in.fail()) {
      tm.tm_isdst = -1;
      return std::mktime(&tm);
    }
  }
  return 0;
}

int CompareByType(const std::string& a, const std::string& b, int type) {
  int result = 0;
  switch (type) {
    case 0: return 0;
    case 1: return Sign(LeadingInteger(a) - LeadingInteger(b));
    case 2: return Sign(static_cast<long long>(std::atof(a.c_str()) - std::atof(b.c_str())));
    // Falls back to text as soon as one side is no plain integer: "9" sorts before "10", but "9
    // dB" after "10 dB".
    case 4: return IntegerOrder(a, b, &result) ? result : CompareText(a, b);
    case 5: return CompareTextNoCase(a, b);
    case 6: return IntegerOrder(a, b, &result) ? result : CompareTextNoCase(a, b);
    case 7: {
      const std::time_t x = ParseDateTime(a), y = ParseDateTime(b);
      return x == y ? 0 : (x < y ? -1 : 1);
    }
    default: return CompareText(a, b);
  }
}

}  // namespace

int CListCtrlEx::CompareRows(const Row& a, const Row& b, const ColumnInfo& info) const {
  // sortColumn_ must already be set. A compare callback gets the two owner values and the column,
  // not the texts.
  const int direction = (info.sortFlags & kSortAscending) ? 1 : -1;
  if (info.compare) return Sign(info.compare(a.data->owner, b.data->owner, sortColumn_)) * direction;
  return CompareByType(a.texts[sortColumn_], b.texts[sortColumn_], info.sortType) * direction;
}

bool CListCtrlEx::SortColumn(int column, bool toggle) {
  if (column < 0 || column >= GetColumnCount() || !columns_[column].info) return false;
  ColumnInfo& info = *columns_[column].info;
  if (!(info.sortFlags & 7)) return false;
  if (info.sortFlags & kSortToggles) {
    // A toggling column without a direction starts as descending, so its first toggle makes it
    // ascending.
    if (!(info.sortFlags & (kSortAscending | kSortDescending))) info.sortFlags |= kSortDescending;
    if (toggle) {
      const uint32_t up = info.sortFlags & kSortAscending, down = info.sortFlags & kSortDescending;
      info.sortFlags = (info.sortFlags & ~3u) | (up ? kSortDescending : 0) | (down ? kSortAscending : 0);
    }
  }
  // Set before sorting, because CompareRows takes the column from here.
  sortColumn_ = column;
  // Stable, so rows equal in this column keep the order of an earlier sort.
  std::stable_sort(rows_.begin(), rows_.end(),
                   [&](const Row& a, const Row& b) { return CompareRows(a, b, info) < 0; });
  return true;
}

}  // namespace linkbench
