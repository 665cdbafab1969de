/*
 * Edits an exclusion list in batches and builds the texts shown about it, without saving or
 * drawing. RemoveAt and PositionAfterRemoval belong together: both expect the positions as they
 * stood before the removal.
 */
#include "windows/exclude_files/exclude_rules.h"

#include <algorithm>

namespace exclude_rules {

namespace {
bool Blank(const std::wstring& text) {
  return text.find_first_not_of(L" \t") == std::wstring::npos;
}
}  // namespace

AddOutcome AddTexts(basExcludeFiles::ExcludeList& list, const std::vector<std::wstring>& texts) {
  AddOutcome outcome;
  for (const std::wstring& text : texts) {
    if (Blank(text)) continue;
    // Searches the growing list, so a text given twice is appended once and then reported as
    // covered.
    if (list.Find(text) >= 0) {
      outcome.covered.push_back(text);
      continue;
    }
    list.Append(text);
    ++outcome.added;
  }
  return outcome;
}

int32_t RemoveAt(basExcludeFiles::ExcludeList& list, std::vector<int32_t> positions) {
  std::sort(positions.begin(), positions.end(), std::greater<>());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  int32_t removed = 0;
  // Positions 3, 1, 3 have become 3, 1; taking 3 first leaves entry 1 in place.
  for (int32_t at : positions) {
    if (at < 0 || at >= list.Count()) continue;
    list.RemoveAt(at);
    ++removed;
  }
  return removed;
}

int32_t PositionAfterRemoval(int32_t current, std::vector<int32_t> positions) {
  if (current < 0) return -1;
  std::sort(positions.begin(), positions.end());
  // Without this a repeated position would be counted twice below.
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  int32_t before = 0;
  for (int32_t at : positions) {
    if (at == current) return -1;
    if (at >= 0 && at < current) ++before;
  }
  // Current 5 with positions 1, 3 and 8 gives 5 - 2 = 3.
  return current - before;
}

std::wstring CoveredMessage(const std::vector<std::wstring>& covered) {
  std::wstring text = L"信任文件已经存在：";
  if (covered.size() == 1) return text + covered.front();
  for (const std::wstring& path : covered) text += L"\r\n" + path;
  return text;
}

std::wstring ListTitle(int32_t count) { return L"信任文件 (共" + std::to_wstring(count) + L")"; }

}  // namespace exclude_rules
