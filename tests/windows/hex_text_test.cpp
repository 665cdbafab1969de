// The analysis page's preview and hex-dump texts: the rules by example, and
// the same texts as an independent Python reference writes them for random
// buffers (fixtures/analysis_views.sh).
#include "windows/analysis/hex_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "support/test_support.h"

namespace {

using analysis_text::GetHexText;
using analysis_text::GetPreviewText;

std::wstring Hex(const std::string& bytes) {
  return GetHexText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}
std::wstring Preview(const std::string& bytes) {
  return GetPreviewText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(HexText, DumpsAndPreviewsByRule) {
  struct Case {
    std::string bytes;
    std::wstring hex;
  };
  const Case cases[] = {
      {"ABCDEFGHIJKLMNOP",
       L"41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 ABCDEFGHIJKLMNOP\r\n"},
      {"abc", L"61 62 63 "},
      {std::string("\xff", 1), L"FF "},
      {"", L""},
      // Control codes, DEL and 128-255 are dots, as the text box would draw
      // them as boxes; blank to "~" are themselves.
      {std::string("\x00\x09\x0a\x0d\x80\xff\x01\x08\x0b\x0c\x0e\x1f\x7f\x20\x7e\x41", 16),
       L"00 09 0A 0D 80 FF 01 08 0B 0C 0E 1F 7F 20 7E 41 ............. ~A\r\n"},
      {"0123456789abcdefX", L"30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66 0123456789abcdef\r\n58 "},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(c.bytes), c.hex) << c.bytes.size();

  // The dump stops after 20,001 bytes: 1,250 whole lines and one byte.
  const std::string big(50000, 'x');
  const std::wstring dump = Hex(big);
  EXPECT_EQ(dump.size(), 1250u * (48 + 16 + 2) + 3);
  EXPECT_EQ(dump.substr(dump.size() - 5), L"\r\n78 ");

  EXPECT_EQ(Preview(std::string("a\0b\0", 4)), L"a{0}b{0}");
  EXPECT_EQ(Preview(""), L"");
  EXPECT_EQ(Preview("\xb0\xb2\xc8\xab"), L"安全");
  // 200 bytes at most: the 201st character never shows.
  EXPECT_EQ(Preview(std::string(200, 'y') + "z"), std::wstring(200, L'y'));
}

std::wstring Utf8File(const std::wstring& path) {
  const std::vector<uint8_t> b = testing_support::ReadAll(path);
  return text::FromUtf8(std::string(b.begin(), b.end()));
}

TEST(HexText, EqualsThePythonReferenceOnRandomBuffers) {
  const std::wstring dir = testing_support::FixtureDir("windows") + L"analysis_views\\hex\\";
  // Sizes around the line length and the 20,001-byte cap, then previews.
  ASSERT_TRUE(os::FileExists(dir + L"dump13.bin"));
  ASSERT_TRUE(os::FileExists(dir + L"preview11.bin"));
  for (const wchar_t* kind : {L"dump", L"preview"}) {
    for (int k = 0; k < 100; ++k) {
      wchar_t name[32];
      swprintf(name, 32, L"%ls%02d", kind, k);
      if (!os::FileExists(dir + name + L".bin")) break;
      const std::vector<uint8_t> bytes = testing_support::ReadAll(dir + name + L".bin");
      const std::wstring ours = kind[0] == L'd' ? GetHexText(bytes.data(), bytes.size())
                                                : GetPreviewText(bytes.data(), bytes.size());
      EXPECT_EQ(ours, Utf8File(dir + name + L".txt")) << text::ToUtf8(name);
    }
  }
}

}  // namespace
