// The update check's window-free rules: probe speed, server choice, the
// server used after extraction, server-state notices, the information
// archive's one accepted entry, the event log filter and the texts sent to
// the main window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "support/test_support.h"
#include "update/update_rules.h"

namespace {

using namespace update_rules;
using testing_support::TempFolder;

// Keeps the order given, because ChooseServer answers with a position in this list. A speed of -1
// stands for a server that did not answer.
std::vector<cUpdateServer> Servers(std::initializer_list<std::pair<int32_t, bool>> speeds_in_use) {
  std::vector<cUpdateServer> servers;
  for (auto [speed, in_use] : speeds_in_use) {
    cUpdateServer s;
    s.lngSpeed = speed;
    s.blnInUse = in_use;
    servers.push_back(s);
  }
  return servers;
}

// The speed is the size divided by the rounded milliseconds: 50000 over 1000 gives 50, and 10 over
// 4 is expected as 2. An empty body also gives 1, so a probe that got through stays apart from the
// -1 that ServerChoice uses for no answer.
TEST(UpdateCheckRules, ProbeSpeed) {
  struct Case {
    double ms;
    uint64_t size;
    int32_t speed;
  } cases[] = {
      {1000, 50000, 50}, {0.2, 3000, 3000},  // under a millisecond counts as one
      {2.5, 10, 5},                          // 2.5 rounds to 2 (halves to even)
      {3.5, 10, 2},                          // 3.5 rounds to 4
      {1000, 10, 1},                         // a quotient of 0 counts as 1
      {10, 0, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(ProbeSpeed(c.ms, c.size), c.speed) << c.ms << " " << c.size;
}

// One server object is changed step by step, so the order of the steps matters. The proxy is set
// from the start, which shows that the IE setting wins over it; clearing the flag lets the proxy
// count, and clearing the proxy as well leaves the direct connection.
TEST(UpdateCheckRules, AccessType) {
  cUpdateServer s;
  s.blnUseIEConfigs = true;
  s.strProxy = L"127.0.0.1:8080";
  EXPECT_EQ(AccessFor(s).type, 0);
  EXPECT_STREQ(AccessFor(s).log, L"采用IE网络连接设置");
  s.blnUseIEConfigs = false;
  EXPECT_EQ(AccessFor(s).type, 3);
  EXPECT_STREQ(AccessFor(s).log, L"采用自定义代理连接");
  s.strProxy.clear();
  EXPECT_EQ(AccessFor(s).type, 1);
  EXPECT_STREQ(AccessFor(s).log, L"采用直接连接");
}

TEST(UpdateCheckRules, ServerChoice) {
  // The chosen number counts from 1, and -1 means that no server may be used. With speed off the
  // list order decides: in {-1 used, 5 unused, 3 used} the first did not answer and the second is
  // not in use, so the third is taken although the second has the higher speed.
  struct Case {
    const char* what;
    std::vector<cUpdateServer> servers;
    bool speed, try_unselected;
    int32_t chosen;
  } cases[] = {
      {"the faster of two", Servers({{10, true}, {40, true}}), true, false, 2},
      {"the earlier on a tie", Servers({{40, true}, {40, true}}), true, false, 1},
      {"the fastest of those in use", Servers({{10, true}, {90, false}}), true, false, 1},
      {"the fastest of all when unselected are tried", Servers({{10, true}, {90, false}}), true,
       true, 2},
      {"only an unused one answers", Servers({{-1, true}, {90, false}}), true, false, -1},
      {"none answered", Servers({{-1, true}, {-1, true}}), true, true, -1},
      {"speed off: first answering in use", Servers({{-1, true}, {5, false}, {3, true}}), false,
       false, 3},
      {"speed off: only an unused one answers", Servers({{-1, true}, {5, false}}), false, false,
       -1},
      {"speed off, unselected tried", Servers({{-1, true}, {5, false}}), false, true, 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChooseServer(c.servers, c.speed, c.try_unselected), c.chosen) << c.what;
}

// The first argument is the selected server, counted from 1, and the list tells for each server
// whether its archive extracted. When all failed the selection comes back unchanged, so the return
// value alone does not tell a caller that nothing was extracted.
TEST(UpdateCheckRules, ServerAfterExtraction) {
  EXPECT_EQ(ServerAfterExtraction(1, {false, true, true}), 2);  // first failed: the second
  EXPECT_EQ(ServerAfterExtraction(3, {true, false, true}), 3);  // the selected one kept
  EXPECT_EQ(ServerAfterExtraction(3, {false, true, false}), 2);
  EXPECT_EQ(ServerAfterExtraction(2, {false, false, false}), 2);
}

TEST(UpdateCheckRules, ServerStateNotices) {
  EXPECT_EQ(ServerStateNotice(L"服务器甲", L"0"), L"服务器甲暂时不可用。");
  EXPECT_EQ(ServerStateNotice(L"服务器甲", L"9"), L"服务器甲停止使用。");
  // An empty text means that there is nothing to tell the user.
  EXPECT_EQ(ServerStateNotice(L"服务器甲", L"1"), L"");
  EXPECT_EQ(ServerStateNotice(L"服务器甲", L"2"), L"");
}

TEST(UpdateCheckRules, LogFilterKeepsOrder) {
  std::vector<cUpdateProgress> log;
  for (int32_t level : {0, 1, 2, 20}) log.push_back({std::to_wstring(level), {}, level});
  // The filter returns pointers to entries, not copies, so the log must outlive the result and
  // must not grow while it is read.
  auto text = [](const std::vector<const cUpdateProgress*>& shown) {
    std::wstring t;
    for (auto* e : shown) t += e->strMessage + L",";
    return t;
  };
  EXPECT_EQ(text(VisibleEntries(log, false)), L"1,2,20,");
  EXPECT_EQ(text(VisibleEntries(log, true)), L"0,1,2,20,");
}

TEST(UpdateCheckRules, MessagesToTheMainWindow) {
  EXPECT_EQ(ProgressMessage(42), L"P:42");
  // Progress stops at 99 here; the end is told by the separate FINISH message.
  EXPECT_EQ(ProgressMessage(100), L"P:99");
  EXPECT_EQ(InfoMessage(L"您当前使用的是最新版本"), L"I:您当前使用的是最新版本");
  EXPECT_EQ(FinishMessage(98), L"A:FINISH:98");
  // The prompt holds a backslash and a t as two characters, not a tab: they mark the place of the
  // seconds.
  EXPECT_EQ(CountdownPrompt(L"完成"), L"完成\r\n 将于 \\t秒 后自动确认");
  // Zero seconds selects the default of 10.
  EXPECT_EQ(CountdownSeconds(0), 10);
  EXPECT_EQ(CountdownSeconds(3), 3);
  EXPECT_EQ(HostsBackupName({2026, 3, 4, 5, 6, 7, 0}), L"hosts.20260304-050607.bak");
}

// The whole name is compared, ignoring case. A folder, drive or leading slash before the right
// file name is enough to refuse it.
TEST(UpdateCheckRules, InfoFileEntryNames) {
  EXPECT_TRUE(IsInfoFileEntry(L"KorvantaUpdateInfo.cfg"));
  EXPECT_TRUE(IsInfoFileEntry(L"korvantaupdateinfo.CFG"));
  for (const wchar_t* other : {L"sub\\KorvantaUpdateInfo.cfg", L"sub/KorvantaUpdateInfo.cfg",
                               L"..\\KorvantaUpdateInfo.cfg", L"/KorvantaUpdateInfo.cfg",
                               L"C:KorvantaUpdateInfo.cfg", L"..\\evil.dll", L"x.cfg"})
    EXPECT_FALSE(IsInfoFileEntry(other)) << text::ToUtf8(other);
}

// Python's zipfile writes the archive: it stores names as given, climbing
// ones among them, as a hostile server would.
bool MakeZip(const std::wstring& path, const std::string& entries) {
  std::string host = text::ToUtf8(path);
  // Only the archive's path gets forward slashes; the entry names keep their backslashes, which
  // the extraction test needs.
  for (auto& c : host)
    if (c == '\\') c = '/';
  // The script stands in double quotes for the shell, so its own strings use single ones. The line
  // breaks are real, since Python takes no for statement after a semicolon. Each body names its
  // entry, so a test can tell which one was extracted.
  const std::string command = "python3 -c \"import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1],'w')\n"
                              "for n in sys.argv[2:]: z.writestr(n, 'from '+n)\nz.close()\" '" +
                              host + "' " + entries;
  return std::system(command.c_str()) == 0;
}

TEST(UpdateCheckRules, ExtractWritesOnlyTheRootInfoFile) {
#ifdef _WIN32
  GTEST_SKIP() << "the host's Python makes the archives: the Wine test covers this with its own";
#endif
  TempFolder dir;
  // The base lies one level below the temporary folder, so an entry climbing out of it would land
  // where the test can look for it.
  const std::wstring base = dir / L"base\\";
  ASSERT_TRUE(os::MakeFolders(base));
  const std::wstring archive = dir / L"KorvantaUpdateInfo.zip";
  // The copy under sub comes before the root entry: matching by the last part of the name alone
  // would take the wrong one, and the body compared below would show it.
  ASSERT_TRUE(MakeZip(archive, "'../evil.dll' 'sub/x.cfg' 'sub/KorvantaUpdateInfo.cfg' "
                               "'KorvantaUpdateInfo.cfg' '..\\evil2.dll'"));
  EXPECT_EQ(ExtractInfoFile(archive, base), base + L"KorvantaUpdateInfo.cfg");
  auto bytes = testing_support::ReadAll(base + L"KorvantaUpdateInfo.cfg");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "from KorvantaUpdateInfo.cfg");
  EXPECT_FALSE(os::FileExists(dir / L"evil.dll"));
  EXPECT_FALSE(os::FileExists(base + L"evil.dll"));
  EXPECT_FALSE(os::FileExists(base + L"evil2.dll"));
  EXPECT_FALSE(os::FolderExists(base + L"sub"));

  const std::wstring without = dir / L"without.zip";
  ASSERT_TRUE(MakeZip(without, "'sub/KorvantaUpdateInfo.cfg'"));
  EXPECT_EQ(ExtractInfoFile(without, dir / L"other\\"), L"");
  const std::wstring page = dir / L"page.zip";  // an error page stored as the archive
  testing_support::WriteAll(page, std::string("<html>404</html>"));
  // The base still holds the file of the first extraction, so the empty result shows that a
  // leftover file is not taken for a success.
  EXPECT_EQ(ExtractInfoFile(page, base), L"");
}

}  // namespace
