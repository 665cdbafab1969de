// cBiffFile: a one-sheet spreadsheet file in the BIFF2 format (".xls"),
// written record by record in the order of the calls. Nothing of the sheet is
// kept in memory but the page breaks, which go out at closing; the records
// pass through one buffer per file.
//
// Rows and columns count from 1 at the interface and are stored minus one.
// Texts are code page 936 bytes preceded by their byte count (at most 255).
// Every call answers a status: 0, or an error number (6 when a value does not
// fit its field); a failed call writes nothing of its record.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "foundation/error_log.h"
#include "foundation/file_ops.h"

// A cell value as the caller has it: nothing, an integer, a number or a text.
using BiffValue = std::variant<std::monostate, int64_t, double, std::wstring>;

namespace biff {
constexpr int16_t kOk = errors::kNone;
constexpr int16_t kBadCall = errors::kInvalidCall;       // outside what the format knows
constexpr int16_t kOverflow = errors::kOverflow;         // a value too large for its field
constexpr int16_t kTypeMismatch = errors::kTypeMismatch; // a value that cannot be converted
constexpr int16_t kNoFile = errors::kBadFileName;        // no file open
constexpr int16_t kWriteFailed = errors::kDeviceIO;      // the file refused bytes
constexpr int16_t kCreateFailed = errors::kPathAccess;   // not replaced or not created

// Value kinds of WriteValue.
constexpr int32_t kInteger = 0;
constexpr int32_t kNumber = 1;
constexpr int32_t kText = 2;

// Margin kinds (their record numbers).
constexpr int32_t kLeftMargin = 38;
constexpr int32_t kRightMargin = 39;
constexpr int32_t kTopMargin = 40;
constexpr int32_t kBottomMargin = 41;

// Alignment byte, protection bits, font style bits.
constexpr int32_t kAlignGeneral = 0;
constexpr int32_t kAlignLeft = 1;
constexpr int32_t kLocked = 64;
constexpr int32_t kFormulaHidden = 128;

constexpr size_t kMaxTextBytes = 255;
}  // namespace biff

class cBiffFile {
 public:
  cBiffFile() = default;
  ~cBiffFile();  // an open file is closed (EOF written)
  cBiffFile(const cBiffFile&) = delete;
  cBiffFile& operator=(const cBiffFile&) = delete;

  // Replaces the file and starts it (BOF, code page, the 24 formats). A file
  // still open on this object is closed first.
  int16_t CreateFile(std::wstring_view file);
  // Page breaks (sorted), EOF, close. 0 without an open file.
  int16_t CloseFile();
  int16_t InsertHorizPageBreak(int32_t row);
  int16_t WriteValue(int32_t value_kind, int32_t font_bits, int32_t alignment,
                     int32_t protection, int32_t row, int32_t column, const BiffValue& value,
                     int32_t format_index = 0);
  // A text cell from code page 936 bytes the caller has already made (the
  // export converts each cell once).
  int16_t WriteLabelAnsi(int32_t font_bits, int32_t alignment, int32_t protection, int32_t row,
                         int32_t column, std::string_view bytes, int32_t format_index = 0);
  int16_t SetMargin(int32_t margin_kind, double inches);
  int16_t SetColumnWidth(int32_t first_column, int32_t last_column, int32_t width);
  int16_t SetFont(std::wstring_view font_name, int32_t height, int32_t style);
  int16_t SetHeader(std::wstring_view text);
  int16_t SetFooter(std::wstring_view text);
  // Writes nothing and refuses: the record would carry the password in clear
  // and mark the file as enciphered, which it is not.
  int16_t SetFilePassword(std::wstring_view text);
  // Each assignment writes its record; a failure is swallowed (CloseFile reports it).
  void SetPrintGridLines(bool on);
  void SetProtectSpreadsheet(bool on);
  int16_t WriteDefaultFormats();
  // The value's two bytes, low byte first.
  static std::string MKI(int16_t value);

  bool IsOpen() const { return open_; }

 private:
  // A record of the body's two parts, appended to the buffer as they are.
  int16_t Record(uint16_t number, std::string_view body, std::string_view rest = {});
  // Row, column and the three attribute bytes of a cell record.
  template <typename Out>
  static int16_t CellHead(Out& body, int32_t font_bits, int32_t alignment,
                          int32_t protection, int32_t row, int32_t column, int32_t format_index);
  int16_t TextRecord(uint16_t number, std::wstring_view text);
  int16_t Flush();

  file_ops::WritableFile file_;
  bool open_ = false;
  bool write_failed_ = false;  // a buffered write the file refused
  std::string buffer_;
  std::vector<uint16_t> page_breaks_;
};
