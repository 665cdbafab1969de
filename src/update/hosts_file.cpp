/*
 * Loads a hosts file whole into data_ and splits it into lines that are offsets into that buffer,
 * then looks up, adds and removes hosts on this model. A line that changes gets a record in edits_
 * that overrides its offsets, while data_ stays as read, so untouched lines are written back byte
 * for byte. Add and Remove change only the model and need a later Update to reach the disk;
 * SetIpaddress calls Update itself. Text is kept and compared as code page bytes and converted to
 * wide strings only at the public methods.
 */
#include "update/hosts_file.h"

#include <algorithm>
#include <functional>
#include <set>

#include "foundation/error_log.h"
#include "foundation/file_ops.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"

namespace {

// Larger files are not taken (offsets are 32-bit; no real hosts file comes near).
constexpr uint64_t kLargestFile = 1u << 30;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// ASCII letters lowered, double-byte characters of code page 936 left whole
// (their second byte may be a letter).
std::string Fold(std::string_view bytes) {
  std::string out(bytes);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c >= 0x81 && c <= 0xFE) {
      // Skips the second byte: in the pair 0x81 0x41 the 0x41 would otherwise be taken for "A" and
      // lowered, which makes another character of it.
      ++i;
    } else if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

// Equal to an already folded text, ignoring ASCII case as Fold does.
bool EqualsFolded(std::string_view bytes, std::string_view folded) {
  // Folding never changes the length, so texts of different sizes cannot match.
  if (bytes.size() != folded.size()) return false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x81 && c <= 0xFE && i + 1 < bytes.size()) {
      if (bytes[i] != folded[i] || bytes[i + 1] != folded[i + 1]) return false;
      ++i;
      continue;
    }
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    if (static_cast<char>(c) != folded[i]) return false;
  }
  return true;
}

template <typename Names>
std::string Join(const Names& names) {
  std::string out;
  for (const auto& n : names) {
    if (!out.empty()) out += ' ';
    out += n;
  }
  return out;
}

}  // namespace

cHosts::cHosts() : cHosts(SystemHostsPath()) {}

cHosts::cHosts(std::wstring path) : path_(std::move(path)) { Load(); }

std::wstring cHosts::SystemHostsPath() {
  const SystemPathGlobals& p = SystemPaths();
  if (p.IsWin9x) return p.WindowsFolderNoSlash + L"\\hosts";
  std::wstring system = p.SystemFolder;
  // The backslash goes so that the appended path does not start with a doubled one.
  if (!system.empty() && system.back() == L'\\') system.pop_back();
  return system + L"\\drivers\\etc\\hosts";
}

// Accepts only digits and exactly three dots, with at least one digit. "::1" is therefore refused,
// its line is no entry, lookups pass over it and Update still writes it back.
bool cHosts::IsAddress(std::string_view address) {
  int dots = 0;
  bool digit = false;
  for (char c : address) {
    if (c == '.') {
      ++dots;
    } else if (c >= '0' && c <= '9') {
      digit = true;
    } else {
      return false;
    }
  }
  return dots == 3 && digit;
}

// The comment is what follows the first "#"; before it, the address ends at
// the first blank or tab (a line starting with one has none) and the names
// follow, blanks and tabs around them not counted.
void cHosts::Parse(std::string_view data, Line& line) {
  std::string_view text = data.substr(line.begin, line.length);
  size_t hash = text.find('#');
  if (hash != std::string_view::npos) {
    line.has_comment = true;
    line.comment_begin = line.begin + static_cast<uint32_t>(hash + 1);
    line.comment_length = static_cast<uint32_t>(text.size() - hash - 1);
    text = text.substr(0, hash);
  }
  size_t blank = 0;
  while (blank < text.size() && !IsBlank(text[blank])) ++blank;
  // Leaves entry unset for blank lines, pure comments and anything without a valid address. Such
  // lines stay in lines_ so that they are written back in their place.
  if (blank == text.size() || !IsAddress(text.substr(0, blank))) return;
  size_t first = blank, last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  if (first == last) return;
  line.entry = true;
  line.address_begin = line.begin;
  line.address_length = static_cast<uint32_t>(blank);
  line.names_begin = line.begin + static_cast<uint32_t>(first);
  line.names_length = static_cast<uint32_t>(last - first);
  std::string_view names = text.substr(first, last - first);
  line.one_name = names.find_first_of(" \t") == std::string_view::npos;
  // The hash is taken only for a single name, where Carries can turn down most lines by comparing
  // one number.
  if (line.one_name) line.name_hash = FoldedHash(names);
}

// FNV-1a over the bytes as Fold gives them.
uint32_t cHosts::FoldedHash(std::string_view bytes) {
  // Must treat bytes exactly as Fold does: Parse hashes the raw name while Find and Remove hash
  // the folded host, and both have to give the same number. Otherwise a host that is in the file
  // would not be found.
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x81 && c <= 0xFE && i + 1 < bytes.size()) {
      h = (h ^ c) * 16777619u;
      c = static_cast<unsigned char>(bytes[++i]);
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<unsigned char>(c - 'A' + 'a');
    }
    h = (h ^ c) * 16777619u;
  }
  return h;
}

void cHosts::Load() {
  try {
    auto size = os::FileSize(path_);
    if (!size) {
      // No size means either no file, which leaves an empty model that Update may write, or
      // something at that path that could not be measured, which makes Update refuse.
      readable_ = !os::FileExists(path_) && !os::FolderExists(path_);
      return;  // no file yet: an empty model
    }
    if (*size > kLargestFile) errors::Raise(errors::kOutOfMemory, L"hosts 文件过大");
    data_.resize(*size);
    os::ReadOnlyFile file;
    size_t got = 0;
    if (file.Open(path_)) {
      // A read may return less than asked for, so it goes on from where it stopped. Zero bytes end
      // the loop, and the size check below then rejects the short content.
      for (size_t n; got < data_.size(); got += n)
        if ((n = file.ReadAt(got, data_.data() + got, data_.size() - got)) == 0) break;
    }
    if (!file.IsOpen() || got != data_.size())
      errors::Raise(errors::kDeviceIO, L"无法读取 hosts 文件");
    // One more than the line feeds, for a last line that has none; this is an upper bound.
    lines_.reserve(static_cast<size_t>(std::count(data_.begin(), data_.end(), '\n')) + 1);
    for (size_t from = 0; from < data_.size();) {
      size_t lf = data_.find('\n', from);
      size_t next = lf == std::string::npos ? data_.size() : lf + 1;
      Line line;
      line.begin = static_cast<uint32_t>(from);
      size_t length = next - from;
      if (lf != std::string::npos) {
        // For "ab\r\n" at 0, lf is 3 and length 4, so the end takes 2 and the text keeps 2. The
        // length check comes first because a line of a lone "\n" has no byte of its own before the
        // line feed.
        line.end_length = (length >= 2 && data_[lf - 1] == '\r') ? 2 : 1;
        length -= line.end_length;
      }
      line.length = static_cast<uint32_t>(length);
      Parse(data_, line);
      lines_.push_back(line);
      from = next;
    }
  } catch (...) {
    // Keeps Update from replacing a file whose content this model does not hold.
    readable_ = false;
    basCoreEngine::LogCaught(L"(Hosts.Load)");
  }
}

// The views point into data_ or into the line's edit, so use them before that edit changes. Once a
// line has an edit, its offsets for names, address, comment and end no longer count.
std::vector<std::string_view> cHosts::Names(const Line& line) const {
  std::vector<std::string_view> out;
  if (line.edit >= 0) {
    for (const std::string& n : edits_[static_cast<size_t>(line.edit)].names) out.push_back(n);
    return out;
  }
  std::string_view names = View(line.names_begin, line.names_length);
  for (size_t i = 0; i < names.size();) {
    size_t j = i;
    while (j < names.size() && !IsBlank(names[j])) ++j;
    out.push_back(names.substr(i, j - i));
    while (j < names.size() && IsBlank(names[j])) ++j;
    i = j;
  }
  return out;
}

std::string_view cHosts::Address(const Line& line) const {
  if (line.edit >= 0) return edits_[static_cast<size_t>(line.edit)].address;
  return View(line.address_begin, line.address_length);
}

std::string_view cHosts::CommentOf(const Line& line) const {
  if (line.edit >= 0) return edits_[static_cast<size_t>(line.edit)].comment;
  return View(line.comment_begin, line.comment_length);
}

std::string_view cHosts::End(const Line& line) const {
  if (line.edit >= 0) return edits_[static_cast<size_t>(line.edit)].end;
  return View(line.begin + line.length, line.end_length);
}

// A removed entry stays in lines_ with an edit that has no names; lookups, NewEnum and Emit pass
// over it.
bool cHosts::Live(const Line& line) const {
  return line.entry && (line.edit < 0 || !edits_[static_cast<size_t>(line.edit)].names.empty());
}

cHosts::Edit& cHosts::EditOf(Line& line) {
  if (line.edit < 0) {
    Edit e;
    // Everything is copied before line.edit is set, because Address, Names, CommentOf and End read
    // from the edit as soon as the index is there.
    e.address = std::string(Address(line));
    for (std::string_view n : Names(line)) e.names.emplace_back(n);
    e.comment = std::string(CommentOf(line));
    e.end = std::string(End(line));
    line.edit = static_cast<int32_t>(edits_.size());
    edits_.push_back(std::move(e));
  }
  return edits_[static_cast<size_t>(line.edit)];
}

// Without copying: one name of the line, or (several names) the whole text
// with one blank between them.
bool cHosts::Carries(const Line& line, std::string_view folded_host, uint32_t host_hash) const {
  if (!line.entry) return false;
  // The common case, an unchanged line with one name: the hash rules out most lines, and the text
  // comparison settles equal hashes.
  if (line.edit < 0 && line.one_name)
    return line.name_hash == host_hash &&
           EqualsFolded(View(line.names_begin, line.names_length), folded_host);
  if (!Live(line)) return false;
  if (line.edit >= 0) {
    const auto& names = edits_[static_cast<size_t>(line.edit)].names;
    for (const std::string& n : names)
      if (EqualsFolded(n, folded_host)) return true;
    return names.size() > 1 && EqualsFolded(Join(names), folded_host);
  }
  std::string_view names = View(line.names_begin, line.names_length);
  bool several = false;
  for (size_t i = 0; i < names.size();) {
    size_t j = i;
    while (j < names.size() && !IsBlank(names[j])) ++j;
    if (EqualsFolded(names.substr(i, j - i), folded_host)) return true;
    while (j < names.size() && IsBlank(names[j])) ++j;
    // Set when another name follows the blanks just skipped, so the joined text is worth trying.
    several |= j < names.size();
    i = j;
  }
  // NewEnum lists a line with several names under its joined text, and this lets that text be
  // found again: "a b" matches a line holding "a", a tab and "b". Without a blank in the host, no
  // joined text can match, and the copy is spared.
  return several && folded_host.find(' ') != std::string_view::npos &&
         EqualsFolded(Join(Names(line)), folded_host);
}

// The first matching line in file order wins. The host is converted, folded and hashed once for
// the whole search.
std::optional<size_t> cHosts::Find(std::wstring_view host) const {
  const std::string folded = Fold(text::ToAnsi(host));
  const uint32_t hash = FoldedHash(folded);
  for (size_t i = 0; i < lines_.size(); ++i)
    if (Carries(lines_[i], folded, hash)) return i;
  return std::nullopt;
}

bool cHosts::Exists(std::wstring_view host) const { return Find(host).has_value(); }

std::wstring cHosts::ipaddress(std::wstring_view host) const {
  auto i = Find(host);
  return i ? text::FromAnsi(Address(lines_[*i])) : std::wstring();
}

std::wstring cHosts::Comment(std::wstring_view host) const {
  auto i = Find(host);
  return i ? text::FromAnsi(CommentOf(lines_[*i])) : std::wstring();
}

std::vector<cHost> cHosts::NewEnum() const {
  std::vector<cHost> out;
  std::set<std::string> seen;
  for (const Line& line : lines_) {
    if (!Live(line)) continue;
    std::string whole = Join(Names(line));
    // Repeats of the same names, ignoring case, are left out and the first stays, the one Find
    // would give. The whole joined text is compared, so "a" and "a b" are two items.
    if (!seen.insert(Fold(whole)).second) continue;
    out.push_back({text::FromAnsi(whole), text::FromAnsi(Address(line)),
                   text::FromAnsi(CommentOf(line))});
  }
  return out;
}

int32_t cHosts::Count() const { return static_cast<int32_t>(NewEnum().size()); }

// Takes the first line end found in the model, so added lines follow the file's own style; CR LF
// when there is none.
std::string cHosts::NewLineEnd() const {
  for (const Line& line : lines_)
    if (!End(line).empty()) return std::string(End(line));
  return "\r\n";
}

bool cHosts::Add(std::wstring_view host, std::wstring_view address, std::wstring_view comment) {
  std::string addr = text::ToAnsi(address);
  if (Exists(host) || !IsAddress(addr)) return false;
  std::string name = text::ToAnsi(host);
  // A line break or "#" in the name would split the written line or turn its rest into a comment.
  if (name.empty() || name.find_first_of("\r\n#") != std::string::npos) return false;
  // The new line ends the file without a line end of its own; the last
  // written line before it gets one.
  for (auto last = lines_.rbegin(); last != lines_.rend(); ++last) {
    if (last->entry && !Live(*last)) continue;  // removed, not written
    // The last line may be a comment or blank. It gets an edit all the same, and Emit then writes
    // its old text followed by the new end.
    if (End(*last).empty()) EditOf(*last).end = NewLineEnd();
    break;
  }
  Line line;
  line.entry = true;
  line.has_comment = !comment.empty();
  // The new line has no bytes in data_, so all its text lives in the edit that is pushed next, at
  // this index.
  line.edit = static_cast<int32_t>(edits_.size());
  edits_.push_back({addr, {name}, text::ToAnsi(comment), ""});
  lines_.push_back(line);
  return true;
}

bool cHosts::Remove(std::wstring_view host) {
  const std::string folded = Fold(text::ToAnsi(host));
  const uint32_t hash = FoldedHash(folded);
  bool removed = false;
  for (Line& line : lines_) {
    if (!Carries(line, folded, hash)) continue;
    removed = true;
    Edit& e = EditOf(line);
    // Found by its whole text: every name goes.
    if (e.names.size() > 1 && EqualsFolded(Join(e.names), folded)) e.names.clear();
    std::erase_if(e.names, [&](const std::string& n) { return EqualsFolded(n, folded); });
  }
  return removed;
}

bool cHosts::SetIpaddress(std::wstring_view host, std::wstring_view address) {
  auto i = Find(host);
  if (!i) return Add(host, address, L"") && Update();
  std::string addr = text::ToAnsi(address);
  // Already the wanted address: nothing is written, not even other changes still waiting for
  // Update.
  if (Address(lines_[*i]) == addr) return true;
  if (!IsAddress(addr)) return false;
  const std::string folded = Fold(text::ToAnsi(host));
  Edit& e = EditOf(lines_[*i]);
  const bool one_of_several =
      e.names.size() > 1 && std::any_of(e.names.begin(), e.names.end(), [&](const std::string& n) {
        return EqualsFolded(n, folded);
      });
  if (one_of_several) {
    // That name moves to a line of its own.
    std::wstring comment = text::FromAnsi(e.comment);
    // Must come before Add, which refuses a host that still exists on some line. The comment was
    // copied first because both calls may add edits, after which e should not be used.
    Remove(host);
    if (!Add(host, address, comment)) return false;
  } else {
    e.address = addr;
  }
  return Update();
}

void cHosts::Emit(const std::function<void(std::string_view)>& sink) const {
  // Runs of unchanged lines go out as one piece of the file as read.
  size_t run_begin = 0, run_end = 0;
  auto flush = [&] {
    if (run_end > run_begin) sink(std::string_view(data_).substr(run_begin, run_end - run_begin));
    run_begin = run_end = 0;
  };
  std::string piece;
  for (const Line& line : lines_) {
    if (line.edit < 0) {
      // Starts a new run when none is open or when this line does not follow straight on the last
      // one. With three lines and the middle one changed, the sink gets the first, the edited
      // text, then the third.
      if (run_end != line.begin || run_end == 0) {
        flush();
        run_begin = line.begin;
      }
      run_end = line.begin + line.length + line.end_length;
      continue;
    }
    // The waiting run comes before this line in the file, so it has to go out first. This also
    // closes the run at a removed line.
    flush();
    const Edit& e = edits_[static_cast<size_t>(line.edit)];
    if (line.entry && e.names.empty()) continue;  // every name removed
    piece.clear();
    if (!line.entry) {
      piece += View(line.begin, line.length);  // only its line end changed
    } else {
      // An edited entry is rebuilt with single blanks, so its original spacing is not kept: a tab
      // after the address becomes one blank, and the comment follows " #".
      piece += e.address;
      piece += ' ';
      piece += Join(e.names);
      if (!e.comment.empty()) {
        piece += " #";
        piece += e.comment;
      }
    }
    piece += e.end;
    sink(piece);
  }
  // Sends the run that reaches the end of the file.
  flush();
}

std::string cHosts::FileBytes() const {
  std::string out;
  out.reserve(data_.size() + 64 * edits_.size());
  Emit([&](std::string_view piece) { out += piece; });
  return out;
}

bool cHosts::Update() {
  try {
    if (!readable_) errors::Raise(errors::kDeviceIO, L"hosts 文件未能读取，不能改写");
    // Read before the replacement, while the old file is still in place.
    const auto attributes = file_ops::GetAttributes(path_);
    file_ops::ReplacingWriter writer(path_);
    bool written = writer.Open();
    if (written) {
      // Written piece by piece: no second copy of a large file in memory.
      Emit([&](std::string_view piece) { written = written && writer.Write(piece.data(), piece.size()); });
      written = written && writer.Commit();
    }
    // The replaced file keeps the old one's attributes (a read-only hosts
    // file stays read-only); a failed replace gives them back to the old one.
    if (attributes && *attributes != 0) file_ops::SetAttributes(path_, *attributes);
    // Raised only after the attributes are set back, so a failure does not skip that step. The
    // handler below logs it and returns false.
    if (!written) errors::Raise(errors::kPermissionDenied, L"无法写入 hosts 文件");
    return true;
  } catch (...) {
    basCoreEngine::LogCaught(L"(Hosts.Update)");
    return false;
  }
}
