#include "scanner/pe/pe_resource_module.h"

#include <set>

#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"

namespace {
constexpr uint64_t kDirectoryHeader = 16;
constexpr uint64_t kEntrySize = 8;
constexpr uint32_t kHighBit = 0x80000000u;
// Far more resources than any real program holds.
constexpr uint64_t kMaxTreeEntries = 200000;
// Names are copied out of the file each time a directory is listed: a longer
// name, and the names past this many characters in all, are left out with
// what lies below them (one hostile name shared by every entry would
// otherwise be copied thousands of times).
constexpr uint32_t kMaxNameChars = 1024;
constexpr uint64_t kMaxTreeNameChars = 1000000;
}  // namespace

bool cPortablePEResourceModule::Load(const std::wstring& path) {
  Free();
  auto bytes = os::ReadFile(path);
  return bytes && LoadBytes(std::move(*bytes));
}

bool cPortablePEResourceModule::LoadBytes(std::vector<uint8_t> bytes) {
  Free();
  not_image_ = false;
  map_.SetLoaderRounding(true);
  if (!map_.MapBytes(std::move(bytes))) {
    not_image_ = true;
    return false;
  }
  loaded_ = true;
  uint32_t size = 0;
  auto root = map_.DirectoryEntryToData(kPEDirectoryResource, size);
  root_ = root.value_or(0);
  // A resource directory the headers name but no section holds (a section
  // table that claims bytes past the end of the file) is unreadable, not absent.
  whole_ = true;
  if (root ? !CheckTree() : map_.DirectoryDeclared(kPEDirectoryResource)) {
    errors::SetError(errors::kBadFormat, L"resource tree");
    basCoreEngine::WriteErrorLog(L"(Res.Tree)");
    Free();
    return false;
  }
  if (!whole_) {
    // The bad subtrees are left out; every other resource is still read.
    errors::SetError(errors::kBadFormat, L"resource tree partly unreadable");
    basCoreEngine::WriteErrorLog(L"(Res.Tree)");
  }
  return true;
}

void cPortablePEResourceModule::Free() {
  map_.Unmap();
  loaded_ = false;
  whole_ = false;
  root_ = 0;
  cut_.clear();
  directories_.clear();
}

std::vector<cPortablePEResourceModule::Entry> cPortablePEResourceModule::ReadDirectory(
    uint64_t dir) const {
  std::vector<Entry> out;
  ByteView v = map_.View();
  auto named = v.U16(dir + 12), ids = v.U16(dir + 14);
  if (!named || !ids) return out;
  uint32_t count = static_cast<uint32_t>(*named) + *ids;
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t at = dir + kDirectoryHeader + kEntrySize * i;
    auto name = v.U32(at), target = v.U32(at + 4);
    if (!name || !target) break;  // entries past the end of the file do not exist
    if (cut_.count(at)) continue;
    Entry e;
    e.at = at;
    if (*name & kHighBit) {
      uint64_t s = root_ + (*name & ~kHighBit);
      auto len = v.U16(s);
      auto chars = len ? v.Need(s + 2, 2ull * *len) : nullptr;
      if (!chars) continue;
      e.id.is_number = false;
      for (uint16_t k = 0; k < *len; ++k)
        e.id.name.push_back(static_cast<wchar_t>(chars[2 * k] | (chars[2 * k + 1] << 8)));
    } else {
      e.id.number = static_cast<uint16_t>(*name);
    }
    e.is_directory = (*target & kHighBit) != 0;
    e.target = root_ + (*target & ~kHighBit);
    out.push_back(std::move(e));
  }
  return out;
}

void cPortablePEResourceModule::Cut(const Entry& e) {
  cut_.insert(e.at);
  whole_ = false;
}

bool cPortablePEResourceModule::CheckTree() {
  ByteView v = map_.View();
  std::set<uint64_t> seen;
  uint64_t entries = 0, name_chars = 0;
  // A directory is read when it was not met before (a tree that points back
  // into itself is no tree), its entry table lies inside the file and its
  // entries still fit under the cap; an entry whose name lies outside the
  // file or over the name caps is left out on its own.
  auto readable = [&](uint64_t dir) {
    if (!seen.insert(dir).second) return false;
    auto named = v.U16(dir + 12), ids = v.U16(dir + 14);
    if (!named || !ids) return false;
    const uint32_t count = static_cast<uint32_t>(*named) + *ids;
    if (entries + count > kMaxTreeEntries) return false;
    if (!v.Fits(dir, kDirectoryHeader + kEntrySize * count)) return false;
    entries += count;
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t at = dir + kDirectoryHeader + kEntrySize * i;
      const uint32_t name = *v.U32(at);
      if (!(name & kHighBit)) continue;
      const uint64_t s = root_ + (name & ~kHighBit);
      auto len = v.U16(s);
      if (!len || !v.Fits(s + 2, 2ull * *len) || *len > kMaxNameChars ||
          name_chars + *len > kMaxTreeNameChars) {
        cut_.insert(at);
        whole_ = false;
      } else {
        name_chars += *len;
      }
    }
    return true;
  };
  // Three levels: types, names, languages; a data entry is 16 bytes. A bad
  // directory cuts only the entry that leads to it.
  if (!readable(root_)) return false;
  for (const Entry& t : ReadDirectory(root_)) {
    if (!t.is_directory) continue;
    if (!readable(t.target)) {
      Cut(t);
      continue;
    }
    for (const Entry& n : ReadDirectory(t.target)) {
      if (!n.is_directory) {
        if (!v.Fits(n.target, 16)) Cut(n);
        continue;
      }
      if (!readable(n.target)) {
        Cut(n);
        continue;
      }
      for (const Entry& l : ReadDirectory(n.target))
        if (l.is_directory || !v.Fits(l.target, 16)) Cut(l);
    }
  }
  return true;
}

void cPortablePEResourceModule::EnumTypes(const std::function<bool(const PEResourceId&)>& on_type) {
  if (!loaded_ || root_ == 0) return;
  for (const Entry& t : ReadDirectory(root_))
    if (!on_type(t.id)) return;
}

std::wstring cPortablePEResourceModule::IdKey(const PEResourceId& id) {
  // Names are found without regard to case, as the platform finds them.
  return id.is_number ? L"#" + std::to_wstring(id.number) : L"$" + text::Lower(id.name);
}

const cPortablePEResourceModule::Directory& cPortablePEResourceModule::CachedDirectory(
    uint64_t dir) const {
  auto at = directories_.find(dir);
  if (at != directories_.end()) return at->second;
  Directory d;
  d.entries = ReadDirectory(dir);
  for (size_t i = 0; i < d.entries.size(); ++i) d.by_id[IdKey(d.entries[i].id)].push_back(i);
  return directories_.emplace(dir, std::move(d)).first->second;
}

std::optional<cPortablePEResourceModule::Entry> cPortablePEResourceModule::Find(
    uint64_t dir, const PEResourceId& id) const {
  const Directory& d = CachedDirectory(dir);
  auto at = d.by_id.find(IdKey(id));
  if (at == d.by_id.end()) return std::nullopt;
  return d.entries[at->second.front()];
}

std::vector<cPortablePEResourceModule::Entry> cPortablePEResourceModule::FindAll(
    uint64_t dir, const PEResourceId& id) const {
  const Directory& d = CachedDirectory(dir);
  std::vector<Entry> out;
  auto at = d.by_id.find(IdKey(id));
  if (at == d.by_id.end()) return out;
  for (size_t k : at->second) out.push_back(d.entries[k]);
  return out;
}

void cPortablePEResourceModule::EnumNames(const PEResourceId& type,
                                          const std::function<bool(const PEResourceId&)>& on_name) {
  if (!loaded_ || root_ == 0) return;
  // A type listed twice has the names of both directories.
  for (const Entry& t : FindAll(root_, type)) {
    if (!t.is_directory) continue;
    for (const Entry& n : CachedDirectory(t.target).entries)
      if (!on_name(n.id)) return;
  }
}

std::vector<uint8_t> cPortablePEResourceModule::DataAt(uint64_t data) const {
  ByteView v = map_.View();
  auto rva = v.U32(data), size = v.U32(data + 4);
  if (!rva || !size) errors::Raise(errors::kSubscript, L"resource data entry");
  if (*size == 0) return {};
  auto off = map_.RvaToOffset(*rva);
  const uint8_t* p = off ? v.Need(*off, *size) : nullptr;
  if (!p) errors::Raise(errors::kSubscript, L"resource data past the end of the file");
  return std::vector<uint8_t>(p, p + *size);
}

std::optional<std::vector<std::vector<uint8_t>>> cPortablePEResourceModule::ReadEach(
    const PEResourceId& type, const std::wstring& name_lookup, size_t& unread) {
  unread = 0;
  if (!loaded_ || root_ == 0) return std::nullopt;
  PEResourceId name;
  if (name_lookup.size() > 1 && name_lookup[0] == L'#') {
    uint32_t n = 0;
    for (size_t i = 1; i < name_lookup.size() && n <= 0xFFFF; ++i) {
      if (name_lookup[i] < L'0' || name_lookup[i] > L'9') break;
      n = n * 10 + (name_lookup[i] - L'0');
    }
    name.number = static_cast<uint16_t>(n);
  } else {
    name.is_number = false;
    name.name = name_lookup;
  }
  // The data entries: under each listing of the type and of the name, each
  // language (a name may also point at its data directly).
  std::vector<uint64_t> data;
  for (const Entry& t : FindAll(root_, type)) {
    if (!t.is_directory) continue;
    for (const Entry& n : FindAll(t.target, name)) {
      if (!n.is_directory) {
        data.push_back(n.target);
        continue;
      }
      for (const Entry& l : ReadDirectory(n.target)) {
        if (l.is_directory) {
          ++unread;
          continue;
        }
        data.push_back(l.target);
      }
    }
  }
  if (data.empty()) {
    if (unread == 0) return std::nullopt;
    errors::Raise(errors::kSubscript, L"resource data entry");
  }
  std::vector<std::vector<uint8_t>> out;
  std::optional<errors::KorvantaError> first_fault;
  for (uint64_t d : data) {
    try {
      out.push_back(DataAt(d));
    } catch (const errors::KorvantaError& ex) {
      ++unread;
      if (!first_fault) first_fault = ex;
    }
  }
  if (out.empty() && first_fault) throw *first_fault;
  return out;
}

std::vector<PEResourceEntry> cPortablePEResourceModule::AllEntries() const {
  std::vector<PEResourceEntry> out;
  if (!loaded_ || root_ == 0) return out;
  ByteView v = map_.View();
  for (const Entry& t : ReadDirectory(root_)) {
    if (!t.is_directory) continue;
    for (const Entry& n : ReadDirectory(t.target)) {
      if (!n.is_directory) continue;
      for (const Entry& l : ReadDirectory(n.target)) {
        if (l.is_directory) continue;
        PEResourceEntry e;
        e.type = t.id;
        e.name = n.id;
        e.language = l.id.number;
        e.data_rva = v.U32(l.target).value_or(0);
        e.size = v.U32(l.target + 4).value_or(0);
        out.push_back(std::move(e));
      }
    }
  }
  return out;
}

std::unique_ptr<cPEResourceModule> NewPlatformResourceModule() {
  return std::make_unique<cPortablePEResourceModule>();
}
