// The rows of the network process list kept in memory, as the page's list
// control would keep them, for the model and counting tests.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "netmon/net_process_list.h"

namespace netmon_test {

struct Row {
  std::wstring text;  // column 0
  std::wstring info;  // column 1
  int32_t index = 0;  // column 2
};

class RowsTable : public INetworkProcessRows {
 public:
  std::vector<Row> rows;
  int32_t current = -1;
  std::map<int32_t, std::wstring> headers;
  std::vector<std::wstring> statuses;
  int after_refresh = 0;

  size_t RowCount() const override { return rows.size(); }
  int32_t RowIndexValue(size_t row) const override { return rows.at(row).index; }
  void RemoveRow(size_t row) override {
    // Like a list control, the current index stays where it was.
    rows.erase(rows.begin() + static_cast<ptrdiff_t>(row));
  }
  void AppendGroup(const cProcessConnection& p) override {
    const size_t slash = p.FileName.find_last_of(L'\\');
    rows.push_back({slash == std::wstring::npos ? p.FileName : p.FileName.substr(slash + 1),
                    p.FileName, p.ProcessID});
    rows.push_back({L"", L"", -1});
    rows.push_back({L"", L"", -2});
  }
  int32_t CurrentRow() const override { return current; }
  void SelectRow(size_t row) override { current = static_cast<int32_t>(row); }
  void SetRowTexts(size_t row, const std::wstring& text, const std::wstring& info) override {
    rows.at(row).text = text;
    rows.at(row).info = info;
  }
  void SetColumnHeader(int32_t column, const std::wstring& text) override { headers[column] = text; }
  void SetStatus(const std::wstring& text) override { statuses.push_back(text); }
  void AfterRefresh() override { ++after_refresh; }

  // Column 2 of every row, in order.
  std::vector<int32_t> Indexes() const {
    std::vector<int32_t> v;
    for (const Row& r : rows) v.push_back(r.index);
    return v;
  }
};

}  // namespace netmon_test
