/*
 * Checks the text that describes a scan level: its name, its feature lines and the settings in
 * force. LevelSettings yields a record for a level and a method, and Description turns that record
 * into lines joined by CRLF. Two tests first write a settings file through SettingsEnv, since the
 * expected record depends on which keys it holds.
 */
#include "windows/options/scan_level_info.h"

#include <gtest/gtest.h>

#include "startup/settings_env.h"

namespace {

using scan_level_info::Description;
using scan_level_info::LevelSettings;

// The break goes in front of a line, and only once text is non-empty, so {a, b} gives a, CRLF, b
// with nothing trailing.
std::wstring Lines(std::initializer_list<const wchar_t*> lines) {
  std::wstring text;
  for (const wchar_t* line : lines) text += std::wstring(text.empty() ? L"" : L"\r\n") + line;
  return text;
}

TEST(ScanLevelInfo, NamesAndFeatureLinesOfTheFourLevels) {
  EXPECT_EQ(scan_level_info::LevelName(1), L"闪电");
  EXPECT_EQ(scan_level_info::LevelName(4), L"全面");
  // 0 and 5 lie just outside the levels 1 to 4.
  EXPECT_EQ(scan_level_info::LevelName(0), L"");
  EXPECT_EQ(scan_level_info::LevelName(5), L"");
  EXPECT_TRUE(scan_level_info::FeatureLines(5).empty());
  // The level-3 mail line names no mail program.
  EXPECT_EQ(scan_level_info::FeatureLines(3)[1], L"-扫描您计算机上的邮箱文件里的电子邮件");
}

TEST(ScanLevelInfo, ALevelNeverStoredDescribesItsPreset) {
  SettingsEnv env;
  env.WriteFile("");  // a settings file without any scan keys
  struct Case {
    int32_t level, method;
    std::wstring text;
  } cases[] = {
      {2, 0,
       Lines({L"-扫描可执行文件", L"-扫描压缩文件", L"-识别文件真实格式", L"-速度较快",
              L"-启发式扫描：一般", L"-vEzoruz技术：启用", L"-发现威胁时：询问用户",
              L"-处理失败时：隔离"})},
      {2, 1,
       Lines({L"-扫描可执行文件", L"-扫描压缩文件", L"-识别文件真实格式", L"-速度较快",
              L"-启发式扫描：一般", L"-vEzoruz技术：启用", L"-发现威胁时：隔离",
              L"-处理失败时：隔离"})},
      {1, 0,
       Lines({L"-仅扫描可执行文件", L"-不扫描压缩文件", L"-根据扩展名识别文件", L"-速度最快",
              L"-启发式扫描：(不启用)", L"-vEzoruz技术：启用", L"-发现威胁时：询问用户",
              L"-处理失败时：隔离"})},
      {4, 0,
       Lines({L"-扫描所有文件(可执行文件、压缩文件和电子邮件和邮箱)", L"-扫描PE结构",
              L"-识别文件真实格式", L"-速度慢", L"-启发式扫描：最低", L"-vEzoruz技术：启用",
              L"-发现威胁时：询问用户", L"-处理失败时：隔离"})},
  };
  // At level 2 the two methods differ only in the threat action: method 0 asks, method 1
  // quarantines.
  for (const Case& c : cases)
    EXPECT_EQ(Description(c.level, LevelSettings(c.level, c.method)), c.text)
        << c.level << " " << c.method;
}

TEST(ScanLevelInfo, StoredKeysOverlayTheirMethodsPresetOnly) {
  SettingsEnv env;
  env.WriteFile(
      "SystemScan.3.ProvocativeHeuristic=60\r\n"
      "SystemScan.3.UseDavazezDetect=0\r\n"
      "RealtimeShield.3.FailedAction=3\r\n");
  // Method 0 takes the SystemScan keys: 60 reads as 一般 and 0 as 不启用. The failed action stays 隔离,
  // as its key is RealtimeShield's.
  const std::wstring on_demand = Description(3, LevelSettings(3, 0));
  EXPECT_NE(on_demand.find(L"\r\n-启发式扫描：一般\r\n-vEzoruz技术：不启用\r\n-发现威胁时：询问用户"
                           L"\r\n-处理失败时：隔离"),
            std::wstring::npos)
      << on_demand;
  // Method 1 takes only FailedAction=3, shown as 忽略; the heuristic stays at the preset 低.
  const std::wstring realtime = Description(3, LevelSettings(3, 1));
  EXPECT_NE(realtime.find(L"\r\n-启发式扫描：低\r\n-vEzoruz技术：启用\r\n-发现威胁时：隔离"
                          L"\r\n-处理失败时：忽略"),
            std::wstring::npos)
      << realtime;
}

// Level 7 has no feature lines, so the text starts directly with the settings.
TEST(ScanLevelInfo, AZeroRecordReadsTheNeutralNames) {
  EXPECT_EQ(Description(7, ScanSettingsRecord{}),
            Lines({L"-启发式扫描：(不启用)", L"-vEzoruz技术：不启用", L"-发现威胁时：询问用户",
                   L"-处理失败时：询问用户"}));
}

}  // namespace
