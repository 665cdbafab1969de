// Helpers of the archive reader tests: fixture paths, a listing of a folder
// tree for comparing our output with what the real tools unpacked, and the
// messages a reader raised.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "foundation/text_codec.h"
#include "readers/archive/archive_reader.h"
#include "readers/archive/disk_io.h"
#include "support/test_support.h"

namespace archive_test {

inline std::wstring Fixture(const std::string& family, const std::string& relative) {
  std::wstring rel = text::FromUtf8(relative);
  for (auto& c : rel)
    if (c == L'/') c = L'\\';
  return testing_support::FixtureDir("readers") + text::FromUtf8(family) + L"\\" + rel;
}

inline std::filesystem::path HostPath(std::wstring p) {
#ifndef _WIN32
  for (auto& c : p)
    if (c == L'\\') c = L'/';
  return std::filesystem::path(text::ToUtf8(p));
#else
  return std::filesystem::path(p);
#endif
}

struct TreeItem {
  bool folder = false;
  std::vector<uint8_t> bytes;
  uint16_t dos_date = 0, dos_time = 0;
  bool operator==(const TreeItem& o) const {
    return folder == o.folder && bytes == o.bytes;
  }
};

// Every file and folder below root, keyed by the relative path ("/" separators).
inline std::map<std::string, TreeItem> ListTree(const std::wstring& root) {
  std::map<std::string, TreeItem> tree;
  auto base = HostPath(root);
  for (auto& e : std::filesystem::recursive_directory_iterator(base)) {
    std::string rel = text::ToUtf8(std::filesystem::relative(e.path(), base).generic_wstring());
    TreeItem item;
    item.folder = e.is_directory();
    std::wstring own = root;
    if (own.back() != L'\\') own += L'\\';
    std::wstring relw = text::FromUtf8(rel);
    for (auto& c : relw)
      if (c == L'/') c = L'\\';
    own += relw;
    if (!item.folder) {
      item.bytes = testing_support::ReadAll(own);
      basZipDiskIO::GetFileDosDateTime(own, item.dos_date, item.dos_time);
    }
    tree[rel] = std::move(item);
  }
  return tree;
}

// Collects every Progress a reader raises.
struct Messages {
  std::vector<std::wstring> entries, texts;
  Event<const std::wstring&, const std::wstring&, const std::wstring&, bool>::Connection c;
  explicit Messages(ArchiveReader& r) {
    c = r.Progress.Subscribe([this](const std::wstring& f, const std::wstring&,
                                    const std::wstring& m, bool) {
      entries.push_back(f);
      texts.push_back(m);
    });
  }
  bool Has(const std::wstring& m) const {
    for (auto& t : texts)
      if (t == m) return true;
    return false;
  }
};

inline std::vector<bool> All(int32_t count) {
  std::vector<bool> s(static_cast<size_t>(count) + 1, true);
  s[0] = false;
  return s;
}

}  // namespace archive_test
