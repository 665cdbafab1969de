/*
 * Checks how cMIME reads a mail and how the decoders behind that work behave, each against an
 * answer known beforehand. Mails come from fixture files listed in tab-separated manifests, or are
 * built in a test and written to a temporary folder, since Parse takes a path. A parsed mail is
 * then asked for its parts, their names, bytes and content types, and for PartlyRead, which tells
 * whether something was left undecoded. The codec tests at the end call the decoding functions
 * directly, without a mail file.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "foundation/text_codec.h"
#include "readers/mail/mime.h"
#include "support/test_support.h"

namespace {

using testing_support::ReadAll;
using testing_support::TempFolder;
using Bytes = std::vector<uint8_t>;

// Manifest fields are UTF-8 bytes, so a file name taken from one is widened here before it joins
// the path.
std::wstring Fixture(const std::string& name) {
  return testing_support::FixtureDir("readers") + L"mail\\" + text::FromUtf8(name);
}

// Copies by length and not up to a zero byte, so expected contents built as std::string may hold
// zeros, as in the "QQ" case of the Base64 test.
Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Each manifest row has five fields: mail file, position of the part, part name, kind, and the
// file that holds the expected bytes. One mail may take several rows and is parsed afresh for
// each.
TEST(MimeParserTest, PartsEqualWhatPythonsParserDecodes) {
  auto manifest = ReadAll(Fixture("manifest.txt"));
  std::istringstream in(std::string(manifest.begin(), manifest.end()));
  std::string line;
  int rows = 0;
  TempFolder tmp;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::istringstream ls(line);
    std::string mail, ordinal, name, kind, expected;
    std::getline(ls, mail, '\t');
    std::getline(ls, ordinal, '\t');
    std::getline(ls, name, '\t');
    std::getline(ls, kind, '\t');
    std::getline(ls, expected, '\t');
    SCOPED_TRACE(mail + " part " + ordinal);
    cMIME mime;
    ASSERT_TRUE(mime.Parse(Fixture(mail)));
    // Positions count from 1, so "1" is index 0. A "0" would wrap to a huge index, which the next
    // check stops before the vector is touched.
    size_t i = std::stoul(ordinal) - 1;
    ASSERT_LT(i, mime.AttachmentContents().size());
    const cAttachment& part = mime.AttachmentContents()[i];
    EXPECT_EQ(part.Name(), text::FromUtf8(name));
    Bytes want = ReadAll(Fixture(expected));
    if (kind == "bytes") {
      EXPECT_EQ(part.Content(), want);
      // Content type 0 stands for a text part and 1 for another part. In this manifest the parts
      // without a name are the text ones, so the name alone gives the expected value.
      EXPECT_EQ(part.ContentType(), name.empty() ? 0 : 1);
    } else {
      // A message attached to a message: its own parser finds the inner attachment.
      testing_support::WriteAll(tmp / L"inner.eml", part.Content());
      // Reached for every kind other than "bytes". The part's content must itself be a complete
      // mail, headers included, or this second parse cannot find the subject and the attachment.
      cMIME inner;
      ASSERT_TRUE(inner.Parse(tmp / L"inner.eml"));
      EXPECT_EQ(inner.Subject(), L"病毒邮件");
      bool found = false;
      // The row does not say where the attachment sits in the inner mail, so any part with equal
      // bytes will do.
      for (const auto& p : inner.AttachmentContents()) found |= p.Content() == want;
      EXPECT_TRUE(found);
    }
    ++rows;
  }
  // The checks sit inside the loop, so an empty or shortened manifest would pass without testing
  // anything. At least 31 rows must have been read.
  EXPECT_GT(rows, 30);
}

// Files uuencoded into a mail's text (inline in a plain message or a text
// part, or a part whose transfer encoding says so) come back whole, each a
// part named by its "begin" line, as uudecode gives them back.
TEST(MimeParserTest, UuencodedFilesAreParts) {
  // These rows have only three fields: mail, part name and expected file. There is no position, so
  // the part is looked up by its name.
  auto manifest = ReadAll(Fixture("uu_manifest.txt"));
  std::istringstream in(std::string(manifest.begin(), manifest.end()));
  std::string line;
  std::set<std::string> mails;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::istringstream ls(line);
    std::string mail, name, expected;
    std::getline(ls, mail, '\t');
    std::getline(ls, name, '\t');
    std::getline(ls, expected, '\t');
    SCOPED_TRACE(mail + " " + name);
    cMIME mime;
    ASSERT_TRUE(mime.Parse(Fixture(mail)));
    // Finding the files must not leave the mail marked as partly read.
    EXPECT_FALSE(mime.PartlyRead());
    int found = 0;
    for (const auto& part : mime.AttachmentContents()) {
      if (part.Name() != text::FromUtf8(name)) continue;
      ++found;
      EXPECT_EQ(part.Content(), ReadAll(Fixture(expected)));
      EXPECT_EQ(part.ContentType(), 1);
    }
    // Exactly one: 0 means the file was not found in the text, 2 that the same file was handed out
    // twice.
    EXPECT_EQ(found, 1);
    // A mail with several files has several rows, so the set counts it once.
    mails.insert(mail);
  }
  EXPECT_EQ(mails.size(), 5u);
}

// Parts are compared by index, so their order counts. An empty list means the mail has no part,
// while {L"", ""} is a part that exists but has neither name nor content.
struct MailCase {
  const char* label;
  std::string mail;
  bool result;
  std::vector<std::pair<std::wstring, std::string>> parts;  // name, content
};

// Each case overwrites the same file and uses a new cMIME, so no header or part carries over from
// one case to the next.
TEST(MimeParserTest, HandWrittenMails) {
  // The headers end at the blank line. The "pre" line after it stands before the first delimiter
  // and must not turn up as a part.
  const std::string head =
      "Subject: Hi\r\nContent-Type: multipart/mixed; boundary=\"XX\"\r\n\r\npre\r\n";
  // The expected parts also record what happens to poor input. The UUENCODE part has no "begin"
  // line and keeps its place with empty content. The file name with two parent folders is cut to
  // its last component. In the encoded name, suK1/Q== is the four bytes B2 E2 B5 FD, two
  // characters in GB2312.
  const MailCase cases[] = {
      {"closing delimiter ends the parse",
       head + "--XX\r\nContent-Disposition: attachment; filename=\"a.txt\"\r\n\r\nAAA\r\n--XX--\r\n"
              "--XX\r\nContent-Disposition: attachment; filename=\"b.txt\"\r\n\r\nBBB\r\n",
       true,
       {{L"a.txt", "AAA"}}},
      {"capital encodings",
       head + "--XX\r\nContent-Transfer-Encoding:  BASE64 \r\nContent-Disposition: attachment;"
              " filename=x.bin\r\n\r\nQUJD\r\n\r\n--XX\r\nContent-Transfer-Encoding: UUENCODE\r\n"
              "Content-Disposition: attachment; filename=\"u\"\r\n\r\nM86)C\r\n--XX--\r\n",
       true,
       {{L"x.bin", "ABC"}, {L"u", ""}}},
      {"a part ended by a delimiter right under its headers",
       head + "--XX\r\nContent-Type: text/plain\r\n--XX\r\nContent-Disposition: attachment;"
              " filename=\"next\"\r\n\r\nZZZ\r\n--XX--\r\n",
       true,
       {{L"", ""}, {L"next", "ZZZ"}}},
      {"a folded subject that never ends is cut, the parts still read",
       [] {
         std::string m = "Subject: x\r\n";
         // A line that starts with a tab continues the header above it. 50,000 lines of 19
         // characters make a Subject of about 950,000 characters, and the Content-Type after it
         // must still be seen or the boundary is lost.
         for (int k = 0; k < 50000; ++k) m += "\tfolded on and on\r\n";
         return m;
       }() +
           "Content-Type: multipart/mixed; boundary=\"XX\"\r\n\r\n--XX\r\n"
           "Content-Disposition: attachment; filename=\"a\"\r\n\r\nA\r\n--XX--\r\n",
       true,
       {{L"a", "A"}}},
      {"names cannot leave the folder",
       head + "--XX\r\nContent-Disposition: attachment; filename=\"..\\..\\evil.exe\"\r\n\r\n"
              "E\r\n--XX--\r\n",
       true,
       {{L"evil.exe", "E"}}},
      {"encoded file name",
       head + "--XX\r\nContent-Disposition: attachment;\r\n\tfilename=\"=?gb2312?B?suK1/Q==?=\"\r\n"
              "\r\nE\r\n--XX--\r\n",
       true,
       {{L"测谍", "E"}}},
      {"not multipart", "Subject: plain\r\n\r\nbody\r\nSubject: again\r\n", true, {}},
      {"closing delimiter right after base64 lines",
       head + "--XX\r\nContent-Transfer-Encoding: base64\r\n\r\nQUJD\r\n--XX--\r\nepilogue\r\n",
       true,
       {{L"", "ABC"}}},
      {"bare LF lines",
       "Subject: Hi\nContent-Type: multipart/mixed;\n\tboundary=XX\n\n--XX\nContent-Transfer-"
       "Encoding: base64\nContent-Disposition: attachment; "
       "filename=\"a\"\n\nQUJD\nREVG\n\n--XX--\n",
       true,
       {{L"a", "ABCDEF"}}},
      {"a base64 part of only padding does not hide later parts",
       head + "--XX\r\nContent-Transfer-Encoding: base64\r\n\r\n====\r\n--XX\r\n"
              "Content-Disposition: attachment; filename=\"b\"\r\n\r\nB\r\n--XX--\r\n",
       true,
       {{L"", ""}, {L"b", "B"}}},
      {"empty file", "", true, {}},
      {"a name only in the Content-Type",
       head + "--XX\r\nContent-Type: application/octet-stream; name=\"x.com\"\r\n"
              "Content-Transfer-Encoding: base64\r\n\r\nQUJD\r\n--XX--\r\n",
       true,
       {{L"x.com", "ABC"}}},
      {"a bare name that holds text, before a file name",
       head + "--XX\r\nContent-Type: application/x-msdownload; name=text.com; x=1\r\n\r\nT\r\n"
              "--XX\r\nContent-Type: application/octet-stream; name=\"b.exe\"\r\n"
              "Content-Disposition: attachment; filename=\"a.exe\"\r\n\r\nA\r\n--XX--\r\n",
       true,
       {{L"text.com", "T"}, {L"a.exe", "A"}}},
      {"a mail of one part whose body is the attachment",
       "Subject: one\r\nContent-Type: application/octet-stream;\r\n\tname=\"x.com\"\r\n"
       "Content-Transfer-Encoding: base64\r\n\r\nQUJD\r\nREVG\r\n",
       true,
       {{L"x.com", "ABCDEF"}}},
      {"a mail of one base64 text",
       "Subject: one\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\n"
       "QUJD\r\n",
       true,
       {{L"", "ABC"}}},
  };
  TempFolder tmp;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    testing_support::WriteAll(tmp / L"m.eml", c.mail);
    cMIME mime;
    EXPECT_EQ(mime.Parse(tmp / L"m.eml"), c.result);
    // Must be an ASSERT, because the loop below indexes both lists. It also ends the whole test,
    // so the cases after a wrong count are not run.
    ASSERT_EQ(mime.AttachmentContents().size(), c.parts.size());
    for (size_t i = 0; i < c.parts.size(); ++i) {
      EXPECT_EQ(mime.AttachmentContents()[i].Name(), c.parts[i].first);
      EXPECT_EQ(mime.AttachmentContents()[i].Content(), B(c.parts[i].second));
    }
  }
}

// Only the media type makes a text part, and a part the parser does not
// decode is reported, so a scan of the parts never passes for a whole one.
TEST(MimeParserTest, TextPartsAndUndecodedParts) {
  // Unlike the head in HandWrittenMails, this one has no text before the first delimiter.
  const std::string head = "Subject: Hi\r\nContent-Type: multipart/mixed; boundary=\"XX\"\r\n\r\n";
  // Ten multiparts, each the one part of the one around it.
  std::string deep = "Content-Type: application/octet-stream\r\n\r\ndata\r\n";
  // Built from the inside out: level 9 wraps the data first and level 0 ends up outermost. Each
  // level has its own boundary, L0 to L9, so the closing line of one multipart cannot be taken for
  // that of another.
  for (int level = 9; level >= 0; --level) {
    const std::string b = "L" + std::to_string(level);
    deep = "Content-Type: multipart/mixed; boundary=\"" + b + "\"\r\n\r\n--" + b + "\r\n" + deep +
           "--" + b + "--\r\n";
  }
  // The first two cases differ in where the word "text" stands: as the media type it gives 0,
  // inside a name parameter it gives 1. The two uuencoded cases differ only in the "begin" line,
  // without which the part counts as not decoded.
  struct Case {
    const char* label;
    std::string mail;
    int32_t content_type;  // of the first part
    bool partly;
  } cases[] = {
      {"text/plain", head + "--XX\r\nContent-Type: text/plain\r\n\r\nhi\r\n--XX--\r\n", 0, false},
      {"a parameter holding text",
       head + "--XX\r\nContent-Type: application/octet-stream; name=\"text.com\"\r\n\r\nhi\r\n"
              "--XX--\r\n",
       1, false},
      {"uuencoded",
       head + "--XX\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: "
              "x-uuencode\r\n\r\nbegin 644 x\r\n#86)C\r\n`\r\nend\r\n--XX--\r\n",
       1, false},
      {"uuencoded without its begin line",
       head + "--XX\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: "
              "x-uuencode\r\n\r\n#86)C\r\n`\r\nend\r\n--XX--\r\n",
       1, true},
      {"malformed quoted-printable",
       head + "--XX\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: "
              "quoted-printable\r\n\r\nab=A\ncd\r\n--XX--\r\n",
       1, true},
      {"multiparts nested past the walk", deep, 1, true},
  };
  TempFolder tmp;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    testing_support::WriteAll(tmp / L"m.eml", c.mail);
    cMIME mime;
    // Parse returns true for the undecoded cases too, so a caller has to ask PartlyRead to learn
    // that content is missing.
    EXPECT_TRUE(mime.Parse(tmp / L"m.eml"));
    // Even the mail nested too deep must hand over at least one part, and the next line reads the
    // first.
    ASSERT_FALSE(mime.AttachmentContents().empty());
    EXPECT_EQ(mime.AttachmentContents()[0].ContentType(), c.content_type);
    EXPECT_EQ(mime.PartlyRead(), c.partly);
  }
}

// One cMIME parses all three paths on purpose, to show which values a second Parse replaces and
// which it leaves.
TEST(MimeParserTest, HeadersAcrossParses) {
  TempFolder tmp;
  testing_support::WriteAll(tmp / L"1.eml",
                            std::string("To: someone@b.c\r\nSubject: Hi there\r\n\r\nbody: x"));
  testing_support::WriteAll(tmp / L"2.eml", std::string("Subject: Short\r\n\r\nbody: x"));
  cMIME mime;
  ASSERT_TRUE(mime.Parse(tmp / L"1.eml"));
  EXPECT_EQ(mime.ToAddress(), L"someone@b.c");
  // With the blank after the colon the value is 9 characters long, so it is trimmed, while "
  // Short" below has 6 and keeps its blank.
  EXPECT_EQ(mime.Subject(), L"Hi there");
  ASSERT_TRUE(mime.Parse(tmp / L"2.eml"));
  EXPECT_EQ(mime.Subject(), L" Short");  // 8 characters or fewer stay untrimmed
  // The second mail has no To line, so the address of the first one is still there. Code that
  // reuses an object cannot take a filled address as belonging to the last mail.
  EXPECT_EQ(mime.ToAddress(), L"someone@b.c");
  // A path that does not exist gives true and no parts, so the result of Parse does not tell
  // whether a file was read.
  EXPECT_TRUE(mime.Parse(tmp / L"missing.eml"));
  EXPECT_TRUE(mime.AttachmentContents().empty());
}

// Where a uuencoded file starts and ends in a text: only "begin", an octal
// mode and a name open one; "end" or the first line that is no data closes
// it; characters a transport cut off the end of a line count as 0.
TEST(MimeCodecTest, UuencodedFilesInAText) {
  // The first character of a data line gives the byte count, its code less 32, and each later one
  // carries six bits the same way. In "#86)C" the count is 3 and the values 24, 22, 9 and 35 form
  // 61 62 63, which is "abc". A lone "#" still yields three bytes, all zero.
  struct {
    const char* label;
    std::string text;
    std::vector<std::pair<std::string, std::string>> files;
  } cases[] = {
      {"one file", "hi\nbegin 644 a.txt\n#86)C\n`\nend\nbye\n", {{"a.txt", "abc"}}},
      {"two files, CR LF", "begin 600 a\r\n!80``\r\nend\r\nx\r\nbegin 0644 b c\r\n!8@``\r\nend\r\n",
       {{"a", "a"}, {"b c", "b"}}},
      {"ended by a line of text", "begin 644 a\n#86)C\nnot data\n#86)C\n", {{"a", "abc"}}},
      {"blanks cut off", "begin 644 a\n#```\nend\n", {{"a", std::string(3, '\0')}}},
      {"short line", "begin 644 a\n#\nend\n", {{"a", std::string(3, '\0')}}},
      {"no mode", "begin a.txt\n#86)C\nend\n", {}},
      {"mode not octal", "begin 688 a.txt\n#86)C\nend\n", {}},
      {"no name", "begin 644 \n#86)C\nend\n", {}},
      {"prose", "We begin 3 weeks from now.\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& f : mime_codec::FindUUFiles(c.text))
      got.emplace_back(f.name, std::string(f.bytes.begin(), f.bytes.end()));
    // Compares names, contents and order at once. A file cut short by a line of text is still
    // returned with the bytes read so far.
    EXPECT_EQ(got, c.files);
  }
}

TEST(MimeCodecTest, Base64) {
  // Characters outside the alphabet count as 0 and are not skipped: "Q-JD" gives the values 16, 0,
  // 9 and 3, so the bytes 40 02 43. Only "=" shortens the output, so "QQ" without padding yields
  // three bytes, "A" and two zeros.
  struct {
    std::wstring in;
    std::string out;
  } cases[] = {
      {L"", ""},
      {L"QQ==", "A"},
      {L"QUI=", "AB"},
      {L"QUJD", "ABC"},
      {L"QU\r\nJD", "ABC"},
      {L"QQ", std::string("A\0\0", 3)},
      {L"Q-JD", std::string("@\x02\x43", 3)},
      {L"====", ""},
  };
  for (auto& c : cases) {
    // DecodeBase64 takes the line breaks out of the string it is given, as the check on arg below
    // shows. The copy keeps c.in whole for the failure message.
    std::wstring arg = c.in;
    EXPECT_EQ(cMIME::DecodeBase64(arg), B(c.out)) << text::ToUtf8(c.in);
    EXPECT_EQ(arg.find(L"\r\n"), std::wstring::npos);
  }
  EXPECT_EQ(cMIME::DecodeBase64String(L"QUJD"), L"ABC");
  // The string version does not accept a line break: the text that DecodeBase64 turns into "ABC"
  // gives an empty result here.
  EXPECT_EQ(cMIME::DecodeBase64String(L"QU\r\nJD"), L"");
}

TEST(MimeCodecTest, QuotedPrintable) {
  // An escape is read up to the first character that is no hex digit, so "=4G" is 4 and "=G4" is
  // 0. A line break inside the escape that does not form a soft break makes the call fail. An "="
  // with fewer than two characters after it is kept as text.
  struct {
    std::wstring in;
    bool ok;
    std::string out;
  } cases[] = {
      {L"a=3Db", true, "a=b"},
      {L"a=3db", true, "a=b"},
      {L"soft=\r\nbreak", true, "softbreak"},
      {L"lf=\nsoft", true, "lfsoft"},
      {L"=4G", true, "\x04"},
      {L"=G4", true, std::string(1, '\0')},
      {L"a=\rb", false, "a"},
      {L"a=x\nb", false, "a"},
      {L"under_score", true, "under_score"},
      {L"end=", true, "end="},
      {L"end=4", true, "end=4"},
  };
  for (auto& c : cases) {
    Bytes out;
    EXPECT_EQ(cMIME::DecodeQPBytes(c.in, out), c.ok) << text::ToUtf8(c.in);
    // Checked for failed calls too: the bytes decoded before the bad escape stay in the output.
    EXPECT_EQ(out, B(c.out)) << text::ToUtf8(c.in);
  }
  // The text version drops what came before the bad escape, where DecodeQPBytes kept the "a".
  EXPECT_EQ(cMIME::DecodeQPText(L"a=\rb"), L"");
}

TEST(MimeCodecTest, EncodedWords) {
  // Text after the encoded word leaves the whole string undecoded, and so does a payload that
  // decodes to nothing, such as "====". An unknown encoding letter gives back the payload as it
  // stands. An underscore in Q text stays an underscore.
  struct {
    std::wstring in, out;
  } cases[] = {
      {L" Short", L" Short"},
      {L"  A longer subject  ", L"A longer subject"},
      {L"=?gb2312?B?suK1/Q==?=", L"测谍"},
      {L"=?utf-8?Q?a=3Db_c?=", L"a=b_c"},
      {L"=?x?X?payload?=", L"payload"},
      {L"=?gb2312?B?suK1/Q==?= tail", L"=?gb2312?B?suK1/Q==?= tail"},
      {L"=?gb2312?B?====?=", L"=?gb2312?B?====?="},
  };
  for (auto& c : cases) {
    std::wstring arg = c.in;
    EXPECT_EQ(cMIME::DecodeMIMEText(arg), c.out) << text::ToUtf8(c.in);
  }
  std::wstring k, v;
  // Splits at the first separator only, so the second colon stays in the value, and the blank
  // after the first one is kept.
  cMIME::ParseKeyValue(L"Content-Type: a:b", k, v, L":");
  EXPECT_EQ(k, L"Content-Type");
  EXPECT_EQ(v, L" a:b");
  // Reuses k, which still holds "Content-Type", to show that the key is cleared when there is no
  // separator and the whole text becomes the value.
  cMIME::ParseKeyValue(L"no separator", k, v, L":");
  EXPECT_EQ(k, L"");
  EXPECT_EQ(v, L"no separator");
}

}  // namespace
