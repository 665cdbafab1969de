#include "foundation/file_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "file_search_order.h"
#include "foundation/text_codec.h"
#include "support/test_support.h"

using file_search::FolderEntry;
using search_order::Recorder;

namespace {

// An in-memory tree: folder path (with trailing "\") -> entries in listing order.
class FakePlatform : public file_search::ISearchPlatform {
 public:
  void File(const std::wstring& folder, const std::wstring& name, uint64_t size = 1,
            os::LocalTime created = {2024, 6, 1, 12, 0, 0, 0}) {
    Ensure(folder);
    FolderEntry e;
    e.name = name;
    e.size = size;
    e.created = created;
    tree_[folder].push_back(e);
  }
  void Folder(const std::wstring& parent, const std::wstring& name, bool reparse = false) {
    Ensure(parent);
    FolderEntry e;
    e.name = name;
    e.is_folder = true;
    e.is_reparse_point = reparse;
    tree_[parent].push_back(e);
    if (!reparse) Ensure(parent + name + L"\\");
  }
  // A folder where a volume is mounted: a reparse point with the volume's name.
  void Mount(const std::wstring& parent, const std::wstring& name, const std::wstring& volume) {
    Ensure(parent);
    FolderEntry e;
    e.name = name;
    e.is_folder = true;
    e.is_reparse_point = true;
    e.mounted_volume = volume;
    tree_[parent].push_back(e);
    Ensure(parent + name + L"\\");
  }

  // A folder that is listed but cannot be opened, and why.
  void Unlistable(const std::wstring& parent, const std::wstring& name, const std::wstring& why) {
    Folder(parent, name);
    tree_.erase(parent + name + L"\\");
    unlistable_[parent + name + L"\\"] = why;
  }
  // A link: listed as a reparse point, opened as its target; ids name the folders.
  void Link(const std::wstring& parent, const std::wstring& name, const std::wstring& target) {
    Folder(parent, name, true);
    links_[parent + name] = target;
  }
  std::unique_ptr<file_search::IFolderEnumeration> OpenFolder(const std::wstring& f,
                                                              std::wstring* failure) override {
    opened.push_back(f);
    auto it = tree_.find(Resolve(f));
    if (it == tree_.end()) {
      auto why = unlistable_.find(f);
      if (failure && why != unlistable_.end()) *failure = why->second;
      return nullptr;
    }
    return std::make_unique<List>(it->second);
  }
  std::vector<file_search::FileIdentity> LinkedUserFolders() override {
    ++user_folder_asks;
    std::vector<file_search::FileIdentity> out;
    for (const auto& f : user_folders) out.push_back(IdOf(f));
    return out;
  }
  std::optional<file_search::FileIdentity> FolderIdentity(const std::wstring& folder) override {
    std::wstring f = Resolve(folder);
    if (f.back() != L'\\') f += L'\\';
    if (!tree_.count(f)) return std::nullopt;
    return IdOf(f);
  }
  std::vector<std::wstring> FixedDriveRoots() override { return roots; }
  os::LocalTime Today() override { return today; }
  void DoEvents() override {}

  std::vector<std::wstring> opened;
  std::vector<std::wstring> roots;
  std::vector<std::wstring> user_folders;  // real folders, with trailing "\\"
  int user_folder_asks = 0;
  os::LocalTime today{2024, 6, 30, 8, 0, 0, 0};

 private:
  struct List : file_search::IFolderEnumeration {
    explicit List(std::vector<FolderEntry> e) : entries(std::move(e)) {}
    bool Next(FolderEntry& e) override {
      if (at >= entries.size()) return false;
      e = entries[at++];
      return true;
    }
    std::vector<FolderEntry> entries;
    size_t at = 0;
  };
  void Ensure(const std::wstring& folder) {
    if (tree_.count(folder)) return;
    auto& list = tree_[folder];
    if (folder.size() > 3) {  // roots list no dot entries
      FolderEntry dot;
      dot.is_folder = true;
      dot.name = L".";
      list.push_back(dot);
      dot.name = L"..";
      list.push_back(dot);
    }
  }
  // The folder a path names, links in it followed (one level of link per step).
  std::wstring Resolve(const std::wstring& path) const {
    for (const auto& [link, target] : links_) {
      if (path == link || path.rfind(link + L"\\", 0) == 0)
        return Resolve(target + path.substr(link.size()));
    }
    return path;
  }
  file_search::FileIdentity IdOf(const std::wstring& folder) const {
    return {1, std::hash<std::wstring>{}(folder)};
  }
  std::map<std::wstring, std::vector<FolderEntry>> tree_;
  std::map<std::wstring, std::wstring> unlistable_;
  std::map<std::wstring, std::wstring> links_;  // link path -> target folder (no trailing "\\")
};

// R:\ holds a.txt, sub\ (b.exe, deep\ (c.txt)), empty\, z.dll; the order is the listing order.
FakePlatform SampleTree() {
  FakePlatform p;
  p.File(L"R:\\", L"a.txt");
  p.Folder(L"R:\\", L"sub");
  p.File(L"R:\\sub\\", L"b.exe");
  p.Folder(L"R:\\sub\\", L"deep");
  p.File(L"R:\\sub\\deep\\", L"c.txt");
  p.Folder(L"R:\\", L"empty");
  p.File(L"R:\\", L"z.dll");
  return p;
}

}  // namespace

TEST(FileSearch, RaisesEventsFolderByFolderDepthFirst) {
  FakePlatform p = SampleTree();
  cSearchCore s(p);
  s.SetShowEmptyFolder(true);
  Recorder r(s);
  s.SearchForFiles(L"R:\\", true, L"*.*", L"");
  const std::vector<std::wstring> expected = {L"file R:\\a.txt 1 0",
                                              L"folder R:\\\\sub 0",
                                              L"folder R:\\\\empty 0",
                                              L"file R:\\z.dll 2 0",
                                              L"folder R:\\sub\\. 1",
                                              L"folder R:\\sub\\.. 1",
                                              L"file R:\\sub\\b.exe 3 1",
                                              L"folder R:\\sub\\deep 1",
                                              L"folder R:\\sub\\deep\\. 2",
                                              L"folder R:\\sub\\deep\\.. 2",
                                              L"file R:\\sub\\deep\\c.txt 4 2",
                                              L"folder R:\\empty\\. 3",
                                              L"folder R:\\empty\\.. 3",
                                              L"empty R:\\empty",
                                              L"finished"};
  EXPECT_EQ(r.log, expected);
  EXPECT_EQ(s.FoundFileCount(), 4);
  EXPECT_EQ(s.FoundFolderCount(), 3);
  // One listing of each folder gives its files and the folders walked next.
  EXPECT_EQ(p.opened, (std::vector<std::wstring>{L"R:\\", L"R:\\sub\\", L"R:\\sub\\deep\\",
                                                 L"R:\\empty\\"}));
}

TEST(FileSearch, MaskListsExcludesZeroSizeAndAge) {
  struct {
    const wchar_t* masks;
    const wchar_t* excludes;
    bool zero_size;
    int32_t unused_days;
    std::vector<std::wstring> expected;
  } cases[] = {
      {L"*.exe;*.dll", L"", false, 0, {L"a.EXE", L"b.dll"}},
      {L"*.exe; *.dll", L"", false, 0, {L"a.EXE", L"b.dll"}},
      {L"*.exe", L"", true, 0, {L"a.EXE", L"readme.txt", L"x.tmp"}},
      {L"*.exe", L"*.tmp", true, 0, {L"a.EXE", L"readme.txt"}},
      {L"", L"", false, 0, {}},
      {L"", L"", true, 0, {L"readme.txt", L"x.tmp"}},
      // 30 calendar days before 2024-06-30 is 2024-05-31, whatever the time of day.
      {L"*.exe", L"", false, 30, {L"a.EXE", L"old.txt"}},
      {L"", L"old.*", false, 30, {}},
      {L"*.txt", L"", false, 31, {L"c.txt", L"readme.txt", L"yesterday.txt", L"old.txt"}},
  };
  for (const auto& c : cases) {
    FakePlatform p;
    p.File(L"R:\\", L"a.EXE");
    p.File(L"R:\\", L"b.dll");
    p.File(L"R:\\", L"c.txt");
    p.File(L"R:\\", L"readme.txt", 0);
    p.File(L"R:\\", L"x.tmp", 0);
    p.File(L"R:\\", L"yesterday.txt", 5, {2024, 6, 29, 0, 0, 1, 0});
    p.File(L"R:\\", L"old.txt", 5, {2024, 5, 31, 23, 59, 59, 0});
    cSearchCore s(p);
    s.SetZeroSize(c.zero_size);
    s.SetUnusedDays(c.unused_days);
    std::vector<std::wstring> got;
    auto sub = s.FileFound.Subscribe(
        [&](const std::wstring& path, int32_t, int32_t, bool&) { got.push_back(path.substr(3)); });
    s.SearchForFiles(L"R:\\", false, c.masks, c.excludes);
    EXPECT_EQ(got, c.expected) << c.masks << " / " << c.excludes;
  }
}

TEST(FileSearch, CancelInFirstEventEndsTheSearch) {
  FakePlatform p = SampleTree();
  cSearchCore s(p);
  Recorder r(s);
  auto stop = s.FileFound.Subscribe(
      [](const std::wstring&, int32_t, int32_t, bool& cancel) { cancel = true; });
  EXPECT_TRUE(s.SearchForFilesEx(L"R:\\", true, L"*.*", L""));
  EXPECT_EQ(r.log, (std::vector<std::wstring>{L"file R:\\a.txt 1 0", L"finished"}));
  EXPECT_TRUE(s.Cancel());
  EXPECT_EQ(s.FoundFile(0), L"R:\\a.txt");

  // The next search starts uncancelled.
  stop.Disconnect();
  EXPECT_FALSE(s.SearchForFilesEx(L"R:\\", true, L"*.*", L""));
  EXPECT_EQ(s.FoundFileCount(), 4);
}

TEST(FileSearch, CancelAtAFolderEndsTheWalk) {
  FakePlatform p = SampleTree();
  cSearchCore s(p);
  Recorder r(s);
  auto stop = s.FolderFound.Subscribe([](const std::wstring& f, int32_t, bool& cancel) {
    if (f == L"R:\\\\sub") cancel = true;
  });
  EXPECT_TRUE(s.SearchForFilesEx(L"R:\\", true, L"*.*", L""));
  // Neither the files listed after it nor any folder below is reached.
  EXPECT_EQ(r.log, (std::vector<std::wstring>{L"file R:\\a.txt 1 0", L"folder R:\\\\sub 0",
                                              L"finished"}));
  EXPECT_EQ(s.FoundFileCount(), 1);
  EXPECT_EQ(p.opened, (std::vector<std::wstring>{L"R:\\"}));
}

TEST(FileSearch, RootsRestartCountersAndKeepTheArray) {
  FakePlatform p;
  p.File(L"R:\\a\\", L"1.exe");
  p.File(L"R:\\a\\", L"2.exe");
  p.File(L"R:\\a\\", L"3.exe");
  p.File(L"R:\\b\\", L"4.exe");
  p.File(L"R:\\c\\", L"5.txt");
  cSearchCore s(p);
  s.SetReturnArrary(true);
  std::vector<int32_t> numbers;
  auto sub = s.FileFound.Subscribe(
      [&](const std::wstring&, int32_t n, int32_t, bool&) { numbers.push_back(n); });

  s.SearchForFiles(L"R:\\a||R:\\b|", false, L"*.exe", L"");
  EXPECT_EQ(numbers, (std::vector<int32_t>{1, 2, 3, 1}));
  EXPECT_EQ(s.FoundFileCount(), 1);
  EXPECT_EQ(s.FoundFiles(), (std::vector<std::wstring>{L"R:\\b\\4.exe"}));

  // A root without matches: the count is back at FileIndex, the array untouched.
  s.SearchForFiles(L"R:\\c", false, L"*.exe", L"");
  EXPECT_EQ(s.FoundFileCount(), 0);
  EXPECT_EQ(s.FoundFile(0), L"R:\\b\\4.exe");

  // Collected from FileIndex on.
  s.SetFileIndex(5);
  s.SearchForFilesEx(L"R:\\a", false, L"*.exe", L"");
  EXPECT_EQ(s.FoundFileCount(), 8);
  EXPECT_EQ(s.FoundFilesLowerBound(), 5);
  EXPECT_EQ(s.FoundFile(5), L"R:\\a\\1.exe");
  EXPECT_EQ(s.FoundFile(7), L"R:\\a\\3.exe");
  EXPECT_EQ(s.FoundFile(4), L"");
  EXPECT_EQ(numbers.back(), 3);
}

TEST(FileSearch, MissingRootRaisesOnlyFinished) {
  FakePlatform p;
  cSearchCore s(p);
  Recorder r(s);
  s.SearchForFiles(L"R:\\missing", true, L"*.*", L"");
  EXPECT_EQ(r.log, (std::vector<std::wstring>{L"finished"}));
}

TEST(FileSearch, ReportsLinkedFoldersWithoutWalkingThem) {
  FakePlatform p;
  p.Folder(L"R:\\", L"home");
  p.Folder(L"R:\\home\\", L"loop", true);  // a junction back to R:\ (never listed)
  p.File(L"R:\\home\\", L"f.txt");
  cSearchCore s(p);
  Recorder r(s);
  s.SearchForFiles(L"R:\\", true, L"*.*", L"");
  EXPECT_EQ(r.log, (std::vector<std::wstring>{L"folder R:\\\\home 0", L"folder R:\\home\\. 1",
                                              L"folder R:\\home\\.. 1", L"folder R:\\home\\loop 1",
                                              L"file R:\\home\\f.txt 1 1", L"finished"}));
  for (const auto& f : p.opened) EXPECT_EQ(f.find(L"loop"), std::wstring::npos) << f;
  EXPECT_EQ(s.FoundFolderCount(), 2);
}

// A folder the platform lists but cannot open is said where its entries
// would have come, with the platform's reason; the walk goes on with the
// next folder. A root that is not there says nothing.
TEST(FileSearch, UnlistedFoldersAreSaidInTheirPlace) {
  FakePlatform p;
  p.File(L"R:\\", L"a.txt");
  p.Unlistable(L"R:\\", L"locked", L"access denied");
  p.Folder(L"R:\\", L"z");
  p.Unlistable(L"R:\\z\\", L"deep", L"name too long");
  p.File(L"R:\\z\\", L"z.txt");
  for (bool recurse_files : {true, false}) {
    cSearchCore s(p);
    Recorder r(s);
    if (recurse_files)
      s.SearchForFiles(L"R:\\", true, L"*.*", L"");
    else
      s.SearchForFolders(L"R:\\", true, L"*.*", L"");
    std::vector<std::wstring> said;
    for (const auto& line : r.log)
      if (line.rfind(L"skipped", 0) == 0 || line.rfind(L"file", 0) == 0) said.push_back(line);
    if (recurse_files) {
      EXPECT_EQ(said, (std::vector<std::wstring>{
                          L"file R:\\a.txt 1 0", L"skipped R:\\locked (access denied)",
                          L"file R:\\z\\z.txt 2 2", L"skipped R:\\z\\deep (name too long)"}));
      EXPECT_TRUE(search_order::WalkOrderHolds(r.events, L"R:\\"));
    } else {
      EXPECT_EQ(said, (std::vector<std::wstring>{L"skipped R:\\locked (access denied)",
                                                 L"skipped R:\\z\\deep (name too long)"}));
    }
  }
  // Named as a root, the folder is said the same way.
  cSearchCore s(p);
  Recorder r(s);
  s.SearchForFiles(L"R:\\locked|R:\\missing", true, L"*.*", L"");
  EXPECT_EQ(r.log, (std::vector<std::wstring>{L"skipped R:\\locked (access denied)", L"finished"}));
}

// The user's own folders that are links (Wine links each to the home folder)
// are walked through the first link that leads to them, each folder once by
// its identity: a second link to it, a link back up the tree or to itself, and
// a link to any other folder are listed, not followed.
TEST(FileSearch, FollowsLinksToTheUsersOwnFoldersOnce) {
  FakePlatform p;
  p.Folder(L"R:\\", L"users");
  p.Folder(L"R:\\users\\", L"me");
  p.Link(L"R:\\users\\me\\", L"Desktop", L"H:\\home");
  p.Link(L"R:\\users\\me\\", L"Documents", L"H:\\home");
  p.Link(L"R:\\users\\me\\", L"Music", L"H:\\music");
  p.Link(L"R:\\users\\me\\", L"jn", L"R:\\other");
  p.Folder(L"R:\\", L"other");
  p.File(L"R:\\other\\", L"o.txt");
  p.File(L"H:\\home\\", L"eicar.com");
  p.Link(L"H:\\home\\", L"self", L"H:\\home");
  p.Link(L"H:\\home\\", L"up", L"R:\\users");
  p.Link(L"H:\\home\\", L"tunes", L"H:\\music");
  p.File(L"H:\\music\\", L"m.mp3");
  p.user_folders = {L"H:\\home\\", L"H:\\music\\"};
  auto found = [&](const std::wstring& roots) {
    cSearchCore s(p);
    std::vector<std::wstring> out;
    auto sub = s.FileFound.Subscribe(
        [&](const std::wstring& f, int32_t, int32_t, bool&) { out.push_back(f); });
    s.SearchForFiles(roots, true, L"*.*", L"");
    return out;
  };
  EXPECT_EQ(found(L"R:\\"), (std::vector<std::wstring>{L"R:\\users\\me\\Desktop\\eicar.com",
                                                       L"R:\\users\\me\\Desktop\\tunes\\m.mp3",
                                                       L"R:\\other\\o.txt"}));
  // A root that is one of them counts as visited, in a later root too.
  EXPECT_EQ(found(L"R:\\users\\me\\Documents|R:\\users"),
            (std::vector<std::wstring>{L"R:\\users\\me\\Documents\\eicar.com",
                                       L"R:\\users\\me\\Documents\\tunes\\m.mp3"}));
  // Each search starts afresh, and asks for the user's folders only once it meets a link.
  const int asked = p.user_folder_asks;
  EXPECT_EQ(found(L"R:\\users\\me\\Music"),
            std::vector<std::wstring>{L"R:\\users\\me\\Music\\m.mp3"});
  EXPECT_EQ(found(L"R:\\other"), std::vector<std::wstring>{L"R:\\other\\o.txt"});
  EXPECT_EQ(p.user_folder_asks, asked);
  for (const auto& f : p.opened) EXPECT_EQ(f.find(L"jn"), std::wstring::npos) << text::ToUtf8(f);
}

TEST(FileSearch, WalksMountedVolumesOnceButNoJunction) {
  const std::wstring v1 = L"\\??\\Volume{0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0}\\";
  const std::wstring v2 = L"\\??\\Volume{11111111-2222-3333-4444-555555555555}\\";
  FakePlatform p;
  p.Mount(L"R:\\", L"data", v2);
  p.File(L"R:\\data\\", L"d.txt");
  p.Folder(L"R:\\", L"jn", true);  // a junction to a folder
  p.Mount(L"R:\\", L"self", v1);
  p.File(L"R:\\self\\", L"a.txt");
  // The volume mounted inside itself (the name written in another case).
  p.Mount(L"R:\\self\\", L"again", L"\\??\\VOLUME{0B1C2D3E-4F50-6172-8394-A5B6C7D8E9F0}");
  p.File(L"R:\\self\\again\\", L"b.txt");
  cSearchCore s(p);
  std::vector<std::wstring> found;
  auto sub = s.FileFound.Subscribe(
      [&](const std::wstring& f, int32_t, int32_t, bool&) { found.push_back(f); });
  s.SearchForFiles(L"R:\\", true, L"*.*", L"");
  EXPECT_EQ(found, (std::vector<std::wstring>{L"R:\\data\\d.txt", L"R:\\self\\a.txt"}));
  for (const auto& f : p.opened) {
    EXPECT_EQ(f.find(L"jn"), std::wstring::npos) << text::ToUtf8(f);
    EXPECT_EQ(f.find(L"again"), std::wstring::npos) << text::ToUtf8(f);
  }
  // A second search enters the volumes again.
  found.clear();
  s.SearchForFiles(L"R:\\self", true, L"*.*", L"");
  EXPECT_EQ(found, (std::vector<std::wstring>{L"R:\\self\\a.txt", L"R:\\self\\again\\b.txt"}));
}

// What the walk follows, by the reparse point's tag and target.
TEST(FileSearch, MountedVolumeTable) {
  constexpr uint32_t kMount = 0xA0000003, kSymlink = 0xA000000C;
  const struct {
    uint32_t tag;
    const wchar_t* target;
    bool volume;
  } cases[] = {
      {kMount, L"\\??\\Volume{0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0}\\", true},
      {kMount, L"\\??\\Volume{0B1C2D3E-4F50-6172-8394-A5B6C7D8E9F0}", true},
      {kMount, L"\\??\\C:\\Users\\Public", false},  // a junction
      {kMount, L"\\??\\Volume{0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0}\\sub", false},
      {kMount, L"\\??\\Volume{0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f}\\", false},
      {kMount, L"\\??\\Volume{0b1c2d3e+4f50-6172-8394-a5b6c7d8e9f0}\\", false},
      {kMount, L"\\??\\Volume{0b1c2d3e-4f50-6172-8394-a5b6c7d8e9g0}\\", false},
      {kMount, L"Volume{0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0}", false},
      {kMount, L"", false},
      {kSymlink, L"\\??\\Volume{0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0}\\", false},
      {0, L"\\??\\Volume{0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0}\\", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(file_search::IsMountedVolume(c.tag, c.target), c.volume) << text::ToUtf8(c.target);
}

// Mount-point reparse data as the file system answers it: tag, data length,
// reserved, then the substitute and print names' offsets and lengths.
std::vector<uint8_t> MountPointData(uint32_t tag, const std::wstring& substitute,
                                    const std::wstring& print) {
  std::vector<uint8_t> b;
  auto u16 = [&b](size_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  const size_t sub_bytes = substitute.size() * 2, print_bytes = print.size() * 2;
  u16(tag & 0xFFFF);
  u16(tag >> 16);
  u16(8 + sub_bytes + 2 + print_bytes + 2);
  u16(0);
  u16(0);
  u16(sub_bytes);
  u16(sub_bytes + 2);
  u16(print_bytes);
  for (const std::wstring* s : {&substitute, &print}) {
    for (wchar_t c : *s) u16(static_cast<size_t>(c));
    u16(0);
  }
  return b;
}

TEST(FileSearch, MountPointTargetReadsTheSubstituteNameWithinItsBytes) {
  const std::wstring volume = L"\\??\\Volume{0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0}\\";
  const std::vector<uint8_t> good = MountPointData(0xA0000003, volume, L"");
  EXPECT_EQ(file_search::MountPointTarget(good), volume);
  EXPECT_EQ(file_search::MountPointTarget(MountPointData(0xA0000003, L"\\??\\D:\\t", L"D:\\t")),
            L"\\??\\D:\\t");
  EXPECT_EQ(file_search::MountPointTarget(MountPointData(0xA000000C, volume, L"")), L"");
  // Cut anywhere, the record gives nothing rather than reading past its end.
  for (size_t n = 0; n < good.size(); ++n)
    EXPECT_EQ(file_search::MountPointTarget(std::span<const uint8_t>(good.data(), n)), L"") << n;
  // A substitute name that claims more than the data holds.
  std::vector<uint8_t> lying = good;
  lying[10] = 0xF0;
  EXPECT_EQ(file_search::MountPointTarget(lying), L"");
  lying = good;
  lying[4] = 8;  // data length too short for the names
  EXPECT_EQ(file_search::MountPointTarget(lying), L"");
}

TEST(FileSearch, EmptyFolderOnlyForTheInnermost) {
  FakePlatform p;
  p.Folder(L"R:\\", L"outer");
  p.Folder(L"R:\\outer\\", L"inner");
  cSearchCore s(p);
  s.SetShowEmptyFolder(true);
  std::vector<std::wstring> empties;
  auto sub = s.EmptyFolderFound.Subscribe([&](const std::wstring& f) { empties.push_back(f); });
  s.SearchForFiles(L"R:\\", true, L"*.*", L"");
  EXPECT_EQ(empties, (std::vector<std::wstring>{L"R:\\outer\\inner"}));
}

TEST(FileSearch, FoldersAndCounts) {
  FakePlatform p = SampleTree();
  p.roots = {L"R:\\"};
  cSearchCore s(p);
  EXPECT_EQ(s.GetDirCount(false, L"R:\\"), 3);
  EXPECT_EQ(s.GetDirCount(true, L""), 3);
  EXPECT_EQ(s.GetDirCount(false, L"/"), 3);

  // Not recursive, folder mode: every directory entry counted, "." and ".." slots stay empty.
  s.SetReturnArrary(true);
  s.SearchForFolders(L"R:\\sub", false, L"*.*", L"");
  EXPECT_EQ(s.FoundFolderCount(), 3);
  EXPECT_EQ(s.FoundFiles(), (std::vector<std::wstring>{L"", L"", L"R:\\sub\\deep"}));

  s.SetCountFileOnly(true);
  Recorder r(s);
  s.SearchSystemForFiles(L"*.none", L"");
  EXPECT_EQ(s.FoundFileCount(), 4);
  EXPECT_EQ(r.log, (std::vector<std::wstring>{L"finished"}));
}

TEST(FileSearch, DayNumbersCountCalendarDays) {
  using file_search::DayNumber;
  EXPECT_EQ(DayNumber(2024, 3, 1) - DayNumber(2024, 2, 28), 2);
  EXPECT_EQ(DayNumber(2023, 3, 1) - DayNumber(2023, 2, 28), 1);
  EXPECT_EQ(DayNumber(2000, 1, 1) - DayNumber(1999, 12, 31), 1);
  EXPECT_EQ(DayNumber(2001, 1, 1) - DayNumber(2000, 1, 1), 366);
  EXPECT_EQ(DayNumber(1970, 1, 1), 0);
}

// The real walk over a tree whose links loop back: each file once, links reported.
TEST(FileSearch, RealTreeWithLinkedFoldersEnds) {
  const std::wstring root = testing_support::FixtureDir("foundation") + L"search_links";
  cSearchCore s;
  s.SetShowEmptyFolder(true);
  Recorder r(s);
  s.SearchForFiles(root, true, L"*.txt", L"");
  EXPECT_TRUE(search_order::WalkOrderHolds(r.events, root, {L"loop", L"jump"}));
  std::vector<std::wstring> files, links;
  for (const auto& e : r.events) {
    if (e.kind == L"file") files.push_back(e.path.substr(root.size()));
    if (e.kind == L"folder" && (e.path.ends_with(L"loop") || e.path.ends_with(L"jump")))
      links.push_back(e.path.substr(root.size()));
  }
  std::sort(files.begin(), files.end());
  std::sort(links.begin(), links.end());
  EXPECT_EQ(files, (std::vector<std::wstring>{L"\\real\\deeper\\deep.txt", L"\\real\\inner.txt"}));
  EXPECT_EQ(links, (std::vector<std::wstring>{L"\\jump", L"\\real\\loop"}));
}
