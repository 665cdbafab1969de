// The real Korvanta.exe with protection as its first start leaves it (on,
// threats quarantined), the threat-report page never opened: the EICAR test
// file saved on the Desktop and one saved in the temporary folder, folders
// that were there long before the program started, are quarantined; so is
// one saved in a folder below them that was there before the start, and one
// another program held open past the program's tries, once it lets it go.
// The protection page's 停止 and the options' 确定 clicked as a user does:
// protection the user stopped stays stopped through an OK; a changed switch
// starts it. What protection could not keep up with (the program stalled
// under a burst of changes), and a server that died twice, the page says.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <tlhelp32.h>

#include <algorithm>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "actions/quarantines.h"
#include "actions/user_store.h"
#include "foundation/os.h"
#include "foundation/record_codec.h"
#include "foundation/text_codec.h"
#include "foundation/win_handles.h"
#include "main_program_support.h"
#include "protection/shield_test_support.h"
#include "support/test_support.h"
#include "windows/main/main_window_parts.h"
#include "xdo_input.h"

namespace {

using main_program::ProgramCopy;
using main_program::RunningProgram;
using main_program::WaitUntil;

const char kEicar[] = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";

std::wstring DesktopFolder() {
  wchar_t path[MAX_PATH] = L"";
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, path))) return L"";
  return std::wstring(path) + L"\\";
}

std::wstring TempFolder() {
  wchar_t path[MAX_PATH + 1] = L"", longer[MAX_PATH + 1] = L"";
  GetTempPathW(MAX_PATH + 1, path);
  return GetLongPathNameW(path, longer, MAX_PATH + 1) ? longer : path;
}

// The source paths of the copy's quarantine list, in lower case.
std::vector<std::wstring> QuarantinedSources(const ProgramCopy& program) {
  std::vector<uint8_t> list;
  try {
    list = testing_support::ReadAll(program.folder / L"KorvantaConfig\\KorvantaQuarantinesEx.dat");
  } catch (const std::exception&) {
    return {};  // not written yet, or being written
  }
  basUserStore::StoreFileRecord<QuarantineRecord> store;
  if (!basUserStore::DecodeStore(ByteView(list.data(), list.size()), store)) return {};
  std::vector<std::wstring> sources;
  for (const QuarantineRecord& r : store.Items) sources.push_back(text::Lower(r.SourcePath));
  return sources;
}

bool Listed(const std::vector<std::wstring>& sources, const std::wstring& path) {
  return std::find(sources.begin(), sources.end(), text::Lower(path)) != sources.end();
}

// Whether a source path of the list names the file (the same folder may be
// reported under another of its names: Documents is the Desktop's folder here).
bool ListedByName(const std::vector<std::wstring>& sources, const std::wstring& path) {
  const std::wstring name = text::Lower(path.substr(path.rfind(L'\\')));
  return std::any_of(sources.begin(), sources.end(), [&](const std::wstring& s) {
    return s.size() >= name.size() && s.compare(s.size() - name.size(), name.size(), name) == 0;
  });
}

// Test files saved into `folder` one after the other until protection takes
// one away (its watch starts a moment after the page says it has started);
// the path taken, or empty.
std::wstring SaveUntilTaken(const std::wstring& folder, const std::wstring& tag,
                            std::vector<std::wstring>& written) {
  std::wstring taken;
  for (int n = 0; n < 18 && taken.empty(); ++n) {
    const std::wstring path = folder + tag + std::to_wstring(n) + L".com";
    testing_support::WriteAll(path, std::string(kEicar));
    written.push_back(path);
    WaitUntil([&] {
      for (const std::wstring& w : written)
        if (w.rfind(folder, 0) == 0 && !os::FileExists(w)) taken = w;
      return !taken.empty();
    }, 10);
  }
  return taken;
}

TEST(ProtectionProgram, EicarSavedOnTheDesktopAndInTheTemporaryFolderIsQuarantined) {
  KORVANTA_PROGRAM_TEST();
  ProgramCopy program;
  RunningProgram run(program, L"");
  ASSERT_TRUE(run.started);
  const DWORD pid = run.pi.dwProcessId;
  ASSERT_NE(main_program::WaitForWindow(L"KorvantaMain", pid, 180), nullptr)
      << "the main window did not show";
  main_program::CloseFirstUseWizard(pid);
  const std::wstring tag = L"kvprotection" + std::to_wstring(pid) + L"-";
  std::vector<std::wstring> written;
  for (const std::wstring& folder : {DesktopFolder(), TempFolder()}) {
    SCOPED_TRACE(text::ToUtf8(folder));
    ASSERT_FALSE(folder.empty());
    const std::wstring taken = SaveUntilTaken(folder, tag, written);
    ASSERT_FALSE(taken.empty()) << "no test file was taken away";
    EXPECT_TRUE(WaitUntil([&] { return Listed(QuarantinedSources(program), taken); }, 30))
        << "not in the quarantine list: " << text::ToUtf8(taken) << "; listed: " << [&] {
             std::string listed;
             for (const std::wstring& s : QuarantinedSources(program)) listed += text::ToUtf8(s) + " ";
             return listed;
           }();
  }
  for (const std::wstring& w : written) DeleteFileW(w.c_str());
}

// The protection page's row of the protection, its state column ("已启动
// ...", "正在启动 ...", "停止 ..."), as the page shows it; empty while the
// page is not there.
std::wstring ProtectionRow(HWND main) {
  const std::vector<HWND> pages = main_program::Children(main, L"KorvantaShieldPage");
  if (pages.empty()) return L"";
  const std::vector<HWND> lists = main_program::Children(pages.front(), WC_LISTVIEWW);
  if (lists.empty()) return L"";
  return main_program::RemoteListText(lists.front(), 8, 2);
}

bool Starts(const std::wstring& text, const wchar_t* head) { return text.rfind(head, 0) == 0; }

// The run's main window once protection has started (its row says so); null,
// the failure said, when either did not come in time.
HWND ShownWithProtection(const RunningProgram& run) {
  HWND main = run.ShownMainWindow();
  if (!main) {
    ADD_FAILURE() << "the main window did not show";
    return nullptr;
  }
  if (!WaitUntil([&] { return Starts(ProtectionRow(main), L"已启动"); }, 180)) {
    ADD_FAILURE() << "protection did not start: " << text::ToUtf8(ProtectionRow(main));
    return nullptr;
  }
  return main;
}

// The copy's logs (the program's KorvantaConfig\KorvantaLog.txt and the
// protection server's KorvantaShieldLog.txt beside it), each under its name:
// what a failure shows.
std::string Logs(const ProgramCopy& program) {
  std::string all;
  for (const std::wstring& folder : {program.folder / L"KorvantaConfig\\", program.folder / L""}) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"*Log.txt").c_str(), &found);
    for (BOOL more = find != INVALID_HANDLE_VALUE; more; more = FindNextFileW(find, &found)) {
      std::vector<uint8_t> bytes;
      try {
        bytes = testing_support::ReadAll(folder + found.cFileName);
      } catch (const std::exception&) {
        continue;
      }
      all += "\n--- " + text::ToUtf8(found.cFileName) + "\n" +
             text::ToUtf8(text::FromAnsi(std::string(bytes.begin(), bytes.end())));
    }
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
  }
  return all;
}

// The main window's control by its name (its number is its place in the
// control table).
HWND MainControlNamed(HWND main, const wchar_t* name) {
  int id = 1;
  for (const MainControl& c : MainControlTable()) {
    if (std::wstring_view(c.name) == name) return GetDlgItem(main, id);
    ++id;
  }
  return nullptr;
}

// Protection stopped by the user on the protection page stays stopped when
// the options are opened and left with 确定; the switch turned off and on
// again, each with 确定, starts it. All by clicks on the real program.
TEST(ProtectionProgram, OkInTheOptionsLeavesStoppedProtectionStoppedAndAChangedSwitchStartsIt) {
  KORVANTA_PROGRAM_TEST();
  ProgramCopy program;
  RunningProgram run(program, L"");
  ASSERT_TRUE(run.started);
  HWND main = ShownWithProtection(run);
  ASSERT_NE(main, nullptr);

  // 停止 on the protection page.
  const std::vector<HWND> pages = main_program::Children(main, L"KorvantaShieldPage");
  ASSERT_FALSE(pages.empty());
  HWND page = pages.front();
  HWND stop = main_program::ChildTitled(page, L"Button", L"停止保护");
  ASSERT_NE(stop, nullptr);
  ASSERT_TRUE(xdo::ClickCentre(stop));
  ASSERT_TRUE(WaitUntil([&] { return Starts(ProtectionRow(main), L"停止"); }, 60))
      << "the click on 停止 left protection " << text::ToUtf8(ProtectionRow(main));

  // The options opened by 设置 and left by 确定, the switch as it is, then
  // clicked off, then on.
  HWND settings = MainControlNamed(main, L"ibSettings");
  ASSERT_NE(settings, nullptr);
  struct Step {
    const char* what;
    bool click_switch;
    bool ticked_after;
    bool starts;
  } steps[] = {{"OK with the switch left on", false, true, false},
               {"the switch clicked off, OK", true, false, false},
               {"the switch clicked on, OK", true, true, true}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    HWND options = nullptr, confirm = nullptr, master = nullptr;
    const auto options_shown = [&] {
      const std::vector<HWND> pages = main_program::Children(main, L"KorvantaOptionsPage");
      options = pages.empty() ? nullptr : pages.front();
      confirm = options ? main_program::ChildTitled(options, L"Button", L"确定(&O)") : nullptr;
      master = options ? main_program::ChildTitled(options, L"Button", L"打开实时保护(强烈推荐！)") : nullptr;
      return confirm && master;
    };
    ASSERT_TRUE(xdo::ClickCentre(settings));
    ASSERT_TRUE(WaitUntil(options_shown, 60)) << "设置 did not show the protection options";
    if (step.click_switch) {
      const bool before = SendMessageW(master, BM_GETCHECK, 0, 0) == BST_CHECKED;
      ASSERT_TRUE(xdo::ClickCentre(master));
      ASSERT_TRUE(WaitUntil([&] { return (SendMessageW(master, BM_GETCHECK, 0, 0) == BST_CHECKED) != before; }, 30))
          << "the click did not change the switch";
    }
    EXPECT_EQ(SendMessageW(master, BM_GETCHECK, 0, 0) == BST_CHECKED, step.ticked_after);
    ASSERT_TRUE(xdo::ClickCentre(confirm));
    // 确定 goes back to the protection page once its work is done.
    ASSERT_TRUE(WaitUntil([&] {
      const std::vector<HWND> pages = main_program::Children(main, L"KorvantaShieldPage");
      return !pages.empty() && !IsWindowVisible(options);
    }, 60)) << "确定 did not go back to the protection page";
    // Read once 确定's command has been handled: a start shows "正在启动"
    // at once (or "已启动" when the server answered already).
    ASSERT_TRUE(main_program::Settled(main));
    const std::wstring row = ProtectionRow(main);
    if (!step.starts) {
      EXPECT_TRUE(Starts(row, L"停止")) << text::ToUtf8(row);
      continue;
    }
    EXPECT_TRUE(Starts(row, L"正在启动") || Starts(row, L"已启动")) << text::ToUtf8(row);
    // And the start completes: the server's monitor runs.
    std::wstring last;
    EXPECT_TRUE(WaitUntil([&] {
      last = ProtectionRow(main);
      return Starts(last, L"已启动");
    }, 120)) << "the start ended in " << text::ToUtf8(last) << Logs(program);
  }
  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(run.EndCode(60), 0);
}

// The protection server of the copy that runs (0: none).
DWORD ServerOf(const ProgramCopy& program) {
  const std::wstring path = program.folder / L"KorvantaShield.exe";
  win::Handle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snap.get(), &entry); more; more = Process32NextW(snap.get(), &entry)) {
    win::Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
    wchar_t image[MAX_PATH] = {};
    DWORD length = MAX_PATH;
    if (process && QueryFullProcessImageNameW(process.get(), 0, image, &length) &&
        _wcsicmp(image, path.c_str()) == 0)
      return entry.th32ProcessID;
  }
  return 0;
}

// A folder and all in it.
void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
  for (BOOL more = find != INVALID_HANDLE_VALUE; more; more = FindNextFileW(find, &found)) {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = folder + L"\\" + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      RemoveTree(path);
    else
      DeleteFileW(path.c_str());
  }
  if (find != INVALID_HANDLE_VALUE) FindClose(find);
  RemoveDirectoryW(folder.c_str());
}

// Folders a test made, removed with all in them when it ends (declared before
// the program's run: the program has ended by then and holds none of them).
struct MadeFolders {
  std::vector<std::wstring> folders;
  ~MadeFolders() {
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) RemoveTree(*it);
  }
  bool Make(const std::wstring& folder) {
    if (!CreateDirectoryW(folder.c_str(), nullptr)) return false;
    folders.push_back(folder);
    return true;
  }
};

// A name of this run's own: the Desktop's folder lies outside the prefix, and
// a prefix made afresh gives the same process numbers again.
std::wstring RunTag(const wchar_t* what) {
  return what + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount());
}

// The texts of the protection page's text boxes (the status line among them).
std::vector<std::wstring> PageTexts(HWND main) {
  std::vector<std::wstring> texts;
  const std::vector<HWND> pages = main_program::Children(main, L"KorvantaShieldPage");
  if (pages.empty()) return texts;
  for (HWND box : main_program::Children(pages.front(), L"Edit")) {
    wchar_t text[1024] = {};
    DWORD_PTR ignored = 0;
    if (SendMessageTimeoutW(box, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 30000,
                            &ignored))
      texts.push_back(text);
  }
  return texts;
}

bool PageShows(HWND main, const std::wstring& text) {
  const std::vector<std::wstring> texts = PageTexts(main);
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// An EICAR file saved in a folder below the Documents and below the
// temporary folder, each made before the program started, is quarantined.
TEST(ProtectionProgram, EicarInOlderFoldersBelowTheUsersFoldersIsQuarantined) {
  KORVANTA_PROGRAM_TEST();
  ProgramCopy program;
  wchar_t documents[MAX_PATH] = L"";
  ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, documents)));
  const std::wstring tag = RunTag(L"kvpresub");
  const std::vector<std::wstring> older = {std::wstring(documents) + L"\\" + tag,
                                           TempFolder() + tag + L"-2"};
  MadeFolders made;
  for (const std::wstring& folder : older) ASSERT_TRUE(made.Make(folder)) << text::ToUtf8(folder);
  RunningProgram run(program, L"");
  ASSERT_TRUE(run.started);
  HWND main = ShownWithProtection(run);
  ASSERT_NE(main, nullptr);
  std::vector<std::wstring> written;
  for (const std::wstring& folder : older) {
    SCOPED_TRACE(text::ToUtf8(folder));
    const std::wstring taken = SaveUntilTaken(folder + L"\\", L"older-", written);
    ASSERT_FALSE(taken.empty()) << "no test file was taken away" << Logs(program);
    EXPECT_TRUE(WaitUntil([&] { return ListedByName(QuarantinedSources(program), taken); }, 30))
        << "not in the quarantine list: " << text::ToUtf8(taken);
  }
}

// An EICAR file another program writes and holds open without sharing past
// the program's tries: the page says it could not be read; once let go it is
// quarantined.
TEST(ProtectionProgram, EicarHeldOpenPastTheTriesIsQuarantinedOnceLetGo) {
  KORVANTA_PROGRAM_TEST();
  ProgramCopy program;
  RunningProgram run(program, L"");
  ASSERT_TRUE(run.started);
  HWND main = ShownWithProtection(run);
  ASSERT_NE(main, nullptr);
  // The watch runs once a file saved beside it is taken away.
  const std::wstring folder = TempFolder();
  std::vector<std::wstring> written;
  ASSERT_FALSE(SaveUntilTaken(folder, L"kvheldwarm-", written).empty());
  const std::wstring held = folder + L"kvheld" + std::to_wstring(run.pi.dwProcessId) + L".com";
  {
    win::FileHandle file(CreateFileW(held.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(file.get(), kEicar, DWORD(sizeof kEicar - 1), &n, nullptr));
    // Held until the program has given up trying (about 30 s).
    EXPECT_TRUE(WaitUntil([&] { return PageShows(main, L"无法读取文件，未完整扫描：" + held); }, 120))
        << "the page did not say the file could not be read";
  }
  EXPECT_TRUE(WaitUntil([&] { return ListedByName(QuarantinedSources(program), held); }, 60))
      << "not quarantined once let go" << Logs(program);
  DeleteFileW(held.c_str());
  for (const std::wstring& w : written) DeleteFileW(w.c_str());
}

// The main program stalls (its threads stopped) while a burst of changes far
// beyond "ShieldQueueMax" comes: once it goes on, the page's protection row
// says how many changes were lost and that a scan is due.
TEST(ProtectionProgram, ChangesLostWhileTheProgramStalledAreShownOnThePage) {
  KORVANTA_PROGRAM_TEST();
  ProgramCopy program;
  const std::wstring config = program.folder / L"KorvantaConfig";
  CreateDirectoryW(config.c_str(), nullptr);
  // The least bound: a burst of a few hundred files goes past it.
  constexpr int kBound = 100, kFiles = 400;
  testing_support::WriteAll(config + L"\\Korvanta.cfg",
                            "[Korvanta]\r\nShieldQueueMax=" + std::to_string(kBound) + "\r\n");
  MadeFolders made;
  RunningProgram run(program, L"");
  ASSERT_TRUE(run.started);
  HWND main = ShownWithProtection(run);
  ASSERT_NE(main, nullptr);
  const std::wstring burst = TempFolder() + RunTag(L"kvburst") + L"\\";
  ASSERT_TRUE(made.Make(burst.substr(0, burst.size() - 1)));
  std::vector<std::wstring> written;
  ASSERT_FALSE(SaveUntilTaken(burst, L"warm-", written).empty()) << "the watch does not run";
  const DWORD server = ServerOf(program);
  ASSERT_NE(server, 0u);
  shield_test::SetThreadsSuspended(run.pi.dwProcessId, true);
  for (int i = 0; i < kFiles; ++i)
    testing_support::WriteAll(burst + L"f" + std::to_wstring(i) + L".txt", std::string("x"));
  // The server has taken in the whole burst before the program goes on.
  EXPECT_TRUE(shield_test::ProcessIdle(server));
  shield_test::SetThreadsSuspended(run.pi.dwProcessId, false);
  const std::wstring lost_head = L"变更记录已丢失 ";
  std::wstring row;
  ASSERT_TRUE(WaitUntil([&] {
    row = ProtectionRow(main);
    return row.find(lost_head) != std::wstring::npos;
  }, 60)) << "the row says " << text::ToUtf8(row);
  const size_t at = row.find(lost_head) + lost_head.size();
  const long lost = std::stol(row.substr(at));
  // More than half the burst never reached the program: the server's share
  // of the loss is in the count.
  EXPECT_GT(lost, kFiles / 2) << text::ToUtf8(row);
  EXPECT_NE(row.find(L" 条，请扫描系统", at), std::wstring::npos) << text::ToUtf8(row);
}

// The server ends under protection: it is started again once; when it ends
// again soon after, protection stays off and the protection row says so.
TEST(ProtectionProgram, AfterTheServerDiedTwiceTheProtectionRowSaysStopped) {
  KORVANTA_PROGRAM_TEST();
  ProgramCopy program;
  RunningProgram run(program, L"");
  ASSERT_TRUE(run.started);
  HWND main = ShownWithProtection(run);
  ASSERT_NE(main, nullptr);
  auto end_server = [&] {
    const DWORD pid = ServerOf(program);
    win::Handle server(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
    return server && TerminateProcess(server.get(), 1) &&
           WaitForSingleObject(server.get(), 30000) == WAIT_OBJECT_0;
  };
  const std::wstring first = ProtectionRow(main);
  ASSERT_TRUE(end_server());
  // Started again: a row written anew says started.
  std::wstring row;
  ASSERT_TRUE(WaitUntil([&] {
    row = ProtectionRow(main);
    return Starts(row, L"已启动") && row != first && ServerOf(program) != 0;
  }, 120)) << "not started again: " << text::ToUtf8(row) << Logs(program);
  ASSERT_TRUE(end_server());
  EXPECT_TRUE(WaitUntil([&] { return PageShows(main, L"(实时保护服务意外退出，未能重新启动，实时保护已关闭)"); }, 60))
      << Logs(program);
  row = ProtectionRow(main);
  EXPECT_TRUE(Starts(row, L"停止")) << text::ToUtf8(row);
}

}  // namespace
