/*
 * Turns a scan level into the text shown beside the level slider. The fixed name and feature lines
 * come from a table reached through Find, while the setting lines come from a record that
 * LevelSettings reads for one method. Description joins both parts and reads nothing from storage
 * itself, so the caller supplies the record.
 */
#include "windows/options/scan_level_info.h"

#include "startup/scan_settings_store.h"
#include "detection/threat_names.h"

namespace scan_level_info {
namespace {

struct Level {
  const wchar_t* name;
  const wchar_t* lines[4];
};

// The level-3 line speaks of mailbox files in general: the mailbox reader
// knows more than one mail program's format.
constexpr Level kLevels[] = {
    {L"闪电", {L"-仅扫描可执行文件", L"-不扫描压缩文件", L"-根据扩展名识别文件", L"-速度最快"}},
    {L"标准", {L"-扫描可执行文件", L"-扫描压缩文件", L"-识别文件真实格式", L"-速度较快"}},
    {L"高级",
     {L"-扫描可执行文件和压缩文件", L"-扫描您计算机上的邮箱文件里的电子邮件",
      L"-识别文件真实格式", L"-速度一般"}},
    {L"全面",
     {L"-扫描所有文件(可执行文件、压缩文件和电子邮件和邮箱)", L"-扫描PE结构",
      L"-识别文件真实格式", L"-速度慢"}},
};

const Level* Find(int32_t level) {
  // Levels count from 1 and the table from 0: level 3 is kLevels[2]. Levels such as 0 or 5 give
  // null, which the callers turn into empty results.
  if (level < 1 || level > 4) return nullptr;
  return &kLevels[level - 1];
}

}  // namespace

std::wstring LevelName(int32_t level) {
  const Level* l = Find(level);
  return l ? l->name : L"";
}

std::vector<std::wstring> FeatureLines(int32_t level) {
  const Level* l = Find(level);
  if (!l) return {};
  return {std::begin(l->lines), std::end(l->lines)};
}

ScanSettingsRecord LevelSettings(int32_t level, int32_t scanMethod) {
  ScanSettingsRecord record;
  // The preset must come first, since the stored keys are laid over it.
  basCoreEngine::ApplyScanLevelPreset(record, scanMethod, level);
  basDefender::ReadScanSettings(record, level, scanMethod);
  return record;
}

std::wstring Description(int32_t level, const ScanSettingsRecord& settings) {
  std::wstring text;
  for (const std::wstring& line : FeatureLines(level)) text += line + L"\r\n";
  text += L"-启发式扫描：" + basCoreEngine::GetHeuristicLevelName(settings.ProvocativeHeuristic);
  text += L"\r\n-vEzoruz技术：";
  text += settings.UseDavazezDetect ? L"启用" : L"不启用";
  text += L"\r\n-发现威胁时：" + basCoreEngine::GetScanActionName(settings.FoundAction);
  text += L"\r\n-处理失败时：" + basCoreEngine::GetFailedActionName(settings.FailedAction);
  return text;
}

}  // namespace scan_level_info
