// The report mail's files: copy names that stay unique and keep ".krf", the
// scrambled copies with a held file released only for its copy, and the mail
// as Python's email package and mpack's munpack read it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "support/test_support.h"
#include "windows/report_threat/report_mail.h"

namespace {

using testing_support::ReadAll;
using testing_support::TempFolder;
using Bytes = std::vector<uint8_t>;

// The seed fixes the contents, so a test can compare a file with what it wrote and repeat the same
// run. Different seeds give files that can be told apart.
Bytes Random(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

// Built from the iterators rather than a C string, so zero bytes inside the data don't cut the
// text short.
std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Line ends as LF, trailing line ends dropped.
std::string Unix(std::string s) {
  // A CR goes only when an LF follows it directly; a lone CR stays. "a\r\nb\r\n" first becomes
  // "a\nb\n", and the loop after it then drops the last LF to leave "a\nb".
  std::string out;
  for (size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Number 1 adds nothing; from 2 on, "(n)" goes in front of the last dot, so "a.b.dll" with 3 gives
// "a.b(3).dll.krf". A name with no dot, or with its only dot in front, as in ".profile", counts as
// having no extension and takes the number at its end.
TEST(ReportMail, CopyNamesKeepTheirExtensionAndTakeANumber) {
  struct {
    const wchar_t* name;
    int n;
    const wchar_t* want;
  } cases[] = {
      {L"setup.exe", 1, L"setup.exe.krf"},     {L"setup.exe", 2, L"setup(2).exe.krf"},
      {L"a.b.dll", 3, L"a.b(3).dll.krf"},      {L"README", 2, L"README(2).krf"},
      {L".profile", 2, L".profile(2).krf"},    {L"病毒.exe", 2, L"病毒(2).exe.krf"},
  };
  for (const auto& c : cases) EXPECT_EQ(report_threat::CopyName(c.name, c.n), c.want);
}

TEST(ReportMail, AHeldFileIsReleasedOnlyForItsCopyEvenWhenItFails) {
  TempFolder tmp;
  testing_support::WriteAll(tmp / L"held.exe", Random(100, 1));
  testing_support::WriteAll(tmp / L"free.exe", Random(100, 2));
  os::MakeFolders(tmp / L"submit\\");
  std::vector<std::pair<std::wstring, bool>> events;
  // The third row names a file that was never written, so its copy has to fail while its held flag
  // is still set.
  auto copies = report_threat::MakeReportCopies(
      {{tmp / L"held.exe", true}, {tmp / L"free.exe", false}, {tmp / L"gone.exe", true}},
      tmp / L"submit\\", [&](const std::wstring& path, bool hold) {
        // While released, the copy does not exist yet; after it, it does (or failed).
        events.emplace_back(path, hold);
      });
  // Each held row gives a release (false) and then a hold (true), in row order. The missing file
  // gets its hold back too, so a failed copy must not skip that step, and the row that isn't held
  // makes no call.
  const std::vector<std::pair<std::wstring, bool>> want = {{tmp / L"held.exe", false},
                                                           {tmp / L"held.exe", true},
                                                           {tmp / L"gone.exe", false},
                                                           {tmp / L"gone.exe", true}};
  EXPECT_EQ(events, want);
  // Every path in the list ends with "|", the last one included, and the failed copy adds no empty
  // entry.
  EXPECT_EQ(copies.attachments,
            tmp / L"submit\\held.exe.krf|" + tmp / L"submit\\free.exe.krf|");
  EXPECT_EQ(copies.left_out, std::vector<std::wstring>{tmp / L"gone.exe"});
  EXPECT_NE(report_threat::LeftOutMessage(copies.left_out).find(tmp / L"gone.exe"),
            std::wstring::npos);
}

#ifndef _WIN32
// Two folders' "setup.exe", a Chinese name and a file just over two blocks:
// every copy is its own attachment, and both readers get the files back.
TEST(ReportMail, BothMailReadersGetEveryTickedFileBack) {
  TempFolder tmp;
  // The folders must exist before the files, the copies and the script's results are written into
  // them.
  for (const wchar_t* f : {L"a\\", L"b\\", L"submit\\", L"read\\"}) os::MakeFolders(tmp / f);
  const std::vector<std::pair<std::wstring, size_t>> files = {
      {tmp / L"a\\可疑样本.exe", 5000},
      {tmp / L"b\\big.bin", 2048001},
      {tmp / L"a\\setup.exe", 300},
      {tmp / L"b\\setup.exe", 301},
  };
  std::vector<report_threat::ReportFile> rows;
  for (size_t i = 0; i < files.size(); ++i) {
    // Each file has its own seed, and the sizes differ as well, so attachments that come back
    // swapped or mixed can't pass for one another.
    testing_support::WriteAll(files[i].first, Random(files[i].second, static_cast<unsigned>(i + 7)));
    rows.push_back({files[i].first, false});
  }
  // None of the rows is held, so an empty callback is enough.
  auto copies = report_threat::MakeReportCopies(rows, tmp / L"submit\\", {});
  ASSERT_TRUE(copies.left_out.empty());
  const std::wstring subject = L"澄岚工坊-卫犀(Korvanta)自动问题反馈：一个很长很长的标题，需要多个编码字";
  const std::wstring body = L"报告正文\r\n第二行 line two\r\n";
  const std::wstring mail = tmp / L"submit\\~KorvantaRpt.eml";
  ASSERT_TRUE(basHelper::SaveEMLMessage(body, subject, L"support@korvanta.com", L"",
                                        report_threat::kMailBoundary, copies.attachments, mail));

  // The script gets this path through the shell on a system where the separator is a slash. The
  // path already ends with a separator, which is why folder names are appended to it directly.
  std::string posix = text::ToUtf8(tmp.path());
  for (auto& ch : posix)
    if (ch == '\\') ch = '/';
  // KORVANTA_SOURCE must be set to the root of the source tree, because the script is found below
  // it. The quotes keep paths with spaces in one argument.
  std::string cmd = "python3 \"" + std::string(std::getenv("KORVANTA_SOURCE")) +
                    "/tests/readers/mail/fixtures/read_report_mail.py\" \"" + posix +
                    "submit/~KorvantaRpt.eml\" \"" + posix + "read\"";
  // All later checks read files that the script leaves in the read folder, so a failed run ends
  // the test here.
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  EXPECT_EQ(Text(ReadAll(tmp / L"read\\subject.txt")), text::ToUtf8(subject));
  // Both sides go through Unix, so a reader may change CRLF to LF or drop the last line end
  // without failing the test.
  EXPECT_EQ(Unix(Text(ReadAll(tmp / L"read\\body.txt"))), Unix(text::ToUtf8(body)));
  EXPECT_EQ(Text(ReadAll(tmp / L"read\\text_cte.txt")), "8bit");
  EXPECT_NE(Text(ReadAll(tmp / L"read\\date.txt")), "bad");
  // The attachments keep the order of the rows, and the second "setup.exe" is the one that takes a
  // number.
  EXPECT_EQ(Text(ReadAll(tmp / L"read\\names.txt")),
            text::ToUtf8(L"可疑样本.exe.krf\nbig.bin.krf\nsetup.exe.krf\nsetup(2).exe.krf\n"));
  EXPECT_EQ(Text(ReadAll(tmp / L"read\\types.txt")),
            "application/octet-stream\napplication/octet-stream\napplication/octet-stream\n"
            "application/octet-stream\n");
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].second);
    // The script numbers its unpacked files from 1, so row 0 is compared with "1.plain".
    const Bytes plain = ReadAll(tmp / (L"read\\" + std::to_wstring(i + 1) + L".plain"));
    EXPECT_EQ(plain.size(), files[i].second);
    // Compared inside EXPECT_TRUE so that a mismatch in the two-megabyte file doesn't print both
    // byte vectors.
    EXPECT_TRUE(plain == ReadAll(files[i].first));
  }
  EXPECT_EQ(Text(ReadAll(tmp / L"read\\munpack.txt")), "same");
}

// No attachments: the mail is the text part alone.
TEST(ReportMail, AnEmptyListGivesTheTextPartAlone) {
  TempFolder tmp;
  os::MakeFolders(tmp / L"read\\");
  ASSERT_TRUE(basHelper::SaveEMLMessage(L"正文", L"标题", L"support@korvanta.com", L"",
                                        report_threat::kMailBoundary, L"", tmp / L"r.eml"));
  std::string posix = text::ToUtf8(tmp.path());
  for (auto& ch : posix)
    if (ch == '\\') ch = '/';
  std::string cmd = "python3 \"" + std::string(std::getenv("KORVANTA_SOURCE")) +
                    "/tests/readers/mail/fixtures/read_report_mail.py\" \"" + posix + "r.eml\" \"" +
                    posix + "read\"";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  // An empty names file shows that the reader found no attachment, not even one with an empty
  // name.
  EXPECT_EQ(Text(ReadAll(tmp / L"read\\names.txt")), "");
  EXPECT_EQ(Text(ReadAll(tmp / L"read\\subject.txt")), text::ToUtf8(L"标题"));
}
#endif

}  // namespace
