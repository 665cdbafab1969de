#include "foundation/ini_profile.h"

#include <algorithm>
#include <vector>

#include "foundation/os.h"
#include "foundation/text_codec.h"

namespace ini_profile {
namespace {

// ---- code page 936 characters ----

bool IsLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Length in bytes of the character at i (a lead byte with a following byte is two).
size_t CharLen(std::string_view s, size_t i) {
  return IsLead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

// Length of the blank at i (0 when none): ASCII white space and the end-of-file
// mark 0x1A (the ideographic space is no blank here).
size_t SpaceLen(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x1A ? 1 : 0;
}

std::string_view TrimLeft(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    size_t n = SpaceLen(s, i);
    if (n == 0) break;
    i += n;
  }
  return s.substr(i);
}

std::string_view TrimRight(std::string_view s) {
  // Walk forward so that a trail byte is never read as a character of its own.
  size_t end = 0, i = 0;
  while (i < s.size()) {
    size_t n = SpaceLen(s, i);
    if (n == 0) {
      i += CharLen(s, i);
      end = i;
    } else {
      i += n;
    }
  }
  return s.substr(0, end);
}

std::string_view Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

// Position of the first (or last) ASCII character c outside double-byte characters.
size_t FindChar(std::string_view s, char c, bool last) {
  size_t found = std::string_view::npos;
  for (size_t i = 0; i < s.size(); i += CharLen(s, i)) {
    if (s[i] == c) {
      found = i;
      if (!last) break;
    }
  }
  return found;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin())) return true;
  return text::EqualsNoCase(text::FromAnsi(a), text::FromAnsi(b));
}

// The first n bytes of s, one less when n would cut a double-byte character.
std::string_view CutBytes(std::string_view s, size_t n) {
  if (n >= s.size()) return s;
  size_t i = 0;
  while (i < n) {
    size_t len = CharLen(s, i);
    if (i + len > n) break;
    i += len;
  }
  return s.substr(0, i);
}

// ---- the parsed file ----

struct Line {
  std::string raw;  // the line without its end
  std::string eol;  // "\r\n", "\n", "\r" or "" (last line)
  // kIgnored: a key line without a name right after another key without a name;
  // the platform drops it when it loads the file.
  enum Kind { kBlank, kSection, kKey, kIgnored } kind = kBlank;
  std::string name;  // section or key name, trimmed
  bool has_value = false;
  std::string value;  // leading and trailing blanks removed
};

void Classify(Line& line) {
  std::string_view s = TrimLeft(line.raw);
  if (s.empty()) return;
  if (s[0] == '[') {
    size_t close = FindChar(s, ']', true);
    if (close != std::string_view::npos) {
      line.kind = Line::kSection;
      line.name = std::string(Trim(s.substr(1, close - 1)));
      return;
    }
  }
  s = TrimRight(s);
  line.kind = Line::kKey;
  size_t eq = FindChar(s, '=', false);
  if (eq == std::string_view::npos) {
    line.name = std::string(s);
    return;
  }
  line.name = std::string(TrimRight(s.substr(0, eq)));
  line.has_value = true;
  line.value = std::string(TrimLeft(s.substr(eq + 1)));
}

struct Section {
  size_t header;      // index of the header line; npos for the lines before the first header
  size_t first, end;  // lines of the section: [first, end)
  std::string name;
};

struct Profile {
  std::vector<Line> lines;
  std::vector<Section> sections;  // sections[0] is the unnamed part before the first header

  void Index() {
    bool previous_unnamed = false;  // the last key of the current section had no name
    bool any_key = false;
    for (auto& l : lines) {
      if (l.kind == Line::kSection) {
        any_key = false;
      } else if (l.kind == Line::kKey || l.kind == Line::kIgnored) {
        l.kind = any_key && previous_unnamed && l.name.empty() ? Line::kIgnored : Line::kKey;
        if (l.kind == Line::kKey) {
          previous_unnamed = l.name.empty();
          any_key = true;
        }
      }
    }
    sections.clear();
    sections.push_back({std::string::npos, 0, lines.size(), {}});
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].kind != Line::kSection) continue;
      sections.back().end = i;
      sections.push_back({i, i + 1, lines.size(), lines[i].name});
    }
  }

  const Section* FindSection(std::string_view name, size_t from = 0) const {
    for (size_t i = from; i < sections.size(); ++i)
      if (SameName(sections[i].name, name)) return &sections[i];
    return nullptr;
  }

  const Line* FindKey(const Section& s, std::string_view key, size_t* index = nullptr) const {
    for (size_t i = s.first; i < s.end; ++i) {
      if (lines[i].kind == Line::kKey && SameName(lines[i].name, key)) {
        if (index) *index = i;
        return &lines[i];
      }
    }
    return nullptr;
  }

  std::string Bytes() const {
    std::string out;
    for (const auto& l : lines)
      if (l.kind != Line::kIgnored) out += l.raw + l.eol;
    return out;
  }
};

// unreadable (when given) tells a file that exists but could not be read.
Profile Load(std::wstring_view file, bool* unreadable = nullptr) {
  Profile p;
  auto bytes = os::ReadFile(file);
  if (!bytes && unreadable) *unreadable = os::FileExists(file);
  if (bytes) {
    std::string_view all(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    size_t i = 0;
    while (i < all.size()) {
      size_t end = all.find_first_of("\r\n", i);
      Line line;
      if (end == std::string_view::npos) {
        line.raw = std::string(all.substr(i));
        i = all.size();
      } else {
        line.raw = std::string(all.substr(i, end - i));
        size_t eol = (all[end] == '\r' && end + 1 < all.size() && all[end + 1] == '\n') ? 2 : 1;
        line.eol = std::string(all.substr(end, eol));
        i = end + eol;
      }
      Classify(line);
      p.lines.push_back(std::move(line));
    }
  }
  p.Index();
  return p;
}

// The platform drops trailing blanks of a default, keeping at least its first character.
std::string_view CleanDefault(Text def) {
  if (!def) return {};
  std::string_view d = *def;
  size_t n = d.size();
  while (n > 1 && d[n - 1] == ' ') --n;
  return d.substr(0, n);
}

// A value (or default) into the buffer: one pair of matching quotes is dropped when
// the whole closing quote fits, at most size - 1 bytes are copied.
uint32_t CopyEntry(std::string_view value, std::string& buffer) {
  size_t size = buffer.size();
  if (size == 0) return 0;
  bool quoted = false;
  if (value.size() > 1 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
    quoted = true;
    value.remove_prefix(1);
  }
  std::string out(CutBytes(value, size - 1));
  if (quoted && size >= value.size() && !out.empty()) out.pop_back();
  std::copy(out.begin(), out.end(), buffer.begin());
  buffer[out.size()] = '\0';
  return static_cast<uint32_t>(out.size());
}

// The key names of a section, each followed by NUL, cut as the platform cuts a
// list that does not fit (last name shortened, two NULs, count = size - 2).
uint32_t CopyKeyList(const Profile& p, const Section& s, std::string& buffer) {
  size_t len = buffer.size(), oldlen = len, pos = 0;
  for (size_t i = s.first; i < s.end; ++i) {
    const Line& l = p.lines[i];
    if (l.kind != Line::kKey || !l.has_value) continue;  // lines without "=" are not keys
    if (!l.name.empty() && l.name[0] == ';') continue;   // comments
    if (len <= 2) break;
    std::string_view name = CutBytes(l.name, len - 2);
    std::copy(name.begin(), name.end(), buffer.begin() + static_cast<long>(pos));
    buffer[pos + name.size()] = '\0';
    len -= name.size() + 1;
    pos += name.size() + 1;
    if (len < 2) break;
  }
  buffer[pos] = '\0';
  if (len <= 1 && pos > 0) {
    buffer[pos - 1] = '\0';
    return static_cast<uint32_t>(oldlen - 2);
  }
  return static_cast<uint32_t>(oldlen - len);
}

// The files read while a ReadBatch of this thread lives, parsed once.
struct Held {
  int depth = 0;
  std::vector<std::pair<std::wstring, Profile>> files;
};

Held& ThreadHeld() {
  thread_local Held held;
  return held;
}

// The file's parsed copy a batch holds (read now when it has none); nullptr
// outside a batch.
const Profile* HeldProfile(std::wstring_view file) {
  Held& held = ThreadHeld();
  if (held.depth == 0) return nullptr;
  for (const auto& [name, profile] : held.files)
    if (name == file) return &profile;
  held.files.emplace_back(std::wstring(file), Load(file));
  return &held.files.back().second;
}

bool Save(std::wstring_view file, const Profile& p) {
  // A batch's copy goes with any write: the next read takes the file as saved.
  Held& held = ThreadHeld();
  held.files.erase(std::remove_if(held.files.begin(), held.files.end(),
                                  [&](const auto& f) { return f.first == file; }),
                   held.files.end());
  std::string bytes = p.Bytes();
  return os::WriteFileReplacing(file, bytes.data(), bytes.size());
}

Line MakeLine(std::string raw) {
  Line l;
  l.raw = std::move(raw);
  l.eol = "\r\n";
  Classify(l);
  return l;
}

// Inserts a line after the last non-blank line of the section.
void InsertInto(Profile& p, const Section& s, Line line) {
  size_t at = s.header == std::string::npos ? 0 : s.header + 1;
  for (size_t i = s.first; i < s.end; ++i)
    if (p.lines[i].kind != Line::kBlank) at = i + 1;
  if (at > 0 && p.lines[at - 1].eol.empty()) p.lines[at - 1].eol = "\r\n";
  p.lines.insert(p.lines.begin() + static_cast<long>(at), std::move(line));
}

}  // namespace

uint32_t GetString(std::wstring_view file, std::string_view section, Text key, Text def,
                   std::string& buffer) {
  if (buffer.empty()) return 0;
  std::string_view d = CleanDefault(def);
  Profile loaded;
  const Profile* held = HeldProfile(file);
  if (!held) loaded = Load(file);
  const Profile& p = held ? *held : loaded;
  if (!key) {
    // The list looks for the section name exactly as given (without regard to case).
    const Section* s = nullptr;
    for (const auto& sec : p.sections)
      if (SameName(sec.name, section)) {
        s = &sec;
        break;
      }
    uint32_t n = 0;
    if (s) {
      n = CopyKeyList(p, *s, buffer);
    } else {
      buffer[0] = '\0';
    }
    if (buffer[0] == '\0') n = CopyEntry(d, buffer);
    return n;
  }
  const Section* s = p.FindSection(Trim(section));
  const Line* l = s ? p.FindKey(*s, Trim(*key)) : nullptr;
  return CopyEntry(l && l->has_value ? std::string_view(l->value) : d, buffer);
}

bool WriteString(std::wstring_view file, std::string_view section, Text key, Text value) {
  try {
    bool unreadable = false;
    Profile p = Load(file, &unreadable);  // as it is on disk, never a batch's older copy
    // A file that could not be read (held, barred) is never written anew
    // from nothing: its other keys would be lost.
    if (unreadable) return false;
    std::string_view sec_name = Trim(section);
    if (!key) {
      // Remove the first section of that name with all its lines.
      const Section* s = p.FindSection(sec_name);
      if (!s) return true;
      size_t from = s->header == std::string::npos ? s->first : s->header;
      p.lines.erase(p.lines.begin() + static_cast<long>(from),
                    p.lines.begin() + static_cast<long>(s->end));
      return Save(file, p);
    }
    std::string_view key_name = Trim(*key);
    if (!value) {
      // The key goes from the first section of that name that holds it.
      for (size_t i = 0; i < p.sections.size(); ++i) {
        if (!SameName(p.sections[i].name, sec_name)) continue;
        size_t index = 0;
        if (p.FindKey(p.sections[i], key_name, &index)) {
          p.lines.erase(p.lines.begin() + static_cast<long>(index));
          return Save(file, p);
        }
      }
      return true;
    }
    std::string_view v = TrimLeft(*value);
    const Section* s = p.FindSection(sec_name);
    if (!s) {
      if (!p.lines.empty() && p.lines.back().eol.empty()) p.lines.back().eol = "\r\n";
      p.lines.push_back(MakeLine("[" + std::string(sec_name) + "]"));
      p.lines.push_back(MakeLine(std::string(key_name) + "=" + std::string(v)));
      return Save(file, p);
    }
    size_t index = 0;
    if (const Line* l = p.FindKey(*s, key_name, &index)) {
      if (l->has_value && l->value == v) return true;  // already so
      std::string eol = p.lines[index].eol.empty() ? "" : p.lines[index].eol;
      p.lines[index] = MakeLine(l->name + "=" + std::string(v));
      p.lines[index].eol = eol;
      return Save(file, p);
    }
    InsertInto(p, *s, MakeLine(std::string(key_name) + "=" + std::string(v)));
    return Save(file, p);
  } catch (...) {
    return false;
  }
}

ReadBatch::ReadBatch() { ++ThreadHeld().depth; }

ReadBatch::~ReadBatch() {
  Held& held = ThreadHeld();
  if (--held.depth == 0) held.files.clear();
}

}  // namespace ini_profile
