// The system-scan run's window-free rules: the progress texts per object and
// per scanner event, which texts each speed shows, the summaries, the
// duplicate test, the comma lists of autostart entries, the file phase's
// targets, and the in-place rewrite of one key of the scan-state file, read
// back by the profile reader the settings files use.
#include <gtest/gtest.h>

#include <string>

#include "foundation/ini_profile.h"
#include "foundation/os.h"
#include "support/test_support.h"
#include "windows/system_scan/scan_run_rules.h"

namespace {

using namespace system_scan;

// The line is built in two steps: ProgressLabel picks the words for a content number, then
// ObjectProgressText adds the count in brackets and the path. In this table the process path shows
// up for content 1 alone; 0 and 6 get an empty label, so their line starts with "(4)".
TEST(ScanRunRules, ProgressLinesNameTheContentTheCountAndThePath) {
  const struct {
    int32_t content;
    const wchar_t* line;
  } table[] = {
      {1, L"扫描内存:C:\\p.exe->(4):C:\\m.dll"}, {2, L"扫描自动启动(4):C:\\m.dll"},
      {3, L"扫描系统服务(4):C:\\m.dll"},         {4, L"扫描注册表(4):C:\\m.dll"},
      {5, L"扫描系统区(4):C:\\m.dll"},           {7, L"当前文件(4):C:\\m.dll"},
      {8, L"扫描可移动媒体(4):C:\\m.dll"},       {0, L"(4):C:\\m.dll"},
      {6, L"(4):C:\\m.dll"},
  };
  for (const auto& row : table)
    EXPECT_EQ(ObjectProgressText(ProgressLabel(row.content, L"C:\\p.exe"), 4, L"C:\\m.dll"),
              row.line)
        << row.content;
  // With an empty last text the position stands in brackets, 3 of 9 as "[3/9]". With a text such
  // as the password note the position is dropped and the text follows the path after a colon.
  EXPECT_EQ(ScannerProgressText(L"ZIP压缩包", 12, L"a.zip", 3, 9, L""), L"ZIP压缩包(12)[3/9]:a.zip");
  EXPECT_EQ(ScannerProgressText(L"ZIP压缩包", 12, L"a.zip", 3, 9, L"密码"), L"ZIP压缩包(12):a.zip:密码");
}

TEST(ScanRunRules, TheFastSpeedShowsOnlyImportantTexts) {
  // Modes 0 and 1 show a text whether or not it is marked important.
  for (int32_t mode : {0, 1}) {
    EXPECT_TRUE(ShowsProgress(mode, false));
    EXPECT_TRUE(ShowsProgress(mode, true));
  }
  // Mode 2 drops the ordinary texts and keeps the important ones; mode 3 drops both kinds.
  EXPECT_FALSE(ShowsProgress(2, false));
  EXPECT_TRUE(ShowsProgress(2, true));
  EXPECT_FALSE(ShowsProgress(3, true));
  // The divisor changes between 2 and 3: the lower two values halve, the upper two divide by 1 and
  // so change nothing.
  EXPECT_EQ(ProgressDivisor(1), 2);
  EXPECT_EQ(ProgressDivisor(2), 2);
  EXPECT_EQ(ProgressDivisor(3), 1);
  EXPECT_EQ(ProgressDivisor(4), 1);
}

TEST(ScanRunRules, SummariesAndThePaneTextCountFilesAndUnhandledThreats) {
  // The texts are compared character by character, punctuation included: the completed head ends
  // in a full-width colon, the cancelled head in an ASCII one.
  EXPECT_EQ(SummaryText(kCompletedHead, L"自定义目标", L"00:00:03", 5, 2),
            L"扫描完成：自定义目标，耗时：00:00:03；扫描了5个文件，2个威胁");
  EXPECT_EQ(SummaryText(kUserCancelHead, L"注册表", L"1秒", 0, 0),
            L"用户取消扫描:注册表，耗时：1秒；扫描了0个文件，0个威胁");
  // The third argument, 3, appears in neither of these two texts; the fourth is the number shown,
  // and 0 there turns the ending into "no new threats".
  EXPECT_EQ(FinishInfoText(false, L"内存", 3, 2), L"扫描完成：内存，发现2个未处理威胁");
  EXPECT_EQ(FinishInfoText(false, L"内存", 3, 0), L"扫描完成：内存，没有发现新威胁");
  // A cancelled run with 0 as its third argument reports no new threats even though the fourth
  // argument is 5.
  EXPECT_EQ(FinishInfoText(true, L"内存", 0, 5), L"取消扫描：内存，没有发现新威胁");
  // The expected text holds a real line break but a literal backslash and t, not a tab: the
  // seconds are still a placeholder at this point.
  EXPECT_EQ(FinishQuestion(L"关机"), L"您真的要关机您的系统吗？\r\n将于 \\t 秒后自动执行。");
}

TEST(ScanRunRules, ScannedPathsIgnoreCaseAndNeverHoldAnEmptyPath) {
  ScannedPaths paths;
  // Adding an empty path must store nothing, or every later object without a path would count as
  // already scanned.
  paths.Add(L"");
  EXPECT_FALSE(paths.Contains(L""));
  paths.Add(L"C:\\Windows\\System32\\KERNEL32.dll");
  // An empty path handed in earlier does not hide the later ones.
  EXPECT_TRUE(paths.Contains(L"c:\\windows\\system32\\kernel32.DLL"));
  // A different file in the same folder is no duplicate: the whole path has to match, not its
  // folder.
  EXPECT_FALSE(paths.Contains(L"c:\\windows\\system32\\user32.dll"));
  paths.Clear();
  EXPECT_FALSE(paths.Contains(L"C:\\Windows\\System32\\KERNEL32.dll"));
}

// Empty parts are dropped wherever they occur, so a trailing comma adds no item and a list of
// commas alone gives an empty vector.
TEST(ScanRunRules, CommaListsGiveTheirNonEmptyParts) {
  EXPECT_EQ(CommaListItems(L"ab.exe,"), std::vector<std::wstring>{L"ab.exe"});
  // The extra parentheses keep the preprocessor from splitting the braced list at its comma into
  // two macro arguments.
  EXPECT_EQ(CommaListItems(L"userinit.exe,x.exe"),
            (std::vector<std::wstring>{L"userinit.exe", L"x.exe"}));
  EXPECT_TRUE(CommaListItems(L",,").empty());
  EXPECT_TRUE(CommaListItems(L"").empty());
}

TEST(ScanRunRules, TheFilePhaseTakesGivenTargetsOnlyWithADrivePath) {
  // With the flag set and no drive path among the given targets the result is empty; the third
  // argument is not used as a fallback.
  EXPECT_EQ(FileTargets(true, L"/Memory", L"C:\\x\\"), L"");
  // One drive path is enough to keep the whole given string, "/Memory" included.
  EXPECT_EQ(FileTargets(true, L"C:\\a\\|/Memory", L""), L"C:\\a\\|/Memory");
  // With the flag clear the third argument is returned as it is, drive path or not, and the given
  // targets are ignored.
  EXPECT_EQ(FileTargets(false, L"C:\\a\\", L"/Memory"), L"/Memory");
}

// The key rewritten in a file, read back by the settings files' own reader.
std::string ReadBack(const std::wstring& file, const char* section, const char* key) {
  std::string buffer(512, '\0');
  // GetString returns the length it wrote, which trims the buffer. The default "?" tells a missing
  // key from one stored with an empty value.
  buffer.resize(ini_profile::GetString(file, section, key, std::string_view("?"), buffer));
  return buffer;
}

TEST(ScanRunRules, OneKeyIsRewrittenAndTheOtherLinesKeepTheirBytes) {
  testing_support::TempFolder folder;
  const std::wstring file = folder.path() + L"scan.cfg";
  // The rows in turn: an empty file gains the section; an existing key is replaced in place;
  // section and key match without regard to case, bare line feeds stay and the same key in the
  // next section is untouched; a missing key goes in before the blank line that ends its section;
  // a last line without a line break gets one first; a commented-out key does not count as the
  // key.
  const struct {
    const char* before;
    const char* after;
  } table[] = {
      {"", "[KorvantaScan]\r\nLastScanFile=C:\\a b.exe\r\n"},
      {"[KorvantaScan]\r\nLastScanFile=old\r\nOther=1\r\n",
       "[KorvantaScan]\r\nLastScanFile=C:\\a b.exe\r\nOther=1\r\n"},
      {"[korvantascan]\nother=1\nlastscanfile = old\n[Next]\nLastScanFile=keep\n",
       "[korvantascan]\nother=1\nLastScanFile=C:\\a b.exe\n[Next]\nLastScanFile=keep\n"},
      {"[KorvantaScan]\r\nOther=1\r\n\r\n[Next]\r\nA=2\r\n",
       "[KorvantaScan]\r\nOther=1\r\nLastScanFile=C:\\a b.exe\r\n\r\n[Next]\r\nA=2\r\n"},
      {"[Next]\r\nA=2", "[Next]\r\nA=2\r\n[KorvantaScan]\r\nLastScanFile=C:\\a b.exe\r\n"},
      {"[KorvantaScan]\r\n;LastScanFile=no", "[KorvantaScan]\r\n;LastScanFile=no\r\nLastScanFile=C:\\a b.exe\r\n"},
  };
  for (const auto& row : table) {
    const std::string out = SetIniValue(row.before, "KorvantaScan", "LastScanFile", "C:\\a b.exe");
    EXPECT_EQ(out, row.after) << row.before;
    // Fatal on failure, because ReadBack would otherwise read the file of the row before, which
    // holds the same value, and pass.
    ASSERT_TRUE(os::WriteFileReplacing(file, out.data(), out.size()));
    EXPECT_EQ(ReadBack(file, "KorvantaScan", "LastScanFile"), "C:\\a b.exe") << row.before;
  }
  // Cleared as after a scan: an empty value, the section kept.
  const std::string cleared = SetIniValue(table[1].after, "KorvantaScan", "LastScanFile", "");
  ASSERT_TRUE(os::WriteFileReplacing(file, cleared.data(), cleared.size()));
  EXPECT_EQ(ReadBack(file, "KorvantaScan", "LastScanFile"), "");
  EXPECT_EQ(ReadBack(file, "KorvantaScan", "Other"), "1");
}

}  // namespace
