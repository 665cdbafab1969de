// ucListView's messages and events under Wine with real input: clicks,
// right clicks, check boxes, keys, header drags, label edits, custom draw and
// the navigation keys of a dialog page.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "controls/edit/key_filter.h"
#include "controls/listview/listview.h"
#include "controls/listview_support.h"

namespace {
using listview_test::ListForm;
using testing_support::PumpUntil;
using testing_support::PumpUntilIdle;

// Drives a visible list view with mouse and keyboard input and checks the events it raises, their
// order and the state it ends in. EventForm builds and focuses a filled list, and its ClickAt and
// Keys send input and handle the messages that follow. Recorder turns events into strings that
// tests compare letter for letter, so changing a string's format breaks them. Where setup would
// itself raise events, the Recorder is attached after it. A popup menu blocks in its own loop, so
// a one-shot timer closes it through the callback here.
void CALLBACK EndPopupMenu(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  EndMenu();
}

// Every event of the list, as text, in the order raised.
struct Recorder {
  std::vector<std::wstring> seen;
  // Holds connections of different types in one vector; shared_ptr<void> still runs the right
  // destructor for each of them.
  std::vector<std::shared_ptr<void>> links;
  template <typename E, typename F>
  void On(E& event, F f) {
    links.push_back(std::make_shared<typename E::Connection>(event.Subscribe(f)));
  }
  // The handlers capture this, so a Recorder must not be copied or moved once built. Tests declare
  // it after the form, so it is destroyed first.
  explicit Recorder(controls::ucListView& lv) {
    auto n = [](auto v) { return std::to_wstring(v); };
    On(lv.Click, [this] { seen.push_back(L"Click"); });
    On(lv.DblClick, [this] { seen.push_back(L"DblClick"); });
    // The popup menu that follows runs its own modal loop: a thread timer
    // ends it, else the test would wait inside it for a person.
    On(lv.BeforeListPopupMenu, [this] {
      seen.push_back(L"Popup");
      // With a null window the id passed in is ignored and a new one is made. The callback
      // receives that new id and needs it to kill the timer, so each popup gets one EndMenu.
      SetTimer(nullptr, 0, 50, EndPopupMenu);
    });
    On(lv.ItemClick, [this, n](int32_t& i) { seen.push_back(L"ItemClick " + n(i)); });
    On(lv.ItemCheck, [this, n](int32_t& i) { seen.push_back(L"ItemCheck " + n(i)); });
    On(lv.SubItemClick, [this, n](int32_t& r, int32_t& c) {
      seen.push_back(L"SubItemClick " + n(r) + L"," + n(c));
    });
    On(lv.ColumnClick, [this, n](int16_t& c) { seen.push_back(L"ColumnClick " + n(c)); });
    On(lv.KeyDown, [this, n](int16_t& k, int16_t& s) {
      seen.push_back(L"KeyDown " + n(k) + L" " + n(s));
    });
    On(lv.MouseDown, [this, n](int16_t b, int16_t, float, float) {
      seen.push_back(L"MouseDown " + n(b));
    });
    On(lv.MouseUp, [this, n](int16_t b, int16_t, float, float) {
      seen.push_back(L"MouseUp " + n(b));
    });
    // Positions are cut to whole pixels, so a move to 50,120 is logged as "MouseMove 50,120".
    On(lv.MouseMove, [this](int16_t, int16_t, float x, float y) {
      seen.push_back(L"MouseMove " + std::to_wstring(static_cast<int>(x)) + L"," +
                     std::to_wstring(static_cast<int>(y)));
    });
    On(lv.MouseEnter, [this] { seen.push_back(L"MouseEnter"); });
    On(lv.BeforeLabelEdit, [this](int16_t&) { seen.push_back(L"BeforeLabelEdit"); });
    On(lv.AfterLabelEdit, [this](int16_t&, std::wstring& t) { seen.push_back(L"AfterLabelEdit " + t); });
  }
  // Compares whole strings: "ItemClick 2" counts neither "ItemClick 20" nor "SubItemClick 2,1".
  int Count(const std::wstring& what) const {
    return static_cast<int>(std::count(seen.begin(), seen.end(), what));
  }
  bool Has(const std::wstring& what) const { return Count(what) > 0; }
  std::wstring Text() const {
    std::wstring all;
    for (auto& s : seen) all += s + L"; ";
    return all;
  }
};

struct EventForm : ListForm {
  EventForm(bool multi, bool checks) : ListForm(460, 300, true) {
    Report(3, 120);
    if (multi) lv->SetMultiSelect(true);
    if (checks) lv->SetCheckBoxes(true);
    lv->SetFullRowSelect(false);
    Rows(6);
    // Key input goes to the focused window of the foreground thread, so the form is shown and
    // brought forward before the list takes the focus. Pumping then clears the messages this
    // causes before a test goes on.
    ShowWindow(form.hwnd(), SW_SHOW);
    SetForegroundWindow(form.hwnd());
    SetFocus(list());
    PumpUntilIdle();
  }
  // A full click of one button at a point of the list; waits for its Click.
  // A right click the list takes no further (no popup) ends in its own
  // tracking, with no button-up for the events: the pointer then moves on a
  // little, and that move, which input brings only after the button-up, shows
  // the click was handled.
  void ClickAt(Recorder& r, POINT pt, bool right = false) {
    const int clicks = r.Count(L"Click");
    listview_test::MoveTo(list(), pt.x, pt.y);
    PumpUntilIdle();
    // Taken after the pointer has arrived and its messages are handled, so the approach's own
    // MouseMove cannot pass for the small move made after a right click.
    const size_t before = r.seen.size();
    listview_test::Buttons(right ? std::initializer_list<DWORD>{MOUSEEVENTF_RIGHTDOWN,
                                                                MOUSEEVENTF_RIGHTUP}
                                 : std::initializer_list<DWORD>{MOUSEEVENTF_LEFTDOWN,
                                                                MOUSEEVENTF_LEFTUP});
    if (right) listview_test::MoveTo(list(), pt.x + 3, pt.y);
    // The index stays valid because the log only grows during the wait. A left click must add a
    // new Click; a right click may end the wait with either a Click or a later MouseMove.
    PumpUntil([&] {
      if (r.Count(L"Click") > clicks) return true;
      return right && std::any_of(r.seen.begin() + static_cast<std::ptrdiff_t>(before), r.seen.end(),
                                  [](const std::wstring& e) { return e.starts_with(L"MouseMove"); });
    }, 5000);
    PumpUntilIdle();
  }
  void Keys(std::initializer_list<WORD> keys) {
    listview_test::Chord(keys, [] {
      // Goes round until a pass reports no messages, since handling one message can post another.
      while (controls::ProcessWaitingMessages() > 0) {
      }
    });
  }
};

TEST(ListViewEvents, ClickingAnItemRaisesItemClickOnceAndAgainFromTheButtonDown) {
  EventForm f(false, false);
  // Selected before the Recorder is attached, so its events stay out of the log and the click on
  // row 2 is a real change of selection.
  f.lv->SetItemSelected(0, true);
  Recorder r(*f.lv);
  f.ClickAt(r, f.Label(2));
  EXPECT_EQ(r.Count(L"ItemClick 2"), 1) << r.Text();
  EXPECT_TRUE(f.lv->ItemSelected(2));
  EXPECT_EQ(f.lv->CurrentItem(), 2);
  EXPECT_TRUE(r.Has(L"MouseDown 1"));
  EXPECT_EQ(r.seen.back(), L"Click");

  r.seen.clear();
  POINT again = f.Label(2);
  again.x += 12;  // not a double click
  f.ClickAt(r, again);  // already selected: the button-down raises it
  EXPECT_EQ(r.Count(L"ItemClick 2"), 1) << r.Text();
  // Row 2 is already selected, so no selection change can raise ItemClick this time. Finding it
  // directly after MouseDown ties it to the press and not to the release.
  auto down = std::find(r.seen.begin(), r.seen.end(), L"MouseDown 1");
  ASSERT_NE(down, r.seen.end());
  EXPECT_EQ(*(down + 1), L"ItemClick 2");
}

TEST(ListViewEvents, RightClicksOpenThePopupOnlyWhereTheyQualify) {
  // Empty space opens the popup only with multi-select on, a label opens it, and a check box opens
  // it in neither selection mode.
  struct Case {
    bool multi, checks;
    int where;  // 0 empty space, 1 an item's label, 2 its check box
    bool popup;
  } cases[] = {{false, false, 0, false}, {true, false, 0, true}, {false, false, 1, true},
               {true, true, 2, false},   {false, true, 2, false}};
  for (const Case& c : cases) {
    EventForm f(c.multi, c.checks);
    Recorder r(*f.lv);
    POINT pt = c.where == 0 ? POINT{200, 250} : c.where == 1 ? f.Label(1) : f.CheckBox(1);
    f.ClickAt(r, pt, true);
    EXPECT_EQ(r.Has(L"Popup"), c.popup)
        << "multi " << c.multi << " where " << c.where << ": " << std::string(r.Text().begin(), r.Text().end());
  }
}

// In a check-box list a tick raises ItemCheck, and a plain or right click
// on a row makes that row the current one (raising no ItemClick, as before):
// the commands that act on the current row then act on the row the user chose.
TEST(ListViewEvents, InACheckBoxListTicksRaiseItemCheckAndClicksMakeTheRowCurrentQuietly) {
  for (const bool multi : {false, true}) {
    SCOPED_TRACE(multi ? "multi-select" : "single-select");
    EventForm f(multi, true);
    Recorder r(*f.lv);
    f.ClickAt(r, f.CheckBox(3));
    EXPECT_TRUE(f.lv->ItemChecked(3));
    EXPECT_TRUE(r.Has(L"ItemCheck 3")) << r.Text();
    r.seen.clear();
    f.ClickAt(r, f.Label(4));
    EXPECT_TRUE(f.lv->ItemSelected(4));
    EXPECT_FALSE(r.Has(L"ItemClick 4")) << r.Text();
    EXPECT_EQ(f.lv->CurrentItem(), 4);
    r.seen.clear();
    f.ClickAt(r, f.Label(2), true);
    EXPECT_EQ(f.lv->CurrentItem(), 2);
    // The right click hit the label of row 2, so it makes the row current but must leave its box
    // unticked.
    EXPECT_FALSE(f.lv->ItemChecked(2));
  }
}

TEST(ListViewEvents, CtrlCCopiesBeforeKeyDownAndCtrlShiftCDoesNot) {
  EventForm f(true, false);
  f.lv->SetItemSelected(1, true);
  f.lv->SetItemSelected(3, true);
  // Reads as an empty string when the clipboard holds no Unicode text, which is the state the
  // checks after clear() look for. The handle belongs to the clipboard, so the text is copied out
  // and the handle is not freed.
  auto clipboard = [&] {
    std::wstring text;
    if (!OpenClipboard(f.form.hwnd())) return text;
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
      text = static_cast<const wchar_t*>(GlobalLock(h));
      GlobalUnlock(h);
    }
    CloseClipboard();
    return text;
  };
  auto clear = [&] {
    OpenClipboard(f.form.hwnd());
    EmptyClipboard();
    CloseClipboard();
  };
  std::wstring at_key_down;
  // Reads the clipboard from inside the event: finding the full text there proves that the copy is
  // made before KeyDown is raised.
  auto link = f.lv->KeyDown.Subscribe([&](int16_t& key, int16_t&) {
    if (key == 'C') at_key_down = clipboard();
  });
  // Only the selected rows 1 and 3 are copied, with commas between cells and a line break after
  // each row, the last one included.
  const std::wstring expected = L"项目1,格1.1,格1.2\r\n项目3,格3.1,格3.2\r\n";
  clear();
  f.Keys({VK_CONTROL, VK_SHIFT, 'C'});
  EXPECT_EQ(clipboard(), L"");
  f.Keys({VK_CONTROL, 'C'});
  EXPECT_EQ(clipboard(), expected);
  EXPECT_EQ(at_key_down, expected);
  // Without this the text from the earlier copy would still be there and hide whether AllowCopy =
  // false works.
  clear();
  f.lv->AllowCopy = false;
  f.Keys({VK_CONTROL, 'C'});
  EXPECT_EQ(clipboard(), L"");
}

TEST(ListViewEvents, SpaceRaisesItemClickForTheFocusedSelectedItem) {
  EventForm f(false, false);
  // Done before recording, so the ItemClick 4 looked for below can only come from the space key.
  f.lv->SetItemSelected(4, true);
  Recorder r(*f.lv);
  f.Keys({VK_SPACE});
  EXPECT_TRUE(r.Has(L"ItemClick 4")) << r.Text();
  EXPECT_EQ(f.lv->CurrentItem(), 4);
}

TEST(ListViewEvents, FixedHeaderWidthRefusesADividerDrag) {
  // The pass with fixed off shows that this drag really does grip the divider; otherwise an
  // unchanged width in the fixed pass would prove nothing.
  for (bool fixed : {true, false}) {
    EventForm f(false, false);
    f.lv->HeaderFixedWidth = fixed;
    RECT item;
    SendMessageW(f.lv->HeaderHwnd(), HDM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    // One pixel inside the right edge of column 0, in the header's own coordinates.
    POINT divider{item.right - 1, (item.top + item.bottom) / 2};
    listview_test::MoveTo(f.lv->HeaderHwnd(), divider.x, divider.y);
    PumpUntilIdle();
    listview_test::Buttons({MOUSEEVENTF_LEFTDOWN});
    PumpUntilIdle();
    listview_test::MoveTo(f.lv->HeaderHwnd(), divider.x + 40, divider.y);
    PumpUntilIdle();
    listview_test::Buttons({MOUSEEVENTF_LEFTUP});
    // The header holds the mouse capture while a divider is dragged, so no capture means the
    // release has been handled. A refused drag takes no capture and passes at once.
    PumpUntil([&] { return GetCapture() == nullptr; }, 30000);
    PumpUntilIdle();
    if (fixed)
      EXPECT_EQ(f.lv->ColumnWidth(0), 120);
    else
      EXPECT_GT(f.lv->ColumnWidth(0), 120);
  }
}

TEST(ListViewEvents, MouseMoveIsNotRepeatedForOnePosition) {
  EventForm f(false, false);
  Recorder r(*f.lv);
  listview_test::MoveTo(f.list(), 50, 120);
  PumpUntilIdle();
  // Repeats the position the pointer already has. SendMessageW returns only after the message is
  // handled, so the counts can be read without pumping.
  SendMessageW(f.list(), WM_MOUSEMOVE, 0, MAKELPARAM(50, 120));
  SendMessageW(f.list(), WM_MOUSEMOVE, 0, MAKELPARAM(50, 120));
  EXPECT_EQ(r.Count(L"MouseMove 50,120"), 1) << r.Text();
  EXPECT_EQ(r.Count(L"MouseEnter"), 1);
  listview_test::MoveTo(f.list(), 60, 120);
  PumpUntil([&] { return r.Has(L"MouseMove 60,120"); }, 30000);
  EXPECT_EQ(r.Count(L"MouseMove 60,120"), 1);
  EXPECT_EQ(r.Count(L"MouseEnter"), 1);
}

TEST(ListViewEvents, SubItemClickNamesTheCellAfterScrolling) {
  EventForm f(false, false);
  f.Rows(40);  // more rows than fit
  // The columns now add up to 120 + 120 + 300 = 540, wider than the 460 given to the form, so the
  // list can also scroll sideways.
  f.lv->SetColumnWidth(2, 300);
  f.lv->RaiseSubItemClick = true;
  SendMessageW(f.list(), LVM_SCROLL, 80, 5 * 17);
  PumpUntilIdle();
  Recorder r(*f.lv);
  // The scroll asks for 85 pixels, five rows if a row is 17 high. Row height depends on the font,
  // so the top row is read back instead of taken to be 5.
  const int top = static_cast<int>(SendMessageW(f.list(), LVM_GETTOPINDEX, 0, 0));
  ASSERT_GT(top, 0);
  RECT cell = f.Cell(top + 2, 2);
  f.ClickAt(r, {(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2});
  EXPECT_TRUE(r.Has(L"SubItemClick " + std::to_wstring(top + 2) + L",2")) << r.Text();
  EXPECT_EQ(r.Count(L"SubItemClick " + std::to_wstring(top + 2) + L",2"), 1);

  // Right of the last column: nothing.
  r.seen.clear();
  // Brings the columns down to 300 in all, which leaves blank space right of the last one. The
  // cell is measured afterwards, since the change moves its edge.
  f.lv->SetColumnWidth(2, 60);
  RECT last = f.Cell(top + 1, 2);
  f.ClickAt(r, {last.right + 20, (last.top + last.bottom) / 2});
  for (auto& s : r.seen) EXPECT_EQ(s.find(L"SubItemClick"), std::wstring::npos) << s;
}

TEST(ListViewEvents, LabelEditKeepsEnteredTextUnlessCancelledAndEscRestores) {
  struct Case {
    WORD key;
    bool cancel;
    std::wstring after;
  } cases[] = {{VK_RETURN, false, L"新名称"}, {VK_RETURN, true, L"项目1"}, {VK_ESCAPE, false, L"项目1"}};
  for (const Case& c : cases) {
    EventForm f(false, false);
    f.lv->SetLabelEdit(true);
    Recorder r(*f.lv);
    // Subscribed after the Recorder, which logs the entered text whether or not this handler then
    // cancels the edit through its reference argument.
    auto link = f.lv->AfterLabelEdit.Subscribe([&](int16_t& cancel, std::wstring&) {
      if (c.cancel) cancel = 1;
    });
    HWND edit = reinterpret_cast<HWND>(SendMessageW(f.list(), LVM_EDITLABELW, 1, 0));
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(r.Has(L"BeforeLabelEdit"));
    SetWindowTextW(edit, L"新名称");
    // Keys go to whichever window has the focus, so without this Return or Esc would reach the
    // list instead of the edit box.
    SetFocus(edit);
    f.Keys({c.key});
    PumpUntil([&] { return SendMessageW(f.list(), LVM_GETEDITCONTROL, 0, 0) == 0; }, 30000);
    EXPECT_EQ(f.lv->ItemText(1), c.after) << c.key << " " << c.cancel;
    // Esc still raises the event, but with empty text, so the entry looked for ends in the space
    // after the event name.
    EXPECT_TRUE(r.Has(c.key == VK_ESCAPE ? L"AfterLabelEdit " : L"AfterLabelEdit 新名称")) << r.Text();
  }
}

TEST(ListViewEvents, ACancelledBeforeLabelEditEndsTheEdit) {
  EventForm f(false, false);
  f.lv->SetLabelEdit(true);
  auto link = f.lv->BeforeLabelEdit.Subscribe([](int16_t& cancel) { cancel = 1; });
  SendMessageW(f.list(), LVM_EDITLABELW, 1, 0);
  PumpUntilIdle();
  // Zero means that no edit box is open; together with the unchanged text it shows that the
  // handler's cancel took effect.
  EXPECT_EQ(SendMessageW(f.list(), LVM_GETEDITCONTROL, 0, 0), 0);
  EXPECT_EQ(f.lv->ItemText(1), L"项目1");
}

TEST(ListViewEvents, ArrowsStayInTheListAndItsEditBoxAndTabLeaves) {
  EventForm f(false, false);
  HWND button = CreateWindowExW(0, L"Button", L"确定", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10,
                                270, 80, 24, f.form.hwnd(), nullptr, nullptr, nullptr);
  // This style lets dialog navigation look among the form's children for the next tab stop.
  SetWindowLongPtrW(f.form.hwnd(), GWL_EXSTYLE,
                    GetWindowLongPtrW(f.form.hwnd(), GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
  f.lv->SetItemSelected(0, true);
  SetFocus(f.list());
  PumpUntilIdle();
  f.Keys({VK_DOWN});
  f.Keys({VK_DOWN});
  EXPECT_TRUE(f.lv->ItemSelected(2));
  EXPECT_EQ(GetFocus(), f.list());

  f.lv->SetLabelEdit(true);
  HWND edit = reinterpret_cast<HWND>(SendMessageW(f.list(), LVM_EDITLABELW, 2, 0));
  ASSERT_NE(edit, nullptr);
  SetFocus(edit);
  // Puts the caret at the start with nothing selected, so each Right moves it by one character and
  // two give position 2. Had navigation taken the arrows, the caret or the focus would be
  // elsewhere.
  SendMessageW(edit, EM_SETSEL, 0, 0);
  f.Keys({VK_RIGHT});
  f.Keys({VK_RIGHT});
  DWORD start = 0;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
  EXPECT_EQ(start, 2u);
  EXPECT_EQ(GetFocus(), edit);
  EXPECT_TRUE(f.lv->ItemSelected(2));
  f.Keys({VK_ESCAPE});
  PumpUntil([&] { return SendMessageW(f.list(), LVM_GETEDITCONTROL, 0, 0) == 0; }, 30000);

  SetFocus(f.list());
  f.Keys({VK_TAB});
  EXPECT_EQ(GetFocus(), button);
}

TEST(ListViewEvents, CtrlTabIsOfferedToTheContainerWithTheShiftFlag) {
  EventForm f(false, false);
  std::vector<int> offered;
  // The filter keeps only the key-down of Tab, so each chord adds one entry: 0 without Shift and 1
  // with it.
  f.lv->ContainerAccelerator = [&](const MSG& msg, int shift) {
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB) offered.push_back(shift);
  };
  f.Keys({VK_CONTROL, VK_TAB});
  f.Keys({VK_CONTROL, VK_SHIFT, VK_TAB});
  EXPECT_EQ(offered, (std::vector<int>{0, 1}));
}

TEST(ListViewEvents, ACellSetToTheButtonFaceColourShowsIt) {
  EventForm f(false, false);
  f.lv->RaiseSubItemPrePaint = true;
  std::vector<std::pair<int, int>> painted;
  auto link = f.lv->OnSubItemPrePaint.Subscribe(
      [&](int32_t item, int16_t column, uint32_t& back, uint32_t& fore, bool& apply) {
        painted.push_back({item, column});
        if (item == 1 && column == 2) {
          // A system colour reference, not an RGB value: the low byte 0x0F is 15, COLOR_BTNFACE.
          // The pixel check passes only if the control translates it before painting.
          back = 0x8000000F;
          fore = 0x000000FF;
          apply = true;
        }
      });
  SetFocus(f.form.hwnd());  // no focus rectangle over the cells
  auto dib = testing_support::CaptureClient(f.list());
  RECT cell = f.Cell(1, 2);
  const uint32_t face = testing_support::DibColour(GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(dib.At(cell.right - 4, (cell.top + cell.bottom) / 2), face);
  // The same column one row down must not have the colour, so the change stays with the cell whose
  // handler set apply.
  RECT other = f.Cell(2, 2);
  EXPECT_NE(dib.At(other.right - 4, (other.top + other.bottom) / 2), face);
  // Cell 0,1 was left alone by the handler, so this shows that the event is raised for cells that
  // keep their own colours too.
  EXPECT_NE(std::find(painted.begin(), painted.end(), std::make_pair(0, 1)), painted.end());
}

}  // namespace
