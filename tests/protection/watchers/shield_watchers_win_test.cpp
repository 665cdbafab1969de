// The in-process watchers of real-time protection under Wine: the shell
// notifier against the platform's own SHChangeNotify (delivered to windows
// of this process), a new drive as a letter mapped to a test folder through
// the prefix's dosdevices, the clipboard set by a helper process, and the
// process poll seeing the inspection tests' helper program start.
#include <windows.h>

#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/text_codec.h"
#include "inspection/process_helper_client.h"
#include "protection/pending_files.h"
#include "protection/shell_notifier.h"
#include "protection/shield_watchers.h"
#include "scanner/road/threat_scanner.h"
#include "support/gui_support.h"
#include "support/test_support.h"

namespace {

using testing_support::PumpUntil;

std::wstring BuildPath(const std::string& relative) {
  const char* build = std::getenv("KORVANTA_BUILD");
  return testing_support::FromHostPath(std::string(build ? build : ".") + "/" + relative);
}

std::string HostPath(const std::wstring& windows_path) {
  using Fn = char*(CDECL*)(const wchar_t*);
  auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!fn) return {};
  char* unix_path = fn(windows_path.c_str());
  if (!unix_path) return {};
  std::string out = unix_path;
  HeapFree(GetProcessHeap(), 0, unix_path);
  return out;
}

// Starts a program; with wait, serves this thread's messages until it ends
// and answers its exit code.
struct Started {
  HANDLE process = nullptr;
  DWORD code = STILL_ACTIVE;
};
Started Start(const std::wstring& exe, const std::wstring& args, bool wait) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::wstring line = L"\"" + exe + L"\" " + args;
  Started s;
  if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi))
    return s;
  CloseHandle(pi.hThread);
  s.process = pi.hProcess;
  if (wait) {
    PumpUntil([&] { return WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; }, 30000);
    GetExitCodeProcess(pi.hProcess, &s.code);
    CloseHandle(pi.hProcess);
    s.process = nullptr;
  }
  return s;
}

void Write(const std::wstring& path, const std::string& bytes) {
  testing_support::WriteAll(path, bytes);
}

struct Queued {
  std::wstring file;
  int32_t content;
  int32_t action;
};

// A page that records what the watchers queue.
class Recorder {
 public:
  WatcherSink Sink() {
    WatcherSink sink;
    sink.Paused = [this] { return paused; };
    sink.Cancelled = [] { return false; };
    sink.AddPendingFile = [this](const std::wstring& f, int32_t c, int32_t a) {
      files.push_back({f, c, a});
    };
    sink.AddPendingText = [this](const std::wstring& t) { texts.push_back(t); };
    sink.AutoRunScanner = [this] { return &scanner; };
    return sink;
  }
  bool HasFile(const std::wstring& f) const { return Find(f) != nullptr; }
  const Queued* Find(const std::wstring& f) const {
    for (const Queued& q : files)
      if (text::EqualsNoCase(q.file, f)) return &q;
    return nullptr;
  }
  int Times(const std::wstring& f) const {
    return static_cast<int>(std::count_if(files.begin(), files.end(), [&](const Queued& q) {
      return text::EqualsNoCase(q.file, f);
    }));
  }
  bool HasText(const std::wstring& t) const {
    return std::find(texts.begin(), texts.end(), t) != texts.end();
  }

  bool paused = false;
  std::vector<Queued> files;
  std::vector<std::wstring> texts;
  cThreatScanner scanner;
};

// --- The shell notifier ---

struct Heard {
  std::wstring event, first, second;
  int32_t index = -1;
};

class Listener {
 public:
  explicit Listener(cShellNotifier& n) {
    auto one = [this](const wchar_t* name) {
      return [this, name](const std::wstring& p, LPCITEMIDLIST) { heard.push_back({name, p, L""}); };
    };
    auto two = [this](const wchar_t* name) {
      return [this, name](const std::wstring& a, const std::wstring& b, LPCITEMIDLIST,
                          LPCITEMIDLIST) { heard.push_back({name, a, b}); };
    };
    struct Named {
      Event<const std::wstring&, LPCITEMIDLIST>& event;
      const wchar_t* name;
    } named[] = {{n.FileDeleted, L"FileDeleted"},         {n.FileCreated, L"FileCreated"},
                 {n.FolderCreated, L"FolderCreated"},     {n.FolderDeleted, L"FolderDeleted"},
                 {n.FolderUpdated, L"FolderUpdated"},     {n.NetFolderShared, L"NetFolderShared"},
                 {n.NetFolderUnShared, L"NetFolderUnShared"}, {n.MediaAdded, L"MediaAdded"},
                 {n.MediaRemoved, L"MediaRemoved"},       {n.DriveAdded, L"DriveAdded"},
                 {n.DriveRemoved, L"DriveRemoved"},       {n.ServerDisconnected, L"ServerDisconnected"},
                 {n.ItemUpdated, L"ItemUpdated"}};
    for (Named& e : named) c1_.push_back(e.event.Subscribe(one(e.name)));
    c2_.push_back(n.FileRenamed.Subscribe(two(L"FileRenamed")));
    c2_.push_back(n.FolderRenamed.Subscribe(two(L"FolderRenamed")));
    index_ = n.SystemImgListChanged.Subscribe(
        [this](int32_t i) { heard.push_back({L"SystemImgListChanged", L"", L"", i}); });
  }
  // Waits for the next event after those heard so far.
  bool Next(Heard& out) {
    const size_t before = seen_;
    if (!PumpUntil([&] { return heard.size() > before; }, 10000)) return false;
    out = heard[seen_++];
    return true;
  }
  std::vector<Heard> heard;

 private:
  size_t seen_ = 0;
  std::vector<Event<const std::wstring&, LPCITEMIDLIST>::Connection> c1_;
  std::vector<Event<const std::wstring&, const std::wstring&, LPCITEMIDLIST, LPCITEMIDLIST>::Connection>
      c2_;
  Event<int32_t>::Connection index_;
};

TEST(ShellNotifier, NotificationsBecomeTheirEvents) {
  testing_support::TempFolder folder;
  const std::wstring a = folder / L"a.txt", b = folder / L"b.txt";
  // The platform names an item by its path only while the path exists.
  Write(a, "a");
  Write(b, "b");
  const std::wstring share = folder.path().substr(0, folder.path().size() - 1);
  cShellNotifier notifier;
  ASSERT_NE(notifier.hWnd(), nullptr);
  wchar_t name[64] = L"", klass[64] = L"";
  GetWindowTextW(notifier.hWnd(), name, 64);
  GetClassNameW(notifier.hWnd(), klass, 64);
  EXPECT_STREQ(name, L"Shell Notify");
  EXPECT_STREQ(klass, L"shNotNotify");
  EXPECT_FALSE(IsWindowVisible(notifier.hWnd()));
  notifier.StartWatch();
  const ULONG id = notifier.RegistrationID();
  ASSERT_NE(id, 0u);
  notifier.StartWatch();  // registers once
  EXPECT_EQ(notifier.RegistrationID(), id);
  Listener listen(notifier);

  const std::wstring root = L"C:\\";
  struct Case {
    LONG value;
    const wchar_t* first;
    const wchar_t* second;
    const wchar_t* event;
  } cases[] = {
      {SHCNE_DRIVEADD, root.c_str(), nullptr, L"DriveAdded"},
      {SHCNE_MEDIAINSERTED, root.c_str(), nullptr, L"MediaAdded"},
      {SHCNE_NETSHARE, share.c_str(), nullptr, L"NetFolderShared"},
      {SHCNE_RENAMEITEM, a.c_str(), b.c_str(), L"FileRenamed"},
      {SHCNE_CREATE, b.c_str(), nullptr, L"FileCreated"},
      {SHCNE_ATTRIBUTES, b.c_str(), nullptr, L"ItemUpdated"},
  };
  for (const Case& c : cases) {
    SHChangeNotify(c.value, SHCNF_PATHW | SHCNF_FLUSH, c.first, c.second);
    Heard h;
    ASSERT_TRUE(listen.Next(h)) << text::ToUtf8(c.event);
    EXPECT_EQ(h.event, c.event);
    EXPECT_TRUE(text::EqualsNoCase(h.first, c.first)) << text::ToUtf8(h.first);
    if (c.second) {
      EXPECT_TRUE(text::EqualsNoCase(h.second, c.second)) << text::ToUtf8(h.second);
    }
  }

  // The image index comes as a value item (its size, the index and a second
  // value, then the end), as the platform makes it from SHCNF_DWORD; Wine
  // passes identifier lists through but drops SHCNF_DWORD. An unknown value
  // raises nothing (the next event heard is the one after it).
#pragma pack(push, 1)
  struct {
    USHORT cb = 10;
    DWORD item1 = 7, item2 = 0;
    USHORT end = 0;
  } index_item;
#pragma pack(pop)
  SHChangeNotify(SHCNE_UPDATEIMAGE, SHCNF_IDLIST | SHCNF_FLUSH, &index_item, nullptr);
  Heard h;
  ASSERT_TRUE(listen.Next(h));
  EXPECT_EQ(h.event, L"SystemImgListChanged");
  EXPECT_EQ(h.index, 7);
  SHChangeNotify(SHCNE_FREESPACE, SHCNF_PATHW | SHCNF_FLUSH, root.c_str(), nullptr);
  SHChangeNotify(SHCNE_DRIVEREMOVED, SHCNF_PATHW | SHCNF_FLUSH, root.c_str(), nullptr);
  ASSERT_TRUE(listen.Next(h));
  EXPECT_EQ(h.event, L"DriveRemoved");

  // A virtual item (the computer folder) has no file-system path.
  LPITEMIDLIST computer = nullptr;
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &computer), S_OK);
  SHChangeNotify(SHCNE_UPDATEITEM, SHCNF_IDLIST | SHCNF_FLUSH, computer, nullptr);
  CoTaskMemFree(computer);
  ASSERT_TRUE(listen.Next(h));
  EXPECT_EQ(h.event, L"ItemUpdated");
  EXPECT_EQ(h.first, L"");

  // After the end of the watch a new start watches again.
  notifier.StopWatch();
  EXPECT_EQ(notifier.RegistrationID(), 0u);
  notifier.StartWatch();
  EXPECT_NE(notifier.RegistrationID(), 0u);
  SHChangeNotify(SHCNE_MEDIAREMOVED, SHCNF_PATHW | SHCNF_FLUSH, root.c_str(), nullptr);
  ASSERT_TRUE(listen.Next(h));
  EXPECT_EQ(h.event, L"MediaRemoved");
  PumpUntil([] { return false; }, 100);
  EXPECT_EQ(listen.heard.size(), 10u) << "an event came twice or without its notification";
}

TEST(ShellNotifier, ASecondNotifierIsInertAndTheClassIsFreeAgainAfterTheFirst) {
  {
    cShellNotifier first;
    ASSERT_NE(first.hWnd(), nullptr);
    cShellNotifier second;
    EXPECT_EQ(second.hWnd(), nullptr);
    second.StartWatch();
    EXPECT_EQ(second.RegistrationID(), 0u);
    first.StartWatch();
    EXPECT_NE(first.RegistrationID(), 0u);
  }
  cShellNotifier later;
  EXPECT_NE(later.hWnd(), nullptr);
}

// --- New drives ---

// A drive letter linked to a folder through the prefix's dosdevices for the
// test's life.
class MappedDrive {
 public:
  explicit MappedDrive(const std::wstring& folder) {
    const char* prefix = std::getenv("WINEPREFIX");
    DWORD used = GetLogicalDrives();
    char letter = 0;
    for (char l = 'e'; l <= 'y' && !letter; ++l)
      if (!(used & (1u << (l - 'a')))) letter = l;
    if (!prefix || !letter) return;
    link_ = std::string(prefix) + "/dosdevices/" + letter + ":";
    std::string target = HostPath(folder);
    if (!target.empty() && target.back() == '/') target.pop_back();
    const std::wstring root = std::wstring(1, static_cast<wchar_t>(std::toupper(letter))) + L":\\";
    Run("/bin/ln", "-sfn \"" + target + "\" \"" + link_ + "\"");
    if (PumpUntil([&] { return Exists(root); })) root_ = root;
  }
  ~MappedDrive() {
    if (link_.empty()) return;
    Run("/bin/rm", "-f \"" + link_ + "\"");
    if (!root_.empty()) PumpUntil([&] { return !Exists(root_); });
  }
  const std::wstring& root() const { return root_; }

 private:
  // A host program: the test waits on what it does, not on its end. It gets
  // the null device for its standard handles: with this program's own, the
  // test's later output was lost.
  static void Run(const std::string& tool, const std::string& args) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE null = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &sa, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = si.hStdOutput = si.hStdError = null;
    PROCESS_INFORMATION pi{};
    const std::wstring exe = testing_support::FromHostPath(tool);
    std::wstring line = L"\"" + exe + L"\" " + text::FromUtf8(args);
    if (CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                       &pi)) {
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
    }
    CloseHandle(null);
  }
  static bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  std::string link_;
  std::wstring root_;
};

class DriveWatch : public testing::Test {
 protected:
  void SetUp() override {
    // Two files, a sub-folder with a file of its own and an autorun file
    // naming a program in the sub-folder.
    Write(folder_ / L"one.txt", "1");
    Write(folder_ / L"two.exe", "MZ");
    CreateDirectoryW((folder_ / L"sub").c_str(), nullptr);
    Write(folder_ / L"sub\\run.exe", "MZ");
    Write(folder_ / L"sub\\inner.txt", "x");
    Write(folder_ / L"autorun.inf", "[AutoRun]\r\nopen=sub\\run.exe\r\n");
  }
  testing_support::TempFolder folder_;
  Recorder page_;
};

TEST_F(DriveWatch, ANewDriveQueuesItsRootFilesAndItsAutorunTarget) {
  MappedDrive drive(folder_.path());
  ASSERT_FALSE(drive.root().empty()) << "no drive letter could be linked";
  const std::wstring e = drive.root();
  ASSERT_EQ(GetFileAttributesW((e + L"sub\\run.exe").c_str()) != INVALID_FILE_ATTRIBUTES, true);
  cShieldWatchers watchers(page_.Sink());
  watchers.StartShellNotifier();
  SHChangeNotify(SHCNE_DRIVEADD, SHCNF_PATHW | SHCNF_FLUSH, e.c_str(), nullptr);
  ASSERT_TRUE(PumpUntil([&] { return page_.HasFile(e + L"sub\\run.exe"); }))
      << "nothing queued from " << text::ToUtf8(e);
  for (const wchar_t* name : {L"one.txt", L"two.exe", L"autorun.inf", L"sub\\run.exe"}) {
    const ::Queued* q = page_.Find(e + name);
    ASSERT_NE(q, nullptr) << text::ToUtf8(name);
    EXPECT_EQ(q->content, kContentDrive);
    EXPECT_EQ(q->action, kFileAdded);
  }
  EXPECT_EQ(page_.files.size(), 4u) << "a file of the sub-folder was queued";
  EXPECT_FALSE(page_.HasFile(e + L"sub\\inner.txt"));
}

TEST_F(DriveWatch, ASharedFolderIsSearchedWithoutTheAutorunCheckAndPausedNothing) {
  cShieldWatchers watchers(page_.Sink());
  watchers.StartShellNotifier();
  const std::wstring share = folder_.path();
  SHChangeNotify(SHCNE_NETSHARE, SHCNF_PATHW | SHCNF_FLUSH, share.c_str(), nullptr);
  ASSERT_TRUE(PumpUntil([&] { return page_.HasFile(share + L"autorun.inf"); }));
  EXPECT_TRUE(page_.HasFile(share + L"one.txt"));
  EXPECT_TRUE(page_.HasFile(share + L"two.exe"));
  EXPECT_FALSE(page_.HasFile(share + L"sub\\run.exe"));
  EXPECT_EQ(page_.files.size(), 3u);

  page_.files.clear();
  page_.paused = true;
  watchers.HandleNewDrive(share);
  EXPECT_TRUE(page_.files.empty());
}

// --- The clipboard ---

class ClipboardWatch : public testing::Test {
 protected:
  static std::wstring Helper() { return BuildPath("tests/watchers_helper/clip_helper.exe"); }
  static DWORD SetClipboard(const std::wstring& args) { return Start(Helper(), args, true).code; }
  testing_support::TempFolder folder_;
  Recorder page_;
};

TEST_F(ClipboardWatch, TextFromAnotherProgramIsQueuedTrimmedAndFilesOnlyWithoutText) {
  cShieldWatchers watchers(page_.Sink());
  watchers.StartClipboardViewer();
  ASSERT_TRUE(watchers.ClipboardViewer().Joined());

  ASSERT_EQ(SetClipboard(L"text \"  hello 世界  \""), 0u);
  ASSERT_TRUE(PumpUntil([&] { return page_.HasText(L"hello 世界"); }));

  // Blanks queue nothing: the next text is the first one heard after them.
  page_.texts.clear();
  ASSERT_EQ(SetClipboard(L"text \"   \""), 0u);
  ASSERT_EQ(SetClipboard(L"text after-blanks"), 0u);
  ASSERT_TRUE(PumpUntil([&] { return page_.HasText(L"after-blanks"); }));
  EXPECT_EQ(page_.texts.front(), L"after-blanks");

  const std::wstring a = folder_ / L"a.exe", b = folder_ / L"文件 b.txt";
  Write(a, "MZ");
  Write(b, "b");
  ASSERT_EQ(SetClipboard(L"files \"" + a + L"\" \"" + b + L"\""), 0u);
  ASSERT_TRUE(PumpUntil([&] { return page_.HasFile(a) && page_.HasFile(b); }));
  for (const std::wstring& f : {a, b}) {
    EXPECT_EQ(page_.Find(f)->content, kContentProcess);
    EXPECT_EQ(page_.Find(f)->action, kFileAdded);
  }

  const std::wstring c = folder_ / L"c.exe";
  ASSERT_EQ(SetClipboard(L"both text-and-files \"" + c + L"\""), 0u);
  ASSERT_TRUE(PumpUntil([&] { return page_.HasText(L"text-and-files"); }));
  EXPECT_FALSE(page_.HasFile(c));

  // Paused: nothing; after the stop the window has left the chain.
  page_.paused = true;
  page_.texts.clear();
  watchers.m_ucmClipboardViewer_ClipboardChanged();
  EXPECT_TRUE(page_.texts.empty());
  watchers.StopClipboardViewer();
  EXPECT_FALSE(watchers.ClipboardViewer().Joined());
  EXPECT_NE(GetClipboardViewer(), watchers.hWnd());
}

// --- New processes ---

TEST(ProcessWatch, ANewProgramIsQueuedOnceAndTheStopEndsThePoll) {
  const std::wstring helper = BuildPath("tests/inspection_helper/proc_helper.exe");
  testing_support::TempFolder folder;
  const std::wstring marker = folder / L"marker_helper.exe";
  ASSERT_TRUE(CopyFileW(helper.c_str(), marker.c_str(), FALSE));
  Recorder page;
  cShieldWatchers watchers(page.Sink());
  watchers.SetProcessPeriod(200);
  watchers.StartProcessWatch();
  EXPECT_EQ(watchers.ProcessPeriod(), 200);

  // Each helper runs until its input ends (when it goes out of scope).
  inspection_test::Helper first(L"sleep", helper);
  ASSERT_TRUE(first.ok());
  EXPECT_TRUE(PumpUntil([&] { return page.HasFile(helper); }, 20000)) << "the helper was not seen";
  // A second copy of a running program is not new; the marker started after
  // it shows the poll has looked since.
  inspection_test::Helper second(L"sleep", helper);
  inspection_test::Helper third(L"sleep", marker);
  ASSERT_TRUE(second.ok() && third.ok());
  EXPECT_TRUE(PumpUntil([&] { return page.HasFile(marker); }, 20000)) << "the marker was not seen";
  EXPECT_EQ(page.Times(helper), 1);
  const ::Queued* q = page.Find(helper);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->content, kContentProcess);
  EXPECT_EQ(q->action, kFileAdded);

  // Paused, a tick sees nothing; the program started meanwhile is queued
  // once protection goes on.
  const std::wstring late = folder / L"late_helper.exe";
  ASSERT_TRUE(CopyFileW(helper.c_str(), late.c_str(), FALSE));
  page.paused = true;
  inspection_test::Helper fourth(L"sleep", late);
  ASSERT_TRUE(fourth.ok());
  watchers.m_ucmShieldProcess_Timer();
  EXPECT_FALSE(page.HasFile(late));
  page.paused = false;
  EXPECT_TRUE(PumpUntil([&] { return page.HasFile(late); }, 20000));

  watchers.StopProcessWatch();
  EXPECT_EQ(watchers.ProcessPeriod(), 0);
}

}  // namespace
