// The RAR reader against archives written by the test generator, with unar's
// extraction as the answer. Natively the library is linked in; under Wine the
// same cases go through our unrar.dll beside the test program.
#include <filesystem>

#include <gtest/gtest.h>

#include "readers/archive/archive_test_util.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "readers/archive/entry_name.h"
#include "readers/rar/rar_reader.h"
#include "support/test_support.h"

namespace {

using archive_test::All;
using testing_support::ReadAll;
using testing_support::TempFolder;

std::wstring Rar(const std::string& name) { return archive_test::Fixture("rar", name); }

// Files below root, counted without turning their names into text.
size_t CountFiles(const std::wstring& root) {
  size_t n = 0;
  for (auto& e : std::filesystem::recursive_directory_iterator(archive_test::HostPath(root)))
    if (e.is_regular_file()) ++n;
  return n;
}

// Our extraction holds exactly the files unar extracted, byte for byte.
void ExpectLikeUnar(const std::wstring& ours, const std::string& answer) {
  const auto list = ReadAll(Rar(answer + ".files"));
  std::vector<std::wstring> names;
  std::string line;
  for (uint8_t b : list) {
    if (b != '\n') {
      line.push_back(static_cast<char>(b));
      continue;
    }
    std::wstring name = text::FromUtf8(line);
    for (auto& c : name)
      if (c == L'/') c = L'\\';
    names.push_back(name);
    line.clear();
  }
  ASSERT_FALSE(names.empty());
  const std::wstring theirs = Rar("answer/" + answer) + L"\\";
  for (const auto& name : names) {
    ASSERT_TRUE(os::FileExists(ours + name)) << text::ToUtf8(name);
    EXPECT_EQ(ReadAll(ours + name), ReadAll(theirs + name)) << text::ToUtf8(name);
  }
  EXPECT_EQ(CountFiles(ours), names.size());
}

struct Events {
  std::vector<std::wstring> comments, changes, errors, statuses;
  std::vector<int32_t> percents;
  int opens = 0, closes = 0;
  std::vector<Event<const std::wstring&>::Connection> c;
  Event<int32_t&>::Connection p;
  explicit Events(cUnRar& r) {
    c.push_back(r.RARComment.Subscribe([this](const std::wstring& t) { comments.push_back(t); }));
    c.push_back(r.RARFileChange.Subscribe([this](const std::wstring& t) { changes.push_back(t); }));
    c.push_back(r.RARError.Subscribe([this](const std::wstring& t) { errors.push_back(t); }));
    c.push_back(r.RARStatus.Subscribe([this](const std::wstring& t) { statuses.push_back(t); }));
    c.push_back(r.RAROpenArchive.Subscribe([this](const std::wstring&) { ++opens; }));
    c.push_back(r.RARCloseArchive.Subscribe([this](const std::wstring&) { ++closes; }));
    p = r.RAROverallProgress.Subscribe([this](int32_t& v) { percents.push_back(v); });
  }
};

const std::vector<std::wstring> kStoredNames = {L"a.txt", L"sub", L"sub\\b.txt",
                                                L"sub\\deep\\c.bin", L"中文\\说明.txt",
                                                L"empty.txt"};

TEST(RarReader, StoredArchivesListAndExtractLikeUnar) {
  for (const char* name : {"v4_stored", "v5_stored"}) {
    SCOPED_TRACE(name);
    cUnRar rar;
    ASSERT_TRUE(rar.GetContents(Rar(std::string(name) + ".rar")));
    ASSERT_EQ(rar.FileCount(), static_cast<int32_t>(kStoredNames.size()));
    for (size_t i = 0; i < kStoredNames.size(); ++i)
      EXPECT_EQ(rar.FileName(static_cast<int32_t>(i) + 1), kStoredNames[i]);
    EXPECT_EQ(rar.FileName(0), L"");
    EXPECT_EQ(rar.FileName(rar.FileCount() + 1), L"");

    TempFolder tmp;
    // A selection that leaves entries out still extracts every entry.
    std::vector<bool> none(rar.FileCount() + 1, false);
    EXPECT_EQ(rar.Unpack(none, tmp.path()), 1);
    ExpectLikeUnar(tmp.path(), name);
    EXPECT_EQ(rar.WrittenPath(1), tmp.path() + L"a.txt");
    EXPECT_EQ(rar.WrittenPath(4), tmp.path() + L"sub\\deep\\c.bin");
    EXPECT_TRUE(os::FolderExists(tmp.path() + L"sub"));
  }
}

// Headers that span several blocks of the library's reads (one crossing
// each block's end) are all listed and extracted.
TEST(RarReader, ManyEntriesListAndExtractLikeUnar) {
  for (const char* name : {"v4_many", "v5_many"}) {
    SCOPED_TRACE(name);
    cUnRar rar;
    ASSERT_TRUE(rar.GetContents(Rar(std::string(name) + ".rar")));
    ASSERT_EQ(rar.FileCount(), 2000);
    EXPECT_EQ(rar.FileName(1), L"e0001.txt");
    EXPECT_EQ(rar.FileName(2000), L"e2000.txt");
    TempFolder tmp;
    EXPECT_EQ(rar.Unpack(All(rar.FileCount()), tmp.path()), 1);
    ExpectLikeUnar(tmp.path(), name);
  }
}

TEST(RarReader, ArchiveBehindAStubIsFound) {
  cUnRar rar;
  ASSERT_TRUE(rar.GetContents(Rar("v5_sfx.bin")));
  EXPECT_EQ(rar.FileCount(), static_cast<int32_t>(kStoredNames.size()));
  TempFolder tmp;
  EXPECT_EQ(rar.Unpack(All(rar.FileCount()), tmp.path()), 1);
  ExpectLikeUnar(tmp.path(), "v5_stored");
}

TEST(RarReader, NoEntriesListsNothingAndUnpacksNothing) {
  for (const char* name : {"v4_empty.rar", "v5_empty.rar", "notrar.bin", "v4_broken.rar",
                           "missing.rar"}) {
    SCOPED_TRACE(name);
    cUnRar rar;
    EXPECT_TRUE(rar.GetContents(Rar(name)));
    EXPECT_EQ(rar.FileCount(), 0);
    TempFolder tmp;
    EXPECT_EQ(rar.Unpack(All(0), tmp.path()), 0);
    EXPECT_EQ(CountFiles(tmp.path()), 0u);
  }
}

TEST(RarReader, ProgressRoundsAndCancelStopsAfterTheCurrentEntry) {
  {
    cUnRar rar;
    Events ev(rar);
    TempFolder tmp;
    EXPECT_TRUE(rar.UnRAR(Rar("three.rar"), tmp.path(), L""));
    EXPECT_EQ(ev.percents, (std::vector<int32_t>{33, 67, 100}));
    EXPECT_EQ(ev.opens, 1);
    EXPECT_EQ(ev.closes, 1);
    ASSERT_EQ(ev.changes.size(), 3u);
    // The whole name field, NULs included.
    EXPECT_EQ(ev.changes[0].substr(0, 6), std::wstring(L"x.txt\0", 6));
    EXPECT_GT(ev.changes[0].size(), 1000u);
  }
  for (size_t stop_at : {1u, 3u}) {
    cUnRar rar;
    size_t seen = 0;
    auto c = rar.RARFileChange.Subscribe([&](const std::wstring&) {
      if (++seen == stop_at) rar.SetCancel(true);
    });
    TempFolder tmp;
    // Stopping at the last entry still ends with the entries run out.
    EXPECT_EQ(rar.UnRAR(Rar("three.rar"), tmp.path(), L""), stop_at == 3);
    EXPECT_EQ(CountFiles(tmp.path()), stop_at);
  }
}

TEST(RarReader, CommentIsRaisedOncePerOpen) {
  for (const char* name : {"v4_comment.rar", "v5_comment.rar"}) {
    SCOPED_TRACE(name);
    cUnRar rar;
    Events ev(rar);
    ASSERT_TRUE(rar.GetContents(Rar(name)));
    TempFolder tmp;
    EXPECT_EQ(rar.Unpack(All(rar.FileCount()), tmp.path()), 1);
    ASSERT_EQ(ev.comments.size(), 3u);  // the listing, then Unpack's listing and extraction
    const std::wstring expected = L"archive comment 注释";
    EXPECT_EQ(ev.comments[0].substr(0, expected.size() + 1), expected + L'\0');
    // The rest of the buffer is the blanks it was filled with.
    EXPECT_EQ(ev.comments[0].back(), L' ');
    EXPECT_EQ(ReadAll(tmp / L"a.txt"), ReadAll(Rar("src/a.txt")));
  }
}

TEST(RarReader, RefusedEntriesAreLeftOutAndTheRestExtracted) {
  for (const char* v : {"v4", "v5"}) {
    SCOPED_TRACE(v);
    const std::wstring mixed = Rar(std::string(v) + "_mixed.rar");
    cUnRar rar;
    ASSERT_TRUE(rar.GetContents(mixed));
    ASSERT_EQ(rar.FileCount(), 3);
    TempFolder tmp;
    EXPECT_EQ(rar.Unpack(All(3), tmp.path()), 1);
    EXPECT_EQ(ReadAll(tmp / L"a.txt"), ReadAll(Rar("src/a.txt")));
    EXPECT_EQ(ReadAll(tmp / L"sub\\b.txt"), ReadAll(Rar("src/b.txt")));
    EXPECT_FALSE(os::FileExists(tmp / L"packed.bin"));
    EXPECT_EQ(rar.WrittenPath(2), L"");

    Events ev(rar);
    TempFolder tmp2;
    rar.RARExecute(0, mixed, tmp2.path(), L"");
    // The compressed entry claims LZ but holds random bytes.
    EXPECT_EQ(ev.errors, (std::vector<std::wstring>{L"CRC error"}));
    EXPECT_EQ(ev.statuses.front(), L"Extracting a.txt");

    // A stored entry whose bytes do not match its CRC is refused and leaves
    // no file behind.
    const std::wstring bad = Rar(std::string(v) + "_badcrc.rar");
    ev.errors.clear();
    rar.RARExecute(1, bad, L"", L"");
    EXPECT_EQ(ev.errors, (std::vector<std::wstring>{L"CRC error"}));
    TempFolder tmp3;
    ASSERT_TRUE(rar.GetContents(bad));
    rar.Unpack(All(2), tmp3.path());
    EXPECT_TRUE(os::FileExists(tmp3 / L"a.txt"));
    EXPECT_FALSE(os::FileExists(tmp3 / L"bad.txt"));
  }
}

// Under an unpack budget the reader stops before an entry whose declared
// size does not fit, says so, and reports the unpack as cut.
TEST(RarReader, BudgetStopsTheUnpack) {
  for (const char* v : {"v4", "v5"}) {
    SCOPED_TRACE(v);
    cUnRar rar;
    archive_test::Messages msgs(rar);
    ASSERT_TRUE(rar.GetContents(Rar(std::string(v) + "_stored.rar")));
    cUnpackBudget budget(1000, 0);
    rar.SetBudget(&budget);
    TempFolder tmp;
    EXPECT_EQ(rar.Unpack(All(rar.FileCount()), tmp.path()), kUnpackStoppedBudget);
    EXPECT_TRUE(msgs.Has(kBudgetSpentMessage));
    EXPECT_TRUE(os::FileExists(tmp / L"a.txt"));
    EXPECT_TRUE(os::FileExists(tmp / L"sub\\b.txt"));
    EXPECT_FALSE(os::FileExists(tmp / L"sub\\deep\\c.bin"));
    EXPECT_EQ(CountFiles(tmp.path()), 2u);
  }
}

TEST(RarReader, ExecuteListsAndReportsErrors) {
  cUnRar rar;
  Events ev(rar);
  ASSERT_TRUE(rar.GetContents(Rar("v5_mixed.rar")));
  rar.RARExecute(2, Rar("v5_stored.rar"), L"", L"");
  EXPECT_EQ(rar.FileCount(), 3 + static_cast<int32_t>(kStoredNames.size()));
  EXPECT_EQ(ev.statuses.front(), L"File: a.txt,Size: 5");

  ev.errors.clear();
  rar.RARExecute(2, Rar("notrar.bin"), L"", L"");
  EXPECT_EQ(ev.errors, (std::vector<std::wstring>{Rar("notrar.bin") + L" is not RAR archive"}));
  ev.errors.clear();
  rar.RARExecute(2, Rar("missing.rar"), L"", L"");
  EXPECT_EQ(ev.errors, (std::vector<std::wstring>{L"Cannot open " + Rar("missing.rar")}));
  ev.errors.clear();
  rar.RARExecute(2, Rar("v4_broken.rar"), L"", L"");
  EXPECT_EQ(ev.errors, (std::vector<std::wstring>{L"File header broken"}));
}

TEST(RarReader, HostileNamesStayInsideTheDestination) {
  for (const char* v : {"v4", "v5"}) {
    SCOPED_TRACE(v);
    TempFolder tmp;
    const std::wstring dest = tmp / L"out\\";
    cUnRar rar;
    ASSERT_TRUE(rar.GetContents(Rar(std::string(v) + "_bad_names.rar")));
    ASSERT_EQ(rar.FileCount(), 4);
    EXPECT_EQ(rar.Unpack(All(4), dest), 1);
    EXPECT_FALSE(os::FileExists(tmp / L"evil.txt"));
    for (int32_t i = 1; i <= 4; ++i) {
      const std::wstring written = rar.WrittenPath(i);
      ASSERT_FALSE(written.empty()) << i;
      EXPECT_TRUE(basEntryName::IsBelowFolder(written, dest)) << text::ToUtf8(written);
      EXPECT_TRUE(os::FileExists(written)) << text::ToUtf8(written);
    }
    // Everything written is below the destination.
    EXPECT_EQ(CountFiles(tmp.path()), CountFiles(dest));
  }
}

// Entries that share a name (exactly, by case only, after cleaning) each get
// a file of their own in the destination: none replaces another before it is
// scanned, and each substitute is said.
TEST(RarReader, SameNamedEntriesEachKeepTheirBytes) {
  for (const char* v : {"v4", "v5"}) {
    SCOPED_TRACE(v);
    TempFolder tmp;
    const std::wstring dest = tmp / L"out";
    cUnRar rar;
    ASSERT_TRUE(rar.GetContents(Rar(std::string(v) + "_same_names.rar")));
    ASSERT_EQ(rar.FileCount(), 4);
    std::vector<std::wstring> notes;
    auto c = rar.Progress.Subscribe([&](const std::wstring&, const std::wstring&,
                                        const std::wstring& m, bool) { notes.push_back(m); });
    EXPECT_EQ(rar.Unpack(All(4), dest), 1);
    for (int32_t i = 1; i <= 4; ++i) {
      const std::wstring written = rar.WrittenPath(i);
      ASSERT_FALSE(written.empty()) << i;
      EXPECT_TRUE(basEntryName::IsBelowFolder(written, dest)) << text::ToUtf8(written);
      const auto bytes = ReadAll(written);
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "same-name entry " + std::to_string(i));
    }
    EXPECT_EQ(CountFiles(dest), 4u);
    EXPECT_EQ(notes.size(), 3u);
    for (const auto& n : notes) EXPECT_TRUE(n.starts_with(L"文件名重复")) << text::ToUtf8(n);
  }
}

}  // namespace
