#include "windows/page_parts/record_rows.h"

#include <algorithm>
#include <functional>

namespace page_parts {

std::optional<int32_t> RecordIndex(const std::wstring& text, int32_t count) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  int32_t value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return std::nullopt;
    value = value * 10 + (c - L'0');
  }
  if (value >= count) return std::nullopt;
  return value;
}

std::vector<int32_t> RemovalOrder(const std::vector<std::wstring>& texts, int32_t count) {
  std::vector<int32_t> order;
  for (const std::wstring& t : texts)
    if (auto index = RecordIndex(t, count)) order.push_back(*index);
  std::sort(order.begin(), order.end(), std::greater<>());
  order.erase(std::unique(order.begin(), order.end()), order.end());
  return order;
}

}  // namespace page_parts
