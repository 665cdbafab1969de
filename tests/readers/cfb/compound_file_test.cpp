// The compound-file reader against files written by make_cfb.py and wixl,
// with olefile's streams of the same files as the answer; and against the
// same file broken in each way a file can lie about its links and sizes.
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "readers/cfb/compound_file.h"
#include "support/test_support.h"

namespace {

using testing_support::ReadAll;

std::wstring Fixture(const std::wstring& name) {
  return testing_support::FixtureDir("readers") + name;
}

// The UTF-16LE bytes of a text in hex, as the answers name streams.
std::string Hex(const std::wstring& text) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (wchar_t c : text)
    for (unsigned b : {unsigned(c) & 0xFF, (unsigned(c) >> 8) & 0xFF}) {
      out.push_back(digits[b >> 4]);
      out.push_back(digits[b & 15]);
    }
  return out;
}

// A stream's path: its storages' names and its own, "/" between them.
std::wstring PathOf(const cCompoundFile& f, size_t index) {
  std::wstring path = f.Elements()[index].Name;
  for (int32_t p = f.Elements()[index].Parent; p >= 0; p = f.Elements()[p].Parent)
    path = f.Elements()[p].Name + L"/" + path;
  return path;
}

// Lines "<hex> <size> <n>" of a .streams answer, or "<kind> <hex> <size>" of
// the installer fixture's element list: hex name -> the bytes olefile read.
std::map<std::string, std::vector<uint8_t>> Answer(const std::wstring& listing,
                                                   const std::wstring& folder, bool elements) {
  std::map<std::string, std::vector<uint8_t>> out;
  const auto bytes = ReadAll(listing);
  std::string text(bytes.begin(), bytes.end()), line;
  size_t from = 0;
  for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1) {
    line = text.substr(from, nl - from);
    const size_t s1 = line.find(' '), s2 = line.rfind(' ');
    if (elements) {
      if (!line.starts_with("stream ")) continue;
      const std::string hex = line.substr(s1 + 1, s2 - s1 - 1);
      out[hex] = ReadAll(folder + std::wstring(hex.begin(), hex.end()) + L".bin");
    } else {
      const std::string n = line.substr(s2 + 1);
      out[line.substr(0, s1)] = ReadAll(folder + std::wstring(n.begin(), n.end()) + L".bin");
    }
  }
  return out;
}

// Every stream the reader reads whole, by path.
std::map<std::string, std::vector<uint8_t>> ReadEvery(cCompoundFile& f, bool topOnly = false) {
  std::map<std::string, std::vector<uint8_t>> out;
  for (size_t i = 0; i < f.Elements().size(); ++i) {
    if (f.Elements()[i].Type != cCompoundFile::kStream) continue;
    if (topOnly && f.Elements()[i].Parent >= 0) continue;
    std::vector<uint8_t> data;
    if (f.ReadStream(i, data)) out[Hex(PathOf(f, i))] = data;
  }
  return out;
}

TEST(CompoundFile, WellFormedFilesReadLikeOlefile) {
  for (const wchar_t* name : {L"good3", L"good4"}) {
    SCOPED_TRACE(text::ToUtf8(name));
    cCompoundFile f;
    ASSERT_TRUE(f.Open(Fixture(L"cfb\\" + std::wstring(name) + L".cfb")));
    EXPECT_EQ(f.Damage(), L"");
    const auto want = Answer(Fixture(L"cfb\\" + std::wstring(name) + L".streams"),
                             Fixture(L"cfb\\" + std::wstring(name) + L".answer\\"), false);
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(ReadEvery(f), want);
    // The top level comes first: nothing inside a storage before it ends.
    for (size_t i = 0; i < f.Elements().size(); ++i)
      EXPECT_EQ(f.Elements()[i].Parent < 0, i < f.TopLevelCount()) << i;
  }
  // An installer package made by wixl: its top-level streams as olefile reads them.
  cCompoundFile msi;
  ASSERT_TRUE(msi.Open(Fixture(L"msi\\app.msi")));
  EXPECT_EQ(msi.Damage(), L"");
  EXPECT_EQ(ReadEvery(msi, true),
            Answer(Fixture(L"msi\\app.elements"), Fixture(L"msi\\olefile\\"), true));
}

// Each break ends its part with a clear failure, in bounded time and memory;
// what the break does not touch reads as in the well-formed file.
TEST(CompoundFile, BrokenLinksAndSizesEndWithAFailure) {
  struct Case {
    const wchar_t* file;
    bool opens;
    const wchar_t* damage;  // the start of Damage()
  };
  const Case cases[] = {
      {L"fat-loop", true, L"复合文档扇区链损坏"},
      {L"mini-loop", true, L"复合文档扇区链损坏"},
      {L"dir-loop", true, L"复合文档扇区链损坏"},
      {L"sibling-loop", true, L"复合文档目录损坏"},
      {L"self-child", true, L"复合文档目录损坏"},
      {L"size-beyond", true, L"复合文档数据流短于其记录的大小"},
      {L"huge-shift", false, L"复合文档头部损坏"},
  };
  const auto good =
      Answer(Fixture(L"cfb\\good3.streams"), Fixture(L"cfb\\good3.answer\\"), false);
  for (const auto& c : cases) {
    SCOPED_TRACE(text::ToUtf8(c.file));
    cCompoundFile f;
    EXPECT_EQ(f.Open(Fixture(L"cfb\\" + std::wstring(c.file) + L".cfb")), c.opens);
    const auto read = ReadEvery(f);
    EXPECT_TRUE(f.Damage().starts_with(c.damage)) << text::ToUtf8(f.Damage());
    EXPECT_TRUE(f.Damage().ends_with(L"未完整扫描。"));
    for (const auto& [path, bytes] : read) {
      ASSERT_TRUE(good.count(path)) << path;
      EXPECT_EQ(bytes, good.at(path)) << path;
    }
    if (c.opens) {
      EXPECT_FALSE(read.empty());
    }
  }
}

TEST(CompoundFile, FilesThatAreNoCompoundFileAreRefused) {
  testing_support::TempFolder tmp;
  const std::wstring plain = tmp / L"plain.msi";
  testing_support::WriteAll(plain, std::string(600, 'x'));
  auto header = ReadAll(Fixture(L"cfb\\good3.cfb"));
  header.resize(512);
  const std::wstring cut = tmp / L"header_only.msi";
  testing_support::WriteAll(cut, header);
  const struct {
    std::wstring path;
    const wchar_t* damage;
  } cases[] = {{plain, L"不是复合文档"}, {tmp / L"missing.msi", L"无法打开文件"},
               {cut, L"复合文档头部损坏"}};
  for (const auto& c : cases) {
    cCompoundFile f;
    EXPECT_FALSE(f.Open(c.path));
    EXPECT_TRUE(f.Elements().empty());
    EXPECT_TRUE(f.Damage().starts_with(c.damage)) << text::ToUtf8(f.Damage());
  }
}

}  // namespace
