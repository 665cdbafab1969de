/*
 * Checks the mail that cMIME writes, from single encoders up to whole files. ReportMail fills an
 * object through its setters. BuildAndSaveEML then writes the mail to a path, or BuildEML returns
 * it as text, and the tests compare the result line by line. Where Python is used, its email
 * package and cMIME's own parser read the written file back, so both directions are held to the
 * same bytes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>

#include "foundation/text_codec.h"
#include "readers/mail/mime.h"
#include "support/test_support.h"

namespace {

using testing_support::ReadAll;
using testing_support::TempFolder;
using Bytes = std::vector<uint8_t>;

// Splits at CR LF pairs only, so a lone LF stays inside its line and shows up as a difference. The
// rest after the last break is added even when empty: "a\r\n" gives "a" and "". The count of empty
// strings at the end is therefore the count of breaks there.
std::vector<std::string> Lines(const Bytes& b) {
  std::string s(b.begin(), b.end());
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t at; (at = s.find("\r\n", start)) != std::string::npos; start = at + 2) {
    out.push_back(s.substr(start, at - start));
  }
  out.push_back(s.substr(start));
  return out;
}

// The same seed gives the same bytes on every platform, because the output of mt19937 is fixed by
// the C++ standard and no distribution is used.
Bytes Random(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

// The attachments are one string in which each path is followed by "|"; an empty string means
// none.
cMIME ReportMail(const std::wstring& attachments) {
  cMIME m;
  m.SetAttachments(attachments);
  m.SetEncodeType(1);
  m.SetFromAddress(L"");
  m.SetFromDisplayName(L"");
  m.SetMessage(L"报告正文\r\nline two");
  m.SetSubject(L"威胁报告");
  // The blanks around this value and around the boundary below are deliberate: the expected lines
  // have neither.
  m.SetToAddress(L"  support@example.com ");
  m.SetToDisplayName(L"");
  m.SetBoundary(L" KorvantaFeedbackErrorMessage ");
  return m;
}

TEST(MimeWriterTest, HeadLinesAndEmptyList) {
  TempFolder tmp;
  cMIME m = ReportMail(L"");
  ASSERT_TRUE(m.BuildAndSaveEML(tmp / L"r.eml"));
  auto lines = Lines(ReadAll(tmp / L"r.eml"));
  // The date is the writer's clock; its form is checked by MailDateForms.
  ASSERT_GT(lines.size(), 3u);
  EXPECT_EQ(lines[3].rfind("Date: ", 0), 0u);
  EXPECT_EQ(lines[3].substr(lines[3].size() - 6), " +0000");
  // The clock's value is replaced by a fixed text so that the full list can be compared in one go.
  lines[3] = "Date: (now)";
  // The subject is encoded from its GB2312 bytes, while the body line goes out as those bytes
  // themselves, under "8bit". The three empty strings at the end stand for three line breaks after
  // the closing delimiter.
  const std::vector<std::string> want = {
      "From:",
      "To: \"support@example.com\"",
      "Subject: =?gb2312?B?zf7QsrGouOY=?=",
      "Date: (now)",
      "MIME-Version: 1.0",
      "Content-Type: multipart/mixed;",
      "\tboundary=\"KorvantaFeedbackErrorMessage\"",
      "X-Priority: 3",
      "X-Unsent: 1",
      "",
      "",
      "This is a multi-part message in MIME format.",
      "",
      "",
      "--KorvantaFeedbackErrorMessage",
      "Content-Type: text/plain;",
      "\tcharset=\"gb2312\"",
      "Content-Transfer-Encoding: 8bit",
      "",
      text::ToAnsi(L"报告正文"),
      "line two",
      "",
      "",
      "",
      "",
      "",
      "",
      "--KorvantaFeedbackErrorMessage--",
      "",
      "",
      "",
  };
  EXPECT_EQ(lines, want);
  // Without a path the whole text comes back and nothing is written.
  std::wstring whole = m.BuildEML(L"  ");
  // The file is read a second time to show that building with a blank path left it as it was.
  auto again = Lines(ReadAll(tmp / L"r.eml"));
  again[3] = "Date: (now)";
  EXPECT_EQ(again, want);
  // Each wide character is cut to its low byte here, which spoils the Chinese text but not the
  // line breaks. That is why only the number of lines is compared.
  auto text_lines = Lines(Bytes(whole.begin(), whole.end()));
  text_lines[3] = "Date: (now)";
  EXPECT_EQ(text_lines.size(), want.size());
}

TEST(MimeWriterTest, MailDateForms) {
  // The argument is seconds since 1970 in UTC, and the day has no leading zero. The value -1 is
  // there because division that rounds towards zero would put it on the first day of 1970 instead
  // of the day before.
  EXPECT_EQ(cMIME::MailDate(0), "Thu, 1 Jan 1970 00:00:00 +0000");
  EXPECT_EQ(cMIME::MailDate(1797244412), "Mon, 14 Dec 2026 10:33:32 +0000");
  EXPECT_EQ(cMIME::MailDate(951782400), "Tue, 29 Feb 2000 00:00:00 +0000");
  EXPECT_EQ(cMIME::MailDate(-1), "Wed, 31 Dec 1969 23:59:59 +0000");
}

TEST(MimeWriterTest, HeaderWordsAndParameters) {
  // Plain ASCII passes unchanged unless it holds "=?", which a reader would take for the start of
  // an encoded word. CR and LF each become a blank, so the text after them cannot begin a header
  // line of its own. The limit of 45 bytes makes 60 base64 characters, which keeps a word under
  // the 75 that the mail standard allows.
  struct Case {
    std::wstring text;
    const char* charset;
    std::string want;
  } cases[] = {
      {L"Threat report", "gb2312", "Threat report"},
      {L"威胁报告", "gb2312", "=?gb2312?B?zf7QsrGouOY=?="},
      {L"line\r\nBcc: x", "gb2312", "line  Bcc: x"},
      // At most 45 bytes a word: 22 characters of two bytes, then the last two.
      {std::wstring(24, L'威'), "gb2312",
       "=?gb2312?B?zf7N/s3+zf7N/s3+zf7N/s3+zf7N/s3+zf7N/s3+zf7N/s3+zf7N/s3+zf4=?=\r\n"
       " =?gb2312?B?zf7N/g==?="},
      {L"A=?b", "utf-8", "=?utf-8?B?QT0/Yg==?="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text::ToUtf8(c.text));
    EXPECT_EQ(cMIME::EncodedWords(c.text, c.charset), c.want);
  }
  // The name is written as UTF-8 with a percent escape for each byte that may not stand as it is:
  // three for each Chinese character and one for the blank.
  EXPECT_EQ(cMIME::ExtendedParameter(L"病毒 a.exe"), "utf-8''%E7%97%85%E6%AF%92%20a.exe");
}

TEST(MimeWriterTest, Base64LinesAtBlockBoundaries) {
  TempFolder tmp;
  // A line takes 57 bytes, as 19 groups of 3 become 76 characters. So 58 bytes leave one over,
  // which makes a line of 4 ending in "==", and 11,400 bytes are exactly 200 full lines.
  struct {
    size_t size;
    std::vector<size_t> line_lengths;  // of the data lines, then "" lines follow
    std::string tail;
  } cases[] = {
      {0, {}, ""},
      {57, {76}, ""},
      {58, {76, 4}, "=="},
      {11400, std::vector<size_t>(200, 76), ""},
      {11401,
       [] {
         auto v = std::vector<size_t>(200, 76);
         v.push_back(4);
         return v;
       }(),
       "=="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    testing_support::WriteAll(tmp / L"a.bin", Random(c.size, 1));
    cMIME m = ReportMail(tmp / L"a.bin|");
    ASSERT_TRUE(m.BuildAndSaveEML(tmp / L"r.eml"));
    auto lines = Lines(ReadAll(tmp / L"r.eml"));
    // The part is found by its file name line, and the other header lines are checked by their
    // distance from it, so moving any of them fails the test.
    auto at = std::find(lines.begin(), lines.end(), "\tfilename=\"a.bin\"");
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(*(at - 5), "--KorvantaFeedbackErrorMessage");
    EXPECT_EQ(*(at - 4), "Content-Type: application/octet-stream;");
    EXPECT_EQ(*(at - 3), "\tname=\"a.bin\"");
    EXPECT_EQ(*(at - 2), "Content-Transfer-Encoding: base64");
    EXPECT_EQ(*(at - 1), "Content-Disposition: attachment;");
    EXPECT_EQ(*(at + 1), "");
    std::vector<size_t> got;
    // The line after the file name is the blank one that ends the headers, so data begins two
    // lines on and runs to the next empty line. For an empty file that line is already empty and
    // nothing is collected.
    for (auto it = at + 2; it != lines.end() && !it->empty(); ++it) got.push_back(it->size());
    EXPECT_EQ(got, c.line_lengths);
    if (!got.empty()) {
      // The last data line: for 58 bytes two lengths were collected, so it is three lines after
      // the file name.
      const std::string& last = *(at + 1 + got.size());
      EXPECT_EQ(last.size() >= 2 && last.substr(last.size() - 2) == "==", c.tail == "==");
    }
  }
}

TEST(MimeWriterTest, MissingFileAddsOneLineBreak) {
  TempFolder tmp;
  // Sizes are compared and not texts, because the two mails are built one after the other and may
  // carry different times.
  cMIME none = ReportMail(L"");
  cMIME missing = ReportMail(tmp / L"nope.bin|");
  std::string a = text::ToAnsi(none.BuildEML(L""));
  std::string b = text::ToAnsi(missing.BuildEML(L""));
  EXPECT_EQ(b.size(), a.size() + 2);
}

TEST(MimeWriterTest, EncodersOfTheWriter) {
  Bytes in = {'M', 'a'};
  // The input cannot be const: two bytes are padded to a whole group of three inside the caller's
  // own array.
  Bytes out = cMIME::EncodeBase64Byte(in);
  EXPECT_EQ(std::string(out.begin(), out.end()), "TWE=\r\n");
  EXPECT_EQ(in.size(), 3u);  // the caller's array grows to whole groups
  EXPECT_EQ(cMIME::EncodeBase64String(L""), L"");
  EXPECT_EQ(cMIME::EncodeBase64String(L"ABC"), L"QUJD\r\n");
  // The count 3 is written as "#", and the bytes 43 61 74 split into 16, 54, 5 and 52, each plus
  // 32. A last group that is not full ends in "=", as the next line shows. 64 characters give an
  // empty result; one six-bit count character could not hold that number.
  EXPECT_EQ(cMIME::UUEncodeString(L"Cat"), L"#0V%T");
  EXPECT_EQ(cMIME::UUEncodeString(L"A"), L"!00==");
  EXPECT_EQ(cMIME::UUEncodeString(std::wstring(64, L'x')), L"");
  EXPECT_EQ(cMIME::EnHexEx2({0x0A, 0xFF}), L"0AFF");
}

#ifndef _WIN32
// Python's email package reads the attachments back byte for byte.
TEST(MimeWriterTest, PythonReadsTheAttachmentsBack) {
  TempFolder tmp;
  // The sizes lie on both sides of a full line of 57 bytes and of 200 such lines, with an empty
  // file and a large one added.
  const size_t sizes[] = {0, 1, 57, 58, 11400, 11401, 250000};
  std::wstring list;
  for (size_t i = 0; i < std::size(sizes); ++i) {
    std::wstring name = L"f" + std::to_wstring(sizes[i]) + L".bin";
    testing_support::WriteAll(tmp / name, Random(sizes[i], static_cast<unsigned>(i)));
    list += tmp / name + L"|";
  }
  cMIME m = ReportMail(list);
  ASSERT_TRUE(m.BuildAndSaveEML(tmp / L"r.eml"));
  // The library's paths use backslashes and the Python process needs forward slashes. The folder
  // text ends in a separator, so file names are appended to it directly.
  std::string posix_tmp = text::ToUtf8(tmp.path());
  for (auto& ch : posix_tmp) {
    if (ch == '\\') ch = '/';
  }
  // KORVANTA_SOURCE must be set in the environment, since the script's path starts with it. The
  // script gets the mail and the folder in which it leaves its results.
  std::string cmd = "python3 \"" + std::string(std::getenv("KORVANTA_SOURCE")) +
                    "/tests/readers/mail/fixtures/parse_written_mail.py\" \"" + posix_tmp +
                    "r.eml\" \"" + posix_tmp + "\"";
  // An ASSERT, because the files read below are the script's output: names.txt with one name a
  // line, and the attachments as 1.bin, 2.bin and so on.
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  auto names = ReadAll(tmp / L"names.txt");
  std::string want_names;
  for (size_t s : sizes) want_names += "f" + std::to_string(s) + ".bin\n";
  EXPECT_EQ(std::string(names.begin(), names.end()), want_names);
  for (size_t i = 0; i < std::size(sizes); ++i) {
    EXPECT_EQ(ReadAll(tmp / (std::to_wstring(i + 1) + L".bin")),
              ReadAll(tmp / (L"f" + std::to_wstring(sizes[i]) + L".bin")))
        << sizes[i];
  }
  // Our own parser agrees.
  cMIME back;
  ASSERT_TRUE(back.Parse(tmp / L"r.eml"));
  // One more than the files, because the message text is part 0. The seventh file, of 250,000
  // bytes, is therefore at index 7.
  ASSERT_EQ(back.AttachmentContents().size(), std::size(sizes) + 1);
  EXPECT_EQ(back.AttachmentContents()[7].Content(), ReadAll(tmp / L"f250000.bin"));
  EXPECT_EQ(back.Subject(), L"威胁报告");
  // A subject of several encoded words and a UTF-8 name come back whole.
  testing_support::WriteAll(tmp / L"可疑文件.bin", Random(10, 3));
  cMIME folded = ReportMail(tmp / L"可疑文件.bin|");
  // Long enough to need several encoded words, so the written Subject is folded over lines and the
  // parser has to join them without adding blanks.
  const std::wstring subject = L"澄岚工坊-卫犀(Korvanta)自动问题反馈：一个很长很长的标题，需要多个编码字";
  folded.SetSubject(subject);
  ASSERT_TRUE(folded.BuildAndSaveEML(tmp / L"folded.eml"));
  cMIME read;
  ASSERT_TRUE(read.Parse(tmp / L"folded.eml"));
  EXPECT_EQ(read.Subject(), subject);
  ASSERT_EQ(read.AttachmentContents().size(), 2u);
  EXPECT_EQ(read.AttachmentContents()[1].Name(), L"可疑文件.bin");
}
#endif

}  // namespace
