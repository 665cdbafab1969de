// The readable database listings of the maker (data/db/*.txt) and their
// translation into the registry record and the source texts.
#pragma once
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "detection/threat_db_index.h"
#include "detection/threat_db_support.h"
#include "detection/threat_db_types.h"
#include "foundation/text_codec.h"

namespace kvdb {

// ReadListing fills this from a readable listing and SourceText turns it into the source's text.
// The entry vectors hold finished lines, already checked and joined with their separators, so
// SourceText only strings them together.
struct Listing {
  std::wstring name;  // source name (file stem)
  std::wstring version, date, info;
  // The forms are name=md5, name:type:offset:digits and md5:number:name. These separators are why
  // CheckName refuses ':' and '=' in a name.
  std::vector<std::wstring> md5_lines, pattern_lines, fix_lines;
};

struct RegistryListing {
  std::wstring title = L"Korvanta Threat DB Base";
  std::wstring version = L"1.11";
  std::wstring created;
  struct Group {
    int32_t type = 0;
    // Empty for a fix group and set for the other kinds; ReadRegistryListing refuses anything
    // else.
    std::wstring cache;
    std::vector<std::pair<std::wstring, std::wstring>> sources;  // name, file
  };
  std::vector<Group> groups;
};

class ListingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline std::string Narrow(const std::wstring& s) { return text::ToUtf8(s); }

// Throws a message such as "a.txt:7: empty pattern". Because it does not return, callers use a
// value right after their check without a branch of their own.
[[noreturn]] inline void Fail(const std::string& where, int line, const std::string& why) {
  throw ListingError(where + ":" + std::to_string(line) + ": " + why);
}

// Decodes the file as a whole and then cuts it at LF. Empty lines stay in the result, so a caller
// that counts entries gets true line numbers.
inline std::vector<std::wstring> ReadLines(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw ListingError("cannot read " + path);
  std::stringstream ss;
  ss << f.rdbuf();
  std::wstring all = text::FromUtf8(ss.str());
  std::vector<std::wstring> lines;
  std::wstring cur;
  for (wchar_t c : all) {
    if (c == L'\n') {
      lines.push_back(cur);
      cur.clear();
    } else if (c != L'\r') {
      cur += c;
    }
  }
  // Keeps a last line that has no LF. A file ending in LF gets no extra empty line, so both kinds
  // give the same result.
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

// Splits off the first blank-separated word.
inline std::wstring Word(std::wstring& rest) {
  size_t a = rest.find_first_not_of(L" \t");
  if (a == std::wstring::npos) {
    rest.clear();
    return {};
  }
  size_t b = rest.find_first_of(L" \t", a);
  std::wstring w = rest.substr(a, b == std::wstring::npos ? std::wstring::npos : b - a);
  // The blank before the next word stays in rest: "hex 4142" gives "hex" and leaves " 4142". The
  // text form in ReadListing counts on that one leading blank.
  rest = b == std::wstring::npos ? std::wstring() : rest.substr(b);
  return w;
}

inline std::wstring Trim(const std::wstring& s) {
  size_t a = s.find_first_not_of(L" \t");
  if (a == std::wstring::npos) return {};
  size_t b = s.find_last_not_of(L" \t");
  return s.substr(a, b - a + 1);
}

// An empty string passes here and in IsHex, so callers check the length as well.
inline bool IsLowerHex(const std::wstring& s) {
  for (wchar_t c : s)
    if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))) return false;
  return true;
}

inline bool IsHex(const std::wstring& s) {
  for (wchar_t c : s)
    if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F')))
      return false;
  return true;
}

// ANSI bytes of a text, refusing characters code page 936 cannot hold.
inline std::string Ansi(const std::wstring& s, const std::string& where, int line) {
  std::string a = text::ToAnsi(s);
  if (text::FromAnsi(a) != s) Fail(where, line, "text not representable in code page 936");
  return a;
}

// Accepts an optional sign and decimal digits, and leaves out untouched on failure. The digits are
// tested first because std::stoll alone would read "12x" as 12.
inline bool ParseInt(const std::wstring& s, long long lo, long long hi, int32_t& out) {
  if (s.empty()) return false;
  size_t k = (s[0] == L'-' || s[0] == L'+') ? 1 : 0;
  if (k == s.size()) return false;
  for (size_t i = k; i < s.size(); ++i)
    if (s[i] < L'0' || s[i] > L'9') return false;
  // At most 12 characters reach std::stoll, which keeps the value inside long long. The longest
  // plain 32-bit value, -2147483648, has 11.
  if (s.size() > 12) return false;
  long long v = std::stoll(text::ToUtf8(s));
  if (v < lo || v > hi) return false;
  out = static_cast<int32_t>(v);
  return true;
}

// Readers end a name or pattern field at its first run of three zero bytes. An
// enciphered byte can be zero, so some texts would read back shorter than they
// are (a pattern cut short matches files it should not): such entries are refused.
inline bool ReadsBackWhole(const std::string& plain) {
  uint8_t field[threat_db::kPatternFieldLength] = {};
  size_t n = std::min(plain.size(), sizeof(field));
  std::memcpy(field, plain.data(), n);
  threat_db::CipherBytes(field, n, threat_db::KeyRole::kCacheRecord);
  return threat_db::ReadCipheredField(field, sizeof(field)) == text::FromAnsi(plain.substr(0, n));
}

inline void CheckName(const std::wstring& name, const std::string& where, int line) {
  if (name.empty()) Fail(where, line, "missing threat name");
  if (name.find_first_of(L":=") != std::wstring::npos)
    Fail(where, line, "threat name holds ':' or '='");
  std::string a = Ansi(name, where, line);
  // The name is measured in its code page form, so the limit counts bytes: 33 Chinese characters
  // make 66 bytes and are refused.
  if (a.size() > 64) Fail(where, line, "threat name longer than 64 bytes");
  if (!ReadsBackWhole(a))
    Fail(where, line, "threat name would read back cut short once compiled; change it");
}

// Runs the digits through PreparePattern, and the bytes it returns through the same read-back test
// as names. Both results are dropped afterwards: the listing keeps the digits as they were given.
inline void CheckPattern(int32_t type, int32_t offset, const std::wstring& digits,
                         const std::string& where, int line) {
  int32_t o = 0;
  std::string bytes;
  std::wstring why;
  if (!threat_db::PreparePattern(type, std::to_wstring(offset), digits, o, bytes, why))
    Fail(where, line, text::ToUtf8(why));
  if (!ReadsBackWhole(bytes))
    Fail(where, line, "pattern would read back cut short once compiled; lengthen or shorten it");
}

// Handles one line at a time and stores an entry only after its checks, which end in Fail. A
// repeated version, date or info line replaces the earlier one, while md5, pattern and fix lines
// add up.
inline Listing ReadListing(const std::string& path, const std::wstring& name) {
  Listing l;
  l.name = name;
  int n = 0;
  for (auto raw : ReadLines(path)) {
    ++n;
    std::wstring rest = raw;
    std::wstring key = Word(rest);
    if (key.empty() || key[0] == L'#') continue;
    if (key == L"version") {
      l.version = Trim(rest);
    } else if (key == L"date") {
      l.date = Trim(rest);
    } else if (key == L"info") {
      l.info = Trim(rest);
    } else if (key == L"md5") {
      std::wstring threat = Word(rest), md5 = Word(rest);
      CheckName(threat, path, n);
      if (md5.size() != 32 || !IsLowerHex(md5))
        Fail(path, n, "MD5 must be 32 lower-case hexadecimal digits");
      if (!Trim(rest).empty()) Fail(path, n, "unexpected text after the MD5");
      l.md5_lines.push_back(threat + L"=" + md5);
    } else if (key == L"pattern") {
      std::wstring threat = Word(rest), type = Word(rest), offset = Word(rest), form = Word(rest);
      CheckName(threat, path, n);
      int32_t t = 0, o = 0;
      if (!ParseInt(type, 0, 255, t)) Fail(path, n, "file type must be 0 to 255");
      if (!ParseInt(offset, INT32_MIN, INT32_MAX, o))
        Fail(path, n, "offset must be a 32-bit integer");
      std::wstring digits;
      if (form == L"text") {
        // The rest of the line after one blank is the text, kept as written.
        std::wstring value = rest.empty() ? rest : rest.substr(1);
        if (o >= 0) Fail(path, n, "a text pattern takes a negative offset");
        if (value.empty()) Fail(path, n, "empty pattern");
        std::string a = Ansi(value, path, n);
        if (a.size() > 200) Fail(path, n, "text pattern longer than 200 bytes");
        // Two digits per byte: 'A' is 0x41, so it adds "4" and then "1". The loop variable is
        // unsigned because bytes from 0x80 up would otherwise give negative indexes where char is
        // signed.
        static const wchar_t kDigits[] = L"0123456789ABCDEF";
        for (unsigned char c : a) {
          digits += kDigits[c >> 4];
          digits += kDigits[c & 15];
        }
      } else if (form == L"hex") {
        digits = Word(rest);
        if (digits.empty() || !IsHex(digits) || digits.size() % 2)
          Fail(path, n, "hex pattern needs pairs of hexadecimal digits");
        // The limits are in digits, two to a byte: 200 digits are 100 bytes, 400 are 200. The sign
        // of the offset picks the limit.
        if (o >= 0 && digits.size() > 200) Fail(path, n, "byte pattern longer than 100 bytes");
        if (o < 0 && digits.size() > 400) Fail(path, n, "text pattern longer than 200 bytes");
        if (!Trim(rest).empty()) Fail(path, n, "unexpected text after the pattern");
      } else {
        Fail(path, n, "pattern form must be 'hex' or 'text'");
      }
      CheckPattern(t, o, digits, path, n);
      // Numbers are written back from their parsed values, so +5 and 005 both become 5. Name X,
      // type 0, offset -1 and text A give X:0:-1:41.
      std::wstring line =
          threat + L":" + std::to_wstring(t) + L":" + std::to_wstring(o) + L":" + digits;
      l.pattern_lines.push_back(line);
    } else if (key == L"fix") {
      // The name comes last and takes the rest of the line, so here, unlike in md5 and pattern
      // lines, it can hold blanks.
      std::wstring md5 = Word(rest), number = Word(rest), threat = Trim(rest);
      int32_t num = 0;
      if (md5.size() != 32 || !IsLowerHex(md5))
        Fail(path, n, "MD5 must be 32 lower-case hexadecimal digits");
      if (!ParseInt(number, INT32_MIN, INT32_MAX, num))
        Fail(path, n, "fix number must be a 32-bit integer");
      CheckName(threat, path, n);
      l.fix_lines.push_back(md5 + L":" + std::to_wstring(num) + L":" + threat);
    } else {
      Fail(path, n, "unknown entry '" + Narrow(key) + "'");
    }
  }
  if (l.date.empty()) Fail(path, n, "missing 'date'");
  if (l.version.empty()) Fail(path, n, "missing 'version'");
  // Only pattern lines can be this short, since the other two hold 32 digits. X:0:0:4142 has 10
  // characters and is refused.
  for (const auto* v : {&l.md5_lines, &l.pattern_lines, &l.fix_lines})
    for (const auto& s : *v)
      if (s.size() <= 12) Fail(path, n, "entry too short to be read back: " + Narrow(s));
  return l;
}

// The source's text: header, MD5, pattern and fix sections.
inline std::wstring SourceText(const Listing& l) {
  auto join = [](const std::vector<std::wstring>& v) {
    std::wstring s;
    for (const auto& x : v) s += L"\n" + x;
    return s;
  };
  const std::wstring sep = L"\r\n--------Quorlin--------";
  // The version is not part of this text. Each entry brings its own line break in front, and all
  // three separators are written even when a section is empty, so two of them can follow each
  // other directly.
  return L"Info:" + l.info + L"\nDate:" + l.date + sep + join(l.md5_lines) + sep +
         join(l.pattern_lines) + sep + join(l.fix_lines);
}

inline RegistryListing ReadRegistryListing(const std::string& path) {
  RegistryListing r;
  int n = 0;
  for (auto raw : ReadLines(path)) {
    ++n;
    std::wstring rest = raw;
    std::wstring key = Word(rest);
    if (key.empty() || key[0] == L'#') continue;
    if (key == L"title") {
      r.title = Trim(rest);
    } else if (key == L"version") {
      r.version = Trim(rest);
    } else if (key == L"created") {
      r.created = Trim(rest);
    } else if (key == L"group") {
      std::wstring kind = Word(rest), cache = Word(rest);
      RegistryListing::Group g;
      if (kind == L"core")
        g.type = kThreatDBCore;
      else if (kind == L"update")
        g.type = kThreatDBUpdate;
      else if (kind == L"pattern")
        g.type = kThreatDBPattern;
      else if (kind == L"fix")
        g.type = kThreatDBFix;
      else
        Fail(path, n, "group kind must be core, update, pattern or fix");
      // Both sides agree in a good line. A fix group with a cache gives true != false, a core
      // group without one gives false != true, and both fail.
      if ((g.type == kThreatDBFix) != cache.empty())
        Fail(path, n, "every group but the fix group names its cache file");
      g.cache = cache;
      r.groups.push_back(g);
    } else if (key == L"source") {
      if (r.groups.empty()) Fail(path, n, "source before any group");
      std::wstring name = Word(rest), file = Word(rest);
      if (name.empty()) Fail(path, n, "missing source name");
      if (file.empty()) file = name + L".ktf";
      r.groups.back().sources.push_back({name, file});
    } else {
      Fail(path, n, "unknown entry '" + Narrow(key) + "'");
    }
  }
  return r;
}

}  // namespace kvdb
