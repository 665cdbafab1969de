// The list export dialog on a real list view under Wine: the copied list,
// tick spreading by a real click, the toolbar's commands, the filter with and
// without "增量过滤(&I)", saving each file type (names, extensions, replacing
// through the save dialog's question, a read-only target), renamed columns,
// the window state, the drag-out file; the page check of the dialog.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "controls/headers/header_banner.h"
#include "controls/listview/list_customize_names.h"
#include "controls/modal_dialog_driver.h"
#include "controls/toolbar/toolbar.h"
#include "foundation/ini.h"
#include "foundation/text_codec.h"
#include "page_check.h"
#include "support/layout_checks.h"
#include "search_dialog_support.h"
#include "startup/command_line.h"
#include "support/test_support.h"
#include "windows/export/dialog_rules.h"
#include "windows/export/export_dialog.h"
#include "windows/export/search_dialog.h"
#include "windows/helpers/drag_data.h"
#include "xdo_input.h"

namespace {

using list_dialog_test::ListForm;
using list_dialog_test::Press;
using list_dialog_test::SetText;
using list_dialog_test::SetTick;
using Rows = std::vector<int32_t>;

std::string ReadBytes(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string Gbk(const std::wstring& text) { return text::ToAnsi(text); }

// The folder the files go to: KORVANTA_EXPORT_OUT (a host path, for the
// readers of export_dialog_win_test.py), else a folder of the test.
struct OutFolder {
  testing_support::TempFolder temp;
  std::wstring path;
  OutFolder() {
    const char* out = std::getenv("KORVANTA_EXPORT_OUT");
    path = out && *out ? testing_support::FromHostPath(out) : std::wstring(temp / L"");
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  }
  std::wstring operator/(const std::wstring& name) const { return path + L"\\" + name; }
};

// Every test: its own settings file, no dialog left open.
struct ExportDialogTest : ::testing::Test {
  testing_support::TempFolder settings;
  std::wstring old_path = MainSettingsINI().Path();
  ListForm list;
  ExportDialogTest() {
    MainSettingsINI().SetPath(settings / L"Korvanta.cfg");
    MainSettingsINI().SetSection(L"Korvanta");
    basHelper::SearchText().clear();
  }
  ~ExportDialogTest() override {
    if (frmExport* open = ExportDialog()) open->Unload();
    testing_support::PumpUntilIdle();
    MainSettingsINI().SetPath(old_path);
  }
  frmExport& Open(const std::wstring& root = L"Quarantines", const std::wstring& item = L"Quarantine") {
    basHelper::ShowExportDialog(*list.lv, list.form.hwnd(), false, root, item);
    frmExport* open = ExportDialog();
    if (!open) throw std::runtime_error("the export dialog did not open");
    return *open;
  }
  static Rows Checked(controls::ucListView& lv) {
    Rows rows;
    for (int32_t r = 0; r < lv.Count(); ++r)
      if (lv.ItemChecked(r)) rows.push_back(r);
    return rows;
  }
  // Leaves rows ticked and selected as given (by the dialog's own commands).
  static void Pick(frmExport& dialog, const Rows& ticked, const Rows& selected) {
    dialog.OnButton(frmExport::kClearTicks);
    controls::ucListView& lv = *dialog.lvExports();
    lv.SetItemSelected(-1, false);
    for (int32_t r : selected) lv.SetItemSelected(r, true);
    for (int32_t r : ticked) {
      // One tick at a time while nothing is selected does not spread.
      lv.SetItemSelected(-1, false);
      lv.SetItemChecked(r, true);
    }
    for (int32_t r : selected) lv.SetItemSelected(r, true);
  }
};

TEST_F(ExportDialogTest, CopiesTheListWithEveryRowTickedAndShowsItsControls) {
  list.lv->SetColumnWidth(1, 171);
  frmExport& dialog = Open();
  controls::ucListView& lv = *dialog.lvExports();
  ASSERT_EQ(lv.Count(), 10);
  ASSERT_EQ(lv.ColumnCount(), 3);
  for (int16_t c = 0; c < 3; ++c) {
    EXPECT_EQ(lv.ColumnText(c), list.lv->ColumnText(c));
    EXPECT_EQ(lv.ColumnAlign(c), list.lv->ColumnAlign(c));
  }
  EXPECT_EQ(lv.ColumnWidth(1), 171);
  for (int32_t r = 0; r < 10; ++r) {
    EXPECT_TRUE(lv.ItemChecked(r)) << r;
    for (int16_t c = 0; c < 3; ++c) EXPECT_EQ(lv.SubItemText(r, c), list.lv->SubItemText(r, c));
  }
  EXPECT_EQ(page_check::TextOf(dialog.hwnd()), basDefender::GetAppTitle());
  EXPECT_EQ(page_check::ComboEntries(dialog.cboSplitter()),
            (std::vector<std::wstring>{L"用逗号(“,”)分隔内容", L"用分号(“;”)分隔内容",
                                       L"用Tab分隔内容"}));
  EXPECT_EQ(SendMessageW(dialog.cboSplitter(), CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(SendMessageW(dialog.chkIncludeHeader(), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(dialog.chkIncrement(), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(page_check::TextOf(dialog.cmdFilter()), L"过滤(&F)");
  controls::ucToolbar& bar = *dialog.tbCommands();
  ASSERT_EQ(bar.ButtonCount(), 8);
  EXPECT_EQ(bar.ButtonCaption(1), L"搜索");
  EXPECT_EQ(bar.ButtonTipText(2), L"选择全部项目");
  EXPECT_EQ(bar.ButtonTipText(3), L"取消选择全部项目");
  EXPECT_EQ(bar.ButtonTipText(4), L"关闭");
  EXPECT_EQ(bar.ButtonCaption(6), L"重命名列");
  EXPECT_EQ(bar.ButtonCaption(8), L"保存");
  EXPECT_EQ(bar.ButtonTipText(8), L"保存内容到文件");
  EXPECT_EQ(dialog.hdrMain()->TitleLabel().Caption(), L"Korvanta");
  EXPECT_EQ(dialog.hdrMain()->DescriptionLabel().Caption(), L"导出");
  // Changes in the dialog do not reach the source list.
  lv.SetColumnText(0, L"新名称");
  lv.ItemRemove(0);
  EXPECT_EQ(list.lv->Count(), 10);
  EXPECT_EQ(list.lv->ColumnText(0), L"名称 (共10)");
}

// A column the list keeps at no width (a page's index or second state) is
// neither copied nor exported: every file holds what the user reads.
TEST_F(ExportDialogTest, ColumnsTheListDoesNotShowAreLeftOut) {
  OutFolder out;
  list.lv->ColumnAdd(3, L"索引", 0);
  list.lv->ColumnAdd(4, L"状态", 0);
  for (int32_t r = 0; r < list.lv->Count(); ++r) {
    list.lv->SetSubItemText(r, 3, std::to_wstring(r));
    list.lv->SetSubItemText(r, 4, L"-1");
  }
  frmExport& dialog = Open();
  controls::ucListView& lv = *dialog.lvExports();
  ASSERT_EQ(lv.ColumnCount(), 3);
  EXPECT_EQ(lv.SubItemText(4, 2), L"发现病毒");
  Pick(dialog, {4}, {});
  EXPECT_TRUE(dialog.SaveTo(out / L"shown", 1));
  EXPECT_TRUE(dialog.SaveTo(out / L"shown", 3));
  EXPECT_EQ(ReadBytes(out / L"shown.txt"),
            Gbk(L"名称 (共10),路径,状态\r\n木马样本.exe,D:\\scan\\样本,发现病毒\r\n\r\n"));
  const std::string xml = ReadBytes(out / L"shown.xml");
  EXPECT_NE(xml.find(Gbk(L"\t<Quarantine 名称=\"木马样本.exe\" 路径=\"D:\\scan\\样本\" "
                         L"状态=\"发现病毒\" />\r\n")),
            std::string::npos)
      << xml;
}

TEST_F(ExportDialogTest, TickingOneOfThreeSelectedRowsByAClickTicksAllThree) {
  frmExport& dialog = Open();
  controls::ucListView& lv = *dialog.lvExports();
  dialog.OnButton(frmExport::kClearTicks);
  EXPECT_EQ(Checked(lv), Rows{});
  for (int32_t r : {1, 2, 3}) lv.SetItemSelected(r, true);
  EXPECT_EQ(Checked(lv), Rows{});
  RECT item{LVIR_BOUNDS, 0, 0, 0};
  SendMessageW(lv.ListHwnd(), LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&item));
  // The tick box stands at the row's left; the click is posted as the list
  // gets it from the system (real pointer input starts the list's drag-out
  // detection on the test display, which takes the button's release).
  testing_support::PumpUntilIdle();
  testing_support::PostClick(lv.ListHwnd(), item.left + 8, (item.top + item.bottom) / 2);
  const bool ticked = list_dialog_test::PumpProgramUntil([&] { return lv.ItemChecked(2); }, 5000);
  ASSERT_TRUE(ticked) << "the clicks did not tick row 2";
  testing_support::PumpUntilIdle();
  EXPECT_EQ(Checked(lv), (Rows{1, 2, 3}));
  // The dialog's own commands do not spread.
  dialog.OnButton(frmExport::kTickAll);
  EXPECT_EQ(Checked(lv).size(), 10u);
  SetWindowPos(dialog.hwnd(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

TEST_F(ExportDialogTest, FilterWithAndWithoutIncrement) {
  frmExport& dialog = Open();
  controls::ucListView& lv = *dialog.lvExports();
  dialog.OnButton(frmExport::kClearTicks);
  lv.SetItemChecked(0, true);  // nothing selected: no spreading
  SetText(dialog.txtKeywords(), L"TOOLS");
  Press(dialog.cmdFilter());
  EXPECT_EQ(Checked(lv), (Rows{0, 1, 5}));
  EXPECT_EQ(basHelper::SearchText(), L"TOOLS");
  SetTick(dialog.chkIncrement(), false);
  SetText(dialog.txtKeywords(), L"样本");
  Press(dialog.cmdFilter());
  EXPECT_EQ(Checked(lv), Rows{4});
  // An empty box does nothing; "[" is no reason to stop.
  SetText(dialog.txtKeywords(), L"");
  Press(dialog.cmdFilter());
  EXPECT_EQ(Checked(lv), Rows{4});
  SetText(dialog.txtKeywords(), L"[");
  Press(dialog.cmdFilter());
  EXPECT_EQ(Checked(lv), Rows{6});
}

TEST_F(ExportDialogTest, SearchMarksTheDialogsListWithoutSpreading) {
  frmExport& dialog = Open();
  controls::ucListView& lv = *dialog.lvExports();
  for (int32_t r : {0, 1}) lv.SetItemSelected(r, true);
  list_dialog_test::ModalSteps steps(
      [&] {
        frmSearch& search = SearchDialog();
        if (!search.Loaded() || !IsWindowVisible(search.hwnd())) return false;
        SetText(search.txtKeywords(), L"安全");
        Press(search.cmdSearch());
        SetTick(search.chkCheckAll(), true);
        Press(search.cmdCancel());
        return true;
      },
      [&] { return std::vector<HWND>{SearchDialog().hwnd()}; });
  dialog.OnButton(frmExport::kSearch);
  ASSERT_FALSE(steps.gave_up());
  EXPECT_FALSE(IsWindowEnabled(dialog.hwnd()) == FALSE);
  EXPECT_EQ(Checked(lv), (Rows{0, 2, 3, 5, 6, 8, 9}));
  SearchDialog().SetCheckAllItems(false);
}

TEST_F(ExportDialogTest, SavesEachTypeWithItsExtension) {
  OutFolder out;
  frmExport& dialog = Open();
  controls::ucListView& lv = *dialog.lvExports();
  // Rows 1 and 4 ticked, row 4 and 7 selected: every type takes 1, 4, 7.
  Pick(dialog, {1, 4}, {4, 7});
  ASSERT_EQ(Checked(lv), (Rows{1, 4}));
  for (int type : {1, 2, 3}) DeleteFileW((out / (L"a." + std::wstring(basHelper::ExportExtension(type)))).c_str());
  EXPECT_TRUE(dialog.SaveTo(out / L"a", 1));
  EXPECT_TRUE(dialog.SaveTo(out / L"a", 2));
  EXPECT_TRUE(dialog.SaveTo(out / L"a", 3));
  EXPECT_EQ(ReadBytes(out / L"a.txt"),
            Gbk(L"名称 (共10),路径,状态\r\n"
                L"scan.exe,C:\\Tools,正在扫描\r\n"
                L"木马样本.exe,D:\\scan\\样本,发现病毒\r\n"
                L"病毒库.dat,C:\\Korvanta,已更新\r\n\r\n"));
  const std::string xml = ReadBytes(out / L"a.xml");
  EXPECT_EQ(xml, Gbk(L"<?xml version=\"1.0\" encoding=\"GBK\" ?>\r\n<Quarantines Count=\"3\">\r\n"
                     L"\t<Quarantine 名称=\"scan.exe\" 路径=\"C:\\Tools\" 状态=\"正在扫描\" />\r\n"
                     L"\t<Quarantine 名称=\"木马样本.exe\" 路径=\"D:\\scan\\样本\" 状态=\"发现病毒\" />\r\n"
                     L"\t<Quarantine 名称=\"病毒库.dat\" 路径=\"C:\\Korvanta\" 状态=\"已更新\" />\r\n"
                     L"</Quarantines>\r\n\r\n"));
  const std::string sheet = ReadBytes(out / L"a.xls");
  ASSERT_GE(sheet.size(), 8u);
  EXPECT_EQ(sheet.substr(0, 4), std::string("\x09\x00\x04\x00", 4));
  // A name with a dot keeps it; a folder with a dot does not count; type 4 adds nothing.
  const std::wstring dotted = out / L"x.y";
  CreateDirectoryW(dotted.c_str(), nullptr);
  DeleteFileW((dotted + L"\\b.txt").c_str());
  EXPECT_TRUE(dialog.SaveTo(dotted + L"\\b", 1));
  EXPECT_TRUE(Exists(dotted + L"\\b.txt"));
  EXPECT_TRUE(dialog.SaveTo(out / L"c.csv", 1));
  EXPECT_TRUE(Exists(out / L"c.csv"));
  EXPECT_TRUE(dialog.SaveTo(out / L"d", 4));
  EXPECT_TRUE(Exists(out / L"d"));
  // The Tab separator and no header line.
  SendMessageW(dialog.cboSplitter(), CB_SETCURSEL, 2, 0);
  SetTick(dialog.chkIncludeHeader(), false);
  EXPECT_TRUE(dialog.SaveTo(out / L"tab", 1));
  EXPECT_EQ(ReadBytes(out / L"tab.txt"),
            Gbk(L"scan.exe\tC:\\Tools\t正在扫描\r\n"
                L"木马样本.exe\tD:\\scan\\样本\t发现病毒\r\n"
                L"病毒库.dat\tC:\\Korvanta\t已更新\r\n\r\n"));
}

TEST_F(ExportDialogTest, RenamedColumnsReachTheHeaderLineAndTheXmlNames) {
  OutFolder out;
  frmExport& dialog = Open(L"", L"");
  Pick(dialog, {}, {2});
  controls::ucListView& lv = *dialog.lvExports();
  lv.SetColumnText(0, L"文件");
  lv.SetColumnText(2, L"结果 [当前]");
  EXPECT_TRUE(dialog.SaveTo(out / L"renamed", 1));
  EXPECT_TRUE(dialog.SaveTo(out / L"renamed", 3));
  EXPECT_EQ(ReadBytes(out / L"renamed.txt"),
            Gbk(L"文件,路径,结果 [当前]\r\nhosts,C:\\Windows\\drivers\\etc,安全\r\n\r\n"));
  const std::string xml = ReadBytes(out / L"renamed.xml");
  EXPECT_NE(xml.find(Gbk(L"<Items Count=\"1\">")), std::string::npos) << xml;
  EXPECT_NE(xml.find(Gbk(L"<Item 文件=\"hosts\"")), std::string::npos) << xml;
  // Later saves of the showing keep the names the first save settled.
  lv.SetColumnText(0, L"再改");
  EXPECT_TRUE(dialog.SaveTo(out / L"renamed", 1));
  EXPECT_EQ(ReadBytes(out / L"renamed.txt").rfind(Gbk(L"文件,"), 0), 0u);
}

TEST_F(ExportDialogTest, SaveDialogAddsTheExtensionAndAsksBeforeReplacing) {
  OutFolder out;
  frmExport& dialog = Open();
  const std::wstring target = out / L"asked.txt";
  testing_support::WriteAll(target, "old");
  // Answered No: the file stays as it was.
  for (const int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer == IDNO ? "No" : "Yes");
    bool asked = false, answered = false;
    std::wstring save_title;
    dialog_driver::ModalDriver driver([&] {
      for (HWND d : dialog_driver::ThreadDialogs()) {
        const std::wstring title = dialog_driver::WindowText(d);
        // The question: a message box with Yes and No, captioned like the save dialog.
        if (asked && !answered && GetDlgItem(d, IDYES) && GetDlgItem(d, IDNO)) {
          dialog_driver::Press(d, answer);
          answered = true;
          return answer == IDYES;
        }
        if (title != L"请选择要导出到的文件" || GetDlgItem(d, IDYES)) continue;
        if (answered) {  // answered No: the save dialog stays and is cancelled
          PostMessageW(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
          return true;
        }
        if (asked) continue;
        save_title = title;
        HWND name = GetDlgItem(d, 0x47C);  // the file name box (combo or edit)
        if (!name) name = GetDlgItem(d, 0x480);
        if (!name) return false;
        const std::wstring typed = out.path + L"\\asked";
        SetWindowTextW(name, typed.c_str());
        if (HWND edit = FindWindowExW(name, nullptr, L"Edit", nullptr))
          SetWindowTextW(edit, typed.c_str());
        PostMessageW(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        asked = true;
      }
      return false;
    }, 25, 20000);
    dialog.OnButton(frmExport::kSave);
    EXPECT_TRUE(driver.done()) << "no question about replacing the file";
    EXPECT_EQ(save_title, L"请选择要导出到的文件");
    testing_support::PumpUntilIdle();
    const std::string now = ReadBytes(target);
    if (answer == IDNO)
      EXPECT_EQ(now, "old");
    else
      EXPECT_EQ(now.rfind(Gbk(L"名称 (共10),路径,状态\r\n"), 0), 0u) << now;
  }
}

TEST_F(ExportDialogTest, AReadOnlyTargetShowsTheFailureAndStaysUnchanged) {
  OutFolder out;
  frmExport& dialog = Open();
  const std::wstring target = out / L"locked.txt";
  SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  testing_support::WriteAll(target, "kept");
  SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY);
  std::wstring message;
  dialog_driver::ModalDriver driver([&] {
    auto boxes = dialog_driver::ThreadDialogs();
    if (boxes.empty()) return false;
    message = dialog_driver::ItemText(boxes[0], 0xFFFF);
    dialog_driver::Press(boxes[0], IDOK);
    return true;
  });
  EXPECT_FALSE(dialog.SaveTo(target, 1));
  EXPECT_EQ(message, L"导出文件失败：" + target);
  EXPECT_EQ(ReadBytes(target), "kept");
  SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A save that fails part way keeps the file the user agreed to replace: the
// dialog no longer deletes it first (a sheet names at most 256 columns, so
// this list's spreadsheet fails after its file was begun).
TEST_F(ExportDialogTest, AFailedSaveKeepsTheFileItWasToReplace) {
  testing_support::TempFolder out;
  for (int16_t column = 3; column < 257; ++column)
    list.lv->ColumnAdd(column, L"列" + std::to_wstring(column), 20);
  frmExport& dialog = Open();
  const std::wstring target = out / L"kept.xls";
  testing_support::WriteAll(target, "the user's sheet");
  std::wstring message;
  dialog_driver::ModalDriver driver([&] {
    auto boxes = dialog_driver::ThreadDialogs();
    if (boxes.empty()) return false;
    message = dialog_driver::ItemText(boxes[0], 0xFFFF);
    dialog_driver::Press(boxes[0], IDOK);
    return true;
  });
  EXPECT_FALSE(dialog.SaveTo(target, 2));
  EXPECT_EQ(message, L"导出文件失败：" + target);
  EXPECT_EQ(ReadBytes(target), "the user's sheet");
}

TEST_F(ExportDialogTest, WindowStateIsSavedAtClosingAndAppliedAtTheNextOpening) {
  frmExport& dialog = Open();
  ShowWindow(dialog.hwnd(), SW_MAXIMIZE);
  ASSERT_TRUE(IsZoomed(dialog.hwnd()));
  // Closed at once: on the test display without a window manager, X hands the
  // old size back a moment later and Wine takes that for a restore.
  SendMessageW(dialog.hwnd(), WM_CLOSE, 0, 0);
  EXPECT_EQ(ExportDialog(), nullptr);
  wchar_t stored[16] = {};
  GetPrivateProfileStringW(L"Korvanta", L"Export.WindowState", L"(none)", stored, 16,
                           (settings / L"Korvanta.cfg").c_str());
  EXPECT_STREQ(stored, L"2");
  frmExport& again = Open();
  EXPECT_TRUE(IsZoomed(again.hwnd()));
  // The close button closes it (posted, so the button's own message ends first).
  again.OnButton(frmExport::kClose);
  ASSERT_TRUE(testing_support::PumpUntil([&] { return ExportDialog() == nullptr; }))
      << "the close button did not close the dialog";
  frmExport& third = Open();
  ShowWindow(third.hwnd(), SW_RESTORE);
  // The size limit holds.
  SetWindowPos(third.hwnd(), nullptr, 0, 0, 50, 50, SWP_NOMOVE | SWP_NOZORDER);
  RECT rc{};
  GetWindowRect(third.hwnd(), &rc);
  EXPECT_GE(rc.right - rc.left, static_cast<LONG>(5500 / controls::TwipsPerPixelX()) - 1);
}

TEST_F(ExportDialogTest, ASecondOpeningCopiesTheNewList) {
  frmExport& first = Open();
  HWND first_window = first.hwnd();
  ListForm other;
  other.lv->ItemRemove(0);
  basHelper::ShowExportDialog(*other.lv, other.form.hwnd(), false, L"", L"");
  frmExport* now = ExportDialog();
  ASSERT_NE(now, nullptr);
  EXPECT_FALSE(IsWindow(first_window));
  EXPECT_EQ(now->lvExports()->Count(), 9);
  EXPECT_TRUE(now->CustomizeNames().empty());
  now->Unload();
}

TEST_F(ExportDialogTest, TheDragOutFileHoldsTheHeaderAndTheRowsTaken) {
  frmExport& dialog = Open();
  Pick(dialog, {2}, {5});
  basHelper::cDragData* data = basHelper::cDragData::Create();
  DWORD effects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
  dialog.StartDrag(data, effects);
  const std::vector<std::wstring> files = data->Files();
  data->Release();
  EXPECT_EQ(effects, static_cast<DWORD>(DROPEFFECT_COPY));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(files[0].find(L"卫犀列表数据.txt"), std::wstring::npos);
  EXPECT_EQ(ReadBytes(files[0]),
            Gbk(L"名称 (共10),路径,状态\r\nhosts,C:\\Windows\\drivers\\etc,安全\r\n"
                L"readme.txt,C:\\Tools,安全\r\n\r\n"));
}

// Whether each filter box of the dialog (the separator choice, the filter
// text with its ring, the increment tick box) shows what it paints when
// asked to paint it all: its background, box and text, not an empty box or
// a neighbour's pixels left from an earlier size. Empty when all do.
std::string BlankFilterBoxes(frmExport& dialog) {
  std::vector<RECT> boxes;
  for (HWND box : {dialog.cboSplitter(), dialog.txtKeywords(), dialog.chkIncrement()}) {
    RECT rc{};
    GetWindowRect(box, &rc);
    MapWindowPoints(nullptr, dialog.hwnd(), reinterpret_cast<POINT*>(&rc), 2);
    InflateRect(&rc, 2, 2);  // the flat ring round the text box
    boxes.push_back(rc);
  }
  return layout_checks::StalePaint(dialog.hwnd(), boxes);
}

// The dialog given a row of sizes as it opens, with no paint between them
// (a window manager hands them out so while the user drags the edge of a
// window that shows its content), then made wider by a drag on its corner:
// no filter box is left blank.
TEST_F(ExportDialogTest, AResizeLeavesNoBlankFilterBoxes) {
  frmExport& dialog = Open();
  const HWND form = dialog.hwnd();
  SetWindowTextW(dialog.txtKeywords(), L"样本");
  SetFocus(dialog.lvExports()->hwnd());  // no caret blinking between the two looks
  RECT start{}, now{};
  GetWindowRect(form, &start);
  const int width = start.right - start.left, height = start.bottom - start.top;
  for (int grow : {90, 180, 120, 40, 0}) {
    SetWindowPos(form, nullptr, 0, 0, width + grow, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    testing_support::PumpUntilIdle();
  }
  EXPECT_EQ(BlankFilterBoxes(dialog), "") << "after the sizes in a row";
  POINT from{start.right - 3, start.bottom - 3}, to{start.right + 57, start.bottom - 3};
  ScreenToClient(form, &from);
  ScreenToClient(form, &to);
  ASSERT_TRUE(xdo::Drag(form, from, to));
  ASSERT_TRUE(testing_support::PumpUntil([&] {
    GetWindowRect(form, &now);
    return now.right - now.left == width + 60;
  })) << "the drag left the dialog " << now.right - now.left << " pixels wide, not " << width + 60;
  testing_support::PumpUntilIdle();
  EXPECT_EQ(BlankFilterBoxes(dialog), "") << "after the drag";
}

TEST(PageCheck, ExportDialog) {
  testing_support::TempFolder settings;
  const std::wstring old_path = MainSettingsINI().Path();
  MainSettingsINI().SetPath(settings / L"Korvanta.cfg");
  ListForm list;
  basHelper::ShowExportDialog(*list.lv, list.form.hwnd(), false, L"", L"");
  frmExport* dialog = ExportDialog();
  ASSERT_NE(dialog, nullptr);
  testing_support::PumpUntilIdle();
  std::wstring problems;
  for (const auto& p : page_check::Problems(dialog->hwnd())) problems += p + L"\n";
  EXPECT_EQ(problems, L"");
  EXPECT_NE(page_check::KeepPicture(dialog->hwnd(), "export_dialog"), L"");
  dialog->Unload();
  MainSettingsINI().SetPath(old_path);
}

}  // namespace
