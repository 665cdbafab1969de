// A copy of the built program folder for tests that start the real
// Korvanta.exe, and the waits on its windows. Windows builds under Wine only.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <richedit.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/text_codec.h"
#include "page_check.h"
#include "support/gui_support.h"
#include "support/test_support.h"
#include "xdo_input.h"

// The tests that start the real program run from their scripts
// (main_window_win_test.sh, main_shutdown_win_test.sh: at 96 and 120 DPI),
// which set KORVANTA_PROGRAM_TESTS; the test program's own run leaves them
// out, so each program start happens once per picture size.
#define KORVANTA_PROGRAM_TEST()                                             \
  do {                                                                      \
    ASSERT_NE(std::getenv("KORVANTA_BUILD"), nullptr);                      \
    if (!std::getenv("KORVANTA_PROGRAM_TESTS")) GTEST_SKIP() << "run by its script"; \
  } while (0)

namespace main_program {

inline HWND WaitForWindow(const wchar_t* cls, DWORD pid, int seconds) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
  while (GetTickCount64() < end) {
    for (HWND w = FindWindowExW(nullptr, nullptr, cls, nullptr); w;
         w = FindWindowExW(nullptr, w, cls, nullptr)) {
      DWORD owner = 0;
      GetWindowThreadProcessId(w, &owner);
      if (owner == pid && IsWindowVisible(w)) return w;
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return nullptr;
}

// Prints the step with the seconds since the program's first step: a slow
// run shows where its time went.
inline void Mark(const char* step) {
  static const ULONGLONG start = GetTickCount64();
  std::printf("[%7.1f s] %s\n", static_cast<double>(GetTickCount64() - start) / 1000.0, step);
  std::fflush(stdout);
}

inline std::wstring TextOf(HWND hwnd) {
  wchar_t text[1024] = {};
  GetWindowTextW(hwnd, text, 1024);
  return text;
}

// Ends every process started from the folder that still runs.
inline void EndProcessesIn(const std::wstring& folder) {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snap, &entry); more; more = Process32NextW(snap, &entry)) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE,
                                 FALSE, entry.th32ProcessID);
    if (!process) continue;
    wchar_t path[MAX_PATH] = {};
    DWORD length = MAX_PATH;
    if (QueryFullProcessImageNameW(process, 0, path, &length) &&
        _wcsnicmp(path, folder.c_str(), folder.size()) == 0) {
      TerminateProcess(process, 1);
      WaitForSingleObject(process, 10000);
    }
    CloseHandle(process);
  }
  CloseHandle(snap);
}

// The set-up wizard a copy's first start shows beside the main window
// (before the start-up window goes): closed by its close box, as a user
// would; nothing when the start showed none.
inline void CloseFirstUseWizard(DWORD pid) {
  for (HWND w = FindWindowExW(nullptr, nullptr, L"frmSetupWizard", nullptr); w;
       w = FindWindowExW(nullptr, w, L"frmSetupWizard", nullptr)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner != pid || !IsWindowVisible(w)) continue;
    PostMessageW(w, WM_CLOSE, 0, 0);
    testing_support::PumpUntil([w] { return !IsWindow(w) || !IsWindowVisible(w); }, 30000);
    return;
  }
}

// A copy of the built program folder, in a new temporary folder or in one
// the test made (with its trailing backslash).
struct ProgramCopy {
  class Folder {
   public:
    Folder() : own_(std::make_unique<testing_support::TempFolder>()), path_(own_->path()) {}
    explicit Folder(std::wstring path) : path_(std::move(path)) {}
    const std::wstring& path() const { return path_; }
    std::wstring operator/(const std::wstring& name) const { return path_ + name; }

   private:
    std::unique_ptr<testing_support::TempFolder> own_;
    std::wstring path_;
  };
  Folder folder;
  std::wstring exe;
  ProgramCopy() { CopyBuild(); }
  explicit ProgramCopy(const std::wstring& into) : folder(into) { CopyBuild(); }
  ~ProgramCopy() { EndProcessesIn(folder.path()); }

 private:
  void CopyBuild() {
    const std::wstring bin = testing_support::FromHostPath(std::string(std::getenv("KORVANTA_BUILD")) + "/bin") + L"\\";
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((bin + L"*").c_str(), &found);
    for (BOOL more = find != INVALID_HANDLE_VALUE; more; more = FindNextFileW(find, &found))
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        CopyFileW((bin + found.cFileName).c_str(), (folder / found.cFileName).c_str(), FALSE);
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
    exe = folder / L"Korvanta.exe";
  }
};

}  // namespace main_program

namespace main_program {

// Korvanta.exe of the copy started with the arguments; the process is ended
// when the object goes, should the test leave it running.
struct RunningProgram {
  PROCESS_INFORMATION pi{};
  bool started = false;
  RunningProgram(const ProgramCopy& program, const std::wstring& arguments) {
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    std::wstring line = L"\"" + program.exe + L"\" " + arguments;
    started = CreateProcessW(program.exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             program.folder.path().c_str(), &si, &pi) != FALSE;
    if (started) CloseHandle(pi.hThread);
  }
  ~RunningProgram() {
    if (!started) return;
    if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hProcess);
  }
  bool Running() const { return started && WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT; }
  // The main window once shown, with the first start's set-up wizard
  // closed; null when it did not show in time.
  HWND ShownMainWindow(int seconds = 180) const {
    if (!started) return nullptr;
    HWND main = WaitForWindow(L"KorvantaMain", pi.dwProcessId, seconds);
    if (main) CloseFirstUseWizard(pi.dwProcessId);
    return main;
  }
  // Waits up to seconds for the end; answers the exit code, or -1 when it runs on.
  long EndCode(int seconds) const {
    if (WaitForSingleObject(pi.hProcess, static_cast<DWORD>(seconds) * 1000) != WAIT_OBJECT_0)
      return -1;
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    return static_cast<long>(code);
  }
};

// The top-level window of the process with that class and title, when shown.
inline HWND WaitForTitled(const wchar_t* cls, const std::wstring& title, DWORD pid, int seconds) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
  while (GetTickCount64() < end) {
    for (HWND w = FindWindowExW(nullptr, nullptr, cls, title.c_str()); w;
         w = FindWindowExW(nullptr, w, cls, title.c_str())) {
      DWORD owner = 0;
      GetWindowThreadProcessId(w, &owner);
      if (owner == pid && IsWindowVisible(w)) return w;
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return nullptr;
}

// Waits up to seconds until the test holds; answers whether it did.
template <typename F>
bool WaitUntil(F&& test, int seconds) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
  while (GetTickCount64() < end) {
    if (test()) return true;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  return test();
}

// The bytes of a file of the copy's configuration folder as text.
inline std::string ConfigFile(const ProgramCopy& program, const wchar_t* name) {
  const std::vector<uint8_t> bytes =
      testing_support::ReadAll(program.folder / (std::wstring(L"KorvantaConfig\\") + name));
  return std::string(bytes.begin(), bytes.end());
}

// Runs a shell command line on the host; answers what it printed.
inline std::string HostRun(const std::string& command) {
  const std::string file = testing_support::HostScratchName("shutdown") + ".txt";
  std::wstring line = L"sh -c \"" + text::FromUtf8("(" + command + ") > " + file + ".part 2>/dev/null; mv " +
                                                   file + ".part " + file) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  const std::wstring sh = testing_support::FromHostPath("/bin/sh");
  if (!CreateProcessW(sh.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return "<not started>";
  if (pi.hProcess) {  // else Wine's thread handle for a host program is a stale number
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  // Wine does not wait for a host program reliably: the file appears whole when it is done.
  const std::wstring path = testing_support::FromHostPath(file);
  if (!testing_support::PumpUntil(
          [&] { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }, 60000))
    return "<no output>";
  std::vector<uint8_t> bytes = testing_support::ReadAll(path);
  DeleteFileW(path.c_str());
  return std::string(bytes.begin(), bytes.end());
}

// Waits up to seconds until X shows the window (Wine maps it after the
// Win32 show) and it is the foreground window: from then on it takes keys.
inline bool WaitUntilTakesKeys(HWND hwnd, int seconds) {
  const unsigned long long x_window = xdo::XWindowOf(hwnd);
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
  bool mapped = x_window == 0;
  while (GetTickCount64() < end) {
    if (!mapped)
      mapped = HostRun("xwininfo -id " + std::to_string(x_window) + " | grep -c IsViewable") == "1\n";
    if (mapped) {
      xdo::BringToFront(hwnd);
      if (GetForegroundWindow() == hwnd) return true;
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  return false;
}

// What stood in front instead of a window of the program: the foreground
// window and the program's shown top-level windows, for a failure's message.
inline std::string InFrontOf(HWND hwnd) {
  const auto describe = [](HWND w) {
    wchar_t cls[64] = L"", title[128] = L"";
    GetClassNameW(w, cls, 64);
    GetWindowTextW(w, title, 128);
    return text::ToUtf8(cls) + " \"" + text::ToUtf8(title) + "\"";
  };
  std::string out = "in front: ";
  HWND front = GetForegroundWindow();
  out += front ? describe(front) : std::string("nothing");
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  out += "; the program shows:";
  for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner == pid && IsWindowVisible(w)) out += " [" + describe(w) + "]";
  }
  return out;
}

// Keeps the picture of a shown window as <build>/screenshots/<name>[-120dpi].png
// (taken from the X display) for the script to read; true when it was taken.
inline bool KeepScreenPicture(HWND hwnd, const std::string& name) {
  // Drawn whole first: a window just shown may still have controls not painted.
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored);
  const char* build = std::getenv("KORVANTA_BUILD");
  const unsigned long long x_window = xdo::XWindowOf(hwnd);
  if (!build || !x_window) return false;
  const std::string suffix = page_check::Dpi() == 96 ? "" : "-" + std::to_string(page_check::Dpi()) + "dpi";
  const std::string png = std::string(build) + "/screenshots/" + name + suffix + ".png";
  return HostRun("mkdir -p " + std::string(build) + "/screenshots && rm -f " + png + " && import -window " +
                 std::to_string(x_window) + " " + png + " && echo kept") == "kept\n";
}

// Keeps what the display shows where a window is (the windows in front of it
// included) as <build>/screenshots/<name>[-120dpi].png; true when it was taken.
inline bool KeepScreenArea(HWND hwnd, const std::string& name) {
  RECT rc{};
  const char* build = std::getenv("KORVANTA_BUILD");
  if (!build || !GetWindowRect(hwnd, &rc)) return false;
  const std::string suffix = page_check::Dpi() == 96 ? "" : "-" + std::to_string(page_check::Dpi()) + "dpi";
  const std::string png = std::string(build) + "/screenshots/" + name + suffix + ".png";
  const std::string area = std::to_string(rc.right - rc.left) + "x" + std::to_string(rc.bottom - rc.top) +
                           "+" + std::to_string(rc.left) + "+" + std::to_string(rc.top);
  return HostRun("mkdir -p " + std::string(build) + "/screenshots && rm -f " + png +
                 " && import -window root -crop " + area + " +repage " + png + " && echo kept") ==
         "kept\n";
}

// Keeps the picture of a shown window as <build>/screenshots/<name>[-120dpi].png
// (taken from the X display) and answers what tesseract reads in it.
inline std::string PictureText(HWND hwnd, const std::string& name) {
  const char* build = std::getenv("KORVANTA_BUILD");
  const unsigned long long x_window = xdo::XWindowOf(hwnd);
  if (!build || !x_window) return "<no picture>";
  const std::string suffix = page_check::Dpi() == 96 ? "" : "-" + std::to_string(page_check::Dpi()) + "dpi";
  const std::string png = std::string(build) + "/screenshots/" + name + suffix + ".png";
  return HostRun("mkdir -p " + std::string(build) + "/screenshots && import -window " +
                 std::to_string(x_window) + " " + png + " && convert " + png +
                 " -resize 400% -colorspace Gray -normalize - | tesseract stdin stdout -l chi_sim "
                 "--psm 6 | tr -d ' \\n'");
}


// The common controls of the program answer some questions only into a
// buffer of their own process: the buffer is made there, and read back.
class RemoteBuffer {
 public:
  RemoteBuffer(HWND hwnd, size_t size) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (process_) at_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  }
  ~RemoteBuffer() {
    if (at_) VirtualFreeEx(process_, at_, 0, MEM_RELEASE);
    if (process_) CloseHandle(process_);
  }
  RemoteBuffer(const RemoteBuffer&) = delete;
  RemoteBuffer& operator=(const RemoteBuffer&) = delete;
  bool Put(const void* data, size_t size, size_t offset = 0) {
    SIZE_T done = 0;
    return at_ && WriteProcessMemory(process_, static_cast<char*>(at_) + offset, data, size, &done) &&
           done == size;
  }
  bool Get(void* data, size_t size, size_t offset = 0) const {
    SIZE_T done = 0;
    return at_ && ReadProcessMemory(process_, static_cast<const char*>(at_) + offset, data, size, &done) &&
           done == size;
  }
  LPARAM Address(size_t offset = 0) const { return reinterpret_cast<LPARAM>(static_cast<char*>(at_) + offset); }

 private:
  HANDLE process_ = nullptr;
  void* at_ = nullptr;
};

// A rectangle a control of the program gives into a RECT (TB_GETRECT,
// TCM_GETITEMRECT, LVM_GETITEMRECT with its code in `in`); empty when it
// gave none.
inline RECT RemoteRect(HWND hwnd, UINT message, WPARAM wp, RECT in = {}) {
  RemoteBuffer buffer(hwnd, sizeof(RECT));
  DWORD_PTR answer = 0;
  if (!buffer.Put(&in, sizeof in) ||
      !SendMessageTimeoutW(hwnd, message, wp, buffer.Address(), SMTO_NORMAL, 30000, &answer) || !answer ||
      !buffer.Get(&in, sizeof in))
    return RECT{};
  return in;
}

// The text of a list view cell of the program.
inline std::wstring RemoteListText(HWND list, int item, int column) {
  constexpr int kChars = 1024;
  RemoteBuffer buffer(list, sizeof(LVITEMW) + kChars * sizeof(wchar_t));
  LVITEMW lv{};
  lv.iSubItem = column;
  lv.pszText = reinterpret_cast<LPWSTR>(buffer.Address(sizeof(LVITEMW)));
  lv.cchTextMax = kChars;
  wchar_t text[kChars] = {};
  DWORD_PTR ignored = 0;
  if (!buffer.Put(&lv, sizeof lv) ||
      !SendMessageTimeoutW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), buffer.Address(), SMTO_NORMAL,
                           30000, &ignored) ||
      !buffer.Get(text, sizeof text - sizeof(wchar_t), sizeof(LVITEMW)))
    return L"";
  return text;
}

// The image a list view row of the program shows; -1 when it gave none.
inline int RemoteListImage(HWND list, int item) {
  RemoteBuffer buffer(list, sizeof(LVITEMW));
  LVITEMW lv{};
  lv.mask = LVIF_IMAGE;
  lv.iItem = item;
  lv.iImage = -1;
  DWORD_PTR ignored = 0;
  if (!buffer.Put(&lv, sizeof lv) ||
      !SendMessageTimeoutW(list, LVM_GETITEMW, 0, buffer.Address(), SMTO_NORMAL, 30000, &ignored) ||
      !buffer.Get(&lv, sizeof lv))
    return -1;
  return lv.iImage;
}

// The whole text of a rich edit box of the program (its paragraphs ended by
// "\r"), read into a buffer made in the program's process: Wine hands a
// WM_GETTEXT of another process's rich edit back empty. Empty when it gave none.
inline std::wstring RemoteRichText(HWND box) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(box, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 30000, &length)) return L"";
  // The length counts ANSI bytes or line ends as two: never fewer characters than the text.
  const size_t chars = static_cast<size_t>(length) + 1;
  RemoteBuffer buffer(box, sizeof(GETTEXTEX) + chars * sizeof(wchar_t));
  GETTEXTEX request{};
  request.cb = static_cast<DWORD>(chars * sizeof(wchar_t));
  request.flags = GT_DEFAULT;
  request.codepage = 1200;  // UTF-16
  std::wstring text(chars, L'\0');
  DWORD_PTR got = 0;
  if (!buffer.Put(&request, sizeof request) ||
      !SendMessageTimeoutW(box, EM_GETTEXTEX, static_cast<WPARAM>(buffer.Address()),
                           buffer.Address(sizeof(GETTEXTEX)), SMTO_NORMAL, 30000, &got) ||
      !buffer.Get(text.data(), std::min<size_t>(static_cast<size_t>(got), chars) * sizeof(wchar_t),
                  sizeof(GETTEXTEX)))
    return L"";
  text.resize(std::min<size_t>(static_cast<size_t>(got), chars));
  return text;
}

// The text of a toolbar button of the program (by its command number).
inline std::wstring ButtonText(HWND bar, int id) {
  RemoteBuffer buffer(bar, 256 * sizeof(wchar_t));
  wchar_t text[256] = {};
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(bar, TB_GETBUTTONTEXTW, static_cast<WPARAM>(id), buffer.Address(), SMTO_NORMAL,
                           30000, &length) ||
      static_cast<LONG_PTR>(length) <= 0 || !buffer.Get(text, sizeof text - sizeof(wchar_t)))
    return L"";
  return text;
}

inline int ListCount(HWND list) { return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }

// The visible child windows (at any depth) of the class, in window order.
inline std::vector<HWND> Children(HWND parent, const wchar_t* cls) {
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
        if (_wcsicmp(name, s->cls) == 0 && IsWindowVisible(w)) s->found.push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The shown toolbar of the page whose button `id` reads `caption`, or that
// has `count` buttons; nullptr when there is none.
inline HWND PageToolbar(HWND page, int id, const std::wstring& caption, int count = 0) {
  for (HWND bar : Children(page, TOOLBARCLASSNAMEW)) {
    if (count > 0 && SendMessageW(bar, TB_BUTTONCOUNT, 0, 0) == count) return bar;
    if (count == 0 && ButtonText(bar, id) == caption) return bar;
  }
  return nullptr;
}

// The visible child of the class with that text; nullptr when there is none.
inline HWND ChildTitled(HWND parent, const wchar_t* cls, const std::wstring& text) {
  for (HWND w : Children(parent, cls))
    if (TextOf(w) == text) return w;
  return nullptr;
}

// The first top-level window of the class that the process shows; nullptr
// when there is none.
inline HWND ShownWindow(const wchar_t* cls, DWORD pid) {
  for (HWND w = FindWindowExW(nullptr, nullptr, cls, nullptr); w; w = FindWindowExW(nullptr, w, cls, nullptr)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner == pid && IsWindowVisible(w)) return w;
  }
  return nullptr;
}

// Waits until the window's thread has handled what came before (a click's
// command included): a message sent to it returns only then.
inline bool Settled(HWND hwnd) {
  DWORD_PTR ignored = 0;
  return SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &ignored) != 0;
}

// A real click at the middle of a rectangle of a window of the program.
inline bool ClickIn(HWND hwnd, const RECT& rc) {
  if (rc.right <= rc.left || rc.bottom <= rc.top) return false;
  return xdo::Click(hwnd, (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
}

// Keys given to the program's window until the state they lead to (each
// retry printed): the display now and then loses a key given the instant a
// window came to the front. Given unwaited (xdo::RunUnwaited says why).
// A retry first waits until the display's focus is on the window
// (xdo::FocusX): the unwaited focus may have come after the lost keys.
inline bool KeyUntil(HWND window, const wchar_t* keys, const std::function<bool()>& done, int seconds) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0)
      std::printf("%s given again (display focus %s)\n", text::ToUtf8(keys).c_str(),
                  xdo::FocusX(window) ? "on it" : "elsewhere");
    if (!xdo::KeyUnwaited(window, keys)) return false;
    if (WaitUntil(done, attempt < 2 ? seconds / 3 + 1 : seconds)) return true;
  }
  return false;
}

}  // namespace main_program
