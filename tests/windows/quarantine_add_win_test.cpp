// Files put into quarantine by hand on the quarantine page, scanned by the
// program-wide scanner over the scanner's test database (an MD5 record of
// evil.exe): the open-file and folder dialogs of Wine answered by a driver,
// a drop of a synthetic data object on the list, and Ctrl+V of a file list
// that this process put on the clipboard. What came in is read back from the
// quarantine store's file.
#include <windows.h>
// after windows.h
#include <gtest/gtest.h>
#include <commdlg.h>
#include <ole2.h>
#include <shlobj.h>

#include <algorithm>
#include <string>
#include <vector>

// A macro reaches only the headers included after it, so this definition has to stay above the
// project headers.
#define SCTEST_FIXTURE_DIR "windows"
#include "actions/quarantines.h"
#include "actions/threat_action.h"
#include "controls/folder_browser_step.h"
#include "controls/modal_dialog_driver.h"
#include "detection/database_load.h"
#include "detection/own_files.h"
#include "foundation/program_folders.h"
#include "history_page_fixture.h"
#include "list_pages_fixture.h"
#include "page_frame.h"
#include "scanner/road_test_util.h"
#include "startup/general_settings.h"
#include "startup/program_entry.h"
#include "startup/scan_settings_store.h"
#include "support/call_log.h"
#include "support/gui_support.h"
#include "windows/helpers/drag_data.h"
#include "windows/main/main_window_services.h"
#include "windows/quarantine/quarantine_page.h"

namespace {

using namespace quarantine_page;
using dialog_driver::ModalDriver;

constexpr wchar_t kEvilThreat[] = L"Test.MD5.Evil";

// The tests compare this text with the shown messages character by character, so the path must be
// spelled exactly as the page received it.
std::wstring Question(const std::wstring& path) {
  return L"文件" + path + L"不是威胁，您仍然要隔离它吗？";
}

// The open-file dialog: first into the folder (its path typed and
// confirmed), then the names typed and confirmed.
bool AnswerFiles(const std::wstring& folder, const std::wstring& names) {
  // One call does one step and returns true only after the names were confirmed. While no dialog
  // is up it returns false, and it also returns false after typing the folder, so the names need a
  // later call.
  auto dialogs = dialog_driver::ThreadDialogs();
  if (dialogs.empty()) return false;
  HWND dialog = dialogs[0];
  dialog_driver::MoveAside(dialog);
  HWND field = GetDlgItem(dialog, 0x47C);  // cmb13
  if (!field) field = GetDlgItem(dialog, 0x480);  // edt1
  if (!field) return false;
  wchar_t now[MAX_PATH] = {};
  // If the dialog gives no folder, the zeroed buffer stays empty. That differs from the wanted
  // folder, so the folder is typed first.
  SendMessageW(dialog, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(now));
  std::wstring here = now;
  // A drive root comes back as "C:\" but a deeper folder as "C:\x". Adding the missing backslash
  // makes both comparable with the folder argument, which must itself end in one.
  if (!here.empty() && here.back() != L'\\') here += L'\\';
  const bool there = _wcsicmp(here.c_str(), folder.c_str()) == 0;
  SetWindowTextW(field, there ? names.c_str() : folder.c_str());
  dialog_driver::Press(dialog, IDOK);
  return there;
}

// Puts the paths on the clipboard as a file list (CF_HDROP, wide names).
bool ClipboardFiles(const std::vector<std::wstring>& files) {
  std::wstring names;
  // Each name keeps its own terminator and one more ends the list. The names "a" and "b" give a,
  // 0, b, 0, 0: five wide characters or 10 bytes, which with the 20-byte header makes a block of
  // 30 bytes.
  for (const std::wstring& f : files) names += f + L'\0';
  names += L'\0';
  const size_t bytes = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
  // The clipboard requires a movable block. Zero filling leaves the header's drop point and its
  // non-client flag at 0, so just the offset and the wide flag need setting.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  auto* drop = static_cast<DROPFILES*>(GlobalLock(block));
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = TRUE;
  memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), names.data(), names.size() * sizeof(wchar_t));
  GlobalUnlock(block);
  if (!OpenClipboard(nullptr)) return false;
  EmptyClipboard();
  // Once this succeeds the system owns the block, so it must not be freed or written to here.
  const bool set = SetClipboardData(CF_HDROP, block) != nullptr;
  CloseClipboard();
  return set;
}

bool ClipboardText(const std::wstring& text) {
  // The extra character is the terminating zero, by which readers of CF_UNICODETEXT find the end
  // of the text.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(block);
  if (!OpenClipboard(nullptr)) return false;
  EmptyClipboard();
  const bool set = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
  CloseClipboard();
  return set;
}

// Runs the real quarantine page inside a frame window, with the program-wide scanner and a store
// of its own. A test copies fixture files, brings them in by one of the page's routes, then checks
// the questions shown, the stored records, the files on disk and the list rows.
class QuarantineAddTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // OLE drag and drop needs this on the window's thread before a drop target is registered. The
    // matching OleUninitialize comes last in TearDown, after the page is gone.
    OleInitialize(nullptr);
    // The database has to lie in the data folder before it is loaded, and the load is asserted
    // before the scanner is created, because without signatures evil.exe could not be told from a
    // clean file.
    sctest::CopyDatabase(DataFolder());
    basCoreEngine::LoadThreatDBs(false, false);
    ASSERT_TRUE(basCoreEngine::IsThreatDBLoaded());
    basDefender::CreateProgramScanner();
    basQuarantines::ResetQuarantines();
    basCoreEngine::SetHeadlessQuestions(true);
    basDefender::SystemScanSettings().FailedAction = 0;
    basDefender::SystemScanSettings().CleanRelated = 0;
    basDefender::Settings().SystemLogMax = 0;
    MainForm().SetHWnd(frame_.hwnd());
    frame_.AddPage(L"frmQuarantine", page_);
    ASSERT_TRUE(frame_.ShowPage(L"frmQuarantine"));
    ShowWindow(frame_.hwnd(), SW_SHOW);
    testing_support::PumpUntilIdle();
  }
  void TearDown() override {
    // The page goes first, while the main window handle and the scanner it worked with are still
    // in place. The process-wide settings are put back after that.
    page_.Unload();
    MainForm().SetHWnd(nullptr);
    basDefender::ReleaseProgramScanner();
    basCoreEngine::SetHeadlessQuestions(false);
    basDefender::SystemScanSettings() = old_system_;
    basDefender::Settings() = old_general_;
    basQuarantines::ResetQuarantines();
    testing_support::PumpUntilIdle();
    OleUninitialize();
  }
  // A copy of a scanner fixture file in a folder of the test.
  std::wstring Copy(const std::wstring& fixture, const std::wstring& name,
                    const std::wstring& folder = L"") {
    const std::wstring where = folder.empty() ? engine_.path() : folder;
    const std::wstring path = where + name;
    sctest::CopyFile(sctest::FixtureFile(L"scanner_files\\" + fixture), path);
    return path;
  }
  // The store's records as its file holds them, by former path.
  const QuarantineRecord* Stored(const std::wstring& path) {
    // Reloading makes the check see what was saved, not what is merely in memory. The returned
    // pointer leads into the list that the next load refills, so copy whatever is needed later
    // before calling this or StoredCount again.
    basQuarantines::LoadQuarantines();
    for (const QuarantineRecord& r : basQuarantines::Quarantines().Items)
      if (_wcsicmp(r.SourcePath.c_str(), path.c_str()) == 0) return &r;
    return nullptr;
  }
  int32_t StoredCount() {
    basQuarantines::LoadQuarantines();
    return basQuarantines::Quarantines().Count();
  }
  controls::ucListView& List() { return *page_.List(); }

  // These copies are taken while the fixture is constructed, before SetUp changes the settings, so
  // TearDown can restore the former values.
  ScanSettingsRecord old_system_ = basDefender::SystemScanSettings();
  GeneralSettings old_general_ = basDefender::Settings();
  history_fixture::Store store_;
  sctest::EngineFolder engine_;
  list_pages::Messages messages_;
  // Members are destroyed in reverse order, so the page goes before the frame that hosts it, and
  // the frame before the folders and the store.
  PageFrame frame_{L"Korvanta windows - quarantine add", 900, 420};
  frmQuarantine page_;
};

TEST_F(QuarantineAddTest, TheFileDialogAsksForACleanFileOnlyAndNoLeavesIt) {
  const std::wstring clean = Copy(L"clean.exe", L"clean.exe");
  const std::wstring evil = Copy(L"evil.exe", L"evil.exe");
  messages_.answer = IDNO;
  {
    // The quotes let a single field carry several names, which the dialog resolves against the
    // folder entered in the step before.
    ModalDriver driver([&] { return AnswerFiles(engine_.path(), L"\"clean.exe\" \"evil.exe\""); });
    list_pages::Press(*page_.Toolbar(), frmQuarantine::kAdd);
    ASSERT_TRUE(driver.done());
  }
  EXPECT_EQ(messages_.shown, std::vector<std::wstring>{Question(clean)});
  EXPECT_TRUE(os::FileExists(clean)) << "No leaves the clean file where it is";
  EXPECT_EQ(Stored(clean), nullptr);
  const QuarantineRecord* found = Stored(evil);
  ASSERT_NE(found, nullptr) << "the file with a signature goes without a question";
  EXPECT_EQ(found->ThreatName, kEvilThreat);
  EXPECT_GE(found->ThreatIndex, 0);
  EXPECT_FALSE(os::FileExists(evil));
  EXPECT_EQ(List().Count(), 1) << "the list was reloaded";
  EXPECT_EQ(List().SubItemText(0, kColThreat), kEvilThreat);

  // Yes takes the clean file: a new record of state 6 under a new id.
  messages_.shown.clear();
  messages_.answer = IDYES;
  // Copied as a string now, because the next addition and reload can invalidate the record that
  // found points to.
  const std::wstring evil_id = found->guid;
  {
    ModalDriver driver([&] { return AnswerFiles(engine_.path(), L"\"clean.exe\""); });
    // The first round used the toolbar button; this one enters through the popup menu's command,
    // which has to lead to the same dialog and question.
    page_.MenuCommand(frmQuarantine::mnuPopupSelectFiles);
    ASSERT_TRUE(driver.done());
  }
  EXPECT_EQ(messages_.shown, std::vector<std::wstring>{Question(clean)});
  const QuarantineRecord* taken = Stored(clean);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->QuarantineKind, 6);
  // The clean file matched no signature, so its record carries -1 where the evil file's index was
  // 0 or more.
  EXPECT_EQ(taken->ThreatIndex, -1);
  EXPECT_FALSE(taken->guid.empty());
  EXPECT_NE(taken->guid, evil_id);
  EXPECT_TRUE(os::FileExists(taken->QuarantineFile));
  EXPECT_FALSE(os::FileExists(clean));
  EXPECT_EQ(List().Count(), 2);
}

TEST_F(QuarantineAddTest, AFolderOfThreeFilesOneCleanAsksOnce) {
  const std::wstring folder = engine_.path() + L"可疑文件夹\\";
  // The subfolder must exist before the third file is copied into it. That file is stored only if
  // the page also searches below the chosen folder.
  os::MakeFolders(folder + L"下层\\");
  const std::vector<std::wstring> files = {Copy(L"evil.exe", L"一.exe", folder),
                                           Copy(L"clean.exe", L"二.exe", folder),
                                           Copy(L"evil.exe", L"三.exe", folder + L"下层\\")};
  {
    ModalDriver driver([&] {
      // The browser is given the path without its closing backslash, while the copies above need
      // it because names are simply appended.
      return dialog_driver::AnswerFolderBrowser(folder.substr(0, folder.size() - 1), L"可疑文件夹");
    });
    page_.MenuCommand(frmQuarantine::mnuPopupSelectFolder);
    ASSERT_TRUE(driver.done());
  }
  // No answer is set in this test, so storing all three files relies on the message fixture's
  // default accepting the clean one.
  EXPECT_EQ(messages_.shown, std::vector<std::wstring>{Question(files[1])});
  for (const std::wstring& f : files) {
    EXPECT_NE(Stored(f), nullptr) << text::ToUtf8(f);
    EXPECT_FALSE(os::FileExists(f)) << text::ToUtf8(f);
  }
  EXPECT_EQ(List().Count(), 3);
}

TEST_F(QuarantineAddTest, DroppedAndPastedFilesComeInAndAClipboardWithoutFilesChangesNothing) {
  const std::wstring a = Copy(L"evil.exe", L"a.exe"), b = Copy(L"evil.exe", L"b.exe");
  basHelper::cDragData* data = basHelper::cDragData::Create();
  data->SetFiles({a, b});
  IDropTarget* target = List().DropTarget();
  ASSERT_NE(target, nullptr);
  RECT rc;
  GetWindowRect(List().hwnd(), &rc);
  // Drop targets take screen coordinates, which GetWindowRect supplies; 40 pixels in from the
  // corner lies within the list.
  POINTL at{rc.left + 40, rc.top + 40};
  DWORD effect = DROPEFFECT_COPY;
  target->DragEnter(data, MK_LBUTTON, at, &effect);
  // The effect is both input and output. DragEnter may have overwritten it, so the offer of a copy
  // is set again before the drop.
  effect = DROPEFFECT_COPY;
  target->Drop(data, MK_LBUTTON, at, &effect);
  data->Release();
  // Reporting no effect tells the drag source that nothing was moved, so it has no reason to
  // delete the originals itself.
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
  EXPECT_NE(Stored(a), nullptr);
  EXPECT_NE(Stored(b), nullptr);
  EXPECT_EQ(List().Count(), 2);

  const std::wstring c = Copy(L"evil.exe", L"c.exe"), d = Copy(L"clean.exe", L"d.exe");
  ASSERT_TRUE(ClipboardFiles({c, d}));
  auto key = [&](const wchar_t* letter, const std::function<bool()>& done) {
    return list_pages::CtrlKey(frame_.hwnd(), List().ListHwnd(), letter, done,
                               [&](const std::function<bool()>& f) { return frame_.PumpUntil(f); });
  };
  // Two rows came from the drop and two come from the paste, so the wait ends at four.
  ASSERT_TRUE(key(L"v", [&] { return List().Count() == 4; }));
  // Both dropped files had a signature and raised no question, so the one message so far belongs
  // to the clean d.exe.
  EXPECT_EQ(messages_.shown, std::vector<std::wstring>{Question(d)});
  EXPECT_NE(Stored(c), nullptr);
  EXPECT_NE(Stored(d), nullptr);

  // Text on the clipboard: no file, no reload (a reload would rewrite the cell).
  List().SetSubItemText(0, kColResult, L"标记");
  ASSERT_TRUE(ClipboardText(L"C:\\windows\\win.ini"));
  // The page hands every key to the main window first, which keeps it.
  testing_support::MainCalls().clear();
  // A paste that does nothing leaves no visible result to wait for, so the wait ends at the
  // recorded key call instead; 86 is the key code of V. Clearing the log first keeps the earlier
  // paste's call from ending it at once.
  ASSERT_TRUE(key(L"v", [] {
    const auto& calls = testing_support::MainCalls();
    return std::find(calls.begin(), calls.end(), L"HandleMainKeys 86 2") != calls.end();
  }));
  EXPECT_EQ(List().SubItemText(0, kColResult), L"标记");
  EXPECT_EQ(StoredCount(), 4);
  EXPECT_EQ(messages_.shown.size(), 1u);
}

TEST_F(QuarantineAddTest, TheProgramsOwnFilesAreKnownByTheirBytesNotTheirComments) {
  const std::wstring fixture = testing_support::FixtureDir("windows") + L"report_threat\\maker_comment.dll";
  const std::wstring claims = engine_.path() + L"claims_maker.dll";
  sctest::CopyFile(fixture, claims);
  // The program folder as taken at start: a copy of the file lies in it.
  const std::wstring folder = engine_.path() + L"program";
  CreateDirectoryW(folder.c_str(), nullptr);
  sctest::CopyFile(fixture, folder + L"\\maker.dll");
  messages_.answer = IDNO;
  EXPECT_FALSE(page_.AddFileToQuarantine(claims));
  // The same file is offered twice under the same answer, No. Before this call it gets the
  // ordinary question; after it, its bytes match maker.dll in the recorded folder and the message
  // names the product instead. The different file names show that the match does not depend on the
  // name.
  basOwnFiles::RecordOwnFiles(L"", {{folder, L"*.*"}});
  EXPECT_FALSE(page_.AddFileToQuarantine(claims));
  // The record of own files is shared by the process, so it is emptied again before later tests
  // run.
  basOwnFiles::RecordOwnFiles(L"", {});
  EXPECT_EQ(messages_.shown,
            (std::vector<std::wstring>{Question(claims),
                                       L"文件 " + claims + L" 不是威胁，而是 Fixture Product Report fixture"}))
      << "the maker's address in a file's comments proves nothing; the bytes of our own files do";
  EXPECT_EQ(StoredCount(), 0);
  EXPECT_TRUE(os::FileExists(claims));
}

}  // namespace
