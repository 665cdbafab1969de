/*
 * Checks how a mailbox file is split into messages and how each one is copied out.
 * ParseFoxmailMailBox has to run first: it records a byte range for each message and returns how
 * many there are, and ExtractMailBoxItem then writes one range to a file by its index. The ranges
 * are compared with hand-worked values and with a plain scan of the whole data, and extracted
 * mails are compared with their sources and parsed by cMIME.
 */
#include "readers/mailbox/foxmail_mailbox.h"

#include <gtest/gtest.h>

#include <random>

#include "foundation/text_codec.h"
#include "readers/mail/mime.h"
#include "support/test_support.h"

namespace {

using testing_support::ReadAll;
using testing_support::TempFolder;
using Entry = cFoxmailMailBox::Entry;

// Positions count from 1 and both ends belong to the message. A range of 18 to 39 is therefore
// bytes 17 to 38 when counted from 0.
std::vector<std::pair<int64_t, int64_t>> Entries(const cFoxmailMailBox& box) {
  std::vector<std::pair<int64_t, int64_t>> out;
  for (const auto& e : box.Items()) out.emplace_back(e.first, e.last);
  return out;
}

// The layout read plainly over the whole file: the reference for chunked reading.
std::vector<std::pair<int64_t, int64_t>> Reference(const std::string& data) {
  std::vector<int64_t> seps;
  for (size_t i = 0; i < data.size(); ++i) {
    if (static_cast<uint8_t>(data[i]) == 0x10) {
      seps.push_back(static_cast<int64_t>(i));
      // With the loop's own step this passes 16 bytes, the whole separator, so a 0x10 inside it
      // does not start another one.
      i += 15;
    }
  }
  std::vector<std::pair<int64_t, int64_t>> out;
  for (size_t k = 1; k < seps.size(); ++k) out.emplace_back(seps[k - 1] + 18, seps[k]);
  const int64_t end = static_cast<int64_t>(data.size()) - 2;
  // The last message ends two bytes before the end of the file. With fewer than two separators the
  // start is fixed at 16, wherever a single one may stand.
  out.emplace_back(seps.size() >= 2 ? seps.back() + 18 : 16, end);
  return out;
}

TEST(FoxmailMailBoxTest, LayoutCases) {
  TempFolder tmp;
  // With separators at 0 and 39 in 88 bytes, the messages are 0 + 18 to 39 and 39 + 18 to 88 - 2.
  std::string two(88, 'a');
  two[0] = 0x10;
  two[5] = 0x10;  // inside the separator's own 15 bytes: not a separator
  two[39] = 0x10;
  std::string no_sep(50, 'b');
  struct {
    const char* label;
    std::string data;
    std::vector<std::pair<int64_t, int64_t>> want;
  } cases[] = {
      {"two separators", two, {{18, 39}, {57, 86}}},
      {"no separator", no_sep, {{16, 48}}},
      {"empty", "", {{16, -2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    testing_support::WriteAll(tmp / L"box", c.data);
    cFoxmailMailBox box;
    EXPECT_EQ(box.ParseFoxmailMailBox(tmp / L"box"), static_cast<int32_t>(c.want.size()));
    EXPECT_EQ(Entries(box), c.want);
  }
  cFoxmailMailBox box;
  // Relies on "empty" being the last case above, so the file on disk has no bytes. It still counts
  // as one message, with the range 16 to -2, which cannot be extracted.
  ASSERT_EQ(box.ParseFoxmailMailBox(tmp / L"box"), 1);
  EXPECT_FALSE(box.ExtractMailBoxItem(0, tmp / L"m"));  // empty range
  EXPECT_FALSE(box.ExtractMailBoxItem(5, tmp / L"m"));  // no such entry
  cFoxmailMailBox fresh;
  EXPECT_FALSE(fresh.ExtractMailBoxItem(0, tmp / L"m"));
  // A missing file gives -1, which sets it apart from an empty one, whose result is 1.
  EXPECT_EQ(fresh.ParseFoxmailMailBox(tmp / L"missing"), -1);
}

TEST(FoxmailMailBoxTest, ChunkedScanEqualsOneScan) {
  TempFolder tmp;
  std::mt19937 rng(3);
  // Separators near and across the chunk border, and more than 1,001 messages.
  std::string data(2'500'000, 'x');
  // The separator at 1,023,990 takes up the bytes to 1,024,005 and so lies across 1,024,000. The
  // scan has to remember how much of it is still to be skipped, or the 0x10 at 1,023,992 could
  // count as a separator.
  for (int64_t at : {1023990, 1024000 - 8, 1024010, 2048000 - 1}) data[at] = 0x10;
  // Positions may repeat or fall inside another separator, so the expected count is taken from
  // Reference and not from the 3,000.
  for (int k = 0; k < 3000; ++k) data[rng() % data.size()] = 0x10;
  testing_support::WriteAll(tmp / L"box", data);
  cFoxmailMailBox box;
  auto want = Reference(data);
  EXPECT_GT(want.size(), 1001u);
  EXPECT_EQ(box.ParseFoxmailMailBox(tmp / L"box"), static_cast<int32_t>(want.size()));
  EXPECT_EQ(Entries(box), want);
}

TEST(FoxmailMailBoxTest, MessagesComeOutAsMailFiles) {
  TempFolder tmp;
  std::vector<std::string> mails;
  for (const char* name : {"base64_crlf.eml", "nested_crlf.eml", "qp_crlf.eml"}) {
    auto b = ReadAll(testing_support::FixtureDir("readers") + L"mail\\" + text::FromUtf8(name));
    mails.emplace_back(b.begin(), b.end());
  }
  std::string box;
  // 17 bytes stand before each mail, so it begins at position 18 counted from 1, the start that
  // the reader records.
  for (const auto& m : mails) box += "\x10" + std::string(15, 'h') + "." + m;
  // The reader leaves out the last two bytes of the file. Without these the last mail would lose
  // its own.
  box += "\r\n";
  testing_support::WriteAll(tmp / L"in.box", box);
  cFoxmailMailBox splitter;
  ASSERT_EQ(splitter.ParseFoxmailMailBox(tmp / L"in.box"), 3);
  for (int32_t i = 0; i < 3; ++i) {
    // The same output file serves all three mails, so bytes left over from a longer one would show
    // in the comparison.
    ASSERT_TRUE(splitter.ExtractMailBoxItem(i, tmp / L"m.eml"));
    auto got = ReadAll(tmp / L"m.eml");
    EXPECT_EQ(std::string(got.begin(), got.end()), mails[static_cast<size_t>(i)]);
    cMIME mime;
    ASSERT_TRUE(mime.Parse(tmp / L"m.eml"));
    EXPECT_GE(mime.AttachmentContents().size(), 3u);
  }
}

}  // namespace
