// What the trusted files page does to the user exclusion list in memory:
// adding a batch of texts (one save for all of them afterwards) and removing
// entries by their positions. Portable; the page saves and rebuilds the
// working list itself.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "actions/exclusions.h"

namespace exclude_rules {

struct AddOutcome {
  int32_t added = 0;
  // Texts an entry already covered: that entry stays, however wide it is.
  std::vector<std::wstring> covered;
};

// Appends each text that no entry (nor a text appended before it) covers, in
// order. Blank texts are left out.
AddOutcome AddTexts(basExcludeFiles::ExcludeList& list, const std::vector<std::wstring>& texts);

// Removes the entries at those positions, highest first, so that each
// position still names the entry it named when the list was shown; positions
// outside the list and repeats are passed over. Answers how many went.
int32_t RemoveAt(basExcludeFiles::ExcludeList& list, std::vector<int32_t> positions);

// The position the entry at `current` has after RemoveAt took those
// positions: -1 when it went itself (or none was current).
int32_t PositionAfterRemoval(int32_t current, std::vector<int32_t> positions);

// "信任文件已经存在：" with the text; several texts one per line.
std::wstring CoveredMessage(const std::vector<std::wstring>& covered);

// The list's column title: "信任文件 (共" count ")".
std::wstring ListTitle(int32_t count);

}  // namespace exclude_rules
