// The platform headers need windows.h first.
// clang-format off
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
// clang-format on

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/clipboard.h"
#include "foundation/text_codec.h"

namespace {

// Gives each test a window of its own to open the clipboard with, because data access through the
// clipboard object needs an owner window.
class ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = CreateWindowExW(0, L"STATIC", L"clipboard test", 0, 0, 0, 10, 10, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override { DestroyWindow(window_); }

  // Empties the clipboard and puts data on it through a fresh object.
  template <typename Fill>
  void Put(Fill fill) {
    // The writer lives only for this call. Later reads use another object, so what they find comes
    // from the clipboard and not from state kept in the writer.
    cCustomClipboard c;
    // A failure here returns from Put only; the calling test goes on with the failure recorded.
    ASSERT_TRUE(c.ClipboardOpen(window_));
    // Clears what earlier tests or other programs left, which would otherwise show up in the
    // format checks.
    c.ClearClipboard();
    fill(c);
    c.ClipboardClose();
  }

  HWND window_ = nullptr;
};

TEST_F(ClipboardTest, FileDropListRoundTripWithChinesePaths) {
  const std::vector<std::wstring> paths = {L"C:\\病毒样本\\测试 文件.exe", L"Z:\\tmp\\普通.txt"};
  Put([&](cCustomClipboard& c) { EXPECT_TRUE(c.SetFileList(paths)); });

  cCustomClipboard c;
  ASSERT_TRUE(c.ClipboardOpen(window_));
  std::vector<std::wstring> files;
  int32_t count = 0;
  ASSERT_TRUE(c.GetFileList(files, count));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(files, paths);

  // The platform reads our block the same way.
  HDROP drop = static_cast<HDROP>(c.GetClipboardMemoryHandle(CF_HDROP));
  ASSERT_NE(drop, nullptr);
  // The index 0xFFFFFFFF asks for the number of files instead of a name.
  ASSERT_EQ(DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0), 2u);
  for (UINT i = 0; i < 2; ++i) {
    wchar_t buf[MAX_PATH] = {};
    DragQueryFileW(drop, i, buf, MAX_PATH);
    EXPECT_EQ(std::wstring(buf), paths[i]);
  }
  // The block is in code page 936: 20 header bytes, each path and its zero, one more zero.
  std::vector<uint8_t> block;
  ASSERT_TRUE(c.GetBinaryData(CF_HDROP, block));
  const std::string a = text::ToAnsi(paths[0]), b = text::ToAnsi(paths[1]);
  // Only a lower bound, because a global memory block can be larger than the size requested. The 3
  // stands for one zero after each of the two paths and one that ends the list.
  ASSERT_GE(block.size(), 20 + a.size() + b.size() + 3);
  EXPECT_EQ(block[0], 20);
  // The low byte of the wide flag: zero, since both paths have a 936 form.
  EXPECT_EQ(block[16], 0);
  EXPECT_EQ(std::string(block.begin() + 20, block.begin() + 20 + a.size()), a);
}

TEST_F(ClipboardTest, FileListFromAnotherProgramInWideForm) {
  // What the file manager puts there: a wide DROPFILES block.
  const std::wstring path = L"C:\\用户\\文档\\报告.doc";
  // The clipboard requires movable memory. The + 2 leaves room for the zero of the path and the
  // zero of the list, and GMEM_ZEROINIT has already written both.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT,
                              sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t));
  auto* df = static_cast<DROPFILES*>(GlobalLock(block));
  // The paths start directly behind the header, where the copy below puts them.
  df->pFiles = sizeof(DROPFILES);
  df->fWide = TRUE;
  std::memcpy(reinterpret_cast<uint8_t*>(df) + sizeof(DROPFILES), path.c_str(),
              path.size() * sizeof(wchar_t));
  GlobalUnlock(block);
  // Once the clipboard has accepted the handle, the system owns the memory, so the test does not
  // free it.
  Put([&](cCustomClipboard& c) { EXPECT_TRUE(c.SetClipboardMemoryHandle(CF_HDROP, block)); });

  cCustomClipboard c;
  ASSERT_TRUE(c.ClipboardOpen(window_));
  std::vector<std::wstring> files;
  int32_t count = 0;
  ASSERT_TRUE(c.GetFileList(files, count));
  EXPECT_EQ(files, std::vector<std::wstring>{path});
}

TEST_F(ClipboardTest, PlainTextIsNoFileList) {
  Put([](cCustomClipboard& c) { EXPECT_TRUE(c.SetTextData(CF_UNICODETEXT, L"C:\\a.txt")); });
  cCustomClipboard c;
  ASSERT_TRUE(c.ClipboardOpen(window_));
  // The outputs start with leftover values to show that a failed read clears both of them.
  std::vector<std::wstring> files = {L"stale"};
  int32_t count = 5;
  EXPECT_FALSE(c.GetFileList(files, count));
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(files.empty());
}

TEST_F(ClipboardTest, TextFormatsRoundTrip) {
  cCustomClipboard probe;
  // Registering a format does not need an open clipboard; probe is never opened.
  const uint32_t custom = probe.AddFormat(L"Korvanta Test Text");
  ASSERT_NE(custom, 0u);
  Put([&](cCustomClipboard& c) {
    EXPECT_TRUE(c.SetTextData(CF_UNICODETEXT, L"病毒 found"));
    EXPECT_TRUE(c.SetTextData(custom, L"扫描"));
    // The empty text is refused, and the text set just before must survive, as the reads below
    // confirm.
    EXPECT_FALSE(c.SetTextData(custom, L""));
  });

  cCustomClipboard c;
  ASSERT_TRUE(c.ClipboardOpen(window_));
  std::wstring text;
  EXPECT_TRUE(c.GetTextData(CF_UNICODETEXT, text));
  EXPECT_EQ(text, L"病毒 found");
  // CF_TEXT was never set here; Windows derives it from the Unicode text on request.
  EXPECT_TRUE(c.GetTextData(CF_TEXT, text));
  EXPECT_EQ(text, L"病毒 found");
  // Still open for the same owner: data access works.
  EXPECT_TRUE(c.GetTextData(custom, text));
  // Only the first two characters are compared, because the memory block may be longer than the
  // text stored in it.
  EXPECT_EQ(text.substr(0, 2), L"扫描");
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(c.GetBinaryData(custom, bytes));
  // A registered format holds the text in code page 936, here two bytes for each of the two
  // characters, and not as wide characters.
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), text::ToAnsi(L"扫描"));
  c.ClipboardClose();

  // Closed: the text is still read (the clipboard is opened for the call).
  EXPECT_TRUE(c.GetTextData(CF_UNICODETEXT, text));
  EXPECT_EQ(text, L"病毒 found");
  // Binary data has no such fallback: after closing, the read fails even though the format is
  // still there.
  EXPECT_FALSE(c.GetBinaryData(custom, bytes));
}

TEST_F(ClipboardTest, FormatListingAndNames) {
  cCustomClipboard c;
  const uint32_t custom = c.AddFormat(L"Korvanta Test Format");
  // Windows hands out the IDs of registered formats from the range 0xC000 to 0xFFFF.
  ASSERT_GT(custom, 0xC000u);
  EXPECT_EQ(c.AddFormat(L"Korvanta Test Format"), custom);
  EXPECT_EQ(c.AddFormat(L""), 0u);
  Put([&](cCustomClipboard& w) {
    EXPECT_TRUE(w.SetBinaryData(custom, {1, 2, 3}));
    EXPECT_TRUE(w.SetTextData(CF_UNICODETEXT, L"x"));
  });

  // Takes the listing that the HasCurrentFormat, GetCurrentFormatID and GetCurrentFormatName calls
  // below answer from. More than two formats are allowed because Windows adds ones it can convert
  // from the Unicode text.
  const int32_t n = c.GetCurrentFormats(window_);
  ASSERT_GE(n, 2);
  EXPECT_TRUE(c.HasCurrentFormat(custom));
  EXPECT_TRUE(c.HasCurrentFormat(CF_UNICODETEXT));
  EXPECT_FALSE(c.HasCurrentFormat(CF_HDROP));
  bool named = false;
  // The listing is numbered from 1 to n. Positions outside it, such as 0 and n + 1 below, give 0
  // or an empty name instead of an error.
  for (int32_t i = 1; i <= n; ++i)
    if (c.GetCurrentFormatID(i) == custom)
      named = c.GetCurrentFormatName(i) == L"Korvanta Test Format";
  EXPECT_TRUE(named);
  EXPECT_EQ(c.GetCurrentFormatID(0), 0u);
  EXPECT_EQ(c.GetCurrentFormatName(n + 1), L"");

  EXPECT_EQ(c.FormatIDForName(window_, L"Korvanta Test Format"), custom);
  EXPECT_EQ(c.FormatIDForName(window_, L"korvanta test format"), 0u);  // exact case
  EXPECT_TRUE(c.IsDataAvailableForFormatName(window_, L"Text (Unicode)"));
  // The name is a known one, as the table below shows, but no file list was put on the clipboard,
  // so the answer is no.
  EXPECT_FALSE(c.IsDataAvailableForFormatName(window_, L"File List"));
  EXPECT_TRUE(c.IsDataAvailableForFormat(custom));
  EXPECT_GE(c.FormatCount(), 2);

  struct Case {
    uint32_t format;
    const wchar_t* name;
  } names[] = {
      {1, L"Text"},
      {6, L"Tagged Image File Format (TIFF) Picture"},
      {13, L"Text (Unicode)"},
      {15, L"File List"},
      {16, L""},
      {17, L""},
      {custom, L"Korvanta Test Format"},
  };
  // The lookup needs no object and no data on the clipboard. Formats 16 and 17 show that an ID
  // without a name gives empty text.
  for (auto nm : names) EXPECT_EQ(cCustomClipboard::FormatName(nm.format), nm.name) << nm.format;
}

TEST_F(ClipboardTest, OpenWithoutOwnerRefusesData) {
  // Text is really there, so the refused read below is due to the missing owner and not to an
  // empty clipboard.
  Put([](cCustomClipboard& c) { EXPECT_TRUE(c.SetTextData(CF_UNICODETEXT, L"abc")); });
  cCustomClipboard c;
  // Opening without a window succeeds; it is the reads and writes of data that are then turned
  // down.
  ASSERT_TRUE(c.ClipboardOpen(nullptr));
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(c.GetBinaryData(CF_UNICODETEXT, bytes));
  EXPECT_FALSE(c.SetBinaryData(CF_UNICODETEXT, {'a', 0, 0, 0}));
  EXPECT_FALSE(c.SetFileList({L"C:\\a"}));
}

}  // namespace
