/*
 * Checks the portable INI reader and writer on real files in a temporary folder. Reads go through
 * GetString into a buffer filled with Z, so that a missing terminator or a wrong count shows;
 * writes go through WriteString, and then the file's bytes are compared or the value is read back.
 * Recorded cases give exact answers, a batch test covers the parsed copy that reads share while a
 * ReadBatch lives, and random bytes cover input that no table lists.
 */
#include "foundation/ini_profile.h"

#include <gtest/gtest.h>

#include "foundation/text_codec.h"
#include "ini_cases.h"
#include "support/test_support.h"

using testing_support::TempFolder;
using testing_support::WriteAll;

namespace {

std::string Read(const std::wstring& file, const ini_cases::Query& q, uint32_t& count) {
  std::string buffer(q.size, 'Z');
  ini_profile::Text key, def;
  // An unset Text stands for null, which asks for the key list or gives no default; an empty
  // string is a different request.
  if (q.key) key = *q.key;
  if (q.def) def = *q.def;
  count = ini_profile::GetString(file, q.section, key, def, buffer);
  return buffer.substr(0, std::min<size_t>(count, buffer.size()));
}

TEST(IniProfile, ReadsLikeTheProfileFunctions) {
  TempFolder dir;
  for (const auto& f : ini_cases::Files()) {
    std::wstring path = dir / (text::FromUtf8(f.name) + L".ini");
    WriteAll(path, f.content);
    for (const auto& q : f.queries) {
      SCOPED_TRACE(testing::Message() << f.name << " [" << q.section << "] "
                                      << (q.key ? *q.key : "(list)") << " size " << q.size);
      uint32_t count = 0;
      std::string got = Read(path, q, count);
      EXPECT_EQ(got, q.expected);
      EXPECT_EQ(count, q.count);
    }
  }
}

TEST(IniProfile, MissingFileGivesTheDefault) {
  TempFolder dir;
  std::string buffer(16, 'Z');
  // With no file the default is still treated like a value and loses its quotes: 4 characters go
  // in and 2 come back.
  EXPECT_EQ(ini_profile::GetString(dir / L"none.ini", "S", std::string_view("k"),
                                   std::string_view("\"qd\""), buffer),
            2u);
  // The third byte must be the terminator and not the Z fill.
  EXPECT_EQ(buffer.substr(0, 3), std::string("qd\0", 3));
  EXPECT_EQ(
      ini_profile::GetString(dir / L"none.ini", "S", std::nullopt, std::string_view(""), buffer),
      0u);
  EXPECT_EQ(buffer[0], '\0');
}

TEST(IniProfile, WritesKeepOtherLinesAndOrder) {
  TempFolder dir;
  std::wstring path = dir / L"w.ini";
  WriteAll(path, std::string("; keep me\r\n[A]\r\nk1=1\r\n\r\n[B]\r\nb = 2 \r\n[C]\r\nc=3"));
  // The value loses its leading blank, and the new line goes after k1, ahead of the blank line
  // that ends [A].
  ASSERT_TRUE(
      ini_profile::WriteString(path, "A", std::string_view("k2"), std::string_view(" two")));
  // Case is ignored for both names, and blanks around the key too. The line becomes b=22: the
  // file's spelling of the key stays, the blanks around its = go.
  ASSERT_TRUE(ini_profile::WriteString(path, "b", std::string_view(" B "), std::string_view("22")));
  // c=3 has no line end, so one must be added before c2=x.
  ASSERT_TRUE(ini_profile::WriteString(path, "C", std::string_view("c2"), std::string_view("x")));
  ASSERT_TRUE(ini_profile::WriteString(path, "D", std::string_view("d"), std::string_view("4")));
  ASSERT_TRUE(ini_profile::WriteString(path, "A", std::string_view("k1"), std::nullopt));
  // Removing a key from a section that is not there succeeds and adds no [Z].
  ASSERT_TRUE(ini_profile::WriteString(path, "Z", std::string_view("z"), std::nullopt));
  auto bytes = testing_support::ReadAll(path);
  EXPECT_EQ(
      std::string(bytes.begin(), bytes.end()),
      "; keep me\r\n[A]\r\nk2=two\r\n\r\n[B]\r\nb=22\r\n[C]\r\nc=3\r\nc2=x\r\n[D]\r\nd=4\r\n");
  // A null key removes the header of [B] with its keys; the blank line above it belongs to [A] and
  // stays.
  ASSERT_TRUE(ini_profile::WriteString(path, "B", std::nullopt, std::nullopt));
  bytes = testing_support::ReadAll(path);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            "; keep me\r\n[A]\r\nk2=two\r\n\r\n[C]\r\nc=3\r\nc2=x\r\n[D]\r\nd=4\r\n");
  // Deleting in a missing file succeeds and creates nothing; a missing folder fails.
  EXPECT_TRUE(ini_profile::WriteString(dir / L"none.ini", "S", std::nullopt, std::nullopt));
  EXPECT_FALSE(testing_support::ReadAll(path).empty());
  EXPECT_FALSE(ini_profile::WriteString(dir / L"no\\x.ini", "S", std::string_view("k"),
                                        std::string_view("v")));
}

// Inside a read batch the file is parsed once: bytes changed behind the
// batch's back are not seen until it ends (a nested batch's end keeps the
// copy), while a write through the profile writer is saved at once and read
// back inside the batch.
TEST(IniProfile, ReadBatchParsesOnceAndSeesItsOwnWrites) {
  TempFolder dir;
  const std::wstring path = dir / L"b.ini";
  WriteAll(path, std::string("[S]\r\na=1\r\nb=2\r\n"));
  auto value = [&](const char* key) {
    std::string buffer(32, 'Z');
    const uint32_t n = ini_profile::GetString(path, "S", std::string_view(key), std::string_view("-"), buffer);
    return buffer.substr(0, n);
  };
  {
    ini_profile::ReadBatch batch;
    EXPECT_EQ(value("a"), "1");
    // WriteAll bypasses the profile writer, so the batch does not learn of the new bytes.
    WriteAll(path, std::string("[S]\r\na=9\r\nb=8\r\n"));
    {
      ini_profile::ReadBatch inner;
      EXPECT_EQ(value("a"), "1");
    }
    EXPECT_EQ(value("b"), "2") << "the nested batch's end dropped the copy";
    ASSERT_TRUE(ini_profile::WriteString(path, "S", std::string_view("c"), std::string_view("3")));
    EXPECT_EQ(value("c"), "3");
    // The write took the file as it was on disk, then the batch read it anew.
    EXPECT_EQ(value("a"), "9");
  }
  WriteAll(path, std::string("[S]\r\na=5\r\n"));
  EXPECT_EQ(value("a"), "5") << "a copy outlived its batch";
}

// Files of random INI-like bytes: every read stays inside its buffer and a value
// just written reads back.
TEST(IniProfile, ArbitraryBytesAreReadSafely) {
  TempFolder dir;
  std::wstring path = dir / L"noise.ini";
  const std::string alphabet =
      "[]=;\"' \t\r\n\x1a\xa1\xd6\xd0"
      "abkS";
  // A fixed seed gives the same files on each run, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so the high 16 are used.
    return seed >> 16;
  };
  for (int round = 0; round < 150; ++round) {
    std::string content;
    size_t length = next() % 120;
    for (size_t i = 0; i < length; ++i) content += alphabet[next() % alphabet.size()];
    WriteAll(path, content);
    // Size 1 has room for the terminator alone, so the count must be 0.
    for (uint32_t size : {1u, 2u, 3u, 7u, 64u}) {
      for (const char* section : {"S", "", "a", "[S"}) {
        std::string buffer(size, 'Z');
        uint32_t n =
            ini_profile::GetString(path, section, std::nullopt, std::string_view("d"), buffer);
        EXPECT_LT(n, size);
        n = ini_profile::GetString(path, section, std::string_view("k"), std::nullopt, buffer);
        EXPECT_LT(n, size);
        EXPECT_EQ(buffer[n], '\0');
      }
    }
    // The random file may already hold [S] or k, or end without a line end; the write must still
    // leave a value that the next read finds.
    ASSERT_TRUE(ini_profile::WriteString(path, "S", std::string_view("k"),
                                         std::string_view("v" + std::to_string(round))));
    std::string buffer(64, 'Z');
    uint32_t n = ini_profile::GetString(path, "S", std::string_view("k"), std::nullopt, buffer);
    EXPECT_EQ(buffer.substr(0, n), "v" + std::to_string(round)) << content;
  }
}

}  // namespace
