/*
 * Builds and reads the clipboard's file drop block as plain bytes, with no clipboard involved.
 * Build writes a 20-byte header and the zero-ended paths, in code page 936 when they all fit and
 * in wide characters otherwise; Parse reverses this and gives nullopt where no list can be
 * located. Hand-made blocks pin the layout and the limits of reading.
 */
#include "foundation/clipboard.h"

#include <gtest/gtest.h>

#include "foundation/text_codec.h"

namespace {

using clipboard_drop::Build;
using Bytes = std::vector<uint8_t>;

std::optional<std::vector<std::wstring>> Parse(const Bytes& b) {
  return clipboard_drop::Parse(b.data(), b.size());
}

// Writes the list offset to bytes 0 to 3 and the wide flag to bytes 16 to 19, lowest byte first.
// Offset 4000 becomes A0 0F 00 00.
Bytes Header(uint32_t offset, uint32_t wide) {
  Bytes b(20, 0);
  for (int i = 0; i < 4; ++i) {
    b[i] = uint8_t(offset >> (8 * i));
    b[16 + i] = uint8_t(wide >> (8 * i));
  }
  return b;
}

TEST(ClipboardDropTest, AnsiBlockLayout) {
  const std::wstring path = L"C:\\病毒\\样本.exe";
  const std::string ansi = text::ToAnsi(path);
  Bytes b = Build({path});
  // Of the two extra bytes, one ends the path and one ends the list.
  ASSERT_EQ(b.size(), 20 + ansi.size() + 2);
  Bytes expected = Header(20, 0);
  expected.insert(expected.end(), ansi.begin(), ansi.end());
  expected.insert(expected.end(), {0, 0});
  EXPECT_EQ(b, expected);
  EXPECT_EQ(Parse(b), (std::vector<std::wstring>{path}));

  std::vector<std::wstring> two = {L"C:\\a.txt", L"D:\\目录\\b.txt"};
  EXPECT_EQ(Parse(Build(two)), two);
}

TEST(ClipboardDropTest, PathsOutsideCodePage936GoWide) {
  // Hangul and a character beyond the basic plane have no 936 form.
  std::vector<std::wstring> paths = {L"C:\\한국어.txt", L"C:\\plain.txt",
                                     std::wstring(L"C:\\") + wchar_t(0x1F600) + L".txt"};
  // A 16-bit wchar_t would cut 0x1F600 down to 0xF600, so the path is spelled with its surrogate
  // pair.
  if (sizeof(wchar_t) == 2) paths[2] = L"C:\\\xD83D\xDE00.txt";
  Bytes b = Build(paths);
  // One path without a 936 form makes the whole block wide, plain.txt included.
  EXPECT_EQ(b[16], 1);
  Bytes first = {'C', 0, ':', 0, '\\', 0, 0x5C, 0xD5, 0x6D, 0xAD};  // U+D55C U+AD6D
  EXPECT_TRUE(std::equal(first.begin(), first.end(), b.begin() + 20));
  EXPECT_EQ(Parse(b), paths);
}

TEST(ClipboardDropTest, MalformedBlocksAreReadWithinTheirSize) {
  Bytes no_final_zero = Header(20, 0);
  for (char c : std::string("C:\\x")) no_final_zero.push_back(uint8_t(c));
  Bytes wide_odd = Header(20, 1);
  // Five bytes hold two whole wide characters; the odd fifth byte is dropped, which leaves "C:".
  wide_odd.insert(wide_odd.end(), {'C', 0, ':', 0, 'x'});
  Bytes offset_past = Header(4000, 0);
  offset_past.push_back(0);
  Bytes offset_small = Header(8, 0);
  offset_small.insert(offset_small.end(), {'a', 0, 0});
  struct Case {
    const char* what;
    Bytes block;
    std::optional<std::vector<std::wstring>> paths;
  } cases[] = {
      {"empty", {}, std::nullopt},
      {"short header", Bytes(19, 0), std::nullopt},
      {"header only", Header(20, 0), std::nullopt},
      {"offset past the end", offset_past, std::nullopt},
      {"offset inside the header", offset_small, std::nullopt},
      {"no final zero", no_final_zero, std::vector<std::wstring>{L"C:\\x"}},
      {"wide, odd size", wide_odd, std::vector<std::wstring>{L"C:"}},
      {"empty list",
       [] {
         Bytes b = Header(20, 0);
         // One zero right after the header is a valid empty list, whereas the header alone gives
         // nullopt.
         b.push_back(0);
         return b;
       }(),
       std::vector<std::wstring>{}},
  };
  for (const auto& c : cases) EXPECT_EQ(Parse(c.block), c.paths) << c.what;
}

}  // namespace
