// Language files over a window made of plain objects: the keys a build writes
// (read back by python's configparser as GBK on Linux), and what a read
// applies or leaves alone.
#include "windows/language/language_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "foundation/ini.h"
#include "foundation/text_codec.h"
#include "support/test_support.h"

namespace {

using language::TextKind;

// One class plays every kind of control: it has fields for all the texts a kind can hold, and
// Kind() decides which of them the language code should use. List entries and columns count from
// 0; special items, groups and group items count from 1. The at() calls turn a wrong index into an
// exception, which fails the test.
struct FakeControl : language::TextControl {
  TextKind kind;
  std::wstring name, tag, caption, tip, text;
  // A negative index means that the control is not part of an array, and its key is the bare name.
  // With index 2 the key name of optMode becomes optMode(2).
  int32_t index = -1;
  std::vector<std::wstring> list, columns;
  std::wstring special_caption;
  std::vector<std::wstring> special_items;
  std::vector<std::wstring> groups;               // group g at g - 1
  std::vector<std::vector<std::wstring>> items;   // items of group g at g - 1

  FakeControl(TextKind k, std::wstring n) : kind(k), name(std::move(n)) {}
  TextKind Kind() const override { return kind; }
  std::wstring Name() const override { return name; }
  int32_t Index() const override { return index; }
  std::wstring Tag() const override { return tag; }
  std::wstring Caption() const override { return caption; }
  void SetCaption(const std::wstring& v) override { caption = v; }
  std::wstring ToolTipText() const override { return tip; }
  void SetToolTipText(const std::wstring& v) override { tip = v; }
  std::wstring Text() const override { return text; }
  void SetText(const std::wstring& v) override { text = v; }
  int32_t ListCount() const override { return static_cast<int32_t>(list.size()); }
  std::wstring List(int32_t i) const override { return list.at(i); }
  void SetList(int32_t i, const std::wstring& v) override { list.at(i) = v; }
  int32_t ColumnCount() const override { return static_cast<int32_t>(columns.size()); }
  std::wstring ColumnText(int32_t i) const override { return columns.at(i); }
  void SetColumnText(int32_t i, const std::wstring& v) override { columns.at(i) = v; }
  std::wstring SpecialGroupCaption() const override { return special_caption; }
  void SetSpecialGroupCaption(const std::wstring& v) override { special_caption = v; }
  int32_t SpecialItemCount() const override { return static_cast<int32_t>(special_items.size()); }
  // Special items are numbered from 1, so item 1 is the vector's element 0. Asking for item 0
  // throws.
  std::wstring SpecialItemCaption(int32_t i) const override { return special_items.at(i - 1); }
  void SetSpecialItemCaption(int32_t i, const std::wstring& v) override { special_items.at(i - 1) = v; }
  // Gives one more than the number of groups held, so callers must stop below it. With two groups
  // the answer is 3 and the valid numbers are 1 and 2; asking for group 3 would throw in
  // GroupCaption.
  int32_t GroupCount() const override { return static_cast<int32_t>(groups.size()) + 1; }
  std::wstring GroupCaption(int32_t g) const override { return groups.at(g - 1); }
  void SetGroupCaption(int32_t g, const std::wstring& v) override { groups.at(g - 1) = v; }
  int32_t ItemCount(int32_t g) const override { return static_cast<int32_t>(items.at(g - 1).size()); }
  std::wstring ItemCaption(int32_t g, int32_t i) const override { return items.at(g - 1).at(i - 1); }
  void SetItemText(int32_t g, int32_t i, const std::wstring& v) override { items.at(g - 1).at(i - 1) = v; }
};

// Keeps its controls in the order they were added, which is the order ForEachControl visits them
// in and so also the order of the keys in a built file.
struct FakeForm : language::TextForm {
  std::wstring tag, name = L"frmScan", caption;
  // Held by pointer so that the references returned by Add stay valid when the vector grows and
  // when the whole form is returned from ScanForm.
  std::vector<std::unique_ptr<FakeControl>> controls;

  std::wstring Tag() const override { return tag; }
  std::wstring Name() const override { return name; }
  std::wstring Caption() const override { return caption; }
  void SetCaption(const std::wstring& v) override { caption = v; }
  void ForEachControl(const std::function<void(language::TextControl&)>& visit) override {
    for (auto& c : controls) visit(*c);
  }
  FakeControl& Add(TextKind kind, const std::wstring& name) {
    controls.push_back(std::make_unique<FakeControl>(kind, name));
    return *controls.back();
  }
  // Looks a control up by its key name, index included, so an array member is found as
  // "optMode(2)" and not as "optMode". A name that matches nothing throws, which makes a misspelt
  // name in a test fail at once.
  FakeControl& Named(const std::wstring& name) {
    for (auto& c : controls)
      if (KeyName(*c) == name) return *c;
    throw std::runtime_error("no control");
  }
};

// The scan window of these tests, with the texts given by `variant` so a
// second copy can show that a read changes them.
FakeForm ScanForm(const std::wstring& variant) {
  FakeForm form;
  form.caption = L"病毒扫描" + variant;
  form.Add(TextKind::kMenu, L"mnuFile").caption = L"文件(&F)" + variant;
  // A menu separator has the caption "-". It has nothing to translate, so a build writes no key
  // for it.
  form.Add(TextKind::kMenu, L"mnuSep").caption = L"-";
  auto& path = form.Add(TextKind::kTextBox, L"txtPath");
  // The tag "1" lets a read replace the text of this box. txtLog below has no tag: its text is
  // written by a build too, but a read leaves it alone.
  path.tag = L"1";
  // Blanks at both ends and a line break in the middle are what a plain key=value line could lose,
  // so this text exercises the encoding.
  path.text = L"  第一行\r\n第二行 " + variant;
  path.tip = L"扫描路径" + variant;
  form.Add(TextKind::kTextBox, L"txtLog").text = L"日志" + variant;
  form.Add(TextKind::kFrame, L"fraOptions").caption = L"选项" + variant;
  auto& start = form.Add(TextKind::kCommandButton, L"cmdStart");
  start.caption = L"开始扫描" + variant;
  start.tip = L"立即开始" + variant;
  form.Add(TextKind::kLabel, L"lblInfo").caption = L"说明" + variant;
  form.Add(TextKind::kCheckBox, L"chkDeep").caption = L"深度" + variant;
  auto& option = form.Add(TextKind::kOptionButton, L"optMode");
  option.index = 2;
  option.caption = L"快速" + variant;
  form.Add(TextKind::kHyperLink, L"lnkHelp").caption = L"帮助" + variant;
  form.Add(TextKind::kComboBox, L"cboAction").list = {L"隔离" + variant, L"删除" + variant};
  auto& fixed = form.Add(TextKind::kComboBox, L"cboFixed");
  // A tagged combo box is left out by a build. A read still applies item keys that someone has
  // added to the file by hand.
  fixed.tag = L"x";
  fixed.list = {L"甲" + variant, L"乙" + variant};
  auto& list = form.Add(TextKind::kListView, L"lvwFiles");
  list.columns = {L"文件名称" + variant, L"状态" + variant};
  list.tip = L"文件列表" + variant;
  auto& pane = form.Add(TextKind::kTaskPane, L"exbTasks");
  pane.special_caption = L"常用" + variant;
  pane.special_items = {L"全面扫描" + variant};
  pane.groups = {L"病毒扫描" + variant, L"实时防护" + variant};
  pane.items = {{L"快速扫描" + variant, L"自定义扫描" + variant}, {L"开启" + variant}};
  auto& hidden = form.Add(TextKind::kLabel, L"lblDebug");
  // The tag "-1" takes a control out of the build. This one is added last, so the last key in the
  // file still belongs to exbTasks.
  hidden.tag = L"-1";
  hidden.caption = L"调试" + variant;
  return form;
}

#ifndef _WIN32
// Gives a path the form the host's shell and python expect: UTF-8 with forward slashes, so
// "a\b.lng" becomes "a/b.lng".
std::string HostPath(const std::wstring& path) {
  std::string out = text::ToUtf8(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}
#endif

// Uses an object of its own for each look-up, so the section and key selected in a test's writer
// are not disturbed. A key that does not exist reads as an empty text.
std::wstring ReadAt(const std::wstring& file, const std::wstring& section, const std::wstring& key) {
  cINI ini;
  ini.SetPath(file);
  ini.SetSection(section);
  return language::ReadKey(ini, key);
}

TEST(LanguageFile, KindNamesMapToOurKindsAndTheProgramsOwnLinkAndFrameStayOut) {
  TextKind kind{};
  // The kind names are matched without regard to case: "textbox" is accepted as the text box kind.
  EXPECT_TRUE(language::KindOfControl(L"textbox", kind));
  EXPECT_EQ(kind, TextKind::kTextBox);
  EXPECT_TRUE(language::KindOfControl(L"ucListView", kind));
  EXPECT_EQ(kind, TextKind::kListView);
  EXPECT_TRUE(language::KindOfControl(L"isExplorerBar", kind));
  EXPECT_EQ(kind, TextKind::kTaskPane);
  for (const wchar_t* other : {L"ucHyperLink", L"ucFrame", L"UserControl", L"ListBox", L""})
    EXPECT_FALSE(language::KindOfControl(other, kind)) << text::ToUtf8(other);
}

TEST(LanguageFile, BoxTextsTravelWithLineBreaksAndBlanks) {
  // The text mixes CR LF with a lone LF. Both are stored as two backslashes and an n, and a blank
  // is stored as a backslash followed by &nbsp;.
  const std::wstring text = L" 甲 乙\r\n丙\n丁 ";
  const std::wstring stored = language::EncodeBoxText(text);
  EXPECT_EQ(stored, L"\\&nbsp;甲\\&nbsp;乙\\\\n丙\\\\n丁\\&nbsp;");
  // Decoding writes CR LF for every stored break, so the lone LF before 丁 comes back as CR LF. The
  // round trip keeps the lines but not the original kind of break.
  EXPECT_EQ(language::DecodeBoxText(stored), L" 甲 乙\r\n丙\r\n丁 ");
  // DecodeLineBreaks handles the breaks alone and leaves the code for a blank as it stands;
  // DecodeBoxText handles both.
  EXPECT_EQ(language::DecodeLineBreaks(L"a\\\\nb\\&nbsp;"), L"a\r\nb\\&nbsp;");
}

TEST(LanguageFile, LocaleNumbersAreTheirLeadingDigits) {
  EXPECT_EQ(language::ParseLcid(L"2052"), 2052);
  // Leading blanks are skipped and reading stops at the first character that is not a digit, so "
  // 1028abc" gives 1028. Text without leading digits gives 0.
  EXPECT_EQ(language::ParseLcid(L" 1028abc"), 1028);
  EXPECT_EQ(language::ParseLcid(L"zh"), 0);
  EXPECT_EQ(language::ParseLcid(L""), 0);
  // 99999999999 is larger than 2147483647, the largest value of a signed 32-bit number. It gives 0
  // rather than a wrapped or cut-off number.
  EXPECT_EQ(language::ParseLcid(L"99999999999"), 0);
}

TEST(LanguageFile, ABuildWritesEveryKindsKeysUnderTheWindowsSection) {
  testing_support::TempFolder dir;
  const std::wstring file = dir / L"zh.lng";
  FakeForm form = ScanForm(L"");
  cINI ini;
  ini.SetPath(file);
  // An empty result means that the write succeeded; other tests rely on the same convention.
  ASSERT_EQ(language::WriteFormTexts(ini, form), L"");
  // The map is sorted by key, so comparing it checks the set of keys and their values but not
  // their order. The pane has no tool tip and still gets an empty ToolTipText key, while a label
  // or text box without a tip gets none.
  const std::map<std::wstring, std::wstring> expected = {
      {L"Caption", L"病毒扫描"},
      {L"mnuFile.Caption", L"文件(&F)"},
      {L"txtPath.Text", L"\\&nbsp;\\&nbsp;第一行\\\\n第二行\\&nbsp;"},
      {L"txtPath.ToolTipText", L"扫描路径"},
      {L"txtLog.Text", L"日志"},
      {L"fraOptions.Caption", L"选项"},
      {L"cmdStart.Caption", L"开始扫描"},
      {L"cmdStart.ToolTipText", L"立即开始"},
      {L"lblInfo.Caption", L"说明"},
      {L"chkDeep.Caption", L"深度"},
      {L"optMode(2).Caption", L"快速"},
      {L"lnkHelp.Caption", L"帮助"},
      {L"cboAction.List(0).Text", L"隔离"},
      {L"cboAction.List(1).Text", L"删除"},
      {L"lvwFiles.ToolTipText", L"文件列表"},
      {L"lvwFiles.Column(0).Text", L"文件名称"},
      {L"lvwFiles.Column(1).Text", L"状态"},
      {L"exbTasks.ToolTipText", L""},
      {L"exbTasks.SpecialGroupCaption", L"常用"},
      {L"exbTasks.SpecialGroup.Item(1).Text", L"全面扫描"},
      {L"exbTasks.Group(1).Text", L"病毒扫描"},
      {L"exbTasks.Group(1).Item(1).Text", L"快速扫描"},
      {L"exbTasks.Group(1).Item(2).Text", L"自定义扫描"},
      {L"exbTasks.Group(2).Text", L"实时防护"},
      {L"exbTasks.Group(2).Item(1).Text", L"开启"},
  };
#ifndef _WIN32
  // python's configparser, reading the bytes as GBK, finds exactly these keys
  // (it folds key names to lower case) in file order.
  const std::string script =
      "import configparser,sys\n"
      "c=configparser.ConfigParser(interpolation=None,strict=True)\n"
      "c.optionxform=str\n"
      "c.read(sys.argv[1],encoding='gbk')\n"
      "out=sys.stdout.buffer\n"
      "for k,v in c['frmScan'].items(): out.write((k+'\\t'+v+'\\n').encode('utf-8'))\n";
  // optionxform=str keeps the case of the key names and interpolation=None leaves percent signs
  // alone. With strict=True a repeated section or key is an error, which ends the script with a
  // non-zero status.
  testing_support::WriteAll(dir / L"read.py", script);
  const std::string command =
      "python3 '" + HostPath(dir / L"read.py") + "' '" + HostPath(file) + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  // Reads until fread returns 0. The output can arrive in pieces of any size, so the lines are
  // split only after everything has been collected and decoded; a character cut between two pieces
  // does no harm.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  // pclose waits for python and returns its status, so a script that failed to parse the file is
  // reported here and not as a puzzling difference between the maps.
  ASSERT_EQ(pclose(pipe), 0) << output;
  std::map<std::wstring, std::wstring> read;
  std::vector<std::wstring> order;
  const std::wstring lines = text::FromUtf8(output);
  // Each output line is a key, a tab and a value. For "txtLog.Text", a tab and "日志", the part
  // before the first tab becomes the map key and the rest the value. The key is also noted in
  // order, since the map forgets the sequence.
  for (size_t start = 0, end; (end = lines.find(L'\n', start)) != std::wstring::npos; start = end + 1) {
    const std::wstring line = lines.substr(start, end - start);
    const size_t tab = line.find(L'\t');
    read[line.substr(0, tab)] = line.substr(tab + 1);
    order.push_back(line.substr(0, tab));
  }
  EXPECT_EQ(read, expected);
  ASSERT_FALSE(order.empty());
  // The window's own caption leads the section, and the pane's last group item closes it, because
  // the hidden label added after the pane writes nothing.
  EXPECT_EQ(order.front(), L"Caption");
  EXPECT_EQ(order.back(), L"exbTasks.Group(2).Item(1).Text");
#endif
  // Through the profile reader too, and nothing of the skipped controls.
  for (const auto& [key, value] : expected) EXPECT_EQ(ReadAt(file, L"frmScan", key), value);
  // These controls were skipped by a separator caption, a tag or an empty tip. Where python runs,
  // the exact comparison above also shows that their keys are not merely empty.
  for (const wchar_t* absent : {L"mnuSep.Caption", L"cboFixed.List(0).Text", L"lblDebug.Caption",
                                L"txtLog.ToolTipText", L"lblInfo.ToolTipText"})
    EXPECT_EQ(ReadAt(file, L"frmScan", absent), L"") << text::ToUtf8(absent);
}

TEST(LanguageFile, AReadRestoresTextsAndLeavesWhatTheRulesKeep) {
  testing_support::TempFolder dir;
  const std::wstring file = dir / L"zh.lng";
  FakeForm built = ScanForm(L"");
  cINI ini;
  ini.SetPath(file);
  ASSERT_EQ(language::WriteFormTexts(ini, built), L"");
  // Keys a translator added: the fixed combo's items and an item of a group
  // whose caption key is missing.
  ini.SetSection(L"frmScan");
  // The object remembers the chosen section and key, so SetKey has to come before the SetValue or
  // DeleteValue that acts on it.
  ini.SetKey(L"cboFixed.List(1).Text");
  ini.SetValue(L"乙乙");
  ini.SetKey(L"exbTasks.Group(2).Text");
  // Removes the caption key of group 2 but leaves its item key in place, to show that a read
  // passes over the items of a group without a caption.
  ini.DeleteValue();
  ini.SetKey(L"exbTasks.Group(2).Item(1).Text");
  ini.SetValue(L"不应出现");
  ini.SetKey(L"lblInfo.Caption");
  // A label gets the code for a line break here, to show that captions are not decoded the way box
  // texts are.
  ini.SetValue(L"第一\\\\n第二");

  // Every text that takes the variant now ends in "*". After the read, a text without the star
  // came from the file and one with the star was left alone.
  FakeForm form = ScanForm(L"*");
  form.Named(L"lvwFiles").tip = L"旧提示";
  cINI reader;
  reader.SetPath(file);
  language::ApplyFormTexts(reader, form, {});
  EXPECT_EQ(form.caption, L"病毒扫描");
  EXPECT_EQ(form.Named(L"mnuFile").caption, L"文件(&F)");
  EXPECT_EQ(form.Named(L"mnuSep").caption, L"-");
  EXPECT_EQ(form.Named(L"txtPath").text, L"  第一行\r\n第二行 ");  // edge blanks and the break
  EXPECT_EQ(form.Named(L"txtPath").tip, L"扫描路径");
  // The file does hold txtLog.Text, so the star shows that the missing tag stopped it and not a
  // missing key.
  EXPECT_EQ(form.Named(L"txtLog").text, L"日志*");  // no tag "1": kept
  EXPECT_EQ(form.Named(L"fraOptions").caption, L"选项");
  EXPECT_EQ(form.Named(L"cmdStart").caption, L"开始扫描");
  EXPECT_EQ(form.Named(L"cmdStart").tip, L"立即开始");
  EXPECT_EQ(form.Named(L"lblInfo").caption, L"第一\\\\n第二");  // a caption stays as typed
  EXPECT_EQ(form.Named(L"optMode(2)").caption, L"快速");
  EXPECT_EQ(form.Named(L"lnkHelp").caption, L"帮助");
  EXPECT_EQ(form.Named(L"cboAction").list, (std::vector<std::wstring>{L"隔离", L"删除"}));
  // Combo items are applied one by one: item 0 has no key and keeps 甲*, while item 1 takes the
  // added 乙乙.
  EXPECT_EQ(form.Named(L"cboFixed").list, (std::vector<std::wstring>{L"甲*", L"乙乙"}));
  EXPECT_EQ(form.Named(L"lvwFiles").columns, (std::vector<std::wstring>{L"文件名称", L"状态"}));
  EXPECT_EQ(form.Named(L"lvwFiles").tip, L"文件列表");
  auto& pane = form.Named(L"exbTasks");
  EXPECT_EQ(pane.special_caption, L"常用");
  EXPECT_EQ(pane.special_items, std::vector<std::wstring>{L"全面扫描"});
  EXPECT_EQ(pane.groups, (std::vector<std::wstring>{L"病毒扫描", L"实时防护*"}));
  EXPECT_EQ(pane.items[0], (std::vector<std::wstring>{L"快速扫描", L"自定义扫描"}));
  // Its key was in the file with a new text. The item keeps the old one because the missing group
  // caption makes the read skip the whole group.
  EXPECT_EQ(pane.items[1], std::vector<std::wstring>{L"开启*"});  // its group has no caption key
}

TEST(LanguageFile, SwitchesOffKeepTheirKindsAndMissingTipsEmptyListsAndPanes) {
  testing_support::TempFolder dir;
  const std::wstring file = dir / L"zh.lng";
  // The file holds just four captions, so it tests two things at once: what the switches hold
  // back, and what a read does when a key is missing.
  testing_support::WriteAll(file, text::ToAnsi(L"[frmScan]\r\ncmdStart.Caption=开始\r\n"
                                               L"lblInfo.Caption=说明\r\nmnuFile.Caption=文件\r\n"
                                               L"fraOptions.Caption=选项\r\n"));
  FakeForm form = ScanForm(L"*");
  language::ReadSwitches off;
  // The kinds start switched on, as the previous test shows by reading with default switches.
  // Turning off these three must keep their captions although the file has a key for each of them.
  off.command_buttons = off.labels = off.menus = false;
  cINI reader;
  reader.SetPath(file);
  language::ApplyFormTexts(reader, form, off);
  EXPECT_EQ(form.Named(L"cmdStart").caption, L"开始扫描*");
  EXPECT_EQ(form.Named(L"lblInfo").caption, L"说明*");
  EXPECT_EQ(form.Named(L"mnuFile").caption, L"文件(&F)*");
  EXPECT_EQ(form.Named(L"fraOptions").caption, L"选项");  // frames have no switch
  EXPECT_EQ(form.caption, L"病毒扫描*");                   // no "Caption" key
  // A missing tip key is treated differently by kind: the list view loses its old tip 文件列表*, while
  // the text box checked below keeps the one it had.
  EXPECT_EQ(form.Named(L"lvwFiles").tip, L"");
  EXPECT_EQ(form.Named(L"exbTasks").tip, L"");
  EXPECT_EQ(form.Named(L"txtPath").tip, L"扫描路径*");
}

TEST(LanguageFile, ARebuildUpdatesItsKeysAndKeepsOtherKeysAndSections) {
  testing_support::TempFolder dir;
  const std::wstring file = dir / L"zh.lng";
  // The file starts with a section and a key that the build does not know, and with an old value
  // for cmdStart.Caption, so both replacing and keeping can be checked.
  testing_support::WriteAll(file, text::ToAnsi(L"[_Info_]\r\nLanguage=简体中文\r\nLCID=2052\r\n"
                                               L"[frmScan]\r\nSelectFolder=请选择\\\\n文件夹\r\n"
                                               L"cmdStart.Caption=旧\r\n[frmOther]\r\nCaption=别的\r\n"));
  FakeForm form = ScanForm(L"");
  // A form with a tag is written under that tag, here [Scan]. Once the tag is cleared the form's
  // name is used, and the second write updates the existing [frmScan].
  form.tag = L"Scan";  // the tag names the section
  form.name = L"frmScan";
  cINI ini;
  ini.SetPath(file);
  ASSERT_EQ(language::WriteFormTexts(ini, form), L"");
  EXPECT_EQ(ReadAt(file, L"Scan", L"cmdStart.Caption"), L"开始扫描");
  form.tag.clear();
  ASSERT_EQ(language::WriteFormTexts(ini, form), L"");
  EXPECT_EQ(ReadAt(file, L"frmScan", L"cmdStart.Caption"), L"开始扫描");
  // A build sets its own keys one at a time and does not rewrite the section, so a text added by
  // hand, such as SelectFolder, survives with its break code untouched.
  EXPECT_EQ(ReadAt(file, L"frmScan", L"SelectFolder"), L"请选择\\\\n文件夹");
  EXPECT_EQ(ReadAt(file, L"frmOther", L"Caption"), L"别的");
  EXPECT_EQ(ReadAt(file, L"_Info_", L"LCID"), L"2052");
  EXPECT_EQ(ReadAt(file, L"_Info_", L"Language"), L"简体中文");
}

TEST(LanguageFile, TheNewFileHeaderNamesTheLanguageAndTheWindow) {
  FakeForm form = ScanForm(L"");
  // The header ends without a line break after the caption. It contains the window's section with
  // that one key; the remaining keys are added by the build.
  EXPECT_EQ(language::NewFileHeader(L"English", form),
            L"[_Info_]\r\nLanguage=English\r\n[frmScan]\r\nCaption=病毒扫描");
}

}  // namespace
