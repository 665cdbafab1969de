// The writing side of cMIME: the threat report as an unsent multipart mail
// file. Attachments are encoded through one bounded buffer straight into the
// file, and the file replaces an older one only once it is whole.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>

#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/file_ops.h"
#include "foundation/ole_date.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "readers/mail/mime.h"

namespace {

std::wstring Trim(std::wstring_view s) {
  size_t a = s.find_first_not_of(L" \t");
  if (a == std::wstring_view::npos) return L"";
  size_t b = s.find_last_not_of(L" \t");
  return std::wstring(s.substr(a, b - a + 1));
}

constexpr const char* kCrLf = "\r\n";
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Bytes of one base64 line (76 characters).
constexpr size_t kLineBytes = 57;
// Bytes read and encoded at a time: whole lines, so the lines run on across reads.
constexpr size_t kReadBytes = kLineBytes * 4096;

// Appends the base64 lines (each ended by CR LF) of whole 57-byte lines and a
// last shorter one.
void AppendBase64Lines(const uint8_t* p, size_t n, std::string& out) {
  // A line of 57 bytes gives 76 characters. Only the last line of a file may be shorter, so a
  // caller that feeds a file in blocks has to pass multiples of 57 until the end; otherwise
  // padding would land in the middle of the data.
  while (n > 0) {
    const size_t line = std::min(n, kLineBytes);
    size_t i = 0;
    for (; i + 3 <= line; i += 3) {
      // Three bytes form a 24-bit number that is cut into four 6-bit indexes, so v >> 18 is at
      // most 63.
      const uint32_t v = (uint32_t{p[i]} << 16) | (uint32_t{p[i + 1]} << 8) | p[i + 2];
      out += kAlphabet[v >> 18];
      out += kAlphabet[(v >> 12) & 63];
      out += kAlphabet[(v >> 6) & 63];
      out += kAlphabet[v & 63];
    }
    // One byte left over gives two characters and "==", two give three characters and "=". The
    // single byte 0x4D becomes "TQ==".
    if (i < line) {
      const uint32_t v = (uint32_t{p[i]} << 16) | (i + 1 < line ? uint32_t{p[i + 1]} << 8 : 0);
      out += kAlphabet[v >> 18];
      out += kAlphabet[(v >> 12) & 63];
      out += i + 1 < line ? kAlphabet[(v >> 6) & 63] : '=';
      out += '=';
    }
    out += kCrLf;
    p += line;
    n -= line;
  }
}

std::string Base64(const std::string& bytes) {
  std::string out;
  AppendBase64Lines(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
  // Removes just the final CR LF. Input of more than 57 bytes would keep line breaks inside, so
  // this serves short texts such as the words of EncodedWords.
  out.resize(out.size() - (bytes.empty() ? 0 : 2));  // one line, no line end
  return out;
}

// Every line of the body ends with CR LF, whatever the edit box used.
std::string CrLfLines(const std::string& s) {
  std::string out;
  out.reserve(s.size() + s.size() / 32);
  for (size_t i = 0; i < s.size(); ++i) {
    // A CR LF pair counts as one line end, a lone CR or LF as one each: "a\r\nb\nc" gets two
    // breaks.
    if (s[i] == '\r' || s[i] == '\n') {
      out += kCrLf;
      if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool PrintableAscii(std::wstring_view s) {
  for (wchar_t c : s)
    if (c < 0x20 || c > 0x7E) return false;
  // Plain text containing "=?" could be taken for an encoded word by a mail reader, so it counts
  // as not printable and gets encoded.
  return s.find(L"=?") == std::wstring_view::npos;
}

// Control characters (a pasted line break) would end the header line.
std::wstring NoControls(std::wstring_view s) {
  // Each control character is replaced by one blank, so the length stays the same.
  std::wstring out(s);
  for (wchar_t& c : out)
    if (c < 0x20 || c == 0x7F) c = L' ';
  return out;
}

// A quoted-string value: quotes and backslashes escaped.
std::string Quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

// Where the mail's pieces go: through out into a file, or into whole when BuildEML has no path.
// The two flags tell a failed write from a failed attachment read, because BuildEML reports them
// differently.
struct cMIME::Sink {
  bool to_file = false;
  // Not owned; it points to the writer held in BuildEML, which outlives the sink's use.
  file_ops::ReplacingWriter* out = nullptr;
  std::string whole;
  bool writes_ok = true;
  bool reads_ok = true;
  void Put(std::string_view s) {
    if (!to_file) {
      whole.append(s);
    } else if (writes_ok && !out->Write(s.data(), s.size())) {
      writes_ok = false;
    }
  }
};

// Trimmed once here, so the boundary parameter in the head and the delimiter lines carry the same
// text.
void cMIME::SetBoundary(std::wstring_view v) { boundary_ = Trim(v); }
void cMIME::SetFromAddress(std::wstring_view v) { from_address_ = Trim(v); }
void cMIME::SetFromDisplayName(std::wstring_view v) { from_display_name_ = Trim(v); }
void cMIME::SetToAddress(std::wstring_view v) { to_address_ = Trim(v); }
void cMIME::SetToDisplayName(std::wstring_view v) { to_display_name_ = Trim(v); }

std::string cMIME::MailDate(int64_t seconds) {
  // The names in a mail date are always English, so they come from tables and not from the locale.
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int64_t days = seconds / 86400, rest = seconds % 86400;
  // Division rounds toward zero, so a time before 1970 leaves a negative rest. For -1 the day
  // becomes -1 and the rest 86399, which is 23:59:59 on 31 December 1969.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  int year = 0, month = 0, day = 0;
  oledate::CivilFromDays(days, year, month, day);
  // The remainder lies between -6 and 6, and adding 11 (4 for Thursday plus 7) keeps it positive.
  // Day 0 gives 4, "Thu"; day -1 gives 3, "Wed".
  const int64_t weekday = ((days % 7) + 11) % 7;  // 1970-01-01 was a Thursday
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s, %d %s %04d %02d:%02d:%02d +0000", kDays[weekday],
                static_cast<int>(day), kMonths[month - 1], static_cast<int>(year),
                static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                static_cast<int>(rest % 60));
  return buffer;
}

std::string cMIME::EncodedWords(std::wstring_view text, std::string_view charset) {
  const std::wstring clean = NoControls(text);
  if (PrintableAscii(clean)) return text::ToAnsi(clean);
  // The spelling must be exactly "utf-8"; with another charset name the bytes come from ToAnsi.
  const bool utf8 = charset == "utf-8";
  // For gb2312 this head has 11 characters. With the closing "?=" that leaves 62 of the 75 for
  // base64, so 15 groups or 45 bytes, and a full word is 73 characters long. As 45 is below 57,
  // Base64 returns it on one line.
  const std::string head = "=?" + std::string(charset) + "?B?";
  // Base64 of at most this many bytes keeps a word within 75 characters;
  // characters are never split between words.
  const size_t room = (75 - head.size() - 2) / 4 * 3;
  std::string out, word;
  // Ends the current word and starts a folded line before each word but the first. Readers drop
  // the white space between adjacent encoded words, so the text joins up without gaps.
  auto flush = [&] {
    if (word.empty()) return;
    if (!out.empty()) out += "\r\n ";
    out += head + Base64(word) + "?=";
    word.clear();
  };
  for (size_t i = 0; i < clean.size(); ++i) {
    size_t n = 1;
    // A high surrogate is converted together with the unit after it, as half a pair is no
    // character by itself.
    if (clean[i] >= 0xD800 && clean[i] <= 0xDBFF && i + 1 < clean.size()) n = 2;
    const std::wstring_view ch(clean.data() + i, n);
    const std::string bytes = utf8 ? text::ToUtf8(ch) : text::ToAnsi(ch);
    // Checked before appending, so a character that does not fit moves whole into the next word.
    if (word.size() + bytes.size() > room) flush();
    word += bytes;
    i += n - 1;
  }
  flush();
  return out;
}

std::string cMIME::ExtendedParameter(std::wstring_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "utf-8''";
  // The bytes must be unsigned: as signed values, those from 0x80 up would give negative indexes
  // into kHex. "é.txt" becomes "utf-8''%C3%A9.txt".
  for (unsigned char c : text::ToUtf8(NoControls(text))) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' ||
        c == '-' || c == '_' || c == '!' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

void cMIME::WriteAttachment(Sink& sink, std::wstring_view file) const {
  os::ReadOnlyFile in(file);
  // A file that is missing or cannot be opened is left out and leaves just a blank line; the rest
  // of the mail is still built. A read that fails later ends the whole mail instead.
  if (!os::FileExists(file) || !in.IsOpen()) {
    sink.Put(kCrLf);
    return;
  }
  const std::wstring name = cFileFuncs().GetFileName(file);
  // Non-ASCII names: the RFC 2231 form for readers that know it, encoded
  // words in the plain parameters for those that do not.
  const std::string plain = Quoted(EncodedWords(name, "utf-8"));
  // A delimiter must start a line, so whatever was put before it has to end with CR LF, as the
  // message body and the end of each attachment do.
  std::string head = "--" + text::ToAnsi(boundary_) + kCrLf;
  head += std::string("Content-Type: application/octet-stream;") + kCrLf;
  head += "\tname=" + plain + kCrLf;
  head += std::string("Content-Transfer-Encoding: base64") + kCrLf;
  head += std::string("Content-Disposition: attachment;") + kCrLf;
  if (!PrintableAscii(name)) head += "\tfilename*=" + ExtendedParameter(name) + ";" + kCrLf;
  head += "\tfilename=" + plain + kCrLf + kCrLf;
  sink.Put(head);

  // Smaller than kReadBytes only when the whole file fits, so each read but the last is a multiple
  // of 57 bytes. An empty file gives an empty block and skips the loop.
  std::vector<uint8_t> block(static_cast<size_t>(std::min<uint64_t>(kReadBytes, in.Size())));
  std::string encoded;
  // Room for one encoded block: a full one of 233472 bytes takes 311296 characters and 8192 for
  // line ends. The extra 8 cover a short last line.
  encoded.reserve(block.size() / 3 * 4 + block.size() / kLineBytes * 2 + 8);
  for (uint64_t offset = 0; offset < in.Size() && sink.writes_ok;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(block.size(), in.Size() - offset));
    if (in.ReadAt(offset, block.data(), want) != want) {
      // The specific error is set here, and the flag keeps BuildEML from replacing it with "cannot
      // write".
      sink.reads_ok = false;
      errors::SetError(errors::kPathAccess, L"cannot read " + std::wstring(file));
      return;
    }
    encoded.clear();
    AppendBase64Lines(block.data(), want, encoded);
    sink.Put(encoded);
    offset += want;
  }
  sink.Put(std::string(kCrLf) + kCrLf);
}

bool cMIME::BuildPieces(Sink& sink) {
  const std::string b = text::ToAnsi(boundary_);
  std::string head;
  head += std::string("From:") + kCrLf;
  head += "To: \"" + text::ToAnsi(to_address_) + "\"" + kCrLf;
  head += "Subject: " + EncodedWords(subject_, "gb2312") + kCrLf;
  head += "Date: " + MailDate(static_cast<int64_t>(std::time(nullptr))) + kCrLf;
  head += std::string("MIME-Version: 1.0") + kCrLf;
  head += std::string("Content-Type: multipart/mixed;") + kCrLf;
  head += "\tboundary=\"" + b + "\"" + kCrLf;
  head += std::string("X-Priority: 3") + kCrLf;
  head += std::string("X-Unsent: 1") + kCrLf;
  // The blank line ends the mail's head; what follows up to the first delimiter is a note that
  // readers of multipart mail do not show.
  head += std::string(kCrLf) + kCrLf;
  head += std::string("This is a multi-part message in MIME format.") + kCrLf;
  head += std::string(kCrLf) + kCrLf;
  head += "--" + b + kCrLf;
  head += std::string("Content-Type: text/plain;") + kCrLf;
  head += std::string("\tcharset=\"gb2312\"") + kCrLf;
  head += std::string("Content-Transfer-Encoding: 8bit") + kCrLf;
  head += kCrLf;
  // Declared as 8bit, so the message goes in unencoded and only its line ends are changed.
  head += CrLfLines(text::ToAnsi(message_));
  for (int k = 0; k < 5; ++k) head += kCrLf;
  sink.Put(head);

  // Every part is base64, whatever EncodeType asks: the report reader expects it.
  size_t start = 0;
  // Splits at "|" and skips blank items. "a.txt|b.txt|" gives two files and an empty third item;
  // start then passes the end and the loop stops.
  while (start <= attachments_.size() && sink.writes_ok && sink.reads_ok) {
    size_t bar = attachments_.find(L'|', start);
    if (bar == std::wstring::npos) bar = attachments_.size();
    std::wstring item = attachments_.substr(start, bar - start);
    start = bar + 1;
    if (Trim(item).empty()) continue;
    WriteAttachment(sink, item);
  }
  // The delimiter with "--" after it closes the multipart.
  sink.Put(std::string(kCrLf) + kCrLf + "--" + b + "--" + kCrLf + kCrLf + kCrLf);
  return sink.writes_ok && sink.reads_ok;
}

// Returns the mail text when path is blank, "x" once a file has been written, and an empty string
// on failure. Exceptions are logged and do not reach the caller.
std::wstring cMIME::BuildEML(std::wstring_view path) {
  try {
    Sink sink;
    sink.to_file = !Trim(path).empty();
    // Built only when there is a file to write, and declared outside the if so that sink.out stays
    // valid until Commit.
    std::optional<file_ops::ReplacingWriter> out;
    if (sink.to_file) {
      out.emplace(path);
      sink.out = &*out;
      if (!out->Open()) sink.writes_ok = false;
    }
    // The order matters: Commit runs only after every piece has been read and written, so a failed
    // build does not replace an older file.
    if (!sink.writes_ok || !BuildPieces(sink) || (sink.to_file && !out->Commit())) {
      // After a failed read WriteAttachment has already set the error.
      if (sink.reads_ok)
        errors::SetError(errors::kPathAccess, L"cannot write " + std::wstring(path));
      basCoreEngine::WriteErrorLog(L"(MIME.Build)");
      return L"";
    }
    return sink.to_file ? L"x" : text::FromAnsi(sink.whole);
  } catch (...) {
    basCoreEngine::LogCaught(L"(MIME.Build)");
    return L"";
  }
}

// Relies on BuildEML answering with a non-empty string on success.
bool cMIME::BuildAndSaveEML(std::wstring_view path) { return !BuildEML(path).empty(); }

// A file that cannot be read gives an empty string.
std::wstring cMIME::EnHexFileEx(std::wstring_view path) {
  auto bytes = os::ReadFile(path);
  return bytes ? EnHexEx2(*bytes) : L"";
}
