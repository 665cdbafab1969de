/*
 * Writes a one-sheet spreadsheet in the BIFF2 layout: a run of records, each with a 16-bit number,
 * a 16-bit body length and the body. CreateFile opens the file and queues the opening records, the
 * cell and page setup methods append theirs, and CloseFile adds the page breaks and the end
 * record. Records pass through Record, which collects bytes in buffer_ until Flush writes them. A
 * failed write is kept in write_failed_ and blocks further records until the next CreateFile.
 * Errors come back as nonzero codes.
 */
#include "windows/export/biff_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "foundation/os.h"
#include "foundation/text_codec.h"

namespace {

constexpr uint16_t kBof = 0x0009;
constexpr uint16_t kEof = 0x000A;
constexpr uint16_t kCodePage = 0x0042;
constexpr uint16_t kFormatCount = 0x001F;
constexpr uint16_t kFormat = 0x001E;
constexpr uint16_t kIntegerCell = 0x0002;
constexpr uint16_t kNumberCell = 0x0003;
constexpr uint16_t kLabelCell = 0x0004;
constexpr uint16_t kColWidth = 0x0024;
constexpr uint16_t kFont = 0x0031;
constexpr uint16_t kHeader = 0x0014;
constexpr uint16_t kFooter = 0x0015;
constexpr uint16_t kPrintGridLines = 0x002B;
constexpr uint16_t kProtect = 0x0012;
constexpr uint16_t kPageBreaks = 0x001B;

// Record flushes after appending, so the buffer can pass this size by one record.
constexpr size_t kBufferLimit = 64 * 1024;

// The number formats every sheet declares, by index.
constexpr const char* kDefaultFormats[] = {
    "General",
    "0",
    "0.00",
    "#,##0",
    "#,##0.00",
    R"(#,##0\ "$";\-#,##0\ "$")",
    R"(#,##0\ "$";[Red]\-#,##0\ "$")",
    R"(#,##0.00\ "$";\-#,##0.00\ "$")",
    R"(#,##0.00\ "$";[Red]\-#,##0.00\ "$")",
    "0%",
    "0.00%",
    "0.00E+00",
    "dd/mm/yy",
    R"(dd/\ mmm\ yy)",
    R"(dd/\ mmm)",
    R"(mmm\ yy)",
    R"(h:mm\ AM/PM)",
    R"(h:mm:ss\ AM/PM)",
    "hh:mm",
    "hh:mm:ss",
    R"(dd/mm/yy\ hh:mm)",
    "##0.0E+0",
    "mm:ss",
    "@",
};

// A cell record's fixed part, built without a heap text.
struct SmallBody {
  // += does not test the size. CellHead puts 7 bytes and WriteLabelAnsi one length byte, 8 of the
  // 16; a longer fixed part needs a larger array.
  char bytes[16];
  size_t size = 0;
  SmallBody& operator+=(char c) {
    bytes[size++] = c;
    return *this;
  }
  std::string_view view() const { return {bytes, size}; }
};

template <typename Out>
void Put8(Out& out, uint8_t v) {
  out += static_cast<char>(v);
}
// Low byte first: 0x0102 is stored as 02 01. Out is std::string or SmallBody, since += with a char
// is all it needs.
template <typename Out>
void Put16(Out& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
// memcpy gives the bits without breaking the aliasing rules, and the shifts put the low byte first
// whatever the machine's own byte order.
void PutDouble(std::string& out, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  for (int i = 0; i < 8; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xFF);
}

// A 1-based row or column as its stored 16-bit value.
bool StoredIndex(int32_t n, uint16_t& stored) {
  // Row 1 is stored as 0 and 65536 as 65535, the highest 16-bit value; 0 and 65537 are refused.
  if (n < 1 || n > 65536) return false;
  stored = static_cast<uint16_t>(n - 1);
  return true;
}

// Accepts a text when wcstod uses all of it once spaces and tabs are cut from both ends: " 12.5 "
// gives 12.5, while "12a" and a blank text fail. Infinity and NaN are refused. out may have been
// written even when the answer is false.
bool ParseNumber(std::wstring_view text, double& out) {
  std::wstring s(text);
  size_t a = s.find_first_not_of(L" \t");
  if (a == std::wstring::npos) return false;
  size_t b = s.find_last_not_of(L" \t");
  s = s.substr(a, b - a + 1);
  wchar_t* end = nullptr;
  out = std::wcstod(s.c_str(), &end);
  return end == s.c_str() + s.size() && std::isfinite(out);
}

// An empty value counts as 0, but a text that is not a number is a type mismatch. Integers beyond
// 2^53 may be rounded.
int16_t ToDouble(const BiffValue& v, double& out) {
  if (std::holds_alternative<std::monostate>(v)) {
    out = 0;
  } else if (auto* i = std::get_if<int64_t>(&v)) {
    out = static_cast<double>(*i);
  } else if (auto* d = std::get_if<double>(&v)) {
    out = *d;
  } else if (!ParseNumber(std::get<std::wstring>(v), out)) {
    return biff::kTypeMismatch;
  }
  return biff::kOk;
}

// Integers as the platform converts them: halves to the even neighbour.
int16_t ToInt16(const BiffValue& v, int16_t& out) {
  if (auto* i = std::get_if<int64_t>(&v)) {
    if (*i < INT16_MIN || *i > INT16_MAX) return biff::kOverflow;
    out = static_cast<int16_t>(*i);
    return biff::kOk;
  }
  double d = 0;
  if (int16_t st = ToDouble(v, d)) return st;
  // NaN compares false with both bounds, so it has to be caught before the range test and the
  // cast.
  if (std::isnan(d)) return biff::kOverflow;
  // Rounded before the range test: 2.5 gives 2, 32767.4 still fits, and 32767.5 becomes 32768 and
  // overflows.
  d = std::nearbyint(d);
  if (d < INT16_MIN || d > INT16_MAX) return biff::kOverflow;
  out = static_cast<int16_t>(d);
  return biff::kOk;
}

// Doubles keep up to 15 significant digits, so 0.1 is written as 0.1. An empty value gives an
// empty text.
std::wstring ToText(const BiffValue& v) {
  if (auto* i = std::get_if<int64_t>(&v)) return std::to_wstring(*i);
  if (auto* d = std::get_if<double>(&v)) {
    wchar_t buf[64];
    std::swprintf(buf, 64, L"%.15G", *d);
    return buf;
  }
  if (auto* s = std::get_if<std::wstring>(&v)) return *s;
  return {};
}

}  // namespace

// Finishes a file that is still open, but the result is lost; a caller that must know about a
// failed write calls CloseFile itself.
cBiffFile::~cBiffFile() { CloseFile(); }

std::string cBiffFile::MKI(int16_t value) {
  std::string out;
  Put16(out, static_cast<uint16_t>(value));
  return out;
}

// The buffer is emptied even when the write fails. Those bytes are then lacking in the file, which
// is why write_failed_ stays set instead of the write being tried again.
int16_t cBiffFile::Flush() {
  if (buffer_.empty()) return write_failed_ ? biff::kWriteFailed : biff::kOk;
  if (!file_.Write(buffer_.data(), buffer_.size())) write_failed_ = true;
  buffer_.clear();
  return write_failed_ ? biff::kWriteFailed : biff::kOk;
}

// body and rest are stored as one record body; the split lets WriteLabelAnsi pass its text without
// joining it first. Callers keep their sum within 65535, because the length field has 16 bits.
int16_t cBiffFile::Record(uint16_t number, std::string_view body, std::string_view rest) {
  if (!open_) return biff::kNoFile;
  if (write_failed_) return biff::kWriteFailed;
  Put16(buffer_, number);
  Put16(buffer_, static_cast<uint16_t>(body.size() + rest.size()));
  buffer_.append(body);
  buffer_.append(rest);
  if (buffer_.size() >= kBufferLimit) return Flush();
  return biff::kOk;
}

// The limit applies to the encoded bytes, not the characters, as the length is stored in one byte:
// 100 Chinese characters count as 200 in code page 936.
int16_t cBiffFile::TextRecord(uint16_t number, std::wstring_view text) {
  std::string bytes = text::ToAnsi(text);
  if (bytes.size() > biff::kMaxTextBytes) return biff::kOverflow;
  std::string body;
  Put8(body, static_cast<uint8_t>(bytes.size()));
  body += bytes;
  return Record(number, body);
}

// Finishes a file still open, then replaces an old file of the same name. If an opening record
// fails, the new file is closed and deleted, so no half-made sheet is left under that name.
int16_t cBiffFile::CreateFile(std::wstring_view file) {
  if (open_) CloseFile();
  if (os::FileExists(file) && !os::RemoveFile(file)) return biff::kCreateFailed;
  if (!file_.Open(file, file_ops::OpenMode::kWrite)) return biff::kCreateFailed;
  // Set before the opening records, because Record refuses to work without it.
  open_ = true;
  write_failed_ = false;
  buffer_.clear();
  page_breaks_.clear();
  // A worksheet stream (type 0x0010), then its code page: readers take the
  // texts as code page 936 only when the sheet says so.
  std::string bof;
  Put16(bof, 2);
  Put16(bof, 0x0010);
  std::string code_page;
  Put16(code_page, static_cast<uint16_t>(text::kAnsiCodePage));
  int16_t st = Record(kBof, bof);
  if (!st) st = Record(kCodePage, code_page);
  if (!st) st = WriteDefaultFormats();
  if (st) {
    buffer_.clear();
    file_.Close();
    open_ = false;
    os::RemoveFile(file);
  }
  return st;
}

int16_t cBiffFile::WriteDefaultFormats() {
  constexpr size_t kCount = sizeof kDefaultFormats / sizeof kDefaultFormats[0];
  std::string count;
  Put16(count, kCount - 1);  // the highest index, as the format has it
  if (int16_t st = Record(kFormatCount, count)) return st;
  // The order gives the formats their index, which cells use as format_index: "0.00" is 2. A
  // format inserted in the middle would renumber those after it.
  for (const char* format : kDefaultFormats) {
    std::string body;
    Put8(body, static_cast<uint8_t>(std::strlen(format)));
    body += format;
    if (int16_t st = Record(kFormat, body)) return st;
  }
  return biff::kOk;
}

// Keeps the first error but still runs the later steps, so the file is closed and the state
// cleared even after a failure. Without an open file it answers kOk, which lets the destructor
// call it again.
int16_t cBiffFile::CloseFile() {
  if (!open_) return biff::kOk;
  int16_t st = biff::kOk;
  if (!page_breaks_.empty()) {
    std::vector<uint16_t> rows = page_breaks_;
    std::sort(rows.begin(), rows.end());
    std::string body;
    Put16(body, static_cast<uint16_t>(rows.size()));
    // The cast to int16_t and back inside MKI keeps the 16 bits, so stored rows above 32767 come
    // out unchanged.
    for (uint16_t r : rows) body += MKI(static_cast<int16_t>(r));
    st = Record(kPageBreaks, body);
  }
  if (!st) st = Record(kEof, {});
  // Flush runs whatever st holds; its answer counts when nothing failed before it.
  if (int16_t flushed = Flush(); !st) st = flushed;
  if (!file_.TruncateHere() && !st) st = biff::kWriteFailed;
  if (!file_.Close() && !st) st = biff::kWriteFailed;
  open_ = false;
  buffer_.clear();
  page_breaks_.clear();
  return st;
}

// Just remembers the row; CloseFile sorts the breaks and writes them as one record. CreateFile
// clears them, so they have to be added after it. At the limit the body is 2 x 32766 + 2 = 65534
// bytes.
int16_t cBiffFile::InsertHorizPageBreak(int32_t row) {
  uint16_t stored;
  if (!StoredIndex(row, stored)) return biff::kOverflow;
  // The record's length field must hold 2 x count + 2.
  if (page_breaks_.size() >= 32766) return biff::kOverflow;
  page_breaks_.push_back(stored);
  return biff::kOk;
}

// Puts the 7 bytes a cell record starts with. The checks come before the first byte, so a refusal
// leaves body as it was.
template <typename Out>
int16_t cBiffFile::CellHead(Out& body, int32_t font_bits, int32_t alignment,
                            int32_t protection, int32_t row, int32_t column,
                            int32_t format_index) {
  uint16_t stored_row, stored_column;
  if (!StoredIndex(row, stored_row) || !StoredIndex(column, stored_column))
    return biff::kOverflow;
  if (format_index < 0 || font_bits < 0) return biff::kOverflow;
  // Format and font share one byte: format 2 with font bits 64 gives 66. Adding in 64 bits keeps
  // two large values from overflowing before the range test.
  const int64_t format_and_font = static_cast<int64_t>(format_index) + font_bits;
  for (int64_t byte : {static_cast<int64_t>(protection), format_and_font,
                       static_cast<int64_t>(alignment)})
    if (byte < 0 || byte > 255) return biff::kOverflow;
  Put16(body, stored_row);
  Put16(body, stored_column);
  Put8(body, static_cast<uint8_t>(protection));
  Put8(body, static_cast<uint8_t>(format_and_font));
  Put8(body, static_cast<uint8_t>(alignment));
  return biff::kOk;
}

// Picks the record type by value_kind and converts the value to it, so a text such as "12" can be
// written as a number. An unknown kind writes nothing and answers kOk.
int16_t cBiffFile::WriteValue(int32_t value_kind, int32_t font_bits, int32_t alignment,
                              int32_t protection, int32_t row, int32_t column,
                              const BiffValue& value, int32_t format_index) {
  if (value_kind != biff::kInteger && value_kind != biff::kNumber && value_kind != biff::kText)
    return biff::kOk;
  std::string body;
  if (int16_t st = CellHead(body, font_bits, alignment, protection, row, column, format_index))
    return st;
  uint16_t number;
  if (value_kind == biff::kInteger) {
    int16_t v = 0;
    if (int16_t st = ToInt16(value, v)) return st;
    Put16(body, static_cast<uint16_t>(v));
    number = kIntegerCell;
  } else if (value_kind == biff::kNumber) {
    double v = 0;
    if (int16_t st = ToDouble(value, v)) return st;
    PutDouble(body, v);
    number = kNumberCell;
  } else {
    std::string bytes = text::ToAnsi(ToText(value));
    if (bytes.size() > biff::kMaxTextBytes) return biff::kOverflow;
    Put8(body, static_cast<uint8_t>(bytes.size()));
    body += bytes;
    number = kLabelCell;
  }
  return Record(number, body);
}

// Takes text that is already encoded, which has to be in the code page CreateFile declared. The
// fixed part stays in SmallBody and the text goes to Record as rest, so no temporary string is
// built per cell.
int16_t cBiffFile::WriteLabelAnsi(int32_t font_bits, int32_t alignment, int32_t protection,
                                  int32_t row, int32_t column, std::string_view bytes,
                                  int32_t format_index) {
  if (bytes.size() > biff::kMaxTextBytes) return biff::kOverflow;
  SmallBody body;
  if (int16_t st = CellHead(body, font_bits, alignment, protection, row, column, format_index))
    return st;
  Put8(body, static_cast<uint8_t>(bytes.size()));
  return Record(kLabelCell, body.view(), bytes);
}

// margin_kind is itself the record number, so the range test also keeps other record types from
// being written here.
int16_t cBiffFile::SetMargin(int32_t margin_kind, double inches) {
  if (margin_kind < biff::kLeftMargin || margin_kind > biff::kBottomMargin) return biff::kBadCall;
  std::string body;
  PutDouble(body, inches);
  return Record(static_cast<uint16_t>(margin_kind), body);
}

// Widths are stored in 1/256 of a character: 20 becomes 5120, 127 becomes 32512, and 128 would be
// 32768 and is refused. Columns 1 to 256 fit one byte as 0 to 255.
int16_t cBiffFile::SetColumnWidth(int32_t first_column, int32_t last_column, int32_t width) {
  if (first_column < 1 || first_column > 256 || last_column < 1 || last_column > 256)
    return biff::kOverflow;
  const int64_t stored_width = static_cast<int64_t>(width) * 256;
  if (stored_width < INT16_MIN || stored_width > INT16_MAX) return biff::kOverflow;
  std::string body;
  Put8(body, static_cast<uint8_t>(first_column - 1));
  Put8(body, static_cast<uint8_t>(last_column - 1));
  Put16(body, static_cast<uint16_t>(stored_width));
  return Record(kColWidth, body);
}

// Heights are stored in twentieths of a point: 10 becomes 200. 1638 gives 32760 and is the largest
// that fits.
int16_t cBiffFile::SetFont(std::wstring_view font_name, int32_t height, int32_t style) {
  const int64_t stored_height = static_cast<int64_t>(height) * 20;
  if (stored_height < INT16_MIN || stored_height > INT16_MAX) return biff::kOverflow;
  if (style < 0 || style > 255) return biff::kOverflow;
  std::string name = text::ToAnsi(font_name);
  if (name.size() > biff::kMaxTextBytes) return biff::kOverflow;
  std::string body;
  Put16(body, static_cast<uint16_t>(stored_height));
  Put8(body, static_cast<uint8_t>(style));
  Put8(body, 0);
  Put8(body, static_cast<uint8_t>(name.size()));
  body += name;
  return Record(kFont, body);
}

int16_t cBiffFile::SetHeader(std::wstring_view text) { return TextRecord(kHeader, text); }

int16_t cBiffFile::SetFooter(std::wstring_view text) { return TextRecord(kFooter, text); }

int16_t cBiffFile::SetFilePassword(std::wstring_view) { return biff::kBadCall; }

// The answer of Record is dropped here, but a failed write still reaches the caller through
// write_failed_ when CloseFile answers.
void cBiffFile::SetPrintGridLines(bool on) {
  std::string body;
  Put16(body, on ? 1 : 0);
  Record(kPrintGridLines, body);
}

void cBiffFile::SetProtectSpreadsheet(bool on) {
  std::string body;
  Put16(body, on ? 1 : 0);
  Record(kProtect, body);
}
