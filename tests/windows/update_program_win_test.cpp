// The real Korvanta.exe updating itself by the automatic update at its start
// (a schedule of the user's), from the update tests' HTTP server
// (tests/update/update_test_server.py): a package that holds the program
// file closes the program, which runs again afterwards from the new file,
// with the batch's private copy and the unpacking folder gone, also from a
// folder whose name holds "%"; an update into a nearly full program folder
// replaces nothing and the old program still starts; an update that puts a
// database file in place at once has the system's cmd run its batch, never
// a cmd.exe lying in the program folder.
// They start the real program, so they run from main_shutdown_win_test.sh
// (in a side prefix), not in the test program's own run.
#include "update/test_server.h"  // winsock2 before windows.h

#include <gtest/gtest.h>
#include <windows.h>

#include <tlhelp32.h>

#include <exception>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "actions/schedule_store.h"
#include "foundation/md5x.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "main_program_support.h"
#include "support/test_support.h"
#include "update/small_folder.h"
#include "update/update_package.h"
#include "windows/main/main_shutdown_win.h"
#include "xdo_input.h"

namespace {

using main_program::ConfigFile;
using main_program::ProgramCopy;
using main_program::RunningProgram;
using main_program::WaitUntil;
using testing_support::ReadAll;
using testing_support::WriteAll;

// The update server's side: the test server serving a folder of the test.
struct UpdateSite {
  update_test::TestServer server;
  testing_support::TempFolder www;
  UpdateSite() { server.ServeFolder(www.path()); }
  // One package of the files (the name in the package, the file taken), new
  // whatever is installed, in the information archive the server offers.
  void Offer(const std::string& tag,
             const std::vector<std::pair<std::string, std::wstring>>& files) {
    const std::wstring package = www / L"pkg.zip";
    const std::string md5 = update_test::MakePackageOfFiles(package, files);
    const uint64_t size = os::FileSize(package).value_or(0);
    const std::string info =
        "[Update3]\r\nPackageCount=1\r\nPackage1Title=Korvanta\r\nPackage1Tag=" + tag +
        "\r\nPackage1Version=99.0\r\nPackage1File=/files/pkg.zip\r\n"
        "Package1MD5=" +
        md5 + "\r\nPackage1Size=" + std::to_string((size + 1023) / 1024) + "\r\n";
    update_test::MakePackage(www / L"info.zip", {{"KorvantaUpdateInfo.cfg", info}});
  }
  uint64_t PackageSize() const { return os::FileSize(www / L"pkg.zip").value_or(0); }
};

// The copy's settings as a user who has been through the first start keeps
// them, with the test's server as the only update server, and the automatic
// update at the start turned on.
void PrepareCopy(const ProgramCopy& program, int port) {
  const std::wstring config = program.folder / L"KorvantaConfig";
  CreateDirectoryW(config.c_str(), nullptr);
  WriteAll(config + L"\\Korvanta.cfg",
           "[Korvanta]\r\nFirstTimeUsage=0\r\nShowAutoRunConfirm=1\r\nShowDonate=0\r\n"
           "UpdateTryUnSelectedServers=0\r\n"
           "[DavazezUpdate]\r\nVersion=2\r\nUpdateServerCount=1\r\nUpdateServer1Title=test\r\n"
           "UpdateServer1Name=127.0.0.1\r\nUpdateServer1Port=" +
               std::to_string(port) +
               "\r\nUpdateServer1InfoFile=/files/info.zip\r\nUpdateServer1InUse=1\r\n");
  const std::wstring old_base = BaseFolder();
  SetBaseFolder(program.folder.path());
  auto& store = basSchedules::Schedules();
  store.Items.clear();
  ScheduleRecord update;
  update.Name = update.Description = L"卫犀启动自动智能更新";
  update.Frequency = 3;
  update.Task = 1;
  update.Enabled = 1;
  update.Background = true;
  store.Items.push_back(update);
  EXPECT_TRUE(basSchedules::SaveSchedules());
  store.Items.clear();
  SetBaseFolder(old_base);
}

// The processes whose program file is exe (compared without case).
std::vector<DWORD> ProcessesOf(const std::wstring& exe) {
  std::vector<DWORD> found;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snap, &entry); more; more = Process32NextW(snap, &entry)) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    if (!process) continue;
    wchar_t path[MAX_PATH] = {};
    DWORD length = MAX_PATH;
    if (QueryFullProcessImageNameW(process, 0, path, &length) && text::EqualsNoCase(path, exe))
      found.push_back(entry.th32ProcessID);
    CloseHandle(process);
  }
  CloseHandle(snap);
  return found;
}

// The update's own folders in the temporary folder ("KorvantaUpdate.*").
std::set<std::wstring> UnpackFolders() {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  std::set<std::wstring> found;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((std::wstring(temp) + L"KorvantaUpdate.*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return found;
  do {
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) found.insert(fd.cFileName);
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return found;
}

// The names in the folder that end in ".knew" or ".kold" (the update's
// staged and kept files).
std::wstring StagesLeft(const std::wstring& folder) {
  std::wstring left;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((folder + L"*.k*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return left;
  do {
    const std::wstring name = fd.cFileName;
    if (name.ends_with(L".knew") || name.ends_with(L".kold")) left += name + L" ";
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return left;
}

std::wstring Md5Of(const std::wstring& path) { return cMD5X().HashDigestFileData(path); }

// The copy's error log; empty before the program wrote it.
std::string LogOf(const ProgramCopy& program) {
  try {
    return ConfigFile(program, L"KorvantaLog.txt");
  } catch (const std::exception&) {
    return {};
  }
}

// The program's box that says it closes for the update: a box of the update
// window ("智能更新") that the user confirms; nothing when the program ended
// or the log shows `until` first.
void ConfirmTheClose(const RunningProgram& run, const ProgramCopy& program, int seconds,
                     const char* until = nullptr) {
  HWND box = nullptr;
  WaitUntil(
      [&] {
        box = main_program::ShownWindow(L"#32770", run.pi.dwProcessId);
        if (box && main_program::TextOf(box) != L"智能更新") box = nullptr;
        return box || !run.Running() || (until && LogOf(program).find(until) != std::string::npos);
      },
      seconds);
  if (box) xdo::ClickCentre(GetDlgItem(box, IDOK));
}

// An automatic update whose package holds a new program file: the program
// says it closes, closes, and runs again from the new file; the batch's
// private copy and the unpacking folder go, and the next start logs the
// batch's "ok". The same from a program folder whose name holds "%".
TEST(MainShutdownProgram, AnUpdateOfTheProgramFileBringsTheProgramBack) {
  KORVANTA_PROGRAM_TEST();
  for (const wchar_t* sub : {L"", L"K 100%x%\\"}) {
    SCOPED_TRACE(text::ToUtf8(sub));
    testing_support::TempFolder base;
    os::MakeFolders(base / sub);
    ProgramCopy program(base / sub);
    UpdateSite site;
    // The new program: the built one with bytes behind it, so it still runs
    // and tells itself from the old by its size.
    const std::wstring fresh = site.www / L"Korvanta.exe";
    std::vector<uint8_t> bytes = ReadAll(program.exe);
    bytes.resize(bytes.size() + 65536, 0);
    WriteAll(fresh, bytes);
    site.Offer("KorvantaMain", {{"Korvanta.exe", fresh}});
    PrepareCopy(program, site.server.port());
    const std::set<std::wstring> unpack_before = UnpackFolders();

    RunningProgram run(program, L"");
    ASSERT_TRUE(run.started);
    ConfirmTheClose(run, program, 300);
    EXPECT_NE(run.EndCode(180), -1) << "the update did not close the program";
    std::vector<DWORD> again;
    ASSERT_TRUE(WaitUntil([&] { return !(again = ProcessesOf(program.exe)).empty(); }, 180))
        << "the program is not running again";
    EXPECT_EQ(os::FileSize(program.exe).value_or(0), bytes.size()) << "not the new program";
    EXPECT_NE(main_program::WaitForWindow(L"KorvantaMain", again[0], 180), nullptr)
        << "the program started again shows no window";
    EXPECT_TRUE(WaitUntil(
        [&] { return LogOf(program).find("(Update.Batch)ok") != std::string::npos; }, 120))
        << "the start after the update did not find the batch's \"ok\"";
    // The copy the batch ran from goes once the batch ended (at the start, or
    // at the minute's check after it).
    const std::wstring copy = program.folder / L"~KorvantaUpdate.run.bat";
    EXPECT_TRUE(WaitUntil([&] { return !os::FileExists(copy); }, 150)) << "the batch's copy stays";
    EXPECT_FALSE(os::FileExists(program.folder / L"~KorvantaUpdate.bat"));
    EXPECT_EQ(StagesLeft(program.folder.path()), L"");
    EXPECT_EQ(UnpackFolders(), unpack_before) << "the unpacking folder stays";
    main_program::EndProcessesIn(program.folder.path());
  }
}

// An update into a program folder without room for its files: nothing is
// replaced (the program file and the packer list keep their bytes), nothing
// staged stays, and the old program starts again.
TEST(MainShutdownProgram, AnUpdateIntoAFullProgramFolderLeavesTheOldProgramWhole) {
  KORVANTA_PROGRAM_TEST();
  const std::string bin = std::string(std::getenv("KORVANTA_BUILD")) + "/bin";
  uint64_t program_bytes = 0;
  for (const auto& name : {L"Korvanta.exe", L"KorvantaShield.exe", L"unrar.dll"})
    program_bytes += os::FileSize(testing_support::FromHostPath(bin) + L"\\" + name).value_or(0);
  update_test::SmallFolder small(program_bytes + 24 * 1024 * 1024);
  if (!small.mounted()) GTEST_SKIP() << "the host does not mount a small folder here";
  ProgramCopy program(small.path());
  const std::wstring exe_md5 = Md5Of(program.exe), sigs = program.folder / L"PESigs.dat";
  const std::wstring sigs_md5 = Md5Of(sigs);
  UpdateSite site;
  // A larger packer list (1.5 KB to 3 MB) and a larger program; both pack
  // small, so the download fits where the files do not.
  std::string list;
  while (list.size() < 3 * 1024 * 1024) list += "; packer signature line of the test\r\n";
  WriteAll(site.www / L"PESigs.dat", list);
  std::vector<uint8_t> bytes = ReadAll(program.exe);
  bytes.resize(bytes.size() + 2 * 1024 * 1024, 0);
  WriteAll(site.www / L"Korvanta.exe", bytes);
  site.Offer("KorvantaMain", {{"PESigs.dat", site.www / L"PESigs.dat"},
                              {"Korvanta.exe", site.www / L"Korvanta.exe"}});
  PrepareCopy(program, site.server.port());
  // Room for the download and the program's own writes, not for the files.
  small.FillLeaving(site.PackageSize() + 2 * 1024 * 1024);

  {
    RunningProgram run(program, L"");
    ASSERT_TRUE(run.started);
    ConfirmTheClose(run, program, 300, "(Update.Stage)");
    if (run.Running()) {
      // The update failed and said so: the user ends the program (the exit
      // question's count-down answers it).
      HWND main = main_program::WaitForWindow(L"KorvantaMain", run.pi.dwProcessId, 60);
      ASSERT_NE(main, nullptr);
      PostMessageW(main, WM_COMMAND, MainShutdown::kExitCommandId, 0);
    }
    EXPECT_NE(run.EndCode(180), -1) << "the program did not end";
  }
  // Whatever batch the exit ran has ended once its copy can go.
  const std::wstring copy = program.folder / L"~KorvantaUpdate.run.bat";
  EXPECT_TRUE(WaitUntil([&] { return !os::FileExists(copy) || DeleteFileW(copy.c_str()); }, 180));
  const std::string log = LogOf(program);
  EXPECT_NE(log.find("(Update.Stage)"), std::string::npos) << "the log names no failed update";
  EXPECT_EQ(Md5Of(program.exe), exe_md5) << "the program file changed";
  EXPECT_EQ(Md5Of(sigs), sigs_md5)
      << "the packer list changed (" << os::FileSize(sigs).value_or(0) << " bytes)";
  EXPECT_EQ(StagesLeft(program.folder.path()), L"");
  RunningProgram again(program, L"");
  ASSERT_TRUE(again.started) << "the program no longer starts";
  EXPECT_NE(again.ShownMainWindow(), nullptr) << "the program no longer starts";
}

// An update that puts a database file in place at once runs its batch then
// and there, by the system's own cmd: a "cmd.exe" in the program folder
// (Wine's notepad under that name: it would stay open) never runs, and the
// batch puts its file in place.
TEST(MainShutdownProgram, AnUpdateNeverRunsACmdFromTheProgramFolder) {
  KORVANTA_PROGRAM_TEST();
  ProgramCopy program;
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  const std::wstring planted = program.folder / L"cmd.exe";
  ASSERT_TRUE(CopyFileW((std::wstring(system) + L"\\notepad.exe").c_str(), planted.c_str(), FALSE));
  UpdateSite site;
  const std::wstring notes = site.www / L"KorvantaNotes.txt";
  WriteAll(notes, std::string("notes the batch puts beside the program\r\n"));
  site.Offer("KorvantaCore", {{"KorvantaUpdate.ktf", program.folder / L"KorvantaUpdate.ktf"},
                              {"KorvantaNotes.txt", notes}});
  PrepareCopy(program, site.server.port());
  const std::wstring placed = program.folder / L"KorvantaNotes.txt";

  RunningProgram run(program, L"");
  ASSERT_TRUE(run.started);
  ASSERT_TRUE(
      WaitUntil([&] { return os::FileExists(placed) || !ProcessesOf(planted).empty(); }, 300))
      << "the update put nothing in place";
  EXPECT_TRUE(ProcessesOf(planted).empty()) << "the cmd.exe of the program folder ran";
  EXPECT_TRUE(WaitUntil([&] { return Md5Of(placed) == Md5Of(notes); }, 60));
  EXPECT_TRUE(run.Running()) << "the update closed the program";
  main_program::EndProcessesIn(program.folder.path());
}

}  // namespace
