// The text codecs of mail files: base64, quoted-printable, uuencode lines and
// encoded words in headers.
#include <algorithm>
#include <cstdio>

#include "foundation/md5.h"
#include "foundation/text_codec.h"
#include "readers/mail/mime.h"

namespace {

// Turns the transport encodings of mail into bytes or readable text, and encodes in the other
// direction. The functions in mime_codec work on narrow text and keep nothing between calls; the
// cMIME members reach them by converting wide strings with ToAnsi first. Header text enters at
// DecodeMIMEText, which tries DecodeEncodedWords and, when that refuses, reads the text as one
// single word. Part bodies go instead through DecodeBase64Body, DecodeQP and FindUUFiles. The
// digit lookups return -1 for a foreign character and leave its treatment to the caller.
constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(uint8_t c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

int HexDigit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Takes a value from 0 to 63. Zero becomes a backtick because a blank at the end of a line can be
// lost in transport; UUValue reads both as 0.
char UUChar(int v) { return v == 0 ? '`' : static_cast<char>(v + 32); }

// Drops CR LF pairs only. A lone CR or LF stays, and DecodeBase64 then counts it as a character of
// its group.
std::string RemoveCrLf(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
      ++i;
      continue;
    }
    out.push_back(s[i]);
  }
  return out;
}

std::wstring TrimBlanks(std::wstring_view s) {
  size_t a = s.find_first_not_of(L" \t");
  if (a == std::wstring_view::npos) return L"";
  size_t b = s.find_last_not_of(L" \t");
  return std::wstring(s.substr(a, b - a + 1));
}

}  // namespace

namespace mime_codec {

// Groups are cut by position, four characters each, so a stray character shifts nothing but spoils
// its own group. DecodeBase64Body skips such characters instead.
std::vector<uint8_t> DecodeBase64(std::string_view input) {
  std::string s = RemoveCrLf(input);
  std::vector<uint8_t> out;
  out.reserve(s.size() / 4 * 3 + 3);
  for (size_t g = 0; g < s.size(); g += 4) {
    int v[4] = {0, 0, 0, 0};
    int count = 4;
    for (int k = 0; k < 4; ++k) {
      if (g + k >= s.size()) break;  // past the end: value 0
      uint8_t c = static_cast<uint8_t>(s[g + k]);
      if (c == '=') {
        // The position of "=" sets how many bytes the group gives: "QUI=" stops at 3 and yields
        // the two bytes "AB". Only this group ends here; later groups are still decoded.
        count = k;
        break;
      }
      int x = Base64Value(c);
      v[k] = x < 0 ? 0 : x;  // foreign characters take their place as 0
    }
    uint8_t b[3] = {static_cast<uint8_t>(v[0] * 4 + v[1] / 16),
                    static_cast<uint8_t>((v[1] % 16) * 16 + v[2] / 4),
                    static_cast<uint8_t>((v[2] % 4) * 64 + v[3])};
    int produce = count == 4 ? 3 : count == 3 ? 2 : count == 2 ? 1 : 0;
    out.insert(out.end(), b, b + produce);
  }
  return out;
}

std::vector<uint8_t> DecodeBase64Body(std::string_view text) {
  std::vector<uint8_t> out;
  out.reserve(text.size() / 4 * 3 + 3);
  uint32_t bits = 0;
  int quad = 0, pads = 0;
  for (char ch : text) {
    const uint8_t c = static_cast<uint8_t>(ch);
    // A group with two digits needs two "=" to end the data, one with three digits needs one.
    // Padding before the second digit of a group is passed over.
    if (c == '=') {
      // Padding that completes a group ends the data.
      if (quad >= 2 && quad + ++pads >= 4) break;
      continue;
    }
    const int v = Base64Value(c);
    if (v < 0) continue;  // line breaks, blanks and stray characters
    pads = 0;
    // At most 24 bits gather here, since the fourth digit empties the store. What is left after
    // the loop is 12 or 18 bits, hence the shifts by 4, 10 and 2; a single left-over digit gives
    // no byte.
    bits = (bits << 6) | static_cast<uint32_t>(v);
    if (++quad == 4) {
      out.push_back(static_cast<uint8_t>(bits >> 16));
      out.push_back(static_cast<uint8_t>(bits >> 8));
      out.push_back(static_cast<uint8_t>(bits));
      bits = 0;
      quad = 0;
    }
  }
  // An unpadded last group gives the bytes it holds whole.
  if (quad == 2) out.push_back(static_cast<uint8_t>(bits >> 4));
  if (quad == 3) {
    out.push_back(static_cast<uint8_t>(bits >> 10));
    out.push_back(static_cast<uint8_t>(bits >> 2));
  }
  return out;
}

// Returns false on a broken escape, with out holding what was decoded up to it.
bool DecodeQP(std::string_view s, std::vector<uint8_t>& out) {
  out.clear();
  out.reserve(s.size());
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    uint8_t c = static_cast<uint8_t>(s[i]);
    if (c != '=') {
      out.push_back(c);
      ++i;
      continue;
    }
    // "=" before CR LF is a soft break and leaves no byte; "=" before a CR without its LF fails
    // the whole text.
    if (i + 1 < n && s[i + 1] == '\r') {
      if (i + 2 < n && s[i + 2] == '\n') {
        i += 3;
        continue;
      }
      return false;
    }
    // A soft break of a mail file with bare LF line ends.
    if (i + 1 < n && s[i + 1] == '\n') {
      i += 2;
      continue;
    }
    if (i + 2 >= n) {
      // "=" among the last two bytes: not an escape, kept as written.
      out.insert(out.end(), s.begin() + static_cast<std::ptrdiff_t>(i), s.end());
      return true;
    }
    if (s[i + 2] == '\n') return false;
    int hi = HexDigit(static_cast<uint8_t>(s[i + 1]));
    int lo = HexDigit(static_cast<uint8_t>(s[i + 2]));
    // A bad digit does not fail the text: "=41" gives 65, "=4G" gives 4, and a bad first digit
    // gives 0. All three characters are consumed in each case.
    out.push_back(static_cast<uint8_t>(hi < 0 ? 0 : lo < 0 ? hi : hi * 16 + lo));
    i += 3;
  }
  return true;
}

namespace {

// "begin", the file's mode in octal, its name.
bool UUBeginLine(std::string_view line, std::string& name) {
  if (!line.starts_with("begin ")) return false;
  size_t i = 6;
  while (i < line.size() && line[i] == ' ') ++i;
  const size_t digits = i;
  while (i < line.size() && line[i] >= '0' && line[i] <= '7') ++i;
  // The mode must have one to four octal digits and a blank after it, which keeps ordinary
  // sentences starting with "begin " from opening a file.
  if (i == digits || i - digits > 4 || i >= line.size() || line[i] != ' ') return false;
  while (i < line.size() && line[i] == ' ') ++i;
  const size_t end = line.find_last_not_of(" \t");
  // With nothing but blanks after the mode, the last non-blank is a digit of the mode and lies
  // before i.
  if (end == std::string_view::npos || end < i) return false;
  name = std::string(line.substr(i, end - i + 1));
  return true;
}

int UUValue(char c) {
  const auto u = static_cast<uint8_t>(c);
  // The mask folds the backtick, 0x60, to 0 like the blank. Lower-case letters lie above the
  // range, so a line of ordinary prose is refused as data.
  return u < 0x20 || u > 0x60 ? -1 : (u - 0x20) & 0x3F;
}

// A data line: its length character, then four characters for every three
// bytes. Characters a transport cut off the end (blanks) count as 0.
bool UUDataLine(std::string_view line, std::vector<uint8_t>& out) {
  if (line.empty()) return false;
  for (char c : line)
    if (UUValue(c) < 0) return false;
  const int count = UUValue(line[0]);
  auto at = [&line](size_t k) { return k < line.size() ? UUValue(line[k]) : 0; };
  // "#0V%T" has count 3 and the values 16, 54, 5, 52, which give 67, 97, 116, or "Cat". A count of
  // 0 adds nothing and the line is still valid.
  for (int done = 0, k = 1; done < count; k += 4) {
    const int a = at(k), b = at(k + 1), c = at(k + 2), d = at(k + 3);
    const uint8_t bytes[3] = {static_cast<uint8_t>(a << 2 | b >> 4),
                              static_cast<uint8_t>((b & 15) << 4 | c >> 2),
                              static_cast<uint8_t>((c & 3) << 6 | d)};
    const int take = std::min(3, count - done);
    out.insert(out.end(), bytes, bytes + take);
    done += take;
  }
  return true;
}

}  // namespace

std::vector<UUFile> FindUUFiles(std::string_view text) {
  std::vector<UUFile> files;
  // Points into files, so it must be null whenever push_back runs, as growth may move the
  // elements. Both ways out of an open block clear it first.
  UUFile* open = nullptr;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (open) {
      const size_t last = line.find_last_not_of(" \t");
      if (last != std::string_view::npos && line.substr(0, last + 1) == "end") {
        open = nullptr;
        continue;
      }
      if (UUDataLine(line, open->bytes)) continue;
      // Falls through on purpose: the line that broke the block may itself be the "begin" of the
      // next file. The bytes read so far stay with the file.
      open = nullptr;  // no data line: the block ended without its "end"
    }
    std::string name;
    if (UUBeginLine(line, name)) {
      files.push_back({std::move(name), {}});
      open = &files.back();
    }
  }
  return files;
}

}  // namespace mime_codec

// Also rewrites text without its CR LF pairs, so the caller's string changes.
std::vector<uint8_t> cMIME::DecodeBase64(std::wstring& text) {
  std::string bytes = text::ToAnsi(text);
  std::string stripped = RemoveCrLf(bytes);
  text = text::FromAnsi(stripped);
  return mime_codec::DecodeBase64(stripped);
}

std::wstring cMIME::DecodeBase64String(std::wstring_view text) {
  for (wchar_t c : text) {
    // The range test must come before the cast: U+0141 cut to eight bits would pass as "A". Line
    // breaks and blanks are refused too, with an empty result.
    if (c != L'=' && (c > 0x7F || Base64Value(static_cast<uint8_t>(c)) < 0)) return L"";
  }
  std::wstring out;
  for (uint8_t b : mime_codec::DecodeBase64(text::ToAnsi(text))) {
    out += text::FromAnsi(std::string(1, static_cast<char>(b)));
  }
  return out;
}

bool cMIME::DecodeQPBytes(std::wstring_view text, std::vector<uint8_t>& out) {
  return mime_codec::DecodeQP(text::ToAnsi(text), out);
}

std::wstring cMIME::DecodeQPText(std::wstring_view text) {
  std::vector<uint8_t> bytes;
  if (!DecodeQPBytes(text, bytes)) return L"";
  return text::FromAnsi(std::string(bytes.begin(), bytes.end()));
}

namespace {

// One or more encoded words ("=?charset?B|Q?text?=") separated by blanks, as
// long headers fold them: the bytes of each run of one charset are joined
// before they are read, so a character split between words comes out whole.
// False when text is not such a sequence.
bool DecodeEncodedWords(const std::wstring& text, std::wstring& out) {
  out.clear();
  std::string bytes, charset;
  auto flush = [&] {
    out += text::EqualsNoCase(text::FromAnsi(charset), L"utf-8") ? text::FromUtf8(bytes)
                                                                 : text::FromAnsi(bytes);
    bytes.clear();
  };
  size_t at = 0;
  while (at < text.size()) {
    if (text.compare(at, 2, L"=?") != 0) return false;
    const size_t q1 = text.find(L'?', at + 2);
    if (q1 == std::wstring::npos || q1 + 2 >= text.size() || text[q1 + 2] != L'?') return false;
    // The search starts behind the "?" that follows the letter. In "=?x?Q?=41?=" it would
    // otherwise take that "?" and the payload's first "=" for the end of the word.
    const size_t end = text.find(L"?=", q1 + 3);
    if (end == std::wstring::npos) return false;
    const std::string word_charset = text::ToAnsi(text.substr(at + 2, q1 - at - 2));
    const wchar_t letter = text[q1 + 1];
    std::wstring payload = text.substr(q1 + 3, end - q1 - 3);
    std::vector<uint8_t> decoded;
    if (letter == L'B' || letter == L'b') {
      decoded = cMIME::DecodeBase64(payload);
    } else if (letter == L'Q' || letter == L'q') {
      if (!cMIME::DecodeQPBytes(payload, decoded)) return false;
    } else {
      return false;
    }
    if (decoded.empty()) return false;
    // Must run before charset is replaced, as flush reads the joined bytes under the old one. The
    // names are compared exactly here, so a change of case alone also ends a run.
    if (!bytes.empty() && word_charset != charset) flush();
    charset = word_charset;
    bytes.append(decoded.begin(), decoded.end());
    at = end + 2;
    while (at < text.size() &&
           (text[at] == L' ' || text[at] == L'\t' || text[at] == L'\r' || text[at] == L'\n'))
      ++at;
  }
  flush();
  return true;
}

}  // namespace

// Text of up to eight characters comes back untouched; longer text is trimmed in the caller's
// string as well.
std::wstring cMIME::DecodeMIMEText(std::wstring& text) {
  if (text.size() <= 8) return text;
  text = TrimBlanks(text);
  const size_t len = text.size();
  if (len < 4 || text.compare(0, 2, L"=?") != 0 || text.compare(len - 2, 2, L"?=") != 0) {
    return text;
  }
  std::wstring words;
  if (DecodeEncodedWords(text, words)) return words;
  // Reached when the text is no clean sequence of words. Everything between the first word's
  // header and the final "?=" is then one payload, and the charset is not consulted.
  size_t q = text.find(L'?', 2);
  if (q == std::wstring::npos || q + 3 > len - 2) return text;
  wchar_t letter = text[q + 1];
  std::wstring payload = text.substr(q + 3, len - 2 - (q + 3));
  if (letter == L'B' || letter == L'b') {
    std::vector<uint8_t> bytes = DecodeBase64(payload);
    // A word that decodes to nothing stays as written rather than failing the mail.
    if (bytes.empty()) return text;
    return text::FromAnsi(std::string(bytes.begin(), bytes.end()));
  }
  if (letter == L'Q' || letter == L'q') {
    std::wstring decoded = DecodeQPText(payload);
    return decoded.empty() ? text : decoded;
  }
  // With any other letter the payload is returned undecoded: "=?x?Z?abc?=" gives "abc".
  return payload;
}

// Pads the caller's vector with zero bytes to a multiple of three and leaves it that way.
std::vector<uint8_t> cMIME::EncodeBase64Byte(std::vector<uint8_t>& bytes) {
  size_t pad = (3 - bytes.size() % 3) % 3;
  bytes.insert(bytes.end(), pad, 0);
  std::vector<uint8_t> out;
  out.reserve(bytes.size() / 3 * 4 + bytes.size() / 57 * 2 + 2);
  for (size_t i = 0, group = 0; i < bytes.size(); i += 3, ++group) {
    // Nineteen groups make a line of 76 characters.
    if (group > 0 && group % 19 == 0) {
      out.push_back('\r');
      out.push_back('\n');
    }
    uint8_t x = bytes[i], y = bytes[i + 1], z = bytes[i + 2];
    out.push_back(kBase64Alphabet[x / 4]);
    out.push_back(kBase64Alphabet[(x % 4) * 16 + y / 16]);
    out.push_back(kBase64Alphabet[(y % 16) * 4 + z / 64]);
    out.push_back(kBase64Alphabet[z % 64]);
  }
  // Must run before the last line break is added, since it counts back from the end. The single
  // byte "A" encodes as "QQAA" and becomes "QQ==".
  for (size_t k = 0; k < pad; ++k) out[out.size() - 1 - k] = '=';
  out.push_back('\r');
  out.push_back('\n');
  return out;
}

std::wstring cMIME::EncodeBase64String(std::wstring_view text) {
  if (text.empty()) return L"";
  std::string a = text::ToAnsi(text);
  std::vector<uint8_t> bytes(a.begin(), a.end());
  std::vector<uint8_t> enc = EncodeBase64Byte(bytes);
  return std::wstring(enc.begin(), enc.end());
}

std::wstring cMIME::UUEncodeString(std::wstring_view text) {
  // The length character holds six bits, so 63 is the most a line can state.
  if (text.size() > 63) return L"";
  std::wstring line(1, static_cast<wchar_t>(UUChar(static_cast<int>(text.size()))));
  size_t last = 0;
  for (size_t i = 0; i < text.size(); i += 3) {
    size_t k = std::min<size_t>(3, text.size() - i);
    std::string g = text::ToAnsi(text.substr(i, k));
    g.resize(3, '\0');
    uint8_t x = g[0], y = g[1], z = g[2];
    int v[4] = {x / 4, (x % 4) * 16 + y / 16, (y % 16) * 4 + z / 64, z % 64};
    // A group of k characters needs k + 1 digits; "=" fills the rest below. "A" becomes "!00==".
    for (size_t j = 0; j <= k; ++j) line += static_cast<wchar_t>(UUChar(v[j]));
    last = k;
  }
  if (last == 1) line += L"==";
  if (last == 2) line += L"=";
  return line;
}

std::wstring cMIME::EnHexEx2(const std::vector<uint8_t>& bytes) {
  return hashing::HexUpper(bytes.data(), bytes.size());
}
