// Small text, command-line, path, byte and size helpers that many parts share
// (the portable members of basHelper2), and the leading-number parse of the
// data files (basHelper2::Val).
//
// Positions in arguments and results are 1-based character positions, as the
// callers count them; comparisons are exact unless a function says otherwise.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace basHelper2 {

// --- Command line and texts ---

// Value of a valued switch ("/Scan=", found without regard to case): the text
// after it up to the next "/" (or the end), blanks trimmed, one leading and one
// trailing double quote dropped. A missing switch or an empty stretch leaves
// value as the caller set it. A value therefore never holds "/".
void GetCommandLineValue(std::wstring_view command_line, std::wstring_view switch_text,
                         std::wstring& value);
// Splits at the first separator; when there is none, left and right stay as they were.
void SplitAt(std::wstring_view text, std::wstring& left, std::wstring& right,
             std::wstring_view separator);
// The pieces between CR LF pairs, the piece after the last pair included:
// n pairs give n + 1 pieces.
std::vector<std::wstring> SplitCrLf(std::wstring_view text);
// The text in double quotes, each of its characters that `escaped` lists
// written as a backslash and a letter: \" \\ \n \r \t.
std::wstring QuoteEscaped(std::wstring_view text, std::wstring_view escaped);
// The text without the blanks (spaces unless others are named) at either end.
std::wstring TrimBlanks(std::wstring_view text, std::wstring_view blanks = L" ");
// The text up to the first NUL at or after the 1-based start position.
std::wstring TrimAtNull(std::wstring_view text, size_t start = 1);
// Left-padded with "0" to 8 characters; longer texts unchanged.
std::wstring ZeroPad8(std::wstring_view text);
// The name of a piece cut out of a file (the PE splitter's streams, the
// installer reader's items): "Stream" and the number with at least four
// digits, 5 gives "Stream0005", the form the scan reports show.
std::wstring FormatStreamName(int32_t number);
// Stable sort by the upper-cased texts, code unit by code unit. True on
// success; on failure the list is unchanged.
bool SortStrings(std::vector<std::wstring>& list);

// --- Paths ---

// "//" and "/" become "\"; one trailing "\" is dropped.
std::wstring NormalizeSlashes(std::wstring_view path);
// Drops a prefix of one to five characters before a drive ("\??\C:\x" -> "C:\x").
std::wstring StripPathPrefix(std::wstring_view path);
// The program or library a command line from the registry refers to (quotes,
// arguments and rundll32's entry point removed, "\SystemRoot\" and friends
// resolved); complete also turns a bare file name into the path of the first
// system file of that name.
std::wstring CommandLineToFilePath(std::wstring_view command_line, bool complete);

// The completion of a bare system file name before the start-up hands over
// the system inspection's own (cExporer.MakeFullPath, SetFullPathCompleter)
// and in programs without it: a non-empty name without ":"
// becomes the first existing file of that name in the system folder, the
// Windows folder, the system folder's "dllcache\" and "Drivers\" and the
// Windows folder's "ServicePackFiles\i386\"; otherwise it stays. Cut at NUL.
std::wstring CompleteSystemFileName(const std::wstring& name);
// The same search in the given folders (each with its trailing backslash, or
// empty when the system has none).
std::wstring CompleteFileInSystemFolders(const std::wstring& name,
                                         const std::wstring& windows_folder,
                                         const std::wstring& system_folder);

// Services of other areas, replaced at start-up by their owners: the Windows
// folder with its trailing backslash (default: %SystemRoot% plus "\", or
// empty), and the completion of a bare system file name (default:
// CompleteSystemFileName).
void SetWindowsFolderSource(std::function<std::wstring()> source);
void SetFullPathCompleter(std::function<std::wstring(const std::wstring&)> completer);

// --- Bytes ---

// 1-based position of the first match of pattern in data at a 0-based index
// from start on; 0 when none, or when start lies past the last possible index.
int32_t FindBytes(int32_t start, std::span<const uint8_t> data, std::span<const uint8_t> pattern);
// One byte per character or escape: "\xHH" hexadecimal, "\DDD" three decimal
// characters (above 255 gives 0), any other "\" is itself. A character that
// takes two ANSI bytes fails: "(Byte)" is logged (forced) and the result is empty.
std::vector<uint8_t> ParseEscapedBytes(std::wstring_view text);

// --- Sizes ---

// "512 字节", "1.50KB", "0.98MB", "0.95GB" (unit is 1024); with exact_bytes and
// at least one unit, " (1,536字节)" follows. Uses the system's separators.
std::wstring FormatByteSize(double size, bool exact_bytes, double unit = 1024);
// The system's decimal and digit-group separators ("." and "," for zh-CN).
void SystemNumberSeparators(std::wstring& decimal, std::wstring& group);

// --- The leading-number parse of data files ---

// Blanks, tabs and line feeds are passed over; then an optionally signed
// decimal number with point and exponent ("E" or "D"), or "&H" hexadecimal /
// "&O" octal digits, read up to the first other character; 0 when there is no
// number. "&H"/"&O" numbers of at most 16 bits read as 16-bit signed values,
// of at most 32 bits as 32-bit signed values (so "&HFFFF" is -1).
double Val(std::wstring_view text);
double Val(std::string_view text);
// Conversions to integers: halves round to the even integer; a value outside
// the range (or not a number) gives nothing, which the caller treats as an error.
std::optional<int32_t> ToInt32(double value);
std::optional<int16_t> ToInt16(double value);
std::optional<uint8_t> ToByte(double value);
// ToInt32(Val(text)).
std::optional<int32_t> ValInt32(std::wstring_view text);

}  // namespace basHelper2
