// The editable list model: which editor a cell gets, read-only flags, how an
// edit ends (Enter, Esc, clicks, drop-downs, deleted rows), Tab navigation,
// paint colours, the sort types and the scroll arithmetic.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/list_ctrl_ex.h"

namespace {

using namespace linkbench;
using Key = CListCtrlEx::Key;
using KeyResult = CListCtrlEx::KeyResult;

class FakeEditor : public EditorWindow {
 public:
  explicit FakeEditor(std::string name) : name(std::move(name)) {}
  std::string Text() const override { return text; }
  void SetText(const std::string& t) override { text = t; }
  void ShowOver(const CellRect&) override { shown = true; }
  void Hide() override { shown = false; }
  // Lets a test say that the control's own list is open, apart from the notifications sent through
  // OnDropDown.
  bool ReportsOpenDropDown() const override { return openList; }
  std::string name, text;
  bool shown = false, openList = false;
};

// rows x columns, cell texts "r<row>c<column>", 100 pixels per column.
void Fill(CListCtrlEx& list, int rows, int columns) {
  for (int c = 0; c < columns; ++c) list.InsertColumn(c, "h", 100);
  for (int r = 0; r < rows; ++r) {
    list.InsertItem(r, "r" + std::to_string(r) + "c0");
    for (int c = 1; c < columns; ++c) list.SetItemText(r, c, "r" + std::to_string(r) + "c" + std::to_string(c));
  }
  // A client width of 250, rows 20 high and ten of them in view. Two of the columns of 100 fit
  // fully and a third only in part.
  list.SetViewGeometry(250, 20, 10);
}

struct Editors {
  // The names are the strings that the cases expect, so they tell which of the four places
  // supplied the editor.
  FakeEditor def{"default"}, column{"column"}, row{"row"}, cell{"cell"};
};

// Which editor opens on cell (0, 1) for a given set of places.
struct CascadeCase {
  const char* name;
  bool def, column, row, cell;
  // Flags for the column, the row and the cell itself; one of them is enough to keep the cell from
  // being edited.
  bool columnRO, rowRO, cellRO;
  const char* expected;  // nullptr: no edit
};

void PrintTo(const CascadeCase& c, std::ostream* os) { *os << c.name; }

class EditorCascade : public testing::TestWithParam<CascadeCase> {};

TEST_P(EditorCascade, ChoosesCellBeforeRowBeforeColumnBeforeDefaultAndHonoursReadOnly) {
  const CascadeCase& c = GetParam();
  CListCtrlEx list;
  Fill(list, 2, 3);
  Editors e;
  if (c.def) list.SetDefaultEditor(&e.def);
  if (c.column) list.SetColumnEditor(1, &e.column);
  if (c.row) list.SetRowEditor(0, &e.row);
  if (c.cell) list.SetCellEditor(0, 1, &e.cell);
  if (c.columnRO) list.SetColumnReadOnly(1, 1);
  if (c.rowRO) list.SetRowReadOnly(0, 1);
  if (c.cellRO) list.SetCellReadOnly(0, 1, 1);

  const bool started = list.OnDoubleClick(0, 1);
  EXPECT_EQ(started, c.expected != nullptr);
  // Without an edit there is no editor to look at, so the cases that expect none end here.
  if (!c.expected) return;
  ASSERT_NE(list.Hook().Editor(), nullptr);
  // The cast holds because only FakeEditor objects are ever set on this list.
  EXPECT_EQ(static_cast<FakeEditor*>(list.Hook().Editor())->name, c.expected);
  EXPECT_EQ(static_cast<FakeEditor*>(list.Hook().Editor())->text, "r0c1");
}

// In ReadOnlyColumn and ReadOnlyRow the cell has an editor of its own and still does not open: a
// flag on a wider level is not overruled by an editor on a narrower one. The last case is the
// reverse, a column editor stopped by the cell's flag.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditorCascade,
    testing::Values(CascadeCase{"Nothing", false, false, false, false, false, false, false, nullptr},
                    CascadeCase{"DefaultOnly", true, false, false, false, false, false, false, "default"},
                    CascadeCase{"ColumnOverDefault", true, true, false, false, false, false, false, "column"},
                    CascadeCase{"RowOverColumn", true, true, true, false, false, false, false, "row"},
                    CascadeCase{"CellOverRow", true, true, true, true, false, false, false, "cell"},
                    CascadeCase{"ReadOnlyColumn", false, false, false, true, true, false, false, nullptr},
                    CascadeCase{"ReadOnlyRow", false, false, false, true, false, true, false, nullptr},
                    CascadeCase{"ColumnEditorReadOnlyCell", false, true, false, false, false, false, true, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ListReadOnly, CellWithoutSettingsAnswersForItsRowAndColumn) {
  CListCtrlEx list;
  Fill(list, 2, 3);
  list.SetRowReadOnly(1, 1);
  list.SetColumnReadOnly(2, 1);
  // Neither row 0 nor column 0 is flagged. Cell (1, 0) gets its answer from the row and cell (0,
  // 2) from the column.
  EXPECT_EQ(list.IsCellReadOnly(0, 0), 0u);
  EXPECT_EQ(list.IsCellReadOnly(1, 0), 1u);
  EXPECT_EQ(list.IsCellReadOnly(0, 2), 1u);
  list.SetCellReadOnly(0, 0, 1);
  EXPECT_EQ(list.IsCellReadOnly(0, 0), 1u);
  // A cell's flag does not spread to its row, so the row's other cells stay editable.
  EXPECT_EQ(list.IsRowReadOnly(0), 0u);
}

class ListEdit : public testing::Test {
 protected:
  void SetUp() override {
    Fill(list, 3, 3);
    // Only column 1 has an editor, so the tests of this fixture edit cells (r, 1).
    list.SetColumnEditor(1, &editor);
  }
  // Stands for the user's typing: it changes the editor only, and the cell keeps its text until
  // the edit ends with a commit.
  void Type(const std::string& text) { editor.text = text; }
  CListCtrlEx list;
  FakeEditor editor{"edit"};
};

TEST_F(ListEdit, EscKeepsTheTextEnterAndAClickElsewhereStoreTheEditors) {
  ASSERT_TRUE(list.StartEdit(0, 1));
  Type("esc");
  // False stands for Esc and true for Enter. Esc hides the editor and drops its text.
  list.Hook().OnEditorKey(false);
  EXPECT_FALSE(list.Editing());
  EXPECT_FALSE(editor.shown);
  EXPECT_EQ(list.GetItemText(0, 1), "r0c1");

  ASSERT_TRUE(list.StartEdit(0, 1));
  Type("enter");
  list.Hook().OnEditorKey(true);
  EXPECT_EQ(list.GetItemText(0, 1), "enter");

  ASSERT_TRUE(list.StartEdit(1, 1));
  Type("click");
  list.Hook().OnPointerOrScroll(true);  // inside the editor: nothing
  EXPECT_TRUE(list.Editing());
  // Outside the editor a click ends the edit like Enter and stores the text.
  list.Hook().OnPointerOrScroll(false);
  EXPECT_FALSE(list.Editing());
  EXPECT_EQ(list.GetItemText(1, 1), "click");

  ASSERT_TRUE(list.StartEdit(2, 1));
  Type("focus");
  list.Hook().OnEditorFocusLost(true);  // to a child of the editor
  EXPECT_TRUE(list.Editing());
  list.Hook().OnEditorFocusLost(false);
  EXPECT_EQ(list.GetItemText(2, 1), "focus");
  EXPECT_EQ(list.OnKeyDown(Key::Enter, false, false, false), KeyResult::Consumed);
}

TEST_F(ListEdit, AnOpenDropDownDoesNotEndTheEdit) {
  ASSERT_TRUE(list.StartEdit(0, 1));
  Type("picked");
  // An open list is known from two independent sources, this notification and the editor's own
  // ReportsOpenDropDown. Either one keeps the edit alive, because using the drop-down takes
  // pointer and focus out of the editor.
  list.Hook().OnDropDown(true);
  list.Hook().OnPointerOrScroll(false);
  list.Hook().OnEditorFocusLost(false);
  EXPECT_TRUE(list.Editing());
  list.Hook().OnDropDown(false);
  editor.openList = true;  // the control itself still reports its list open
  list.Hook().OnPointerOrScroll(false);
  EXPECT_TRUE(list.Editing());
  editor.openList = false;
  // With both sources closed the same click ends the edit and stores the text.
  list.Hook().OnPointerOrScroll(false);
  EXPECT_FALSE(list.Editing());
  EXPECT_EQ(list.GetItemText(0, 1), "picked");
}

TEST_F(ListEdit, ADeletedEditedRowEndsTheEditWithoutStoring) {
  // The start value is neither 0 nor 1, so a 0 seen later must come from the callback.
  int ends = 0, commitSeen = -5;
  list.SetCellEditor(2, 1, &editor, {}, [&](EditorWindow**, int, int, std::string&, uintptr_t, CListCtrlEx&, int c) {
    ++ends;
    commitSeen = c;
    return c;
  });
  ASSERT_TRUE(list.StartEdit(2, 1));
  Type("lost");
  ASSERT_TRUE(list.DeleteItem(2));
  // The request to commit arrives after the row is gone. The callback must still have run only
  // once and with 0, whichever of the two calls ended the edit.
  list.OnEndEditRequest(1);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(commitSeen, 0);
  EXPECT_FALSE(list.Editing());
  EXPECT_EQ(list.GetItemCount(), 2);
  // The remaining rows keep their texts, so "lost" did not end up in a neighbour.
  for (int r = 0; r < 2; ++r) EXPECT_EQ(list.GetItemText(r, 1), "r" + std::to_string(r) + "c1");
}

TEST_F(ListEdit, CallbacksSeeTheCellAndDecideWhatIsStored) {
  list.SetItemData(1, 77);
  FakeEditor other{"other"};
  std::string initText;
  uintptr_t initOwner = 0;
  // The first callback runs when the edit starts and may swap the editor through its pointer
  // argument. The second runs at the end, receives the editor in use, and its text argument is
  // what gets stored.
  list.SetCellEditor(
      1, 1, &editor,
      [&](EditorWindow** e, int, int, const std::string& text, uintptr_t owner, CListCtrlEx&, int) {
        initText = text, initOwner = owner;
        *e = &other;
        other.text = "from init";
      },
      [&](EditorWindow** e, int, int, std::string& text, uintptr_t, CListCtrlEx&, int) {
        text = static_cast<FakeEditor*>(*e)->text + "!";
        return 1;
      });
  ASSERT_TRUE(list.StartEdit(1, 1));
  EXPECT_EQ(initText, "r1c1");
  EXPECT_EQ(initOwner, 77u);
  // The replacement is shown, and the editor registered for the cell never appears.
  EXPECT_TRUE(other.shown);
  EXPECT_FALSE(editor.shown);
  // The end callback reads "from init" from the swapped editor, appends "!" and returns 1, so the
  // changed text is stored rather than the editor's own.
  list.EndEdit(1);
  EXPECT_EQ(list.GetItemText(1, 1), "from init!");

  // 0 stores nothing; -1 stores and re-sorts by the column.
  list.SetColumnSort(1, kSortDescending, 3);
  list.SetCellEditor(0, 1, &editor, {}, [](EditorWindow**, int, int, std::string& text, uintptr_t, CListCtrlEx&, int) {
    text = "zzz";
    return -1;
  });
  ASSERT_TRUE(list.StartEdit(0, 1));
  list.EndEdit(1);
  EXPECT_EQ(list.GetItemText(0, 1), "zzz");
  // Descending text order is "zzz", "r2c1", "from init!", so the row edited first has moved from
  // index 1 to index 2.
  EXPECT_EQ(list.GetItemText(2, 1), "from init!");
  EXPECT_EQ(list.SortColumnIndex(), 1);
}

TEST(ListNavigation, TabWalksEditableCellsEndsAfterTheLastAndStartsAgain) {
  CListCtrlEx list;
  Fill(list, 2, 3);
  FakeEditor editor{"e"};
  list.SetColumnEditor(0, &editor);
  list.SetColumnEditor(2, &editor);
  list.SetCellReadOnly(1, 2, 1);
  auto tab = [&](bool shift) {
    // Inside an editor Tab may only ask to be passed on to the list. The second call delivers it
    // there, with the last argument false because the key no longer comes from the editor.
    KeyResult k = list.OnKeyDown(Key::Tab, shift, false, list.Editing());
    if (k == KeyResult::PostToList) k = list.OnKeyDown(Key::Tab, shift, false, false);
    return k;
  };
  std::vector<std::pair<int, int>> visited;
  while (tab(false) == KeyResult::Consumed) visited.emplace_back(list.EditedRow(), list.EditedColumn());
  // Column 1 has no editor and cell (1, 2) is read-only, so both are skipped. The walk goes along
  // a row before it moves to the next.
  EXPECT_EQ(visited, (std::vector<std::pair<int, int>>{{0, 0}, {0, 2}, {1, 0}}));
  list.EndEdit(1);
  EXPECT_EQ(tab(false), KeyResult::Consumed);
  EXPECT_EQ(list.EditedRow(), 0);
  EXPECT_EQ(list.EditedColumn(), 0);
  // Moves on to (0, 2); Shift+Tab then goes back to (0, 0).
  EXPECT_EQ(tab(false), KeyResult::Consumed);
  EXPECT_EQ(tab(true), KeyResult::Consumed);
  EXPECT_EQ(list.EditedColumn(), 0);
  EXPECT_EQ(list.OnKeyDown(Key::Tab, false, true, false), KeyResult::NotHandled);  // Ctrl+Tab
}

TEST(ListNavigation, TabInAnEmptyListAsksForANewRow) {
  struct Growing : CListCtrlEx {
    // Called when Tab finds no cell to edit. Returning true tells the list that a row now exists,
    // and the edit opens in it.
    bool AddNewRow() override {
      InsertItem(0, "new");
      return true;
    }
  } list;
  list.InsertColumn(0, "h", 50);
  FakeEditor editor{"e"};
  list.SetColumnEditor(0, &editor);
  EXPECT_EQ(list.OnKeyDown(Key::Tab, false, false, false), KeyResult::Consumed);
  EXPECT_EQ(list.EditedRow(), 0);
  EXPECT_EQ(editor.text, "new");
}

TEST(ListColors, EachLevelPaintsItsPairAndUnsetValuesFallBackToTheListDefaults) {
  CListCtrlEx list;
  Fill(list, 2, 2);
  // Sets the list's defaults, background first and then text, which stand in for any colour left
  // at kNoColor.
  list.PreSubclassWindow(0xFFFFFF, 0x000000);
  list.SetColumnColors(0, 0x10, 0x11);
  list.SetRowColors(1, 0x20, 0x21);
  list.SetCellColors(1, 0, kNoColor, 0x31);  // only a text colour
  struct {
    int row, column;
    uint32_t background, text;
  } cases[] = {
      {0, 0, 0x10, 0x11},      // the column's
      {0, 1, 0xFFFFFF, 0x0},   // nothing set: defaults
      {1, 1, 0x20, 0x21},      // the row's over the column's
      {1, 0, 0xFFFFFF, 0x31},  // the cell's pair on the default background
  };
  for (const auto& c : cases) {
    // The most specific level supplies the whole pair. Cell (1, 0) sets only a text colour, and
    // its background comes from the list's default 0xFFFFFF, not from the row's 0x20.
    const CellColors got = list.PaintColors(c.row, c.column);
    EXPECT_EQ(got.background, c.background) << c.row << "," << c.column;
    EXPECT_EQ(got.text, c.text) << c.row << "," << c.column;
  }
}

struct SortCase {
  const char* name;
  // The number passed to SetColumnSort that selects how two texts are compared.
  int type;
  std::vector<std::string> texts;
  std::vector<std::string> ascending;
};

void PrintTo(const SortCase& c, std::ostream* os) { *os << c.name; }

class ListSort : public testing::TestWithParam<SortCase> {};

TEST_P(ListSort, OrdersRowsByTheColumnsType) {
  const SortCase& c = GetParam();
  CListCtrlEx list;
  list.InsertColumn(0, "h", 50);
  for (size_t i = 0; i < c.texts.size(); ++i) list.InsertItem(static_cast<int>(i), c.texts[i]);
  // Rows that compare equal are expected in the order of insertion, so the expected lists depend
  // on a stable sort.
  ASSERT_TRUE(list.SetColumnSort(0, kSortAscending, c.type));
  ASSERT_TRUE(list.SortColumn(0, false));
  std::vector<std::string> got;
  for (int r = 0; r < list.GetItemCount(); ++r) got.push_back(list.GetItemText(r, 0));
  EXPECT_EQ(got, c.ascending);
}

// Type 1 reads "10x" as 10. Type 2 cuts 1.9 and 1.2 to 1, so they tie and keep their order. Type 3
// goes by character code, "B" before "a". Type 4 compares 9 and 10 as numbers, but "9a" as text,
// behind "10". Type 7 takes the year first: 12/31/99 comes before 01/02/00.
INSTANTIATE_TEST_SUITE_P(
    Types, ListSort,
    testing::Values(SortCase{"AllEqual", 0, {"b", "a", "c"}, {"b", "a", "c"}},
                    SortCase{"LeadingInteger", 1, {"10x", "9", "100"}, {"9", "10x", "100"}},
                    SortCase{"FloatTruncated", 2, {"3.5", "1.9", "1.2"}, {"1.9", "1.2", "3.5"}},
                    SortCase{"Text", 3, {"b", "B", "a"}, {"B", "a", "b"}},
                    SortCase{"IntegerElseText", 4, {"10", "9", "9a", "0"}, {"0", "9", "10", "9a"}},
                    SortCase{"TextNoCase", 5, {"b", "C", "a"}, {"a", "b", "C"}},
                    SortCase{"IntegerElseTextNoCase", 6, {"B", "10", "a", "9"}, {"9", "10", "a", "B"}},
                    SortCase{"DateTime", 7, {"12/31/99 23:00:00", "01/02/00 08:00:00", "12/31/99 22:00:00"},
                             {"12/31/99 22:00:00", "12/31/99 23:00:00", "01/02/00 08:00:00"}},
                    SortCase{"OtherTypeAsText", 9, {"b", "a"}, {"a", "b"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ListSortRules, FlagsDirectionToggleAndCompareFunction) {
  CListCtrlEx list;
  list.InsertColumn(0, "h", 50);
  for (int i = 0; i < 3; ++i) {
    list.InsertItem(i, std::to_string(i));
    // Owner values run against the texts: rows "0", "1" and "2" get 10, 9 and 8. Sorting by text
    // and by owner value therefore gives opposite orders.
    list.SetItemData(i, static_cast<uintptr_t>(10 - i));
  }
  // Without a direction or the toggle flag the column does not sort, and SortColumn refuses it as
  // well.
  EXPECT_FALSE(list.SetColumnSort(0, 0, 1));
  EXPECT_FALSE(list.SortColumn(0, false));
  ASSERT_TRUE(list.SetColumnSort(0, kSortToggles, 1));
  ASSERT_TRUE(list.SortColumn(0, false));  // no direction yet: descending
  EXPECT_EQ(list.GetItemText(0, 0), "2");
  EXPECT_FALSE(list.SortArrowUp());
  // Passing true flips the direction of the previous sort, here from descending to ascending.
  ASSERT_TRUE(list.SortColumn(0, true));
  EXPECT_EQ(list.GetItemText(0, 0), "0");
  EXPECT_TRUE(list.SortArrowUp());

  // The compare function receives the owner values of two rows, not their texts. Its subtraction
  // is fine for the small numbers used here.
  ASSERT_TRUE(list.SetColumnSort(0, kSortAscending, [](uintptr_t a, uintptr_t b, int) {
    return static_cast<int>(a) - static_cast<int>(b);
  }));
  ASSERT_TRUE(list.SortColumn(0, false));  // by owner value 8, 9, 10
  EXPECT_EQ(list.GetItemText(0, 0), "2");
  EXPECT_EQ(list.GetItemText(2, 0), "0");
}

TEST(ListScroll, EnsureCellVisibleScrollsByTheCellsEdgesAndLimitsTheRectangle) {
  CListCtrlEx list;
  list.InsertColumn(0, "a", 100);
  list.InsertColumn(1, "b", 100);
  list.InsertColumn(2, "c", 400);
  for (int r = 0; r < 30; ++r) list.InsertItem(r, "x");
  list.SetViewGeometry(250, 20, 10);
  CellRect rect;
  list.EnsureCellVisible(25, 1, &rect);
  // Ten rows fit, so row 25 becomes the last one in view when row 16 is on top. It then stands
  // nine rows down, at 9 * 20 = 180.
  EXPECT_EQ(list.TopRow(), 16);
  EXPECT_EQ(list.ScrollX(), 0);  // 100..200 fits
  EXPECT_EQ(rect.left, 100);
  EXPECT_EQ(rect.top, 9 * 20);
  list.EnsureCellVisible(0, 2, &rect);  // wider than the client: by its left edge
  EXPECT_EQ(list.TopRow(), 0);
  // Column 2 runs from 200 to 600 and cannot fit into 250, so its left edge is brought to 0 by
  // scrolling to 200.
  EXPECT_EQ(list.ScrollX(), 200);
  EXPECT_EQ(rect.left, 0);
  // The cell would reach to 400; the rectangle is cut off 4 pixels short of the client width of
  // 250.
  EXPECT_EQ(rect.right, 246);
  list.EnsureCellVisible(0, 0, &rect);  // left of the view
  EXPECT_EQ(list.ScrollX(), 0);
  list.SetViewGeometry(150, 20, 10);
  list.EnsureCellVisible(0, 1, &rect);  // right edge 200 beyond 150
  // Column 1 ends at 200. The scroll is the least that shows this edge, 200 - 150 = 50, and the
  // column's left edge at 100 stays in view.
  EXPECT_EQ(list.ScrollX(), 50);
}

}  // namespace
