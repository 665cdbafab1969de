// The real Korvanta.exe with protection as its first start leaves it (on,
// threats quarantined), the threat-report page never opened: the EICAR test
// file saved on the Desktop and one saved in the temporary folder, folders
// that were there long before the program started, are quarantined. And
// the protection page's 停止 and the options' 确定 clicked as a user does:
// protection the user stopped stays stopped through an OK; a changed switch
// starts it.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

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
#include "main_program_support.h"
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
    // Protection starts after the window shows and its watch a moment later:
    // test files are saved one after the other until one is taken away.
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
  HWND main = run.ShownMainWindow();
  ASSERT_NE(main, nullptr) << "the main window did not show";
  ASSERT_TRUE(WaitUntil([&] { return Starts(ProtectionRow(main), L"已启动"); }, 180))
      << "protection did not start: " << text::ToUtf8(ProtectionRow(main));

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
  KeptRunning ticked(program.folder.path(), tag + L"-ticked.exe");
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
  ASSERT_TRUE(ticked.Start());
  EXPECT_TRUE(WaitUntil([&] { return log.Has(L"进程扫描:", ticked.Name()); }, 90))
      << "a new program was not checked with the switch on again; the log:\n"
      << log.Text();
  // Running before the switch came on again, it is no new program.
  EXPECT_FALSE(log.Has(L"进程扫描:", unticked.Name()));
  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(run.EndCode(60), 0);
}

}  // namespace
