// Version detection, download with verification, unpacking and replacement
// against the test HTTP server on 127.0.0.1 (Wine's WinINet), packages made
// by Python's zipfile, digests by md5sum, and the replacement batch run by
// Wine's own cmd.
#include <gtest/gtest.h>

#include <algorithm>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "controls/listview/listview.h"
#include "detection/threat_db_registry.h"
#include "foundation/error_log.h"
#include "foundation/ini.h"
#include "foundation/md5.h"
#include "foundation/md5x.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "startup/general_settings.h"
#include "startup/settings_env.h"
#include "support/call_log.h"
#include "support/test_support.h"
#include "test_server.h"
#include "update_package.h"
#include "answer_watch.h"
#include "update_boxes.h"
#include "small_folder.h"
#include "inspection/process.h"
#include "update/connected_state.h"
#include "update/http_client.h"
#include "update/update_info.h"
#include "update/update_install.h"
#include "update/update_rules.h"
#include "update/update_server_check.h"
#include "update/update_servers.h"
#include "windows/main/app_run_state.h"
#include "windows/main/main_window_services.h"
#include "windows/main/update_progress.h"
#include "windows/page_check.h"
#include "windows/update/update_window.h"

namespace {

using testing_support::ReadAll;
using testing_support::WriteAll;
using update_test::MakePackage;
using update_test::RunHost;
using update_test::TestServer;

// A view that records what the flow did; the window's close applies.
struct FlowView : UpdateCheckView {
  std::vector<std::wstring> logs, notices, progress, rows;
  std::function<void()> on_close;
  std::function<void(const std::wstring&)> on_log;
  void AddLog(const std::wstring& text, int32_t) override {
    logs.push_back(text);
    if (on_log) on_log(text);
  }
  void ShowMessage(const std::wstring& text, int32_t, int32_t) override { notices.push_back(text); }
  bool Ask(const std::wstring&) override { return true; }
  void Pump() override {}
  void SetBusy(bool) override {}
  void FlashTaskbar() override {}
  void ShowStartTime() override {}
  bool DetectVersion(int32_t&) override { return false; }
  void DoUpdate() override {}
  void CloseWindow() override {
    if (on_close) on_close();
  }
  void ListPackage(const std::wstring& title, int32_t, const std::wstring&, int32_t number) override {
    rows.push_back(title + L"|" + std::to_wstring(number));
  }
  void SendProgress(const std::wstring& text) override {
    progress.push_back(text);
    if (on_progress) on_progress();
  }
  std::function<void()> on_progress;
  bool Logged(const std::wstring& line) const {
    for (const auto& l : logs)
      if (l == line) return true;
    return false;
  }
};

std::string Text(const std::wstring& path) {
  auto b = ReadAll(path);
  return std::string(b.begin(), b.end());
}

// A ZIP of one deflated entry of `total` zero bytes that states `stated` as
// its size (zlib compresses, the headers are written by struct), and its
// md5sum through hashlib.
std::string MakeZeros(const std::wstring& path, const std::string& name, uint64_t total,
                      uint64_t stated) {
  const std::wstring md5_file = path + L".md5";
  os::RemoveFile(md5_file);
  const std::string s =
      "import zlib, struct, hashlib\n"
      "p=r'" + update_test::HostPath(path) + "'\n"
      "n=b'" + name + "'\ntotal=" + std::to_string(total) + "\nstated=" + std::to_string(stated) + "\n"
      "co=zlib.compressobj(9, zlib.DEFLATED, -15)\nchunk=bytes(1<<20)\nbody=bytearray()\ncrc=0\n"
      "for i in range(total//len(chunk)):\n    body+=co.compress(chunk)\n    crc=zlib.crc32(chunk,crc)\n"
      "rest=bytes(total%len(chunk))\nbody+=co.compress(rest)+co.flush()\ncrc=zlib.crc32(rest,crc)\n"
      "local=struct.pack('<IHHHHHIIIHH',0x04034b50,20,0,8,0,0x21,crc,len(body),stated,len(n),0)+n\n"
      "cd=struct.pack('<IHHHHHHIIIHHHHHII',0x02014b50,20,20,0,8,0,0x21,crc,len(body),stated,len(n),0,0,0,0,0,0)+n\n"
      "end=struct.pack('<IHHHHIIH',0x06054b50,0,0,1,1,len(cd),len(local)+len(body),0)\n"
      "data=bytes(local)+bytes(body)+cd+end\nopen(p,'wb').write(data)\n"
      "open(r'" + update_test::HostPath(md5_file) + "','w').write(hashlib.md5(data).hexdigest())\n";
  RunHost(s, path + L".done");
  auto bytes = ReadAll(md5_file);
  return std::string(bytes.begin(), bytes.end());
}

// The largest size a measure gives while it is watched, from a thread of
// its own every few milliseconds (a lower bound of the true peak).
class PeakWatch {
 public:
  explicit PeakWatch(std::function<uint64_t()> measure) : measure_(std::move(measure)) {
    thread_ = std::thread([this] {
      while (!stop_) {
        peak_ = std::max<uint64_t>(peak_, measure_());
        Sleep(2);
      }
    });
  }
  ~PeakWatch() { Stop(); }
  uint64_t Stop() {
    if (thread_.joinable()) {
      stop_ = true;
      thread_.join();
    }
    return peak_;
  }

 private:
  std::function<uint64_t()> measure_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> peak_{0};
  std::thread thread_;
};

// This process's unpacking folders below the temporary folder
// ("KorvantaUpdate.<process>.<n>\\"), each with its trailing backslash.
std::vector<std::wstring> UnpackFolders() {
  std::vector<std::wstring> found;
  const std::wstring temp = os::TempFolder();
  const std::wstring base = temp + (temp.ends_with(L"\\") ? L"" : L"\\");
  const std::wstring mask = base + L"KorvantaUpdate." + std::to_wstring(GetCurrentProcessId()) + L".*";
  WIN32_FIND_DATAW folder;
  HANDLE h = FindFirstFileW(mask.c_str(), &folder);
  if (h == INVALID_HANDLE_VALUE) return found;
  do {
    if (folder.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      found.push_back(base + folder.cFileName + L"\\");
  } while (FindNextFileW(h, &folder));
  FindClose(h);
  std::sort(found.begin(), found.end());
  return found;
}

// The files in this process's unpacking folders, with their sizes.
std::vector<std::pair<std::wstring, uint64_t>> UnpackedLeftovers() {
  std::vector<std::pair<std::wstring, uint64_t>> found;
  for (const std::wstring& dir : UnpackFolders()) {
    WIN32_FIND_DATAW file;
    HANDLE f = FindFirstFileW((dir + L"*").c_str(), &file);
    if (f == INVALID_HANDLE_VALUE) continue;
    do {
      if (file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      found.emplace_back(dir + file.cFileName,
                         (static_cast<uint64_t>(file.nFileSizeHigh) << 32) | file.nFileSizeLow);
    } while (FindNextFileW(f, &file));
    FindClose(f);
  }
  return found;
}
uint64_t LargestUnpacked() {
  uint64_t most = 0;
  for (const auto& [path, size] : UnpackedLeftovers()) most = std::max(most, size);
  return most;
}

// Waits until the file is gone (the batch deletes itself last).
bool WaitGone(const std::wstring& path, uint64_t ms = 60000) {
  const uint64_t deadline = os::MonotonicMilliseconds() + ms;
  while (os::FileExists(path) && os::MonotonicMilliseconds() < deadline)
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  return !os::FileExists(path);
}

class UpdateFlowTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    try {
      server_ = new TestServer();
    } catch (const std::exception& e) {
      start_error_ = e.what();
    }
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(server_, nullptr) << start_error_;
    if (SystemPaths().SystemFolder.empty()) basHelper2::InitSystemPaths();
    root_ = env_.dir() / L"www\\";
    os::MakeFolders(root_);
    server_->ServeFolder(root_);
    app_ = basHelper2::GetAppFolder();
    target_ = app_ + L"upd flow test\\";
    os::MakeFolders(target_);
    saved_registry_ = basThreatDBCacheFile::ThreatDBRegistry;
    saved_settings_ = basDefender::Settings();
    basUpdate::UpdateServers().clear();
    info_path_ = env_.dir() / L"KorvantaUpdateInfo.cfg";
    server_record_.strTitle = L"测试服务器";
    server_record_.strServer = L"127.0.0.1";
    server_record_.lngPort = server_->port();
    server_record_.strConfig = info_path_;
    UpdateApplyPending = false;
    UpdateHarmSitesReplaced = false;
    basUpdate::PendingMainVersion.clear();
  }
  void TearDown() override {
    basThreatDBCacheFile::ThreatDBRegistry = saved_registry_;
    basDefender::Settings() = saved_settings_;
    basUpdate::UpdateServers().clear();
    UpdateApplyPending = false;
    // The test's own targets in the shared program folder.
    std::string rm = "import shutil\nshutil.rmtree(r'" + update_test::HostPath(target_) + "', True)\n";
    RunHost(rm, env_.dir() / L"rm.done");
    os::RemoveFile(app_ + L"~KorvantaUpdate.bat");
    os::RemoveFile(app_ + L"~KorvantaUpdate.log");
  }
  void Info(const std::string& body) {
    // The information file is ANSI text (code page 936).
    WriteAll(info_path_, text::ToAnsi(text::FromUtf8("[Update3]\r\n" + body)));
  }
  // One package "pkg.zip" of the given entries; its MD5 and size given as said.
  std::string OnePackage(const std::vector<std::pair<std::string, std::string>>& entries,
                         const std::string& files, std::string md5_override = "",
                         int size_override = -1, const std::string& file = "/files/pkg.zip",
                         bool bad_crc = false) {
    std::string md5 = MakePackage(root_ + L"pkg.zip", entries, bad_crc);
    if (md5_override == "UPPER") {
      for (auto& ch : md5) ch = static_cast<char>(toupper(ch));
      md5_override.clear();
    }
    const auto size = os::FileSize(root_ + L"pkg.zip").value_or(0);
    const int kb = size_override >= 0 ? size_override : static_cast<int>((size + 1023) / 1024);
    Info("PackageCount=1\r\nPackage1Title=核心\r\nPackage1Tag=KorvantaCore\r\nPackage1Version=2.0\r\n"
         "Package1File=" + file + "\r\nPackage1MD5=" + (md5_override.empty() ? md5 : md5_override) +
         "\r\nPackage1Size=" + std::to_string(kb) + "\r\n" + files);
    return md5;
  }
  // Detection and the download and unpacking through DoUpdate; the close applies.
  void Run(FlowView& view, cUpdateCheck& check, cUpdateFlow& flow) {
    check.SelectedServer = 1;
    view.on_close = [&] { flow.Unload(check.FinishStatus); };
    int32_t count = 0;
    ASSERT_TRUE(flow.DetectVersion(count));
    ASSERT_EQ(count, 1);
    flow.DoUpdate();
  }
  std::string Hex(const std::wstring& path) { return Text(path); }
  // The settings file's server list: one server in use on the port, whose
  // information archive is at the path.
  void SaveOneServer(int port, const std::wstring& archive = L"/files/info.zip") {
    cINI ini;
    ini.SetPath(env_.file());
    ini.SetSection(L"DavazezUpdate");
    ini.SetKey(L"UpdateServerCount");
    ini.SetValue(L"0");
    ini.SetKey(L"Version");
    ini.SetValue(L"2");
    basUpdate::SaveUpdateServer(-1, L"test", L"127.0.0.1", port, archive, true, false,
                                false, L"", L"", L"", L"");
  }

  // A check of the flow's own, given the test's server as its list.
  void Serve(cUpdateCheck& check) { check.Servers() = {server_record_}; }

  static TestServer* server_;
  static std::string start_error_;
  SettingsEnv env_;
  std::wstring root_, app_, target_, info_path_;
  cUpdateServer server_record_;
  ThreatDBRegistryRecord saved_registry_;
  GeneralSettings saved_settings_;
};
TestServer* UpdateFlowTest::server_ = nullptr;
std::string UpdateFlowTest::start_error_;

TEST_F(UpdateFlowTest, OnlyAVerifiedWholePackageIsUnpacked) {
  struct Case {
    const char* name;
    std::string md5;
    int size;
    std::string file;
    bool ok;
  } cases[] = {
      {"right", "", -1, "/files/pkg.zip", true},
      {"md5 in capitals", "UPPER", -1, "/files/pkg.zip", true},
      {"wrong md5", "0123456789abcdef0123456789abcdef", -1, "/files/pkg.zip", false},
      {"wrong size", "", 40, "/files/pkg.zip", false},
      {"404", "", -1, "/files/none.zip", false},
      {"cut body", "", -1, "/cut/5000/1000", false},
  };
  for (const auto& c : cases) {
    OnePackage({{"a.txt", std::string(3000, 'a')}}, "", c.md5, c.size,
               "http://127.0.0.1:" + std::to_string(server_->port()) + c.file);
    FlowView view;
    cUpdateCheck check(view);
    Serve(check);
    cUpdateFlow flow(view, check);
    check.SelectedServer = 1;
    int32_t count = 0;
    ASSERT_TRUE(flow.DetectVersion(count)) << c.name;
    EXPECT_EQ(flow.DownloadFiles(), c.ok) << c.name;
    const std::wstring cache = env_.dir() / L"KorvantaCache__##1.pack";
    EXPECT_EQ(os::FileExists(cache), c.ok) << c.name << ": nothing is left to unpack";
    for (const auto& p : view.progress) EXPECT_LE(std::stoi(text::ToUtf8(p.substr(2))), 99) << c.name;
    flow.DeleteCacheFiles();
  }
}

TEST_F(UpdateFlowTest, FilesAreReplacedByTheBatchAndDatabaseFilesAtOnce) {
  // The loaded database knows one source file.
  auto& reg = basThreatDBCacheFile::ThreatDBRegistry;
  reg.Groups.resize(1);
  reg.GroupCount = 1;
  reg.Groups[0].FileCount = 1;
  reg.Groups[0].Sources.resize(1);
  reg.Groups[0].Sources[0].File = DataFolder() + L"KorvantaTest.kdb";
  os::MakeFolders(DataFolder());
  WriteAll(DataFolder() + L"KorvantaTest.kdb", std::string("old database"));
  os::MakeFolders(target_ + L"sub dir\\");
  WriteAll(target_ + L"sub dir\\x.dll", std::string("old dll"));
  const std::string files =
      "Package1FileCount=3\r\n"
      "Package1File1Source=KorvantaTest.kdb\r\nPackage1File1Destination=" + text::ToUtf8(DataFolder()) + "KorvantaTest.kdb\r\n"
      "Package1File2Source=x.dll\r\nPackage1File2Destination=%AppPath%upd flow test\\sub dir\\x.dll\r\n"
      "Package1File3Source=new.cfg\r\nPackage1File3Destination=%AppPath%upd flow test\\new.cfg\r\n";
  OnePackage({{"KorvantaTest.kdb", "new database"}, {"sub/x.dll", "new dll"}, {"new.cfg", "new cfg"}}, files);
  // A "cmd.exe" in the program folder (Wine's ping under that name) is not
  // what runs the batch.
  const std::wstring planted = app_ + L"cmd.exe";
  ASSERT_TRUE(CopyFileW((SystemPaths().SystemFolder + L"ping.exe").c_str(), planted.c_str(), FALSE));
  struct Unplant {
    std::wstring path;
    ~Unplant() { os::RemoveFile(path); }
  } unplant{planted};
  FlowView view;
  cUpdateCheck check(view);
  Serve(check);
  cUpdateFlow flow(view, check);
  std::wstring unpacked;
  check.SelectedServer = 1;
  view.on_close = [&] {
    unpacked = flow.UnpackFolder;
    flow.Unload(check.FinishStatus);
  };
  int32_t count = 0;
  ASSERT_TRUE(flow.DetectVersion(count));
  flow.DoUpdate();
  os::RemoveFile(planted);
  // The database file moved at once, the batch ran and the reload was asked for.
  EXPECT_EQ(Text(DataFolder() + L"KorvantaTest.kdb"), "new database");
  ASSERT_FALSE(view.progress.empty());
  EXPECT_EQ(view.progress.back(), L"A:RELOAD_DB");
  EXPECT_FALSE(UpdateApplyPending);
  ASSERT_TRUE(WaitGone(app_ + L"~KorvantaUpdate.bat", 20000)) << "the batch did not finish";
  const uint64_t deadline = os::MonotonicMilliseconds() + 30000;
  while (Text(app_ + L"~KorvantaUpdate.log").substr(0, 2) != "ok" &&
         os::MonotonicMilliseconds() < deadline)
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  EXPECT_FALSE(unpacked.empty());
  EXPECT_FALSE(os::FolderExists(unpacked)) << "the unpacking folder stays";
  EXPECT_EQ(Text(target_ + L"sub dir\\x.dll"), "new dll");
  EXPECT_EQ(Text(target_ + L"new.cfg"), "new cfg");
  for (const wchar_t* left : {L"sub dir\\x.dll.knew", L"sub dir\\x.dll.kold", L"new.cfg.kold"})
    EXPECT_FALSE(os::FileExists(target_ + left)) << text::ToUtf8(left);
  EXPECT_FALSE(os::FileExists(DataFolder() + L"KorvantaTest.kdb.kold"));
  EXPECT_EQ(Text(app_ + L"~KorvantaUpdate.log").substr(0, 2), "ok");
  for (const auto& unpacked : flow.m_strUnpackedFiles) EXPECT_FALSE(os::FileExists(unpacked));
  EXPECT_EQ(env_.Key(L"KorvantaCoreVersion"), L"2.0") << "the applied package's version is written";
}

// A process runs the program file (its path compared without case).
bool Runs(const std::wstring& exe) {
  cProcess process;
  for (const cProcessInfo& p : process.GetProcessList(false))
    if (text::EqualsNoCase(p.strFileName, exe)) return true;
  return false;
}

// Runs the batch in the folder with the system's interpreter, as the exit does.
void RunBatch(const std::wstring& folder) {
  std::wstring line = L"\"" + SystemPaths().SystemFolder + L"cmd.exe\" /c \"\"" + folder +
                      L"~KorvantaUpdate.bat\"\"";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                             nullptr, folder.c_str(), &si, &pi));
  WaitForSingleObject(pi.hProcess, 60000);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
}

// An update into a folder without room for its new files: nothing is
// replaced, nothing cut is left, the old files stay whole, and the update
// says why. A file the batch puts in place and a database file moved at
// once alike.
TEST_F(UpdateFlowTest, AnUpdateIntoAFullFolderKeepsEveryOldFile) {
  update_test::SmallFolder small(256 * 1024);
  if (!small.mounted()) GTEST_SKIP() << "the host does not mount a small folder here";
  struct Case {
    const char* what;
    bool database;
  } cases[] = {{"through the batch", false}, {"moved at once", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetBaseFolder(small.path());
    const std::wstring data = DataFolder();
    os::MakeFolders(data);
    const std::string old_file(1536, 'o');
    WriteAll(data + L"PESigs.dat", old_file);
    auto& reg = basThreatDBCacheFile::ThreatDBRegistry;
    reg = saved_registry_;
    if (c.database) {
      reg.Groups.resize(1);
      reg.GroupCount = 1;
      reg.Groups[0].FileCount = 1;
      reg.Groups[0].Sources.resize(1);
      reg.Groups[0].Sources[0].File = data + L"PESigs.dat";
    }
    small.FillLeaving(64 * 1024);
    // 300 KB that do not fit; random, so the package is no smaller.
    std::string body;
    for (uint32_t i = 0; i < 300 * 1024; ++i) body += static_cast<char>('a' + (i * 7919u % 26));
    SetBaseFolder(env_.dir().path());
    OnePackage({{"PESigs.dat", body}}, "Package1FileCount=1\r\nPackage1File1Source=PESigs.dat\r\n"
                                       "Package1File1Destination=" + text::ToUtf8(data) + "PESigs.dat\r\n");
    SetBaseFolder(small.path());
    FlowView view;
    cUpdateCheck check(view);
    Serve(check);
    cUpdateFlow flow(view, check);
    std::wstring unpacked;
    check.SelectedServer = 1;
    view.on_close = [&] {
      unpacked = flow.UnpackFolder;
      flow.Unload(check.FinishStatus);
    };
    int32_t count = 0;
    ASSERT_TRUE(flow.DetectVersion(count));
    flow.DoUpdate();
    // What the exit would run, if anything waits.
    if (os::FileExists(app_ + L"~KorvantaUpdate.bat")) RunBatch(app_);
    SetBaseFolder(env_.dir().path());
    EXPECT_EQ(Text(data + L"PESigs.dat"), old_file);
    for (const wchar_t* left : {L"PESigs.dat.knew", L"PESigs.dat.kold"})
      EXPECT_FALSE(os::FileExists(data + left)) << text::ToUtf8(left);
    EXPECT_FALSE(UpdateApplyPending);
    ASSERT_FALSE(view.progress.empty());
    EXPECT_EQ(view.progress.back(), update_rules::FinishMessage(kFinishCloseError));
    bool told = false;
    for (const auto& line : view.logs)
      if (line.starts_with(L"更新文件没有替换，原来的文件保持不变：") &&
          line.find(L"PESigs.dat") != std::wstring::npos)
        told = true;
    EXPECT_TRUE(told) << "the update says why nothing was replaced";
    EXPECT_FALSE(unpacked.empty());
    EXPECT_FALSE(os::FolderExists(unpacked)) << "the unpacking folder stays";
    os::RemoveFile(data + L"PESigs.dat");
    os::RemoveFile(small / L"filler");
  }
}

// The batch started for the exit of a program the update closed puts the
// staged file in place and starts the program again (here Wine's notepad as
// "Korvanta.exe"), also in a folder whose name holds "%" (cmd reads "%" in
// every batch line).
TEST_F(UpdateFlowTest, TheBatchStartsTheClosedProgramAgain) {
  for (const std::wstring& folder : {target_, target_ + L"K 100%x%\\"}) {
    SCOPED_TRACE(text::ToUtf8(folder));
    os::MakeFolders(folder);
    const std::wstring exe = folder + L"Korvanta.exe", data = folder + L"data.dat";
    ASSERT_TRUE(CopyFileW((SystemPaths().SystemFolder + L"notepad.exe").c_str(), exe.c_str(), FALSE));
    WriteAll(data, std::string("old data"));
    const std::string fresh = "new data, longer";
    WriteAll(data + L".knew", fresh);
    const std::wstring log = folder + L"~KorvantaUpdate.log";
    const std::string text = text::ToAnsi(update_info::ReplacementBatch(
        {{data, fresh.size(), true}}, {},
        {folder.substr(0, folder.size() - 1), log, exe, SystemPaths().SystemFolder}));
    WriteAll(folder + L"~KorvantaUpdate.bat", text);
    basDefender::SettingsINI();
    basDefender::WriteText(basUpdate::kBatchDigestKey, hashing::Md5Hex(text.data(), text.size()));
    ASSERT_TRUE(basUpdate::StartUpdateBatch(folder, true, L"(Update.Batch.Start)"));
    const uint64_t deadline = os::MonotonicMilliseconds() + 60000;
    while (!Runs(exe) && os::MonotonicMilliseconds() < deadline)
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    EXPECT_TRUE(Runs(exe)) << "the program is not running again";
    cProcess process;
    for (const cProcessInfo& p : process.GetProcessList(false))
      if (text::EqualsNoCase(p.strFileName, exe)) {
        HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, p.lngProcessId);
        if (h) {
          TerminateProcess(h, 0);
          WaitForSingleObject(h, 10000);
          CloseHandle(h);
        }
      }
    EXPECT_EQ(Text(log).substr(0, 2), "ok") << Text(log);
    EXPECT_EQ(Text(data), fresh);
    for (const wchar_t* left : {L"data.dat.knew", L"data.dat.kold"})
      EXPECT_FALSE(os::FileExists(folder + left)) << text::ToUtf8(left);
    // The interpreter held its copy while it ran; once it ended the copy goes.
    const std::wstring copy = folder + L"~KorvantaUpdate.run.bat";
    const uint64_t gone_by = os::MonotonicMilliseconds() + 30000;
    while (os::FileExists(copy) && os::MonotonicMilliseconds() < gone_by) {
      DeleteFileW(copy.c_str());
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    EXPECT_FALSE(os::FileExists(copy));
    EXPECT_FALSE(os::FileExists(folder + L"~KorvantaUpdate.bat"));
  }
}

// A batch that cannot finish puts every old file back and leaves nothing of
// the new ones: a target held open without sharing while it runs, or a new
// file found cut (changed after the update checked it). Its log names the
// cause, which the next start takes as a failure.
TEST_F(UpdateFlowTest, TheBatchPutsEveryOldFileBackWhenItCannotFinish) {
  struct Case {
    const char* what;
    bool hold;  // else the staged file is cut
    std::wstring cause;
  } cases[] = {
      {"a held target", true, L"无法替换：" + target_ + L"b.dll"},
      {"a cut new file", false, L"新文件不完整：" + target_ + L"b.dll.knew"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The earlier case's package counts as installed otherwise.
    basDefender::SettingsINI();
    basDefender::WriteText(L"KorvantaCoreVersion", L"");
    WriteAll(target_ + L"a.dll", std::string("old a"));
    WriteAll(target_ + L"b.dll", std::string("old b"));
    const std::string files =
        "Package1FileCount=2\r\n"
        "Package1File1Source=a.dll\r\nPackage1File1Destination=%AppPath%upd flow test\\a.dll\r\n"
        "Package1File2Source=b.dll\r\nPackage1File2Destination=%AppPath%upd flow test\\b.dll\r\n";
    OnePackage({{"a.dll", "new a"}, {"b.dll", "new b, longer"}}, files);
    FlowView view;
    cUpdateCheck check(view);
    Serve(check);
    cUpdateFlow flow(view, check);
    Run(view, check, flow);
    ASSERT_EQ(view.progress.back(), L"A:CLOSE") << "no database file: the batch waits for the exit";
    ASSERT_TRUE(UpdateApplyPending);
    EXPECT_TRUE(UpdateRestartAfterBatch) << "the exit's batch brings the program back";
    UpdateRestartAfterBatch = false;
    ASSERT_EQ(Text(target_ + L"b.dll.knew"), "new b, longer") << "staged beside its target";
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c.hold) {
      held = CreateFileW((target_ + L"b.dll").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                         nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
    } else {
      WriteAll(target_ + L"b.dll.knew", std::string("new b"));
    }
    RunBatch(app_);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    EXPECT_EQ(Text(target_ + L"a.dll"), "old a");
    EXPECT_EQ(Text(target_ + L"b.dll"), "old b");
    for (const wchar_t* left : {L"a.dll.knew", L"a.dll.kold", L"b.dll.knew", L"b.dll.kold"})
      EXPECT_FALSE(os::FileExists(target_ + left)) << text::ToUtf8(left);
    EXPECT_NE(Text(app_ + L"~KorvantaUpdate.log").find("failed"), std::string::npos);
    std::wstring failure;
    EXPECT_FALSE(basUpdate::TakeUpdateBatchState(&failure));
    EXPECT_NE(failure.find(c.cause), std::wstring::npos) << text::ToUtf8(failure);
    EXPECT_NE(failure.find(L"原来的文件已恢复"), std::wstring::npos) << text::ToUtf8(failure);
    AppRunState() = {};
    UpdateApplyPending = false;
  }
}

TEST_F(UpdateFlowTest, UnsafePackagesAndDestinationsTouchNothing) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> entries;
    std::string destination;
    bool bad_crc;
  } cases[] = {
      {"climbing entry", {{"..\\..\\evil.dll", "evil"}}, "%AppPath%upd flow test\\evil.dll", false},
      {"windows folder", {{"evil.dll", "evil"}}, "{win}evil.dll", false},
      {"ampersand", {{"evil.dll", "evil"}}, "%AppPath%upd flow test\\a&b.dll", false},
      {"bad crc", {{"evil.dll", std::string(2000, 'e')}}, "%AppPath%upd flow test\\evil.dll", true},
  };
  for (const auto& c : cases) {
    WriteAll(target_ + L"keep.dll", std::string("kept"));
    OnePackage(c.entries,
               "Package1FileCount=1\r\nPackage1File1Source=evil.dll\r\nPackage1File1Destination=" +
                   c.destination + "\r\n",
               "", -1, "/files/pkg.zip", c.bad_crc);
    FlowView view;
    cUpdateCheck check(view);
    Serve(check);
    cUpdateFlow flow(view, check);
    Run(view, check, flow);
    EXPECT_FALSE(UpdateApplyPending) << c.name;
    EXPECT_FALSE(os::FileExists(target_ + L"evil.dll")) << c.name;
    EXPECT_FALSE(os::FileExists(app_ + L"evil.dll")) << c.name;
    EXPECT_FALSE(os::FileExists(SystemPaths().WindowsFolder + L"evil.dll")) << c.name;
    EXPECT_FALSE(os::FileExists(app_ + L"~KorvantaUpdate.bat")) << c.name;
    EXPECT_EQ(Text(target_ + L"keep.dll"), "kept");
    EXPECT_EQ(env_.Key(L"KorvantaCoreVersion"), L"<absent>") << c.name << ": nothing was applied";
    flow.Unload(0);
  }
}

TEST_F(UpdateFlowTest, TheNextRestartOptionLeavesTheBatchForRunOnce) {
  basDefender::Settings().UpdateFinishOvewriteNextReboot = true;
  WriteAll(target_ + L"c.dll", std::string("old c"));
  OnePackage({{"c.dll", "new c"}},
             "Package1FileCount=1\r\nPackage1File1Source=c.dll\r\nPackage1File1Destination=%AppPath%upd flow test\\c.dll\r\n");
  FlowView view;
  cUpdateCheck check(view);
  Serve(check);
  cUpdateFlow flow(view, check);
  Run(view, check, flow);
  EXPECT_EQ(view.progress.back(), L"A:FINISH:3");
  EXPECT_FALSE(UpdateApplyPending);
  EXPECT_TRUE(basUpdate::TakeUpdateBatchState()) << "a later start finds the batch waiting";
  // Wine runs no RunOnce value at a new session: the test runs its command.
  wchar_t value[1024] = {};
  DWORD size = sizeof(value) - sizeof(wchar_t);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", 0,
                          KEY_QUERY_VALUE | KEY_SET_VALUE, &key),
            ERROR_SUCCESS);
  ASSERT_EQ(RegQueryValueExW(key, basUpdate::kRunOnceValue, nullptr, nullptr,
                             reinterpret_cast<BYTE*>(value), &size),
            ERROR_SUCCESS);
  RegDeleteValueW(key, basUpdate::kRunOnceValue);
  RegCloseKey(key);
  std::wstring line = L"cmd.exe /c \"" + std::wstring(value) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                             app_.c_str(), &si, &pi));
  WaitForSingleObject(pi.hProcess, 60000);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  EXPECT_EQ(Text(target_ + L"c.dll"), "new c");
  EXPECT_TRUE(WaitGone(app_ + L"~KorvantaUpdate.bat"));
  EXPECT_FALSE(basUpdate::TakeUpdateBatchState());
}

// A batch waiting at start-up runs at the exit only when the update wrote
// it: its digest is kept in the settings when it is written (compared here
// with the platform's own MD5), and a file of that name with any other
// content, or one no update wrote, is logged and left where it is.
TEST_F(UpdateFlowTest, OnlyTheBatchTheUpdateWroteIsTakenUp) {
  basDefender::Settings().UpdateFinishOvewriteNextReboot = true;
  WriteAll(target_ + L"d.dll", std::string("old d"));
  OnePackage({{"d.dll", "new d"}},
             "Package1FileCount=1\r\nPackage1File1Source=d.dll\r\nPackage1File1Destination=%AppPath%upd flow test\\d.dll\r\n");
  FlowView view;
  cUpdateCheck check(view);
  Serve(check);
  cUpdateFlow flow(view, check);
  Run(view, check, flow);
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", 0,
                    KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
    RegDeleteValueW(key, basUpdate::kRunOnceValue);
    RegCloseKey(key);
  }
  const std::wstring batch = app_ + L"~KorvantaUpdate.bat";
  const std::string written = Text(batch);
  ASSERT_FALSE(written.empty());
  cMD5X md5x;
  EXPECT_TRUE(text::EqualsNoCase(env_.Key(basUpdate::kBatchDigestKey), md5x.HashDigestFileData(batch)));
  EXPECT_TRUE(basUpdate::TakeUpdateBatchState());

  const std::wstring log = basCoreEngine::ErrorLogPath();
  auto refusals = [&] {
    const std::string text = os::FileExists(log) ? Text(log) : std::string();
    size_t n = 0;
    for (size_t at = text.find("(Update.Batch.Foreign)"); at != std::string::npos;
         at = text.find("(Update.Batch.Foreign)", at + 1))
      ++n;
    return n;
  };
  struct Case {
    const char* name;
    std::string content;
    bool keep_digest;
  } cases[] = {
      {"another batch put in its place", "@echo off\r\necho pwned> \"%TEMP%\\kv.txt\"\r\n", true},
      {"one byte more", written + " ", true},
      {"no update wrote one", written, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.keep_digest) env_.SetKey(basUpdate::kBatchDigestKey, L"");
    WriteAll(batch, c.content);
    const size_t before = refusals();
    EXPECT_FALSE(basUpdate::TakeUpdateBatchState());
    EXPECT_FALSE(basUpdate::IsOwnUpdateBatch(batch));
    EXPECT_GT(refusals(), before) << "not logged";
    EXPECT_EQ(Text(batch), c.content) << "the file is left as it is";
  }
}

TEST_F(UpdateFlowTest, ActionsAroundTheDownload) {
  OnePackage({{"a.txt", "x"}},
             "Package1PreAction=1\r\nPackage1PreData=下载前的提示\r\n"
             "Package1PostAction=2\r\nPackage1PostData=file:///C:/windows/notepad.exe\r\n");
  FlowView view;
  cUpdateCheck check(view);
  Serve(check);
  cUpdateFlow flow(view, check);
  check.SelectedServer = 1;
  int32_t count = 0;
  ASSERT_TRUE(flow.DetectVersion(count));
  ASSERT_TRUE(flow.DownloadFiles());
  EXPECT_EQ(view.notices, (std::vector<std::wstring>{L"下载前的提示"}));
  EXPECT_TRUE(view.Logged(L"跳过打开：file:///C:/windows/notepad.exe")) << "only web addresses are opened";
  flow.DeleteCacheFiles();
}

// Action 3 ends the program folder's own "KorvantaShield.exe" (Wine's ping
// under that name), not a copy of the same name elsewhere.
TEST_F(UpdateFlowTest, EndingProcessesStaysInTheProgramFolder) {
  const std::wstring ping = SystemPaths().SystemFolder + L"ping.exe";
  const std::wstring own = app_ + L"KorvantaShield.exe", other = target_ + L"KorvantaShield.exe";
  ASSERT_TRUE(CopyFileW(ping.c_str(), own.c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(ping.c_str(), other.c_str(), FALSE));
  PROCESS_INFORMATION runs[2]{};
  const std::wstring exes[2] = {own, other};
  for (int i = 0; i < 2; ++i) {
    std::wstring line = L"\"" + exes[i] + L"\" -n 60 127.0.0.1";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                               nullptr, &si, &runs[i]));
  }
  OnePackage({{"a.txt", "x"}}, "Package1PreAction=3\r\nPackage1PreData=KorvantaShield.exe\r\n");
  FlowView view;
  cUpdateCheck check(view);
  Serve(check);
  cUpdateFlow flow(view, check);
  check.SelectedServer = 1;
  int32_t count = 0;
  ASSERT_TRUE(flow.DetectVersion(count));
  ASSERT_TRUE(flow.DownloadFiles());
  EXPECT_EQ(WaitForSingleObject(runs[0].hProcess, 30000), static_cast<DWORD>(WAIT_OBJECT_0))
      << "the program folder's helper still runs";
  EXPECT_EQ(WaitForSingleObject(runs[1].hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT))
      << "the copy elsewhere was ended too";
  TerminateProcess(runs[1].hProcess, 0);
  for (auto& r : runs) {
    WaitForSingleObject(r.hProcess, 10000);
    CloseHandle(r.hProcess);
    CloseHandle(r.hThread);
  }
  os::RemoveFile(own);
  flow.DeleteCacheFiles();
}

TEST_F(UpdateFlowTest, ProgressIsTheShareOfAllPackagesBelowOneHundred) {
  FlowView view;
  cUpdateCheck check(view);
  Serve(check);
  cUpdateFlow flow(view, check);
  flow.DownloadTotalKB = 100;
  flow.DownloadProgress(51200);
  flow.DownloadProgress(102400);
  flow.DownloadProgress(204800);
  EXPECT_EQ(view.progress, (std::vector<std::wstring>{L"P:50", L"P:99", L"P:99"}));
}

// The batch waits until the running program (Wine's ping, run as
// "Korvanta.exe" for about three seconds) ended, then puts the new file in place.
TEST_F(UpdateFlowTest, TheBatchWaitsForTheRunningProgram) {
  const std::wstring exe = target_ + L"Korvanta.exe";
  ASSERT_TRUE(CopyFileW((SystemPaths().SystemFolder + L"ping.exe").c_str(), exe.c_str(), FALSE));
  const std::wstring staged = exe + L".knew";
  WriteAll(staged, std::string("new program"));
  ASSERT_TRUE(CopyFileW(exe.c_str(), (exe + L".kold").c_str(), FALSE));
  std::wstring ping = L"\"" + exe + L"\" -n 4 127.0.0.1";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION running{};
  ASSERT_TRUE(CreateProcessW(nullptr, ping.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                             nullptr, &si, &running));
  const std::wstring batch = target_ + L"~KorvantaUpdate.bat", log = target_ + L"~KorvantaUpdate.log";
  const std::string text = text::ToAnsi(update_info::ReplacementBatch(
      {{exe, 11, true}}, {exe, os::FileSize(exe + L".kold").value_or(0)},
      {target_.substr(0, target_.size() - 1), log, L"", SystemPaths().SystemFolder}));
  WriteAll(batch, text);
  std::wstring line = L"cmd.exe /c \"\"" + batch + L"\"\"";
  PROCESS_INFORMATION cmd{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                             target_.c_str(), &si, &cmd));
  // While the program runs its file stays what it was.
  EXPECT_EQ(WaitForSingleObject(cmd.hProcess, 500), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_NE(Text(exe), "new program");
  WaitForSingleObject(running.hProcess, 60000);
  EXPECT_EQ(WaitForSingleObject(cmd.hProcess, 60000), static_cast<DWORD>(WAIT_OBJECT_0));
  for (HANDLE h : {running.hProcess, running.hThread, cmd.hProcess, cmd.hThread}) CloseHandle(h);
  EXPECT_EQ(Text(exe), "new program");
  EXPECT_FALSE(os::FileExists(exe + L".kold"));
  EXPECT_FALSE(os::FileExists(staged));
  EXPECT_FALSE(os::FileExists(batch));
  EXPECT_EQ(Text(log).substr(0, 2), "ok");
}

// The window's own run: the check finds the server's information archive,
// downloads and unpacks the package, and its close leaves the batch for the
// main window's exit, which the test stands in for.
TEST_F(UpdateFlowTest, TheWindowRunsTheWholeUpdate) {
  connected_state::SetSource([](size_t) { return connected_state::Answer{true, 2, ""}; });
  basDefender::Settings().UpdateCheckServerSpeed = false;
  basDefender::Settings().UpdateTryUnSelectedServers = false;
  basDefender::Settings().UpdateFinishOvewriteNextReboot = false;
  SaveOneServer(server_->port());
  WriteAll(target_ + L"w.dll", std::string("old w"));
  OnePackage({{"w.dll", "new w"}},
             "Package1FileCount=1\r\nPackage1File1Source=w.dll\r\nPackage1File1Destination=%AppPath%upd flow test\\w.dll\r\n");
  // (Python's script is UTF-8: the title's bytes differ there, the rest is ASCII.)
  MakePackage(root_ + L"info.zip",
              {{"KorvantaUpdateInfo.cfg", text::ToUtf8(text::FromAnsi(Text(info_path_)))}});
  update_test::UpdateBoxes boxes;
  const std::vector<std::wstring>& notices = boxes.notices;
  testing_support::MainCalls().clear();
  AppRunState() = {};
  {
    frmUpdate window;
    ASSERT_TRUE(window.Load(nullptr));
    KillTimer(window.hwnd(), 0x5550);
    window.CheckUpdates();
    EXPECT_FALSE(window.Loaded()) << "a finished download closes the window";
  }
  connected_state::SetSource({});
  EXPECT_TRUE(notices.empty()) << text::ToUtf8(notices.empty() ? L"" : notices[0]);
  ASSERT_FALSE(testing_support::MainCalls().empty());
  EXPECT_EQ(testing_support::MainCalls().back(), L"HandleUpdateProgress A:CLOSE");
  EXPECT_TRUE(AppRunState().ProgramUpdatePending);
  EXPECT_TRUE(AppRunState().ExitRequested);
  EXPECT_EQ(Text(target_ + L"w.dll"), "old w") << "nothing replaced before the exit";
  // The main window's exit runs the batch.
  std::wstring line = L"cmd.exe /c \"\"" + app_ + L"~KorvantaUpdate.bat\"\"";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                             app_.c_str(), &si, &pi));
  WaitForSingleObject(pi.hProcess, 60000);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  EXPECT_EQ(Text(target_ + L"w.dll"), "new w");
  EXPECT_FALSE(os::FileExists(app_ + L"~KorvantaUpdate.bat"));
  AppRunState() = {};
  UpdateApplyPending = false;
}

// A run that fails says what failed, in the update window's last line and
// in the result the main window shows, and is never called done: a server
// that is down, one that answers without the information archive (its
// status named), a garbage information archive, a garbage information file
// in a good archive, a damaged package and a missing one. The close removes
// the server's information archive and the file extracted from it.
TEST_F(UpdateFlowTest, AFailedUpdateSaysWhatFailed) {
  connected_state::SetSource([](size_t) { return connected_state::Answer{true, 2, ""}; });
  basDefender::Settings().UpdateCheckServerSpeed = false;
  basDefender::Settings().UpdateTryUnSelectedServers = false;
  struct Case {
    const char* name;
    std::function<void()> serve;  // what the server holds
    bool down;
    int32_t status;
    std::wstring line, result;
  } cases[] = {
      {"server down", [] {}, true, 91, L"更新失败：无法连接更新服务器", L"失败：无法连接更新服务器"},
      {"no information archive", [] {}, false, 1404,
       L"更新失败：更新服务器没有提供更新信息（服务器回答：404）",
       L"失败：更新服务器没有提供更新信息（服务器回答：404）"},
      {"garbage archive", [&] { WriteAll(root_ + L"info.zip", std::string(3000, 'x')); }, false, 97,
       L"更新失败：无法读取更新信息", L"失败：无法读取更新信息"},
      {"garbage information file",
       [&] { MakePackage(root_ + L"info.zip", {{"KorvantaUpdateInfo.cfg", "<html>moved</html>"}}); },
       false, 92, L"更新失败：更新信息文件无效", L"失败：更新信息文件无效"},
      {"damaged package",
       [&] {
         OnePackage({{"w.dll", "new w"}}, "");
         // The package the server holds is not the one its information file describes.
         const std::string info = text::ToUtf8(text::FromAnsi(Text(info_path_)));
         MakePackage(root_ + L"info.zip", {{"KorvantaUpdateInfo.cfg", info}});
         WriteAll(root_ + L"pkg.zip", Text(root_ + L"pkg.zip").substr(0, 40) + std::string(200, 'z'));
       },
       false, 94, L"更新失败：更新包已损坏", L"失败：更新包已损坏"},
      {"refused destination",
       [&] {
         OnePackage({{"evil.dll", "evil"}},
                    "Package1FileCount=1\r\nPackage1File1Source=evil.dll\r\n"
                    "Package1File1Destination={win}evil.dll\r\n");
         const std::string info = text::ToUtf8(text::FromAnsi(Text(info_path_)));
         MakePackage(root_ + L"info.zip", {{"KorvantaUpdateInfo.cfg", info}});
       },
       false, 88, L"更新失败：更新文件的目标位置不允许", L"失败：更新文件的目标位置不允许"},
      {"missing package",
       [&] {
         OnePackage({{"w.dll", "new w"}}, "", "", -1, "/files/gone.zip");
         const std::string info = text::ToUtf8(text::FromAnsi(Text(info_path_)));
         MakePackage(root_ + L"info.zip", {{"KorvantaUpdateInfo.cfg", info}});
       },
       false, 93, L"更新失败：无法下载更新包", L"失败：无法下载更新包"},
  };
  for (const Case& c : cases) {
    os::RemoveFile(root_ + L"info.zip");
    c.serve();
    SaveOneServer(c.down ? update_test::RefusedPort() : server_->port());
    update_test::UpdateBoxes boxes;
    const std::vector<std::wstring>& notices = boxes.notices;
    testing_support::MainCalls().clear();
    AppRunState() = {};
    std::vector<std::wstring> lines;
    std::wstring archive, extracted;
    {
      frmUpdate window;
      ASSERT_TRUE(window.Load(nullptr)) << c.name;
      KillTimer(window.hwnd(), 0x5550);
      window.Show();
      window.CheckUpdates();
      ASSERT_TRUE(window.Loaded()) << c.name << ": a failed run leaves its window open";
      // The main window hears the failure as the run ends, not when the
      // user closes the window that shows it.
      ASSERT_FALSE(testing_support::MainCalls().empty()) << c.name;
      EXPECT_EQ(testing_support::MainCalls().back(),
                L"HandleUpdateProgress A:FINISH:" + std::to_wstring(c.status))
          << c.name << ": the run's end was not told";
      EXPECT_FALSE(basUpdate::UpdateRunning) << c.name << ": the ended run still counts as running";
      // The event log as the user reads it.
      controls::ucListView& lv = *window.lvLogs();
      for (int32_t i = 0; i < lv.Count(); ++i) lines.push_back(lv.ItemText(i));
      if (std::string(c.name) == "damaged package")
        page_check::KeepPicture(window.hwnd(), "update-window-failed");
      archive = window.Check().Servers()[0].strLocalFile;
      extracted = window.Check().Servers()[0].strConfig;
      SendMessageW(window.cmdCancel(), BM_CLICK, 0, 0);
      EXPECT_FALSE(window.Loaded()) << c.name;
    }
    ASSERT_FALSE(lines.empty()) << c.name;
    EXPECT_EQ(lines.back(), c.line) << c.name;
    for (const auto& line : lines)
      EXPECT_EQ(line.find(L"服务器连接失败"), std::wstring::npos) << c.name << ": " << text::ToUtf8(line);
    ASSERT_FALSE(testing_support::MainCalls().empty()) << c.name;
    EXPECT_EQ(testing_support::MainCalls().back(), L"HandleUpdateProgress A:FINISH:" + std::to_wstring(c.status))
        << c.name;
    EXPECT_EQ(std::count_if(testing_support::MainCalls().begin(), testing_support::MainCalls().end(),
                            [](const std::wstring& call) {
                              return call.rfind(L"HandleUpdateProgress A:FINISH:", 0) == 0;
                            }),
              1)
        << c.name << ": the outcome was told again at the close";
    EXPECT_EQ(frmKorvantaUpdate::FinishText(c.status), c.result) << c.name;
    EXPECT_FALSE(AppRunState().ProgramUpdatePending) << c.name;
    if (c.status == kFinishRefusedDestination) {
      // The user is told which place was refused, and nothing went there.
      ASSERT_EQ(notices.size(), 1u);
      EXPECT_NE(notices[0].find(L"evil.dll"), std::wstring::npos) << text::ToUtf8(notices[0]);
      EXPECT_FALSE(os::FileExists(SystemPaths().WindowsFolder + L"evil.dll"));
    }
    EXPECT_FALSE(os::FileExists(archive)) << c.name << ": the information archive stayed";
    if (!extracted.empty()) EXPECT_FALSE(os::FileExists(extracted)) << c.name << ": the information file stayed";
  }
  connected_state::SetSource({});
  AppRunState() = {};
}

// A server that misbehaves with the information archive or a package: the
// window keeps answering throughout, the run ends by itself with
// the true outcome and the reason in the log, and no temporary download
// file stays, beside the caches or in the temporary folder.
TEST_F(UpdateFlowTest, AMisbehavingServerNeverHoldsTheWindow) {
  connected_state::SetSource([](size_t) { return connected_state::Answer{true, 2, ""}; });
  basDefender::Settings().UpdateCheckServerSpeed = false;
  basDefender::Settings().UpdateTryUnSelectedServers = false;
  const uint64_t slow = cHTTP::kSlowWindowMs;
  struct Case {
    const char* name;
    const wchar_t* archive;  // the information archive's path
    const char* package;     // the package's path; empty: not reached
    const wchar_t* reason;   // a part of a line of the log
    int32_t status;
    const wchar_t* line;     // the log's last line
    uint64_t within_ms;
  } cases[] = {
      {"information archive at one byte a second", L"/drip/100000", "", L"秒内传送的数据不足", 91,
       L"更新失败：无法连接更新服务器", slow + 15000},
      {"information archive: headers, then nothing", L"/stall/100000", "", L"秒内传送的数据不足",
       91, L"更新失败：无法连接更新服务器", slow + 15000},
      {"information archive redirected to itself", L"/loop/0", "", L"转向超过 5 次", 91,
       L"更新失败：无法连接更新服务器", 15000},
      {"a 100 MB information archive", L"/bytes/104857600", "", L"服务器声明的大小", 91,
       L"更新失败：无法连接更新服务器", 15000},
      {"a 10 MB information archive without its length", L"/nolength/10485760", "",
       L"服务器发送的数据超过允许的", 91, L"更新失败：无法连接更新服务器", 15000},
      {"information archive redirected to another host", L"/away/100", "", L"其他主机", 91,
       L"更新失败：无法连接更新服务器", 15000},
      {"package of 1 KB declared 10 MB by the server", L"/files/info.zip", "/bytes/10485760",
       L"服务器声明的大小", 93, L"更新失败：无法下载更新包", 15000},
      {"package of 1 KB sent as 10 MB", L"/files/info.zip", "/nolength/10485760",
       L"服务器发送的数据超过允许的", 93, L"更新失败：无法下载更新包", 15000},
      {"package at one byte a second", L"/files/info.zip", "/drip/2000", L"秒内传送的数据不足",
       93, L"更新失败：无法下载更新包", slow + 15000},
  };
  const std::wstring temp = os::TempFolder();
  const auto temp_before = update_test::DownloadLeftovers(temp);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (*c.package) {
      OnePackage({{"w.dll", "new w"}}, "", "", 1, c.package);
      const std::string info = text::ToUtf8(text::FromAnsi(Text(info_path_)));
      MakePackage(root_ + L"info.zip", {{"KorvantaUpdateInfo.cfg", info}});
    }
    SaveOneServer(server_->port(), c.archive);
    update_test::UpdateBoxes boxes;
    const std::vector<std::wstring>& notices = boxes.notices;
    testing_support::MainCalls().clear();
    AppRunState() = {};
    std::vector<std::wstring> lines;
    {
      frmUpdate window;
      ASSERT_TRUE(window.Load(nullptr));
      KillTimer(window.hwnd(), 0x5550);
      window.Show();
      update_test::AnswerWatch watch(window.hwnd());
      const uint64_t start = GetTickCount64();
      window.CheckUpdates();
      const uint64_t took = GetTickCount64() - start;
      watch.Stop();
      // Bounds against a run that never ends and a window that a download
      // holds, not speeds: a busy machine stretches the run's own steps by
      // seconds (the 100 MB case took 16.3 s beside eight busy loops).
      EXPECT_LT(took, c.within_ms + 60000);
      EXPECT_EQ(watch.unanswered(), 0);
      EXPECT_LT(watch.slowest_ms(), 5000u);
      ASSERT_TRUE(window.Loaded()) << "a failed run leaves its window open";
      controls::ucListView& lv = *window.lvLogs();
      for (int32_t i = 0; i < lv.Count(); ++i) lines.push_back(lv.ItemText(i));
      SendMessageW(window.cmdCancel(), BM_CLICK, 0, 0);
      EXPECT_FALSE(window.Loaded());
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.line) << text::ToUtf8(lines.back());
    bool reason = false;
    for (const auto& line : lines) reason = reason || line.find(c.reason) != std::wstring::npos;
    EXPECT_TRUE(reason) << text::ToUtf8(c.reason);
    ASSERT_FALSE(testing_support::MainCalls().empty());
    EXPECT_EQ(testing_support::MainCalls().back(),
              L"HandleUpdateProgress A:FINISH:" + std::to_wstring(c.status));
    EXPECT_TRUE(update_test::DownloadLeftovers(env_.dir().path()).empty());
    EXPECT_EQ(update_test::DownloadLeftovers(temp), temp_before);
  }
  connected_state::SetSource({});
  AppRunState() = {};
}

// The close button while the server holds a request (the information
// archive, a package): the run ends at once, is told as cancelled, never as
// done, and leaves no temporary download file.
frmUpdate* g_closed_window = nullptr;
std::function<bool()> g_held;
uint64_t g_clicked_at = 0;

void CALLBACK ClickCloseWhenHeld(HWND, UINT, UINT_PTR timer, DWORD) {
  if (g_clicked_at || !g_held()) return;
  KillTimer(nullptr, timer);
  g_clicked_at = GetTickCount64();
  SendMessageW(g_closed_window->cmdCancel(), BM_CLICK, 0, 0);
}

// Runs the window's check and clicks its close button once `held` says so
// (asked every period); the milliseconds from the click to the check's
// return, or -1 when the close was never clicked.
// A close answered at once ends the run long before what it interrupts
// would end by itself (a request the server holds 100 s); the bound is wide
// enough for a loaded two-core machine.
constexpr int64_t kAtOnceMs = 20000;

int64_t CheckAndCloseWhen(frmUpdate& window, std::function<bool()> held, UINT period_ms = 100) {
  g_closed_window = &window;
  g_clicked_at = 0;
  g_held = std::move(held);
  const UINT_PTR timer = SetTimer(nullptr, 0, period_ms, ClickCloseWhenHeld);
  window.CheckUpdates();
  const uint64_t returned = GetTickCount64();
  KillTimer(nullptr, timer);
  g_held = nullptr;
  return g_clicked_at ? static_cast<int64_t>(returned - g_clicked_at) : -1;
}

TEST_F(UpdateFlowTest, TheCloseButtonEndsAHeldRequestAtOnce) {
  connected_state::SetSource([](size_t) { return connected_state::Answer{true, 2, ""}; });
  basDefender::Settings().UpdateCheckServerSpeed = false;
  basDefender::Settings().UpdateTryUnSelectedServers = false;
  struct Case {
    const char* name;
    const wchar_t* archive;
    const char* package;
    const char* held;  // the path the server holds
  } cases[] = {
      {"information archive", L"/stall/100000", "", "/stall/"},
      {"package", L"/files/info.zip", "/drip/100000", "/drip/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (*c.package) {
      OnePackage({{"w.dll", "new w"}}, "", "", 200, c.package);
      const std::string info = text::ToUtf8(text::FromAnsi(Text(info_path_)));
      MakePackage(root_ + L"info.zip", {{"KorvantaUpdateInfo.cfg", info}});
    }
    SaveOneServer(server_->port(), c.archive);
    testing_support::MainCalls().clear();
    AppRunState() = {};
    const int held_before = server_->Count(c.held);
    frmUpdate window;
    ASSERT_TRUE(window.Load(nullptr));
    KillTimer(window.hwnd(), 0x5550);
    window.Show();
    const int64_t took =
        CheckAndCloseWhen(window, [&] { return server_->Count(c.held) > held_before; });
    ASSERT_NE(took, -1) << "the server never held the request";
    EXPECT_LT(took, kAtOnceMs);
    EXPECT_FALSE(window.Loaded());
    ASSERT_FALSE(testing_support::MainCalls().empty());
    const std::wstring last = testing_support::MainCalls().back();
    EXPECT_EQ(last, L"HandleUpdateProgress A:FINISH:96");
    EXPECT_EQ(frmKorvantaUpdate::FinishText(kFinishCancelled), L"完成：用户取消");
    EXPECT_TRUE(update_test::DownloadLeftovers(env_.dir().path()).empty());
    EXPECT_FALSE(os::FileExists(env_.dir() / L"KorvantaCache__##1.pack"));
  }
  connected_state::SetSource({});
  AppRunState() = {};
}

// The close button mid-download: the transfer ends at its next read, no
// further package is tried, nothing is unpacked.
TEST_F(UpdateFlowTest, ClosingDuringADownloadEndsTheRun) {
  const std::string md5 = MakePackage(root_ + L"pkg.zip", {{"a.txt", std::string(200000, 'a')}});
  const std::string kb = std::to_string((os::FileSize(root_ + L"pkg.zip").value_or(0) + 1023) / 1024);
  Info("PackageCount=2\r\n"
       "Package1Title=one\r\nPackage1Tag=KorvantaA\r\nPackage1File=/slowfiles/pkg.zip\r\nPackage1MD5=" + md5 +
       "\r\nPackage1Size=" + kb +
       "\r\nPackage2Title=two\r\nPackage2Tag=KorvantaB\r\nPackage2File=/files/pkg.zip\r\nPackage2MD5=" + md5 +
       "\r\nPackage2Size=" + kb + "\r\n");
  FlowView view;
  cUpdateCheck check(view);
  Serve(check);
  cUpdateFlow flow(view, check);
  check.SelectedServer = 1;
  int32_t count = 0;
  ASSERT_TRUE(flow.DetectVersion(count));
  ASSERT_EQ(count, 2);
  view.on_progress = [&] {
    check.Abandon();
    flow.Stop();
  };
  flow.DoUpdate();
  EXPECT_FALSE(UpdateApplyPending);
  EXPECT_EQ(flow.PackagesDownloaded, 0);
  EXPECT_FALSE(view.Logged(L"开始下载文件：two"));
  EXPECT_FALSE(os::FileExists(env_.dir() / L"KorvantaCache__##1.pack"));
  EXPECT_TRUE(flow.m_strUnpackedFiles.empty());
}

TEST_F(UpdateFlowTest, NothingDownloadedFinishesWithTheStatus) {
  FlowView view;
  cUpdateCheck check(view);
  Serve(check);
  cUpdateFlow flow(view, check);
  flow.Unload(98);
  ASSERT_EQ(view.progress.size(), 1u);
  EXPECT_EQ(view.progress[0], L"A:FINISH:98");
}

TEST_F(UpdateFlowTest, DetectionListsAndRejects) {
  Info("PackageCount=0\r\nLogoCount=0\r\n");
  FlowView view;
  cUpdateCheck check(view);
  Serve(check);
  cUpdateFlow flow(view, check);
  check.SelectedServer = 1;
  int32_t count = 0;
  EXPECT_FALSE(flow.DetectVersion(count));
  EXPECT_EQ(view.rows, (std::vector<std::wstring>{L"(没有可用的更新)|-1"}));
  EXPECT_EQ(view.progress, (std::vector<std::wstring>{L"I:您当前使用的是最新版本"}));
  EXPECT_EQ(env_.Key(L"LogoCount"), L"0");
  // A short file: the server counts as unavailable.
  WriteAll(info_path_, std::string("[Update3]\nPackageC=1"));
  FlowView short_view;
  cUpdateFlow short_flow(short_view, check);
  EXPECT_FALSE(short_flow.DetectVersion(count));
  EXPECT_EQ(short_view.progress, (std::vector<std::wstring>{L"I:服务器暂时不可用"}));
}

// A file with a line over the limit is refused with its reason: nothing of
// it is listed, counted or fetched (its logo stays on the server).
TEST_F(UpdateFlowTest, ARefusedFileFetchesNothing) {
  WriteAll(root_ + L"logo.gif", std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 13));
  const std::wstring picture = app_ + L"KorvantaInfo1.gif";
  os::RemoveFile(picture);
  const std::string base = "http://127.0.0.1:" + std::to_string(server_->port()) + "/files/";
  Info(
      "PackageCount=1\r\nPackage1Title=核心\r\nPackage1Tag=KorvantaCore\r\nPackage1Version=2.0\r\n"
      "Package1Description=" +
      std::string(update_info::kMaxLineBytes, 'x') + "\r\nLogoCount=1\r\nLogo1FileURL=" + base +
      "logo.gif\r\n");
  FlowView view;
  cUpdateCheck check(view);
  Serve(check);
  cUpdateFlow flow(view, check);
  check.SelectedServer = 1;
  int32_t count = 0;
  EXPECT_FALSE(flow.DetectVersion(count));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(view.rows, (std::vector<std::wstring>{L"(没有可用的更新)|-1"}));
  ASSERT_EQ(view.progress.size(), 1u);
  EXPECT_NE(view.progress[0].find(L"已拒绝"), std::wstring::npos) << text::ToUtf8(view.progress[0]);
  EXPECT_FALSE(os::FileExists(picture));
}

TEST_F(UpdateFlowTest, ALogoIsKeptOnlyWhenItIsAGif) {
  WriteAll(root_ + L"logo.gif", std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 13));
  WriteAll(root_ + L"page.gif", std::string("<html>not a picture</html>"));
  const std::string base = "http://127.0.0.1:" + std::to_string(server_->port()) + "/files/";
  const std::wstring picture1 = app_ + L"KorvantaInfo1.gif", picture2 = app_ + L"KorvantaInfo2.gif";
  WriteAll(picture2, std::string("GIF89a old"));
  Info("PackageCount=0\r\nLogoCount=2\r\nLogo1FileURL=" + base + "logo.gif\r\nLogo1Interval=5\r\n"
       "Logo2FileURL=" + base + "page.gif\r\n");
  FlowView view;
  cUpdateCheck check(view);
  Serve(check);
  cUpdateFlow flow(view, check);
  check.SelectedServer = 1;
  int32_t count = 0;
  flow.DetectVersion(count);
  EXPECT_EQ(Text(picture1).substr(0, 6), "GIF89a");
  EXPECT_EQ(Text(picture2), "GIF89a old") << "an HTML page does not replace the picture";
  EXPECT_EQ(env_.Key(L"Logo1LocalFile"), picture1);
  EXPECT_EQ(env_.Key(L"Logo1Interval"), L"5");
  EXPECT_EQ(env_.Key(L"LogoCount"), L"2");
  os::RemoveFile(picture1);
  os::RemoveFile(picture2);
}


// An information archive of 300 KB whose one entry states a few bytes and
// inflates to 300 MB: the reader stops at the information file's cap, the
// run fails as having no information, and nothing of the entry stays.
TEST_F(UpdateFlowTest, AnInformationArchiveIsBoundedByWhatItInflatesTo) {
  connected_state::SetSource([](size_t) { return connected_state::Answer{true, 2, ""}; });
  basDefender::Settings().UpdateCheckServerSpeed = false;
  basDefender::Settings().UpdateTryUnSelectedServers = false;
  MakeZeros(root_ + L"bomb.zip", "KorvantaUpdateInfo.cfg", 300ull << 20, 300);
  const uint64_t archive = os::FileSize(root_ + L"bomb.zip").value_or(0);
  ASSERT_LT(archive, 400u * 1024) << "the archive is no bomb";
  SaveOneServer(server_->port(), L"/files/bomb.zip");
  const std::wstring extracted = env_.dir() / L"KorvantaUpdateInfo.cfg";
  update_test::UpdateBoxes boxes;
  testing_support::MainCalls().clear();
  AppRunState() = {};
  std::vector<std::wstring> lines;
  {
    frmUpdate window;
    ASSERT_TRUE(window.Load(nullptr));
    KillTimer(window.hwnd(), 0x5550);
    PeakWatch peak([&] { return os::FileSize(extracted).value_or(0); });
    window.CheckUpdates();
    EXPECT_LE(peak.Stop(), update_info::kMaxInfoFileBytes);
    EXPECT_FALSE(os::FileExists(extracted)) << "the refused archive left its file";
    ASSERT_TRUE(window.Loaded());
    controls::ucListView& lv = *window.lvLogs();
    for (int32_t i = 0; i < lv.Count(); ++i) lines.push_back(lv.ItemText(i));
    SendMessageW(window.cmdCancel(), BM_CLICK, 0, 0);
  }
  connected_state::SetSource({});
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), L"更新失败：无法读取更新信息");
  EXPECT_EQ(testing_support::MainCalls().back(), L"HandleUpdateProgress A:FINISH:97");
  AppRunState() = {};
}

// A package entry that states 1000 bytes and inflates to 300 MB is written
// no further than its stated size, the package is refused, and nothing of
// it stays in the unpacking folder.
TEST_F(UpdateFlowTest, APackageEntryIsWrittenNoFurtherThanItsStatedSize) {
  const std::string md5 = MakeZeros(root_ + L"pkg.zip", "big.dll", 300ull << 20, 1000);
  const auto size = os::FileSize(root_ + L"pkg.zip").value_or(0);
  Info("PackageCount=1\r\nPackage1Title=核心\r\nPackage1Tag=KorvantaCore\r\nPackage1Version=2.0\r\n"
       "Package1File=/files/pkg.zip\r\nPackage1MD5=" + md5 + "\r\nPackage1Size=" +
       std::to_string((size + 1023) / 1024) + "\r\nPackage1FileCount=1\r\n"
       "Package1File1Source=big.dll\r\nPackage1File1Destination=%AppPath%upd flow test\\big.dll\r\n");
  const auto before = UnpackedLeftovers();
  const auto folders_before = UnpackFolders();
  FlowView view;
  cUpdateCheck check(view);
  Serve(check);
  cUpdateFlow flow(view, check);
  PeakWatch peak(LargestUnpacked);
  Run(view, check, flow);
  EXPECT_LE(peak.Stop(), 1000u);
  EXPECT_FALSE(UpdateApplyPending);
  EXPECT_EQ(view.notices, (std::vector<std::wstring>{L"获取更新包失败：核心"}));
  EXPECT_EQ(check.FinishStatus, kFinishBadPackage);
  EXPECT_EQ(UnpackedLeftovers(), before) << "the refused package left files";
  EXPECT_FALSE(os::FileExists(target_ + L"big.dll"));
  flow.Unload(check.FinishStatus);
  EXPECT_EQ(UnpackFolders(), folders_before) << "the refused package left its folder";
}

// The close button while a large package unpacks: the window answers it at
// once (the unpacking runs beside the window), the unpacking stops, and
// nothing of it stays.
TEST_F(UpdateFlowTest, ClosingWhileAPackageUnpacksEndsTheRunAtOnce) {
  connected_state::SetSource([](size_t) { return connected_state::Answer{true, 2, ""}; });
  basDefender::Settings().UpdateCheckServerSpeed = false;
  basDefender::Settings().UpdateTryUnSelectedServers = false;
  const std::string md5 = MakeZeros(root_ + L"pkg.zip", "big.dll", 200ull << 20, 200ull << 20);
  const auto size = os::FileSize(root_ + L"pkg.zip").value_or(0);
  Info("PackageCount=1\r\nPackage1Title=核心\r\nPackage1Tag=KorvantaCore\r\nPackage1Version=2.0\r\n"
       "Package1File=/files/pkg.zip\r\nPackage1MD5=" + md5 + "\r\nPackage1Size=" +
       std::to_string((size + 1023) / 1024) + "\r\nPackage1FileCount=1\r\n"
       "Package1File1Source=big.dll\r\nPackage1File1Destination=%AppPath%upd flow test\\big.dll\r\n");
  MakePackage(root_ + L"info.zip", {{"KorvantaUpdateInfo.cfg", text::ToUtf8(text::FromAnsi(Text(info_path_)))}});
  SaveOneServer(server_->port());
  const auto before = UnpackedLeftovers();
  const auto folders_before = UnpackFolders();
  testing_support::MainCalls().clear();
  AppRunState() = {};
  update_test::UpdateBoxes boxes;
  {
    frmUpdate window;
    ASSERT_TRUE(window.Load(nullptr));
    KillTimer(window.hwnd(), 0x5550);
    window.Show();
    auto logged = [&](const std::wstring& start) {
      for (const auto& e : window.LogEntries())
        if (e.strMessage.rfind(start, 0) == 0) return true;
      return false;
    };
    bool unpacked_at_click = false;
    // Clicked once the unpacking has written some of the entry.
    const int64_t took = CheckAndCloseWhen(
        window,
        [&] {
          if (!logged(L"获取更新包内容：") || LargestUnpacked() == 0) return false;
          unpacked_at_click = logged(L"成功抽取更新包：");
          return true;
        },
        20);
    ASSERT_NE(took, -1) << "the unpacking was never seen";
    EXPECT_FALSE(unpacked_at_click) << "the window answered only once the package was unpacked";
    EXPECT_LT(took, kAtOnceMs);
    EXPECT_FALSE(window.Loaded());
  }
  connected_state::SetSource({});
  EXPECT_EQ(testing_support::MainCalls().back(), L"HandleUpdateProgress A:FINISH:96");
  EXPECT_EQ(UnpackedLeftovers(), before) << "the stopped unpacking left files";
  EXPECT_EQ(UnpackFolders(), folders_before) << "the stopped unpacking left its folder";
  EXPECT_FALSE(os::FileExists(env_.dir() / L"KorvantaCache__##1.pack"));
  AppRunState() = {};
}

// The close button while the first of 100 logos is held by the server: the
// run ends at once and fetches and records no further logo.
TEST_F(UpdateFlowTest, ClosingDuringTheLogosEndsTheRunAtOnce) {
  connected_state::SetSource([](size_t) { return connected_state::Answer{true, 2, ""}; });
  basDefender::Settings().UpdateCheckServerSpeed = false;
  basDefender::Settings().UpdateTryUnSelectedServers = false;
  WriteAll(root_ + L"logo.gif", std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 13));
  const std::string base = "http://127.0.0.1:" + std::to_string(server_->port());
  std::string logos = "PackageCount=0\r\nLogoCount=100\r\nLogo1FileURL=" + base + "/stall/100000\r\n";
  for (int k = 2; k <= 100; ++k)
    logos += "Logo" + std::to_string(k) + "FileURL=" + base + "/files/logo.gif\r\n";
  MakePackage(root_ + L"info.zip", {{"KorvantaUpdateInfo.cfg", "[Update3]\r\n" + logos}});
  SaveOneServer(server_->port());
  testing_support::MainCalls().clear();
  AppRunState() = {};
  const int stalls = server_->Count("/stall/"), fetched = server_->Count("/files/logo.gif");
  {
    frmUpdate window;
    ASSERT_TRUE(window.Load(nullptr));
    KillTimer(window.hwnd(), 0x5550);
    window.Show();
    const int64_t took = CheckAndCloseWhen(window, [&] { return server_->Count("/stall/") > stalls; });
    ASSERT_NE(took, -1) << "the server never held the first logo";
    EXPECT_LT(took, kAtOnceMs);
    EXPECT_FALSE(window.Loaded());
  }
  connected_state::SetSource({});
  EXPECT_EQ(server_->Count("/files/logo.gif"), fetched) << "logos were fetched after the close";
  EXPECT_EQ(env_.Key(L"Logo1FileURL"), L"<absent>");
  EXPECT_EQ(env_.Key(L"Logo2FileURL"), L"<absent>");
  EXPECT_EQ(testing_support::MainCalls().back(), L"HandleUpdateProgress A:FINISH:96");
  AppRunState() = {};
}

// An unpacked file gone before it is put in place is said as that, not as a
// refused place: when the window would close to apply (it stays, with the
// reason) and when it closes to apply.
TEST_F(UpdateFlowTest, AnUnpackedFileGoneBeforeItsPlaceIsSaidAsThat) {
  OnePackage({{"e.dll", "new e"}},
             "Package1FileCount=1\r\nPackage1File1Source=e.dll\r\nPackage1File1Destination=%AppPath%upd flow test\\e.dll\r\n");
  {
    FlowView view;
    cUpdateCheck check(view);
    Serve(check);
    cUpdateFlow flow(view, check);
    bool closed = false;
    view.on_log = [&](const std::wstring& line) {
      if (line.rfind(L"成功抽取更新包：", 0) == 0)
        for (const auto& file : flow.m_strUnpackedFiles) os::RemoveFile(file);
    };
    check.SelectedServer = 1;
    view.on_close = [&] { closed = true; };
    int32_t count = 0;
    ASSERT_TRUE(flow.DetectVersion(count));
    flow.DoUpdate();
    EXPECT_FALSE(closed) << "the window closed to apply what is gone";
    EXPECT_FALSE(UpdateApplyPending);
    EXPECT_EQ(check.FinishStatus, kFinishUnpackedMissing);
    ASSERT_EQ(view.notices.size(), 1u);
    EXPECT_EQ(view.notices[0].rfind(L"解压后的更新文件已不存在", 0), 0u) << text::ToUtf8(view.notices[0]);
    flow.Unload(check.FinishStatus);
    EXPECT_EQ(flow.sent.back(), L"A:FINISH:89");
  }
  {
    FlowView view;
    cUpdateCheck check(view);
    Serve(check);
    cUpdateFlow flow(view, check);
    check.SelectedServer = 1;
    flow.m_strUnpackedFiles = {env_.dir() / L"gone.dll"};
    UpdateApplyPending = true;
    flow.Unload(0);
    EXPECT_FALSE(UpdateApplyPending);
    EXPECT_EQ(flow.sent, (std::vector<std::wstring>{L"A:FINISH:89"}));
    EXPECT_EQ(frmKorvantaUpdate::FinishText(kFinishUnpackedMissing), L"失败：解压后的更新文件已不存在");
    EXPECT_FALSE(os::FileExists(app_ + L"~KorvantaUpdate.bat"));
  }
}

}  // namespace
