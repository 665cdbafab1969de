// The spreadsheet writer's cell and font arguments, the list exports and the
// find rule over arbitrary input. Checks what must hold whatever the input:
// the file stays a walkable chain of records ending with EOF, texts are cut
// within 255 bytes, a keyword found in a cell as it stands matches it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "windows/export/biff_file.h"
#include "windows/export/list_export.h"
#include "windows/export/list_marking.h"

namespace {

struct Input {
  const uint8_t* p;
  size_t n;
  int32_t Int() {
    int32_t v = 0;
    const size_t k = n < 4 ? n : 4;
    if (k) std::memcpy(&v, p, k);
    p += k;
    n -= k;
    // Small values most of the time: they reach the writing paths.
    return (v & 0x100) ? v : v % 300;
  }
  uint8_t Byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  std::wstring Text() {
    static const wchar_t kHigh[] = {L'中', L'é', L'\u4E96', L'·', L'[', L'*', L'#', L'?'};
    const size_t len = Byte() % 64;
    std::wstring t;
    for (size_t i = 0; i < len && n; ++i) {
      const uint8_t b = Byte();
      t += b < 0x80 ? static_cast<wchar_t>(b) : kHigh[b % 8];
      if (b == 0xFF) t += std::wstring(200, L'路');
    }
    return t;
  }
};

class OneRow : public IListRows {
 public:
  std::vector<std::wstring> cells;
  int32_t Count() const override { return 1; }
  int16_t ColumnCount() const override { return static_cast<int16_t>(cells.size()); }
  std::wstring ColumnText(int16_t column) const override { return cells[column]; }
  std::wstring SubItemText(int32_t, int32_t column) const override { return cells[column]; }
  bool ItemChecked(int32_t) const override { return true; }
  bool ItemSelected(int32_t) const override { return true; }
  void SetItemChecked(int32_t, bool) override {}
  void SetItemSelected(int32_t, bool) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One file, rewritten by every input and removed at exit.
  static const struct SheetFile {
    std::wstring path;
    SheetFile() {
      SetBaseFolder(os::TempFolder() + L"korvanta-fuzz-no-such-folder\\");
      path = os::TempFolder() + L"korvanta-list-export-fuzz-" +
             std::to_wstring(os::MonotonicMilliseconds() % 1000000) + L".xls";
    }
    ~SheetFile() { os::RemoveFile(path); }
  } sheet_file;
  const std::wstring& file = sheet_file.path;
  Input in{data, size};
  // One file takes the calls of many inputs; every so often it is closed and
  // its records walked: each length must lead to the next record, the last
  // one EOF.
  static cBiffFile sheet;
  static int calls = 0;
  if (!sheet.IsOpen() && sheet.CreateFile(file)) __builtin_trap();
  {
    const int32_t kind = in.Int() % 4, font = in.Int(), align = in.Int(), protection = in.Int();
    const int32_t row = in.Int(), column = in.Int(), format = in.Int();
    BiffValue value;
    switch (in.Byte() % 4) {
      case 0: value = static_cast<int64_t>(in.Int()) * in.Int(); break;
      case 1: value = static_cast<double>(in.Int()) / 7.0; break;
      case 2: value = in.Text(); break;
      default: break;
    }
    sheet.WriteValue(kind, font, align, protection, row, column, value, format);
    sheet.SetFont(in.Text(), in.Int(), in.Int());
    sheet.SetColumnWidth(in.Int(), in.Int(), in.Int());
  }
  if (++calls % 256 == 0) {
    if (sheet.CloseFile()) __builtin_trap();
    const auto bytes = os::ReadFile(file);
    if (!bytes) __builtin_trap();
    size_t at = 0, last = 0;
    while (at + 4 <= bytes->size()) {
      last = at;
      at += 4 + ((*bytes)[at + 2] | ((*bytes)[at + 3] << 8));
    }
    if (at != bytes->size() || (*bytes)[last] != 0x0A || (*bytes)[last + 1] != 0) __builtin_trap();
  }

  OneRow row;
  for (int i = in.Byte() % 4; i >= 0; --i) row.cells.push_back(in.Text());
  const std::wstring keyword = in.Text();
  for (const auto& cell : row.cells) {
    if (basHelper::AnsiCutToBytes(cell, 255).size() > 255) __builtin_trap();
    const bool found = basHelper::cKeywordMatcher(keyword, false).Matches(cell);
    basHelper::cKeywordMatcher(keyword, true).Matches(cell);
    // A keyword free of pattern characters matches exactly the cells it
    // stands in, both lower-cased.
    if (keyword.find_first_of(L"*?#[") == std::wstring::npos &&
        found != (text::Lower(cell).find(text::Lower(keyword)) != std::wstring::npos))
      __builtin_trap();
  }
  basHelper::MarkMatchingItems(row, keyword);
  basHelper::ExportListViewToText(row, row.cells, true, keyword, true);
  basHelper::ExportListViewToXML(row, row.cells, keyword, keyword, true);
  return 0;
}
