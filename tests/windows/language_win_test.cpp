// Interface language files on a real window: standard controls, a list view,
// a task pane and named menu items, built into a code page 936 file and read
// back; the status texts of missing files; fetched texts; the "Languages"
// folder listing; locale answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "controls/base/control_host.h"
#include "controls/frames/flat_border.h"
#include "controls/listview/listview.h"
#include "controls/taskpane/taskpane.h"
#include "foundation/ini.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "support/gui_support.h"
#include "support/test_support.h"
#include "windows/about/frm_about.h"
#include "windows/language/form_texts.h"
#include "windows/language/multi_language.h"

namespace {

using language::MultiLanguage;

// The buffer starts zeroed, so a window without text gives an empty string. Longer texts are cut
// at 511 characters.
std::wstring TextOf(HWND hwnd) {
  wchar_t text[512] = {};
  GetWindowTextW(hwnd, text, 512);
  return text;
}

// CB_GETLBTEXT is not told the size of the buffer, so entries read through this helper must stay
// below 256 characters.
std::wstring Entry(HWND combo, int i) {
  wchar_t text[256] = {};
  SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
  return text;
}

// Looks the item up by its command number, as MF_BYCOMMAND says, and not by its place in the menu.
std::wstring MenuText(HMENU menu, UINT id) {
  wchar_t text[128] = {};
  GetMenuStringW(menu, id, text, 128, MF_BYCOMMAND);
  return text;
}

// A window with one control of each kind the file knows, texts ending in
// `variant`.
struct LanguageForm {
  // The window comes first among the members because the host, the child controls and the two
  // wrappers are built on its handle. Being first, it is also destroyed last.
  testing_support::TestWindow window{{}, L"扫描设置", WS_POPUP | WS_BORDER, 640, 480, false};
  controls::ControlHost host{window.hwnd()};
  HWND path, log, ok, deep, quick, frame, label, combo, fixed, debug;
  controls::ucListView list;
  controls::isExplorerBar pane;
  // SetMenu in the constructor attaches the menu to the window, which destroys it along with
  // itself, so there is no DestroyMenu here.
  HMENU menu = CreateMenu();

  // Creates a child window and gives it a control name. Keys in the file are formed from that
  // name, so an unnamed control could not be matched to its texts. WS_VISIBLE is not set, since
  // the tests read texts and do not click.
  HWND Add(const wchar_t* cls, const wchar_t* name, DWORD style, const std::wstring& text = L"") {
    HWND h = CreateWindowExW(0, cls, text.c_str(), WS_CHILD | style, 0, 0, 200, 100,
                             window.hwnd(), nullptr, nullptr, nullptr);
    controls::SetControlName(h, name);
    return h;
  }
  explicit LanguageForm(const std::wstring& v = L"") {
    // The name given to the window becomes the section name in the file, which is why the helpers
    // below read and write [frmLanguageTest].
    controls::SetControlName(window.hwnd(), L"frmLanguageTest");
    SetWindowTextW(window.hwnd(), (L"扫描设置" + v).c_str());
    AppendMenuW(menu, MF_STRING, 101, (L"文件(&F)" + v).c_str());
    AppendMenuW(menu, MF_SEPARATOR, 102, nullptr);
    SetMenu(window.hwnd(), menu);
    // Win32 menu items have a number but no name. The two are linked here, so that item 101 is
    // written as mnuFile.Caption.
    language::NameMenuItem(window.hwnd(), menu, 101, L"mnuFile");
    language::NameMenuItem(window.hwnd(), menu, 102, L"mnuSep");
    path = Add(L"Edit", L"txtPath", ES_MULTILINE, L"  第一行\r\n第二行 " + v);
    controls::SetControlTag(path, L"1");
    language::SetToolTipText(path, L"扫描路径" + v);
    log = Add(L"Edit", L"txtLog", 0, L"日志" + v);
    ok = Add(L"Button", L"cmdOK", BS_PUSHBUTTON, L"确定" + v);
    language::SetToolTipText(ok, L"保存设置" + v);
    deep = Add(L"Button", L"chkDeep", BS_AUTOCHECKBOX, L"深度扫描" + v);
    // A real control carries its array index inside its name, whereas other form objects may
    // report name and index separately.
    quick = Add(L"Button", L"optMode(1)", BS_AUTORADIOBUTTON, L"快速" + v);
    frame = Add(L"Button", L"fraOptions", BS_GROUPBOX, L"选项" + v);
    label = Add(L"Static", L"lblInfo", 0, L"说明" + v);
    combo = Add(L"ComboBox", L"cboAction", CBS_DROPDOWNLIST);
    fixed = Add(L"ComboBox", L"cboFixed", CBS_DROPDOWNLIST);
    controls::SetControlTag(fixed, L"x");
    for (const wchar_t* e : {L"隔离", L"删除"})
      SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>((e + v).c_str()));
    for (const wchar_t* e : {L"甲", L"乙"})
      SendMessageW(fixed, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>((e + v).c_str()));
    // Selects the second entry, so the read test can check that replacing the texts leaves the
    // selection where it was.
    SendMessageW(combo, CB_SETCURSEL, 1, 0);
    debug = Add(L"Button", L"cmdDebug", BS_PUSHBUTTON, L"多语言" + v);
    // The tag "-1" keeps this button out of a build, so its text must still have its star after a
    // read.
    controls::SetControlTag(debug, L"-1");
    list.Create(host, L"lvwFiles", 0, 3000, 4000, 2000);
    list.Initialize();
    list.ColumnAdd(0, L"文件名称" + v, 100);
    list.ColumnAdd(1, L"状态" + v, 60);
    pane.Create(host, L"exbTasks", 4200, 0, 2700, 5000);
    pane.AddSpecialGroup(L"常用" + v);
    pane.AddGroup(L"scan", L"病毒扫描" + v);
    pane.AddItem(L"scan", L"quick", L"快速扫描" + v);
    pane.AddItem(L"scan", L"custom", L"自定义扫描" + v);
    pane.AddGroup(L"shield", L"实时防护" + v);
    pane.AddItem(L"shield", L"on", L"开启" + v);
  }
  HWND hwnd() const { return window.hwnd(); }
};

// Opens the file with an object of its own on every call, so a check sees what has been stored in
// the file. A missing key gives an empty text.
std::wstring ReadKeyAt(const std::wstring& file, const std::wstring& section, const std::wstring& key) {
  cINI ini;
  ini.SetPath(file);
  ini.SetSection(section);
  return language::ReadKey(ini, key);
}

// An empty value deletes the key instead of storing it empty. The difference matters for group
// captions, where a missing key makes a read skip the group.
void WriteAt(const std::wstring& file, const std::wstring& key, const std::wstring& value) {
  cINI ini;
  ini.SetPath(file);
  ini.SetSection(L"frmLanguageTest");
  ini.SetKey(key);
  if (value.empty())
    ini.DeleteValue();
  else
    ini.SetValue(value);
}

TEST(LanguageWindow, KindsOfRealControlsAreOurWrappersKinds) {
  LanguageForm f;
  EXPECT_EQ(language::OurKind(f.list.hwnd()), L"ucListView");
  EXPECT_EQ(language::OurKind(f.pane.hwnd()), L"isExplorerBar");
  // Group boxes, radio buttons and push buttons share the window class "Button", so the kind has
  // to come from the button style: BS_GROUPBOX gives Frame and BS_AUTORADIOBUTTON gives
  // OptionButton.
  EXPECT_EQ(language::OurKind(f.frame), L"Frame");
  EXPECT_EQ(language::OurKind(f.quick), L"OptionButton");
}

TEST(LanguageWindow, ABuildWritesTheWindowAndAReadBringsItsTextsBack) {
  testing_support::TempFolder dir;
  const std::wstring file = dir / L"Korvanta_zh-cn.lng";
  LanguageForm built;
  auto& lang = MultiLanguage();
  // Building also makes the given window the active form, as the next check shows, so a later read
  // without SetActiveForm would go to this window.
  lang.BuildActiveFormLanguage(built.hwnd(), file, L"", false);
  EXPECT_EQ(lang.ActiveForm(), built.hwnd());
  EXPECT_EQ(ReadKeyAt(file, L"frmLanguageTest", L"Caption"), L"扫描设置");
  EXPECT_EQ(ReadKeyAt(file, L"frmLanguageTest", L"txtPath.Text"),
            L"\\&nbsp;\\&nbsp;第一行\\\\n第二行\\&nbsp;");
  EXPECT_EQ(ReadKeyAt(file, L"frmLanguageTest", L"mnuFile.Caption"), L"文件(&F)");
  EXPECT_EQ(ReadKeyAt(file, L"frmLanguageTest", L"lvwFiles.Column(1).Text"), L"状态");
  EXPECT_EQ(ReadKeyAt(file, L"frmLanguageTest", L"exbTasks.Group(2).Item(1).Text"), L"开启");
  EXPECT_EQ(ReadKeyAt(file, L"frmLanguageTest", L"cmdOK.ToolTipText"), L"保存设置");
  for (const wchar_t* absent : {L"cboFixed.List(0).Text", L"cmdDebug.Caption", L"mnuSep.Caption"})
    EXPECT_EQ(ReadKeyAt(file, L"frmLanguageTest", absent), L"") << text::ToUtf8(absent);
  // The file holds code page 936 bytes.
  const auto bytes = testing_support::ReadAll(file);
  // Compares raw bytes, because reading the key back would also succeed in another encoding that
  // the reader understands. The line breaks on both sides make sure a complete line is matched.
  EXPECT_NE(std::string(bytes.begin(), bytes.end()).find(text::ToAnsi(L"\r\ncmdOK.Caption=确定\r\n")),
            std::string::npos);

  // A translator's additions: the fixed combo's items, and a group whose
  // caption key is gone while its item's key stays.
  WriteAt(file, L"cboFixed.List(0).Text", L"甲甲");
  // The empty value removes the caption key of the second group. Its item key is then given a text
  // that must not appear.
  WriteAt(file, L"exbTasks.Group(2).Text", L"");
  WriteAt(file, L"exbTasks.Group(2).Item(1).Text", L"不应出现");

  LanguageForm f(L"*");
  // The build left the first window active. Without this call the read would change that window,
  // and the starred one would stay as it was.
  lang.SetActiveForm(f.hwnd());
  std::wstring name = L"旧名";
  lang.ReadActiveFormLanguage(file, name, {});
  // The name is an output of the read. This file was built without a language name, so the old
  // value is replaced by an empty one.
  EXPECT_EQ(name, L"");
  EXPECT_EQ(TextOf(f.hwnd()), L"扫描设置");
  EXPECT_EQ(MenuText(f.menu, 101), L"文件(&F)");
  EXPECT_EQ(TextOf(f.path), L"  第一行\r\n第二行 ");
  EXPECT_EQ(TextOf(f.log), L"日志*");  // not tagged "1": kept
  EXPECT_EQ(TextOf(f.ok), L"确定");
  EXPECT_EQ(language::ToolTipText(f.ok), L"保存设置");
  EXPECT_EQ(TextOf(f.deep), L"深度扫描");
  EXPECT_EQ(TextOf(f.quick), L"快速");
  EXPECT_EQ(TextOf(f.frame), L"选项");
  EXPECT_EQ(TextOf(f.label), L"说明");
  EXPECT_EQ(TextOf(f.debug), L"多语言*");
  EXPECT_EQ(Entry(f.combo, 0), L"隔离");
  EXPECT_EQ(Entry(f.combo, 1), L"删除");
  // A combo box has no message for changing an entry's text; the entry is deleted and inserted
  // again, and deleting the selected entry clears the selection. The read therefore has to put it
  // back.
  EXPECT_EQ(SendMessageW(f.combo, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(Entry(f.fixed, 0), L"甲甲");
  EXPECT_EQ(Entry(f.fixed, 1), L"乙*");
  EXPECT_EQ(f.list.ColumnText(0), L"文件名称");
  EXPECT_EQ(f.list.ColumnText(1), L"状态");
  EXPECT_EQ(f.pane.SpecialGroupCaption(), L"常用");
  EXPECT_EQ(f.pane.GroupCaption(1), L"病毒扫描");
  EXPECT_EQ(f.pane.ItemCaption(1, 2), L"自定义扫描");
  // The second group keeps its star because its caption key was deleted, and its item keeps its
  // own although the file holds a text for it.
  EXPECT_EQ(f.pane.GroupCaption(2), L"实时防护*");
  EXPECT_EQ(f.pane.ItemCaption(2, 1), L"开启*");
}

TEST(LanguageWindow, MissingFilesSetTheStatusAndChangeNothing) {
  testing_support::TempFolder dir;
  LanguageForm f(L"*");
  auto& lang = MultiLanguage();
  lang.SetActiveForm(f.hwnd());
  std::wstring name = L"旧名";
  // The two ways of reading report a missing file differently: reading the active form speaks of
  // rebuilding the file, while ReadLanguage just says that it is lost.
  lang.ReadActiveFormLanguage(dir / L"none.lng", name, {});
  EXPECT_EQ(lang.CurrentStatus(), L"<语言包丢失，重新构建。>");
  // With no file to read, the name keeps its old value; a file that exists but names no language
  // would have emptied it.
  EXPECT_EQ(name, L"旧名");
  EXPECT_EQ(TextOf(f.ok), L"确定*");
  lang.ReadLanguage(dir / L"none.lng", name, {});
  EXPECT_EQ(lang.CurrentStatus(), L"<语言包丢失>");
  // A file that could not be found must not become the active one, or windows built later would
  // look for their texts in it.
  EXPECT_EQ(language::ActiveLanguageFile(), L"");
}

TEST(LanguageWindow, ANewFileStartsWithItsHeaderAndFetchedTextsBreakLines) {
  testing_support::TempFolder dir;
  // Neither "sub" nor "deeper" exists yet, so the build has to create both folders before it can
  // write.
  const std::wstring file = dir / L"sub\\deeper\\en.lng";
  LanguageForm f;
  auto& lang = MultiLanguage();
  lang.BuildActiveFormLanguage(f.hwnd(), file, L"English", true);
  const auto bytes = testing_support::ReadAll(file);
  const std::string head = text::ToAnsi(
      L"[_Info_]\r\nLanguage=English\r\n[frmLanguageTest]\r\nCaption=扫描设置\r\n");
  // The size is checked first because the next line reads head.size() bytes from the start, which
  // a shorter file does not have.
  ASSERT_GE(bytes.size(), head.size());
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + head.size()), head);
  EXPECT_EQ(ReadKeyAt(file, L"frmLanguageTest", L"cmdOK.Caption"), L"确定");
  WriteAt(file, L"SelectFolder", L"请选择\\\\n文件夹");
  // The key is looked up in the section of the active form, which the build above set to f. The
  // stored break code comes back as CR LF, ready to be shown.
  EXPECT_EQ(lang.RetrieveLanguageEx(file, L"SelectFolder"), L"请选择\r\n文件夹");
  // An unknown key and a missing file both give an empty text, so a caller cannot tell the two
  // apart by the result.
  EXPECT_EQ(lang.RetrieveLanguage(L"NoSuchKey"), L"");
  EXPECT_EQ(lang.RetrieveLanguageEx(dir / L"none.lng", L"SelectFolder"), L"");

  // A build that cannot make its folder says why.
  testing_support::WriteAll(dir / L"plain", std::string("a file, not a folder"));
  lang.BuildActiveFormLanguage(f.hwnd(), dir / L"plain\\inside\\x.lng", L"", false);
  // rfind with position 0 tests whether the status starts with this text. What follows describes
  // the error and is left open.
  EXPECT_EQ(lang.CurrentStatus().rfind(L"<在构建语言包的过程中出现以下错误：", 0), 0u)
      << text::ToUtf8(lang.CurrentStatus());
}

TEST(LanguageWindow, TheLanguagesFolderListsVisibleCfgFilesWithNamesAndLocales) {
  const std::wstring folder = basHelper2::GetAppFolder() + L"Languages\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  // A destructor does the cleaning so that it also runs when the test ends early. The files go
  // first because RemoveDirectoryW removes empty folders only. Leftovers would show up in other
  // tests that use the same program folder.
  struct Cleanup {
    std::wstring folder;
    ~Cleanup() {
      for (const wchar_t* n : {L"en.cfg", L"zh.cfg", L"hidden.cfg", L"other.txt"}) {
        SetFileAttributesW((folder + n).c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW((folder + n).c_str());
      }
      RemoveDirectoryW(folder.c_str());
    }
  } cleanup{folder};
  testing_support::WriteAll(folder + L"en.cfg", std::string("[_Info_]\r\nLanguage=English\r\nLCID=1033\r\n"));
  // The LCID "x" has no leading digits, so this language must be listed with locale number 0 and
  // not be dropped.
  testing_support::WriteAll(folder + L"zh.cfg", text::ToAnsi(L"[_Info_]\r\nLanguage=简体中文\r\nLCID=x\r\n"));
  testing_support::WriteAll(folder + L"hidden.cfg", std::string("[_Info_]\r\nLanguage=Hidden\r\n"));
  testing_support::WriteAll(folder + L"other.txt", std::string("[_Info_]\r\nLanguage=Other\r\n"));
  // Two files must stay out of the list for different reasons: this one because it is hidden,
  // other.txt because of its extension.
  SetFileAttributesW((folder + L"hidden.cfg").c_str(), FILE_ATTRIBUTE_HIDDEN);
  auto& lang = MultiLanguage();
  lang.LoadLanguages();
  std::vector<std::wstring> seen;
  for (const auto& l : lang.Languages())
    seen.push_back(l.strName + L"|" + std::to_wstring(l.lngLCID) + L"|" + l.strPath);
  // The order in which a folder lists its files is not fixed, so the result is sorted before it is
  // compared.
  std::sort(seen.begin(), seen.end());
  const std::wstring base = basHelper2::GetAppFolder() + L"Languages\\";
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"English|1033|" + base + L"en.cfg",
                                             L"简体中文|0|" + base + L"zh.cfg"}));
  // The settings key may name a language as its file declares it.
  EXPECT_EQ(language::LanguageFileOf(L"english"), base + L"en.cfg");
  EXPECT_EQ(language::LanguageFileOf(L"简体中文"), base + L"zh.cfg");
}

TEST(LanguageWindow, LocaleAnswers) {
  language::cLocaleInfo locale;
  // The two answers use different notations. ChinaLanguageID is decimal, while TaiwanLocaleID has
  // four hexadecimal digits: 2052 is 0804 in hexadecimal and 1028 is 0404.
  EXPECT_EQ(locale.ChinaLanguageID(), L"2052");
  EXPECT_EQ(locale.TaiwanLocaleID(), L"0404");
  EXPECT_TRUE(text::EqualsNoCase(locale.LocaleID(2052), L"0804"));
  EXPECT_TRUE(text::EqualsNoCase(locale.LocaleID(1028), L"0404"));
  // Compared with what Windows itself answers, so the test holds on a machine with other regional
  // settings.
  EXPECT_EQ(locale.GetCodePage(), static_cast<int32_t>(GetACP()));
  EXPECT_EQ(locale.UserDefaultLangID(), static_cast<int32_t>(GetUserDefaultLangID()));
}

}  // namespace

// The settings key names the file the windows apply: nothing named keeps the
// built-in texts, a bare name lies in "Languages", a path stays.
TEST(LanguageWindow, TheSettingNamesTheActiveFile) {
  const std::wstring folder = basHelper2::GetAppFolder() + L"Languages\\";
  // An empty setting is turned into "x", the same mark that a setting of "x" gives, so later code
  // has one value to test for the built-in texts.
  EXPECT_EQ(language::LanguageFileOf(L""), L"x");
  EXPECT_EQ(language::LanguageFileOf(L"x"), L"x");
  // A bare file name is completed with the folder, whereas a name that already contains a path is
  // returned unchanged.
  EXPECT_EQ(language::LanguageFileOf(L"en.cfg"), folder + L"en.cfg");
  EXPECT_EQ(language::LanguageFileOf(L"C:\\lang\\en.cfg"), L"C:\\lang\\en.cfg");
}

// A real window of the program takes the active file's texts as it is built:
// the about window's file is built from the window itself, one caption is
// changed in it, and the next about window shows the changed caption; "x"
// keeps the built-in one.
TEST(LanguageWindow, AProgramWindowTakesTheActiveFileWhenBuilt) {
  testing_support::TempFolder temp;
  const std::wstring file = temp / L"en.cfg";
  // The active file is a program-wide setting, so it is cleared even when an ASSERT ends the test
  // early, and an about window still open is closed. Declared after temp, this object is destroyed
  // before the folder holding the file.
  struct Restore {
    ~Restore() {
      language::ActiveLanguageFile().clear();
      if (frmAbout* about = AboutWindow()) about->Unload();
    }
  } restore;
  HWND about = ShowAboutWindow(nullptr);
  ASSERT_NE(about, nullptr);
  // Finds the first child of class Button. The same search is used on the later windows, so the
  // same button is compared each time.
  HWND close = FindWindowExW(about, nullptr, L"Button", nullptr);
  ASSERT_NE(close, nullptr);
  const std::wstring built_in = TextOf(close);
  MultiLanguage().BuildActiveFormLanguage(about, file, L"English", true);
  // The window has to be closed, because texts are applied while a window is being built; showing
  // one that is still open would not take them from the file.
  AboutWindow()->Unload();
  // Change the button's caption in the file, whatever key and section it has.
  const std::vector<uint8_t> raw = testing_support::ReadAll(file);
  std::string bytes(raw.begin(), raw.end());
  const std::string from = text::ToAnsi(built_in), to = "Close";
  // Searches for the value between "=" and the end of the line, so a longer caption that merely
  // contains this text is not matched.
  const size_t at = bytes.find("=" + from + "\r\n");
  ASSERT_NE(at, std::string::npos) << "the built file holds no " << from;
  // at is the position of "=", so the replacement starts one byte later and covers the old caption
  // alone. The new text may have another length, since the file is rewritten as a whole.
  bytes.replace(at + 1, from.size(), to);
  testing_support::WriteAll(file, bytes);

  // Must be set before the window is shown, because the texts are taken while it is being built.
  language::ActiveLanguageFile() = file;
  about = ShowAboutWindow(nullptr);
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(TextOf(FindWindowExW(about, nullptr, L"Button", nullptr)), L"Close");
  AboutWindow()->Unload();

  // "x" stands for the built-in texts. The file with "Close" still exists, so the original caption
  // shows that the setting decides and not the presence of the file.
  language::ActiveLanguageFile() = L"x";
  about = ShowAboutWindow(nullptr);
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(TextOf(FindWindowExW(about, nullptr, L"Button", nullptr)), built_in);
}
