/*
 * Tests the two logo sources: the recommend file, written and read back through SaveRecommendDB
 * and LoadRecommendDB, and the numbered banner entries that LoadAppLogos takes from the settings
 * INI. Both sources keep their lists in state shared by the whole process, so each fixture points
 * that state at a temporary folder before a test and resets it afterwards. Files with wrong
 * counts, cuts or bad text are assembled by Record, because saving through the normal route keeps
 * counts and contents in step.
 */
#include "protection/app_logos.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "foundation/ini.h"
#include "foundation/record_codec.h"
#include "foundation/text_codec.h"
#include "support/test_support.h"

namespace {

using namespace basAppLogos;

std::shared_ptr<cAppLogo> Logo(const std::wstring& description, const std::wstring& url,
                               std::vector<uint8_t> content, const std::wstring& file = L"") {
  auto logo = std::make_shared<cAppLogo>();
  logo->Description = description;
  logo->GotoURL = url;
  logo->LocalFile = file;
  logo->SetContent(std::move(content));
  return logo;
}

class RecommendFile : public ::testing::Test {
 protected:
  void SetUp() override { SetLogoInfoFilePath(dir_ / L"KorvantaInfo.dat"); }
  // The path is reset before the reload. dir_ still exists here, since members are destroyed after
  // TearDown, so a reload under the old path would bring the test's items back into the shared
  // list.
  void TearDown() override {
    SetLogoInfoFilePath(L"");
    LoadRecommendDB();
  }
  std::wstring file() const { return GetLogoInfoFilePath(); }
  testing_support::TempFolder dir_;
};

TEST_F(RecommendFile, SavedItemsLoadAgain) {
  // The 0 and 255 bytes would expose a picture handled as text, either cut at the zero or changed
  // by a character conversion.
  const std::vector<uint8_t> picture = {'G', 'I', 'F', '8', '9', 'a', 0, 1, 2, 255};
  testing_support::WriteAll(dir_ / L"logo.bin", std::string("from-file"));
  // The second item carries both its own byte {9} and a LocalFile; the nine bytes of that file are
  // expected back, so the file wins. The third is blank throughout and must still count as an
  // item.
  SaveRecommendDB({Logo(L"安全浏览器 Safe", L"http://example.com/a?x=1", picture),
                   Logo(L"二号", L"http://example.com/b", {9}, dir_ / L"logo.bin"),
                   Logo(L"", L"", {})},
                  true);
  LoadRecommendDB();
  ASSERT_EQ(GetRecommendCount(), 3);
  auto first = GetRecommendItem(0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Description, L"安全浏览器 Safe");
  EXPECT_EQ(first->GotoURL, L"http://example.com/a?x=1");
  EXPECT_EQ(first->Content(), picture);
  auto second = GetRecommendItem(1);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->Content(), std::vector<uint8_t>({'f', 'r', 'o', 'm', '-', 'f', 'i', 'l', 'e'}));
  EXPECT_TRUE(GetRecommendItem(2)->Content().empty());
  // Valid positions here are 0 to 2; one step outside at either end gives an empty pointer.
  EXPECT_FALSE(GetRecommendItem(-1));
  EXPECT_FALSE(GetRecommendItem(3));
  // Content reads as a copy: changing it leaves the stored item alone.
  auto copy = first->Content();
  copy[0] = 'X';
  EXPECT_EQ(GetRecommendItem(0)->Content(), picture);
}

TEST_F(RecommendFile, SaveWithoutWriteKeepsTheFileAndReadsBack) {
  SaveRecommendDB({Logo(L"一", L"u1", {1})}, true);
  const auto before = testing_support::ReadAll(file());
  // With false the list in memory is still replaced, which is why the count is 2 without a load,
  // while the bytes on disk stay those of the first save.
  SaveRecommendDB({Logo(L"二", L"u2", {2}), Logo(L"三", L"u3", {3})}, false);
  EXPECT_EQ(testing_support::ReadAll(file()), before);
  ASSERT_EQ(GetRecommendCount(), 2);
  EXPECT_EQ(GetRecommendItem(1)->Description, L"三");
}

TEST_F(RecommendFile, MissingFileLoadsNothing) {
  LoadRecommendDB();
  EXPECT_EQ(GetRecommendCount(), 0);
  EXPECT_FALSE(GetRecommendItem(0));
}

// A record built field by field: the count given and the items stored.
std::vector<uint8_t> Record(int32_t count, int items, bool odd_hex = false) {
  RecordWriter w;
  for (const wchar_t* t : {L"Davazez Info DB", L"1.0", L"2026-12-14", L""}) w.Text(t);
  // The count and the array size are written separately, so a caller can make them disagree.
  w.Int32(count);
  w.ArrayHeader(static_cast<uint32_t>(items), 0);
  for (int i = 0; i < items; ++i) {
    w.Text(L"");
    // Texts inside an item are stored as hexadecimal digits: 41 reads back as A, the address, and
    // 42 as B, the description. 414 has an odd number of digits and cannot be split into bytes.
    w.Text(odd_hex ? L"414" : L"41");
    w.Text(L"42");
    w.Text(L"");
    w.ArrayHeader(2, 0);
    w.Bytes(std::vector<uint8_t>{7, 8});
  }
  return w.Take();
}

TEST_F(RecommendFile, DamagedFilesLoadNothing) {
  // This record is 98 bytes long. Dropping the last byte leaves one of the final picture's two
  // bytes, and keeping the first five leaves the title's two length bytes and three of its 15
  // characters.
  const std::vector<uint8_t> good = Record(2, 2);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"count above the stored list", Record(1000, 2)},
      {"negative count", Record(-1, 2)},
      {"cut inside the last picture", {good.begin(), good.end() - 1}},
      {"cut inside the title", {good.begin(), good.begin() + 5}},
      {"text not hexadecimal", Record(2, 2, true)},
      {"empty file", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The good file is loaded first so that two items are in memory. A count of 0 afterwards then
    // shows that a failed load empties the list instead of keeping the earlier items.
    testing_support::WriteAll(file(), good);
    LoadRecommendDB();
    ASSERT_EQ(GetRecommendCount(), 2);
    testing_support::WriteAll(file(), c.bytes);
    LoadRecommendDB();
    EXPECT_EQ(GetRecommendCount(), 0);
    EXPECT_FALSE(GetRecommendItem(0));
  }
  // A text longer than the bytes left.
  std::vector<uint8_t> long_text = good;
  // The first two bytes are the title's length, low byte first, so FF 7F claims 32767 bytes, far
  // more than the file holds.
  long_text[0] = 0xFF;
  long_text[1] = 0x7F;
  testing_support::WriteAll(file(), long_text);
  LoadRecommendDB();
  EXPECT_EQ(GetRecommendCount(), 0);
}

TEST_F(RecommendFile, FewerUsedThanStored) {
  // Three items are stored but the count says one: the count limits what is used, and the surplus
  // is no error.
  testing_support::WriteAll(file(), Record(1, 3));
  LoadRecommendDB();
  ASSERT_EQ(GetRecommendCount(), 1);
  EXPECT_EQ(GetRecommendItem(0)->GotoURL, L"A");
  EXPECT_EQ(GetRecommendItem(0)->Description, L"B");
  EXPECT_FALSE(GetRecommendItem(1));
}

#ifndef _WIN32
// python3 reads the file by its documented layout, independently of our reader.
TEST_F(RecommendFile, PythonReadsTheLayout) {
  SaveRecommendDB({Logo(L"卫士 One", L"http://example.com/1", {1, 2, 3}),
                   Logo(L"Two", L"http://example.com/2", {0xFF})},
                  true);
  std::string path = text::ToUtf8(file());
  std::replace(path.begin(), path.end(), '\\', '/');
  const std::string script =
      "import struct,sys\n"
      "b=open(sys.argv[1],'rb').read(); p=0\n"
      "def u(f,n):\n"
      "  global p; v=struct.unpack_from(f,b,p)[0]; p+=n; return v\n"
      "def t():\n"
      "  global p; n=u('<H',2); s=b[p:p+n]; p+=n; return s.decode('cp936')\n"
      "def h(): return bytes.fromhex(t()).decode('cp936')\n"
      "head=[t() for _ in range(4)]; count=u('<i',4)\n"
      "assert u('<H',2)==1; n=u('<I',4); assert u('<i',4)==0\n"
      "out=[head[0],head[1],str(count),str(n)]\n"
      "for i in range(n):\n"
      "  r1,url,desc,r2=h(),h(),h(),h(); assert r1=='' and r2==''\n"
      "  assert u('<H',2)==1; m=u('<I',4); assert u('<i',4)==0\n"
      "  out+=[url,desc,b[p:p+m].hex()]; p+=m\n"
      "assert p==len(b)\n"
      "sys.stdout.buffer.write('|'.join(out).encode('utf-8'))\n";
  // The shell receives the script in double quotes, so its Python strings must keep to single
  // quotes, without dollar signs or backticks.
  const std::string command = "/usr/bin/python3 -c \"" + script + "\" '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[256];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // A failed assert in the script ends python3 with a nonzero status, which stops the test here.
  ASSERT_EQ(pclose(pipe), 0);
  EXPECT_EQ(out,
            "Davazez Info DB|1.0|2|2|http://example.com/1|卫士 One|010203|"
            "http://example.com/2|Two|ff");
}
#endif

class BannerLogos : public ::testing::Test {
 protected:
  void SetUp() override {
    // The INI object is shared, so its path and section are remembered for TearDown to put back.
    cINI& ini = MainSettingsINI();
    old_path_ = ini.Path();
    old_section_ = ini.Section();
    ini.SetSystem(false);
    ini.SetPath(dir_ / L"Korvanta.cfg");
    ini.SetSection(L"Korvanta");
  }
  void TearDown() override {
    MainSettingsINI().SetPath(old_path_);
    MainSettingsINI().SetSection(old_section_);
    AppLogos().clear();
    AppLogoFileExists() = false;
  }
  void Set(const std::wstring& key, const std::wstring& value) {
    // The key must be selected first, because SetValue writes to whichever key is current.
    MainSettingsINI().SetKey(key);
    MainSettingsINI().SetValue(value);
  }
  testing_support::TempFolder dir_;
  std::wstring old_path_, old_section_;
};

TEST_F(BannerLogos, NoCountGivesNothing) {
  LoadAppLogos();
  EXPECT_TRUE(AppLogos().empty());
  EXPECT_FALSE(AppLogoFileExists());
  int32_t position = 0;
  EXPECT_FALSE(GetNextAppLogo(position));
  EXPECT_EQ(position, 0);
}

TEST_F(BannerLogos, ThreeLogosRotate) {
  testing_support::WriteAll(dir_ / L"2.gif", std::string("GIF89a"));
  Set(L"LogoCount", L"3");
  for (int i = 1; i <= 3; ++i) {
    const std::wstring key = L"Logo" + std::to_wstring(i);
    Set(key + L"LocalFile", dir_ / (std::to_wstring(i) + L".gif"));
    Set(key + L"Description", L"说明" + std::to_wstring(i));
    Set(key + L"GotoURL", L"http://example.com/" + std::to_wstring(i));
  }
  // Only logo 2 gets an interval: 25.4 is read as 25, and the logos without one get 10.
  Set(L"Logo2Interval", L"25.4");
  LoadAppLogos();
  ASSERT_EQ(AppLogos().size(), 3u);
  // Only logo 2's file exists; the others are still handed out.
  EXPECT_TRUE(AppLogoFileExists());
  EXPECT_EQ(AppLogos()[0]->Interval, 10);
  EXPECT_EQ(AppLogos()[1]->Interval, 25);
  // The position is passed by reference and moves with each call. From 0, four calls give logos 1,
  // 2, 3 and 1 again, leaving it at 1.
  int32_t position = 0;
  std::wstring seen;
  for (int i = 0; i < 4; ++i) {
    auto logo = GetNextAppLogo(position);
    ASSERT_TRUE(logo);
    // Skips the two characters before the number.
    seen += logo->Description.substr(2) + L",";
  }
  EXPECT_EQ(seen, L"1,2,3,1,");
  EXPECT_EQ(position, 1);
  EXPECT_EQ(MainSettingsINI().Default(), L"");
}

}  // namespace
