// The threat report page's mail: the generation from the ticked rows (copies
// in the submit folder, a held file held again, the refusals and questions),
// the staleness of a generated mail after edits, the submit through the
// shell when a mail client is registered (the machine's mailto value set and
// removed here; the shell's "open" command for .eml is the tests' recorder)
// or the offer to save, and the save dialog's names.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#define SCTEST_FIXTURE_DIR "windows"
#include "actions/force_delete.h"
#include "actions/swap_crypt.h"
#include "controls/modal_dialog_driver.h"
#include "detection/file_type.h"
#include "foundation/text_codec.h"
#include "list_pages_fixture.h"
#include "page_frame.h"
#include "shell_open_recorder.h"
#include "readers/mail/mime.h"
#include "startup/entry_services.h"
#include "startup/general_settings.h"
#include "support/gui_support.h"
#include "support/test_support.h"
#include "windows/main/main_window_services.h"
#include "windows/report_threat/report_threat_page.h"

namespace {

using dialog_driver::ModalDriver;
using testing_support::ReadAll;

// Writing under HKEY_LOCAL_MACHINE needs administrator rights; without them the assertion in Set
// fails.
constexpr wchar_t kMailtoKey[] = L"SOFTWARE\\Classes\\mailto\\shell\\open\\command";
constexpr wchar_t kSaveTitle[] = L"请选择要把报告保存为的文件";

// The machine's mailto command for one test; the value found before comes back.
class MailtoValue {
 public:
  // Reads the key's default value. had_ stays false when the key or the value is missing, which
  // lets the destructor tell "no value" from an empty one.
  MailtoValue() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMailtoKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
      wchar_t buffer[1024] = {};
      DWORD size = sizeof buffer;
      had_ = RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer),
                              &size) == ERROR_SUCCESS;
      old_ = buffer;
      RegCloseKey(key);
    }
  }
  // Also runs when an assertion leaves the test early, so the machine gets its earlier command
  // back, or has the value removed if none was read.
  ~MailtoValue() {
    if (had_)
      Set(old_);
    else
      Remove();
  }
  // ASSERT_EQ returns from the function it stands in, so this one has to return void. A failure
  // leaves Set only, and the calling test goes on.
  static void Set(const std::wstring& command) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kMailtoKey, 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    // The size is in bytes and includes the closing null, as REG_SZ data needs.
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                   static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  // Deletes the default value and leaves the key in place. A key that can't be opened, such as a
  // missing one, is passed over quietly.
  static void Remove() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMailtoKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS) return;
    RegDeleteValueW(key, nullptr);
    RegCloseKey(key);
  }

 private:
  bool had_ = false;
  std::wstring old_;
};

// Types a name into the visible save dialog and presses its OK button.
bool AnswerSave(const std::wstring& path) {
  // Every false return means "not yet": a ModalDriver calls its step again until it returns true,
  // so the dialog may appear, or get its name field, some calls later.
  HWND dialog = dialog_driver::DialogTitled(kSaveTitle);
  if (!dialog) return false;
  // The second control ID is tried only when the dialog has no control with the first.
  HWND field = GetDlgItem(dialog, 0x47C);
  if (!field) field = GetDlgItem(dialog, 0x480);
  if (!field) return false;
  SetWindowTextW(field, path.c_str());
  return dialog_driver::Press(dialog, IDOK);
}

// Runs the real page in a frame window of its own, with the submit folder moved into the test's
// temporary folder. Messages are recorded in messages_.shown and answered from messages_.answer,
// so no test stops at a message box.
class ReportMailPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file type table is shared by the whole process, so it is built only if no earlier test
    // has done so.
    if (!basCoreEngine::AreFileTypesLoaded()) basCoreEngine::BuildDefaultFileTypeSignatures();
    // The settings are global; TearDown puts this value back so later tests don't write into a
    // deleted folder.
    old_submit_ = basDefender::Settings().SubmitPath;
    // Set without its backslash: the page completes it.
    submit_ = temp_ / L"提交";
    CreateDirectoryW(submit_.c_str(), nullptr);
    basDefender::Settings().SubmitPath = submit_;
    MainForm().SetHWnd(frame_.hwnd());
    frame_.AddPage(L"frmReportThreat", page_);
    ASSERT_TRUE(frame_.ShowPage(L"frmReportThreat"));
    ShowWindow(frame_.hwnd(), SW_SHOW);
    testing_support::PumpUntilIdle();
  }
  void TearDown() override {
    // The page is unloaded while the main window handle and the submit folder are still those it
    // was working with; only then are they reset.
    page_.Unload();
    MainForm().SetHWnd(nullptr);
    basDefender::Settings().SubmitPath = old_submit_;
    testing_support::PumpUntilIdle();
  }
  controls::ucListView& List() { return *page_.List(); }
  // Adds the backslash itself, since submit_ is kept without one.
  std::wstring Mail() const { return submit_ + L"\\~KorvantaRpt.eml"; }
  // A fixture file copied into the test's folder under a name of its own.
  std::wstring Add(const std::wstring& fixture, const std::wstring& as, bool locked = false) {
    // Each file gets a numbered folder, "1\", "2\" and so on, so that two files can both be called
    // "setup.exe".
    const std::wstring folder = temp_.path() + std::to_wstring(++added_) + L"\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring target = folder + as;
    EXPECT_TRUE(CopyFileW((testing_support::FixtureDir("windows") + L"report_threat\\" + fixture).c_str(),
                          target.c_str(), FALSE));
    // The lock comes after the copy, which has to write the target, and before the page is told
    // that the file is held.
    if (locked) EXPECT_TRUE(ProgramFileLock().LockFilePathEx(target));
    page_.AddFile(target, locked);
    return target;
  }
  void SetSubject(const std::wstring& text) {
    SetWindowTextW(page_.Child(L"txtSubject"), text.c_str());
  }
  // Parses the mail on disk at each call, so the names are those of the latest generation. Parts
  // whose ContentType() is 0 are passed over.
  std::vector<std::wstring> AttachmentNames() {
    cMIME mail;
    EXPECT_TRUE(mail.Parse(Mail()));
    std::vector<std::wstring> names;
    for (const cAttachment& part : mail.AttachmentContents())
      if (part.ContentType() != 0) names.push_back(part.Name());
    return names;
  }

  // Members are destroyed in reverse order: the page goes before its frame, and both go before the
  // temporary folder and the store.
  list_pages::StoreFolder store_;
  list_pages::Messages messages_;
  testing_support::TempFolder temp_;
  std::wstring submit_, old_submit_;
  int added_ = 0;
  PageFrame frame_{L"Korvanta windows - report mail", 820, 560};
  frmReportThreat page_;
};

TEST_F(ReportMailPageTest, TickedRowsTravelAsUniqueCopiesAndAHeldFileIsHeldAgain) {
  const std::wstring chinese = Add(L"no_version.dll", L"可疑程序.dll");
  const std::wstring first = Add(L"dot.gif", L"setup.exe");
  const std::wstring second = Add(L"dot.png", L"setup.exe", true);
  const std::wstring left = Add(L"dot.gif", L"unticked.exe");
  ASSERT_EQ(List().Count(), 4);
  // Rows stand in the order they were added and start ticked, so index 3 is "unticked.exe".
  List().SetItemChecked(3, false);
  EXPECT_TRUE(page_.GenerateReport());
  EXPECT_TRUE(page_.Modified());
  EXPECT_TRUE(page_.ReportFileCurrent());
  EXPECT_TRUE(messages_.shown.empty());
  EXPECT_EQ(AttachmentNames(),
            (std::vector<std::wstring>{L"可疑程序.dll.krf", L"setup.exe.krf", L"setup(2).exe.krf"}));
  // Each copy is its file scrambled; the held file was read and is held again.
  std::vector<uint8_t> back;
  ASSERT_EQ(basSwapCrypt::SwapCryptFileToBytes(submit_ + L"\\setup(2).exe.krf", back), 3);
  // "setup(2).exe" was made from dot.png, the second "setup.exe" added, so this also shows that
  // the numbers follow the row order.
  EXPECT_EQ(back, ReadAll(testing_support::FixtureDir("windows") + L"report_threat\\dot.png"));
  EXPECT_TRUE(ProgramFileLock().IsLocked(second));
  // The hold was taken in Add, and the test gives it up itself once it has been checked.
  ProgramFileLock().UnlockFilePath(const_cast<std::wstring&>(second));
  EXPECT_FALSE(os::FileExists(submit_ + L"\\unticked.exe.krf"));
  (void)chinese;
  (void)first;
  (void)left;
}

TEST_F(ReportMailPageTest, AFileThatCannotBeCopiedIsLeftOutAndNamed) {
  const std::wstring gone = Add(L"dot.gif", L"gone.exe");
  Add(L"dot.png", L"kept.exe");
  // Deleted after it was listed, so the row is still there and ticked when its copy fails. The
  // report is generated all the same, with the other file.
  ASSERT_TRUE(DeleteFileW(gone.c_str()));
  EXPECT_TRUE(page_.GenerateReport());
  EXPECT_EQ(messages_.shown,
            std::vector<std::wstring>{L"下列文件无法复制，没有附加到报告中：\r\n" + gone});
  EXPECT_EQ(AttachmentNames(), std::vector<std::wstring>{L"kept.exe.krf"});
}

TEST_F(ReportMailPageTest, EditsRemovalsAndTicksMakeTheMailStale) {
  Add(L"dot.gif", L"a.exe");
  Add(L"dot.png", L"b.exe");
  // The changes build on one another, as the page isn't reset between them. After "tick", row 0 is
  // unticked, and "removal" sets the ticks it needs itself.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"subject", [&] { SetSubject(L"新的标题"); }},
      {"body", [&] { SendMessageW(page_.Body()->hwnd(), WM_CHAR, L'x', 1); }},
      {"tick", [&] { List().SetItemChecked(0, !List().ItemChecked(0)); }},
      {"removal",
       [&] {
         // Only a.exe is ticked when the removal runs. b.exe then moves up to row 0, where it is
         // ticked again so that the next mail has a file to carry.
         List().SetItemChecked(0, true);
         List().SetItemChecked(1, false);
         List().SetCurrentItem(0);
         page_.RemoveCheckedFiles();
         List().SetItemChecked(0, true);
       }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    // Each change starts from a fresh mail; otherwise the first edit would leave it stale and the
    // later ones would prove nothing.
    ASSERT_TRUE(page_.GenerateReport());
    ASSERT_TRUE(page_.ReportFileCurrent());
    change();
    testing_support::PumpUntilIdle();
    EXPECT_FALSE(page_.ReportFileCurrent());
  }
  // After the removal the save menu generates again: the mail holds one file.
  ModalDriver save([&] { return AnswerSave(temp_ / L"after.eml"); });
  // ReportFileCurrent() is false here, so the page generates the mail anew before saving. The
  // driver is set up first because this call doesn't return until the dialog is closed.
  page_.SaveReportAs(page_.ReportFileCurrent());
  EXPECT_TRUE(save.done());
  EXPECT_EQ(AttachmentNames(), std::vector<std::wstring>{L"b.exe.krf"});
  EXPECT_EQ(ReadAll(temp_ / L"after.eml"), ReadAll(Mail()));
}

TEST_F(ReportMailPageTest, RefusalsShowTheirMessageAndWriteNothing) {
  struct Case {
    const char* what;
    std::wstring subject, body;
    int rows;  // 0 none, 1 one unticked
    int answer;
    std::vector<std::wstring> shown;
    bool written;
  };
  const std::wstring subject = L"标题", body = L"内容";
  // The first two cases also have an empty list, yet expect one message each: the subject is
  // checked first, then the body, then the files. The one case that writes comes last, so no
  // earlier generation can affect the refusals.
  const Case cases[] = {
      {"blank subject", L"  ", body, 0, IDYES, {L"请输入上报标题"}, false},
      {"blank body", subject, L" \r\n ", 0, IDYES, {L"请输入上报内容"}, false},
      {"nothing ticked", subject, body, 1, IDYES, {L"请勾选要上报的文件。"}, false},
      {"empty list, No", subject, body, 0, IDNO, {L"您真的不选择要上报的威胁文件吗？"}, false},
      {"empty list, Yes", subject, body, 0, IDYES, {L"您真的不选择要上报的威胁文件吗？"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removed before each case, so a mail found afterwards was written by that case.
    DeleteFileW(Mail().c_str());
    while (List().Count() > 0) List().ItemRemove(0);
    if (c.rows == 1) {
      Add(L"dot.gif", L"x.exe");
      // Add leaves the row ticked, so the case has to untick it.
      List().SetItemChecked(0, false);
    }
    SetSubject(c.subject);
    page_.Body()->SetText(c.body);
    messages_.shown.clear();
    messages_.answer = c.answer;
    EXPECT_EQ(page_.GenerateReport(), c.written);
    EXPECT_EQ(page_.Modified(), c.written);
    EXPECT_EQ(messages_.shown, c.shown);
    EXPECT_EQ(os::FileExists(Mail()), c.written);
  }
  // Reads the mail left by the last case, where Yes was answered to the empty list: it was written
  // without attachments.
  EXPECT_TRUE(AttachmentNames().empty());
}

TEST_F(ReportMailPageTest, ASubmitOpensTheMailWithTheClientOrOffersToSaveIt) {
  // Declared first and so destroyed last: the machine's value comes back after the recorder and
  // the driver are gone.
  MailtoValue restore;
  Add(L"dot.gif", L"a.exe");
  ShellOpenRecorder eml(L".eml");
  MailtoValue::Set(L"\"C:\\windows\\notepad.exe\" /m \"%1\"");
  page_.SubmitReport();
  // The shell opens the mail in its own time, so the recorder is waited for rather than read at
  // once.
  EXPECT_TRUE(eml.WaitOpened(Mail())) << "the mail was not opened";
  EXPECT_EQ(page_.StatusText(), L"上报威胁");
  EXPECT_TRUE(messages_.shown.empty());

  // Without a client: the question, and Yes opens the save dialog at once.
  MailtoValue::Remove();
  // The first submit's mail is removed, so one found while the dialog is open must come from the
  // second submit.
  DeleteFileW(Mail().c_str());
  messages_.answer = IDYES;
  bool dialog_seen = false;
  ModalDriver cancel([&] {
    HWND dialog = dialog_driver::DialogTitled(kSaveTitle);
    if (!dialog) return false;
    // The mail was generated once, before the question.
    dialog_seen = os::FileExists(Mail()) && messages_.shown.size() == 1;
    return dialog_driver::Press(dialog, IDCANCEL);
  });
  page_.SubmitReport();
  // done() tells that the dialog was cancelled, and dialog_seen what was true at that moment. Both
  // are needed, as the driver presses Cancel whatever it found.
  EXPECT_TRUE(cancel.done());
  EXPECT_TRUE(dialog_seen);
  // Nothing more went to the shell: a file opened after the submit is the
  // next the recorder writes.
  const std::wstring after = temp_ / L"after.eml";
  testing_support::WriteAll(after, std::string("after"));
  basDefender::ShellOpen(after);
  EXPECT_TRUE(eml.WaitOpened(after));
  // Exactly two entries: had the second submit also opened its mail, Mail() would stand here
  // twice.
  EXPECT_EQ(eml.Opened(), (std::vector<std::wstring>{Mail(), after}));
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0],
            L"您当前的系统没有安装电子邮件客户端软件，\r\n我们建议您使用网络免费电子邮箱把威胁文件上报给我们。"
            L"\r\n是否生成到文件以便你上报？");
}

TEST_F(ReportMailPageTest, TheSaveDialogAsksBeforeReplacingAndNamesEndInEml) {
  Add(L"dot.gif", L"a.exe");
  ASSERT_TRUE(page_.GenerateReport());
  const std::wstring old_mail = temp_ / L"report.eml";
  testing_support::WriteAll(old_mail, std::string("old"));
  // "report" beside "report.eml": the dialog asks; No leaves it, then cancel.
  int step = 0;
  bool asked = false;
  HWND save_dialog = nullptr;
  // Step 0 types the name and presses OK, step 1 waits for a second dialog and answers No, and
  // step 2 cancels the save dialog. Returning false keeps the driver running between steps; only
  // the final Cancel ends it.
  ModalDriver driver([&] {
    if (step == 0) {
      // The handle is kept so that the loop below can tell the replace question from the save
      // dialog, which stays open behind it.
      save_dialog = dialog_driver::DialogTitled(kSaveTitle);
      if (AnswerSave(temp_ / L"report")) step = 1;
      return false;
    }
    for (HWND d : dialog_driver::ThreadDialogs()) {
      if (d == save_dialog) continue;
      // The replace question: its No button.
      asked = true;
      // If the button can't be pressed, its command is posted to the dialog instead.
      if (!dialog_driver::Press(d, IDNO)) PostMessageW(d, WM_COMMAND, IDNO, 0);
      step = 2;
      return false;
    }
    if (step == 2) return dialog_driver::Press(save_dialog, IDCANCEL);
    return false;
  });
  // With true the mail just generated is saved as it is.
  page_.SaveReportAs(true);
  EXPECT_TRUE(driver.done());
  EXPECT_TRUE(asked);
  EXPECT_EQ(ReadAll(old_mail), std::vector<uint8_t>({'o', 'l', 'd'}));

  // "report.txt" is saved as "report.txt.eml".
  ModalDriver txt([&] { return AnswerSave(temp_ / L"report.txt"); });
  page_.SaveReportAs(true);
  EXPECT_TRUE(txt.done());
  // The ending is added to the typed name, not put in place of ".txt", and no file is left under
  // the bare name.
  EXPECT_FALSE(os::FileExists(temp_ / L"report.txt"));
  EXPECT_EQ(ReadAll(temp_ / L"report.txt.eml"), ReadAll(Mail()));
}

}  // namespace
