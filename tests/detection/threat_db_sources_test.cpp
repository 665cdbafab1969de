/*
 * Checks the path from threat database source text to compiled caches. Text is split at separator
 * lines, and each section is parsed under its section number into a header or into records
 * appended to an array. The arrays are then sorted and assembled into cache bytes. Most tests feed
 * strings straight to one of these steps, while the later ones load files from the fixture folder
 * or from a temporary data folder. The parser needs an array that has been Reset, so the tests
 * start from Fresh().
 */
#include "detection/threat_db_sources.h"

#include <algorithm>
#include <random>

#include "detection/threat_db_support.h"
#include "threat_db_test_util.h"

namespace {

using basCoreEngine::ParseThreatDBSection;
using dbtest::DbFolder;

// Reset is what makes an array accept records. One that is only default-constructed is refused by
// the parser, as BadLinesDoNotStopTheSection shows with its second array.
ThreatDBRecords Fresh() {
  ThreatDBRecords r;
  r.Reset();
  return r;
}

TEST(ThreatDBSourcesTest, HeaderSection) {
  ThreatDBRecords recs = Fresh();
  ThreatDBFileHeader h;
  std::wstring s = L"Info:core list\r\nDate:2008-6-12 12:49:12";
  // Section 0 fills the header and adds no records, so the result is false although both lines
  // were understood. The text must be a named variable because the parser takes it by reference
  // and empties it.
  EXPECT_FALSE(ParseThreatDBSection(recs, s, 0, h));
  EXPECT_EQ(h.Info, L"core list");  // the line's carriage return is no part of it
  EXPECT_EQ(h.Date, L"2008-6-12 12:49:12");
  std::wstring no_colon = L"Information\nDate 2008-1-1";
  // The same header object is passed again while it still holds the first parse's values, so the
  // empty fields below also show that old values do not survive.
  ParseThreatDBSection(recs, no_colon, 0, h);
  EXPECT_TRUE(h.Info.empty());
  EXPECT_TRUE(h.Date.empty());
  EXPECT_TRUE(recs.items.empty());
}

TEST(ThreatDBSourcesTest, RecordLinesTable) {
  // Aggregate order in want is Name, Signature, Kind, OffsetText, Number, Extra. For rows that are
  // not read, want stays empty and is not compared.
  struct Case {
    int32_t section;
    const wchar_t* line;
    bool read;
    ThreatDBRecord want;
  };
  // Field order depends on the section: 1 is name=signature, 2 is name:kind:offset:signature with
  // an optional extra number, and 3 is signature:number:name. So "Worm.B:2:512:4d5a:7" gives Kind
  // 2, OffsetText "512", Signature "4d5a" and Extra 7. Section 4 yields an empty record whatever
  // the line says. A number outside 32 bits, such as 2147483648, rejects the whole line.
  const Case cases[] = {
      {1,
       L"Trojan.A=0123456789abcdef0123456789abcdef",
       true,
       {L"Trojan.A", L"0123456789abcdef0123456789abcdef", 0, L"", 0, 0}},
      // A line's carriage return is no part of its last field.
      {1,
       L"Trojan.A=0123456789abcdef0123456789abcdef\r",
       true,
       {L"Trojan.A", L"0123456789abcdef0123456789abcdef", 0, L"", 0, 0}},
      {2, L"Worm.B:22:-1:6576616C28\r", true, {L"Worm.B", L"6576616C28", 22, L"-1", 0, 0}},
      {3,
       L"0123456789abcdef0123456789abcdef:3:Fixed\r",
       true,
       {L"Fixed", L"0123456789abcdef0123456789abcdef", 0, L"", 3, 0}},
      {1, L"abcdef=12345\r", false, {}},  // 12 characters before its line end
      {2, L"Worm.B:22:-1:6576616C28", true, {L"Worm.B", L"6576616C28", 22, L"-1", 0, 0}},
      {2, L"Worm.B:2:512:4d5a:7", true, {L"Worm.B", L"4d5a", 2, L"512", 0, 7}},
      {2, L"Worm.B: 2.5 :0:4d5a", true, {L"Worm.B", L"4d5a", 2, L"0", 0, 0}},  // halves to even
      {2, L"Worm.B:&H10:0:4d5a", true, {L"Worm.B", L"4d5a", 16, L"0", 0, 0}},
      {2,
       L"EICAR.Test.File:1:0:44d88612fea8a8f36de82e1278abb02f",
       true,
       {L"EICAR.Test.File", L"44d88612fea8a8f36de82e1278abb02f", 1, L"0", 0, 0}},
      {3,
       L"0123456789abcdef0123456789abcdef:3:Fixed",
       true,
       {L"Fixed", L"0123456789abcdef0123456789abcdef", 0, L"", 3, 0}},
      {4, L"anything at all here", true, {}},
      // Exactly 12 characters is too short; 13 is read.
      {1, L"abcdef=12345", false, {}},
      {1, L"abcdef=123456", true, {L"abcdef", L"123456", 0, L"", 0, 0}},
      // Bad lines are skipped on their own, nothing is put in their place.
      {1, L"no equals sign here", false, {}},
      {2, L"LongerName:1:0", false, {}},
      {2, L"Name:99999999999:0:4d5a", false, {}},
      {2, L"Name:1:0:4d5a:2147483648", false, {}},
      {3, L"0123456789abcdef:1e10:Name", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text::ToUtf8(c.line));
    ThreatDBRecords recs = Fresh();
    ThreatDBFileHeader h;
    // A section cut out after a separator still begins with that separator's line end, hence the
    // leading newline. The trailing one leaves an empty last line, which must not add a second
    // record.
    std::wstring s = L"\n" + std::wstring(c.line) + L"\n";
    EXPECT_EQ(ParseThreatDBSection(recs, s, c.section, h), c.read);
    // The parser uses up its input even when it reads nothing from it.
    EXPECT_TRUE(s.empty());
    if (!c.read) {
      EXPECT_TRUE(recs.items.empty());
      continue;
    }
    // ASSERT rather than EXPECT, because items[0] is accessed next and would be out of range on an
    // empty array.
    ASSERT_EQ(recs.items.size(), 1u);
    const auto& r = recs.items[0];
    EXPECT_EQ(r.Name, c.want.Name);
    EXPECT_EQ(r.Signature, c.want.Signature);
    EXPECT_EQ(r.Kind, c.want.Kind);
    EXPECT_EQ(r.OffsetText, c.want.OffsetText);
    EXPECT_EQ(r.Number, c.want.Number);
    EXPECT_EQ(r.Extra, c.want.Extra);
  }
}

TEST(ThreatDBSourcesTest, BadLinesDoNotStopTheSection) {
  ThreatDBRecords recs = Fresh();
  recs.items.push_back({L"Earlier", L"ffff", 0, L"", 0, 0});
  ThreatDBFileHeader h;
  // The broken lines have 15 characters and fail for want of an equals sign, while "short" fails
  // on length. Two good lines plus the earlier record make three.
  std::wstring s =
      L"\nbroken line one\nbroken line "
      L"two\nGood.One=aaaaaaaaaaaaaaaa\nshort\nGood.Two=bbbbbbbbbbbbbbbb";
  EXPECT_TRUE(ParseThreatDBSection(recs, s, 1, h));
  ASSERT_EQ(recs.items.size(), 3u);
  EXPECT_EQ(recs.items[0].Name, L"Earlier");  // appended to what the array held
  EXPECT_EQ(recs.items[1].Name, L"Good.One");
  EXPECT_EQ(recs.items[2].Name, L"Good.Two");
  for (const auto& r : recs.items) EXPECT_NE(r.Name, L"EICAR.Test.File");

  ThreatDBRecords never;  // never allocated: nothing is read
  std::wstring t = L"\nGood.One=aaaaaaaaaaaaaaaa";
  EXPECT_FALSE(ParseThreatDBSection(never, t, 1, h));
  EXPECT_TRUE(never.items.empty());
}

TEST(ThreatDBSourcesTest, SectionsSplitAtTheSeparator) {
  auto parts = basCoreEngine::SplitThreatDBSections(
      L"Info:x\r\nDate:y\r\n--------Quorlin--------\r\nA=1\r\n--------Quorlin----------------"
      L"Quorlin--------");
  // Only CR LF + separator divides; a separator without CR LF is text.
  ASSERT_EQ(parts.size(), 3u);
  // The CR LF before a separator belongs to the divider and is dropped, while the one after it
  // stays at the head of the next section. The parser therefore has to cope with a leading line
  // end.
  EXPECT_EQ(parts[0], L"Info:x\r\nDate:y");
  EXPECT_EQ(parts[1], L"\r\nA=1");
  EXPECT_EQ(parts[2], L"--------Quorlin--------");
}

// A source saved with CR LF line ends compiles to the same caches as the
// same source saved with LF: no signature, pattern or fix-list entry is lost.
TEST(ThreatDBSourcesTest, CrLfSourceCompilesAsLfSource) {
  // Even in this LF text the separators follow CR LF, since the splitter would not divide there
  // otherwise. The fix list names the signature of Trojan.Fixed, under a different name.
  const std::wstring lf =
      L"Info:line ends\nDate:2026-12-12 12:00:00"
      L"\r\n--------Quorlin--------\n"
      L"Trojan.A=0123456789abcdef0123456789abcdef\n"
      L"Trojan.B=fedcba9876543210fedcba9876543210\n"
      L"Trojan.Fixed=00112233445566778899aabbccddeeff"
      L"\r\n--------Quorlin--------\n"
      L"Worm.C:2:0:4d5a9000\n"
      L"Worm.D:22:-1:6576616c28\n"
      L"Worm.E:2:512:4d5a:7"
      L"\r\n--------Quorlin--------\n"
      L"00112233445566778899aabbccddeeff:1:Fixed";
  std::wstring crlf;
  for (wchar_t c : lf) {
    // A newline that already follows a carriage return is left alone, so the separators keep CR LF
    // and do not become CR CR LF.
    if (c == L'\n' && (crlf.empty() || crlf.back() != L'\r')) crlf += L'\r';
    crlf += c;
  }
  // Guards the test itself: with two identical texts every comparison below would pass without
  // proving anything.
  ASSERT_NE(crlf, lf);
  struct Parsed {
    ThreatDBFileHeader header;
    ThreatDBRecords md5 = Fresh(), patterns = Fresh(), fix = Fresh();
  };
  auto parse = [](const std::wstring& text) {
    Parsed p;
    auto sections = basCoreEngine::SplitThreatDBSections(text);
    EXPECT_EQ(sections.size(), 4u);
    // The index is both section number and target. Section 0 adds no records, so handing it the
    // md5 array is only a filler.
    ThreatDBRecords* arrays[] = {&p.md5, &p.md5, &p.patterns, &p.fix};
    // The count check above does not stop the test, so the bound of 4 keeps arrays[k] in range if
    // the split goes wrong.
    for (size_t k = 0; k < sections.size() && k < 4; ++k)
      ParseThreatDBSection(*arrays[k], sections[k], static_cast<int32_t>(k), p.header);
    return p;
  };
  const Parsed a = parse(lf), b = parse(crlf);
  EXPECT_EQ(b.header.Info, a.header.Info);
  EXPECT_EQ(b.header.Date, a.header.Date);
  EXPECT_EQ(a.md5.items.size(), 3u);
  EXPECT_EQ(a.patterns.items.size(), 3u);
  EXPECT_EQ(a.fix.items.size(), 1u);
  auto compile = [](int32_t groupType, const ThreatDBRecords& records, const ThreatDBRecords& fix,
                    int32_t& written) {
    // Seeded alike on each call, so whatever the assembly draws from the generator is the same for
    // both sources and cannot cause a difference.
    std::mt19937 random(11);
    // Sorting works on a copy because the parsed records are const and serve both sources'
    // comparison unchanged.
    std::vector<ThreatDBRecord> sorted = records.items;
    std::stable_sort(sorted.begin(), sorted.end(), basCoreEngine::ThreatRecordLess);
    return basCoreEngine::AssembleDBCache(groupType, sorted, &fix.items, L"1", L"2026-12-12",
                                          random, written);
  };
  struct Group {
    int32_t type;
    // A member pointer lets one row pick the same array out of both parsed sources.
    const ThreatDBRecords Parsed::*records;
    int32_t written;  // the fixed MD5 is left out; every pattern compiles
  };
  const Group groups[] = {{kThreatDBCore, &Parsed::md5, 2},
                          {kThreatDBPattern, &Parsed::patterns, 3}};
  for (const auto& g : groups) {
    SCOPED_TRACE(g.type);
    // Starting at -1 makes a compile that never sets its count fail the checks below.
    int32_t written_lf = -1, written_crlf = -1;
    const auto from_lf = compile(g.type, a.*g.records, a.fix, written_lf);
    const auto from_crlf = compile(g.type, b.*g.records, b.fix, written_crlf);
    EXPECT_EQ(written_lf, g.written);
    EXPECT_EQ(written_crlf, g.written);
    // Byte for byte, save the build time the header carries.
    ASSERT_EQ(from_crlf.size(), from_lf.size());
    // Ends as the highest index at which the two caches differ, or 0 if they are equal. A
    // difference at byte 199 still passes, one at byte 200 fails.
    size_t last_difference = 0;
    for (size_t k = 0; k < from_lf.size(); ++k)
      if (from_lf[k] != from_crlf[k]) last_difference = k;
    EXPECT_LT(last_difference, 200u);
  }
}

TEST(ThreatDBSourcesTest, MakersSourcesLoad) {
  struct Case {
    const char* db;
    const wchar_t* file;
    size_t records;
    const wchar_t* date;
  };
  const Case cases[] = {
      {"default_db", L"KorvantaCore.ktf", 1,
       L"2026-12-12 12:00:00"},  // one record counts as loaded
      {"zlib_db", L"KorvantaCore.ktf", 1, L"2026-12-12 12:00:00"},
      {"zlib_db", L"KorvantaExtension.ktf", 1, L"2026-12-12 12:00:00"},
      {"lookup_db", L"TCoreA.ktf", 12, L"2008-6-12 12:49:12"},
      {"lookup_db", L"TPattern.ktf", 7, L"2008-1-17 21:50"},
      {"lookup_db", L"TFix.ktf", 1, L"2008-8-4 15:50:30"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.db);
    // A new array for each row, since loading appends and the counts would otherwise add up.
    ThreatDBRecords recs = Fresh();
    ThreatDBFileHeader h;
    std::wstring path =
        testing_support::FixtureDir("detection") + text::FromUtf8(c.db) + L"\\" + c.file;
    EXPECT_TRUE(basCoreEngine::LoadThreatDBFile(recs, path, true, h));
    EXPECT_EQ(recs.items.size(), c.records);
    EXPECT_EQ(h.Date, c.date);
  }
  ThreatDBRecords recs = Fresh();
  ThreatDBFileHeader h;
  std::wstring ext =
      testing_support::FixtureDir("detection") + L"default_db\\KorvantaExtension.ktf";
  ASSERT_TRUE(basCoreEngine::LoadThreatDBFile(recs, ext, true, h));
  EXPECT_EQ(recs.items[0].Kind, 4);
  EXPECT_EQ(recs.items[0].OffsetText, L"-1");
  std::wstring text;
  // The signature field holds the pattern as hex digits. Decoding it must give back the standard
  // EICAR test string character for character.
  ASSERT_TRUE(threat_db::DeHexText(recs.items[0].Signature, text));
  EXPECT_EQ(text, L"X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*");
}

TEST(ThreatDBSourcesTest, UnreadableSourcesLeaveTheArray) {
  // Must come before any use of DataFolder(), because its constructor points the base folder at a
  // temporary directory and its destructor undoes that.
  DbFolder f;
  ThreatDBRecords recs = Fresh();
  recs.items.push_back({L"Kept", L"1", 0, L"", 0, 0});
  ThreatDBFileHeader h;
  EXPECT_FALSE(basCoreEngine::LoadThreatDBFile(recs, DataFolder() + L"missing.ktf", true, h));
  std::wstring junk = DataFolder() + L"junk.ktf";
  // Present and 5000 bytes long, so the refusal here cannot come from a missing file as it does
  // above.
  testing_support::WriteAll(junk, std::string(5000, '\x5a'));
  EXPECT_FALSE(basCoreEngine::LoadThreatDBFile(recs, junk, true, h));
  ASSERT_EQ(recs.items.size(), 1u);
  EXPECT_EQ(recs.items[0].Name, L"Kept");
}

TEST(ThreatDBSourcesTest, SortByBinarySignatureOrder) {
  std::mt19937 rng(3);
  ThreatDBRecords recs = Fresh();
  // Signatures of zero to three of these seven characters allow only 1 + 7 + 49 + 343 = 400
  // values, so 5000 records are bound to contain many duplicates as well as empty signatures.
  const std::wstring alphabet = L"0aA9fF中";
  for (int k = 0; k < 5000; ++k) {
    std::wstring s;
    for (uint32_t n = rng() % 4; n; --n) s += alphabet[rng() % alphabet.size()];
    recs.items.push_back({L"N" + std::to_wstring(k), s, 0, L"", 0, 0});
  }
  // Long runs of equal signatures and sorted input terminate as well.
  for (int k = 0; k < 3000; ++k) recs.items.push_back({L"Same", L"5555", 0, L"", 0, 0});
  auto want = recs.items;
  // Both bounds are inclusive: with 8000 records the last index is 7999.
  basCoreEngine::SortThreatRecords(recs, 0, static_cast<int32_t>(recs.items.size()) - 1);
  std::stable_sort(want.begin(), want.end(), basCoreEngine::ThreatRecordLess);
  ASSERT_EQ(recs.items.size(), want.size());
  // Only signatures are compared. Records with equal signatures may end up in another order than
  // the stable sort gives, and the test leaves that open.
  for (size_t k = 0; k < want.size(); ++k) ASSERT_EQ(recs.items[k].Signature, want[k].Signature);
  basCoreEngine::SortThreatRecords(recs, 0, static_cast<int32_t>(recs.items.size()) - 1);
  EXPECT_TRUE(
      std::is_sorted(recs.items.begin(), recs.items.end(), basCoreEngine::ThreatRecordLess));
}

TEST(ThreatDBSourcesTest, LeadingNumberParse) {
  struct Case {
    const wchar_t* text;
    bool ok;
    int32_t value;
  };
  // Blanks are skipped even between digits, so "1 2" is 12, and reading stops at the first
  // character that does not fit, so "12abc" is 12 and "abc" is 0. Halves round to even: 2.5 gives
  // 2, 3.5 gives 4. &HFFFF is taken as a signed 16-bit value, hence -1, and &O17 is octal, 8 + 7 =
  // 15. The range is checked after rounding, which is why 2147483647.5 fails.
  const Case cases[] = {
      {L"512", true, 512},       {L"  -1", true, -1},        {L"2.5", true, 2},
      {L"3.5", true, 4},         {L"-2.5", true, -2},        {L"1 2", true, 12},
      {L"7\r", true, 7},         {L"abc", true, 0},          {L"", true, 0},
      {L"&H10", true, 16},       {L"&HFFFF", true, -1},      {L"&O17", true, 15},
      {L"1e3", true, 1000},      {L"12abc", true, 12},       {L"2147483647", true, 2147483647},
      {L"2147483648", false, 0}, {L"-2147483649", false, 0}, {L"2147483647.5", false, 0},
  };
  for (const auto& c : cases) {
    int32_t v = 0;
    EXPECT_EQ(threat_db::ValToInt32(c.text, v), c.ok) << text::ToUtf8(c.text);
    // The output is compared only on success; the value in a failing row is a placeholder.
    if (c.ok) {
      EXPECT_EQ(v, c.value) << text::ToUtf8(c.text);
    }
  }
}

}  // namespace
