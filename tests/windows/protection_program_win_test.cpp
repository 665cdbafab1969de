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
#include "startup/shortcuts.h"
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
  // The task pane then tells that the threats found were handled, not that
  // none was found (read from its picture).
  HWND main = main_program::WaitForWindow(L"KorvantaMain", pid, 10);
  ASSERT_NE(main, nullptr);
  std::string read;
  EXPECT_TRUE(WaitUntil([&] {
    xdo::BringToFront(main);
    read = main_program::PictureText(main, "protection-pane");
    return read.find("全部处理") != std::string::npos;
  }, 120)) << "the pane reads: " << read;
  EXPECT_EQ(read.find("没有发现"), std::string::npos) << read;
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

// The child windows (at any depth, shown or not) of the class.
std::vector<HWND> AllChildren(HWND parent, const wchar_t* cls) {
  struct Search {
    const wchar_t* cls;
    std::vector<HWND> found;
  } search{cls, {}};
  EnumChildWindows(
      parent,
      [](HWND w, LPARAM lp) -> BOOL {
        auto* s = reinterpret_cast<Search*>(lp);
        wchar_t name[64] = {};
        GetClassNameW(w, name, 64);
        if (_wcsicmp(name, s->cls) == 0) s->found.push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The process's top-level window of the class, shown or not.
HWND WindowOf(const wchar_t* cls, DWORD pid) {
  for (HWND w = FindWindowExW(nullptr, nullptr, cls, nullptr); w;
       w = FindWindowExW(nullptr, w, cls, nullptr)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner == pid) return w;
  }
  return nullptr;
}

// The lines of the real-time results window's log (the list of three
// columns), read as they come: each read takes only the lines added since.
class ResultsLog {
 public:
  explicit ResultsLog(DWORD pid) : pid_(pid) {}
  // A line that holds both parts (case aside).
  bool Has(const std::wstring& part, const std::wstring& other = L"") {
    Read();
    for (const std::wstring& line : lines_)
      if (text::FindNoCase(line, part) != std::wstring::npos &&
          text::FindNoCase(line, other) != std::wstring::npos)
        return true;
    return false;
  }
  std::string Text() {
    Read();
    std::string all;
    for (const std::wstring& line : lines_) all += text::ToUtf8(line) + "\n";
    return all;
  }

 private:
  void Read() {
    if (!list_) {
      HWND results = WindowOf(L"KorvantaShieldResults", pid_);
      if (!results) return;
      for (HWND l : AllChildren(results, WC_LISTVIEWW)) {
        HWND header = reinterpret_cast<HWND>(SendMessageW(l, LVM_GETHEADER, 0, 0));
        if (header && SendMessageW(header, HDM_GETITEMCOUNT, 0, 0) == 3) list_ = l;
      }
      if (!list_) return;
    }
    const int count = main_program::ListCount(list_);
    // A log cleared by its own limit starts again from its first line.
    if (count < static_cast<int>(lines_.size())) lines_.clear();
    for (int i = static_cast<int>(lines_.size()); i < count; ++i)
      lines_.push_back(main_program::RemoteListText(list_, i, 1));
  }

  DWORD pid_;
  HWND list_ = nullptr;
  std::vector<std::wstring> lines_;
};

// A program of the test's own that keeps running under a name of its own:
// a copy of the run's desktop keeper, made before the program starts (its
// writing is then nothing protection sees), started when the test says.
class KeptRunning {
 public:
  KeptRunning(const std::wstring& folder, const std::wstring& name) : exe_(folder + name) {
    const std::wstring keeper =
        testing_support::FromHostPath(std::string(std::getenv("KORVANTA_BUILD")) + "/tests/wine_hold.exe");
    copied_ = CopyFileW(keeper.c_str(), exe_.c_str(), FALSE) != FALSE;
  }
  ~KeptRunning() {
    if (process_) {
      TerminateProcess(process_, 0);
      WaitForSingleObject(process_, 10000);
      CloseHandle(process_);
    }
    DeleteFileW(exe_.c_str());
  }
  KeptRunning(const KeptRunning&) = delete;
  KeptRunning& operator=(const KeptRunning&) = delete;
  bool Start() {
    if (!copied_) return false;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::wstring line = L"\"" + exe_ + L"\" 900";
    if (!CreateProcessW(exe_.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
      return false;
    CloseHandle(pi.hThread);
    process_ = pi.hProcess;
    return true;
  }
  // Its program file's name (without the folder, which the process list may spell otherwise).
  std::wstring Name() const { return exe_.substr(exe_.rfind(L'\\') + 1); }

 private:
  std::wstring exe_;
  bool copied_ = false;
  HANDLE process_ = nullptr;
};

// The options opened by 设置 on the protection page, a box of the
// protection settings clicked, and left by 确定.
void ClickInOptionsAndConfirm(HWND main, const std::wstring& box_text) {
  HWND settings = MainControlNamed(main, L"ibSettings");
  ASSERT_NE(settings, nullptr);
  HWND options = nullptr, confirm = nullptr, box = nullptr;
  ASSERT_TRUE(xdo::ClickCentre(settings));
  ASSERT_TRUE(WaitUntil([&] {
    const std::vector<HWND> pages = main_program::Children(main, L"KorvantaOptionsPage");
    options = pages.empty() ? nullptr : pages.front();
    confirm = options ? main_program::ChildTitled(options, L"Button", L"确定(&O)") : nullptr;
    box = options ? main_program::ChildTitled(options, L"Button", box_text) : nullptr;
    return confirm && box;
  }, 60)) << "设置 did not show the protection options";
  const bool before = SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
  ASSERT_TRUE(xdo::ClickCentre(box));
  ASSERT_TRUE(WaitUntil([&] { return (SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED) != before; }, 30))
      << "the click did not change " << text::ToUtf8(box_text);
  ASSERT_TRUE(xdo::ClickCentre(confirm));
  ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(options); }, 60))
      << "确定 did not go back to the protection page";
  ASSERT_TRUE(main_program::Settled(main));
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

namespace {

// Protection running, "保护进程" unticked and 确定: a program started then is
// not checked; ticked again and 确定: a program started then is. (The
// process watch looks every 10 seconds: a program started while it is off
// is waited for three of its rounds.)
TEST(ProtectionProgram, TheProcessSwitchChangedByOkAppliesToTheRunningProtection) {
  KORVANTA_PROGRAM_TEST();
  ProgramCopy program;
  const std::wstring tag = L"kvproc" + std::to_wstring(GetCurrentProcessId());
  KeptRunning before(program.folder.path(), tag + L"-before.exe");
  KeptRunning unticked(program.folder.path(), tag + L"-unticked.exe");
  // The watch started again takes the programs running then as known: one
  // started while it starts is no new program, so a program is started
  // after another until one comes after that moment.
  KeptRunning ticked[] = {{program.folder.path(), tag + L"-ticked0.exe"},
                          {program.folder.path(), tag + L"-ticked1.exe"},
                          {program.folder.path(), tag + L"-ticked2.exe"}};
  RunningProgram run(program, L"");
  ASSERT_TRUE(run.started);
  HWND main = run.ShownMainWindow();
  ASSERT_NE(main, nullptr) << "the main window did not show";
  ASSERT_TRUE(WaitUntil([&] { return Starts(ProtectionRow(main), L"已启动"); }, 180))
      << "protection did not start: " << text::ToUtf8(ProtectionRow(main));
  ResultsLog log(run.pi.dwProcessId);

  ASSERT_TRUE(before.Start());
  ASSERT_TRUE(WaitUntil([&] { return log.Has(L"进程扫描:", before.Name()); }, 90))
      << "a new program was not checked with the switch on; the log:\n" << log.Text();

  ASSERT_NO_FATAL_FAILURE(ClickInOptionsAndConfirm(main, L"保护进程"));
  ASSERT_TRUE(WaitUntil([&] { return Starts(ProtectionRow(main), L"已启动"); }, 120))
      << "protection does not run after 确定: " << text::ToUtf8(ProtectionRow(main)) << Logs(program);
  ASSERT_TRUE(unticked.Start());
  EXPECT_FALSE(WaitUntil([&] { return log.Has(L"进程扫描:", unticked.Name()); }, 30))
      << "a new program was checked with the switch off";

  ASSERT_NO_FATAL_FAILURE(ClickInOptionsAndConfirm(main, L"保护进程"));
  ASSERT_TRUE(WaitUntil([&] { return Starts(ProtectionRow(main), L"已启动"); }, 120))
      << "protection does not run after 确定: " << text::ToUtf8(ProtectionRow(main)) << Logs(program);
  bool checked = false;
  for (KeptRunning& next : ticked) {
    ASSERT_TRUE(next.Start());
    if ((checked = WaitUntil([&] { return log.Has(L"进程扫描:", next.Name()); }, 40))) break;
  }
  EXPECT_TRUE(checked) << "no new program was checked with the switch on again; the log:\n"
                       << log.Text();
  // Running before the switch came on again, it is no new program.
  EXPECT_FALSE(log.Has(L"进程扫描:", unticked.Name()));
  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(run.EndCode(60), 0);
}

}  // namespace

namespace {

// A shell folder of the prefix's user, made when missing, with its backslash.
std::wstring ShellFolder(int csidl) {
  wchar_t path[MAX_PATH] = L"";
  if (FAILED(SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, 0, path))) return L"";
  return std::wstring(path) + L"\\";
}

// The system-changes window's rows as "name|file or value" (empty while it was never made).
std::vector<std::wstring> ChangeRows(DWORD pid) {
  std::vector<std::wstring> rows;
  HWND window = WindowOf(L"KorvantaSystemChanges", pid);
  if (!window) return rows;
  for (HWND list : AllChildren(window, WC_LISTVIEWW))
    for (int i = 0; i < main_program::ListCount(list); ++i)
      rows.push_back(main_program::RemoteListText(list, i, 0) + L"|" +
                     main_program::RemoteListText(list, i, 2));
  return rows;
}

bool RowWith(const std::vector<std::wstring>& rows, const std::wstring& part) {
  for (const std::wstring& r : rows)
    if (text::FindNoCase(r, part) != std::wstring::npos) return true;
  return false;
}

std::string RowsText(const std::vector<std::wstring>& rows) {
  std::string all;
  for (const std::wstring& r : rows) all += text::ToUtf8(r) + "; ";
  return all;
}

// The process's shown message box whose text holds the word; null when none.
HWND MessageBoxWith(DWORD pid, const std::wstring& word) {
  for (HWND w = FindWindowExW(nullptr, nullptr, L"#32770", nullptr); w;
       w = FindWindowExW(nullptr, w, L"#32770", nullptr)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner != pid || !IsWindowVisible(w)) continue;
    if (main_program::TextOf(GetDlgItem(w, 0xFFFF)).find(word) != std::wstring::npos) return w;
  }
  return nullptr;
}

// The button of a box answered by a click, and the box gone.
void ClickToAnswer(HWND box, int button) {
  ASSERT_NE(box, nullptr);
  HWND b = GetDlgItem(box, button);
  ASSERT_NE(b, nullptr) << "no button " << button;
  ASSERT_TRUE(xdo::ClickCentre(b));
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 60))
      << "the click did not answer the box";
}

// The program's own shortcuts, which a finished wizard makes.
std::vector<std::wstring> OwnShortcuts() {
  return {basDefender::GetStartupShortcutPath(), basDefender::GetDesktopShortcutPath(),
          basDefender::GetQuickLaunchShortcutPath()};
}

// The first start's wizard finished with its defaults by clicks: the
// autorun shortcut it makes in the Startup folder is the program's own and
// no system change, while files put there before and after it are listed.
TEST(ProtectionProgram, TheWizardsOwnShortcutIsNoChange) {
  KORVANTA_PROGRAM_TEST();
  const std::wstring startup = ShellFolder(CSIDL_STARTUP);
  ASSERT_FALSE(startup.empty());
  for (const std::wstring& link : OwnShortcuts()) DeleteFileW(link.c_str());
  const std::wstring tag = L"kvwizard" + std::to_wstring(GetCurrentProcessId());
  const std::wstring probes[] = {startup + tag + L"-0.txt", startup + tag + L"-1.txt"};
  ProgramCopy program;
  RunningProgram run(program, L"");
  ASSERT_TRUE(run.started);
  const DWORD pid = run.pi.dwProcessId;
  HWND main = main_program::WaitForWindow(L"KorvantaMain", pid, 180);
  ASSERT_NE(main, nullptr) << "the main window did not show";
  HWND wizard = main_program::WaitForWindow(L"frmSetupWizard", pid, 60);
  ASSERT_NE(wizard, nullptr) << "the first start showed no wizard";
  ASSERT_TRUE(WaitUntil([&] { return Starts(ProtectionRow(main), L"已启动"); }, 180))
      << "protection did not start: " << text::ToUtf8(ProtectionRow(main));
  // The watch reads the Startup folder: a file put there is listed.
  testing_support::WriteAll(probes[0], std::string("kv"));
  ASSERT_TRUE(WaitUntil([&] { return RowWith(ChangeRows(pid), tag + L"-0"); }, 90))
      << "a file put in the Startup folder was not listed: " << RowsText(ChangeRows(pid));

  // 下一步, 下一步, 完成, as the user clicks them.
  for (const wchar_t* step : {L"2/3", L"3/3"}) {
    HWND next = main_program::ChildTitled(wizard, L"Button", L"下一步(&N)");
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(xdo::ClickCentre(next));
    ASSERT_TRUE(WaitUntil([&] { return main_program::ChildTitled(wizard, L"Static", step); }, 60))
        << "下一步 did not lead to " << text::ToUtf8(step);
  }
  HWND finish = main_program::ChildTitled(wizard, L"Button", L"完成");
  ASSERT_NE(finish, nullptr);
  ASSERT_TRUE(xdo::ClickCentre(finish));

  // Its message about the autorun shortcut.
  HWND box = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (box = MessageBoxWith(pid, L"启动菜单")) != nullptr; }, 60))
      << "完成 showed no message about the Startup shortcut";
  ASSERT_NO_FATAL_FAILURE(ClickToAnswer(box, IDOK));
  // Then its messages about the desktop's and the Quick Launch's shortcuts.
  for (const wchar_t* place : {L"桌面", L"快捷启动栏"}) {
    ASSERT_TRUE(WaitUntil([&] { return (box = MessageBoxWith(pid, place)) != nullptr; }, 60))
        << "no message about the shortcut of " << text::ToUtf8(place);
    ASSERT_NO_FATAL_FAILURE(ClickToAnswer(box, IDOK));
  }
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(wizard) || !IsWindowVisible(wizard); }, 60))
      << "the wizard did not close";
  EXPECT_TRUE(os::FileExists(basDefender::GetStartupShortcutPath())) << "no autorun shortcut";

  // A file put there after the shortcut is listed; the queue keeps their
  // order, so the shortcut was judged before it: only the two files are listed.
  testing_support::WriteAll(probes[1], std::string("kv"));
  ASSERT_TRUE(WaitUntil([&] { return RowWith(ChangeRows(pid), tag + L"-1"); }, 120))
      << "a file put in the Startup folder was not listed: " << RowsText(ChangeRows(pid))
      << Logs(program);
  const std::vector<std::wstring> rows = ChangeRows(pid);
  EXPECT_EQ(rows.size(), 2u) << RowsText(rows);
  EXPECT_FALSE(RowWith(rows, L".lnk")) << RowsText(rows);
  for (const std::wstring& p : probes) DeleteFileW(p.c_str());
  for (const std::wstring& link : OwnShortcuts()) DeleteFileW(link.c_str());
  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(run.EndCode(60), 0);
}

// A change blocked in the system-changes window by clicks (禁止修改, 是, 否)
// is backed up first; that backup, the program's own file, is not scanned
// as an object written on the disk: a file written after it beside it is.
TEST(ProtectionProgram, TheBackupOfABlockedChangeIsNotScannedAsAWrittenFile) {
  KORVANTA_PROGRAM_TEST();
  ProgramCopy program;
  RunningProgram run(program, L"");
  ASSERT_TRUE(run.started);
  const DWORD pid = run.pi.dwProcessId;
  HWND main = run.ShownMainWindow();
  ASSERT_NE(main, nullptr) << "the main window did not show";
  ASSERT_TRUE(WaitUntil([&] { return Starts(ProtectionRow(main), L"已启动"); }, 180))
      << "protection did not start: " << text::ToUtf8(ProtectionRow(main));
  ResultsLog log(pid);
  const std::wstring run_key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  const std::wstring name = L"kvblock" + std::to_wstring(GetCurrentProcessId());
  const std::wstring data = L"C:\\kvblock.exe";
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, run_key.c_str(), name.c_str(), REG_SZ, data.c_str(),
                            static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  ASSERT_TRUE(WaitUntil([&] { return RowWith(ChangeRows(pid), name); }, 90))
      << "the new Run value was not listed: " << RowsText(ChangeRows(pid));
  HWND changes = WindowOf(L"KorvantaSystemChanges", pid);
  ASSERT_NE(changes, nullptr);
  const std::vector<HWND> bars = AllChildren(changes, L"ToolbarWindow32");
  ASSERT_FALSE(bars.empty());
  // 禁止修改, the toolbar's third button.
  ASSERT_TRUE(main_program::ClickIn(bars.front(), main_program::RemoteRect(bars.front(), TB_GETITEMRECT, 2)));
  HWND box = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (box = MessageBoxWith(pid, L"禁止")) != nullptr; }, 60))
      << "禁止修改 asked nothing";
  ASSERT_NO_FATAL_FAILURE(ClickToAnswer(box, IDYES));
  ASSERT_TRUE(WaitUntil([&] { return (box = MessageBoxWith(pid, L"记住")) != nullptr; }, 60));
  ASSERT_NO_FATAL_FAILURE(ClickToAnswer(box, IDNO));
  ASSERT_TRUE(WaitUntil([&] {
    return RegGetValueW(HKEY_CURRENT_USER, run_key.c_str(), name.c_str(), RRF_RT_ANY, nullptr, nullptr,
                        nullptr) != ERROR_SUCCESS;
  }, 60)) << "the value was not removed";

  // The backup written before the removal, in its day's folder.
  std::wstring backup;
  const std::wstring root = program.folder / L"RegistryBackup\\";
  WIN32_FIND_DATAW day;
  HANDLE days = FindFirstFileW((root + L"*").c_str(), &day);
  for (BOOL more = days != INVALID_HANDLE_VALUE; more && backup.empty(); more = FindNextFileW(days, &day)) {
    if (!(day.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || day.cFileName[0] == L'.') continue;
    WIN32_FIND_DATAW file;
    HANDLE files = FindFirstFileW((root + day.cFileName + L"\\*.reg").c_str(), &file);
    if (files != INVALID_HANDLE_VALUE) {
      backup = root + day.cFileName + L"\\" + file.cFileName;
      FindClose(files);
    }
  }
  if (days != INVALID_HANDLE_VALUE) FindClose(days);
  ASSERT_FALSE(backup.empty()) << "no backup under " << text::ToUtf8(root);
  const std::wstring backup_name = backup.substr(backup.rfind(L'\\') + 1);
  // A file written beside it afterwards is scanned: its log line says the
  // backup's would have come before.
  const std::wstring after = backup.substr(0, backup.rfind(L'\\') + 1) + L"kvafter.txt";
  testing_support::WriteAll(after, std::string("kv"));
  ASSERT_TRUE(WaitUntil([&] { return log.Has(L"kvafter.txt"); }, 90))
      << "a file written beside the backup was not scanned; the log:\n" << log.Text();
  EXPECT_FALSE(log.Has(backup_name)) << "the backup was scanned; the log:\n" << log.Text();
  RegDeleteKeyValueW(HKEY_CURRENT_USER, run_key.c_str(), name.c_str());
  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(run.EndCode(60), 0);
}

}  // namespace
