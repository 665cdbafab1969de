// The real Korvanta.exe closing and ending: the close key sends the window
// to the tray; the exit command asks the exit question, which counts down
// (its picture read back by OCR), No keeps the program and the count-down
// left alone ends it cleanly (clean-exit mark, exit entry in the history,
// exit code 0); a Windows session end ends it without a question; the
// recovery questions of a start after a run that ended on a file.
// They start the real program, so they run from main_shutdown_win_test.sh
// (at 96 and 120 DPI), not in the test program's own run.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "actions/history_store.h"
#include "actions/quarantines.h"
#include "actions/swap_crypt.h"
#include "foundation/md5.h"
#include "foundation/program_title.h"
#include "foundation/record_codec.h"
#include "foundation/text_codec.h"
#include "main_program_support.h"
#include "page_check.h"
#include "support/test_support.h"
#include "windows/main/main_shutdown.h"
#include "windows/main/main_shutdown_win.h"
#include "xdo_input.h"

namespace {

using main_program::ConfigFile;
using main_program::ProgramCopy;
using main_program::RunningProgram;
using main_program::WaitForTitled;
using main_program::WaitForWindow;
using main_program::WaitUntil;

const std::wstring kExitTitle = L"确认退出澄岚工坊－卫犀(Korvanta)";

// The seconds the exit question's text shows now (-1 when it shows none).
int CountShown(HWND box) {
  const std::wstring text = main_program::TextOf(GetDlgItem(box, 0xFFFF));
  const size_t at = text.find(L"将于 ");
  if (at == std::wstring::npos) return -1;
  return _wtoi(text.c_str() + at + 3);
}

bool HistoryHas(const ProgramCopy& program, const std::wstring& title, int32_t kind, int32_t action) {
  const std::vector<uint8_t> history =
      testing_support::ReadAll(program.folder / L"KorvantaConfig\\KorvantaHistories.dat");
  RecordReader r(ByteView(history.data(), history.size()));
  HistoryFileHeader header;
  if (!basHistories::ReadHistoryHeader(r, header)) return false;
  for (int32_t i = 0; i < header.EntryCount; ++i) {
    RecordReader at(ByteView(history.data(), history.size()), header.Index[static_cast<size_t>(i)].Offset);
    HistoryEntryRecord entry;
    if (basHistories::ReadHistoryEntry(at, entry) && entry.Title == title && entry.Kind == kind &&
        entry.Action == action)
      return true;
  }
  return false;
}

TEST(MainShutdownProgram, CloseKeyHidesExitQuestionCountsDownNoKeepsTimeOutEnds) {
  KORVANTA_PROGRAM_TEST();
  ProgramCopy program;
  RunningProgram run(program, L"/DebugMode");
  ASSERT_TRUE(run.started);
  const DWORD pid = run.pi.dwProcessId;
  HWND main = run.ShownMainWindow();
  ASSERT_NE(main, nullptr) << "the main window did not show";

  // The close key (the close box's command): to the tray, the program runs on.
  xdo::KeyUnwaited(main, L"alt+F4");  // another program's window: see RunUnwaited
  ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(main); }, 30)) << "the window stayed shown";
  EXPECT_TRUE(run.Running());
  EXPECT_EQ(FindWindowW(L"#32770", kExitTitle.c_str()), nullptr) << "the close box asked";

  // The exit command: the question comes, with the window shown again.
  PostMessageW(main, WM_COMMAND, MainShutdown::kExitCommandId, 0);
  HWND box = WaitForTitled(L"#32770", kExitTitle, pid, 60);
  ASSERT_NE(box, nullptr) << "no exit question";
  EXPECT_TRUE(IsWindowVisible(main));
  const std::wstring text = main_program::TextOf(GetDlgItem(box, 0xFFFF));
  EXPECT_EQ(text.substr(0, text.find(L"将于 ")),
            L"您真的要退出澄岚工坊－卫犀(Korvanta)吗？如果是，您将失去实时保护功能！\r\n"
            L"按“是”退出，按“否”继续。\r\n\r\n");
  const int first = CountShown(box);
  EXPECT_GE(first, 1);
  EXPECT_LE(first, 10);
  // It counts down.
  EXPECT_TRUE(WaitUntil([&] { const int now = CountShown(box); return now >= 0 && now < first; }, 5))
      << "the count stayed at " << first;
  // No, at once (a time-out counts as Yes): the question goes, the window
  // stays, the program runs on.
  xdo::ClickCentre(GetDlgItem(box, IDNO));
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box); }, 30)) << "No did not close the question";
  ASSERT_TRUE(run.Running()) << "No ended the program";
  EXPECT_TRUE(IsWindowVisible(main));
  EXPECT_NE(ConfigFile(program, L"KorvantaLog.txt").find("(Korvanta.Unload.Refused)"), std::string::npos);

  // Asked again and left alone: its picture while it counts down, then the
  // count-down ends the program cleanly.
  PostMessageW(main, WM_COMMAND, MainShutdown::kExitCommandId, 0);
  box = WaitForTitled(L"#32770", kExitTitle, pid, 60);
  ASSERT_NE(box, nullptr) << "no second exit question";
  // What the user sees: the picture, which main_shutdown_win_test.sh reads back.
  xdo::BringToFront(box);
  EXPECT_TRUE(main_program::KeepScreenPicture(box, "main_exit_question")) << "no picture of the question";
  EXPECT_EQ(run.EndCode(60), 0) << "the program did not end after the count-down";
  EXPECT_NE(ConfigFile(program, L"Korvanta.cfg").find("SafeExit=1"), std::string::npos);
  EXPECT_TRUE(HistoryHas(program, L"卫犀(Korvanta)关闭", 2, 1)) << "no exit entry";
  const std::string log = ConfigFile(program, L"KorvantaLog.txt");
  EXPECT_NE(log.find("UnloadMode=0"), std::string::npos) << log;
  EXPECT_NE(log.find("UnloadMode=1"), std::string::npos) << log;
  EXPECT_NE(log.find("(Unload)Main"), std::string::npos) << log;
}

// A start after a run that ended while it acted on one file and scanned
// another: with AddCorruptedFileToExclude on, the scanned file is excluded
// and the balloon noted; Yes to the first question lists its file for
// deletion at restart (its copy kept in quarantine first), Yes to the
// second turns PE streams and the heuristic off and hands the file to the
// threat-report page; both keys are emptied.
TEST(MainShutdownProgram, RecoveryQuestionsAfterAnUncleanEnd) {
  KORVANTA_PROGRAM_TEST();
  ProgramCopy program;
  const std::wstring config = program.folder / L"KorvantaConfig";
  CreateDirectoryW(config.c_str(), nullptr);
  const std::wstring defended = program.folder / L"acted_on.bin";
  const std::wstring scanned = program.folder / L"scanned.bin";
  testing_support::WriteAll(defended, std::string("x"));
  testing_support::WriteAll(scanned, std::string("y"));
  const std::string a = text::ToUtf8(defended), s = text::ToUtf8(scanned);
  testing_support::WriteAll(config + L"\\KorvantaScan.cfg",
                            "[KorvantaScan]\r\nLastDefendFile=" + a + "\r\nLastScanFile=" + s + "\r\n");
  // With the levels stored, the program reads the records as they stand (a
  // settings file without them gets every level's preset record written).
  testing_support::WriteAll(config + L"\\Korvanta.cfg",
                            std::string("[Korvanta]\r\nSystemScanStrategyLevel=2\r\n"
                                        "RealtimeShieldStrategyLevel=2\r\n"
                                        "SystemScan.2.AddCorruptedFileToExclude=1\r\n"));
  RunningProgram run(program, L"/DebugMode");
  ASSERT_TRUE(run.started);
  const DWORD pid = run.pi.dwProcessId;

  struct Question {
    const wchar_t* title;
    const wchar_t* start;
    const std::wstring& file;
  } questions[] = {
      {L"上次操作错误处理", L"澄岚工坊－卫犀(Korvanta)检测到您在最近的一次处理威胁的时候遇到错误。", defended},
      {L"上次扫描错误处理", L"澄岚工坊－卫犀(Korvanta)检测到您在最近的一次扫描文件的时候遇到错误。", scanned},
  };
  for (const Question& q : questions) {
    HWND box = WaitForTitled(L"#32770", q.title, pid, 180);
    ASSERT_NE(box, nullptr) << "no question " << text::ToUtf8(q.title);
    const std::wstring text = main_program::TextOf(GetDlgItem(box, 0xFFFF));
    EXPECT_EQ(text.rfind(q.start, 0), 0u) << text::ToUtf8(text);
    EXPECT_TRUE(text.ends_with(L"\r\n\r\n" + q.file)) << text::ToUtf8(text);
    EXPECT_NE(GetDlgItem(box, IDCANCEL), nullptr);
    xdo::ClickCentre(GetDlgItem(box, IDYES));
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box); }, 30)) << "Yes did not close the question";
  }
  EXPECT_TRUE(WaitUntil([&] {
    return ConfigFile(program, L"KorvantaLog.txt").find("(Korvanta.StartupActions.Report)") != std::string::npos;
  }, 30));
  HWND main = WaitForWindow(L"KorvantaMain", pid, 30);
  ASSERT_NE(main, nullptr);
  main_program::CloseFirstUseWizard(pid);
  PostMessageW(main, WM_ENDSESSION, TRUE, 0);
  EXPECT_EQ(run.EndCode(60), 0);

  const std::string log = ConfigFile(program, L"KorvantaLog.txt");
  EXPECT_NE(log.find("IncludePEStreams=0 ProvocativeHeuristic=0"), std::string::npos) << log;
  // The log is in the ANSI code page (936), as every text file of the program.
  EXPECT_NE(log.find(text::ToAnsi(L"已经自动忽略上次扫描遇到的异常文件：" + scanned)), std::string::npos)
      << "the balloon of the excluded file is not in the log";
  const std::string state = ConfigFile(program, L"KorvantaScan.cfg");
  EXPECT_EQ(state.find(s), std::string::npos) << state;
  EXPECT_EQ(state.find(a), std::string::npos) << state;
  // The deletion at restart keeps the file listed (it is still there).
  const std::string pending = ConfigFile(program, L"KorvantaPendingRebootList.dat");
  EXPECT_NE(pending.find(a), std::string::npos) << "not listed for deletion at restart";
  // Its copy was kept in quarantine first: the record names it, and the copy
  // gives its bytes back.
  const std::vector<uint8_t> list =
      testing_support::ReadAll(config + L"\\KorvantaQuarantinesEx.dat");
  basUserStore::StoreFileRecord<QuarantineRecord> quarantine;
  ASSERT_TRUE(basUserStore::DecodeStore(ByteView(list.data(), list.size()), quarantine))
      << "no quarantine list";
  const QuarantineRecord* kept = nullptr;
  for (const QuarantineRecord& r : quarantine.Items)
    if (text::EqualsNoCase(r.SourcePath, defended)) kept = &r;
  ASSERT_NE(kept, nullptr) << "no copy kept before the deletion was scheduled";
  EXPECT_EQ(kept->ActionText, basQuarantines::kDeleteBackupText);
  std::vector<uint8_t> back;
  EXPECT_EQ(basSwapCrypt::SwapCryptFileToBytes(kept->QuarantineFile, back),
            basSwapCrypt::kSwapDone);
  EXPECT_EQ(back, std::vector<uint8_t>{'x'});
  // The scanned file is in the user exclusion list.
  std::string excluded;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((config + L"\\*Exclu*").c_str(), &found);
  for (BOOL more = find != INVALID_HANDLE_VALUE; more; more = FindNextFileW(find, &found))
    excluded += ConfigFile(program, found.cFileName);
  if (find != INVALID_HANDLE_VALUE) FindClose(find);
  EXPECT_NE(excluded.find(s), std::string::npos) << "not excluded";
}

// The recovery question's Yes on a file when its copy cannot be kept: the
// quarantine folder cannot be made (a file stands where it would go). The
// file is not listed for deletion, nor handed to the system for its
// restart, and a box says why; the file stays as it was.
TEST(MainShutdownProgram, RecoveryDeleteWithoutABackupSchedulesNothingAndSaysSo) {
  KORVANTA_PROGRAM_TEST();
  ProgramCopy program;
  const std::wstring config = program.folder / L"KorvantaConfig";
  CreateDirectoryW(config.c_str(), nullptr);
  const std::wstring defended = program.folder / L"kept_anyway.bin";
  testing_support::WriteAll(defended, std::string("keep me"));
  const std::wstring blocker = program.folder / L"blocker";
  testing_support::WriteAll(blocker, std::string("a file, not a folder"));
  testing_support::WriteAll(config + L"\\KorvantaScan.cfg",
                            "[KorvantaScan]\r\nLastDefendFile=" + text::ToUtf8(defended) + "\r\n");
  testing_support::WriteAll(config + L"\\Korvanta.cfg",
                            "[Korvanta]\r\nQuarantinePath=" + text::ToUtf8(blocker) + "\\Q\\\r\n");
  RunningProgram run(program, L"/DebugMode");
  ASSERT_TRUE(run.started);
  const DWORD pid = run.pi.dwProcessId;
  HWND box = WaitForTitled(L"#32770", L"上次操作错误处理", pid, 180);
  ASSERT_NE(box, nullptr) << "no recovery question";
  xdo::ClickCentre(GetDlgItem(box, IDYES));
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box); }, 30)) << "Yes did not close the question";
  // The second box, with the same title, says the deletion was refused.
  box = WaitForTitled(L"#32770", L"上次操作错误处理", pid, 60);
  ASSERT_NE(box, nullptr) << "no word of the refused deletion";
  EXPECT_EQ(main_program::TextOf(GetDlgItem(box, 0xFFFF)),
            std::wstring(basQuarantines::kBackupFailedText) + L"\r\n\r\n" + defended);
  xdo::ClickCentre(GetDlgItem(box, IDOK));
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box); }, 30)) << "OK did not close the box";
  HWND main = WaitForWindow(L"KorvantaMain", pid, 30);
  ASSERT_NE(main, nullptr);
  main_program::CloseFirstUseWizard(pid);
  PostMessageW(main, WM_ENDSESSION, TRUE, 0);
  EXPECT_EQ(run.EndCode(60), 0);

  EXPECT_EQ(ConfigFile(program, L"KorvantaPendingRebootList.dat").find(text::ToAnsi(defended)),
            std::string::npos)
      << "listed for deletion at restart without a copy";
  // The system's own list of deletions at restart does not name it.
  std::wstring pending(32768, L'\0');
  DWORD bytes = static_cast<DWORD>(pending.size() * sizeof(wchar_t));
  if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                   L"PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ, nullptr, pending.data(),
                   &bytes) == ERROR_SUCCESS)
    EXPECT_EQ(text::FindNoCase(pending.substr(0, bytes / sizeof(wchar_t)), defended),
              std::wstring::npos);
  EXPECT_EQ(testing_support::ReadAll(defended),
            (std::vector<uint8_t>{'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
  EXPECT_NE(
      ConfigFile(program, L"KorvantaLog.txt").find(text::ToAnsi(basQuarantines::kBackupFailedText)),
      std::string::npos);
}

// The processes the program started that still run.
bool ChildRuns(DWORD parent) {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  bool found = false;
  for (BOOL more = Process32FirstW(snap, &entry); more && !found;
       more = Process32NextW(snap, &entry))
    found = entry.th32ParentProcessID == parent;
  CloseHandle(snap);
  return found;
}

// An update left its batch and its digest; the exit runs the batch as the
// update wrote it. One changed after the start had checked it (while the
// start asks its recovery question) is not run at the exit: a box and the
// log say so, and it is left where it is.
TEST(MainShutdownProgram, TheExitRunsTheUpdateBatchOnlyAsTheUpdateWroteIt) {
  KORVANTA_PROGRAM_TEST();
  for (const bool swapped : {false, true}) {
    SCOPED_TRACE(swapped ? "changed after the start" : "as the update wrote it");
    ProgramCopy program;
    const std::wstring config = program.folder / L"KorvantaConfig";
    CreateDirectoryW(config.c_str(), nullptr);
    const std::wstring marker = program.folder / L"batch ran.txt";
    const std::wstring batch = MainShutdown::UpdateBatchPath(program.folder.path());
    auto batch_text = [&](const std::string& word) {
      return "@echo off\r\necho " + word + ">\"" + text::ToAnsi(marker) + "\"\r\n";
    };
    const std::string genuine = batch_text("genuine");
    testing_support::WriteAll(batch, genuine);
    const std::wstring acted = program.folder / L"acted_on.bin";
    testing_support::WriteAll(acted, std::string("x"));
    testing_support::WriteAll(config + L"\\KorvantaScan.cfg",
                              "[KorvantaScan]\r\nLastDefendFile=" + text::ToUtf8(acted) + "\r\n");
    testing_support::WriteAll(config + L"\\Korvanta.cfg",
                              "[Korvanta]\r\nUpdateBatchMD5=" +
                                  text::ToUtf8(hashing::Md5Hex(genuine.data(), genuine.size())) +
                                  "\r\n");
    RunningProgram run(program, L"/DebugMode");
    ASSERT_TRUE(run.started);
    const DWORD pid = run.pi.dwProcessId;
    // The start-up actions took the batch up before they ask about the file.
    HWND box = WaitForTitled(L"#32770", L"上次操作错误处理", pid, 180);
    ASSERT_NE(box, nullptr) << "no recovery question";
    if (swapped) testing_support::WriteAll(batch, batch_text("swapped"));
    xdo::ClickCentre(GetDlgItem(box, IDCANCEL));
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box); }, 30))
        << "Cancel did not close the question";
    HWND main = WaitForWindow(L"KorvantaMain", pid, 30);
    ASSERT_NE(main, nullptr);
    main_program::CloseFirstUseWizard(pid);
    // With an update waiting the exit asks nothing.
    PostMessageW(main, WM_COMMAND, MainShutdown::kExitCommandId, 0);
    if (swapped) {
      box = WaitForTitled(L"#32770", kProgramTitle, pid, 120);
      ASSERT_NE(box, nullptr) << "no word of the batch not run";
      EXPECT_EQ(main_program::TextOf(GetDlgItem(box, 0xFFFF)),
                MainShutdown::UncheckedBatchText(program.folder.path()));
      xdo::ClickCentre(GetDlgItem(box, IDOK));
    }
    EXPECT_EQ(run.EndCode(120), 0) << "the program did not end";
    const std::string log = ConfigFile(program, L"KorvantaLog.txt");
    if (!swapped) {
      ASSERT_TRUE(WaitUntil(
          [&] { return GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES; }, 60))
          << "the batch did not run";
      EXPECT_TRUE(WaitUntil([&] { return testing_support::ReadAll(marker).size() >= 7; }, 30));
      const std::vector<uint8_t> ran = testing_support::ReadAll(marker);
      EXPECT_EQ(std::string(ran.begin(), ran.end()).substr(0, 7), "genuine");
      EXPECT_EQ(GetFileAttributesW(batch.c_str()), INVALID_FILE_ATTRIBUTES)
          << "the batch stays to run again";
      EXPECT_EQ(log.find("(Update.Batch.Foreign)"), std::string::npos) << log;
    } else {
      // Whatever the program started has ended: a batch that ran wrote its mark.
      EXPECT_TRUE(WaitUntil([&] { return !ChildRuns(pid); }, 60));
      EXPECT_EQ(GetFileAttributesW(marker.c_str()), INVALID_FILE_ATTRIBUTES)
          << "the changed batch ran";
      const std::vector<uint8_t> left = testing_support::ReadAll(batch);
      EXPECT_EQ(std::string(left.begin(), left.end()), batch_text("swapped")) << "not left alone";
      EXPECT_NE(log.find("(Update.Batch.Foreign)"), std::string::npos) << log;
      EXPECT_NE(log.find("(Unload.Update.Batch)"), std::string::npos) << log;
    }
  }
}

}  // namespace

namespace {

// The start whose count reaches NextDonate shows the donation dialog, with
// its picture; closing it writes the next count. Then a Windows session end
// ends the program without a question, with the clean-exit mark. Not a first
// use (no set-up wizard over the dialog's picture), and the start-up
// question about starting with Windows was answered before: without that
// mark a start that is not the first asks it, in a box of its own that holds
// the start until it counts down.
TEST(MainShutdownProgram, DonationDialogAtTheCountedStartThenSessionEnd) {
  KORVANTA_PROGRAM_TEST();
  ProgramCopy program;
  const std::wstring config = program.folder / L"KorvantaConfig";
  CreateDirectoryW(config.c_str(), nullptr);
  testing_support::WriteAll(config + L"\\Korvanta.cfg",
                            std::string("[Korvanta]\r\nUsageTimes=7\r\nNextDonate=8\r\nShowDonate=1\r\n"
                                        "FirstTimeUsage=0\r\nShowAutoRunConfirm=1\r\n"));
  RunningProgram run(program, L"");
  ASSERT_TRUE(run.started);
  HWND dialog = WaitForWindow(L"frmDonate", run.pi.dwProcessId, 180);
  ASSERT_NE(dialog, nullptr) << "no donation dialog at the eighth start";
  EXPECT_EQ(main_program::TextOf(dialog), L"支持 澄岚工坊－卫犀(Korvanta) 开发");
  // Its picture, which main_shutdown_win_test.sh reads back.
  xdo::BringToFront(dialog);
  EXPECT_TRUE(main_program::KeepScreenPicture(dialog, "donate_dialog")) << "no picture of the dialog";
  xdo::ClickCentre(FindWindowExW(dialog, nullptr, L"Button", L"关闭"));
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }, 30)) << "关闭 did not close it";
  HWND main = WaitForWindow(L"KorvantaMain", run.pi.dwProcessId, 30);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(WaitForWindow(L"frmSetupWizard", run.pi.dwProcessId, 1), nullptr) << "the wizard opened";
  EXPECT_EQ(FindWindowW(L"#32770", L"自动启动"), nullptr) << "the start asked about starting with Windows";
  DWORD_PTR answer = 0;
  EXPECT_NE(SendMessageTimeoutW(main, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 30000, &answer), 0);
  EXPECT_EQ(answer, 1u);
  PostMessageW(main, WM_ENDSESSION, TRUE, 0);
  EXPECT_EQ(run.EndCode(60), 0) << "the session end did not end the program";
  EXPECT_EQ(FindWindowW(L"#32770", kExitTitle.c_str()), nullptr) << "the session end asked";
  const std::string settings = ConfigFile(program, L"Korvanta.cfg");
  EXPECT_NE(settings.find("NextDonate=14"), std::string::npos) << settings;
  EXPECT_NE(settings.find("SafeExit=1"), std::string::npos) << settings;
}

}  // namespace
