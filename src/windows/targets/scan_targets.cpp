/*
 * Takes a targets text apart into entries and builds one from ticked keys. SplitTargets cuts at
 * every bar and drops what cannot be used, while TargetCollector filters keys as they are offered
 * and joins them at the end. The Has functions search the raw text without splitting it, so a
 * match inside a longer entry counts too.
 */
#include "windows/targets/scan_targets.h"

#include <algorithm>

#include "foundation/error_log.h"
#include "foundation/text_codec.h"

namespace basDefender {

namespace {
// The longest path the platform's wide functions take.
constexpr size_t kLongestEntry = 32767;

bool Usable(std::wstring_view entry) {
  if (entry.size() > kLongestEntry) return false;
  for (wchar_t c : entry)
    if (c < 0x20) return false;
  return true;
}
}  // namespace

bool HasMemoryTarget(std::wstring_view targets) {
  return text::FindNoCase(targets, kMemoryTarget) != std::wstring_view::npos;
}
bool HasRegistryTarget(std::wstring_view targets) {
  return text::FindNoCase(targets, kRegistryTarget) != std::wstring_view::npos;
}
bool HasSystemTarget(std::wstring_view targets) {
  return text::FindNoCase(targets, kSystemTarget) != std::wstring_view::npos;
}

std::vector<std::wstring> SplitTargets(std::wstring_view targets, std::wstring_view log_tag) {
  std::vector<std::wstring> entries;
  size_t start = 0;
  // Equality lets a last entry of no length through harmlessly: for "C:\|" the second round starts
  // at 4, finds nothing, and moves start to 5, which ends the loop.
  while (start <= targets.size()) {
    size_t end = targets.find(L'|', start);
    if (end == std::wstring_view::npos) end = targets.size();
    const std::wstring_view entry = targets.substr(start, end - start);
    if (!entry.empty()) {
      if (Usable(entry)) {
        entries.emplace_back(entry);
      } else {
        errors::SetError(5, L"A scan target that names no folder was left out (" +
                                std::to_wstring(entry.size()) + L" characters)");
        basCoreEngine::WriteErrorLog(log_tag);
      }
    }
    start = end + 1;
  }
  return entries;
}

void TargetCollector::Offer(const std::wstring& key) {
  if (key.empty()) return;
  if (!include_pseudo_ && (key == kSystemTarget || key == kRegistryTarget || key == kMemoryTarget))
    return;
  for (const std::wstring& kept : keys_) {
    const size_t shorter = std::min(kept.size(), key.size());
    // With "C:\Win\" kept, "C:\Win\Sys\" agrees in the first 7 characters and is dropped. The
    // closing backslash matters: "C:\Windows\" differs at the seventh and is kept.
    if (kept.compare(0, shorter, key, 0, shorter) == 0) return;  // one leads the other
  }
  keys_.push_back(key);
}

std::wstring TargetCollector::Text() const {
  std::wstring joined;
  for (const std::wstring& key : keys_) {
    if (!joined.empty()) joined += L'|';
    joined += key;
  }
  return joined;
}

}  // namespace basDefender
