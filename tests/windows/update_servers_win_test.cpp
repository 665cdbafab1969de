// The update servers page hosted by the page frame as the options window
// hosts it, and the server options dialog it opens, on Wine's controls: the
// list against the settings file, removing, moving, resetting, the switches,
// the page's keys (real key presses through xdotool) and the dialog's checks.
// Questions and messages are answered through the page's message hook.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "controls/edit/key_filter.h"
#include "controls/listview/listview.h"
#include "controls/toolbar/toolbar.h"
#include "foundation/ini.h"
#include "page_frame.h"
#include "startup/settings_env.h"
#include "support/call_log.h"
#include "support/gui_support.h"
#include "update/update_servers.h"
#include "windows/main/main_window_services.h"
#include "windows/message_box_answers.h"
#include "windows/update_servers/update_options.h"
#include "windows/update_servers/update_servers_page.h"
#include "xdo_input.h"

namespace {

using testing_support::CaptureClient;
using testing_support::DibColour;

// The built-in titles by their number, not their place: the page and the settings file hold
// kBuiltIn2 first (row 0, entry 1) and kBuiltIn1 second.
constexpr const wchar_t* kBuiltIn2 = L"澄岚工坊更新服务器#2(双线)";
constexpr const wchar_t* kBuiltIn1 = L"澄岚工坊更新服务器#1(电信)";

// Reads one key of the update section straight from the settings file, so a test sees what was
// stored and not what the page holds. The default "<absent>" tells a deleted key from one stored
// with an empty value.
std::wstring UpdateKey(const std::wstring& key) {
  cINI ini;
  ini.SetPath(basDefender::GetSettingsFilePath());
  ini.SetSection(L"DavazezUpdate");
  ini.SetKey(key);
  ini.SetDefault(L"<absent>");
  return ini.Value();
}

// The whole file as bytes, for comparing it before and after an action that must write nothing.
// Sharing for writing lets the open succeed while another handle has the file open for writing; a
// file that can't be opened gives an empty string.
std::string ReadFileBytes(const std::wstring& path) {
  std::string bytes;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

// One stored server line set: "<n>" entries of the update section.
std::string ServerLines(int n, const std::string& title, const std::string& host, bool built_in,
                        bool in_use = true) {
  // The number goes into each key: n = 2 with "B" gives "UpdateServer2Title=B" and so on to
  // "UpdateServer2Default=0". It has to match the entry's place in the list given to WriteServers,
  // which writes only the count.
  const std::string k = "UpdateServer" + std::to_string(n);
  return k + "Title=" + title + "\r\n" + k + "Name=" + host + "\r\n" + k + "Port=80\r\n" + k +
         "InfoFile=/i.zip\r\n" + k + "InUse=" + (in_use ? "1" : "0") + "\r\n" + k +
         "Default=" + (built_in ? "1" : "0") + "\r\n" + k + "UseIEConfigs=1\r\n";
}

// Hosts the program's own page in a test frame over a settings file of the test. A test first
// writes its servers, then calls Show, and fills answers_ before the action that asks. Results are
// checked twice where it matters: in the list control (Titles) and in the file (StoredTitles,
// UpdateKey), since either could change without the other.
class UpdateServersPageTest : public ::testing::Test {
 protected:
  // Without a call of WriteServers the page meets this empty file, which is the case where it puts
  // in the two built-in servers.
  void SetUp() override {
    env_.WriteFile("");
  }
  // The dialog, the page, the server list and the call log belong to the program and not to the
  // fixture, so whatever a test leaves in them would reach the next one. A dialog that a failed
  // check left open is closed here too.
  void TearDown() override {
    UpdateOptionsDialog().Unload();
    page_.Unload();
    basUpdate::UpdateServers().clear();
    testing_support::MainCalls().clear();
  }
  // The update section with these servers (Version 2: no migration).
  void WriteServers(const std::vector<std::string>& entries) {
    // The count comes from the number of entries, so they must be numbered from 1 without gaps.
    std::string lines = "[DavazezUpdate]\r\nVersion=2\r\nUpdateServerCount=" +
                        std::to_string(entries.size()) + "\r\n";
    for (const std::string& e : entries) lines += e;
    env_.WriteFile(lines);
  }
  // A failed ASSERT in here leaves only Show, not the test that called it. The pumping at the end
  // lets the page's posted messages run before a test reads its controls.
  void Show() {
    frame_.AddPage(L"frmUpdateServers", page_);
    ASSERT_TRUE(frame_.ShowPage(L"frmUpdateServers"));
    testing_support::PumpUntilIdle();
  }
  controls::ucListView& List() { return *page_.lvUpdateServers(); }
  std::vector<std::wstring> Titles() {
    std::vector<std::wstring> titles;
    for (int32_t i = 0; i < List().Count(); ++i) titles.push_back(List().ItemText(i));
    return titles;
  }
  // Entries in the file count from 1, list rows from 0. A missing count reads as "<absent>", which
  // _wtoi turns into 0, so the result is then empty.
  std::vector<std::wstring> StoredTitles() {
    std::vector<std::wstring> titles;
    const int count = _wtoi(UpdateKey(L"UpdateServerCount").c_str());
    for (int i = 1; i <= count; ++i) titles.push_back(UpdateKey(basUpdate::ServerKey(i, L"Title")));
    return titles;
  }
  // Adds ticks and clears none, so several calls build up a selection. A title that is not in the
  // list ticks nothing.
  void Tick(const std::wstring& title) {
    for (int32_t i = 0; i < List().Count(); ++i)
      if (List().ItemText(i) == title) List().SetItemChecked(i, true);
  }
  // The dialog's window by control name.
  HWND Dialog(const wchar_t* name) { return UpdateOptionsDialog().Control(name); }
  // Texts longer than 511 characters come back cut, as the last place of the buffer holds the
  // terminator.
  std::wstring TextOf(HWND hwnd) {
    wchar_t text[512] = {};
    GetWindowTextW(hwnd, text, 512);
    return text;
  }
  // Replaces the field's whole text without any key press, so a text such as "abc" gets into the
  // port field even if its keys are filtered.
  void Type(const wchar_t* name, const std::wstring& text) {
    SetWindowTextW(Dialog(name), text.c_str());
  }
  // Sends the notification a click would cause. The control id in it is 0; the button is told by
  // its window handle in lParam. SendMessageW returns only when the dialog has handled it, so the
  // checks may follow at once.
  void PressSave() {
    SendMessageW(UpdateOptionsDialog().hwnd(), WM_COMMAND, MAKEWPARAM(0, BN_CLICKED),
                 reinterpret_cast<LPARAM>(Dialog(L"cmdSave")));
  }
  // Dispatches through the program's message steps (the dialog's Enter and Esc),
  // until done; the bound is for a loaded machine, a state reached ends it.
  bool PumpProgram(const std::function<bool()>& done) {
    // At most 60 seconds in milliseconds.
    const ULONGLONG end = GetTickCount64() + 60000;
    while (!done()) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) controls::ProcessMessage(msg);
      // Asked again after the queue is empty, since the messages just handled may have brought the
      // state about; this saves a needless wait.
      if (done()) break;
      if (GetTickCount64() > end) return done();
      // Sleeps until new input arrives, but no longer than 50 ms, so a state that changes without
      // a message to this thread is noticed as well.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    return true;
  }

  // Declared first and therefore destroyed last: the frame goes while the settings environment
  // still stands.
  SettingsEnv env_;
  PageFrame frame_{L"Korvanta windows - update servers", 720, 460};
  // The program's one page: the dialog reloads that one after a save.
  frmUpdateServers& page_ = UpdateServersPage();
  // The page's messages and questions, read off its boxes and answered with
  // answers_ in turn, then with OK (No to a question).
  box_answers::Answers boxes_{IDOK};
  // These three are references into boxes_ and must stay declared after it, as members are
  // initialised in the order of their declaration. The texts and flags pile up over a test; one
  // that checks a second action by itself clears shown_ first.
  std::vector<std::wstring>& shown_ = boxes_.asked;
  std::vector<int32_t>& flags_ = boxes_.flags;
  std::deque<int>& answers_ = boxes_.next;
};

// The first showing must both store the two servers and list them, so the file's count is checked
// beside the rows.
TEST_F(UpdateServersPageTest, EmptyFileGetsAndListsTheTwoBuiltInServersInBlue) {
  Show();
  EXPECT_EQ(UpdateKey(L"UpdateServerCount"), L"2");
  ASSERT_EQ(Titles(), (std::vector<std::wstring>{kBuiltIn2, kBuiltIn1}));
  controls::ucListView& lv = List();
  EXPECT_EQ(lv.SubItemText(0, 1), L"×");
  EXPECT_EQ(lv.SubItemText(0, 2), L"√");
  EXPECT_EQ(lv.SubItemText(1, 1), L"√");
  EXPECT_EQ(lv.SubItemText(1, 2), L"√");
  // Column 4 holds the server's number counted from 1 (row 1 shows "2"); its width of 0, checked
  // below, keeps it from the user.
  EXPECT_EQ(lv.SubItemText(1, 4), L"2");
  EXPECT_EQ(lv.ColumnText(0), L"服务器 共(2)");
  EXPECT_EQ(lv.ColumnWidth(4), 0);
  EXPECT_TRUE(lv.ItemSelected(0));
  EXPECT_EQ(lv.CurrentItem(), 0);
  // The unselected built-in row: RGB(0, 0, 250) text on white.
  RECT row{LVIR_BOUNDS, 0, 0, 0};
  // The RECT carries LVIR_BOUNDS in its left field into the call and comes back holding the row's
  // rectangle.
  SendMessageW(lv.ListHwnd(), LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row));
  auto dib = CaptureClient(lv.ListHwnd());
  int blue = 0, white = 0;
  for (int y = row.top; y < row.bottom && y < dib.height; ++y)
    for (int x = row.left; x < row.right && x < dib.width; ++x) {
      // The low byte is blue and the third one red: RGB(0, 0, 250) reads as 0x0000FA and passes,
      // while white (0xFFFFFF) has enough blue but fails on red and green.
      const uint32_t c = dib.At(x, y);
      // Text edges are smoothed: strong blue with little red and green.
      blue += (c & 0xFF) > 150 && ((c >> 16) & 0xFF) < 100 && ((c >> 8) & 0xFF) < 100;
      white += dib.At(x, y) == DibColour(RGB(255, 255, 255));
    }
  EXPECT_GT(blue, 20) << "the built-in row's text is not blue";
  // More than half of the row must be plain white, which rules out a row that is blue because of
  // its background.
  EXPECT_GT(white, (row.right - row.left) * (row.bottom - row.top) / 2);
  EXPECT_EQ(TextOf(page_.txtHint()), L"您可以添加/配置卫犀(Korvanta)的更新服务器。\r\n");
  controls::ucToolbar& tb = *page_.tbCommands();
  // Buttons are numbered from 1, and hidden ones keep their numbers: the export button is 13
  // although 10 to 12 are not shown.
  EXPECT_EQ(tb.ButtonCount(), 13);
  for (int32_t hidden : {10, 11, 12}) EXPECT_FALSE(tb.ButtonVisible(hidden)) << hidden;
  EXPECT_EQ(tb.ButtonTipText(4), L"移除勾选");
  EXPECT_EQ(tb.ButtonCaption(13), L"导出");
}

// Built-in and other servers alternate, so a removal that went by a shifted row after the first
// one would take C or leave D.
TEST_F(UpdateServersPageTest, RemovesExactlyTheTickedServersThatAreNotBuiltIn) {
  WriteServers({ServerLines(1, "A", "a.example", true), ServerLines(2, "B", "b.example", false),
                ServerLines(3, "C", "c.example", true), ServerLines(4, "D", "d.example", false)});
  Show();
  Tick(L"B");
  Tick(L"D");
  answers_ = {IDYES};
  // The remove button clicked with the real pointer.
  controls::ucToolbar& tb = *page_.tbCommands();
  // TB_GETRECT finds the button by its command id, not by its index, and gives its rectangle in
  // the toolbar's client area, which is what the click needs.
  RECT rc{};
  SendMessageW(tb.ToolbarWindow(), TB_GETRECT, frmUpdateServers::kRemove,
               reinterpret_cast<LPARAM>(&rc));
  ASSERT_TRUE(xdo::Click(tb.ToolbarWindow(), (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
  // Four rows become two only after the question was answered, the servers were saved and the list
  // was filled again, so this one wait covers the whole path.
  ASSERT_TRUE(frame_.PumpUntil([&] { return List().Count() == 2; })) << "the list was not reloaded";
  EXPECT_EQ(shown_, (std::vector<std::wstring>{L"您真的要移除勾选的更新服务器吗？"}));
  EXPECT_EQ(flags_, std::vector<int32_t>{MB_YESNO | MB_ICONQUESTION});
  EXPECT_EQ(StoredTitles(), (std::vector<std::wstring>{L"A", L"C"}));
  EXPECT_EQ(Titles(), (std::vector<std::wstring>{L"A", L"C"}));
  // The keys behind the new end of the list must be deleted, not just left beyond the count.
  EXPECT_EQ(UpdateKey(L"UpdateServer3Title"), L"<absent>");
}

TEST_F(UpdateServersPageTest, BuiltInOnlyOrNoEndsWithTheReminderAndSavesNothing) {
  WriteServers({ServerLines(1, "A", "a.example", true), ServerLines(2, "B", "b.example", false),
                ServerLines(3, "C", "c.example", true)});
  Show();
  const std::string before = ReadFileBytes(env_.file());
  Tick(L"A");
  Tick(L"C");
  answers_ = {IDYES};
  page_.OnButton(frmUpdateServers::kRemove);
  // The question takes the IDYES; the three messages after it use up no prepared answer and get
  // the default OK. Each built-in server is refused by itself, and since nothing is left to
  // remove, the reminder follows.
  EXPECT_EQ(shown_, (std::vector<std::wstring>{L"您真的要移除勾选的更新服务器吗？",
                                               L"[A]是缺省的更新服务器，不允许移除。",
                                               L"[C]是缺省的更新服务器，不允许移除。",
                                               L"请勾选要移除的更新服务器。"}));
  EXPECT_EQ(flags_, (std::vector<int32_t>{MB_YESNO | MB_ICONQUESTION, MB_ICONINFORMATION,
                                           MB_ICONINFORMATION, MB_ICONINFORMATION}));
  EXPECT_EQ(ReadFileBytes(env_.file()), before);

  shown_.clear();
  // B could be removed, so now only the No keeps it. The refusals do not appear this time: the
  // built-in servers are looked at only after a Yes.
  Tick(L"B");
  answers_ = {IDNO};
  page_.OnButton(frmUpdateServers::kRemove);
  EXPECT_EQ(shown_, (std::vector<std::wstring>{L"您真的要移除勾选的更新服务器吗？",
                                               L"请勾选要移除的更新服务器。"}));
  EXPECT_EQ(ReadFileBytes(env_.file()), before);
  EXPECT_EQ(List().Count(), 3);
}

// C has to move from entry 3 to entry 2 with all its keys, and the hidden number in its row has to
// follow, or a later edit would reach the wrong server.
TEST_F(UpdateServersPageTest, RemovingTheSecondOfThreeRenumbersTheRest) {
  WriteServers({ServerLines(1, "A", "a.example", false), ServerLines(2, "B", "b.example", false),
                ServerLines(3, "C", "c.example", false)});
  Show();
  Tick(L"B");
  answers_ = {IDYES};
  page_.OnButton(frmUpdateServers::kRemove);
  EXPECT_EQ(UpdateKey(L"UpdateServerCount"), L"2");
  EXPECT_EQ(StoredTitles(), (std::vector<std::wstring>{L"A", L"C"}));
  EXPECT_EQ(UpdateKey(L"UpdateServer2Name"), L"c.example");
  EXPECT_EQ(List().SubItemText(1, 4), L"2");
}

// Edit opens the server of the row the user clicked, in a list with check
// boxes too; the dialog's save writes that server and no other.
TEST_F(UpdateServersPageTest, EditOpensTheClickedServer) {
  WriteServers({ServerLines(1, "A", "a.example", false), ServerLines(2, "B", "b.example", false),
                ServerLines(3, "C", "c.example", false)});
  Show();
  // Row 0 is already selected after Show, so beginning with row 1 makes the click itself change
  // the selection.
  for (const int row : {1, 0, 2}) {
    SCOPED_TRACE(row);
    RECT rc{LVIR_LABEL, 0, 0, 0};
    // The label's rectangle begins to the right of the tick box, so a click 8 pixels inside it
    // selects the row without ticking it.
    SendMessageW(List().ListHwnd(), LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&rc));
    xdo::Run(L"mousemove 0 0");
    ASSERT_TRUE(xdo::Click(List().ListHwnd(), rc.left + 8, (rc.top + rc.bottom) / 2));
    ASSERT_TRUE(PumpProgram([&] { return List().ItemSelected(row); }));
    page_.OnButton(frmUpdateServers::kEdit);
    ASSERT_TRUE(UpdateOptionsDialog().Loaded());
    // Row 0 gives "a.example", row 1 "b.example" and row 2 "c.example", the hosts written above.
    const std::wstring host = std::wstring(1, static_cast<wchar_t>(L'a' + row)) + L".example";
    EXPECT_EQ(TextOf(Dialog(L"txtServer")), host);
    Type(L"txtTitle", L"edited");
    PressSave();
    // The row counts from 0 and the stored entry from 1, hence row + 1.
    EXPECT_EQ(UpdateKey(basUpdate::ServerKey(row + 1, L"Title")), L"edited");
    Type(L"txtTitle", L"");
  }
  EXPECT_EQ(StoredTitles(), (std::vector<std::wstring>{L"edited", L"edited", L"edited"}));
}

TEST_F(UpdateServersPageTest, MovesKeepTheServerSelected) {
  WriteServers({ServerLines(1, "A", "a.example", false), ServerLines(2, "B", "b.example", false),
                ServerLines(3, "C", "c.example", false)});
  Show();
  const std::string before = ReadFileBytes(env_.file());
  page_.OnButton(frmUpdateServers::kMoveUp);  // first row: nothing
  EXPECT_EQ(ReadFileBytes(env_.file()), before);
  // A, current since Show, goes from row 0 to row 1 (B, A, C), and the selection must go with it.
  // Were it to stay on row 0, the next move would take B.
  page_.OnButton(frmUpdateServers::kMoveDown);
  EXPECT_EQ(StoredTitles(), (std::vector<std::wstring>{L"B", L"A", L"C"}));
  EXPECT_EQ(List().CurrentItem(), 1);
  EXPECT_TRUE(List().ItemSelected(1));
  EXPECT_FALSE(List().ItemSelected(0));
  EXPECT_EQ(List().ItemText(List().CurrentItem()), L"A");
  // Now A is last (B, C, A), where there is no further move down; the move up below brings back B,
  // A, C and must enable the button again.
  page_.OnButton(frmUpdateServers::kMoveDown);
  EXPECT_EQ(List().ItemText(List().CurrentItem()), L"A");
  EXPECT_FALSE(page_.tbCommands()->ButtonEnabled(frmUpdateServers::kMoveDown))
      << "move down stays enabled on the last row";
  page_.OnButton(frmUpdateServers::kMoveUp);
  EXPECT_EQ(StoredTitles(), (std::vector<std::wstring>{L"B", L"A", L"C"}));
  EXPECT_EQ(List().CurrentItem(), 1);
  EXPECT_TRUE(page_.tbCommands()->ButtonEnabled(frmUpdateServers::kMoveDown));
}

TEST_F(UpdateServersPageTest, ResetWithYesLeavesTheBuiltInServers) {
  WriteServers({ServerLines(1, "A", "a.example", false), ServerLines(2, "B", "b.example", false),
                ServerLines(3, "C", "c.example", false)});
  Show();
  // The No comes first, while the three servers are still there to be lost.
  answers_ = {IDNO};
  page_.OnButton(frmUpdateServers::kReset);
  EXPECT_EQ(StoredTitles(), (std::vector<std::wstring>{L"A", L"B", L"C"}));
  answers_ = {IDYES};
  page_.OnButton(frmUpdateServers::kReset);
  EXPECT_EQ(shown_, std::vector<std::wstring>(2, L"您真的要重置更新服务器配置吗？"));
  EXPECT_EQ(StoredTitles(), (std::vector<std::wstring>{kBuiltIn2, kBuiltIn1}));
  // Three servers were stored and two remain, so the third entry's keys must be gone as well.
  EXPECT_EQ(UpdateKey(L"UpdateServer3Title"), L"<absent>");
  EXPECT_EQ(Titles(), (std::vector<std::wstring>{kBuiltIn2, kBuiltIn1}));
}

TEST_F(UpdateServersPageTest, SaveWritesTheFourSwitchesAndLeavesTheServers) {
  Show();
  const std::wstring count = UpdateKey(L"UpdateServerCount");
  const std::wstring first = UpdateKey(L"UpdateServer1Title");
  // BM_SETCHECK sets the state without a click notification, so nothing reaches the file before
  // the save button. For the same reason both option buttons of the pair are set by hand.
  SendMessageW(page_.chkAllowUpdateTestVersions(), BM_SETCHECK, BST_UNCHECKED, 0);
  SendMessageW(page_.chkCheckServerSpeed(), BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(page_.chkTryUnSelectedServers(), BM_SETCHECK, BST_UNCHECKED, 0);
  SendMessageW(page_.optUpdateFinishOverwriteFileOptions(0), BM_SETCHECK, BST_UNCHECKED, 0);
  SendMessageW(page_.optUpdateFinishOverwriteFileOptions(1), BM_SETCHECK, BST_CHECKED, 0);
  page_.OnButton(frmUpdateServers::kSave);
  EXPECT_EQ(env_.Key(L"UpdateAllowUpdateTestVersions"), L"0");
  EXPECT_EQ(env_.Key(L"UpdateCheckServerSpeed"), L"1");
  EXPECT_EQ(env_.Key(L"UpdateTryUnSelectedServers"), L"0");
  EXPECT_EQ(env_.Key(L"UpdateFinishOvewriteNextReboot"), L"1");
  // The switches and the servers share the page but not the save: this button must leave the
  // server entries as they were.
  EXPECT_EQ(UpdateKey(L"UpdateServerCount"), count);
  EXPECT_EQ(UpdateKey(L"UpdateServer1Title"), first);
}

TEST_F(UpdateServersPageTest, CtrlLReloadsAndPlainLDoesNothing) {
  WriteServers({ServerLines(1, "A", "a.example", false)});
  Show();
  ASSERT_EQ(Titles(), (std::vector<std::wstring>{L"A"}));
  {
    // Changes the title behind the page's back: the list goes on showing "A", and "A2" can only
    // appear through a reload.
    cINI ini;
    ini.SetPath(env_.file());
    ini.SetSection(L"DavazezUpdate");
    ini.SetKey(L"UpdateServer1Title");
    ini.SetValue(L"A2");
  }
  HWND list = List().ListHwnd();
  SetFocus(list);
  testing_support::MainCalls().clear();
  ASSERT_TRUE(xdo::Key(list, L"l"));
  ASSERT_TRUE(frame_.PumpUntil([] {
    // 76 is the key code of L. Waiting until the key was handled gives the next check its meaning:
    // an unchanged list proves nothing while the key is still on its way.
    for (const auto& call : testing_support::MainCalls())
      if (call == L"HandleMainKeys 76 0") return true;
    return false;
  })) << "the key L did not reach the page";
  EXPECT_EQ(Titles(), (std::vector<std::wstring>{L"A"}));
  // Ctrl stays down until the page has seen the key: the page reads the
  // modifiers as they are when it handles it.
  struct CtrlUp {
    // A destructor releases Ctrl even when an ASSERT leaves the test early; held down, it would
    // turn the key presses of later tests into shortcuts.
    ~CtrlUp() { xdo::Run(L"keyup ctrl"); }
  } ctrl_up;
  xdo::Run(L"keydown ctrl");
  ASSERT_TRUE(xdo::Key(list, L"l"));
  EXPECT_TRUE(frame_.PumpUntil([&] { return Titles() == std::vector<std::wstring>{L"A2"}; }))
      << "Ctrl+L did not reload the list";
}

TEST_F(UpdateServersPageTest, DialogRefusesBadPortsAndSavesGoodOnes) {
  WriteServers({ServerLines(1, "A", "a.example", false)});
  Show();
  // Both limits are tried from either side: 0 and 1, 65535 and 65536. "abc" has no leading number,
  // so it counts as 0.
  struct Case {
    const wchar_t* port;
    bool accepted;
  } cases[] = {{L"0", false}, {L"65536", false}, {L"abc", false}, {L"65535", true}, {L"1", true}};
  // A refused port leaves the dialog open for the next one (each dialog
  // closed costs seconds under Wine).
  for (const Case& c : cases) {
    shown_.clear();
    // Opened for the first port and again only after an accepted one has closed the dialog.
    if (!UpdateOptionsDialog().Loaded()) page_.OnButton(frmUpdateServers::kEdit);
    ASSERT_TRUE(UpdateOptionsDialog().Loaded());
    Type(L"txtPort", c.port);
    PressSave();
    EXPECT_EQ(UpdateOptionsDialog().Loaded(), !c.accepted) << c.port;
    if (c.accepted) {
      EXPECT_TRUE(shown_.empty()) << c.port;
      EXPECT_EQ(UpdateKey(L"UpdateServer1Port"), c.port);
    } else {
      EXPECT_EQ(shown_, (std::vector<std::wstring>{L"请输入正确端口(>0且<=65535)"})) << c.port;
      // A refused field gets the focus, so that the user can correct it at once.
      EXPECT_EQ(GetFocus(), Dialog(L"txtPort")) << c.port;
    }
  }
}

TEST_F(UpdateServersPageTest, DialogStripsTheSchemeAndKeepsBlanksOfTheTitle) {
  WriteServers({ServerLines(1, "A", "a.example", false)});
  Show();
  // A new server starts with defaults: its title takes the next number, here 2 after the one
  // stored server, and the focus goes to the host, the field without a useful default.
  page_.OnButton(frmUpdateServers::kAdd);
  ASSERT_TRUE(UpdateOptionsDialog().Loaded());
  EXPECT_EQ(TextOf(Dialog(L"txtTitle")), L"更新服务器#2");
  EXPECT_EQ(TextOf(Dialog(L"txtInfoFile")), L"/KorvantaUpdateInfo.zip");
  EXPECT_EQ(TextOf(Dialog(L"txtPort")), L"80");
  EXPECT_EQ(GetFocus(), Dialog(L"txtServer"));
  Type(L"txtServer", L"HTTP://h.example");
  Type(L"txtPort", L"0");
  PressSave();
  EXPECT_EQ(TextOf(Dialog(L"txtServer")), L"h.example") << "shortened even though the port fails";
  // Only blanks count as no title, though blanks around a real title are accepted further down.
  Type(L"txtTitle", L"   ");
  Type(L"txtPort", L"80");
  shown_.clear();
  PressSave();
  EXPECT_EQ(shown_, (std::vector<std::wstring>{L"请输入标题。"}));
  EXPECT_EQ(GetFocus(), Dialog(L"txtTitle"));
  Type(L"txtTitle", L"  new  ");
  Type(L"txtPassword", L"secret");
  EXPECT_NE(GetWindowLongPtrW(Dialog(L"txtPassword"), GWL_STYLE) & ES_PASSWORD, 0);
  // Enter saves wherever the focus is (a real key press).
  SetFocus(Dialog(L"txtDescription"));
  // The description field has the focus, so the save must come from the program's message steps
  // and not from the field; PumpProgram runs those steps.
  ASSERT_TRUE(xdo::Key(Dialog(L"txtDescription"), L"Return"));
  ASSERT_TRUE(PumpProgram([] { return !UpdateOptionsDialog().Loaded(); }))
      << "Enter did not save the dialog";
  EXPECT_TRUE(UpdateOptionsDialog().Modified());
  EXPECT_EQ(UpdateKey(L"UpdateServerCount"), L"2");
  // Accepted as typed; the settings file keeps no blanks at a value's edges.
  EXPECT_EQ(UpdateKey(L"UpdateServer2Title"), L"new");
  EXPECT_EQ(UpdateKey(L"UpdateServer2Name"), L"h.example");
  EXPECT_NE(UpdateKey(L"UpdateServer2Password"), L"secret") << "the password is stored plain";
  EXPECT_EQ(List().Count(), 2) << "the page did not reload";
  // The list in memory gives the password as typed, although the file holds it in another form.
  EXPECT_EQ(basUpdate::UpdateServer(2).strPassword, L"secret");
}

// The check looks at the other servers and not at the one being edited: A has only B beside it,
// which is not in use, so unticking A is refused, while B has A.
TEST_F(UpdateServersPageTest, DialogNeedsAnotherServerInUseToUntickTheLast) {
  WriteServers({ServerLines(1, "A", "a.example", false, true),
                ServerLines(2, "B", "b.example", false, false)});
  Show();
  page_.OnButton(frmUpdateServers::kEdit);  // row 0: A, the only one in use
  SendMessageW(Dialog(L"chkInUse"), BM_SETCHECK, BST_UNCHECKED, 0);
  PressSave();
  EXPECT_EQ(shown_, (std::vector<std::wstring>{L"必须至少启用一个更新服务器。"}));
  EXPECT_TRUE(UpdateOptionsDialog().Loaded());
  // Drops the refused change, so that the next edit opens for row 1 and not with A's fields.
  UpdateOptionsDialog().Unload();
  // B may be unticked while A is in use.
  List().SetCurrentItem(1);
  page_.OnButton(frmUpdateServers::kEdit);
  SendMessageW(Dialog(L"chkInUse"), BM_SETCHECK, BST_UNCHECKED, 0);
  shown_.clear();
  PressSave();
  EXPECT_TRUE(shown_.empty());
  EXPECT_FALSE(UpdateOptionsDialog().Loaded());
}

TEST_F(UpdateServersPageTest, DialogKeepsABuiltInServersHostPathAndPortFixed) {
  Show();
  page_.OnButton(frmUpdateServers::kEdit);  // the first built-in server
  ASSERT_TRUE(UpdateOptionsDialog().Loaded());
  // The fields must be painted before their pixels are read.
  testing_support::PumpUntilIdle();
  for (const wchar_t* name : {L"txtServer", L"txtInfoFile", L"txtPort"}) {
    HWND field = Dialog(name);
    EXPECT_NE(GetWindowLongPtrW(field, GWL_STYLE) & ES_READONLY, 0) << name;
    auto dib = CaptureClient(field);
    // The pixel lies 3 from the right edge at half height, where a short text does not reach, so
    // it shows the field's background: the button face colour for a fixed field, the tip colour
    // for one that can be edited.
    EXPECT_EQ(dib.At(dib.width - 3, dib.height / 2), DibColour(GetSysColor(COLOR_BTNFACE))) << name;
  }
  for (const wchar_t* name : {L"txtTitle", L"txtProxy", L"txtDescription"})
    EXPECT_EQ(GetWindowLongPtrW(Dialog(name), GWL_STYLE) & ES_READONLY, 0) << name;
  {
    auto dib = CaptureClient(Dialog(L"txtTitle"));
    EXPECT_EQ(dib.At(dib.width - 3, dib.height / 2), DibColour(GetSysColor(COLOR_INFOBK)));
  }
  // The proxy picture's example, saved as it stands.
  ASSERT_TRUE(xdo::ClickCentre(Dialog(L"picProxy")));
  // A real click arrives through the message queue, so the example text has to be waited for.
  ASSERT_TRUE(PumpProgram([&] { return TextOf(Dialog(L"txtProxy")) == L"代理服务器:端口"; }))
      << "the proxy picture did not put in its example";
  Type(L"txtTitle", L"改名");
  PressSave();
  EXPECT_FALSE(UpdateOptionsDialog().Loaded());
  EXPECT_EQ(UpdateKey(L"UpdateServer1Title"), L"改名");
  // Renaming must not cost the server its built-in mark, or it could be removed afterwards; the
  // host stays the built-in one as well.
  EXPECT_EQ(UpdateKey(L"UpdateServer1Default"), L"1");
  EXPECT_EQ(UpdateKey(L"UpdateServer1Proxy"), L"代理服务器:端口");
  EXPECT_EQ(UpdateKey(L"UpdateServer1Name"), update_hosts::kFileHost);
}

TEST_F(UpdateServersPageTest, EscClosesTheDialogWithoutWriting) {
  Show();
  const std::string before = ReadFileBytes(env_.file());
  page_.OnButton(frmUpdateServers::kAdd);
  ASSERT_TRUE(UpdateOptionsDialog().Loaded());
  // Something typed that a wrong save would store, so that the comparison of the bytes can fail.
  Type(L"txtServer", L"h.example");
  ASSERT_TRUE(xdo::Key(Dialog(L"txtServer"), L"Escape"));
  ASSERT_TRUE(PumpProgram([] { return !UpdateOptionsDialog().Loaded(); }))
      << "Esc did not close the dialog";
  EXPECT_FALSE(UpdateOptionsDialog().Modified());
  EXPECT_EQ(ReadFileBytes(env_.file()), before);
}

}  // namespace

namespace {

// Leaves the settings file a page and a dialog wrote for a reader outside
// (tests/windows/update_servers_win_test.sh): run only when it names a place.
TEST(UpdateServersFile, LeavesTheFileForAnotherReader) {
  const wchar_t* out = _wgetenv(L"KORVANTA_UPDATE_SERVERS_OUT");
  if (!out || !*out) GTEST_SKIP() << "KORVANTA_UPDATE_SERVERS_OUT not set";
  SettingsEnv env;
  env.WriteFile("");
  PageFrame frame(L"Korvanta windows - update servers file", 720, 460);
  frmUpdateServers& page = UpdateServersPage();
  frame.AddPage(L"frmUpdateServers", page);
  ASSERT_TRUE(frame.ShowPage(L"frmUpdateServers"));
  // The added server is written by the dialog's own save; the switches set below reach the file
  // only with the page's save button.
  page.OnButton(frmUpdateServers::kAdd);
  frmUpdateOptions& dialog = UpdateOptionsDialog();
  ASSERT_TRUE(dialog.Loaded());
  SetWindowTextW(dialog.Control(L"txtTitle"), L"公司内网");
  SetWindowTextW(dialog.Control(L"txtServer"), L"HTTP://n.example");
  SetWindowTextW(dialog.Control(L"txtPort"), L"8080");
  SetWindowTextW(dialog.Control(L"txtPassword"), L"pw");
  dialog.Save();
  EXPECT_FALSE(dialog.Loaded());
  SendMessageW(page.chkAllowUpdateTestVersions(), BM_SETCHECK, BST_UNCHECKED, 0);
  SendMessageW(page.optUpdateFinishOverwriteFileOptions(0), BM_SETCHECK, BST_UNCHECKED, 0);
  SendMessageW(page.optUpdateFinishOverwriteFileOptions(1), BM_SETCHECK, BST_CHECKED, 0);
  page.OnButton(frmUpdateServers::kSave);
  // The two built-in servers that the empty file got, and the one added here.
  EXPECT_EQ(page.lvUpdateServers()->Count(), 3);
  // There is no fixture to tidy up after this test: the program's page is unloaded while the local
  // frame that hosts it still exists, and the server list is emptied for the tests that follow.
  page.Unload();
  basUpdate::UpdateServers().clear();
  // FALSE lets the copy replace a file left there by an earlier run.
  EXPECT_TRUE(CopyFileW(env.file().c_str(), out, FALSE)) << GetLastError();
}

}  // namespace
