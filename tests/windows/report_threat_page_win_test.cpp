// The threat report page hosted in the page frame: AddFile over real files
// (case-blind duplicates, media kinds left out, pictures kept, the maker's
// file refused only inside the program folder, a held file released for its
// scan and held again), removal of ticked rows, the system report appended to
// the body, and the trusted-file test over windres-made version resources.
#include <windows.h>

#include <gtest/gtest.h>
#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>
#include <wincrypt.h>

#include <sstream>
#include <string>
#include <vector>

// A macro reaches just the headers included after it, so this line has to stay above them.
#define SCTEST_FIXTURE_DIR "windows"
#include "actions/force_delete.h"
#include "detection/file_type.h"
#include "detection/own_files.h"
#include "detection/threat_names.h"
#include "detection/user_threat_list.h"
#include "foundation/error_log.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "list_pages_fixture.h"
#include "page_frame.h"
#include "scanner/road_test_util.h"
#include "scanner/road/threat_scanner.h"
#include "startup/app_init.h"
#include "startup/program_entry.h"
#include "support/gui_support.h"
#include "support/test_support.h"
#include "windows/helpers/drag_data.h"
#include "windows/main/main_window_services.h"
#include "windows/report_threat/report_threat_page.h"

namespace {

// The parts are joined with no separator between them, so FixtureDir has to end in a backslash.
std::wstring ReportFixture(const std::wstring& name) {
  return testing_support::FixtureDir("windows") + L"report_threat\\" + name;
}

// Hosts a real page in a real frame window for each test, with message boxes collected in
// messages_ and files copied to a temporary folder instead of being used in place.
class ReportThreatPageTest : public ::testing::Test {
 protected:
  // The file type signatures are built when no earlier test has done so, because the scan's kind
  // texts and the media filter work from a file's type. The main form borrows the frame's window
  // for the length of the test.
  void SetUp() override {
    if (!basCoreEngine::AreFileTypesLoaded()) basCoreEngine::BuildDefaultFileTypeSignatures();
    MainForm().SetHWnd(frame_.hwnd());
    frame_.AddPage(L"frmReportThreat", page_);
    ASSERT_TRUE(frame_.ShowPage(L"frmReportThreat"));
    ShowWindow(frame_.hwnd(), SW_SHOW);
    testing_support::PumpUntilIdle();
  }
  // The page is unloaded while its frame still exists, and the main form lets go of the window
  // before the frame is destroyed. The last pump handles messages still waiting.
  void TearDown() override {
    page_.Unload();
    MainForm().SetHWnd(nullptr);
    testing_support::PumpUntilIdle();
  }
  controls::ucListView& List() { return *page_.List(); }
  // Column 0 holds the full path, so the result can be compared with the paths given to AddFile,
  // in row order.
  std::vector<std::wstring> Files() {
    std::vector<std::wstring> files;
    for (int32_t row = 0; row < List().Count(); ++row) files.push_back(List().ItemText(row));
    return files;
  }
  // Replaces a file of the same name. A failed copy is recorded but the path is still returned, so
  // the caller's own checks go on.
  std::wstring Copy(const std::wstring& name, const std::wstring& folder) {
    const std::wstring target =
        folder + (folder.empty() || folder.back() != L'\\' ? L"\\" : L"") + name;
    EXPECT_TRUE(CopyFileW(ReportFixture(name).c_str(), target.c_str(), FALSE)) << name;
    return target;
  }

  // Members are destroyed in reverse order: the page goes before its frame, and both before the
  // temporary folder, the messages and the store they were used with.
  list_pages::StoreFolder store_;
  list_pages::Messages messages_;
  testing_support::TempFolder temp_;
  PageFrame frame_{L"Korvanta windows - report threat", 820, 560};
  frmReportThreat page_;
};

// Goes through AddFile's quiet refusals: a left-out kind, a duplicate, a missing path and a folder
// each leave the list as it was, with no message.
TEST_F(ReportThreatPageTest, TheListTakesFilesOnceAndLeavesMediaOut) {
  struct Row {
    const wchar_t* name;
    bool added;
  };
  // The three accepted files become rows 0 to 2 in this order: the gif, the png and the program
  // file. The row numbers further down rest on it.
  for (const Row& r : {Row{L"tone.wav", false}, Row{L"tone.mp3", false}, Row{L"dot.pdf", false},
                       Row{L"dot.gif", true}, Row{L"dot.png", true}, Row{L"no_version.dll", true}}) {
    const std::wstring path = Copy(r.name, temp_.path());
    // Counted anew for each file, so one wrong answer does not make the following rows fail too.
    const int32_t before = List().Count();
    page_.AddFile(path);
    EXPECT_EQ(List().Count(), before + (r.added ? 1 : 0))
            << r.name;
  }
  const std::wstring png = temp_ / L"dot.png";
  std::wstring upper = png;
  // Capitals throughout make the path differ from the listed one in letters alone.
  for (wchar_t& c : upper) c = static_cast<wchar_t>(towupper(c));
  page_.AddFile(upper);
  page_.AddFile(temp_ / L"missing.exe");
  page_.AddFile(temp_.path());
  ASSERT_EQ(List().Count(), 3) << "a duplicate in other letters, a missing path and a folder add nothing";
  EXPECT_EQ(List().ColumnText(0), L"文件 (共3)");
  EXPECT_EQ(List().SubItemText(1, frmReportThreat::kThreat), L"(没有发现)");
  EXPECT_EQ(List().SubItemText(2, frmReportThreat::kKind), L"程序文件");
  WIN32_FILE_ATTRIBUTE_DATA data{};
  // The size is read from the file system, so the check needs no number that would go stale when
  // the fixture changes. The low half is enough for so small a file.
  ASSERT_TRUE(GetFileAttributesExW(png.c_str(), GetFileExInfoStandard, &data));
  EXPECT_NE(List().SubItemText(1, frmReportThreat::kSize).find(std::to_wstring(data.nFileSizeLow)),
            std::wstring::npos)
      << "the size text carries the exact byte count";
  for (int32_t row = 0; row < 3; ++row) {
    EXPECT_TRUE(List().ItemChecked(row)) << "clean files go into the report";
    // State 0 means no database hit, and locked 0 follows from AddFile being called without its
    // second argument.
    EXPECT_EQ(List().SubItemText(row, frmReportThreat::kState), L"0");
    EXPECT_EQ(List().SubItemText(row, frmReportThreat::kLocked), L"0");
  }
  EXPECT_TRUE(messages_.shown.empty());
}

// The list tells what a double click does where the pointer rests on it.
TEST_F(ReportThreatPageTest, TheListTipSaysADoubleClickAnalyses) {
  // The frame's pump is handed over so that window messages go on being handled while the tip is
  // awaited.
  EXPECT_EQ(
      list_pages::TipWhereThePointerRests(
          List().ListHwnd(), [&](const std::function<bool()>& d) { return frame_.PumpUntil(d); }),
      L"双击进行行为分析");
}

// Files dropped from the shell go through AddFile one by one: new files only,
// media left out, a missing one passed over; the source is told that nothing
// moved.
TEST_F(ReportThreatPageTest, DroppedFilesAreAddedOneByOne) {
  // The library is listed before the drop, which makes its upper-case path in the dropped set a
  // duplicate.
  const std::wstring dll = Copy(L"no_version.dll", temp_.path());
  page_.AddFile(dll);
  const std::wstring png = Copy(L"dot.png", temp_.path()), wav = Copy(L"tone.wav", temp_.path());
  std::wstring upper = dll;
  for (wchar_t& c : upper) c = static_cast<wchar_t>(towupper(c));
  basHelper::cDragData* data = basHelper::cDragData::Create();
  // Of these four just the png is new, so the list grows from one row to two.
  data->SetFiles({upper, png, wav, temp_ / L"missing.exe"});
  // The source offers copy and move; Drop must overwrite this with none, or a source could delete
  // its files after a move.
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  POINT at{5, 5};
  // A drop target expects screen coordinates, so the point inside the list is converted first.
  ClientToScreen(List().hwnd(), &at);
  ASSERT_NE(List().DropTarget(), nullptr);
  // Drop is called directly, without a drag entering first, so it has to work from the data object
  // it is given.
  EXPECT_EQ(List().DropTarget()->Drop(data, MK_LBUTTON, POINTL{at.x, at.y}, &effect), S_OK);
  // Gives back the reference that Create handed out, once the drop is over.
  data->Release();
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
  EXPECT_EQ(Files(), (std::vector<std::wstring>{dll, png}));
  EXPECT_TRUE(List().ItemChecked(1));
  EXPECT_EQ(List().ColumnText(0), L"文件 (共2)");
  EXPECT_TRUE(messages_.shown.empty());
}

// No column title shows a picture until the list is sorted by it; then the
// header's arrow comes from the program's header bitmap.
TEST_F(ReportThreatPageTest, TheHeaderShowsAnArrowOnlyOnTheSortedColumn) {
  page_.AddFile(Copy(L"dot.png", temp_.path()));
  page_.AddFile(Copy(L"no_version.dll", temp_.path()));
  HWND header = List().HeaderHwnd();
  ASSERT_NE(header, nullptr);
  // Only the format is asked for; its image bit tells whether the title has a picture from the
  // image list.
  auto shows_picture = [&](int column) {
    HDITEMW item{};
    item.mask = HDI_FORMAT;
    Header_GetItem(header, column, &item);
    return (item.fmt & HDF_IMAGE) != 0;
  };
  for (int c = 0; c < Header_GetItemCount(header); ++c) EXPECT_FALSE(shows_picture(c)) << c;
  // The header's click on a title, as the header tells its list (which reads
  // the column under the pointer).
  RECT title{};
  // The rectangle is in the header's own coordinates, so its middle is turned into a screen point
  // before the pointer is moved there.
  ASSERT_TRUE(Header_GetItemRect(header, frmReportThreat::kThreat, &title));
  POINT at{(title.left + title.right) / 2, (title.top + title.bottom) / 2};
  ClientToScreen(header, &at);
  ASSERT_TRUE(SetCursorPos(at.x, at.y));
  NMHEADERW click{};
  click.hdr.hwndFrom = header;
  click.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(header));
  click.hdr.code = HDN_ITEMCLICKW;
  click.iItem = frmReportThreat::kThreat;
  // A header notifies its parent, which is the list view, so the made-up click is sent there and
  // not to the header.
  SendMessageW(List().ListHwnd(), WM_NOTIFY, click.hdr.idFrom, reinterpret_cast<LPARAM>(&click));
  // The arrow may come after the message returns, hence the wait of up to three seconds.
  EXPECT_TRUE(frame_.PumpUntil([&] { return shows_picture(frmReportThreat::kThreat); }, 3000));
  HIMAGELIST arrows = Header_GetImageList(header);
  ASSERT_NE(arrows, nullptr);
  EXPECT_GE(ImageList_GetImageCount(arrows), 2);
  EXPECT_FALSE(shows_picture(frmReportThreat::kFile));
}

// A shortcut written by the platform's own shell link object.
bool MakeShortcut(const std::wstring& link, const std::wstring& target) {
  // COM must be initialised on the calling thread. Without it the creation fails and the result is
  // false.
  IShellLinkW* shell_link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&shell_link))))
    return false;
  IPersistFile* file = nullptr;
  // Each step runs only if the one before it succeeded, so file is still null when the interface
  // was not obtained, and the release below tests for that.
  bool ok = SUCCEEDED(shell_link->SetPath(target.c_str())) &&
            SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
            SUCCEEDED(file->Save(link.c_str(), TRUE));
  if (file) file->Release();
  shell_link->Release();
  return ok;
}

// The same link is added twice: first while its target exists, then after the target is deleted.
// The list is emptied in between so that the second row can be told from the first.
TEST_F(ReportThreatPageTest, AShortcutAddsItsTargetAndABrokenOneItself) {
  // Needed before MakeShortcut creates its shell link object; balanced at the end of the test.
  CoInitialize(nullptr);
  const std::wstring target = Copy(L"no_version.dll", temp_.path());
  const std::wstring link = temp_ / L"target.lnk";
  ASSERT_TRUE(MakeShortcut(link, target));
  page_.AddFile(link);
  EXPECT_EQ(Files(), std::vector<std::wstring>{target});
  page_.AddFile(target);
  EXPECT_EQ(List().Count(), 1) << "the target is listed already";
  DeleteFileW(target.c_str());
  // Removal refuses to work without a current row. The row is ticked already, since AddFile ticks
  // clean files.
  List().SetCurrentItem(0);
  page_.RemoveCheckedFiles();
  page_.AddFile(link);
  EXPECT_EQ(Files(), std::vector<std::wstring>{link}) << "a shortcut that does not resolve goes on as itself";
  CoUninitialize();
}

// One path is added twice. First no own files are recorded and it is listed; then a file with
// equal bytes is on record and it is refused, though it lies outside the program folder.
TEST_F(ReportThreatPageTest, TheProgramsOwnFilesAreKnownByTheirBytesNotTheirComments) {
  const std::wstring claims = Copy(L"maker_comment.dll", temp_.path());
  page_.AddFile(claims);
  EXPECT_EQ(Files(), std::vector<std::wstring>{claims})
      << "the maker's address in a file's comments proves nothing";
  // Takes the row out again, or the second AddFile would stop at the duplicate and never reach the
  // refusal.
  List().SetCurrentItem(0);
  page_.RemoveCheckedFiles();
  // The program folder as taken at start holds a file with the same bytes.
  const std::wstring program = temp_ / L"program";
  CreateDirectoryW(program.c_str(), nullptr);
  Copy(L"maker_comment.dll", program);
  basOwnFiles::RecordOwnFiles(L"", {{program, L"*.*"}});
  page_.AddFile(claims);
  // Clears the record at once, because it is shared state and later tests would have their files
  // refused.
  basOwnFiles::RecordOwnFiles(L"", {});
  EXPECT_EQ(List().Count(), 0);
  ASSERT_EQ(messages_.shown.size(), 1u);
  // The message names the path that was added, not the copy in the program folder.
  EXPECT_EQ(messages_.shown[0], L"文件" + claims + L" 不是威胁，而是 Fixture Product Report fixture");
}

// The second argument tells AddFile that the caller holds the file. On each way out, a new row, a
// duplicate or a refusal, the file must be held again.
TEST_F(ReportThreatPageTest, AHeldFileIsReleasedForItsScanAndHeldAgain) {
  std::wstring path = Copy(L"no_version.dll", temp_.path());
  ASSERT_TRUE(ProgramFileLock().LockFilePathEx(path));
  page_.AddFile(path, true);
  ASSERT_EQ(List().Count(), 1);
  EXPECT_EQ(List().SubItemText(0, frmReportThreat::kKind), L"程序文件")
      << "the scan read the file, so the lock was released";
  EXPECT_EQ(List().SubItemText(0, frmReportThreat::kLocked), L"1");
  EXPECT_TRUE(ProgramFileLock().IsLocked(path));
  // Opening for reading with read sharing would succeed on a file nobody holds, so the failure
  // proves the lock is real and not just noted.
  HANDLE other = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                             nullptr);
  EXPECT_EQ(other, INVALID_HANDLE_VALUE) << "held again: nobody else opens it";
  if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
  // Ways out before the row: a duplicate, and one of the program's own files refused.
  const std::wstring program = temp_ / L"program";
  CreateDirectoryW(program.c_str(), nullptr);
  const std::wstring own = Copy(L"maker_comment.dll", program);
  basOwnFiles::RecordOwnFiles(L"", {{program, L"*.*"}});
  ASSERT_TRUE(ProgramFileLock().LockFilePathEx(own));
  // The first path is listed already and the second is one of the recorded own files, so neither
  // reaches the point where a row is made.
  for (const std::wstring& held : {path, own}) {
    page_.AddFile(held, true);
    EXPECT_TRUE(ProgramFileLock().IsLocked(held)) << held;
    other = CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(other, INVALID_HANDLE_VALUE) << held;
    if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
    // AddFile leaves the file held, so the test itself has to release it.
    ProgramFileLock().UnlockFilePath(held);
  }
  basOwnFiles::RecordOwnFiles(L"", {});
  EXPECT_EQ(List().Count(), 1);
}

// On an empty list there is no current row, so the call shows a message and removes nothing.
TEST_F(ReportThreatPageTest, RemovingNeedsACurrentRowAndTakesTheTickedOnes) {
  page_.RemoveCheckedFiles();
  ASSERT_EQ(messages_.shown, std::vector<std::wstring>{L"请选择要移除的文件"});
  const std::wstring gif = Copy(L"dot.gif", temp_.path());
  const std::wstring png = Copy(L"dot.png", temp_.path());
  page_.AddFile(gif);
  page_.AddFile(png);
  // Row 0 loses its tick and stays; row 1 is ticked and current, and goes.
  List().SetItemChecked(0, false);
  List().SetCurrentItem(1);
  page_.RemoveCheckedFiles();
  EXPECT_EQ(Files(), std::vector<std::wstring>{gif});
  EXPECT_EQ(List().ColumnText(0), L"文件 (共1)");
}

TEST_F(ReportThreatPageTest, ASecondSystemReportIsAppendedBelowTheFirst) {
  // The body holds the template as soon as the page is shown, so the report has something to be
  // appended to.
  const std::wstring start = page_.Body()->Text();
  EXPECT_NE(start.find(L"您好，我在使用澄岚工坊-卫犀(Korvanta) "), std::wstring::npos);
  page_.BuildSystemReport();
  const std::wstring once = page_.Body()->Text();
  ASSERT_GT(once.size(), start.size());
  EXPECT_NE(once.find(L"可疑文件列表："), std::wstring::npos);
  EXPECT_NE(once.find(L"服务驱动："), std::wstring::npos);
  EXPECT_NE(once.find(L"自动启动列表："), std::wstring::npos);
  EXPECT_EQ(page_.StatusText(), L"上报威胁  报告生成完毕，请点“上报威胁”按钮");
  page_.BuildSystemReport();
  const std::wstring twice = page_.Body()->Text();
  // The story's closing mark aside, the first report stays as it was.
  EXPECT_EQ(twice.substr(0, once.size() - 1), once.substr(0, once.size() - 1));
  // The search starts where the first report ended, so its heading cannot be mistaken for the
  // second one.
  EXPECT_NE(twice.find(L"可疑文件列表：", once.size() - 1), std::wstring::npos);
}

// The company comes back through the last argument even when the file is refused, as the second
// row shows; without version data, or without a file, it is empty.
TEST(TrustedFile, CompaniesAreTrustedOnlyByTheirWholeName) {
  struct Row {
    const wchar_t* name;
    bool trusted;
    const wchar_t* company;
  };
  for (const Row& r : {Row{L"company_lower.dll", true, L"microsoft corporation"},
                       Row{L"company_more.dll", false, L"Microsoft Corporation Tools Team"},
                       Row{L"no_version.dll", false, L""},
                       Row{L"missing.dll", false, L""}}) {
    // A fresh string for each row, so a name left from the row before cannot pass for a result.
    std::wstring company;
    EXPECT_EQ(basHelper::IsTrustedFile(ReportFixture(r.name), false, company), r.trusted) << r.name;
    EXPECT_EQ(company, r.company) << r.name;
  }
  std::wstring company;
  // The running program's own file is trusted.
  EXPECT_TRUE(basHelper::IsTrustedFile(basHelper::GetOwnExePath(), false, company));
  company.clear();
  EXPECT_FALSE(basHelper::IsTrustedFile(ReportFixture(L"company_more.dll"), true, company))
      << "an unsigned file gets no trust from the signature test";
}


// A body already at its limit takes no report: the report fails as a whole
// (logged), the body stays as it was and the title strip keeps the last
// progress text.
TEST_F(ReportThreatPageTest, AReportThatCannotBeAppendedLeavesTheBodyAsItWas) {
  // Lines of a hundred characters, as a long description would come.
  std::wstring lines;
  while (lines.size() + 100 <= 1048576) lines += std::wstring(99, L'x') + L"\r";
  // The loop stops at 10485 lines of 100 characters, 1048500 in all; these last 76 bring the text
  // to exactly 1048576.
  lines.append(1048576 - lines.size(), L'x');
  page_.Body()->SetText(lines);
  ASSERT_EQ(page_.Body()->TextLength(), 1048576);
  // Read back from the box, so the comparison below does not depend on how the box stores line
  // ends.
  const std::wstring full = page_.Body()->Text();
  page_.BuildSystemReport();
  EXPECT_EQ(page_.Body()->Text(), full);
  EXPECT_EQ(page_.StatusText(), L"上报威胁  正在分析自动启动对象...");
  // The log is searched as plain bytes, which is enough for a mark made of ASCII characters.
  const std::vector<uint8_t> log = testing_support::ReadAll(basCoreEngine::ErrorLogPath());
  EXPECT_NE(std::string(log.begin(), log.end()).find("(Report.Gen)"), std::string::npos);
}

// The platform's own MD5 of a file, lower-case hexadecimal.
std::wstring PlatformMd5(const std::wstring& path) {
  // Works out the digest apart from the program's own code, so a mistake there cannot hide in the
  // expected value. If a call fails the result is an empty string.
  const std::vector<uint8_t> bytes = testing_support::ReadAll(path);
  HCRYPTPROV provider = 0;
  HCRYPTHASH hash = 0;
  std::wstring hex;
  if (CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT) &&
      CryptCreateHash(provider, CALG_MD5, 0, 0, &hash) &&
      CryptHashData(hash, bytes.data(), static_cast<DWORD>(bytes.size()), 0)) {
    BYTE digest[16];
    DWORD size = sizeof(digest);
    if (CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0))
      for (DWORD i = 0; i < size; ++i) {
        // Two digits and the closing zero; the byte 10 becomes 0a, so a full digest has 32
        // characters.
        wchar_t two[3];
        swprintf(two, 3, L"%02x", digest[i]);
        hex += two;
      }
  }
  // The hash belongs to the provider, so it is destroyed first. Either may still be zero after a
  // failure.
  if (hash) CryptDestroyHash(hash);
  if (provider) CryptReleaseContext(provider, 0);
  return hex;
}

// Cuts out the text between two headings and splits it into lines without the empty ones. With A
// and B as headings, "A\rx\r\ry\rB" gives x and y. A missing heading gives no lines, and the
// second heading must stand after the first.
std::vector<std::wstring> Lines(const std::wstring& text, const std::wstring& from,
                                const std::wstring& to) {
  std::vector<std::wstring> lines;
  // Both searches find the first occurrence, so in a body with two reports the first one is read.
  const size_t start = text.find(from), end = text.find(to);
  if (start == std::wstring::npos || end == std::wstring::npos) return lines;
  std::wstringstream in(text.substr(start + from.size(), end - start - from.size()));
  std::wstring line;
  // The box gives its text back with a bare carriage return at each line end, hence that
  // separator.
  while (std::getline(in, line, L'\r'))
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// The same page with the test threat database loaded.
class ReportThreatDatabaseTest : public ReportThreatPageTest {
 protected:
  // The database is copied and loaded before the page is shown, so each scan the page starts can
  // find its entries.
  void SetUp() override {
    sctest::CopyDatabase(DataFolder());
    basCoreEngine::LoadThreatDBs(false, false);
    ReportThreatPageTest::SetUp();
  }
  // The page goes first, while the engine it scans with is still set up.
  void TearDown() override {
    ReportThreatPageTest::TearDown();
    sctest::ResetEngineState();
  }
  std::wstring Evil() { return testing_support::FixtureDir("windows") + L"scanner_files\\evil.exe"; }
};

// A file on the user's threat list is a hit without a database index: its
// row stays ticked for the report, unmarked, its text the category and risk.
TEST_F(ReportThreatDatabaseTest, AUserListHitIsTickedWithItsCategoryAndRisk) {
  const std::wstring path = Copy(L"no_version.dll", temp_.path());
  ASSERT_TRUE(basUserThreatDB::AddOrUpdateUserThreat(path, 2));
  // The program's scan options take the user list in.
  cThreatScanner* scanner = basDefender::ProgramScanner();
  // The program's scanner may not exist yet; it is created here so that the option can be set
  // before AddFile scans.
  if (!scanner) scanner = &basDefender::CreateProgramScanner();
  // The option belongs to the shared scanner, so its old value is kept and put back after the
  // scan.
  const bool kept = scanner->IncludeThreatUserDB();
  scanner->SetIncludeThreatUserDB(true);
  page_.AddFile(path);
  scanner->SetIncludeThreatUserDB(kept);
  // The entry is removed and the list saved before the first check, so a failing one leaves
  // nothing behind for later tests.
  basUserThreatDB::RemoveUserThreat(path);
  basUserThreatDB::SaveUserThreatDB();
  ASSERT_EQ(List().Count(), 1);
  const std::wstring threat = List().SubItemText(0, frmReportThreat::kThreat);
  // The text has the form ThreatText builds for a negative index: category, risk, name. A position
  // above 0 shows that something stands before the risk.
  const size_t risk = threat.find(L"，风险：");
  ASSERT_NE(risk, std::wstring::npos) << threat;
  EXPECT_GT(risk, 0u) << "the category comes first";
  EXPECT_NE(threat.find(L"，UserDefined."), std::wstring::npos) << threat;
  EXPECT_TRUE(List().ItemChecked(0));
  // The mark is kept for database hits, so this row differs from the one in the next test although
  // both are threats.
  EXPECT_EQ(List().SubItemText(0, frmReportThreat::kState), L"0");
}

TEST_F(ReportThreatDatabaseTest, ADatabaseHitIsUntickedAndMarked) {
  // Ends the test here if the database did not load, since the hit expected below depends on it.
  ASSERT_TRUE(basCoreEngine::IsThreatDBLoaded());
  const std::wstring evil = temp_ / L"evil.exe";
  ASSERT_TRUE(CopyFileW(Evil().c_str(), evil.c_str(), FALSE));
  page_.AddFile(evil);
  ASSERT_EQ(List().Count(), 1);
  // A known threat need not be sent in, so its row starts without a tick, the opposite of a clean
  // file.
  EXPECT_FALSE(List().ItemChecked(0));
  EXPECT_EQ(List().SubItemText(0, frmReportThreat::kState), L"1");
  EXPECT_NE(List().SubItemText(0, frmReportThreat::kThreat), L"(没有发现)");
  // Drawn white on blue: the threat cell's pixels, the row not selected.
  ListView_SetItemState(List().ListHwnd(), -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  RECT cell{};
  ASSERT_TRUE(ListView_GetSubItemRect(List().ListHwnd(), 0, frmReportThreat::kThreat, LVIR_BOUNDS, &cell));
  const testing_support::Dib dib = testing_support::CaptureClient(List().ListHwnd());
  int blue = 0, white = 0, all = 0;
  // The margins keep the cell's edges out of the count, and the bitmap's size bounds the loop if
  // the cell reaches past the visible part.
  for (int y = cell.top + 1; y < cell.bottom - 1 && y < dib.height; ++y)
    for (int x = cell.left + 2; x < cell.right - 2 && x < dib.width; ++x, ++all) {
      // A comparison counts as 0 or 1, so each sum is the number of pixels of exactly that colour.
      blue += dib.At(x, y) == testing_support::DibColour(RGB(0, 0, 250));
      white += dib.At(x, y) == testing_support::DibColour(RGB(255, 255, 255));
    }
  // Letters cover the smaller part of the cell, so over half must be pure background. Smoothed
  // letter edges are neither colour, so a single white pixel is enough for the text.
  EXPECT_GT(blue, all / 2) << "the cell's background";
  EXPECT_GT(white, 0) << "the cell's text";
}

// A fixed drive's autorun file names a program: the file section lists it
// with its digest.
TEST_F(ReportThreatPageTest, TheSystemReportListsADrivesAutorunTarget) {
  const std::wstring root = L"C:\\";
  // The report looks at fixed drives, so on another kind of drive this test would say nothing. It
  // also needs the right to write to the root.
  ASSERT_EQ(GetDriveTypeW(root.c_str()), static_cast<UINT>(DRIVE_FIXED));
  const std::wstring target = root + L"korvanta_autorun_target.dll", inf = root + L"autorun.inf";
  ASSERT_TRUE(CopyFileW(ReportFixture(L"no_version.dll").c_str(), target.c_str(), FALSE));
  // The name has no folder and carries a switch, so the report must cut off the switch and look
  // for the file in the drive's root.
  const char text[] = "[AutoRun]\r\nopen=korvanta_autorun_target.dll /s\r\n";
  // One byte less than the array, to leave out its closing zero.
  testing_support::WriteAll(inf, std::vector<uint8_t>(text, text + sizeof(text) - 1));
  page_.BuildSystemReport();
  // Both files are deleted as soon as the report is built, before a check can end the test and
  // leave an autorun file in the root.
  DeleteFileW(inf.c_str());
  DeleteFileW(target.c_str());
  const std::wstring body = page_.Body()->Text();
  const std::vector<std::wstring> files = Lines(body, L"索引 MD5 大小 公司 版权 文件", L"服务驱动：");
  ASSERT_FALSE(files.empty());
  // The digest and size come from the fixture, whose bytes equal those of the deleted copy. It has
  // no version data, hence N/A twice.
  EXPECT_EQ(files[0], L"1 " + PlatformMd5(ReportFixture(L"no_version.dll")) + L" " +
                          std::to_wstring(testing_support::ReadAll(ReportFixture(L"no_version.dll")).size()) +
                          L" [N/A] [N/A] " + target)
      << "the autorun targets come first";
}

TEST_F(ReportThreatDatabaseTest, TheSystemReportListsWhatItShouldWithTheRightDigests) {
  // A known threat and an unknown program in the system folder.
  if (SystemPaths().SystemFolder.empty()) basHelper2::InitSystemPaths();
  ASSERT_FALSE(SystemPaths().SystemFolder.empty());
  // File names are appended directly, so the folder must end in a backslash.
  const std::wstring system = SystemPaths().SystemFolder;
  const std::wstring evil = system + L"korvanta_rt_evil.exe", clean = system + L"korvanta_rt_clean.dll";
  ASSERT_TRUE(CopyFileW(Evil().c_str(), evil.c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(ReportFixture(L"no_version.dll").c_str(), clean.c_str(), FALSE));
  page_.BuildSystemReport();
  // The copies leave the system folder before the checks, which can end the test early.
  DeleteFileW(evil.c_str());
  DeleteFileW(clean.c_str());
  const std::wstring body = page_.Body()->Text();
  const std::vector<std::wstring> files = Lines(body, L"索引 MD5 大小 公司 版权 文件", L"服务驱动：");
  // Other programs of the system folder may be listed too, so the line is searched for instead of
  // expected at a fixed place.
  bool listed = false;
  for (const std::wstring& line : files) {
    // Lowered first, so the test does not depend on the letters in which the path is written.
    EXPECT_EQ(text::Lower(line).find(L"korvanta_rt_evil"), std::wstring::npos) << "a known threat is skipped";
    if (text::Lower(line).find(L"korvanta_rt_clean.dll") != std::wstring::npos) {
      listed = true;
      // The blanks on both sides make the digest match as a whole field.
      EXPECT_NE(line.find(L" " + PlatformMd5(ReportFixture(L"no_version.dll")) + L" "), std::wstring::npos);
      EXPECT_NE(line.find(L"[N/A] [N/A] "), std::wstring::npos);
    }
  }
  EXPECT_TRUE(listed) << "an unknown program of the system folder is listed";
  // Services and drivers: one numbering, each digest the platform's.
  const std::vector<std::wstring> services = Lines(body, L"服务驱动：", L"自动启动列表：");
  ASSERT_FALSE(services.empty());
  for (size_t i = 0; i < services.size(); ++i) {
    const std::wstring& line = services[i];
    // The number before the first colon must be one more than the line's place, so the numbering
    // runs on without a gap or a new start between services and drivers.
    EXPECT_EQ(line.substr(0, line.find(L':')), std::to_wstring(i + 1)) << line;
    // In 2:svc=C:\s.exe|MD5= the path is what lies between the first equals sign and the bar, here
    // C:\s.exe.
    const size_t eq = line.find(L'='), bar = line.find(L"|MD5=");
    ASSERT_NE(bar, std::wstring::npos) << line;
    const std::wstring file = line.substr(eq + 1, bar - eq - 1);
    const bool exists = GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES;
    // Five characters on from the bar the digest begins. A file that does not exist must have an
    // empty one; the others are worked out again here, so they must not have changed since the
    // report.
    EXPECT_EQ(line.substr(bar + 5), exists ? PlatformMd5(file) : L"") << line;
  }
}

}  // namespace
