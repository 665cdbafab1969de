// The list commands' file formats: delimited text, XML and the BIFF2
// spreadsheet, over the rows of a list (IListRows). A row is taken when it is
// checked or selected (every row with all_rows), by every format alike. Rows
// go out in list order with all their columns.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "windows/export/list_rows.h"

namespace basHelper {

// One name per column, the column titles; one empty name for a list without columns.
std::vector<std::wstring> GetListViewColumnNames(const IListRows& list);

// True when the array holds at least one entry.
bool ArrayHasElements(const std::vector<std::wstring>& names);

// The text with every ">" written as "&gt;".
std::wstring EscapeXmlGt(std::wstring_view text);

// Lines of the column names (when header) and of the rows taken, the cells
// joined by the separator, each line ended by CR LF. A cell holding the
// separator, a double quote, CR or LF is quoted (quotes doubled inside).
std::wstring ExportListViewToText(const IListRows& list, const std::vector<std::wstring>& names,
                                  bool header, std::wstring_view separator, bool all_rows);

// The same text written to a file in code page 936 as the export dialog saves
// it (afresh, one more CR LF at the end), converted piece by piece through one
// buffered output into a temporary file beside it, which replaces the file
// once complete. False, with the file as it was and no partial file left, when
// it was not written whole (a read-only file is not replaced).
bool SaveListViewToText(const IListRows& list, const std::vector<std::wstring>& names,
                        bool header, std::wstring_view separator, bool all_rows,
                        std::wstring_view file);

// The XML document (declared "GBK", which code page 936 is): the root with
// Count (the rows written), one element per row taken whose attributes are
// the columns. Names are made XML names of the titles without their row
// count; values escape & < > " and write characters the declared encoding
// lacks as references.
std::wstring ExportListViewToXML(const IListRows& list, const std::vector<std::wstring>& names,
                                 std::wstring_view root_name, std::wstring_view item_name,
                                 bool all_rows);

// The XML document saved like SaveListViewToText.
bool SaveListViewToXML(const IListRows& list, const std::vector<std::wstring>& names,
                       std::wstring_view root_name, std::wstring_view item_name, bool all_rows,
                       std::wstring_view file);

// Texts of the spreadsheet that come from the program, not from the list.
struct BiffPageTexts {
  std::wstring page_header;  // the program title
  std::wstring comments;     // the version comments: page footer and the closing cell
};

// Writes the spreadsheet file: title in row 1, names in row 2 (when header),
// list row r in sheet row r + 3 (r + 2 without header; columns start at 2
// when shift_columns), the comments locked in row Count + 4 (Count + 3).
// A text longer than a cell holds is cut at its last whole character. Written
// beside the file and put in its place like SaveListViewToText: false, with
// the file as it was, when any step fails.
bool ExportListViewToBiff(const IListRows& list, const std::vector<std::wstring>& names,
                          bool all_rows, std::wstring_view file, std::wstring_view title,
                          bool shift_columns, bool header, std::wstring_view font_name,
                          int16_t font_height, const BiffPageTexts& texts);

// Code page 936 bytes of the text cut after its last whole character within
// max_bytes (export cells: 255).
std::string AnsiCutToBytes(std::wstring_view text, size_t max_bytes);

// An XML name made from a text: characters a name cannot hold (or that the
// declared encoding lacks) become "_", a name that cannot start as it does
// gets a leading "_"; empty stays empty.
std::wstring MakeXmlName(std::wstring_view text);

// A column title without the row count a list adds to it ("文件 (共3)",
// "名称 共(3)", "网络进程 (共3个)" give "文件", "名称", "网络进程"); any
// other title as it stands.
std::wstring TitleWithoutCount(std::wstring_view title);

// True when the character can stand as itself in a "GBK" document.
bool InGbk(char32_t c);

}  // namespace basHelper
