/*
 * Turns stored registry values into two text forms and holds the small text rules around them.
 * Snapshot lines accept whatever data they are given, because they are only compared, while backup
 * lines are refused when an import could not rebuild the value exactly. Both start from the raw
 * bytes, decode strings to text, and end in quoted, dword or hex form through the same helpers.
 * The number parser and the name pattern matcher stand apart from this. Nothing is kept between
 * calls.
 */
#include "foundation/reg_text.h"

#include <cfenv>
#include <cmath>
#include <cstdlib>

#include "foundation/text_codec.h"
#include "foundation/text_helpers.h"

namespace regtext {
namespace {

const wchar_t kHexDigits[] = L"0123456789abcdef";

void AppendHexByte(std::wstring& out, uint8_t b) {
  out += kHexDigits[b >> 4];
  out += kHexDigits[b & 15];
}

// Fills the eight places from the right, one hex digit per step, so 26 becomes 0000001a.
std::wstring Dword8(uint32_t v) {
  std::wstring s(8, L'0');
  for (int i = 7; i >= 0; --i, v >>= 4) s[static_cast<size_t>(i)] = kHexDigits[v & 15];
  return s;
}

// Missing bytes count as zero and bytes past the fourth are ignored: 01 02 gives 0x00000201.
uint32_t LittleEndian4(const std::vector<uint8_t>& d) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4 && i < d.size(); ++i) v |= static_cast<uint32_t>(d[i]) << (8 * i);
  return v;
}

// Short data fills the high end here, so 01 02 gives 0x01020000.
uint32_t BigEndian4(const std::vector<uint8_t>& d) {
  uint8_t b[4] = {};
  for (size_t i = 0; i < 4 && i < d.size(); ++i) b[i] = d[i];
  return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
         static_cast<uint32_t>(b[2]) << 8 | b[3];
}

bool HasLineBreakOrNul(std::wstring_view s) {
  // The length 3 is given explicitly, as the set would otherwise end before its NUL.
  return s.find_first_of(std::wstring_view(L"\r\n\0", 3)) != std::wstring_view::npos;
}

// hex(n): form of string data: the text's code page 936 bytes, as an import
// turns them back into the stored text.
std::optional<std::wstring> HexStringForm(uint32_t type, const std::vector<uint8_t>& data) {
  // TextOfData would drop an odd last byte, so such data is refused instead of being restored
  // shorter.
  if (data.size() % 2 != 0) return std::nullopt;
  std::wstring s = TextOfData(data);
  if (!FitsAnsi(s)) return std::nullopt;
  std::string ansi = text::ToAnsi(s);
  // One digit is enough because the callers pass only types 1, 2 and 7. For type 2 the bytes 41 00
  // 00 00 become the text A plus NUL, then hex(2):41,00.
  std::wstring out = L"hex(" + std::wstring(1, kHexDigits[type]) + L"):";
  return out + HexList(std::vector<uint8_t>(ansi.begin(), ansi.end()), false);
}

std::wstring HexTypePrefix(uint32_t type) {
  if (type == kRegBinary) return L"hex:";
  std::wstring digits;
  // The digits come out lowest first and are put in front, so 0x1a gives hex(1a):. The loop runs
  // at least once, which gives type 0 its digit in hex(0):.
  do {
    digits.insert(digits.begin(), kHexDigits[type & 15]);
    type >>= 4;
  } while (type != 0);
  return L"hex(" + digits + L"):";
}

}  // namespace

std::wstring RegistryClassName(RegistryClass root) {
  switch (root) {
    case kHkeyClassesRoot:
      return L"HKEY_CLASSES_ROOT";
    case kHkeyCurrentUser:
      return L"HKEY_CURRENT_USER";
    case kHkeyLocalMachine:
      return L"HKEY_LOCAL_MACHINE";
    case kHkeyUsers:
      return L"HKEY_USERS";
    default:
      // The empty name marks a root such as a remote handle. BackupKeyLine refuses it, while
      // KeyLine still builds a line with nothing before the backslash.
      return L"";
  }
}

std::wstring EncodeValue(std::wstring_view s) {
  std::wstring out;
  out.reserve(s.size() + 8);
  // One pass escapes both characters, so an added backslash is never escaped again: C:\a"b becomes
  // C:\\a\"b.
  for (wchar_t c : s) {
    if (c == L'\\' || c == L'"') out += L'\\';
    out += c;
  }
  return out;
}

std::wstring KeyLine(RegistryClass root, std::wstring_view path) {
  return L"[" + RegistryClassName(root) + L"\\" + std::wstring(path) + L"]";
}

std::wstring TextOfData(const std::vector<uint8_t>& data) {
  std::wstring s;
  s.reserve(data.size() / 2);
  // Testing i + 1 against the size keeps empty data from underflowing and skips a lone last byte:
  // 41 00 42 gives just A.
  for (size_t i = 0; i + 1 < data.size(); i += 2)
    s += static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
  return s;
}

std::vector<uint8_t> DataOfText(std::wstring_view s) {
  std::vector<uint8_t> d;
  d.reserve(s.size() * 2);
  for (wchar_t c : s) {
    // Only the low 16 bits are stored, so on a platform with a wider wchar_t each character must
    // already be a UTF-16 unit.
    uint32_t u = static_cast<uint32_t>(c);
    d.push_back(static_cast<uint8_t>(u & 0xFF));
    d.push_back(static_cast<uint8_t>((u >> 8) & 0xFF));
  }
  return d;
}

std::vector<uint8_t> MultiStringData(const std::vector<std::wstring>& items) {
  std::vector<uint8_t> data;
  for (const std::wstring& item : items) {
    // A NUL inside a text would end the string there; an empty one the list.
    std::wstring text = UpToNul(item);
    // The list a, empty, c is stored as a NUL c NUL NUL. Writing the empty text would put the
    // closing NUL right after a and hide c.
    if (text.empty()) continue;
    std::vector<uint8_t> bytes = DataOfText(text);
    data.insert(data.end(), bytes.begin(), bytes.end());
    data.push_back(0);
    data.push_back(0);
  }
  data.push_back(0);
  data.push_back(0);
  return data;
}

std::wstring UpToNul(std::wstring_view s) {
  size_t p = s.find(L'\0');
  return std::wstring(p == std::wstring_view::npos ? s : s.substr(0, p));
}

std::wstring HexList(const std::vector<uint8_t>& bytes, bool wrap_after_last) {
  std::wstring out;
  out.reserve(bytes.size() * 3 + bytes.size() / 20 * 5);
  for (size_t i = 0; i < bytes.size(); ++i) {
    AppendHexByte(out, bytes[i]);
    bool more = i + 1 < bytes.size();
    if (more) out += L',';
    // The backslash continues the line. With 21 bytes the break follows the comma of the 20th.
    // With exactly 20 it appears only when wrap_after_last is set, and without a comma, so a
    // backup never ends in a dangling continuation.
    if ((i + 1) % 20 == 0 && (more || wrap_after_last)) out += L"\\\r\n  ";
  }
  return out;
}

std::wstring SnapshotData(const RawValue* value) {
  if (!value) return L"";
  const auto& d = value->data;
  switch (value->type) {
    case kRegSz:
    case kRegMultiSz:
      // Only the text before the first NUL is shown, so a multi-string is represented by its first
      // string.
      return L"\"" + EncodeValue(UpToNul(TextOfData(d))) + L"\"";
    case kRegExpandSz: {
      std::wstring s = TextOfData(d);
      // Just one terminator is taken off here, unlike the cut at the first NUL above.
      if (!s.empty() && s.back() == L'\0') s.pop_back();
      return L"\"" + EncodeValue(s) + L"\"";
    }
    case kRegDword:
      return L"dword:" + Dword8(LittleEndian4(d));
    case kRegDwordBigEndian:
      return L"dword:" + Dword8(BigEndian4(d));
    default:
      // The type number is not shown: other types share the plain hex: prefix that binary data
      // has. The layout must stay, since stored snapshots are compared with it.
      return L"hex:" + HexList(d, true);
  }
}

std::wstring SnapshotValueLine(std::wstring_view name, const RawValue* value) {
  return L"\"" + std::wstring(name) + L"\"=" + SnapshotData(value) + L"\r\n";
}

std::vector<std::wstring> SplitSnapshotText(std::wstring_view text) {
  return basHelper2::SplitCrLf(text.substr(0, text.find(L'\0')));
}

std::optional<std::wstring> BackupKeyLine(RegistryClass root, std::wstring_view path) {
  std::wstring name = RegistryClassName(root);
  if (name.empty() || HasLineBreakOrNul(path) || !FitsAnsi(path)) return std::nullopt;
  return KeyLine(root, path);
}

std::optional<std::wstring> BackupValueName(std::wstring_view name) {
  // The default value has an empty name. A value really named @ goes through the quoting below, so
  // the two stay distinct.
  if (name.empty()) return std::wstring(L"@");
  if (name.find(L'\0') != std::wstring_view::npos || !FitsAnsi(name)) return std::nullopt;
  return basHelper2::QuoteEscaped(name, L"\\\"\r\n");
}

std::optional<std::wstring> BackupValueLine(std::wstring_view name, const RawValue& value) {
  auto quoted_name = BackupValueName(name);
  if (!quoted_name) return std::nullopt;
  const auto& d = value.data;
  std::optional<std::wstring> data;
  switch (value.type) {
    case kRegSz: {
      // The quoted form restores text plus one terminator and cannot hold line
      // breaks or NULs; anything else goes as hex(1).
      std::wstring s = TextOfData(d);
      // 41 00 00 00 passes and is written as "A". Without the terminator, 41 00 becomes hex(1):41,
      // and with two terminators the body still holds a NUL, giving hex(1):41,00,00.
      if (d.size() % 2 == 0 && !s.empty() && s.back() == L'\0') {
        std::wstring_view body(s.data(), s.size() - 1);
        if (!HasLineBreakOrNul(body) && FitsAnsi(body)) {
          data = L"\"" + EncodeValue(body) + L"\"";
          break;
        }
      }
      data = HexStringForm(kRegSz, d);
      break;
    }
    case kRegExpandSz:
    case kRegMultiSz:
      data = HexStringForm(value.type, d);
      break;
    case kRegDword:
      // The dword form always restores four bytes, so other lengths go as hex: three bytes 01 02
      // 03 become hex(4):01,02,03.
      if (d.size() == 4) {
        data = L"dword:" + Dword8(LittleEndian4(d));
        break;
      }
      data = HexTypePrefix(value.type) + HexList(d, false);
      break;
    default:
      data = HexTypePrefix(value.type) + HexList(d, false);
  }
  // One refused value makes the whole BackupRegistry call fail and roll back.
  if (!data) return std::nullopt;
  return *quoted_name + L"=" + *data + L"\r\n";
}

std::optional<int32_t> LeadingNumber(std::wstring_view s) {
  std::string t;
  t.reserve(s.size());
  for (wchar_t c : s) {
    if (c == L' ' || c == L'\t' || c == L'\n') continue;
    // Characters outside ASCII become a byte that ends the number. A plain cast would turn U+0131
    // into the digit 1.
    t += (c > 0 && c < 128) ? static_cast<char>(c) : '\x01';
  }
  size_t i = 0;
  if (t.size() >= 2 && t[0] == '&' && (t[1] == 'H' || t[1] == 'h' || t[1] == 'O' || t[1] == 'o')) {
    bool hex = t[1] == 'H' || t[1] == 'h';
    uint64_t v = 0;
    for (i = 2; i < t.size(); ++i) {
      char c = t[i];
      int digit;
      if (c >= '0' && c <= '7')
        digit = c - '0';
      else if (hex && c >= '8' && c <= '9')
        digit = c - '0';
      else if (hex && c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
      else
        break;
      v = v * (hex ? 16 : 8) + static_cast<uint64_t>(digit);
      // Checking after every digit keeps v within 32 bits, so the next multiplication cannot
      // overflow 64.
      if (v > 0xFFFFFFFFull) return std::nullopt;
    }
    // The 32 bits are taken as they are, so &HFFFFFFFF gives -1. The prefix without digits gives
    // 0, and &O18 stops at the 8 and gives 1.
    return static_cast<int32_t>(static_cast<uint32_t>(v));
  }
  // Decimal: sign, digits, fraction, exponent (E or D) only when digits follow.
  auto digits = [&](size_t& p) {
    size_t start = p;
    while (p < t.size() && t[p] >= '0' && t[p] <= '9') ++p;
    return p - start;
  };
  std::string num;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) num += t[i++];
  size_t p = i;
  size_t whole = digits(p);
  num += t.substr(i, p - i);
  size_t frac = 0;
  if (p < t.size() && t[p] == '.') {
    size_t q = p + 1;
    frac = digits(q);
    num += '.' + t.substr(p + 1, frac);
    p = q;
  }
  // At least one digit is needed before or after the point. A lone sign or point, or plain text,
  // is 0 and not a failure.
  if (whole + frac == 0) return 0;
  if (p < t.size() && (t[p] == 'e' || t[p] == 'E' || t[p] == 'd' || t[p] == 'D')) {
    size_t q = p + 1;
    // The D exponent is rewritten as e, which strtod understands: 1D2 gives 100. Without digits
    // after it the letter is left out, so 5e gives 5.
    std::string exp = "e";
    if (q < t.size() && (t[q] == '+' || t[q] == '-')) exp += t[q++];
    size_t r = q;
    if (digits(r) > 0) num += exp + t.substr(q, r - q);
  }
  double v = std::strtod(num.c_str(), nullptr);
  if (!std::isfinite(v)) return std::nullopt;
  double r = std::nearbyint(v);  // default rounding: nearest, halves to even
  // The range is tested after rounding: 2147483647.4 still fits, while 2147483647.5 rounds up to
  // 2147483648 and gives nothing.
  if (r < -2147483648.0 || r > 2147483647.0) return std::nullopt;
  return static_cast<int32_t>(r);
}

namespace {

// One pattern element. All kinds but kStar stand for exactly one character, and Matches answers
// false for a star because MatchesPattern handles it itself.
struct PatternToken {
  enum Kind { kLiteral, kAny, kDigit, kStar, kSet } kind = kLiteral;
  wchar_t ch = 0;
  bool negated = false;
  std::vector<std::pair<wchar_t, wchar_t>> ranges;
  bool Matches(wchar_t c) const {
    switch (kind) {
      case kLiteral:
        return c == ch;
      case kAny:
        return true;
      case kDigit:
        return c >= L'0' && c <= L'9';
      case kSet: {
        bool in = false;
        for (auto [lo, hi] : ranges) in = in || (c >= lo && c <= hi);
        return in != negated;
      }
      default:
        return false;
    }
  }
};

std::vector<PatternToken> Tokenise(std::wstring_view p) {
  std::vector<PatternToken> tokens;
  for (size_t i = 0; i < p.size(); ++i) {
    PatternToken t;
    wchar_t c = p[i];
    // A bracket without a closing one later in the pattern is an ordinary character. The set ends
    // at the first closing bracket, so that character cannot be a member.
    size_t close = c == L'[' ? p.find(L']', i + 1) : std::wstring_view::npos;
    if (c == L'*') {
      t.kind = PatternToken::kStar;
    } else if (c == L'?') {
      t.kind = PatternToken::kAny;
    } else if (c == L'#') {
      t.kind = PatternToken::kDigit;
    } else if (close != std::wstring_view::npos) {
      t.kind = PatternToken::kSet;
      std::wstring_view set = p.substr(i + 1, close - i - 1);
      if (!set.empty() && set[0] == L'!') {
        t.negated = true;
        set.remove_prefix(1);
      }
      for (size_t k = 0; k < set.size(); ++k) {
        // A hyphen makes a range only with a character on both sides. In [a-] both a and the
        // hyphen are single members.
        if (k + 2 < set.size() && set[k + 1] == L'-') {
          t.ranges.emplace_back(set[k], set[k + 2]);
          k += 2;
        } else {
          t.ranges.emplace_back(set[k], set[k]);
        }
      }
      i = close;
    } else {
      t.ch = c;
    }
    tokens.push_back(std::move(t));
  }
  return tokens;
}

}  // namespace

// Keeps, for each pattern prefix, whether it matches the name read so far, and updates this per
// character. There is no backtracking, so the work is at most name length times token count even
// with many stars.
bool MatchesPattern(std::wstring_view name, std::wstring_view pattern) {
  auto tokens = Tokenise(pattern);
  // can[j]: name[0..i) matches tokens[0..j).
  std::vector<char> can(tokens.size() + 1, 0), next(tokens.size() + 1, 0);
  can[0] = 1;
  // Leading stars match the empty name, so * alone accepts it.
  for (size_t j = 0; j < tokens.size() && tokens[j].kind == PatternToken::kStar; ++j)
    can[j + 1] = 1;
  for (wchar_t c : name) {
    // next[0] stays 0, as an empty pattern matches no character. For a* and the name ab, the a
    // sets entries 1 and 2, the b keeps entry 2 through the star, and the result is true.
    std::fill(next.begin(), next.end(), 0);
    for (size_t j = 0; j < tokens.size(); ++j) {
      if (tokens[j].kind == PatternToken::kStar) {
        // A star takes this character when it already matched up to here.
        if (can[j + 1] || can[j]) next[j + 1] = 1;
      } else if (can[j] && tokens[j].Matches(c)) {
        next[j + 1] = 1;
      }
      // A star can also take nothing.
      if (j + 1 < tokens.size() && tokens[j + 1].kind == PatternToken::kStar && next[j + 1])
        next[j + 2] = 1;
    }
    can.swap(next);
  }
  return can[tokens.size()] != 0;
}

bool FitsAnsi(std::wstring_view s) {
  for (wchar_t c : s)
    if (c >= 0xD800 && c <= 0xDFFF) return false;  // surrogates: beyond code page 936
  // A character the code page lacks does not come back as itself, so comparing the round trip
  // finds it. Empty text passes.
  return text::FromAnsi(text::ToAnsi(s)) == s;
}

}  // namespace regtext
