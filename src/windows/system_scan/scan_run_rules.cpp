/*
 * Builds the progress and result texts of a scan, remembers scanned paths, and sets one key in the
 * text of an INI file. Nothing here touches a file: SetIniValue takes the old bytes and returns
 * the new ones, which LastScanFileWriter::Put compares and writes. Only ScannedPaths keeps state
 * between calls.
 */
#include "windows/system_scan/scan_run_rules.h"

#include <cctype>

#include "foundation/text_codec.h"

namespace system_scan {

std::wstring ProgressLabel(int32_t content, const std::wstring& text) {
  switch (content) {
    case kContentMemory: return L"扫描内存:" + text + L"->";
    case kContentAutostart: return L"扫描自动启动";
    case kContentServices: return L"扫描系统服务";
    case kContentRegistry: return L"扫描注册表";
    case kContentSystemArea: return L"扫描系统区";
    case kContentFiles: return L"当前文件";
    case 8: return L"扫描可移动媒体";
    default: return L"";
  }
}

std::wstring ObjectProgressText(const std::wstring& label, int64_t n, const std::wstring& path) {
  return label + L"(" + std::to_wstring(n) + L"):" + path;
}

std::wstring ScannerProgressText(const std::wstring& kind_name, int64_t n,
                                 const std::wstring& file, int32_t current, int32_t total,
                                 const std::wstring& message) {
  std::wstring text = kind_name + L"(" + std::to_wstring(n) + L")";
  if (!message.empty()) return text + L":" + file + L":" + message;
  return text + L"[" + std::to_wstring(current) + L"/" + std::to_wstring(total) + L"]:" + file;
}

bool ShowsProgress(int32_t mode, bool important) {
  return mode == 0 || mode == 1 || (mode == 2 && important);
}

int32_t ProgressDivisor(int32_t level) { return level >= 3 ? 1 : 2; }

std::wstring SummaryText(const std::wstring& head, const std::wstring& kind_name,
                         const std::wstring& elapsed, int64_t files, int32_t threats) {
  return head + kind_name + L"，耗时：" + elapsed + L"；扫描了" + std::to_wstring(files) +
         L"个文件，" + std::to_wstring(threats) + L"个威胁";
}

std::wstring FinishInfoText(bool cancelled, const std::wstring& kind_name, int32_t listed,
                            int32_t unhandled) {
  std::wstring text = (cancelled ? L"取消扫描：" : L"扫描完成：") + kind_name + L"，";
  if (listed < 1 || unhandled < 1) return text + L"没有发现新威胁";
  return text + L"发现" + std::to_wstring(unhandled) + L"个未处理威胁";
}

std::wstring FinishQuestion(const std::wstring& action_name) {
  // The doubled backslash leaves a literal \t in the text, not a tab.
  return L"您真的要" + action_name + L"您的系统吗？\r\n将于 \\t 秒后自动执行。";
}

std::vector<std::wstring> CommaListItems(std::wstring_view value) {
  std::vector<std::wstring> items;
  size_t start = 0;
  while (start <= value.size()) {
    size_t comma = value.find(L',', start);
    // Treating the end as a comma puts start past the end, which stops the loop. Empty items are
    // skipped: "a,,b" gives "a" and "b".
    if (comma == std::wstring_view::npos) comma = value.size();
    if (comma > start) items.emplace_back(value.substr(start, comma - start));
    start = comma + 1;
  }
  return items;
}

std::wstring FileTargets(bool set_targets, const std::wstring& targets,
                         const std::wstring& tree_targets) {
  if (!set_targets) return tree_targets;
  // Explicit targets count only if they hold a drive path such as "C:\"; otherwise the result is
  // empty, without falling back to tree_targets.
  return targets.find(L":\\") != std::wstring::npos ? targets : std::wstring();
}

bool ScannedPaths::Contains(std::wstring_view path) const {
  // Contains and Add must lower-case alike, or a path added in one case would not be found in
  // another.
  return !path.empty() && paths_.count(text::Lower(path)) != 0;
}

void ScannedPaths::Add(std::wstring_view path) {
  if (!path.empty()) paths_.insert(text::Lower(path));
}

namespace {

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

// Works in two passes: the first finds the section and the key, the second copies the lines with
// the entry replaced or inserted. The value goes in untrimmed and other lines keep their bytes.
// Put relies on this for padding: if the new text is 3 bytes shorter, 3 blanks after the value
// restore the old size.
std::string SetIniValue(std::string_view file, std::string_view section, std::string_view key,
                        std::string_view value) {
  // The file's lines with their own line ends.
  std::vector<std::string_view> lines;
  for (size_t pos = 0; pos < file.size();) {
    const size_t end = file.find('\n', pos);
    const size_t next = end == std::string_view::npos ? file.size() : end + 1;
    lines.push_back(file.substr(pos, next - pos));
    pos = next;
  }
  auto content = [](std::string_view raw) {
    if (!raw.empty() && raw.back() == '\n') raw.remove_suffix(1);
    return Trim(raw);
  };
  auto ending = [](std::string_view raw) -> std::string_view {
    if (raw.size() >= 2 && raw.substr(raw.size() - 2) == "\r\n") return "\r\n";
    if (!raw.empty() && raw.back() == '\n') return "\n";
    return "";
  };
  // Line end for added lines: a bare "\n" only when the file has line ends and none is "\r\n".
  const std::string_view eol = file.find('\n') == std::string_view::npos ||
                                       file.find("\r\n") != std::string_view::npos
                                   ? "\r\n"
                                   : "\n";
  const std::string entry = std::string(key) + "=" + std::string(value);
  // An index equal to lines.size() means "not found" in all three.
  size_t header = lines.size(), replace = lines.size(), insert_after = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view text = content(lines[i]);
    if (!text.empty() && text.front() == '[') {
      if (header != lines.size()) break;  // the next section: the key was missing
      const size_t close = text.find(']');
      const std::string_view name =
          Trim(text.substr(1, close == std::string_view::npos ? text.npos : close - 1));
      if (SameNoCase(name, section)) header = insert_after = i;
      continue;
    }
    if (header == lines.size() || text.empty()) continue;
    // Blank lines do not move this, so a new key lands after the section's last non-blank line,
    // before the gap: "[S]", "a=1", "", "[T]" gets it right below "a=1".
    insert_after = i;
    const size_t eq = text.find('=');
    if (text.front() != ';' && eq != std::string_view::npos &&
        SameNoCase(Trim(text.substr(0, eq)), key)) {
      // The first match wins; later duplicates of the key stay as they are.
      replace = i;
      break;
    }
  }
  std::string out;
  out.reserve(file.size() + entry.size() + section.size() + 8);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i == replace) {
      out += entry;
      // The replaced line keeps its own ending, even none at the end of the file, so no line end
      // is gained or lost.
      out += ending(lines[i]);
      continue;
    }
    out += lines[i];
    if (replace == lines.size() && header != lines.size() && i == insert_after) {
      // A last line without a line end needs one first, or the entry would be glued to it.
      if (ending(lines[i]).empty()) out += eol;
      out += entry;
      out += eol;
    }
  }
  // No such section: it is appended with the key. An empty file becomes just the header and the
  // entry.
  if (header == lines.size()) {
    if (!out.empty() && out.back() != '\n') out += eol;
    out += "[" + std::string(section) + "]";
    out += eol;
    out += entry;
    out += eol;
  }
  return out;
}

}  // namespace system_scan
