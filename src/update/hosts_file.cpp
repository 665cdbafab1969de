#include "update/hosts_file.h"

#include <algorithm>
#include <set>

#include "foundation/error_log.h"
#include "foundation/file_ops.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"

namespace {

// ASCII letters lowered, double-byte characters of code page 936 left whole
// (their second byte may be a letter).
std::string Fold(std::string_view bytes) {
  std::string out(bytes);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c >= 0x81 && c <= 0xFE) {
      ++i;
    } else if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

std::string Join(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) {
    if (!out.empty()) out += ' ';
    out += n;
  }
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

cHosts::cHosts() : cHosts(SystemHostsPath()) {}

cHosts::cHosts(std::wstring path) : path_(std::move(path)) { Load(); }

std::wstring cHosts::SystemHostsPath() {
  const SystemPathGlobals& p = SystemPaths();
  if (p.IsWin9x) return p.WindowsFolderNoSlash + L"\\hosts";
  std::wstring system = p.SystemFolder;
  if (!system.empty() && system.back() == L'\\') system.pop_back();
  return system + L"\\drivers\\etc\\hosts";
}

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

void cHosts::Parse(Line& line, std::string_view text) {
  size_t hash = text.find('#');
  if (hash != std::string_view::npos) {
    line.comment = std::string(text.substr(hash + 1));
    line.has_comment = true;
    text = text.substr(0, hash);
  }
  // Tabs as blanks and every run of blanks as one.
  std::string flat;
  flat.reserve(text.size());
  for (char c : text) {
    if (c == '\t') c = ' ';
    if (c == ' ' && !flat.empty() && flat.back() == ' ') continue;
    flat += c;
  }
  size_t blank = flat.find(' ');
  if (blank == std::string::npos) return;
  std::string_view address = Trim(std::string_view(flat).substr(0, blank));
  std::string_view names = Trim(std::string_view(flat).substr(blank + 1));
  if (!IsAddress(address) || names.empty()) return;
  line.entry = true;
  line.address = std::string(address);
  for (size_t from = 0; from <= names.size();) {
    size_t to = names.find(' ', from);
    if (to == std::string_view::npos) to = names.size();
    line.names.emplace_back(names.substr(from, to - from));
    line.folded.push_back(Fold(line.names.back()));
    from = to + 1;
  }
}

void cHosts::Load() {
  try {
    auto bytes = os::ReadFile(path_);
    if (!bytes) return;
    std::string_view all(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    size_t count = 0;
    for (char c : all) count += c == '\n';
    lines_.reserve(count + 1);
    for (size_t from = 0; from < all.size();) {
      size_t lf = all.find('\n', from);
      size_t next = lf == std::string_view::npos ? all.size() : lf + 1;
      Line line;
      line.raw = std::string(all.substr(from, next - from));
      std::string_view text = all.substr(from, next - from);
      if (lf != std::string_view::npos) {
        text.remove_suffix(1);
        line.end = "\n";
        if (!text.empty() && text.back() == '\r') {
          text.remove_suffix(1);
          line.end = "\r\n";
        }
      }
      Parse(line, text);
      lines_.push_back(std::move(line));
      from = next;
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(Hosts.Load)");
  }
}

bool cHosts::Carries(const Line& line, const std::string& folded_host, const std::string& whole) {
  if (!line.entry) return false;
  for (const std::string& n : line.folded)
    if (n == folded_host) return true;
  return line.names.size() > 1 && Fold(Join(line.names)) == whole;
}

std::optional<size_t> cHosts::Find(std::wstring_view host) const {
  const std::string folded = Fold(text::ToAnsi(host));
  for (size_t i = 0; i < lines_.size(); ++i)
    if (Carries(lines_[i], folded, folded)) return i;
  return std::nullopt;
}

bool cHosts::Exists(std::wstring_view host) const { return Find(host).has_value(); }

std::wstring cHosts::ipaddress(std::wstring_view host) const {
  auto i = Find(host);
  return i ? text::FromAnsi(lines_[*i].address) : std::wstring();
}

std::wstring cHosts::Comment(std::wstring_view host) const {
  auto i = Find(host);
  return i ? text::FromAnsi(lines_[*i].comment) : std::wstring();
}

std::vector<cHost> cHosts::NewEnum() const {
  std::vector<cHost> out;
  std::set<std::string> seen;
  for (const Line& line : lines_) {
    if (!line.entry) continue;
    std::string whole = Join(line.names);
    if (!seen.insert(Fold(whole)).second) continue;
    out.push_back({text::FromAnsi(whole), text::FromAnsi(line.address), text::FromAnsi(line.comment)});
  }
  return out;
}

int32_t cHosts::Count() const { return static_cast<int32_t>(NewEnum().size()); }

std::string cHosts::NewLineEnd() const {
  for (const Line& line : lines_)
    if (!line.end.empty()) return line.end;
  return "\r\n";
}

bool cHosts::Add(std::wstring_view host, std::wstring_view address, std::wstring_view comment) {
  std::string addr = text::ToAnsi(address);
  if (Exists(host) || !IsAddress(addr)) return false;
  std::string name = text::ToAnsi(host);
  if (name.empty() || name.find_first_of("\r\n#") != std::string::npos) return false;
  Line line;
  line.entry = line.changed = true;
  line.address = addr;
  line.names = {name};
  line.folded = {Fold(name)};
  line.comment = text::ToAnsi(comment);
  line.has_comment = !comment.empty();
  // The new line ends the file without a line end of its own; the line
  // before it gets one.
  for (auto last = lines_.rbegin(); last != lines_.rend(); ++last) {
    if (last->changed && last->names.empty()) continue;  // removed, not written
    if (last->end.empty()) {
      last->end = NewLineEnd();
      last->raw += last->end;
    }
    break;
  }
  lines_.push_back(std::move(line));
  return true;
}

bool cHosts::Remove(std::wstring_view host) {
  const std::string folded = Fold(text::ToAnsi(host));
  bool removed = false;
  for (Line& line : lines_) {
    if (!Carries(line, folded, folded)) continue;
    removed = true;
    // Found by its whole text: every name goes.
    if (line.names.size() > 1 && Fold(Join(line.names)) == folded) {
      line.names.clear();
      line.folded.clear();
    }
    for (size_t i = line.names.size(); i-- > 0;) {
      if (line.folded[i] == folded) {
        line.names.erase(line.names.begin() + i);
        line.folded.erase(line.folded.begin() + i);
      }
    }
    line.changed = true;
    // A line left without names is no entry and is not written.
    if (line.names.empty()) line.entry = false;
  }
  return removed;
}

bool cHosts::SetIpaddress(std::wstring_view host, std::wstring_view address) {
  auto i = Find(host);
  if (!i) return Add(host, address, L"") && Update();
  Line& line = lines_[*i];
  std::string addr = text::ToAnsi(address);
  if (line.address == addr) return true;
  if (!IsAddress(addr)) return false;
  const std::string folded = Fold(text::ToAnsi(host));
  if (line.names.size() > 1 && std::find(line.folded.begin(), line.folded.end(), folded) !=
                                   line.folded.end()) {
    // One name of several moves to a line of its own.
    std::wstring comment = text::FromAnsi(line.comment);
    Remove(host);
    if (!Add(host, address, comment)) return false;
  } else {
    line.address = addr;
    line.changed = true;
  }
  return Update();
}

std::string cHosts::FileBytes() const {
  std::string out;
  for (const Line& line : lines_) {
    if (!line.changed) {
      out += line.raw;
      continue;
    }
    if (line.names.empty()) continue;  // every name removed
    out += line.address;
    out += ' ';
    out += Join(line.names);
    if (line.has_comment && !line.comment.empty()) {
      out += " #";
      out += line.comment;
    }
    out += line.end;
  }
  return out;
}

bool cHosts::Update() {
  try {
    const std::string bytes = FileBytes();
    const auto attributes = file_ops::GetAttributes(path_);
    file_ops::ReplacingWriter writer(path_);
    bool written = writer.Open() && writer.Write(bytes.data(), bytes.size()) && writer.Commit();
    // The replaced file keeps the old one's attributes (a read-only hosts
    // file stays read-only); a failed replace gives them back to the old one.
    if (attributes && *attributes != 0) file_ops::SetAttributes(path_, *attributes);
    if (!written) {
      errors::SetError(errors::kPermissionDenied, L"无法写入 hosts 文件");
      basCoreEngine::WriteErrorLog(L"(Hosts.Update)");
    }
    return written;
  } catch (...) {
    basCoreEngine::LogCaught(L"(Hosts.Update)");
    return false;
  }
}
