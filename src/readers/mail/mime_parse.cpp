// The parsing side of cMIME: a line-oriented walk over the message head and the
// parts of its multipart body. A part that is itself a multipart (mixed inside
// mixed, related inside mixed) is walked in turn, a few levels deep; a message
// attached to a message is one part holding that message. A mailbox file
// ("From " envelope lines) is read message by message.
#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "readers/archive/entry_name.h"
#include "readers/mail/mime.h"

namespace {

struct Line {
  size_t begin, end;  // end excludes the line break
};

// Lines end at LF, a CR before it belonging to the line break: files that mix
// CR LF and bare LF lines (an attachment pasted from elsewhere) split as every
// mail reader splits them. A lone CR stays inside its line.
std::vector<Line> SplitLines(const std::string& raw) {
  std::vector<Line> lines;
  if (raw.empty()) return lines;
  size_t start = 0;
  for (;;) {
    size_t at = raw.find('\n', start);
    if (at == std::string::npos) {
      lines.push_back({start, raw.size()});
      break;
    }
    lines.push_back({start, at > start && raw[at - 1] == '\r' ? at - 1 : at});
    start = at + 1;
  }
  return lines;
}

// A header line as mail readers take it: a name of printable characters
// ended by a colon, or a continuation that starts with a blank. Any other
// line under a part's delimiter starts the part's body, blank line or not.
bool IsHeaderLine(std::string_view line) {
  if (line.empty()) return false;
  if (line[0] == ' ' || line[0] == '\t') return true;
  for (char c : line) {
    if (c == ':') return true;
    if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E) return false;
  }
  return false;
}

// A delimiter line may carry transport padding: blanks after the boundary.
std::string_view WithoutPadding(std::string_view line) {
  size_t end = line.find_last_not_of(" \t");
  return end == std::string_view::npos ? std::string_view() : line.substr(0, end + 1);
}

// A folded header grows by at most this much; past it the header ends, so
// a body that goes on as one endless header costs one pass, not a pass per line.
constexpr size_t kMaxHeaderBytes = 64 * 1024;

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = LowerAscii(c);
  return out;
}

size_t FindNoCase(std::string_view hay, std::string_view needle, size_t start = 0) {
  if (needle.empty() || hay.size() < needle.size()) return std::string_view::npos;
  for (size_t i = start; i + needle.size() <= hay.size(); ++i) {
    size_t k = 0;
    while (k < needle.size() && LowerAscii(hay[i + k]) == LowerAscii(needle[k])) ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

std::string TrimAscii(std::string_view s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string_view::npos) return "";
  size_t b = s.find_last_not_of(" \t");
  return std::string(s.substr(a, b - a + 1));
}

void SplitKeyValue(std::string_view line, std::string& key, std::string& value) {
  size_t at = line.find(':');
  if (at == std::string_view::npos) {
    key.clear();
    value = std::string(line);
  } else {
    key = std::string(line.substr(0, at));
    value = std::string(line.substr(at + 1));
  }
}

// name=value from start on; a quoted value runs to its closing quote, a bare one
// to the end of the header. Leaves out alone when the parameter is absent.
bool ExtractParameter(std::string_view header, std::string_view name, size_t start,
                      std::string& out) {
  std::string probe = std::string(name) + "=";
  size_t at = FindNoCase(header, probe, start);
  if (at == std::string_view::npos) return false;
  size_t v = at + probe.size();
  if (v < header.size() && (header[v] == '"' || header[v] == '\'')) {
    size_t close = header.find(header[v], v + 1);
    out = std::string(header.substr(
        v + 1, close == std::string_view::npos ? std::string_view::npos : close - v - 1));
  } else {
    out = std::string(header.substr(std::min(v, header.size())));
  }
  return true;
}

std::wstring Decoded(std::wstring text) { return cMIME::DecodeMIMEText(text); }

// The media type alone makes a text part: a parameter that holds "text" (a
// name such as "text.com") does not.
bool IsTextType(std::string_view value) {
  return LowerAscii(TrimAscii(value.substr(0, value.find(';')))).starts_with("text");
}

// Every name mail programs write uuencoding under is 2: such a part is
// known to be left undecoded, never taken for plain text.
int32_t EncodingCode(std::string_view value) {
  const std::string enc = LowerAscii(TrimAscii(value));
  if (enc == "base64") return 1;
  if (enc == "uuencode" || enc == "x-uuencode" || enc == "uue" || enc == "x-uue") return 2;
  return enc == "quoted-printable" ? 3 : 0;
}

// A parameter of a header value that starts after a ";" (so "name" is never
// found inside "filename"); a bare value ends at the next ";".
bool NamedParameter(std::string_view header, std::string_view name, std::string& out) {
  const std::string probe = std::string(name) + "=";
  for (size_t at = FindNoCase(header, probe); at != std::string_view::npos;
       at = FindNoCase(header, probe, at + 1)) {
    size_t b = at;
    while (b > 0 && (header[b - 1] == ' ' || header[b - 1] == '\t')) --b;
    if (b == 0 || header[b - 1] != ';') continue;
    std::string value;
    ExtractParameter(header, name, at, value);
    const size_t v = at + probe.size();
    if (v < header.size() && header[v] != '"' && header[v] != '\'')
      value = TrimAscii(value.substr(0, value.find(';')));
    if (value.empty()) return false;
    out = value;
    return true;
  }
  return false;
}

std::wstring PartName(const std::string& value) {
  return basEntryName::SanitiseEntryName(Decoded(text::FromAnsi(value)));
}

// Uuencoded files, each a part of its own, named by its "begin" line.
std::vector<cAttachment> UUParts(std::vector<mime_codec::UUFile>::iterator first,
                                 std::vector<mime_codec::UUFile>::iterator last) {
  std::vector<cAttachment> parts;
  for (; first != last; ++first) {
    cAttachment part;
    part.SetContentEncoding(2);
    part.SetName(PartName(first->name));
    part.SetContent(std::move(first->bytes));
    parts.push_back(std::move(part));
  }
  return parts;
}

}  // namespace

void cMIME::ParseKeyValue(std::wstring_view line, std::wstring& key, std::wstring& value,
                          std::wstring_view separator) {
  size_t at = separator.empty() ? std::wstring_view::npos : line.find(separator);
  if (at == std::wstring_view::npos) {
    key.clear();
    value = std::wstring(line);
  } else {
    key = std::wstring(line.substr(0, at));
    value = std::wstring(line.substr(at + separator.size()));
  }
}

void cMIME::Reset() {
  subject_.clear();
  boundary_.clear();
  from_address_.clear();
  from_display_name_.clear();
  message_.clear();
  parts_.clear();
  partly_read_ = false;
}

bool cMIME::Parse(std::wstring_view path) {
  Reset();
  try {
    std::string raw;
    // Read first: a mail held in memory (an archive's entry) has no file,
    // and its read is answered from the held bytes.
    if (auto bytes = os::ReadFile(path)) {
      raw.assign(bytes->begin(), bytes->end());
    } else if (os::FileExists(path)) {
      errors::SetError(errors::kFileNotFound, L"cannot read " + std::wstring(path));
      basCoreEngine::WriteErrorLog(L"(MIME.Parse)");
      return false;
    }
    return ParseBytes(raw);
  } catch (...) {
    basCoreEngine::LogCaught(L"(MIME.Parse)");
    return false;
  }
}

bool cMIME::ParseBytes(std::string_view raw) {
  Reset();
  try {
    return ParseMailbox(std::string(raw));
  } catch (...) {
    basCoreEngine::LogCaught(L"(MIME.Parse)");
    return false;
  }
}

std::vector<std::pair<size_t, size_t>> cMIME::MailboxMessages(std::string_view raw) {
  // A mailbox starts with an envelope line ("From sender date"), which is no
  // header; each later "From " line after an empty line starts a message.
  std::vector<std::pair<size_t, size_t>> messages;  // body begin, end
  if (!raw.starts_with("From ")) return messages;
  size_t begin = 0;
  for (;;) {
    size_t body = raw.find('\n', begin);
    body = body == std::string_view::npos ? raw.size() : body + 1;
    size_t next = body;
    size_t found = std::string_view::npos;
    while ((next = raw.find("\nFrom ", next)) != std::string_view::npos) {
      // The line before must be empty.
      if ((next >= 1 && raw[next - 1] == '\n') ||
          (next >= 2 && raw[next - 1] == '\r' && raw[next - 2] == '\n')) {
        found = next + 1;
        break;
      }
      ++next;
    }
    messages.emplace_back(body, found == std::string_view::npos ? raw.size() : found);
    if (found == std::string_view::npos) break;
    begin = found;
  }
  return messages;
}

bool cMIME::ParseMailbox(const std::string& raw) {
  const std::vector<std::pair<size_t, size_t>> messages = MailboxMessages(raw);
  if (messages.empty()) return ParseText(raw, 0);
  std::wstring subject, from, to;
  std::vector<cAttachment> all;
  bool ok = true;
  for (size_t m = 0; m < messages.size(); ++m) {
    boundary_.clear();
    content_type_value_.clear();
    parts_.clear();
    ok = ParseText(raw.substr(messages[m].first, messages[m].second - messages[m].first), 0) && ok;
    if (m == 0) {
      subject = subject_;
      from = from_address_;
      to = to_address_;
    }
    for (auto& p : parts_) all.push_back(std::move(p));
  }
  subject_ = subject;
  from_address_ = from;
  to_address_ = to;
  parts_ = std::move(all);
  return ok;
}

struct cMIME::HeadTexts {
  std::string subject, to, from;
  bool subject_seen = false, to_seen = false, from_seen = false;
};

bool cMIME::ParseText(const std::string& raw, int depth) {
  HeadTexts head;
  const bool ok = ParseLines(raw, depth, head);
  if (head.subject_seen) subject_ = Decoded(text::FromAnsi(head.subject));
  if (head.to_seen) to_address_ = Decoded(text::FromAnsi(head.to));
  if (head.from_seen) from_address_ = Decoded(text::FromAnsi(head.from));
  return ok;
}

// One walk over a message's lines. Header mode reads the message head (and
// every line of a message that names no boundary); body mode reads each part
// of a multipart body: its header lines after a delimiter, then its body up
// to the next delimiter.
struct cMIME::LineWalk {
  LineWalk(cMIME& mime, const std::string& raw, int depth, HeadTexts& head)
      : mime(mime), raw(raw), lines(SplitLines(raw)), n(lines.size()), depth(depth), head(head) {}
  bool Run();

 private:
  enum class Step { kNext, kDone };
  // Where the walk is: the message head, between parts, a part's headers.
  enum State { kHead, kBetween, kPartHeaders };

  std::string_view LineAt(size_t i) const {
    return std::string_view(raw).substr(lines[i].begin, lines[i].end - lines[i].begin);
  }
  // The bytes of the lines first .. last - 1 with the line breaks between them.
  std::string_view Span(size_t first, size_t last) const {
    return std::string_view(raw).substr(lines[first].begin,
                                        lines[last - 1].end - lines[first].begin);
  }
  bool Grow(std::string& value, std::string_view more);
  // Decodes the body lines first .. last - 1 into part (a uuencoded body
  // names the part when nothing else did); the files uuencoded inside a
  // text (text: the part is one) come back as parts of their own.
  std::vector<cAttachment> DecodeBody(cAttachment& part, size_t first, size_t last, bool text);
  bool SinglePart(size_t body);
  void BoundarySearch();
  bool IsDelimiter(std::string_view line) const {
    const std::string_view bare = WithoutPadding(line);
    return bare == delimiter || bare == closing;
  }
  // Header mode.
  Step HeaderLine(size_t i, std::string_view line);
  void HeadDescription(const std::string& key, const std::string& value, std::string_view line);
  void HeadField(const std::string& key, const std::string& value, std::string_view line);
  // Body mode.
  Step BodyLine(size_t& i, std::string_view line);
  void StartPart();
  Step PartBody(size_t& i, std::string_view line);
  void NestedMultipart(size_t first, size_t last);
  void PartHeader(std::string_view line);
  void PartDisposition(cAttachment& part, bool continuation, std::string_view line,
                       std::string value);
  void PartType(cAttachment& part, bool continuation, std::string_view line,
                const std::string& value);

  cMIME& mime;
  const std::string& raw;
  const std::vector<Line> lines;
  const size_t n;
  const int depth;
  HeadTexts& head;

  State state = kHead;
  std::string key_lower;  // the remembered header name
  std::string disposition;
  std::string delimiter, closing;
  std::wstring delimiter_of;  // the boundary the delimiters were made from
  std::string part_type;      // the current part's Content-Type, folded lines joined
  // The boundary is looked for once the Content-Type's folded lines are all in.
  bool type_pending = false;
  // This message's own head, for a message that is one part (no multipart).
  std::string head_type, head_disposition;
  int32_t head_encoding = 0;
  // The current part's name from its Content-Type, and whether its
  // Content-Disposition named the file (that name wins).
  std::string type_name;
  bool disposition_named = false;
};

bool cMIME::ParseLines(const std::string& raw, int depth, HeadTexts& head) {
  return LineWalk(*this, raw, depth, head).Run();
}

bool cMIME::LineWalk::Run() {
  for (size_t i = 0; i < n; ++i) {
    const std::string_view line = LineAt(i);
    if (type_pending && (line.empty() || line.find(':') != std::string_view::npos)) {
      type_pending = false;
      BoundarySearch();
    }
    const bool header_mode = mime.boundary_.empty() || state == kHead;
    if ((header_mode ? HeaderLine(i, line) : BodyLine(i, line)) == Step::kDone) return true;
  }
  return true;
}

// A folded line joins its header while the header stays under the bound;
// past it the header has ended and its later continuations are passed over.
bool cMIME::LineWalk::Grow(std::string& value, std::string_view more) {
  if (value.size() + more.size() > kMaxHeaderBytes) {
    key_lower.clear();
    return false;
  }
  value += more;
  return true;
}

std::vector<cAttachment> cMIME::LineWalk::DecodeBody(cAttachment& part, size_t first,
                                                     size_t last, bool text) {
  std::vector<uint8_t> content;
  std::vector<cAttachment> more;
  const int32_t encoding = part.ContentEncoding();
  if (last <= first) {
    part.SetContent(std::move(content));
    return more;
  }
  const std::string_view body = Span(first, last);
  if (encoding == 2) {
    // The first file is the part's; a body without a "begin" line stays
    // unseen, and the parse says so.
    std::vector<mime_codec::UUFile> files = mime_codec::FindUUFiles(body);
    if (files.empty()) {
      mime.partly_read_ = true;
    } else {
      if (part.Name().empty()) part.SetName(PartName(files.front().name));
      content = std::move(files.front().bytes);
      more = UUParts(files.begin() + 1, files.end());
    }
  } else if (encoding == 1) {
    content = mime_codec::DecodeBase64Body(body);
  } else if (encoding == 3) {
    // Plain and quoted-printable bodies keep their bytes and line ends as
    // written; the line break before the delimiter belongs to the delimiter.
    if (!mime_codec::DecodeQP(body, content)) mime.partly_read_ = true;
  } else {
    content.assign(body.begin(), body.end());
  }
  // Mail readers decode files uuencoded into the text itself.
  if (text && encoding != 2) {
    std::vector<mime_codec::UUFile> files = mime_codec::FindUUFiles(
        std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
    more = UUParts(files.begin(), files.end());
  }
  part.SetContent(std::move(content));
  return more;
}

// A message that is no multipart but carries a file (a type other than
// text, a name, base64) is that one part: its body is the attachment.
bool cMIME::LineWalk::SinglePart(size_t body) {
  std::string name;
  const bool named = (FindNoCase(head_disposition, "attachment") != std::string::npos &&
                      NamedParameter(head_disposition, "filename", name)) ||
                     NamedParameter(head_type, "name", name);
  const bool text_type = head_type.empty() || IsTextType(head_type);
  if (FindNoCase(head_type, "multipart") != std::string::npos) return false;
  size_t last = n;
  if (last > body && lines[last - 1].begin == lines[last - 1].end) --last;
  cAttachment part;
  part.SetContentType(text_type ? 0 : 1);
  part.SetContentEncoding(head_encoding);
  if (named) part.SetName(PartName(name));
  std::vector<cAttachment> more = DecodeBody(part, body, last, text_type);
  const bool carries = !text_type || named || head_encoding == 1 || head_encoding == 2;
  if (carries) mime.parts_.push_back(std::move(part));
  for (auto& p : more) mime.parts_.push_back(std::move(p));
  // A plain text goes on being read as before (a forwarded head in it may
  // still name a boundary); its uuencoded files are parts already.
  return carries;
}

void cMIME::LineWalk::BoundarySearch() {
  size_t p = FindNoCase(mime.content_type_value_, "multipart");
  if (p == std::string::npos) return;
  std::string found;
  if (ExtractParameter(mime.content_type_value_, "boundary", p + 1, found)) {
    mime.boundary_ = text::FromAnsi(found);
  }
}

// --- header mode ---

cMIME::LineWalk::Step cMIME::LineWalk::HeaderLine(size_t i, std::string_view line) {
  if (line.empty()) {
    if (state == kHead && mime.boundary_.empty() && SinglePart(i + 1)) return Step::kDone;
    state = kBetween;
    return Step::kNext;
  }
  std::string key, value;
  SplitKeyValue(line, key, value);
  // Before HeadField: a folded line belongs to the header named last.
  if (state == kHead) HeadDescription(key, value, line);
  HeadField(key, value, line);
  return Step::kNext;
}

// The head's own description of its body.
void cMIME::LineWalk::HeadDescription(const std::string& key, const std::string& value,
                                      std::string_view line) {
  const std::string lower = LowerAscii(key);
  if (lower == "content-type") {
    head_type = value;
  } else if (lower == "content-transfer-encoding") {
    head_encoding = EncodingCode(value);
  } else if (lower == "content-disposition") {
    head_disposition = value;
  } else if (key.empty() && (key_lower == "content-type" || key_lower == "content-disposition")) {
    Grow(key_lower == "content-type" ? head_type : head_disposition, line);
  }
}

// Subject, To, From and the message's Content-Type, folded lines joined.
void cMIME::LineWalk::HeadField(const std::string& key, const std::string& value,
                                std::string_view line) {
  if (!key.empty()) {
    key_lower = LowerAscii(key);
    if (key_lower == "subject") {
      head.subject = value.substr(0, kMaxHeaderBytes);
      head.subject_seen = true;
    } else if (key_lower == "to") {
      head.to = value.substr(0, kMaxHeaderBytes);
      head.to_seen = true;
    } else if (key_lower == "from") {
      head.from = value.substr(0, kMaxHeaderBytes);
      head.from_seen = true;
    } else if (key_lower == "content-type") {
      mime.content_type_value_ = value.substr(0, kMaxHeaderBytes);
      BoundarySearch();
    }
  } else if (key_lower == "subject") {
    Grow(head.subject, line);
  } else if (key_lower == "to") {
    Grow(head.to, line);
  } else if (key_lower == "from") {
    Grow(head.from, line);
  } else if (key_lower == "content-type") {
    // Folded with a tab or with blanks alike: both are folding white space.
    if ((line[0] == '\t' || line[0] == ' ') && Grow(mime.content_type_value_, line))
      type_pending = true;
  }
}

// --- body mode ---

cMIME::LineWalk::Step cMIME::LineWalk::BodyLine(size_t& i, std::string_view line) {
  if (delimiter_of != mime.boundary_) {
    delimiter_of = mime.boundary_;
    delimiter = "--" + text::ToAnsi(mime.boundary_);
    closing = delimiter + "--";
  }
  const std::string_view bare = WithoutPadding(line);
  if (bare == closing) return Step::kDone;
  if (bare == delimiter) {
    // A delimiter right under a part's headers starts the next part all the same.
    StartPart();
    return Step::kNext;
  }
  if (state != kPartHeaders) return Step::kNext;
  // The body starts after the empty line, or at the first line that is
  // no header when the empty line is missing.
  if (line.empty() || !IsHeaderLine(line)) return PartBody(i, line);
  PartHeader(line);
  return Step::kNext;
}

void cMIME::LineWalk::StartPart() {
  state = kPartHeaders;
  mime.parts_.emplace_back();
  part_type.clear();
  type_name.clear();
  disposition_named = false;
}

// The part's body from line i on; i is left on its last line.
cMIME::LineWalk::Step cMIME::LineWalk::PartBody(size_t& i, std::string_view line) {
  const size_t first = line.empty() ? i + 1 : i;
  if (first >= n) return Step::kDone;  // the empty line is the file's last: no body
  // The closing delimiter ends a body too: what follows it is epilogue, not
  // part of the last attachment. Without one the body runs to the end.
  size_t j = first;
  while (j < n && !IsDelimiter(LineAt(j))) ++j;
  size_t last = j;
  if (last == n && last > first && lines[last - 1].begin == lines[last - 1].end) --last;
  // A part that names no type is text, as mail readers take it.
  cAttachment& part = mime.parts_.back();
  std::vector<cAttachment> more =
      DecodeBody(part, first, last, part.ContentType() == 0 || part_type.empty());
  const bool multipart = FindNoCase(part_type, "multipart") != std::string::npos && last > first;
  if (multipart && depth >= kMaxNesting) {
    // Its parts are not walked: the part is scanned as the text it is.
    mime.partly_read_ = true;
  } else if (multipart) {
    NestedMultipart(first, last);
  }
  for (auto& p : more) mime.parts_.push_back(std::move(p));
  part_type.clear();
  state = kBetween;
  i = j - 1;
  return Step::kNext;
}

// A multipart inside this one: its own parts take the place of the part
// that holds them.
void cMIME::LineWalk::NestedMultipart(size_t first, size_t last) {
  std::string inner = "Content-Type:" + part_type + "\r\n\r\n";
  inner.append(Span(first, last));
  cMIME nested;
  nested.ParseText(inner, depth + 1);
  if (nested.partly_read_) mime.partly_read_ = true;
  if (!nested.parts_.empty()) {
    mime.parts_.pop_back();
    for (auto& p : nested.parts_) mime.parts_.push_back(std::move(p));
  }
}

void cMIME::LineWalk::PartHeader(std::string_view line) {
  cAttachment& part = mime.parts_.back();
  std::string key, value;
  SplitKeyValue(line, key, value);
  const bool continuation = key.empty();
  if (!continuation) {
    key_lower = LowerAscii(key);
  } else if (key_lower.empty()) {
    return;
  }
  if (key_lower == "content-transfer-encoding") {
    part.SetContentEncoding(EncodingCode(value));
  } else if (key_lower == "content-disposition") {
    PartDisposition(part, continuation, line, value);
  } else if (key_lower == "content-type") {
    PartType(part, continuation, line, value);
  }
}

void cMIME::LineWalk::PartDisposition(cAttachment& part, bool continuation,
                                      std::string_view line, std::string value) {
  if (continuation) {
    if (!Grow(disposition, line)) return;
  } else {
    disposition = value;
  }
  size_t p = FindNoCase(disposition, "attachment");
  disposition_named = false;
  if (p != std::string::npos) {
    disposition_named = ExtractParameter(disposition, "filename", p + 1, value);
  } else {
    value.clear();
  }
  // Without a file name here, a name in the Content-Type names the file.
  if (!disposition_named && !type_name.empty()) value = type_name;
  if (!value.empty()) part.SetName(PartName(value));
}

void cMIME::LineWalk::PartType(cAttachment& part, bool continuation, std::string_view line,
                               const std::string& value) {
  if (continuation) {
    if (!Grow(part_type, line)) return;
  } else {
    part_type = value;
    part.SetContentType(IsTextType(value) ? 0 : 1);
  }
  std::string name;
  if (NamedParameter(part_type, "name", name)) {
    type_name = name;
    if (!disposition_named) part.SetName(PartName(name));
  }
}
