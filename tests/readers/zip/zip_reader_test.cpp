#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "readers/archive/archive_test_util.h"
#include "readers/zip/zip_reader.h"

namespace {

using archive_test::All;
using archive_test::Fixture;
using archive_test::ListTree;

// Our output equals the tree unzip / 7z x made, bytes, folders and times.
void ExpectSameTree(const std::wstring& ours, const std::string& expected) {
  auto a = ListTree(ours);
  auto b = ListTree(Fixture("zip", expected));
  ASSERT_EQ(a.size(), b.size());
  for (auto& [rel, item] : b) {
    ASSERT_TRUE(a.count(rel)) << rel;
    EXPECT_TRUE(a[rel] == item) << rel;
    if (!item.folder) {
      EXPECT_EQ(a[rel].dos_date, item.dos_date) << rel;
      EXPECT_EQ(a[rel].dos_time, item.dos_time) << rel;
    }
  }
}

TEST(ZipReader, UnpacksWhatTheRealToolsUnpack) {
  for (std::string name : {"stored", "deflated", "commented", "deflate64", "password"}) {
    SCOPED_TRACE(name);
    cZip zip;
    auto pw = zip.RequirePassword.Subscribe([](std::wstring& p) { p = L"secret"; });
    archive_test::Messages msgs(zip);
    testing_support::TempFolder tmp;
    ASSERT_TRUE(zip.GetContents(Fixture("zip", name + ".zip")));
    ASSERT_EQ(zip.Unpack(All(zip.FileCount()), tmp.path()), kUnpackDone);
    EXPECT_TRUE(msgs.texts.empty()) << (msgs.texts.empty() ? "" : text::ToUtf8(msgs.texts[0]));
    EXPECT_EQ(zip.FailedEntryCount(), 0);
    ExpectSameTree(tmp.path(), "expected_" + name);
    for (int32_t i = 1; i <= zip.FileCount(); ++i) EXPECT_FALSE(zip.WrittenPath(i).empty());
  }
}

TEST(ZipReader, CommentAndProperties) {
  cZip zip;
  ASSERT_TRUE(zip.GetContents(Fixture("zip", "commented.zip")));
  EXPECT_EQ(zip.CommentsPack(), L"an archive comment");
  EXPECT_EQ(zip.FileName(0), L"");
  EXPECT_EQ(zip.FileName(zip.FileCount() + 1), L"");
  EXPECT_EQ(zip.Method(zip.FileCount() + 1), L"");
  bool saw_dir = false;
  for (int32_t i = 1; i <= zip.FileCount(); ++i) {
    if (zip.FileName(i) == L"sub/deep/c.txt") {
      EXPECT_EQ(zip.Method(i), L"Deflated");
      EXPECT_EQ(zip.SystemMadeBy(i), L"UNIX");
      EXPECT_EQ(zip.UnCompressed_Size(i), 90000);
    }
    saw_dir |= zip.IsDir(i) && zip.FileName(i) == L"emptydir/";
  }
  EXPECT_TRUE(saw_dir);
}

TEST(ZipReader, PasswordHandling) {
  std::wstring archive = Fixture("zip", "password.zip");
  {  // Asked once for all entries.
    cZip zip;
    int asked = 0;
    auto c = zip.RequirePassword.Subscribe([&](std::wstring& p) {
      ++asked;
      p = L"secret";
    });
    testing_support::TempFolder tmp;
    ASSERT_TRUE(zip.GetContents(archive));
    EXPECT_EQ(zip.Unpack(All(zip.FileCount()), tmp.path()), kUnpackDone);
    EXPECT_EQ(asked, 1);
  }
  struct Case {
    bool ignore;
    const wchar_t* answer;
    const wchar_t* message;
  } cases[] = {{true, L"secret", L"密码保护"}, {false, L"", L"密码不正确"}, {false, L"wrong", L"密码不正确"}};
  for (auto& c : cases) {
    cZip zip;
    auto pw = zip.RequirePassword.Subscribe([&](std::wstring& p) { p = c.answer; });
    archive_test::Messages msgs(zip);
    testing_support::TempFolder tmp;
    ASSERT_TRUE(zip.GetContents(archive));
    zip.SetIgnorePasswordProtected(c.ignore);
    EXPECT_EQ(zip.Unpack(All(zip.FileCount()), tmp.path()), kUnpackStoppedProtected);
    EXPECT_TRUE(msgs.Has(c.message)) << c.message;
  }
}

TEST(ZipReader, SelfExtractorTail) {
  cZip zip;
  testing_support::TempFolder tmp;
  zip.SetSelfExtractOffset(3000);
  ASSERT_TRUE(zip.GetContents(Fixture("zip", "sfx_tail.zip")));
  ASSERT_EQ(zip.Unpack(All(zip.FileCount()), tmp.path()), kUnpackDone);
  EXPECT_EQ(zip.FailedEntryCount(), 0);
  ExpectSameTree(tmp.path(), "expected_deflated");
}

// The typing's test for an archive behind other bytes: the end record and
// the directory before it, whatever is in front (a stub, junk); a text and
// an archive cut short are none.
TEST(ZipReader, EndsAsArchiveWhateverIsInFront) {
  auto ends = [](const std::vector<uint8_t>& bytes) {
    return cZip::EndsAsArchive(bytes.size(), [&](uint64_t at, uint8_t* out, size_t n) -> size_t {
      if (at >= bytes.size()) return 0;
      n = std::min<size_t>(n, bytes.size() - static_cast<size_t>(at));
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), n, out);
      return n;
    });
  };
  for (const char* name : {"deflated.zip", "prepended.zip", "sfx.exe", "commented.zip"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(ends(testing_support::ReadAll(Fixture("zip", name))));
  }
  EXPECT_FALSE(ends(testing_support::ReadAll(Fixture("zip", "src/a.txt"))));
  auto cut = testing_support::ReadAll(Fixture("zip", "deflated.zip"));
  cut.resize(cut.size() - 30);
  EXPECT_FALSE(ends(cut));
  EXPECT_FALSE(ends({}));
}

TEST(ZipReader, RefusalsAndDamage) {
  cZip zip;
  EXPECT_EQ(zip.Unpack(All(0), L"x"), kUnpackRefused);
  ASSERT_TRUE(zip.GetContents(Fixture("zip", "deflated.zip")));
  testing_support::TempFolder tmp;
  std::vector<bool> short_selection(static_cast<size_t>(zip.FileCount()), true);
  EXPECT_EQ(zip.Unpack(short_selection, tmp.path()), kUnpackRefused);
  EXPECT_TRUE(ListTree(tmp.path()).empty());

  // Damage the middle of the deflated text entry: reported, counted, still written.
  auto bytes = testing_support::ReadAll(Fixture("zip", "deflated.zip"));
  int32_t target = 0;
  for (int32_t i = 1; i <= zip.FileCount(); ++i)
    if (zip.FileName(i) == L"a.txt") target = i;
  ASSERT_GT(target, 0);
  std::wstring copy = tmp / L"damaged.zip";
  // Local header of a.txt: find it by its name after a local signature.
  std::string s(bytes.begin(), bytes.end());
  size_t at = s.find(std::string("PK\x03\x04", 4));
  while (at != std::string::npos && s.compare(at + 30, 5, "a.txt") != 0)
    at = s.find(std::string("PK\x03\x04", 4), at + 4);
  ASSERT_NE(at, std::string::npos);
  for (size_t k = 0; k < 40; ++k) bytes[at + 30 + 5 + 200 + k] ^= 0x5A;
  testing_support::WriteAll(copy, bytes);
  cZip damaged;
  archive_test::Messages msgs(damaged);
  ASSERT_TRUE(damaged.GetContents(copy));
  testing_support::TempFolder out;
  EXPECT_EQ(damaged.Unpack(All(damaged.FileCount()), out.path()), kUnpackDone);
  EXPECT_TRUE(msgs.Has(L"CRC计算失败") || msgs.Has(L"解压大小错误"));
  EXPECT_GE(damaged.FailedEntryCount(), 1);
  EXPECT_TRUE(ListTree(out.path()).count("a.txt"));
}

TEST(ZipReader, CancelFromListenerStopsBeforeNextEntry) {
  cZip zip;
  ASSERT_TRUE(zip.GetContents(Fixture("zip", "password.zip")));
  zip.SetCancel(true);  // cleared by Unpack
  auto pw = zip.RequirePassword.Subscribe([&](std::wstring& p) {
    p = L"secret";
    zip.SetCancel(true);
  });
  testing_support::TempFolder tmp;
  EXPECT_EQ(zip.Unpack(All(zip.FileCount()), tmp.path()), kUnpackDone);
  int written = 0;
  for (int32_t i = 1; i <= zip.FileCount(); ++i) written += zip.WrittenPath(i).empty() ? 0 : 1;
  EXPECT_LE(written, 2);  // folders before it, then the first encrypted entry
}

TEST(ZipReader, PackWritesWhatTheReaderReadsBack) {
  testing_support::TempFolder tmp;
  std::vector<std::wstring> files = {Fixture("zip", "src/a.txt"), Fixture("zip", "src/sub/b.bin")};
  for (int16_t level : {0, 6}) {
    cZip zip;
    std::wstring archive = tmp / (L"packed" + std::to_wstring(level) + L".zip");
    ASSERT_TRUE(zip.Pack(archive, files, level));
    cZip back;
    ASSERT_TRUE(back.GetContents(archive));
    ASSERT_EQ(back.FileCount(), 2);
    EXPECT_EQ(back.Method(1), level ? L"Deflated" : L"No Compression");
    std::vector<uint8_t> content;
    ASSERT_TRUE(back.GetFileContent(L"B.BIN", content));
    EXPECT_EQ(content, testing_support::ReadAll(files[1]));
  }
  cZip zip;
  EXPECT_FALSE(zip.Pack(tmp / L"bad.zip", {tmp / L"missing.bin"}, 6));
}

// Archives other extractors read: each of ours equals what unzip / 7z gave.
TEST(ZipReader, HostileLayoutsUnpackLikeTheRealTools) {
  struct Case {
    const char* archive;
    const char* expected;
  } cases[] = {{"prepended.zip", "expected_prepended"},
               {"end_past.zip", "expected_deflated"},
               {"end_past_dir.zip", "expected_deflated"}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.archive);
    cZip zip;
    testing_support::TempFolder tmp;
    ASSERT_TRUE(zip.GetContents(Fixture("zip", c.archive)));
    ASSERT_EQ(zip.Unpack(All(zip.FileCount()), tmp.path()), kUnpackDone);
    EXPECT_EQ(zip.FailedEntryCount(), 0);
    ExpectSameTree(tmp.path(), c.expected);
  }
}

// An encrypted first entry, no password known: only that entry is skipped.
TEST(ZipReader, EncryptedEntryHidesNoLaterEntry) {
  for (bool ignore : {true, false}) {
    cZip zip;
    archive_test::Messages msgs(zip);
    testing_support::TempFolder tmp;
    ASSERT_TRUE(zip.GetContents(Fixture("zip", "encrypted_first.zip")));
    zip.SetIgnorePasswordProtected(ignore);
    EXPECT_EQ(zip.Unpack(All(zip.FileCount()), tmp.path()), kUnpackStoppedProtected);
    ExpectSameTree(tmp.path(), "expected_encrypted_first");
    EXPECT_TRUE(zip.WrittenPath(1).empty());
    EXPECT_FALSE(zip.WrittenPath(2).empty());
  }
}

// Same names, case-only differences, names the cleaning maps together, names
// with nothing left and names too long: every entry gets its own file, and
// the files hold exactly what Python's zipfile reads from the entries.
TEST(ZipReader, CollidingNamesEachGetTheirOwnFile) {
  cZip zip;
  archive_test::Messages msgs(zip);
  testing_support::TempFolder tmp;
  ASSERT_TRUE(zip.GetContents(Fixture("zip", "collide.zip")));
  ASSERT_EQ(zip.FileCount(), 9);
  ASSERT_EQ(zip.Unpack(All(zip.FileCount()), tmp.path()), kUnpackDone);
  std::set<std::string> contents;
  std::set<std::wstring> paths;
  for (int32_t i = 1; i <= zip.FileCount(); ++i) {
    std::wstring w = zip.WrittenPath(i);
    ASSERT_FALSE(w.empty()) << i;
    EXPECT_TRUE(paths.insert(text::Upper(w)).second) << text::ToUtf8(w);
    auto bytes = testing_support::ReadAll(w);
    contents.insert(std::string(bytes.begin(), bytes.end()));
  }
  for (int i = 0; i < 9; ++i)
    EXPECT_TRUE(contents.count("entry " + std::to_string(i) + " of the colliding names\n")) << i;
  std::string noted;
  for (size_t k = 0; k < msgs.texts.size(); ++k)
    if (msgs.texts[k].starts_with(L"文件名")) noted += text::ToUtf8(msgs.entries[k]).substr(0, 8) + "|";
  EXPECT_EQ(noted, "same.txt|CASE.TXT|x_y.txt|...|LLLLLLLL|");  // one per renamed entry: the last five of the nine
}

// Twenty directory records share one deflate stream of 8 MiB: the budget of
// the top-level file stops the unpack, and nothing beyond it is written.
TEST(ZipReader, BudgetBoundsOverlappingEntries) {
  cZip zip;
  archive_test::Messages msgs(zip);
  testing_support::TempFolder tmp;
  ASSERT_TRUE(zip.GetContents(Fixture("zip", "overlap.zip")));
  ASSERT_EQ(zip.FileCount(), 20);
  cUnpackBudget budget(20u << 20, 0);
  zip.SetBudget(&budget);
  std::vector<int32_t> handed;
  auto c = zip.EntryWritten.Subscribe(
      [&](int32_t n, const std::wstring& path, bool&) {
        handed.push_back(n);
        EXPECT_EQ(path, zip.WrittenPath(n));
      });
  EXPECT_EQ(zip.Unpack(All(zip.FileCount()), tmp.path()), kUnpackStoppedBudget);
  EXPECT_TRUE(budget.Spent());
  EXPECT_TRUE(msgs.Has(kBudgetSpentMessage));
  uint64_t on_disk = 0;
  for (auto& [rel, item] : ListTree(tmp.path())) on_disk += item.bytes.size();
  EXPECT_LE(on_disk, 20u << 20);
  EXPECT_EQ(on_disk, budget.BytesTaken());
  EXPECT_EQ(handed, (std::vector<int32_t>{1, 2, 3}));  // two whole entries and the cut one
  // The entry count limits too, and a listener can stop the unpack itself.
  cUnpackBudget few(0, 1);
  zip.SetBudget(&few);
  testing_support::TempFolder tmp2;
  EXPECT_EQ(zip.Unpack(All(zip.FileCount()), tmp2.path()), kUnpackStoppedBudget);
  EXPECT_EQ(few.EntriesTaken(), 1u);
  zip.SetBudget(nullptr);
  auto stop = zip.EntryWritten.Subscribe([](int32_t, const std::wstring&, bool& s) { s = true; });
  testing_support::TempFolder tmp3;
  handed.clear();
  EXPECT_EQ(zip.Unpack(All(zip.FileCount()), tmp3.path()), kUnpackStoppedBudget);
  EXPECT_EQ(handed, (std::vector<int32_t>{1}));
}

}  // namespace

namespace {

// Our output holds exactly the expected tree's files (bytes only: the
// expected files of these shapes were made, not extracted, so their times differ).
void ExpectSameFiles(const std::wstring& ours, const std::string& expected) {
  auto a = ListTree(ours);
  auto b = ListTree(Fixture("zip", expected));
  ASSERT_FALSE(b.empty());
  for (auto& [rel, item] : b) {
    ASSERT_TRUE(a.count(rel)) << rel;
    EXPECT_TRUE(a[rel].bytes == item.bytes) << rel;
  }
  EXPECT_EQ(a.size(), b.size());
}

// Central sizes too small or too large, a lying data descriptor (deflated
// and stored), an end record inside the archive comment (empty, or naming a
// clean entry there), Reduce entries: each entry is read from its local
// header and its data, the EICAR test file whole, the entry after it too.
TEST(ZipReader, LyingRecordsHideNoEntry) {
  for (const char* name : {"central_small", "central_small_deflated", "central_large",
                           "descriptor_lies", "descriptor_lies_stored", "comment_end",
                           "comment_fake", "reduced"}) {
    SCOPED_TRACE(name);
    cZip zip;
    testing_support::TempFolder tmp;
    ASSERT_TRUE(zip.GetContents(Fixture("zip", std::string(name) + ".zip")));
    EXPECT_EQ(zip.FileCount(), 2);
    ASSERT_EQ(zip.Unpack(All(zip.FileCount()), tmp.path()), kUnpackDone);
    ExpectSameFiles(tmp.path(), std::string("expected_") + name);
  }
}

// An end record whose entry count is smaller than the directory (1 of 3, or
// 0) hides no entry: every record before it is read, as unzip reads them,
// and the difference is said, not taken as a reason to stop.
TEST(ZipReader, DirectoryWinsOverTheEndRecordsCount) {
  for (const char* name : {"count_1", "count_0"}) {
    SCOPED_TRACE(name);
    cZip zip;
    std::vector<std::wstring> notes;
    auto seen = zip.Progress.Subscribe(
        [&](const std::wstring&, const std::wstring&, const std::wstring& message, bool error) {
          if (error) notes.push_back(message);
        });
    testing_support::TempFolder tmp;
    ASSERT_TRUE(zip.GetContents(Fixture("zip", std::string(name) + ".zip")));
    EXPECT_EQ(zip.FileCount(), 3);
    EXPECT_EQ(notes.size(), 1u);
    ASSERT_EQ(zip.Unpack(All(zip.FileCount()), tmp.path()), kUnpackDone);
    ExpectSameTree(tmp.path(), std::string("expected_") + name);
  }
}

// A Reduce entry that claims 2 GiB and expands to 77 MB is decoded as it
// streams: the budget's stop test (the time limit, a cancel) ends it after
// the pieces already asked about, and the bytes limit holds without the
// entry ever being held whole.
TEST(ZipReader, ReduceStreamsUnderTheBudget) {
  cZip zip;
  ASSERT_TRUE(zip.GetContents(Fixture("zip", "reduce_bomb.zip")));
  ASSERT_EQ(zip.FileCount(), 2);
  {
    cUnpackBudget stop_soon(0, 0);
    int asked = 0;
    stop_soon.SetStopTest([&] { return ++asked > 3; });
    zip.SetBudget(&stop_soon);
    testing_support::TempFolder tmp;
    EXPECT_EQ(zip.Unpack(All(zip.FileCount()), tmp.path()), kUnpackStoppedBudget);
    EXPECT_LE(stop_soon.BytesTaken(), 4u << 20);
  }
  {
    cUnpackBudget bytes(8u << 20, 0);
    zip.SetBudget(&bytes);
    testing_support::TempFolder tmp;
    EXPECT_EQ(zip.Unpack(All(zip.FileCount()), tmp.path()), kUnpackStoppedBudget);
    uint64_t on_disk = 0;
    for (auto& [rel, item] : ListTree(tmp.path())) on_disk += item.bytes.size();
    EXPECT_LE(on_disk, 8u << 20);
    EXPECT_GT(on_disk, 0u);
  }
  // The entry after the bomb, unpacked on its own, is the test file.
  zip.SetBudget(nullptr);
  std::vector<bool> second(3, false);
  second[2] = true;
  testing_support::TempFolder tmp;
  ASSERT_EQ(zip.Unpack(second, tmp.path()), kUnpackDone);
  auto tree = ListTree(tmp.path());
  ASSERT_TRUE(tree.count("eicar.com"));
  EXPECT_EQ(std::string(tree["eicar.com"].bytes.begin(), tree["eicar.com"].bytes.end()),
            "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*");
}

}  // namespace
