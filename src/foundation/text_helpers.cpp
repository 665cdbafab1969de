/*
 * Gathers the text, path, byte-pattern and number helpers that other code calls. Val reads a
 * leading number as a double, and the ToInt functions round and range-check it, so a bad value
 * surfaces as an empty optional there. CommandLineToFilePath strips a command line down to a path,
 * then resolves it through two replaceable functions, the Windows folder source and the name
 * completer. Those two are the shared state here; their setters replace them for later calls.
 */
#include "foundation/text_helpers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"

namespace basHelper2 {
namespace {

// --- leading-number parse ---

bool IsNumberBlank(unsigned c) { return c == ' ' || c == '\t' || c == '\n'; }

// Gives -1 for a digit the radix does not have, so '8' ends an octal number. The 0 that peek
// returns at the end of the text gives -1 as well.
int DigitValue(unsigned c, int radix) {
  int d = -1;
  if (c >= '0' && c <= '9')
    d = static_cast<int>(c - '0');
  else if (c >= 'A' && c <= 'F')
    d = static_cast<int>(c - 'A' + 10);
  else if (c >= 'a' && c <= 'f')
    d = static_cast<int>(c - 'a' + 10);
  return d >= 0 && d < radix ? d : -1;
}

// Scans with one position i that the lambdas share. Accepted decimal characters are copied into
// num, which from_chars then converts, so the result does not depend on the locale.
template <typename Char>
double ParseVal(std::basic_string_view<Char> s) {
  // The characters of the text with the blanks removed, as the parse sees them.
  size_t i = 0;
  // Moves past blanks but not past the character it returns; the caller steps i. Blanks between
  // digits vanish this way: "1 2 3" reads as 123.
  auto peek = [&]() -> unsigned {
    while (i < s.size() && IsNumberBlank(static_cast<unsigned>(s[i]))) ++i;
    return i < s.size() ? static_cast<unsigned>(s[i]) : 0u;
  };
  unsigned c = peek();
  if (c == '&') {
    ++i;
    unsigned p = peek();
    int radix = (p == 'H' || p == 'h') ? 16 : (p == 'O' || p == 'o') ? 8 : 0;
    if (!radix) return 0;
    ++i;
    uint64_t v = 0;
    bool big = false;
    for (int d; (d = DigitValue(peek(), radix)) >= 0; ++i) {
      // Tested before the multiplication: above this bound, another hexadecimal digit would push
      // bits out of v.
      if (v > (UINT64_MAX >> 4)) big = true;
      v = v * static_cast<unsigned>(radix) + static_cast<unsigned>(d);
    }
    if (big) return std::numeric_limits<double>::infinity();
    // The value alone picks the width, not the number of digits: "&H8000" is -32768, "&H10000" is
    // 65536 and "&HFFFFFFFF" is -1. "&H" without digits gives 0.
    if (v <= 0xFFFF) return static_cast<int16_t>(static_cast<uint16_t>(v));
    if (v <= 0xFFFFFFFFu) return static_cast<int32_t>(static_cast<uint32_t>(v));
    return static_cast<double>(v);  // too wide for any integer: conversions refuse it
  }
  std::string num;
  if (c == '+' || c == '-') {
    // A plus sign is dropped because from_chars does not accept one in front of the number.
    if (c == '-') num += '-';
    ++i;
  }
  auto take_digits = [&](std::string& into) {
    bool any = false;
    for (unsigned d; (d = peek()) >= '0' && d <= '9'; ++i) {
      into += static_cast<char>(d);
      any = true;
    }
    return any;
  };
  bool digits = take_digits(num);
  if (peek() == '.') {
    ++i;
    std::string frac;
    // Digits on either side of the point are enough: ".5" is 0.5 and "5." is 5, the point being
    // left out of num when no digit follows.
    if (take_digits(frac)) {
      num += "." + frac;
      digits = true;
    }
  }
  if (!digits) return 0;
  if (c = peek(); c == 'E' || c == 'e' || c == 'D' || c == 'd') {
    size_t mark = i;
    ++i;
    // "D" is rewritten as "e", the one exponent letter num ever holds; the search for it below
    // relies on that.
    std::string ex = "e";
    if (unsigned sign = peek(); sign == '+' || sign == '-') {
      ex += static_cast<char>(sign);
      ++i;
    }
    if (take_digits(ex))
      num += ex;
    else
      i = mark;  // "1e" is the number 1
  }
  double v = 0;
  auto r = std::from_chars(num.data(), num.data() + num.size(), v);
  // from_chars leaves v unchanged here, so the sign of the exponent decides: "1e-400" reads as 0,
  // "1e400" as infinity.
  if (r.ec == std::errc::result_out_of_range) {
    // Underflow reads as 0; overflow as an infinity no integer accepts.
    bool negative = num[0] == '-';
    size_t e = num.find('e');
    bool tiny = e != std::string::npos && num.find('-', e) != std::string::npos;
    if (tiny) return negative ? -0.0 : 0.0;
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  return v;
}

// 2.5 gives 2, 3.5 gives 4, and -2.5 has floor -3, which is odd, so it gives -2. An infinity makes
// diff NaN, fails both tests and comes out as infinity, which ToInteger then refuses.
double RoundHalfEven(double v) {
  double f = std::floor(v);
  double diff = v - f;
  if (diff > 0.5) return f + 1;
  if (diff < 0.5) return f;
  return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

// The range is checked after rounding, because rounding can leave it: for a byte 255.4 becomes
// 255, but 255.5 becomes 256 and is refused. The cast comes last, since casting a double outside
// the range is undefined.
template <typename T>
std::optional<T> ToInteger(double value) {
  if (std::isnan(value)) return std::nullopt;
  double r = RoundHalfEven(value);
  if (r < static_cast<double>(std::numeric_limits<T>::min()) ||
      r > static_cast<double>(std::numeric_limits<T>::max()))
    return std::nullopt;
  return static_cast<T>(r);
}

// --- texts ---

void ReplaceAll(std::wstring& s, std::wstring_view from, std::wstring_view to) {
  // The search resumes after the inserted text, so a replacement is never matched again. from must
  // not be empty.
  for (size_t p = 0; (p = s.find(from, p)) != std::wstring::npos; p += to.size())
    s.replace(p, from.size(), to);
}

// Every occurrence of from (ignoring case) replaced by to.
std::wstring ReplaceAllNoCase(std::wstring_view s, std::wstring_view from, std::wstring_view to) {
  std::wstring out;
  size_t p = 0;
  // Matches are sought in the original s, not in out, so a replacement that contains from is not
  // expanded again.
  for (size_t hit; (hit = text::FindNoCase(s, from, p)) != std::wstring_view::npos;
       p = hit + from.size()) {
    out.append(s.substr(p, hit - p));
    out.append(to);
  }
  out.append(s.substr(p));
  return out;
}

// Returns a reference, so SetWindowsFolderSource can assign through it. The default adds a
// backslash only to a non-empty folder; callers can thus append a name directly and still
// recognise an unknown folder by its emptiness.
std::function<std::wstring()>& WindowsFolderSource() {
  static std::function<std::wstring()> source = [] {
    std::wstring w = os::GetEnv(L"SystemRoot");
    if (!w.empty() && w.back() != L'\\') w += L'\\';
    return w;
  };
  return source;
}

std::function<std::wstring(const std::wstring&)>& FullPathCompleter() {
  static std::function<std::wstring(const std::wstring&)> completer = CompleteSystemFileName;
  return completer;
}

// --- number formatting ---

// value rounded half away from zero to the decimals, with group separators
// when asked.
std::wstring FormatFixed(double value, int decimals, bool group) {
  std::wstring dec, sep;
  SystemNumberSeparators(dec, sep);
  bool negative = value < 0;
  // Works on the value as a whole number of its last decimal: 1.5 with two decimals becomes 150,
  // and the point is put in afterwards.
  double scaled = std::floor(std::fabs(value) * std::pow(10.0, decimals) + 0.5);
  // Wide enough for the largest double, which has 309 digits in this format.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.0f", scaled);
  std::string digits = buf;
  // Guarantees at least one digit before the point: 0.05 with two decimals is "5", padded to "005"
  // and shown as 0.05.
  if (digits.size() < static_cast<size_t>(decimals) + 1)
    digits.insert(0, static_cast<size_t>(decimals) + 1 - digits.size(), '0');
  std::string whole = digits.substr(0, digits.size() - static_cast<size_t>(decimals));
  std::wstring out;
  for (size_t k = 0; k < whole.size(); ++k) {
    // A separator goes wherever a multiple of three digits remains: in "1536" that is before the
    // 5.
    if (group && k > 0 && (whole.size() - k) % 3 == 0) out += sep;
    out += static_cast<wchar_t>(whole[k]);
  }
  if (decimals > 0) {
    out += dec;
    for (size_t k = whole.size(); k < digits.size(); ++k) out += static_cast<wchar_t>(digits[k]);
  }
  // A negative value that rounds to zero gets no minus sign.
  if (negative && scaled != 0) out.insert(0, 1, L'-');
  return out;
}

}  // namespace

// --- Command line and texts ---

void GetCommandLineValue(std::wstring_view command_line, std::wstring_view switch_text,
                         std::wstring& value) {
  try {
    if (switch_text.empty()) return;
    size_t at = text::FindNoCase(command_line, switch_text);
    if (at == std::wstring_view::npos) return;
    size_t first = at + switch_text.size();          // 0-based start of the value
    // Starting one further on keeps the switch's own "/" from ending the value at once. With
    // "/Scan=C:\x /Quiet" the stretch is "C:\x ", trimmed to "C:\x".
    size_t slash = command_line.find(L'/', at + 1);  // after the switch's first character
    size_t end = slash == std::wstring_view::npos ? command_line.size() : slash;
    if (end <= first) return;  // nothing between the switch and the next "/"
    std::wstring v = TrimBlanks(command_line.substr(first, end - first));
    // Quotes are dropped after the trim, so blanks inside them survive.
    if (!v.empty() && v.front() == L'"') v.erase(0, 1);
    if (!v.empty() && v.back() == L'"') v.pop_back();
    // Assigned last, so an exception on the way leaves the caller's value untouched.
    value = std::move(v);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Command.Parse)");
  }
}

// text must not be a view into left, which is overwritten before the right part is read.
void SplitAt(std::wstring_view text, std::wstring& left, std::wstring& right,
             std::wstring_view separator) {
  size_t at = text.find(separator);
  if (at == std::wstring_view::npos) return;
  left = std::wstring(text.substr(0, at));
  right = std::wstring(text.substr(at + separator.size()));
}

// A lone CR or LF stays inside its piece, and empty text gives one empty piece.
std::vector<std::wstring> SplitCrLf(std::wstring_view text) {
  std::vector<std::wstring> lines;
  size_t start = 0;
  for (size_t p; (p = text.find(L"\r\n", start)) != std::wstring_view::npos; start = p + 2)
    lines.emplace_back(text.substr(start, p - start));
  lines.emplace_back(text.substr(start));
  return lines;
}

// Only listed characters are escaped: a quote or backslash that escaped does not name goes out
// bare.
std::wstring QuoteEscaped(std::wstring_view text, std::wstring_view escaped) {
  std::wstring out = L"\"";
  for (wchar_t c : text) {
    if (escaped.find(c) != std::wstring_view::npos) {
      out += L'\\';
      c = c == L'\n' ? L'n' : c == L'\r' ? L'r' : c == L'\t' ? L't' : c;
    }
    out += c;
  }
  return out + L"\"";
}

std::wstring TrimBlanks(std::wstring_view text, std::wstring_view blanks) {
  const size_t a = text.find_first_not_of(blanks);
  // Text made up of blanks leaves here; the length below needs a character to keep at both ends.
  if (a == std::wstring_view::npos) return {};
  return std::wstring(text.substr(a, text.find_last_not_of(blanks) - a + 1));
}

// A start of 0 counts as 1. NULs before start are kept, and a start past the end returns the whole
// text.
std::wstring TrimAtNull(std::wstring_view text, size_t start) {
  size_t from = start > 0 ? start - 1 : 0;
  size_t nul = from < text.size() ? text.find(L'\0', from) : std::wstring_view::npos;
  return std::wstring(nul == std::wstring_view::npos ? text : text.substr(0, nul));
}

std::wstring ZeroPad8(std::wstring_view text) {
  std::wstring out(text);
  if (out.size() < 8) out.insert(0, 8 - out.size(), L'0');
  return out;
}

std::wstring FormatStreamName(int32_t number) {
  // Widened so that the smallest int32_t can be negated. -5 gives "Stream-0005", the sign not
  // counting towards the four digits.
  int64_t n = number;
  std::wstring digits = std::to_wstring(n < 0 ? -n : n);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), L'0');
  return std::wstring(L"Stream") + (n < 0 ? L"-" : L"") + digits;
}

bool SortStrings(std::vector<std::wstring>& list) {
  try {
    std::vector<std::pair<std::wstring, std::wstring>> keyed;
    keyed.reserve(list.size());
    // Upper-cases each text once rather than in every comparison. The originals are copied, not
    // moved, so an exception leaves list complete.
    for (const auto& s : list) keyed.emplace_back(text::Upper(s), s);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::wstring> sorted;
    sorted.reserve(keyed.size());
    for (auto& k : keyed) sorted.push_back(std::move(k.second));
    list = std::move(sorted);
    return true;
  } catch (...) {
    errors::SetErrorFromCurrentException();
    return false;
  }
}

// --- Paths ---

std::wstring NormalizeSlashes(std::wstring_view path) {
  std::wstring s(path);
  // Pairs must go before single slashes: "a//b" becomes "a\b" here, while the next step alone
  // would give two backslashes.
  ReplaceAll(s, L"//", L"\\");
  std::replace(s.begin(), s.end(), L'/', L'\\');
  if (!s.empty() && s.back() == L'\\') s.pop_back();
  return s;
}

std::wstring StripPathPrefix(std::wstring_view path) {
  size_t colon = path.find(L":\\");
  // 0-based 2 to 6 is 1-based position 3 to 7: one to five characters before the drive letter.
  if (colon != std::wstring_view::npos && colon >= 2 && colon <= 6)
    return std::wstring(path.substr(colon - 1));
  return std::wstring(path);
}

// Works in fixed order: drop the prefix, cut switches and arguments, isolate the file, expand the
// Windows folder, complete the name, remove quotes. Later steps rely on the earlier cuts, as the
// folder tests look at the very start of the text.
std::wstring CommandLineToFilePath(std::wstring_view command_line, bool complete) {
  if (command_line.empty()) return {};
  std::wstring s = StripPathPrefix(command_line);
  constexpr auto npos = std::wstring::npos;

  // Switches: cut before the first "/", then after a program or library name.
  if (size_t slash = s.find(L'/'); slash != npos) {
    s.resize(slash);
    if (size_t exe = text::FindNoCase(s, L".exe "); exe != npos)
      s.resize(exe + 4);
    else if (size_t dll = text::FindNoCase(s, L".dll "); dll != npos)
      s.resize(dll + 4);
  }

  // Set once a program or library has been recognised, which turns off the bare-name step below.
  bool found = false;
  if (size_t rundll = text::FindNoCase(s, L"rundll32"); rundll == npos) {
    if (size_t exe = text::FindNoCase(s, L".exe"); exe != npos) {
      s.resize(exe + 4);
      found = true;
    } else {
      found = text::FindNoCase(s, L".dll") != npos;
    }
  } else {
    found = true;
    // rundll32 <library>,<entry point>: keep the library's path.
    if (size_t blank = s.find(L' ', rundll + 8); blank != npos) {
      if (size_t dll = text::FindNoCase(s, L".dll", blank + 1); dll != npos)
        s = s.substr(blank + 1, dll + 4 - (blank + 1));
    }
  }

  if (!found) {
    // A bare program name followed by arguments: "notepad -s" -> "notepad.exe".
    size_t dot = s.find(L'.'), blank = s.find(L' ');
    // A blank ahead of the first dot may belong to the path, so "C:\Program Files\a.sys" is kept
    // whole.
    if (blank != npos && (dot == npos || dot < blank)) {
      s.resize(blank);
      // Only a name without an extension gets ".exe" ("x.sys" stays "x.sys").
      size_t name = s.find_last_of(L"\\:");
      bool has_extension = s.find(L'.', name == npos ? 0 : name + 1) != npos;
      if (!has_extension && !text::EndsWithNoCase(s, L".exe")) s += L".exe";
    }
  }

  // Must precede the folder tests, which a leading blank would defeat.
  s = TrimBlanks(s);

  // Calling an empty std::function throws, so it is tested first. windows ends in a backslash, or
  // is empty, which is why the patterns below include theirs.
  const std::wstring windows = WindowsFolderSource() ? WindowsFolderSource()() : std::wstring();
  if (text::StartsWithNoCase(s, L"\\systemroot\\")) {
    s = ReplaceAllNoCase(s, L"\\systemroot\\", windows);
  } else if (text::StartsWithNoCase(s, L"systemroot\\")) {
    // 11 is the length of "systemroot\".
    s = windows + s.substr(11);
  }
  if (text::StartsWithNoCase(s, L"\\winnt\\")) s = ReplaceAllNoCase(s, L"\\winnt\\", windows);
  if (text::StartsWithNoCase(s, L"\\windows\\")) s = ReplaceAllNoCase(s, L"\\windows\\", windows);

  if (complete && FullPathCompleter()) s = FullPathCompleter()(s);

  // Removes both kinds of quotes anywhere in the text, not just at the ends.
  std::erase_if(s, [](wchar_t c) { return c == L'"' || c == L'\''; });
  return TrimAtNull(s, 1);
}

// Uses the known system paths first and asks the folder source only when the Windows folder there
// is empty.
std::wstring CompleteSystemFileName(const std::wstring& name) {
  const SystemPathGlobals& paths = SystemPaths();
  std::wstring windows = paths.WindowsFolder;
  if (windows.empty() && WindowsFolderSource()) windows = WindowsFolderSource()();
  return CompleteFileInSystemFolders(name, windows, paths.SystemFolder);
}

std::wstring CompleteFileInSystemFolders(const std::wstring& name, const std::wstring& windows,
                                         const std::wstring& system) {
  std::wstring result = name;
  // A colon means a drive is already given, so such a name is not searched for.
  if (!name.empty() && name.find(L':') == std::wstring::npos) {
    // The system locations in the order the system inspection searches them;
    // a folder the system does not have is passed over.
    const std::wstring folders[] = {
        system,
        windows,
        system.empty() ? std::wstring() : system + L"dllcache\\",
        system.empty() ? std::wstring() : system + L"Drivers\\",
        windows.empty() ? std::wstring() : windows + L"ServicePackFiles\\i386\\",
    };
    // The first hit wins, so the order of folders decides between files of the same name.
    for (const std::wstring& folder : folders)
      if (!folder.empty() && os::FileExists(folder + name)) {
        result = folder + name;
        break;
      }
  }
  return TrimAtNull(result, 1);
}

// Assigns without a lock, so it belongs before other threads resolve paths.
void SetWindowsFolderSource(std::function<std::wstring()> source) {
  WindowsFolderSource() = std::move(source);
}

// An empty completer is allowed: CommandLineToFilePath then leaves the name uncompleted.
void SetFullPathCompleter(std::function<std::wstring(const std::wstring&)> completer) {
  FullPathCompleter() = std::move(completer);
}

// --- Bytes ---

int32_t FindBytes(int32_t start, std::span<const uint8_t> data, std::span<const uint8_t> pattern) {
  if (pattern.empty() || data.size() < pattern.size()) return 0;
  // Cannot wrap below zero, thanks to the size test above.
  size_t last = data.size() - pattern.size();
  size_t from = start < 0 ? 0 : static_cast<size_t>(start);
  // The INT32_MAX bound keeps i + 1 within the result type. Searching {1,2,3} for {2,3} from 0
  // gives 2; from 2 it gives 0, as last is 1.
  for (size_t i = from; i <= last && i < static_cast<size_t>(INT32_MAX); ++i)
    if (data[i] == pattern[0] && std::memcmp(&data[i], pattern.data(), pattern.size()) == 0)
      return static_cast<int32_t>(i + 1);
  return 0;
}

std::vector<uint8_t> ParseEscapedBytes(std::wstring_view text) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < text.size()) {
    wchar_t c = text[i];
    // The NUL stands in at the end of the text, so a final backslash is written as itself.
    wchar_t next = i + 1 < text.size() ? text[i + 1] : L'\0';
    if (c != L'\\') {
      if (c < 0x80) {
        out.push_back(static_cast<uint8_t>(c));
      } else {
        std::string ansi = text::ToAnsi(std::wstring_view(&c, 1));
        // One character must give exactly one byte, or the pattern's later offsets would shift;
        // the whole result is given up instead.
        if (ansi.size() != 1) {
          errors::SetError(errors::kOverflow, errors::DescribeCode(errors::kOverflow));
          basCoreEngine::WriteErrorLog(L"(Byte)", true);
          return {};
        }
        out.push_back(static_cast<uint8_t>(ansi[0]));
      }
      ++i;
    } else if (next == L'x') {
      // Two characters of hexadecimal; their leading digits make the value.
      double v = Val(L"&H" + std::wstring(text.substr(i + 2, 2)));
      out.push_back(static_cast<uint8_t>(static_cast<int>(v) & 0xFF));
      i += 4;
    } else if (next >= L'0' && next <= L'9') {
      // Always three decimal characters: "\037" is 37, not octal.
      double v = Val(text.substr(i + 1, 3));
      // "\999" gives 0. The result has to pass through ToByte, which rounds and can return
      // nothing.
      out.push_back(v > 255 ? 0 : ToByte(v).value_or(0));
      i += 4;
    } else {
      out.push_back(static_cast<uint8_t>('\\'));
      ++i;
    }
  }
  return out;
}

// --- Sizes ---

std::wstring FormatByteSize(double size, bool exact_bytes, double unit) {
  // Written as a negation so that a NaN unit falls back to 1024 too.
  if (!(unit > 0)) unit = 1024;
  if (size < unit) return FormatFixed(size, 0, true) + L" 字节";
  // The thresholds go by the size in units and are decimal: 1000 KB shows as 0.98MB.
  double k = size / unit;
  std::wstring out;
  if (k < 1000) {
    out = FormatFixed(k, k < 10 ? 2 : k < 100 ? 1 : 0, false) + L"KB";
  } else if (k < 1000000) {
    // The limits still count KB: 5120 KB shows as 5.00MB, 20480 KB as 20.0MB and 204800 KB as
    // 200MB.
    out = FormatFixed(size / (unit * unit), k < 10000 ? 2 : k < 100000 ? 1 : 0, false) + L"MB";
  } else {
    out = FormatFixed(size / (unit * unit * unit), 2, false) + L"GB";
  }
  if (exact_bytes) out += L" (" + FormatFixed(size, 0, true) + L"字节)";
  return out;
}

// --- The leading-number parse ---

double Val(std::wstring_view text) { return ParseVal(text); }
double Val(std::string_view text) { return ParseVal(text); }

std::optional<int32_t> ToInt32(double value) { return ToInteger<int32_t>(value); }
std::optional<int16_t> ToInt16(double value) { return ToInteger<int16_t>(value); }
std::optional<uint8_t> ToByte(double value) { return ToInteger<uint8_t>(value); }

// Text without a number gives 0, not an empty result; "3000000000" is out of range and gives
// nothing.
std::optional<int32_t> ValInt32(std::wstring_view text) { return ToInt32(Val(text)); }

}  // namespace basHelper2
