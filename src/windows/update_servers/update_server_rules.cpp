/*
 * Checks and changes server data and plans toolbar rows on plain values, with no window involved.
 * CheckServerFields names the first bad field and CheckMessage turns that answer into text.
 * RemoveTicked and MoveServer change the caller's vector in place and leave saving to the caller.
 * Positions count from 1, so each access to the vector subtracts 1.
 */
#include "windows/update_servers/update_server_rules.h"

#include <algorithm>

#include "foundation/text_codec.h"
#include "foundation/text_helpers.h"

namespace update_server_rules {

namespace {

bool IsBlank(const std::wstring& text) {
  return text.find_first_not_of(L' ') == std::wstring::npos;
}

}  // namespace

std::wstring CheckMessage(FieldCheck check) {
  switch (check) {
    case FieldCheck::kTitle: return L"请输入标题。";
    case FieldCheck::kServer: return L"请输入服务器地址。";
    case FieldCheck::kPort: return L"请输入正确端口(>0且<=65535)";
    case FieldCheck::kInfoFile: return L"请输入信息文件。";
    case FieldCheck::kInUse: return L"必须至少启用一个更新服务器。";
    case FieldCheck::kPassed: break;
  }
  return L"";
}

int32_t PortNumber(const std::wstring& port) {
  return basHelper2::ValInt32(port).value_or(0);
}

FieldCheck CheckServerFields(ServerFields& fields, int32_t position,
                             const std::vector<cUpdateServer>& servers) {
  if (IsBlank(fields.strTitle)) return FieldCheck::kTitle;
  if (IsBlank(fields.strServer)) return FieldCheck::kServer;
  if (text::StartsWithNoCase(fields.strServer, L"http://")) fields.strServer.erase(0, 7);
  const double port = basHelper2::Val(fields.strPort);
  // Written as a negation so that a NaN is refused too, since any comparison with NaN is false.
  if (!(port > 0) || port > 65535) return FieldCheck::kPort;
  if (IsBlank(fields.strURL)) return FieldCheck::kInfoFile;
  if (!fields.blnInUse) {
    bool other_in_use = false;
    for (size_t i = 0; i < servers.size(); ++i)
      if (static_cast<int32_t>(i) + 1 != position && servers[i].blnInUse) other_in_use = true;
    if (!other_in_use) return FieldCheck::kInUse;
  }
  return FieldCheck::kPassed;
}

int32_t RemoveTicked(std::vector<cUpdateServer>& servers, const std::vector<int32_t>& ticked,
                     std::vector<std::wstring>& refused) {
  std::vector<int32_t> removable;
  for (int32_t position : ticked) {
    // Position 0, which stands for a row without a server, is skipped here. The test for less than
    // 1 comes first, so the cast never sees a negative number.
    if (position < 1 || static_cast<size_t>(position) > servers.size()) continue;
    const cUpdateServer& server = servers[static_cast<size_t>(position) - 1];
    if (server.blnDefault) {
      refused.push_back(server.strTitle);
    } else {
      removable.push_back(position);
    }
  }
  std::sort(removable.begin(), removable.end(), std::greater<>());
  // A position given twice must go, or the second erase would hit the server that moved into its
  // place. For example 1, 3, 3 is sorted to 3, 3, 1 and becomes 3, 1.
  removable.erase(std::unique(removable.begin(), removable.end()), removable.end());
  for (int32_t position : removable) servers.erase(servers.begin() + (position - 1));
  return static_cast<int32_t>(removable.size());
}

bool MoveServer(std::vector<cUpdateServer>& servers, int32_t position, int32_t step) {
  const int32_t other = position + step;
  const auto count = static_cast<int32_t>(servers.size());
  if (position < 1 || position > count || other < 1 || other > count) return false;
  std::swap(servers[static_cast<size_t>(position) - 1], servers[static_cast<size_t>(other) - 1]);
  return true;
}

BarRows BreakBarRows(const std::vector<BarItem>& items, int32_t width) {
  BarRows rows{std::vector<bool>(items.size(), false), std::vector<bool>(items.size(), false)};
  std::vector<size_t> row;  // the items placed in the current row
  int32_t x = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const BarItem& item = items[i];
    if (!item.visible) continue;
    // With width 100 and items of 40, a separator of 8 and 60, x is 48 when the last arrives. As
    // 108 is over 100, the separator is hidden, the first item gets the wrap and the 60 starts a
    // new row.
    if (!row.empty() && x + item.width > width) {
      // A separator at the end of the full row goes with the break.
      if (items[row.back()].separator) {
        rows.hide[row.back()] = true;
        row.pop_back();
      }
      if (!row.empty()) rows.wrap[row.back()] = true;
      row.clear();
      x = 0;
    }
    // A separator hidden here adds nothing to x, so the next button still starts at the row's
    // edge.
    if (row.empty() && item.separator) {
      rows.hide[i] = true;
      continue;
    }
    row.push_back(i);
    x += item.width;
  }
  if (!row.empty() && items[row.back()].separator) rows.hide[row.back()] = true;
  return rows;
}

}  // namespace update_server_rules
