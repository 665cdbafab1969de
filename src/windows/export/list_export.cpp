/*
 * Turns the rows of a list into delimited text, XML or a BIFF sheet, either as a string or as a
 * file. WriteDelimited and WriteXml write to a sink given as a template parameter, so the same
 * code fills a string in memory or an AnsiFileSink, which converts to code page bytes piece by
 * piece. The savers go through ReplaceWhenWritten, which gives them a temporary path and renames
 * the result over the chosen file only after success. RowTaken picks the rows for all formats.
 * Failures are logged and come back as false or as an empty string.
 */
#include "windows/export/list_export.h"

#include <algorithm>
#include <set>
#include <vector>

#include "foundation/append_string.h"
#include "foundation/error_log.h"
#include "foundation/file_ops.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "windows/export/biff_file.h"

namespace basHelper {
namespace {

// An export is written to a temporary file beside the chosen one, which it
// replaces only once complete: a failed export leaves the chosen file as it
// was, and no partial file behind. A read-only file is not replaced.
template <typename Write>
bool ReplaceWhenWritten(std::wstring_view file, Write&& write) {
  // A file without attributes, such as one not there yet, passes; bit 1 is the read-only
  // attribute.
  const auto attributes = file_ops::GetAttributes(file);
  if (attributes && (*attributes & 1) != 0) return false;
  const std::wstring temp = file_ops::TemporaryPathFor(file);
  // The rename is tried only after write returned true, and a failure of either removes the
  // temporary file. write must have closed the file by then and must report failure by returning
  // false: an exception passing through here would skip the removal, so both callers catch theirs
  // inside the callback.
  const bool written = write(temp) && os::RenameReplacing(temp, file);
  if (!written) os::RemoveFile(temp);
  return written;
}

// Being selected is enough: without all_rows, a highlighted row goes out even when its box is not
// ticked.
bool RowTaken(const IListRows& list, int32_t row, bool all_rows) {
  return all_rows || list.ItemChecked(row) || list.ItemSelected(row);
}

// The name of column i: the caller's entry, or the column title where the
// caller gave fewer names than the list has columns.
std::wstring NameOf(const IListRows& list, const std::vector<std::wstring>& names, int16_t i) {
  // An empty entry counts as given and is returned as it is; the title steps in only past the end
  // of names.
  if (static_cast<size_t>(i) < names.size()) return names[static_cast<size_t>(i)];
  return list.ColumnText(i);
}

// The characters code page 936 writes as a pair of bytes and reads back as
// themselves, as GBK readers read them: the euro's single byte and the
// private-use areas (which GBK readers map apart or refuse) go as references.
std::vector<bool> MakeGbkTable() {
  // One flag per UTF-16 unit value, so InGbk must turn away larger code points before it indexes.
  // Control characters below 0x20 stay false.
  std::vector<bool> table(0x10000, false);
  for (char32_t c = 0x20; c < 0x80; ++c) table[c] = true;
  for (char32_t c = 0x80; c < 0x10000; ++c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || (c >= 0xE000 && c <= 0xF8FF)) continue;
    const std::wstring one(1, static_cast<wchar_t>(c));
    const std::string bytes = text::ToAnsi(one);
    // Drops what converts to a single byte, be it the euro or a substitute character. The euro
    // therefore ends up as &#x20AC; in XML.
    if (bytes.size() != 2) continue;
    const auto lead = static_cast<uint8_t>(bytes[0]), trail = static_cast<uint8_t>(bytes[1]);
    // The way back must give the same character, since a conversion may quietly put a similar one
    // in its place. U+4E2D becomes D6 D0, both bytes are in range and decode to U+4E2D again, so
    // it is marked.
    table[c] = lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F &&
               text::FromAnsi(bytes) == one;
  }
  return table;
}

// The text's characters as code points (UTF-16 pairs joined; a lone
// surrogate stays as it is and is refused by the callers).
template <typename F>
void ForEachCodePoint(std::wstring_view s, F&& f) {
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = static_cast<char32_t>(s[i]);
    if constexpr (sizeof(wchar_t) == 2) {
      // A high surrogate at the very end, or one not followed by a low one, falls through and is
      // passed on alone.
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size()) {
        const char32_t low = static_cast<char32_t>(s[i + 1]);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The index then skips the low
          // half so that it is not reported again.
          c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
          ++i;
        }
      }
    }
    f(c);
  }
}

// The reverse of the joining above: 0x1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give
// D83D and whose lower ten bits 0x200 give DE00. Where wchar_t is wider than 16 bits, the code
// point is stored as one unit.
void AppendCodePoint(std::wstring& out, char32_t c) {
  if constexpr (sizeof(wchar_t) == 2) {
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (c >> 10));
      out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
      return;
    }
  }
  out += static_cast<wchar_t>(c);
}

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// XML 1.0 (fifth edition) name characters.
bool IsNameStart(char32_t c) {
  // The colon, which the standard also allows, is left out, so a title with a colon cannot turn
  // into a namespace prefix. The gaps at 0xD7 and 0xF7 are the multiplication and division signs.
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_' ||
         (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
         (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0xEFFFF);
}
bool IsNameChar(char32_t c) {
  return IsNameStart(c) || c == L'-' || c == L'.' || (c >= L'0' && c <= L'9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Writes a value for use between double quotes. Markup characters and line breaks are dealt with
// first, then characters XML cannot hold become '?', and only what remains is written plainly or
// as a numeric reference. The reference branch must stay behind the '?' test, or it would produce
// references that make the document ill-formed.
void AppendXmlValue(std::wstring& out, std::wstring_view value) {
  ForEachCodePoint(value, [&](char32_t c) {
    switch (c) {
      case L'&': out += L"&amp;"; return;
      case L'<': out += L"&lt;"; return;
      case L'>': out += L"&gt;"; return;
      case L'"': out += L"&quot;"; return;
      // References keep them: a reader turns plain ones into blanks.
      case L'\t': out += L"&#9;"; return;
      case L'\n': out += L"&#10;"; return;
      case L'\r': out += L"&#13;"; return;
      default: break;
    }
    // No XML 1.0 document can carry these, not even as references.
    if (c < 0x20 || IsSurrogate(c) || c == 0xFFFE || c == 0xFFFF || c > 0x10FFFF) {
      out += L'?';
    } else if (InGbk(c)) {
      // The cast loses nothing, because InGbk is false from 0x10000 upwards.
      out += static_cast<wchar_t>(c);
    } else {
      // Room enough: the longest reference, &#x10FFFF;, takes 10 characters and a terminator.
      wchar_t ref[16];
      std::swprintf(ref, 16, L"&#x%X;", static_cast<unsigned>(c));
      out += ref;
    }
  });
}

// Attribute names of the columns: XML names of the titles without the row
// count some lists add to them, an empty one named by its position, a
// repeated one given "_2", "_3" ...
std::vector<std::wstring> XmlAttributeNames(const IListRows& list,
                                            const std::vector<std::wstring>& names) {
  // XML forbids two attributes of the same name in one element, so names are made unique here. The
  // set also holds the generated ones: titles A, A_2, A give A, A_2, A_3, because A_2 is already
  // taken when the third column comes.
  std::vector<std::wstring> out;
  std::set<std::wstring> used;
  const int16_t columns = list.ColumnCount();
  for (int16_t i = 0; i < columns; ++i) {
    std::wstring base = MakeXmlName(TitleWithoutCount(NameOf(list, names, i)));
    if (base.empty()) base = L"Column" + std::to_wstring(i + 1);
    std::wstring name = base;
    for (int n = 2; used.count(name); ++n) name = base + L"_" + std::to_wstring(n);
    used.insert(name);
    out.push_back(std::move(name));
  }
  return out;
}

template <typename Sink>
void AppendDelimitedCell(Sink& out, const std::wstring& cell, std::wstring_view separator) {
  // Cells are quoted only when they hold a quote, a line break or the separator. The
  // empty-separator test is needed because an empty string is found in each cell and would have
  // them all quoted.
  const bool quote = cell.find_first_of(L"\"\r\n") != std::wstring::npos ||
                     (!separator.empty() && cell.find(separator) != std::wstring::npos);
  if (!quote) {
    out.Append(cell);
    return;
  }
  std::wstring quoted;
  quoted.reserve(cell.size() + 2);
  quoted += L'"';
  for (wchar_t c : cell) {
    // A quote inside is doubled so that a reader does not take it for the end: 5" disk becomes
    // "5"" disk".
    if (c == L'"') quoted += L'"';
    quoted += c;
  }
  quoted += L'"';
  out.Append(quoted);
}

}  // namespace

// The table is built at the first call, with a conversion for each character tested, and kept for
// the rest of the run. Initialisation of a local static happens once even when threads meet here.
bool InGbk(char32_t c) {
  if (c >= 0x10000) return false;
  static const std::vector<bool> table = MakeGbkTable();
  return table[c];
}

// Returns at least one entry: a list without columns gives a single empty name. ColumnNames in the
// export dialog relies on this, as it takes an empty vector to mean that no names are settled yet.
std::vector<std::wstring> GetListViewColumnNames(const IListRows& list) {
  std::vector<std::wstring> names;
  const int16_t columns = list.ColumnCount();
  for (int16_t i = 0; i < columns; ++i) names.push_back(list.ColumnText(i));
  if (names.empty()) names.emplace_back();
  return names;
}

bool ArrayHasElements(const std::vector<std::wstring>& names) { return !names.empty(); }

// Only '>' is replaced; '&' and '<' pass unchanged, unlike in AppendXmlValue.
std::wstring EscapeXmlGt(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    if (c == L'>')
      out += L"&gt;";
    else
      out += c;
  }
  return out;
}

// Replaces what cannot stand in a name by '_' and puts '_' before a first character that is
// allowed only later in a name: "3月 数量" becomes "_3月_数量". Characters outside GBK are replaced too,
// because a name cannot hold a numeric reference. Empty text gives an empty name, for which the
// callers supply their own.
std::wstring MakeXmlName(std::wstring_view text) {
  std::wstring out;
  bool first = true;
  ForEachCodePoint(text, [&](char32_t c) {
    const bool fits = IsNameChar(c) && (c < 0x80 || InGbk(c));
    if (first && fits && !IsNameStart(c)) out += L'_';
    if (fits)
      AppendCodePoint(out, c);
    else
      out += L'_';
    first = false;
  });
  return out;
}

// Cuts a count from the end of a title: "名称 (共12个)" and "名称共(12)" both give "名称", while "价格(元)"
// comes back unchanged. When no count is found the title is returned as given, trailing blanks
// included. A title that is only a count becomes empty, and XmlAttributeNames then uses the
// column's position.
std::wstring TitleWithoutCount(std::wstring_view title) {
  std::wstring_view t = title;
  while (!t.empty() && t.back() == L' ') t.remove_suffix(1);
  if (t.empty() || t.back() != L')') return std::wstring(title);
  const size_t open = t.rfind(L'(');
  if (open == std::wstring_view::npos) return std::wstring(title);
  // The text ends in ')' and the '(' lies before it, so open + 2 is at most the size and the
  // unsigned subtraction cannot wrap. For "()" the length is 0.
  std::wstring_view inside = t.substr(open + 1, t.size() - open - 2);
  std::wstring_view before = t.substr(0, open);
  // "(共3)", "(共3个)" or "共(3)".
  if (!inside.empty() && inside.front() == L'共') {
    inside.remove_prefix(1);
    if (!inside.empty() && inside.back() == L'个') inside.remove_suffix(1);
  } else if (!before.empty() && before.back() == L'共') {
    before.remove_suffix(1);
  } else {
    return std::wstring(title);
  }
  if (inside.empty() ||
      !std::all_of(inside.begin(), inside.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
    return std::wstring(title);
  while (!before.empty() && before.back() == L' ') before.remove_suffix(1);
  return std::wstring(before);
}

// Cuts between characters, never inside a two-byte one, so the result may be shorter than the
// limit. "AB中" is 41 42 D6 D0; with a limit of 3 the pair would end at 4, and only "AB" remains.
std::string AnsiCutToBytes(std::wstring_view text, size_t max_bytes) {
  std::string bytes = text::ToAnsi(text);
  if (bytes.size() <= max_bytes) return bytes;
  // Code page 936 characters are one byte below 0x81, else two.
  size_t end = 0;
  while (end < bytes.size()) {
    const auto b = static_cast<uint8_t>(bytes[end]);
    // A lead byte with nothing after it counts as one byte, which keeps end within the string.
    const size_t width = (b >= 0x81 && b <= 0xFE && end + 1 < bytes.size()) ? 2 : 1;
    if (end + width > max_bytes) break;
    end += width;
  }
  bytes.resize(end);
  return bytes;
}

namespace {

// The sink needs only an Append method. Header and rows each end with CR LF, the last one
// included. The names serve the header line alone.
template <typename Sink>
void WriteDelimited(Sink& out, const IListRows& list, const std::vector<std::wstring>& names,
                    bool header, std::wstring_view separator, bool all_rows) {
  const int16_t columns = list.ColumnCount();
  if (header) {
    for (int16_t i = 0; i < columns; ++i) {
      if (i) out.Append(separator);
      AppendDelimitedCell(out, NameOf(list, names, i), separator);
    }
    out.Append(L"\r\n");
  }
  const int32_t rows = list.Count();
  for (int32_t r = 0; r < rows; ++r) {
    if (!RowTaken(list, r, all_rows)) continue;
    for (int16_t i = 0; i < columns; ++i) {
      if (i) out.Append(separator);
      AppendDelimitedCell(out, list.SubItemText(r, i), separator);
    }
    out.Append(L"\r\n");
  }
}

template <typename Sink>
void WriteXml(Sink& out, const IListRows& list, const std::vector<std::wstring>& names,
              std::wstring_view root_name, std::wstring_view item_name, bool all_rows) {
  std::wstring root = MakeXmlName(root_name);
  // MakeXmlName returns an empty name only for empty text, so the defaults cover callers that give
  // none. The cleaned root name is used for both the start and the end tag.
  if (root.empty()) root = L"Items";
  std::wstring item = MakeXmlName(item_name);
  if (item.empty()) item = L"Item";
  const std::vector<std::wstring> attributes = XmlAttributeNames(list, names);

  // Code page 936 is GBK: a "gb2312" reader takes its additions for other characters.
  out.Append(L"<?xml version=\"1.0\" encoding=\"GBK\" ?>\r\n");
  const int32_t rows = list.Count();
  // The count stands in the root's start tag and must be known before the first row is written,
  // hence a pass of its own. Both passes use RowTaken, so Count agrees with the elements that
  // follow as long as the list does not change in between.
  int32_t taken = 0;
  for (int32_t r = 0; r < rows; ++r)
    if (RowTaken(list, r, all_rows)) ++taken;
  out.Append(L"<" + root + L" Count=\"" + std::to_wstring(taken) + L"\">\r\n");
  // One string reused for all rows, so its memory is not allocated anew for each.
  std::wstring line;
  for (int32_t r = 0; r < rows; ++r) {
    if (!RowTaken(list, r, all_rows)) continue;
    line.assign(L"\t<");
    line += item;
    line += L' ';
    for (size_t i = 0; i < attributes.size(); ++i) {
      if (i) line += L' ';
      line += attributes[i];
      line += L"=\"";
      AppendXmlValue(line, list.SubItemText(r, static_cast<int32_t>(i)));
      line += L'"';
    }
    line += L" />\r\n";
    out.Append(line);
  }
  out.Append(L"</" + root + L">\r\n");
}

// Text going to a file in code page 936 through one buffered output: the
// text is converted piece by piece, never held whole.
class AnsiFileSink {
 public:
  explicit AnsiFileSink(std::wstring_view file) : file_(file) {}
  // Starts from a new file: one already at the path is removed first, and if that fails nothing is
  // written.
  bool Open() {
    if (os::FileExists(file_) && !os::RemoveFile(file_)) return false;
    return out_.Open(file_, file_ops::OpenMode::kWrite) && out_.TruncateHere();
  }
  // Text is converted once 32 * 1024 characters or more are waiting, and then all of it. A single
  // Append is never divided between two conversions, so characters within it stay whole.
  void Append(std::wstring_view text) {
    pending_.append(text);
    if (pending_.size() >= kChunk) Flush();
  }
  // Write errors show up only here, so a caller must look at this result to know whether the file
  // is complete. The file is closed even after a failed write.
  bool Close() {
    Flush();
    const bool closed = out_.Close();
    return ok_ && closed;
  }

 private:
  static constexpr size_t kChunk = 32 * 1024;
  void Flush() {
    if (pending_.empty()) return;
    const std::string bytes = text::ToAnsi(pending_);
    // After the first failure nothing more is written, but the waiting text is still cleared, so
    // memory use stays bounded for the rest of the rows.
    ok_ = ok_ && out_.Write(bytes.data(), bytes.size());
    pending_.clear();
  }
  std::wstring file_;
  file_ops::WritableFile out_;
  std::wstring pending_;
  bool ok_ = true;
};

// Writes the file as the export dialog saves a text: afresh, with one more
// CR LF after the text, replacing the file only when written whole.
template <typename Write>
bool SaveAnsiText(std::wstring_view file, const wchar_t* tag, Write&& write) {
  // Tells whether an exception has already recorded its error, which the general message below
  // must not overwrite.
  bool thrown = false;
  const bool ok = ReplaceWhenWritten(file, [&](const std::wstring& temp) {
    AnsiFileSink sink(temp);
    try {
      if (!sink.Open()) return false;
      write(sink);
      sink.Append(L"\r\n");
      return sink.Close();
    } catch (...) {
      errors::SetErrorFromCurrentException();
      thrown = true;
      return false;
    }
  });
  if (ok) return true;
  if (!thrown)
    errors::SetError(errors::kPathAccess, L"The file was not written whole: " + std::wstring(file));
  basCoreEngine::WriteErrorLog(tag);
  return false;
}

}  // namespace

// An exception is logged and gives an empty string, the same result as no header and no rows
// taken. Unlike the saved file, the string has no extra CR LF at its end.
std::wstring ExportListViewToText(const IListRows& list, const std::vector<std::wstring>& names,
                                  bool header, std::wstring_view separator, bool all_rows) {
  try {
    cAppendString out;
    WriteDelimited(out, list, names, header, separator, all_rows);
    return out.Value();
  } catch (...) {
    basCoreEngine::LogCaught(L"(ExportListViewToText)");
    return {};
  }
}

bool SaveListViewToText(const IListRows& list, const std::vector<std::wstring>& names,
                        bool header, std::wstring_view separator, bool all_rows,
                        std::wstring_view file) {
  return SaveAnsiText(file, L"(SaveListViewToText)", [&](AnsiFileSink& sink) {
    WriteDelimited(sink, list, names, header, separator, all_rows);
  });
}

// The declaration names GBK although this is a wide string, so whoever stores it has to encode it
// that way.
std::wstring ExportListViewToXML(const IListRows& list, const std::vector<std::wstring>& names,
                                 std::wstring_view root_name, std::wstring_view item_name,
                                 bool all_rows) {
  try {
    cAppendString out;
    WriteXml(out, list, names, root_name, item_name, all_rows);
    return out.Value();
  } catch (...) {
    basCoreEngine::LogCaught(L"(ExportListViewToXML)");
    return {};
  }
}

bool SaveListViewToXML(const IListRows& list, const std::vector<std::wstring>& names,
                       std::wstring_view root_name, std::wstring_view item_name, bool all_rows,
                       std::wstring_view file) {
  return SaveAnsiText(file, L"(SaveListViewToXML)", [&](AnsiFileSink& sink) {
    WriteXml(sink, list, names, root_name, item_name, all_rows);
  });
}

namespace {

// Cuts the text to the cell limit in bytes, not characters, as the sheet stores code page bytes.
// Longer text is shortened without an error.
int16_t WriteTextCell(cBiffFile& sheet, int32_t alignment, int32_t protection, int32_t row,
                      int32_t column, std::wstring_view text) {
  return sheet.WriteLabelAnsi(0, alignment, protection, row, column,
                              AnsiCutToBytes(text, biff::kMaxTextBytes));
}

// The steps of the export; the first failing one ends it with its status.
int16_t WriteSheet(cBiffFile& sheet, const IListRows& list, const std::vector<std::wstring>& names,
                   bool all_rows, std::wstring_view file, std::wstring_view title,
                   bool shift_columns, bool header, std::wstring_view font_name,
                   int16_t font_height, const BiffPageTexts& texts) {
  // A status other than zero is a failure and is passed up at once. The file may still be open
  // then; ExportListViewToBiff closes it.
  if (int16_t st = sheet.CreateFile(file)) return st;
  sheet.SetPrintGridLines(false);
  for (int32_t margin :
       {biff::kTopMargin, biff::kLeftMargin, biff::kRightMargin, biff::kBottomMargin})
    if (int16_t st = sheet.SetMargin(margin, 1.5)) return st;
  if (int16_t st = sheet.SetFont(font_name, font_height, 0)) return st;
  const int16_t columns = list.ColumnCount();
  if (columns > 0)
    if (int16_t st = sheet.SetColumnWidth(1, columns, 18)) return st;
  // The limits count bytes while SetHeader and SetFooter take wide text, so each text is cut as
  // bytes and then converted back.
  const std::string page_header = AnsiCutToBytes(texts.page_header, biff::kMaxTextBytes);
  const std::string footer = AnsiCutToBytes(texts.comments, biff::kMaxTextBytes);
  if (int16_t st = sheet.SetHeader(text::FromAnsi(page_header))) return st;
  if (int16_t st = sheet.SetFooter(text::FromAnsi(footer))) return st;

  if (int16_t st = WriteTextCell(sheet, biff::kAlignLeft, 0, 1, 1, title)) return st;
  if (header) {
    for (int16_t i = 0; i < columns; ++i)
      if (int16_t st = WriteTextCell(sheet, biff::kAlignLeft, 0, 2, i + 1, NameOf(list, names, i)))
        return st;
  }
  // Row 1 holds the title and row 2 the names, if wanted, so data starts at 3 or 2. A row's place
  // follows its list position, not the number taken: with a header and list rows 0 and 2 taken,
  // they stand in sheet rows 3 and 5.
  const int32_t first_row = header ? 3 : 2;
  const int32_t first_column = shift_columns ? 2 : 1;
  const int32_t rows = list.Count();
  for (int32_t r = 0; r < rows; ++r) {
    if (!RowTaken(list, r, all_rows)) continue;
    for (int16_t i = 0; i < columns; ++i)
      if (int16_t st = WriteTextCell(sheet, biff::kAlignLeft, 0, r + first_row, i + first_column,
                                     list.SubItemText(r, i)))
        return st;
  }
  // Placed by the full row count, with one blank row after the last possible data row: 3 list rows
  // under a header end at row 5 at the latest, and the comments go to row 7.
  if (int16_t st = WriteTextCell(sheet, biff::kAlignGeneral, biff::kLocked,
                                 rows + first_row + 1, 1, texts.comments))
    return st;
  sheet.SetProtectSpreadsheet(true);
  return sheet.CloseFile();
}

}  // namespace

bool ExportListViewToBiff(const IListRows& list, const std::vector<std::wstring>& names,
                          bool all_rows, std::wstring_view file, std::wstring_view title,
                          bool shift_columns, bool header, std::wstring_view font_name,
                          int16_t font_height, const BiffPageTexts& texts) {
  // Kept outside the callback so that the status is still known when the error is reported.
  int16_t st = biff::kOk;
  bool thrown = false;
  // A sheet cut short would pass for the whole list: it never replaces the file.
  const bool ok = ReplaceWhenWritten(file, [&](const std::wstring& temp) {
    cBiffFile sheet;
    try {
      st = WriteSheet(sheet, list, names, all_rows, temp, title, shift_columns, header, font_name,
                      font_height, texts);
    } catch (...) {
      errors::SetErrorFromCurrentException();
      thrown = true;
      st = biff::kBadCall;
    }
    // Closes the file after an early failure too, since it must not be open when it is renamed or
    // removed. The first error is kept; the closing status counts only if all went well before.
    // After a success this is the second close, which must also report kOk for the export to
    // succeed.
    if (const int16_t closed = sheet.CloseFile(); st == biff::kOk) st = closed;
    return st == biff::kOk;
  });
  if (ok) return true;
  // Still kOk means that the sheet itself did not fail: the chosen file was read-only, or the
  // rename did not work. Without this the error would be recorded with a success status.
  if (st == biff::kOk) st = biff::kCreateFailed;
  if (!thrown)
    errors::SetError(st, L"The spreadsheet file was not written whole: " + std::wstring(file));
  basCoreEngine::WriteErrorLog(L"(ExportListViewToBiff)");
  return false;
}

}  // namespace basHelper
