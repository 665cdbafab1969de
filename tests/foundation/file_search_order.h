// Records the events of a search and checks the order the walk promises:
// within a folder every file and folder entry of that folder first, then its
// subfolders one after the other, each walked completely before the next.
#pragma once
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "foundation/file_search.h"

namespace search_order {

struct Raised {
  std::wstring kind;  // "file", "folder", "empty", "skipped", "finished"
  std::wstring path;
};

class Recorder {
 public:
  explicit Recorder(cSearchCore& s)
      : file_(s.FileFound.Subscribe([this](const std::wstring& p, int32_t n, int32_t f, bool&) {
          Add(L"file", p, L" " + std::to_wstring(n) + L" " + std::to_wstring(f));
        })),
        folder_(s.FolderFound.Subscribe([this](const std::wstring& p, int32_t f, bool&) {
          Add(L"folder", p, L" " + std::to_wstring(f));
        })),
        empty_(
            s.EmptyFolderFound.Subscribe([this](const std::wstring& p) { Add(L"empty", p, L""); })),
        skipped_(s.FolderSkipped.Subscribe([this](const std::wstring& p, const std::wstring& why) {
          Add(L"skipped", p, L" (" + why + L")");
        })),
        finished_(s.SearchFinished.Subscribe([this] { Add(L"finished", L"", L""); })) {}

  std::vector<std::wstring> log;  // "kind path numbers" lines
  std::vector<Raised> events;

 private:
  void Add(const std::wstring& kind, const std::wstring& path, const std::wstring& numbers) {
    events.push_back({kind, path});
    log.push_back(path.empty() ? kind : kind + L" " + path + numbers);
  }
  Event<const std::wstring&, int32_t, int32_t, bool&>::Connection file_;
  Event<const std::wstring&, int32_t, bool&>::Connection folder_;
  Event<const std::wstring&>::Connection empty_;
  Event<const std::wstring&, const std::wstring&>::Connection skipped_;
  Event<>::Connection finished_;
};

inline std::wstring StripSlashes(std::wstring s) {
  while (!s.empty() && s.back() == L'\\') s.pop_back();
  return s;
}

inline std::wstring ParentOf(const std::wstring& path) {
  size_t at = path.find_last_of(L'\\');
  return at == std::wstring::npos ? std::wstring() : StripSlashes(path.substr(0, at));
}

class OrderCheck {
 public:
  OrderCheck(const std::vector<Raised>& e, std::set<std::wstring> not_walked)
      : e_(e), not_walked_(std::move(not_walked)) {}

  // Consumes the events of one folder's walk; false with a message on the first misplaced event.
  bool Folder(const std::wstring& key) {
    // A folder that cannot be listed says so where its entries would be.
    if (pos_ < e_.size() && e_[pos_].kind == L"skipped" && e_[pos_].path == key) {
      ++pos_;
      return true;
    }
    std::vector<std::wstring> subs;
    while (pos_ < e_.size() && (e_[pos_].kind == L"file" || e_[pos_].kind == L"folder") &&
           ParentOf(e_[pos_].path) == key) {
      const std::wstring name = e_[pos_].path.substr(e_[pos_].path.find_last_of(L'\\') + 1);
      if (e_[pos_].kind == L"folder" && name != L"." && name != L".." && !not_walked_.count(name))
        subs.push_back(name);
      ++pos_;
    }
    for (const auto& sub : subs) {
      const std::wstring sub_key = key + L"\\" + sub;
      if (!Folder(sub_key)) return false;
      if (pos_ < e_.size() && e_[pos_].kind == L"empty" && e_[pos_].path == sub_key) ++pos_;
    }
    return true;
  }
  bool AtFinish() const { return pos_ + 1 == e_.size() && e_[pos_].kind == L"finished"; }
  size_t pos() const { return pos_; }

 private:
  const std::vector<Raised>& e_;
  std::set<std::wstring> not_walked_;
  size_t pos_ = 0;
};

inline ::testing::AssertionResult WalkOrderHolds(const std::vector<Raised>& events,
                                                 const std::wstring& root,
                                                 std::set<std::wstring> not_walked = {}) {
  OrderCheck c(events, std::move(not_walked));
  c.Folder(StripSlashes(root));
  if (c.AtFinish()) return ::testing::AssertionSuccess();
  auto r = ::testing::AssertionFailure() << "out of order at event " << c.pos() << ":";
  for (size_t i = 0; i < events.size(); ++i)
    r << "\n"
      << (i == c.pos() ? "> " : "  ") << std::string(events[i].kind.begin(), events[i].kind.end())
      << " " << ::testing::PrintToString(events[i].path);
  return r;
}

}  // namespace search_order
