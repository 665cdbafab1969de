/*
 * Converts a scan-settings record into form state and back again. Fill() overwrites the form it is
 * given, so an unknown action code leaves what the form held before, and Confirm() later builds a
 * fresh record from that state. Both walk kScanObjects by index, and list rows count from zero
 * while the stored sizes and depth count from one. Confirm() also takes the earlier record, which
 * it consults when the heuristic is on but no threshold row is selected.
 */
#include "windows/scan_settings/scan_settings_values.h"

#include <algorithm>

namespace scan_settings_values {

using R = ScanSettingsRecord;

// A row's index here is also its index in FormState::objects. Fill() and Confirm() reach the
// record through the member pointer, so reordering rows moves text and switch together.
const std::array<SwitchItem, kScanObjectCount> kScanObjects = {{
    {L"邮件文件(EML)", &R::IncludeEML},
    {L"邮箱文件(mbox)", &R::IncludeMailbox},
    {L"CHM（编译帮助）文件", &R::IncludeCHM},
    {L"MSI（Windows 安装）文件", &R::IncludeMSI},
    {L"ISO（磁盘镜像）文件", &R::IncludeISO},
    {L"自解压可执行文件", &R::SelfExtractExe},
    {L"扫描PE捆绑（较慢）", &R::ScanPEStreams},
    {L"扫描PE资源（较慢）", &R::ScanPEResources},
    {L"扫描NTFS数据流", &R::ScanNTFSStreams},
    {L"扫描隐藏对象", &R::ScanHiddenObject},
    {L"扫描快捷方式", &R::IncludeShortcut},
    {L"网页/脚本文件", &R::IncludeHTMLScript},
}};

const std::array<const wchar_t*, kThreatTypeCount> kThreatTypes = {
    L"病毒、蠕虫、木马、黑客程序", L"间谍、广告、恶意、拨号软件",
    L"潜在危险：远程访问、恶作剧等", L"其他软件：加密、修改、锁定等"};

const std::array<const wchar_t*, kFoundActionCount> kFoundActions = {
    L"询问用户", L"直接清除威胁", L"直接删除", L"直接隔离", L"忽略"};
const std::array<const wchar_t*, kFailedActionCount> kFailedActions = {
    L"询问用户", L"直接删除", L"直接隔离", L"忽略"};

// The bounds are the first four kThresholdValues, so a stored value between two levels is rounded
// up on a round trip: 60 selects row 2, and Confirm() writes 67.
int ThresholdRow(int32_t threshold) {
  if (threshold <= 0) return -1;
  if (threshold <= 42) return 0;
  if (threshold <= 55) return 1;
  if (threshold <= 67) return 2;
  if (threshold <= 79) return 3;
  return 4;
}

std::wstring SizeEntry(int row) { return std::to_wstring(2 * (row + 1)); }
std::wstring DepthEntry(int row) { return std::to_wstring(row + 1); }

FormState FormState::Design() {
  FormState form;
  form.objects.fill(true);
  form.types.fill(true);
  return form;
}

// With count 50, value 9 gives row 8, value 60 gives row 49 and value -3 gives row 0, the last two
// flagged. Zero counts as valid and gives zero_row.
ListRow RowOfValue(int32_t value, int count, int zero_row) {
  if (value == 0) return {zero_row, false};
  if (value < 0) return {0, true};
  if (value > count) return {count - 1, true};
  return {value - 1, false};
}

namespace {

bool On(int16_t value) { return value != 0; }
// On is stored as -1, while On() accepts any nonzero value; a record holding 1 therefore comes
// back from Confirm() as -1.
int16_t Switch(bool on) { return on ? int16_t{-1} : int16_t{0}; }

void PickRow(int& row, int32_t value, int count, int zero_row, const wchar_t* field,
             FillResult& result) {
  const ListRow pick = RowOfValue(value, count, zero_row);
  row = pick.row;
  if (pick.out_of_range)
    result.problems.push_back(std::wstring(field) + L" " + std::to_wstring(value) +
                              L" is beyond its list; row " + std::to_wstring(pick.row) +
                              L" shown");
}

}  // namespace

FillResult Fill(FormState& form, const R& p) {
  FillResult result;
  form.IdentifyFileFormat = On(p.IdentifyFileFormat);
  form.Recursive = On(p.Recursive);
  for (int i = 0; i < kScanObjectCount; ++i) form.objects[i] = On(p.*kScanObjects[i].field);
  // Bit k feeds row k: a mask of 5 ticks rows 0 and 2.
  for (int k = 0; k < kThreatTypeCount; ++k) form.types[k] = (p.ThreatUnifiedTypes >> k) & 1;

  form.heuristic = p.ProvocativeHeuristic > 0;
  if (form.heuristic) {
    const int row = ThresholdRow(p.ProvocativeHeuristic);
    // Must run before threshold_row is overwritten, since it compares the new row with the old
    // one. With the heuristic off, this block is skipped and the old row stays.
    result.moved_to_lowest = row == 0 && form.threshold_row != 0;
    form.threshold_row = row;
  }
  form.threshold_enabled = form.heuristic;

  form.IgnoreCorruptedFile = On(p.IgnoreCorruptedFile);
  form.IgnorePackedFile = On(p.IgnorePackedFile);
  form.IdentifyUnknownPackedPE = On(p.IdentifyUnknownPackedPE);
  form.AddCorruptedFileToExclude = On(p.AddCorruptedFileToExclude);
  form.UseDavazezDetect = On(p.UseDavazezDetect);
  form.PackagePassword = On(p.PackagePassword);

  PickRow(form.depth_row, p.MaxPackageDepth, kDepthCount, -1, L"MaxPackageDepth", result);
  PickRow(form.md5_row, p.MD5LargestFileSize, kMD5Count, -1, L"MD5LargestFileSize", result);
  // A stored 0 shows kArchiveOffRow, yet include_packages below becomes false, so Confirm() writes
  // 0 again and not 25.
  PickRow(form.archive_row, p.PackageLargestFileSize, kArchiveCount, kArchiveOffRow,
          L"PackageLargestFileSize", result);

  form.include_packages = p.PackageLargestFileSize > 0;
  form.archive_enabled = form.include_packages;

  // An unknown code leaves the action and its clean switches as they were, which also keeps
  // kFoundActions from being indexed out of range.
  if (p.FoundAction >= 0 && p.FoundAction < kFoundActionCount) {
    form.found_action = p.FoundAction;
    form.clean_enabled = p.FoundAction == kFoundActionClean;
    form.CleanInfected = On(p.CleanInfected);
    form.CleanRelated = On(p.CleanRelated);
  }
  if (p.FailedAction >= 0 && p.FailedAction < kFailedActionCount)
    form.failed_action = p.FailedAction;
  return result;
}

int32_t ThreatTypeMask(const std::array<bool, kThreatTypeCount>& types) {
  int32_t mask = 0;
  for (int k = 0; k < kThreatTypeCount; ++k)
    if (types[k]) mask |= 1 << k;
  return mask;
}

R Confirm(const FormState& form, const R& p, int32_t level) {
  R r;  // from zero: the spare fields stay zero and empty
  r.ScanStrategyLevel = level;
  r.FoundAction = form.found_action;
  r.FailedAction = form.failed_action;
  r.Recursive = Switch(form.Recursive);
  r.IdentifyFileFormat = Switch(form.IdentifyFileFormat);
  r.CleanInfected = Switch(form.CleanInfected);
  r.CleanRelated = Switch(form.CleanRelated);
  r.PackagePassword = Switch(form.PackagePassword);
  r.IgnoreCorruptedFile = Switch(form.IgnoreCorruptedFile);
  r.IgnorePackedFile = Switch(form.IgnorePackedFile);
  r.IdentifyUnknownPackedPE = Switch(form.IdentifyUnknownPackedPE);
  r.AddCorruptedFileToExclude = Switch(form.AddCorruptedFileToExclude);
  r.UseDavazezDetect = Switch(form.UseDavazezDetect);
  for (int i = 0; i < kScanObjectCount; ++i) r.*kScanObjects[i].field = Switch(form.objects[i]);
  r.ThreatUnifiedTypes = ThreatTypeMask(form.types);

  // Turning the heuristic off stores 0, the value that Fill() reads as off. With it on and no
  // valid row, the earlier record's threshold is kept.
  if (!form.heuristic)
    r.ProvocativeHeuristic = 0;
  else if (form.threshold_row >= 0 && form.threshold_row < kThresholdCount)
    r.ProvocativeHeuristic = kThresholdValues[static_cast<size_t>(form.threshold_row)];
  else
    r.ProvocativeHeuristic = p.ProvocativeHeuristic;

  // Reverses RowOfValue(): row 8 stores 9, and an unselected row of -1 stores 0.
  r.MaxPackageDepth = form.depth_row + 1;
  r.MD5LargestFileSize = form.md5_row + 1;
  r.PackageLargestFileSize = form.include_packages ? form.archive_row + 1 : 0;
  return r;
}

}  // namespace scan_settings_values
