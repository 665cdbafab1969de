// The window helpers on real windows under Wine: drops of a synthetic data
// object (files and text) on a list view, an edit box and combo boxes, the
// text dragged out as a file, Ctrl+V of copied files, the window state kept in
// the settings file, the mail client from the registry, the shell commands as
// the shell seam receives them, the progress bar's pixels and the small
// window calls.
#include <gtest/gtest.h>
#include <ole2.h>
#include <olectl.h>
#include <shellapi.h>
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/base/control_host.h"
#include "controls/base/standard_controls.h"
#include "controls/listview/list_helpers.h"
#include "controls/listview/listview.h"
#include "controls/modal_dialog_driver.h"
#include "foundation/clipboard.h"
#include "foundation/file_funcs.h"
#include "foundation/ini.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "page_check.h"
#include "startup/command_line.h"
#include "startup/entry_services.h"
#include "support/gui_support.h"
#include "support/test_support.h"
#include "windows/helpers/drag_data.h"
#include "windows/helpers/drop_helpers.h"
#include "windows/helpers/progress_bar.h"
#include "windows/helpers/shell_commands.h"
#include "windows/helpers/window_helpers.h"

namespace {

using testing_support::TestWindow;

// A data object offering the files and, when given, the text; released with it.
struct Dropped {
  basHelper::cDragData* data = basHelper::cDragData::Create();
  Dropped(const std::vector<std::wstring>& files, const wchar_t* text = nullptr) {
    // An empty list leaves the file format out altogether, so a test can offer text alone.
    if (!files.empty()) data->SetFiles(files);
    if (text) data->SetText(text);
  }
  // The object is reference counted, so the fixture gives up its own reference instead of deleting
  // it.
  ~Dropped() { data->Release(); }
};

// A form with a one-column list view that passes its drops to the helper.
struct DropForm {
  // The members depend on their order: the host needs the window and the list is created on the
  // host. Destruction runs backwards, so the list goes before the window that carries it.
  TestWindow form{{}, L"Korvanta drops", WS_POPUP | WS_BORDER, 420, 260};
  controls::ControlHost host{form.hwnd()};
  std::unique_ptr<controls::ucListView> lv = std::make_unique<controls::ucListView>();
  controls::DropEvent::Connection link;
  DropForm() {
    lv->Create(host, L"lvDrop", 0, 0, 6000, 3000);
    lv->Initialize();
    lv->SetViewMode(1);
    lv->ColumnAdd(0, L"文件", 300);
    lv->ItemAdd(0, L"C:\\Data\\One.txt", 0, 0);
    lv->SetOLEDropMode(1);
    // The handler captures this, so the fixture must stay at its address while subscribed. It
    // passes effect on by reference, which is how the helper's answer gets back to the caller of
    // Drop.
    link = lv->OLEDragDrop.Subscribe(
        [this](IDataObject* data, DWORD& effect, int16_t, int16_t, float, float) {
          basHelper::HandleOleDragDrop(*lv, data, effect);
        });
  }
  // Drops through the list's registered drop target, as the system would.
  DWORD Drop(IDataObject* data) {
    // The effect starts as copy or move, so a later DROPEFFECT_NONE proves that the handler wrote
    // it.
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    POINT at{5, 5};
    // IDropTarget::Drop expects screen coordinates, so the point inside the list is converted
    // first.
    ClientToScreen(lv->hwnd(), &at);
    EXPECT_EQ(lv->DropTarget()->Drop(data, MK_LBUTTON, POINTL{at.x, at.y}, &effect), S_OK);
    return effect;
  }
  // Row texts in list order, so a comparison checks the position of an added row as well as its
  // presence.
  std::vector<std::wstring> Rows() const {
    std::vector<std::wstring> rows;
    for (int32_t i = 0; i < lv->Count(); ++i) rows.push_back(lv->ItemText(i));
    return rows;
  }
};

// OleInitialize also succeeds with S_FALSE when the thread is already initialised, and each
// success needs its own OleUninitialize. Tests declare the scope first, so that drop targets and
// data objects are destroyed while OLE is still running.
struct OleScope {
  OleScope() { EXPECT_TRUE(SUCCEEDED(OleInitialize(nullptr))); }
  ~OleScope() { OleUninitialize(); }
};

// Reads up to 511 characters and cuts off the rest. For a drop-down list the window text is that
// of the selected item.
std::wstring TextOf(HWND hwnd) {
  wchar_t buffer[512] = {};
  GetWindowTextW(hwnd, buffer, 512);
  return buffer;
}

TEST(WindowHelpersDrop, AListTakesNewFilesOnlyAndTextBeforeFiles) {
  OleScope ole;
  DropForm f;
  ASSERT_NE(f.lv->DropTarget(), nullptr);
  {
    // The path differs from the held row in case alone, so nothing is added.
    Dropped d({L"c:\\data\\ONE.TXT"});
    EXPECT_EQ(f.Drop(d.data), static_cast<DWORD>(DROPEFFECT_NONE));
    EXPECT_EQ(f.Rows(), (std::vector<std::wstring>{L"C:\\Data\\One.txt"}));
  }
  {
    Dropped d({L"C:\\Data\\One.txt", L"C:\\Data\\数据二.txt"});
    // The answer is DROPEFFECT_NONE even though a row is added. A source that is told of a move
    // may delete its originals, and the list has taken no more than the path.
    EXPECT_EQ(f.Drop(d.data), static_cast<DWORD>(DROPEFFECT_NONE));
    EXPECT_EQ(f.Rows(), (std::vector<std::wstring>{L"C:\\Data\\One.txt", L"C:\\Data\\数据二.txt"}));
  }
  {
    // The blocks share one list, so the rows of the earlier drops are still expected here. This
    // object offers both formats; the text becomes a row and the file is ignored.
    Dropped d({L"C:\\Data\\Three.txt"}, L"拖入的文字");
    EXPECT_EQ(f.Drop(d.data), static_cast<DWORD>(DROPEFFECT_NONE));
    EXPECT_EQ(f.Rows(), (std::vector<std::wstring>{L"C:\\Data\\One.txt", L"C:\\Data\\数据二.txt",
                                                   L"拖入的文字"}));
  }
}

TEST(WindowHelpersDrop, EditAndComboBoxesTakeTheTextOrTheFirstFile) {
  OleScope ole;
  TestWindow form({}, L"Korvanta drops", WS_POPUP | WS_BORDER, 420, 200, false);
  auto child = [&](const wchar_t* cls, DWORD style, int y) {
    return CreateWindowExW(0, cls, L"原来", WS_CHILD | WS_VISIBLE | style, 5, y, 300, 120,
                           form.hwnd(), nullptr, GetModuleHandleW(nullptr), nullptr);
  };
  HWND edit = child(L"Edit", ES_AUTOHSCROLL, 5);
  HWND combo = child(L"ComboBox", CBS_DROPDOWN, 35);
  HWND list_combo = child(L"ComboBox", CBS_DROPDOWNLIST, 65);
  HWND label = child(L"Static", 0, 95);
  // A drop-down list has no edit field, and the title given at creation does not become its text.
  // It needs a selected item, otherwise "unchanged" would merely compare empty strings.
  SendMessageW(list_combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"选项"));
  SendMessageW(list_combo, CB_SETCURSEL, 0, 0);
  const std::wstring list_text = TextOf(list_combo);

  // The first row offers files alone and expects the first of them; the second offers both formats
  // and expects the text.
  struct Row {
    std::vector<std::wstring> files;
    const wchar_t* text;
    std::wstring taken;
  } rows[] = {{{L"C:\\a.txt", L"C:\\b.txt", L"C:\\c.txt"}, nullptr, L"C:\\a.txt"},
              {{L"C:\\a.txt"}, L"文字优先", L"文字优先"}};
  for (const Row& r : rows) {
    for (HWND target : {edit, combo, list_combo, label}) {
      Dropped d(r.files, r.text);
      // Read afresh for each drop, because the controls keep what the previous row left in them.
      const std::wstring before = TextOf(target);
      // Started as a copy so that the expected DROPEFFECT_NONE must come from the helper, which
      // sets it for refusing controls too.
      DWORD effect = DROPEFFECT_COPY;
      basHelper::HandleOleDragDrop(target, d.data, effect);
      EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
      if (target == list_combo || target == label)
        EXPECT_EQ(TextOf(target), before) << "a drop-down list or a label takes nothing";
      else
        EXPECT_EQ(TextOf(target), r.taken);
    }
  }
  // Compares with the text from before the first drop, so a change in either round would show.
  EXPECT_EQ(TextOf(list_combo), list_text);
}

TEST(WindowHelpersDrop, TextDraggedOutIsOfferedAsOneTemporaryFile) {
  OleScope ole;
  // The object already carries text when the drag starts, so the test can see that the helper
  // removes it.
  Dropped d({}, L"先前的文字");
  // Copy is left out of the starting effects; the helper has to replace the value, not just narrow
  // it.
  DWORD effects = DROPEFFECT_MOVE | DROPEFFECT_LINK;
  const std::wstring text = L"a,b\r\n病毒,2";
  basHelper::HandleOleStartDrag(text, L"卫犀列表数据.txt", d.data, effects);
  EXPECT_EQ(effects, static_cast<DWORD>(DROPEFFECT_COPY));
  EXPECT_FALSE(d.data->Has(CF_UNICODETEXT)) << "the data object offers the file alone";
  const std::vector<std::wstring> files = d.data->Files();
  ASSERT_EQ(files.size(), 1u);
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  wchar_t long_temp[MAX_PATH] = {};
  // GetTempPathW may return a path with short 8.3 names, so the file is accepted under either
  // spelling of the folder.
  GetLongPathNameW(temp, long_temp, MAX_PATH);
  EXPECT_TRUE(text::EqualsNoCase(files[0], std::wstring(long_temp) + L"卫犀列表数据.txt") ||
              text::EqualsNoCase(files[0], std::wstring(temp) + L"卫犀列表数据.txt"))
      << text::ToAnsi(files[0]);
  const std::vector<uint8_t> bytes = testing_support::ReadAll(files[0]);
  // The file holds the text in the ANSI code page with one more line break at the end. The
  // expected bytes go through the same conversion, so the test does not depend on which code page
  // is active.
  const std::string expected = text::ToAnsi(text) + "\r\n";
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
  // The dragged file outlives the data object's use of it, so the test removes it by hand.
  DeleteFileW(files[0].c_str());
}

// Files on the clipboard, owned by a window of the test; emptied afterwards.
struct ClipboardFiles {
  // The clipboard needs a real owner window: after emptying it under a null owner,
  // SetClipboardData fails.
  TestWindow owner{{}, L"Korvanta clipboard", WS_POPUP, 10, 10, false};
  explicit ClipboardFiles(const std::vector<std::wstring>& files) {
    cCustomClipboard clipboard;
    EXPECT_TRUE(clipboard.ClipboardOpen(owner.hwnd()));
    clipboard.ClearClipboard();
    EXPECT_TRUE(clipboard.SetFileList(files));
    // Closed at once, because the code under test has to open the clipboard itself and no other
    // window can while it is held.
    clipboard.ClipboardClose();
  }
  ~ClipboardFiles() {
    // Opening fails while another window holds the clipboard; the contents are then left alone.
    if (OpenClipboard(owner.hwnd())) {
      EmptyClipboard();
      CloseClipboard();
    }
  }
};

TEST(WindowHelpersPaste, CtrlVPutsTheFirstCopiedFileIntoTheBox) {
  ClipboardFiles copied({L"C:\\第一.txt", L"C:\\second.txt", L"C:\\third.txt"});
  TestWindow form({}, L"Korvanta paste", WS_POPUP, 300, 60, false);
  HWND edit = CreateWindowExW(0, L"Edit", L"", WS_CHILD | WS_VISIBLE, 0, 0, 280, 24, form.hwnd(),
                              nullptr, GetModuleHandleW(nullptr), nullptr);
  // 86 is the V key, and a shift value of 2 means Ctrl alone. The refused cases come first, while
  // the box is still empty: Ctrl with Shift, V without Ctrl, and Ctrl with another key. Only the
  // exact combination fills it, with the first of the three files.
  struct Row {
    int16_t key, shift;
    std::wstring text;
  } rows[] = {{86, 3, L""}, {86, 0, L""}, {65, 2, L""}, {86, 2, L"C:\\第一.txt"}};
  for (const Row& r : rows) {
    // Copies are handed over because the helper could change its arguments; both must come back as
    // they were, whether or not it pasted.
    int16_t key = r.key, shift = r.shift;
    basHelper::PasteClipboardFilePath(edit, key, shift);
    EXPECT_EQ(TextOf(edit), r.text) << r.key << " " << r.shift;
    EXPECT_EQ(key, r.key);
    EXPECT_EQ(shift, r.shift);
  }
}

TEST(WindowHelpersDialogs, AnEmptyFilterOffersAllFilesAndCancelAnswersNothing) {
  TestWindow owner({}, L"Korvanta dialogs", WS_POPUP | WS_BORDER, 100, 60, false);
  std::wstring offered;
  // ShowFileDialog does not return until the dialog closes, so the driver has to be set up before
  // the call. Its callback answers false until the dialog exists, then reads the file type and
  // presses Cancel.
  dialog_driver::ModalDriver driver([&] {
    HWND dialog = dialog_driver::DialogTitled(L"选择一个文件");
    if (!dialog) return false;
    dialog_driver::MoveAside(dialog);
    offered = dialog_driver::ItemText(dialog, 0x470);  // the file-type box
    return dialog_driver::Press(dialog, IDCANCEL);
  });
  EXPECT_EQ(basHelper::ShowFileDialog(owner.hwnd(), L"选择一个文件", L"", true, true), L"");
  EXPECT_TRUE(driver.done());
  // The box shows the part of the filter before the bar; the pattern after it is not displayed.
  EXPECT_EQ(offered, L"所有文件(*.*)");
}

// The main settings file of the test is its own.
struct WindowStateTest : ::testing::Test {
  testing_support::TempFolder folder;
  std::wstring file = folder / L"Korvanta.cfg";
  // These initialisers run before the constructor body redirects the settings object, so they
  // still catch the former path and section.
  std::wstring old_path = MainSettingsINI().Path(), old_section = MainSettingsINI().Section();
  TestWindow form{{}, L"Korvanta state", WS_POPUP | WS_BORDER, 200, 120};
  WindowStateTest() {
    MainSettingsINI().SetPath(file);
    MainSettingsINI().SetSection(L"Korvanta");
  }
  // The settings object is shared by the whole program, so later tests would write into a removed
  // folder if the old path were not put back.
  ~WindowStateTest() override {
    MainSettingsINI().SetPath(old_path);
    MainSettingsINI().SetSection(old_section);
  }
  // A null value makes WritePrivateProfileStringW delete the key, which is how the "no key" rows
  // are prepared. The key name must match the one derived from frmExport.
  void Store(const wchar_t* value) {
    WritePrivateProfileStringW(L"Korvanta", L"Export.WindowState", value, file.c_str());
  }
  std::wstring Stored() {
    wchar_t buffer[32] = {};
    // The fallback "(none)" tells a missing key from one stored empty.
    GetPrivateProfileStringW(L"Korvanta", L"Export.WindowState", L"(none)", buffer, 32,
                             file.c_str());
    return buffer;
  }
};

TEST_F(WindowStateTest, StoredStatesRestoreAndTheSharedDefaultIsEmptyAfterwards) {
  // Where a value is stored, the window starts in a different state from the expected one, so a
  // restore that does nothing fails. Unusable values such as 3, -1, empty or "x" lead to normal.
  // Without a key the window keeps the state it has, maximised or normal.
  struct Row {
    const wchar_t* stored;  // nullptr: no key
    int32_t from, to;
  } rows[] = {{L"2", 0, 2}, {L"1.6", 0, 2}, {L"3", 2, 0},    {L"-1", 2, 0},
              {L"", 2, 0},  {L"x", 2, 0},   {nullptr, 2, 2}, {nullptr, 0, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.stored ? r.stored : L"(no key)");
    Store(r.stored);
    basHelper::SetWindowState(form.hwnd(), r.from);
    // Stops here if the starting state was not reached, since the result below would then prove
    // nothing.
    ASSERT_EQ(basHelper::WindowState(form.hwnd()), r.from);
    basHelper::RestoreWindowState(form.hwnd(), L"frmExport");
    EXPECT_EQ(basHelper::WindowState(form.hwnd()), r.to);
    EXPECT_EQ(IsZoomed(form.hwnd()) != FALSE, r.to == 2);
    // A default left behind in the shared settings object would turn up as the answer to later,
    // unrelated reads.
    EXPECT_EQ(MainSettingsINI().Default(), L"");
  }
  basHelper::SetWindowState(form.hwnd(), 2);
  basHelper::SaveWindowState(form.hwnd(), L"frmExport");
  // Read back through the Windows profile functions, so the value is known to be in the file and
  // not just in the settings object.
  EXPECT_EQ(Stored(), L"2");
  basHelper::SetWindowState(form.hwnd(), 0);
  basHelper::SaveWindowState(form.hwnd(), L"frmExport");
  EXPECT_EQ(Stored(), L"0");
}

TEST(WindowHelpers, CenteringLeavesAMaximisedWindowAndMovesANormalOne) {
  TestWindow form({}, L"Korvanta centre", WS_POPUP | WS_BORDER, 200, 100);
  // A known place near the corner, so that a window that was not moved is noticed.
  SetWindowPos(form.hwnd(), nullptr, 3, 4, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  basHelper::CenterForm(form.hwnd());
  RECT rc{};
  GetWindowRect(form.hwnd(), &rc);
  EXPECT_EQ(rc.left, (GetSystemMetrics(SM_CXSCREEN) - (rc.right - rc.left)) / 2);
  EXPECT_EQ(rc.top, (GetSystemMetrics(SM_CYSCREEN) - (rc.bottom - rc.top)) / 2);
  // Guards the two checks above: they would also pass without any move if the centre happened to
  // be at the starting place.
  EXPECT_NE(rc.left, 3);
  basHelper::SetWindowState(form.hwnd(), 2);
  RECT maximised{};
  GetWindowRect(form.hwnd(), &maximised);
  // Centring a maximised window would shift it off its full-screen place, so the call must leave
  // the rectangle exactly as it was.
  basHelper::CenterForm(form.hwnd());
  RECT after{};
  GetWindowRect(form.hwnd(), &after);
  EXPECT_TRUE(EqualRect(&maximised, &after));
  basHelper::SetWindowState(form.hwnd(), 0);
}

TEST(WindowHelpers, FocusTopmostCursorAndPicturesOnRealWindows) {
  TestWindow form({}, L"Korvanta focus", WS_POPUP | WS_BORDER, 300, 100);
  auto edit = [&](DWORD style) {
    return CreateWindowExW(0, L"Edit", L"", WS_CHILD | style, 0, 0, 100, 20, form.hwnd(), nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  };
  HWND shown = edit(WS_VISIBLE), hidden = edit(0), disabled = edit(WS_VISIBLE | WS_DISABLED);
  SetForegroundWindow(form.hwnd());
  basHelper::SafeSetFocus(shown);
  EXPECT_EQ(GetFocus(), shown);
  // Created and destroyed at once to get a handle that was valid but no longer names a window.
  HWND gone = edit(WS_VISIBLE);
  DestroyWindow(gone);
  // None of these may take the focus. The null handle matters most: passed straight to SetFocus,
  // it would leave no window with the keyboard focus.
  for (HWND h : {hidden, disabled, gone, static_cast<HWND>(nullptr)}) {
    basHelper::SafeSetFocus(h);
    EXPECT_EQ(GetFocus(), shown);
  }

  basHelper::SetTopMost(form.hwnd(), true);
  // Checked in the extended style, because that is where Windows records the topmost state.
  EXPECT_TRUE(GetWindowLongW(form.hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST);
  basHelper::SetTopMost(form.hwnd(), false);
  EXPECT_FALSE(GetWindowLongW(form.hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST);
  // These three depend on the desktop and the window manager, so the test requires no more than
  // that they return.
  basHelper::BringToTop(form.hwnd());
  basHelper::SetForeground(form.hwnd());
  basHelper::FlashTaskbarButton(form.hwnd());

  controls::PictureBox box;
  ASSERT_TRUE(box.Create(form.hwnd(), nullptr, L"picBusy", 0, 600, 1500, 300));
  basHelper::ShowBusyCursor(box);
  EXPECT_EQ(box.MousePointer(), controls::kPointerHourglass);
  basHelper::ShowNormalCursor(box);
  EXPECT_EQ(box.MousePointer(), controls::kPointerDefault);

  // The test program carries icon 150 and no bitmap resource.
  controls::PictureRef icon = basHelper::LoadResIcon(150);
  ASSERT_TRUE(icon.picture);
  EXPECT_EQ(icon.picture->Type(), PICTYPE_ICON);
  // A missing resource gives an empty picture and no failure, so callers have to test the picture
  // before using it.
  EXPECT_FALSE(basHelper::LoadResBitmap(150).picture);
  // A bare handle does not tell its kind, so the flag decides whether a bitmap or an icon picture
  // is made.
  bool is_bitmap = true;
  HBITMAP bitmap = CreateBitmap(4, 4, 1, 32, nullptr);
  controls::PictureRef bmp = basHelper::CursorToPicture(bitmap, is_bitmap);
  ASSERT_TRUE(bmp.picture);
  EXPECT_EQ(bmp.picture->Type(), PICTYPE_BITMAP);
  is_bitmap = false;
  // LoadCursorW returns a shared system cursor that must not be destroyed. CopyIcon makes a
  // private one for the picture.
  controls::PictureRef hand = basHelper::CursorToPicture(
      CopyIcon(LoadCursorW(nullptr, MAKEINTRESOURCEW(32649))), is_bitmap);
  ASSERT_TRUE(hand.picture);
  EXPECT_EQ(hand.picture->Type(), PICTYPE_ICON);
  // A null handle gives an empty picture, as a missing resource does.
  EXPECT_FALSE(basHelper::CursorToPicture(nullptr, is_bitmap).picture);
}

TEST(WindowHelpers, ComboDropDownWidthAndPathCompaction) {
  TestWindow form({}, L"Korvanta combo", WS_POPUP | WS_BORDER, 300, 200, false);
  HWND combo = CreateWindowExW(0, L"ComboBox", L"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 0, 0,
                               100, 120, form.hwnd(), nullptr, GetModuleHandleW(nullptr), nullptr);
  const int32_t average = basHelper::GetAverageCharWidth(form.hwnd());
  // The exact width depends on the font, so the test sets plausible limits only.
  EXPECT_GT(average, 2);
  EXPECT_LT(average, 20);
  basHelper::SetComboDropDownWidth(combo, 40);
  // Forty characters are asked for and four more average widths are added: at an average of 6 the
  // list is 264 pixels wide. The average is at least 3 here, so the result is 132 or more and
  // stays above the combo box's own 100 pixels, below which the dropped width cannot go.
  EXPECT_EQ(SendMessageW(combo, CB_GETDROPPEDWIDTH, 0, 0), average * 44);

  HDC dc = GetDC(form.hwnd());
  // Compaction and the measurement below must use the same font, or the 150 pixel limit would mean
  // different things. The old font is selected back before the DC is released.
  HGDIOBJ old = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
  const std::wstring path = L"C:\\Program Files\\澄岚工坊\\卫犀\\很长的文件夹名字\\数据\\列表.txt";
  const std::wstring shortened = basHelper::CompactPath(path, 150, dc);
  SIZE extent{};
  GetTextExtentPoint32W(dc, shortened.c_str(), static_cast<int>(shortened.size()), &extent);
  EXPECT_LE(extent.cx, 150);
  EXPECT_NE(shortened.find(L"..."), std::wstring::npos) << text::ToAnsi(shortened);
  // The result must end at its text, with no terminator or buffer remainder inside the string.
  EXPECT_EQ(shortened.find(L'\0'), std::wstring::npos);
  // A path that already fits comes back unchanged.
  EXPECT_EQ(basHelper::CompactPath(L"C:\\a.txt", 400, dc), L"C:\\a.txt");
  SelectObject(dc, old);
  ReleaseDC(form.hwnd(), dc);
}

TEST(WindowHelpers, SelectedRowsCheckedAndHighlightColours) {
  DropForm f;
  f.lv->SetCheckBoxes(true);
  f.lv->SetMultiSelect(true);
  f.lv->ItemAdd(1, L"b", 0, 0);
  f.lv->ItemAdd(2, L"c", 0, 0);
  // Index -1 addresses all rows, clearing any selection left from filling the list, so that
  // exactly rows 0 and 2 are selected.
  f.lv->SetItemSelected(-1, false);
  f.lv->SetItemSelected(0, true);
  f.lv->SetItemSelected(2, true);
  basHelper::SetSelectedItemsChecked(*f.lv, true);
  EXPECT_TRUE(f.lv->ItemChecked(0));
  // Row 1 is not selected, so its box must stay unchecked.
  EXPECT_FALSE(f.lv->ItemChecked(1));
  EXPECT_TRUE(f.lv->ItemChecked(2));
  basHelper::SetSelectedItemsChecked(*f.lv, false);
  EXPECT_FALSE(f.lv->ItemChecked(0));

  // Arbitrary starting values: with false the helper must return false and leave both untouched,
  // so a caller can keep its own colours.
  uint32_t fore = 7, back = 8;
  EXPECT_FALSE(basHelper::SetHighlightColors(false, fore, back));
  EXPECT_EQ(fore, 7u);
  EXPECT_EQ(back, 8u);
  EXPECT_TRUE(basHelper::SetHighlightColors(true, fore, back));
  EXPECT_EQ(fore, static_cast<uint32_t>(RGB(255, 255, 255)));
  EXPECT_EQ(back, static_cast<uint32_t>(RGB(0, 0, 250)));
}

// The shell commands reach the seam only; nothing is started.
struct ShellRecorder {
  std::vector<basHelper::ShellRequest> requests;
  ShellRecorder() {
    // The recorder stands in for the shell and captures this, so it must not move while installed.
    // Its answer of 42 lets the test see that a helper passes the shell's result through.
    basHelper::ShellSeam() = [this](const basHelper::ShellRequest& r) -> intptr_t {
      requests.push_back(r);
      return 42;
    };
  }
  // The seam is global; clearing it keeps later calls from reaching a destroyed recorder.
  ~ShellRecorder() { basHelper::ShellSeam() = nullptr; }
};

TEST(WindowHelpersShell, ComposedCommandsForExplorerSearchMailAndHomePage) {
  // The Explorer command is built from the Windows folder, which stays empty until the system
  // paths are initialised. Another test may have done that already.
  if (SystemPaths().WindowsFolder.empty()) basHelper2::InitSystemPaths();
  ShellRecorder shell;
  basHelper::ShowInExplorer(L"C:\\报告,2024\\a,b.txt");
  basHelper::SearchWeb(L"木马 & 病毒");
  basHelper::SendFeedbackMail();
  EXPECT_EQ(basHelper::OpenHomePage(), 42);
  EXPECT_EQ(basHelper::ShellExecuteFile(nullptr, L"C:\\x.txt", L"edit", L"/p"), 42);
  // The requests are read by index below in the order of the five calls, so a wrong count has to
  // end the test here.
  ASSERT_EQ(shell.requests.size(), 5u);

  // Explorer gets two arguments: the comma in the path stays inside the quotes.
  const basHelper::ShellRequest& explorer = shell.requests[0];
  EXPECT_EQ(explorer.kind, L"run");
  int argc = 0;
  // Splitting the line by the usual Windows rules removes the quotes and shows what Explorer would
  // receive: the program and one argument holding the switches and the whole path.
  LPWSTR* argv = CommandLineToArgvW(explorer.file.c_str(), &argc);
  ASSERT_NE(argv, nullptr);
  ASSERT_EQ(argc, 2) << text::ToAnsi(explorer.file);
  EXPECT_TRUE(text::EqualsNoCase(argv[0], SystemPaths().WindowsFolder + L"explorer.exe"));
  EXPECT_EQ(std::wstring(argv[1]), L"/e,/select,C:\\报告,2024\\a,b.txt");
  // CommandLineToArgvW returns the pointers and strings in one block, so a single LocalFree
  // releases them all.
  LocalFree(argv);

  EXPECT_EQ(shell.requests[1].kind, L"execute");
  EXPECT_EQ(shell.requests[1].file,
            L"https://" + basDefender::SearchEngineHost() +
                L"/search?q=%E6%9C%A8%E9%A9%AC%20%26%20%E7%97%85%E6%AF%92&?hl=zh-CN&lr=lang_zh-CN");
  EXPECT_EQ(shell.requests[1].verb, L"open");
  // The subject is the about caption, percent-encoded as UTF-8 (urllib's
  // quote of "关于澄岚工坊－卫犀(Korvanta)").
  EXPECT_EQ(shell.requests[2].file,
            L"mailto:" + basDefender::SupportMailAddress() +
                L"?subject=%E5%85%B3%E4%BA%8E%E6%BE%84%E5%B2%9A%E5%B7%A5%E5%9D%8A%EF%BC%8D%E5%8D%AB"
                L"%E7%8A%80%28Korvanta%29");
  // Opening the home page supplies the desktop window as owner.
  EXPECT_EQ(shell.requests[3].owner, GetDesktopWindow());
  EXPECT_EQ(shell.requests[3].verb, L"Open");
  EXPECT_EQ(shell.requests[3].file, basDefender::HomePageAddress());
  EXPECT_EQ(shell.requests[3].parameters, L"");
  EXPECT_EQ(shell.requests[4].verb, L"edit");
  EXPECT_EQ(shell.requests[4].parameters, L"/p");
}

// The mailto command of the test prefix, put back afterwards.
struct MailtoKey : ::testing::Test {
  static constexpr const wchar_t* kKey = L"SOFTWARE\\Classes\\mailto\\shell\\open\\command";
  // Keeps "no value" apart from "empty value", so the destructor can either delete the command or
  // write it back.
  bool had = false;
  std::wstring old;
  MailtoKey() {
    wchar_t buffer[1024] = {};
    // The registry functions count in bytes, not characters.
    DWORD size = sizeof(buffer);
    had = RegGetValueW(HKEY_LOCAL_MACHINE, kKey, nullptr, RRF_RT_REG_SZ, nullptr, buffer, &size) ==
          ERROR_SUCCESS;
    if (had) old = buffer;
  }
  ~MailtoKey() override {
    if (had)
      Set(old.c_str());
    else
      Set(nullptr);
  }
  // Writes the default value of the command key, or deletes that value when given null. The key
  // itself is created if missing and stays in either case.
  void Set(const wchar_t* command) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    // The size handed over includes the terminating null, which REG_SZ data is expected to
    // contain.
    if (command)
      RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command),
                     static_cast<DWORD>((wcslen(command) + 1) * sizeof(wchar_t)));
    else
      RegDeleteValueW(key, nullptr);
    RegCloseKey(key);
  }
};

TEST_F(MailtoKey, TheMailClientIsTheProgramOfTheRegisteredCommand) {
  if (SystemPaths().WindowsFolder.empty()) basHelper2::InitSystemPaths();
  // A missing value and an empty one must both give an empty path.
  Set(nullptr);
  EXPECT_EQ(basHelper::GetDefaultMailClientPath(), L"");
  Set(L"");
  EXPECT_EQ(basHelper::GetDefaultMailClientPath(), L"");
  // The quotes mark where the program ends, so the blanks in its path survive and the quotes and
  // arguments are dropped.
  Set(L"\"C:\\Program Files\\邮件 客户端\\mailer.exe\" /mailurl:\"%1\" -x");
  EXPECT_EQ(basHelper::GetDefaultMailClientPath(), L"C:\\Program Files\\邮件 客户端\\mailer.exe");
  // A bare program name is completed to the system's copy.
  Set(L"notepad.exe %1");
  const std::wstring completed = basHelper::GetDefaultMailClientPath();
  // A drive colon shows that the bare name was completed to a full path. The checks below confirm
  // the file name and that the file exists, without fixing the folder.
  EXPECT_NE(completed.find(L':'), std::wstring::npos) << text::ToAnsi(completed);
  EXPECT_TRUE(text::EqualsNoCase(completed.substr(completed.rfind(L'\\') + 1), L"notepad.exe"));
  EXPECT_NE(GetFileAttributesW(completed.c_str()), INVALID_FILE_ATTRIBUTES);
}

// The box's pixels, 200 x 24 inside its border.
struct BarBox {
  TestWindow form{{}, L"Korvanta progress", WS_POPUP | WS_BORDER, 260, 80};
  controls::PictureBox box;
  BarBox() {
    EXPECT_TRUE(box.Create(form.hwnd(), nullptr, L"picProgress", 150, 150, 1500, 300));
    // The border takes one pixel on each side, so 202 by 26 leaves a client area of 200 by 24. At
    // that width one percent is exactly two pixels, which the tests below count on.
    SetWindowPos(box.hwnd(), nullptr, 10, 10, 202, 26, SWP_NOZORDER);
  }
  // An empty exact is passed through, so the helper's own default for the ends is tested; it acts
  // like true.
  testing_support::Dib Draw(float fraction, std::optional<bool> exact) {
    basHelper::DrawProgressBar(box, fraction, 0, exact, RGB(255, 255, 255));
    // Pending messages are handled first, so that the capture sees the finished drawing.
    testing_support::PumpUntilIdle();
    return testing_support::CaptureClient(box.hwnd());
  }
};

// Columns [from, to) of the dib, rows whole.
bool SameColumns(const testing_support::Dib& a, const testing_support::Dib& b, int from, int to) {
  for (int y = 0; y < a.height; ++y)
    for (int x = from; x < to; ++x)
      if (a.At(x, y) != b.At(x, y)) return false;
  return true;
}

TEST(WindowHelpersProgress, TheBarAndItsPercentageInvertedWhereTheBarCoversIt) {
  BarBox b;
  const uint32_t blue = testing_support::DibColour(RGB(0, 0, 255));
  const uint32_t white = testing_support::DibColour(RGB(255, 255, 255));
  const testing_support::Dib zero = b.Draw(0.0f, std::nullopt);  // "0%", no bar
  const testing_support::Dib one = b.Draw(0.01f, true);          // "1%", a 2-pixel bar
  // 0.004 of 200 pixels is 0.8, yet a bar one pixel wide is drawn.
  const testing_support::Dib small_exact = b.Draw(0.004f, std::nullopt);
  const testing_support::Dib small_inexact = b.Draw(0.004f, false);
  ASSERT_EQ(zero.width, 200);
  ASSERT_EQ(zero.height, 24);
  // No bar at 0: every pixel of the left edge is the back colour.
  for (int y = 0; y < zero.height; ++y) EXPECT_EQ(zero.At(0, y), white);
  // The text stands in the middle; it differs between "0%" and "1%".
  EXPECT_FALSE(SameColumns(zero, one, 60, 140));
  // 0.004 shows "0%" with exact ends and "1%" without; its bar is one pixel.
  EXPECT_TRUE(SameColumns(small_exact, zero, 2, 200));
  // The comparison starts at column 2, past the widest of these small bars, so that the text alone
  // decides.
  EXPECT_TRUE(SameColumns(small_inexact, one, 2, 200));
  for (int y = 0; y < 24; ++y) EXPECT_EQ(small_exact.At(0, y), blue);
  EXPECT_EQ(small_exact.At(1, 12), white);

  // Half: the left half is the bar; the text shows in the back colour inside
  // the bar and in the bar colour beside it.
  const testing_support::Dib half = b.Draw(0.5f, true);
  // Row 2 lies above the text, and columns 2 and 197 are far from the middle, so the two points
  // show plain bar and plain background.
  EXPECT_EQ(half.At(2, 2), blue);
  EXPECT_EQ(half.At(197, 2), white);
  // The bar ends at column 100, half of 200, and the centred text crosses that edge. Twenty
  // columns on each side are searched for pixels of the opposite colour, which only the text can
  // supply there.
  int white_in_bar = 0, blue_beside = 0;
  for (int y = 0; y < half.height; ++y) {
    for (int x = 80; x < 100; ++x) white_in_bar += half.At(x, y) == white;
    for (int x = 100; x < 120; ++x) blue_beside += half.At(x, y) == blue;
  }
  EXPECT_GT(white_in_bar, 0) << "the text inside the bar is inverted";
  EXPECT_GT(blue_beside, 0) << "the text beside the bar is in the bar colour";
  page_check::KeepPicture(b.box.hwnd(), "progress-bar-half");
}

}  // namespace
