// The rules of a system-scan run that need no window: the progress texts the
// page writes per object and per scanner event, the run's summary and the
// task pane's finish text, which texts reach the progress line at each
// speed, the paths a run has already scanned, the comma lists of autostart
// entries, the file phase's targets and the one-key rewrite of the
// scan-state file. Portable.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace system_scan {

// ScanContentCode values the run's phases use.
enum ScanContent : int32_t {
  kContentAll = 0,
  kContentMemory = 1,
  kContentAutostart = 2,
  kContentServices = 3,
  kContentRegistry = 4,
  kContentSystemArea = 5,
  kContentFiles = 7,
};

// The label a progress line starts with for the content ("扫描内存:<text>->").
std::wstring ProgressLabel(int32_t content, const std::wstring& text);
// "<label>(<n>):<path>".
std::wstring ObjectProgressText(const std::wstring& label, int64_t n, const std::wstring& path);
// The line of one scanner progress event: "<kind>(<n>):<file>:<message>", or
// "<kind>(<n>)[<current>/<total>]:<file>" without a message.
std::wstring ScannerProgressText(const std::wstring& kind_name, int64_t n,
                                 const std::wstring& file, int32_t current, int32_t total,
                                 const std::wstring& message);

// Whether a progress text reaches the line at the speed (ScanProgressMode):
// 0 and 1 every text, 2 only important ones.
bool ShowsProgress(int32_t mode, bool important);

// A progress line for every object at levels 3 and 4, every second one below.
int32_t ProgressDivisor(int32_t level);

// "<head><kind>，耗时：<elapsed>；扫描了<files>个文件，<threats>个威胁".
std::wstring SummaryText(const std::wstring& head, const std::wstring& kind_name,
                         const std::wstring& elapsed, int64_t files, int32_t threats);
inline constexpr wchar_t kCompletedHead[] = L"扫描完成：";
inline constexpr wchar_t kUserCancelHead[] = L"用户取消扫描:";
inline constexpr wchar_t kErrorCancelHead[] = L"遇到错误，取消扫描:";

// The task pane's text after a run: "扫描完成：" or "取消扫描：", the kind,
// "，", then "没有发现新威胁" or "发现<n>个未处理威胁".
std::wstring FinishInfoText(bool cancelled, const std::wstring& kind_name, int32_t listed,
                            int32_t unhandled);

// The question before an after-scan action (its "\t" shows the seconds left).
std::wstring FinishQuestion(const std::wstring& action_name);

// The non-empty parts of a comma-separated autostart value.
std::vector<std::wstring> CommaListItems(std::wstring_view value);

// The targets of the file phase: given targets only when they hold ":\",
// else nothing; the tree's targets as they were stored at the start.
std::wstring FileTargets(bool set_targets, const std::wstring& targets,
                         const std::wstring& tree_targets);

// The paths a run has scanned, compared without regard to case. An empty
// path is never kept, so it never makes a later path look scanned.
class ScannedPaths {
 public:
  bool Contains(std::wstring_view path) const;
  void Add(std::wstring_view path);
  void Clear() { paths_.clear(); }
  size_t size() const { return paths_.size(); }

 private:
  std::unordered_set<std::wstring> paths_;
};

// The bytes of an INI file with key=value set in section (both found
// without regard to case); other lines keep their bytes. A missing section
// or key is added at the end of the file or of the section.
std::string SetIniValue(std::string_view file, std::string_view section, std::string_view key,
                        std::string_view value);

}  // namespace system_scan
