// The cabinet reader against cabinets made by gcab, with cabextract's listing
// and extraction as the answer.
#include <windows.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "readers/cab/cab_file.h"
#include "support/test_support.h"

namespace {

using testing_support::ReadAll;
using testing_support::TempFolder;

std::wstring CabFixture(const std::wstring& name) {
  return testing_support::FixtureDir("readers") + L"cab\\" + name;
}

// Splits the answer at line feeds, one stored name per line. Only a line feed completes a name, so
// a last line without one is dropped. Bytes are widened one by one, which gives the right name
// only for ASCII.
std::vector<std::wstring> ExpectedNames(const std::wstring& cab) {
  const auto bytes = ReadAll(CabFixture(cab + L".names"));
  std::vector<std::wstring> names;
  std::wstring cur;
  for (uint8_t b : bytes) {
    if (b == '\n') {
      names.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(static_cast<wchar_t>(b));
    }
  }
  return names;
}

// Collects what the cabinet object reports through its events, so a test can compare it
// afterwards. The handlers capture this, so a Recorder must stay where it was built as long as
// they can be called.
struct Recorder {
  std::vector<std::wstring> messages;
  std::vector<std::wstring> found;  // folder part + file part
  std::vector<int32_t> sizes;
  std::vector<std::wstring> written;
  Event<const std::wstring&, const std::wstring&, const std::wstring&, bool>::Connection c1;
  Event<const std::wstring&, double, int32_t, const std::wstring&>::Connection c2;
  Event<const std::wstring&>::Connection c3;
  explicit Recorder(cCABFile& cab) {
    c1 = cab.Progress.Subscribe([this](const std::wstring&, const std::wstring&,
                                       const std::wstring& m, bool) { messages.push_back(m); });
    c2 = cab.FileFound.Subscribe(
        [this](const std::wstring& file, double, int32_t size, const std::wstring& folder) {
          // The folder part ends in its backslash, so joining is enough: "sub\" and "b.txt" give
          // "sub\b.txt".
          found.push_back(folder + file);
          sizes.push_back(size);
        });
    c3 = cab.AfterExtract.Subscribe([this](const std::wstring& t) { written.push_back(t); });
  }
};

// The parameter is the base name of a fixture set: "stored" stands for stored.cab, its name list
// stored.names and the extracted tree stored.out.
class CabinetKinds : public ::testing::TestWithParam<const wchar_t*> {};

// Listing, counting and unpacking agree with cabextract, stored and MSZIP alike.
TEST_P(CabinetKinds, ListsCountsAndExtractsLikeCabextract) {
  const std::wstring kind = GetParam();
  const auto expected = ExpectedNames(kind);
  ASSERT_FALSE(expected.empty());

  cCABFile cab;
  Recorder rec(cab);
  ASSERT_TRUE(cab.GetContents(CabFixture(kind + L".cab")));
  EXPECT_EQ(rec.found, expected);
  EXPECT_EQ(cab.FileCount(), static_cast<int32_t>(expected.size()));
  // Asked again on purpose: a repeated count must neither add to the first nor reset it.
  EXPECT_EQ(cab.FileCount(), static_cast<int32_t>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(cab.FileName(static_cast<int32_t>(i + 1)), expected[i]);
  // Files are numbered from 1, so 0 and one past the last are both out of range and give an empty
  // name.
  EXPECT_EQ(cab.FileName(0), L"");
  EXPECT_EQ(cab.FileName(static_cast<int32_t>(expected.size() + 1)), L"");

  TempFolder dest;
  // The selection is indexed by file number, hence one slot more than there are files; slot 0
  // belongs to none.
  std::vector<bool> all(expected.size() + 1, true);
  ASSERT_EQ(cab.Unpack(all, dest.path()), 1);
  EXPECT_TRUE(rec.messages.empty()) << (rec.messages.empty() ? "" : text::ToUtf8(rec.messages[0]));
  for (size_t i = 0; i < expected.size(); ++i) {
    const std::wstring path = dest / expected[i];
    EXPECT_EQ(cab.WrittenPath(static_cast<int32_t>(i + 1)), path);
    std::wstring host = CabFixture(kind + L".out\\" + expected[i]);
    EXPECT_EQ(ReadAll(path), ReadAll(host)) << text::ToUtf8(expected[i]);
  }
  // One AfterExtract for each file, so none is reported twice or left out.
  EXPECT_EQ(rec.written.size(), expected.size());
}

INSTANTIATE_TEST_SUITE_P(Gcab, CabinetKinds, ::testing::Values(L"stored", L"mszip"));

TEST(CabFile, FilteredWalksMatchFullNameOrFilePart) {
  cCABFile cab;
  Recorder rec(cab);
  // Naming the cabinet is enough for Extract, GetInfo and GetXML; no GetContents has to come
  // first.
  cab.SetCabName(CabFixture(L"stored.cab"));

  // Extract compares the whole stored name, any case.
  TempFolder dest;
  ASSERT_TRUE(cab.Extract(L"SUB\\B.TXT", dest.path(), L""));
  // The path takes the case stored in the cabinet, not that of the filter.
  EXPECT_EQ(rec.written, std::vector<std::wstring>{dest / L"sub\\b.txt"});
  EXPECT_FALSE(os::FileExists(dest / L"a.txt"));

  // A listing restricted to one file stops once found and still succeeds.
  ASSERT_TRUE(cab.GetInfo(L"sub\\deep\\C.BIN"));
  // The recorder is not cleared after Extract, so a single entry here also shows that Extract
  // raises no FileFound.
  EXPECT_EQ(rec.found, std::vector<std::wstring>{L"sub\\deep\\c.bin"});
  // Numbers follow the last listing: c.bin is file 1 here because it is the only one listed.
  EXPECT_EQ(cab.FileName(1), L"sub\\deep\\c.bin");
  EXPECT_TRUE(rec.messages.empty());

  // The XML listing compares the file part only.
  EXPECT_NE(cab.GetXML(L"B.TXT").find(L"<FULLNAME>sub\\b.txt</FULLNAME>"), std::wstring::npos);
  // "<FILE>" cannot match inside "<FILES>", so finding none means that no file was listed.
  EXPECT_EQ(cab.GetXML(L"SUB\\B.TXT").find(L"<FILE>"), std::wstring::npos);

  // With an output file every selected file goes to that one target.
  ASSERT_TRUE(cab.Extract(L"a.txt", dest.path(), L"renamed.bin"));
  EXPECT_EQ(ReadAll(dest / L"renamed.bin"), ReadAll(CabFixture(L"stored.out\\a.txt")));
}

TEST(CabFile, XmlOfOneFileCabinet) {
  cCABFile cab;
  cab.SetCabName(CabFixture(L"one.cab"));
  const std::wstring xml = cab.GetXML(L"");
  // The head stops at the opening DATE tag and the tail starts at the closing one, so the date
  // itself is not compared.
  const std::wstring head = L"<?xml version=\"1.0\"?><CABFILE CABFILENAME = '" +
                            CabFixture(L"one.cab") + L"'><FILES><FILE><FULLNAME>a.txt</FULLNAME>"
                            L"<NAME>a.txt</NAME><DATE>";
  ASSERT_EQ(xml.substr(0, head.size()), head);
  const std::wstring tail = L"</DATE><SIZE>5</SIZE><PATH></PATH></FILE>\r\n</FILES></CABFILE>";
  // Must come before the subtraction below, which would wrap round for a shorter text and make
  // substr throw.
  ASSERT_GE(xml.size(), tail.size());
  EXPECT_EQ(xml.substr(xml.size() - tail.size()), tail);
}

TEST(CabFile, ListenerSkipsAFileAndOthersAreWritten) {
  cCABFile cab;
  Recorder rec(cab);
  auto skip = cab.BeforeExtract.Subscribe([](const std::wstring& name, bool& s) {
    if (name == L"sub\\b.txt") s = true;
  });
  TempFolder dest;
  ASSERT_TRUE(cab.GetContents(CabFixture(L"mszip.cab")));
  // An empty selection means every file, not none.
  ASSERT_EQ(cab.Unpack({}, dest.path()), 1);
  EXPECT_FALSE(os::FileExists(dest / L"sub\\b.txt"));
  EXPECT_EQ(cab.WrittenPath(2), L"");
  EXPECT_TRUE(os::FileExists(dest / L"sub\\deep\\c.bin"));
  EXPECT_EQ(rec.written.size(), 3u);
}

TEST(CabFile, HostileNamesStayInsideTheFolder) {
  cCABFile cab;
  Recorder rec(cab);
  TempFolder outer;
  // The target lies one level below the temporary folder, so a "..\" that was followed would put
  // evil.txt in outer, where the test looks for it.
  const std::wstring dest = outer / L"x\\";
  ASSERT_TRUE(cab.GetContents(CabFixture(L"bad_names.cab")));
  EXPECT_EQ(cab.FileName(1), L"..\\evil.txt");  // the stored name is kept for display
  ASSERT_EQ(cab.Unpack({}, dest), 1);
  EXPECT_FALSE(os::FileExists(outer / L"evil.txt"));
  EXPECT_TRUE(os::FileExists(dest + L"evil.txt"));
  EXPECT_TRUE(os::FileExists(dest + L"root.txt"));
  EXPECT_EQ(cab.WrittenPath(1), dest + L"evil.txt");
  EXPECT_EQ(cab.WrittenPath(2), dest + L"root.txt");
  EXPECT_TRUE(os::FileExists(dest + L"a.txt"));
}

TEST(CabFile, CountReusesTheLastWalkUntilTheCabinetChanges) {
  TempFolder dir;
  const std::wstring path = dir / L"c.cab";
  testing_support::WriteAll(path, ReadAll(CabFixture(L"stored.cab")));
  cCABFile cab;
  cab.SetCabName(path);
  EXPECT_EQ(cab.FileCount(), 4);
  EXPECT_EQ(cab.FileCount(), 4);
  // Another cabinet under the same name is counted afresh.
  testing_support::WriteAll(path, ReadAll(CabFixture(L"one.cab")));
  FILETIME later{};
  SYSTEMTIME st{};
  GetSystemTime(&st);
  st.wYear += 1;
  SystemTimeToFileTime(&st, &later);
  // Opened without sharing, so the handle has to be closed before the cabinet is read again.
  HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Moves only the last-write time, well away from that of the first copy; two writes in quick
  // succession might otherwise differ too little to tell apart.
  SetFileTime(h, nullptr, nullptr, &later);
  CloseHandle(h);
  EXPECT_EQ(cab.FileCount(), 1);
}

TEST(CabFile, FailuresAreReported) {
  cCABFile cab;
  Recorder rec(cab);
  const std::wstring kNoName =
      L"You must set the CabName property before taking any action on the CabFile object.";
  EXPECT_EQ(cab.FileCount(), 0);
  EXPECT_FALSE(cab.GetInfo(L""));
  EXPECT_FALSE(cab.Extract(L"", L"", L""));
  cab.GetXML(L"");
  // One message from each of the four calls above, GetXML included.
  ASSERT_EQ(rec.messages.size(), 4u);
  for (auto& m : rec.messages) EXPECT_EQ(m, kNoName);

  // Cleared so that the check below sees only what the unreadable cabinet reports.
  rec.messages.clear();
  TempFolder dir;
  testing_support::WriteAll(dir / L"not.cab", std::string("this is no cabinet at all"));
  EXPECT_FALSE(cab.GetContents(dir / L"not.cab"));
  EXPECT_EQ(cab.FileCount(), 0);
  EXPECT_FALSE(rec.messages.empty());
  EXPECT_FALSE(cab.GetContents(dir / L"missing.cab"));
  // Even after a failed open the listing is a complete XML frame, just with no files in it.
  const std::wstring xml = cab.GetXML(L"");
  EXPECT_NE(xml.find(L"<FILES></FILES>"), std::wstring::npos);
}

}  // namespace
