/*
 * Turns a reported change into the texts of a list row and decides whether a later change belongs
 * to a row already listed. ChangeNameValue splits the line, RowTexts lays the parts out by column,
 * and RowMatches reads that layout back by column number, so Columns, RowTexts and the Column enum
 * must keep one order.
 */
#include "windows/system_changes/system_change_rows.h"

#include "detection/threat_names.h"
#include "foundation/text_codec.h"
#include "startup/entry_services.h"

namespace system_changes {

namespace {
constexpr int32_t kStartupFileKind = 3;
constexpr wchar_t kNone[] = L"(无)";
}  // namespace

const std::vector<ColumnSpec>& Columns() {
  static const std::vector<ColumnSpec> columns = {{L"名称", 200}, {L"位置", 130}, {L"文件/值", 300},
                                                  {L"索引", 0},   {L"类型", 0},   {L"关键字", 0},
                                                  {L"关键字2", 0}};
  return columns;
}

std::wstring NameTitle(size_t rows) { return L"名称 共(" + std::to_wstring(rows) + L")"; }

NameValue ChangeNameValue(int32_t kind, const std::wstring& line,
                          const std::function<bool(std::wstring&)>& resolve) {
  NameValue nv;
  if (kind == kStartupFileKind) {
    const size_t slash = line.find_last_of(L"\\/");
    nv.name = slash == std::wstring::npos ? line : line.substr(slash + 1);
    nv.value = line;
    if (resolve && text::EndsWithNoCase(line, L".lnk")) {
      // Resolving works on a copy: when resolve answers false, the value stays the shortcut's own
      // path.
      std::wstring target = line;
      if (resolve(target)) nv.value = target;
    }
  } else {
    basDefender::ParseRegistryChangeText(line, nv.name, nv.value);
  }
  return nv;
}

std::vector<std::wstring> RowTexts(int32_t kind, int32_t index, const std::wstring& name,
                                   const std::wstring& value) {
  const std::wstring shown = value.empty() ? std::wstring(kNone) : value;
  // Column 0 gets the display name; the raw name goes into the key column, which RowMatches
  // compares.
  return {basDefender::GetRegistryValueDisplayName(kind, name),
          basCoreEngine::GetObjectLocationName(kind),
          shown,
          std::to_wstring(index),
          std::to_wstring(kind),
          name,
          shown};
}

bool RowMatches(const std::vector<std::wstring>& row, int32_t index, const std::wstring& name) {
  // A shorter row never matches, which keeps the column reads below in bounds.
  if (row.size() < kColumnCount) return false;
  const std::wstring& kind = row[kColKind];
  if (kind == L"0" || kind == L"3")
    return row[kColIndex] == std::to_wstring(index) && text::EqualsNoCase(row[kColKey], name);
  if (kind == L"1" || kind == L"2") return text::EqualsNoCase(row[kColKey], name);
  return false;
}

BannerState Banner(int32_t rows) {
  if (rows <= 0) return {L"没有发现系统修改！", L"0"};
  return {L"注意：发现系统修改！", L"255"};
}

}  // namespace system_changes
