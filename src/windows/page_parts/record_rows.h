// The record indices that list rows carry as decimal text in a hidden
// column, turned into the order a store removes them in. Portable.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace page_parts {

// The index a row names; nothing for text that is not a plain decimal
// number inside [0, count).
std::optional<int32_t> RecordIndex(const std::wstring& text, int32_t count);

// The distinct valid indices, highest first, so that each removal leaves the
// ones still to come where they were.
std::vector<int32_t> RemovalOrder(const std::vector<std::wstring>& texts, int32_t count);

}  // namespace page_parts
