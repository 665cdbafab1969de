// The update information file and the checks made on what it describes:
// package selection, package locations, the verification of a download
// (md5sum as the oracle) and the destinations an update may write.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "foundation/text_codec.h"
#include "support/test_support.h"
#include "update/update_info.h"

namespace {

using namespace update_info;
using testing_support::TempFolder;
using testing_support::WriteAll;

// Every call writes the same file name, so a test that needs several bodies must pass each one to
// Detect before it writes the next.
std::wstring WriteInfo(const TempFolder& dir, const std::string& body) {
  const std::wstring path = dir / L"KorvantaUpdateInfo.cfg";
  WriteAll(path, body);
  return path;
}

// The installed versions: "1.0" of every tag.
bool NewerThanOne(std::wstring_view, std::wstring_view offered) { return offered > L"1.0"; }

// The six packages differ in one respect each: a tag that is not taken, a newer version, an empty
// version, a forced one, an older one, and a URL without a port. NewerThanOne compares text, so
// "2.0" and "3" are newer than "1.0", while "1.0" and "0.9" are not.
TEST(UpdateInfo, PackagesAreSelectedByTagVersionAndForce) {
  TempFolder dir;
  const std::string info =
      "[Update3]\n"
      "PackageCount=6\n"
      "Package1Title=foreign\nPackage1Tag=xcommon\nPackage1Version=\n"
      "Package2Title=core\nPackage2Tag=KORVANTACore\nPackage2Version=2.0\nPackage2Size=100\n"
      "Package2File=http://mirror.example:8080/dir/core.zip\nPackage2MD5=abc\n"
      "Package2FileCount=2\nPackage2File1Source=a.khs\nPackage2File1Destination={prg}a.khs\n"
      "Package2File2Source=b.dll\nPackage2File2Destination={prg}sub\\b.dll\n"
      "Package3Title=common\nPackage3Tag=Common\nPackage3Version=\nPackage3File=c.zip\n"
      "Package3Description=one\\r\\ntwo\n"
      "Package4Title=forced\nPackage4Tag=korvantaX\nPackage4Version=1.0\nPackage4Force=1\n"
      "Package5Title=old\nPackage5Tag=korvantaY\nPackage5Version=0.9\n"
      "Package6Title=plainhost\nPackage6Tag=korvantaZ\nPackage6Version=3\n"
      "Package6File=http://other.example/z.zip\n"
      "RebuildDB=0\n";
  const Detection d = Detect(WriteInfo(dir, info), NewerThanOne);
  ASSERT_TRUE(d.valid);
  ASSERT_TRUE(d.result);
  // This has to be an ASSERT, because the lines below index packages directly. Package n sits at
  // index n - 1, and that holds only while a package that is not taken keeps its slot.
  ASSERT_EQ(d.packages.size(), 6u) << "every package keeps its number";
  // The first row expects an empty tag: "xcommon" is not taken over, so its slot stays blank
  // instead of being removed.
  struct Row {
    const wchar_t* tag;
    bool download;
  } rows[] = {{L"", false},         {L"KORVANTACore", true}, {L"Common", true},
              {L"korvantaX", true}, {L"korvantaY", false},   {L"korvantaZ", true}};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(d.packages[i].strTag, rows[i].tag) << i + 1;
    EXPECT_EQ(d.packages[i].blnDownload, rows[i].download) << i + 1;
  }
  // The forced package is fetched but not counted; the empty version is.
  EXPECT_EQ(d.count, 3);
  // The entries are package numbers from 1, not indexes. Package 4 is missing because its version
  // 1.0 is not newer and only Force=1 makes it download, so the count is 3 although four rows
  // above expect a download.
  EXPECT_EQ(d.counted, (std::vector<int32_t>{2, 3, 6}));
  const cUpdatePackage& core = d.packages[1];
  EXPECT_EQ(core.strExternalServerAddress, L"mirror.example");
  EXPECT_EQ(core.lngExternalServerPort, 8080);
  EXPECT_EQ(core.strPackageFile, L"/dir/core.zip") << "the path on the other host is kept";
  EXPECT_EQ(core.lngSize, 100);
  ASSERT_EQ(core.udtFiles.size(), 2u);
  EXPECT_EQ(core.udtFiles[1].strDestination, L"{prg}sub\\b.dll");
  EXPECT_EQ(d.packages[2].strPackageFile, L"c.zip");
  // Port 0 means that the URL named none. UsablePort turns it into 80, and does the same for
  // 70000, which is above the highest TCP port, 65535.
  EXPECT_EQ(d.packages[5].lngExternalServerPort, 0);
  EXPECT_EQ(UsablePort(d.packages[5].lngExternalServerPort), 80);
  EXPECT_EQ(UsablePort(70000), 80);
  EXPECT_FALSE(d.rebuild_db);
  // The file holds the break as the four characters \r\n, not as a real line break, which would
  // end the entry. The list form drops them and the text form turns them into a real CR LF.
  EXPECT_EQ(ListDescription(d.packages[2].strDescription), L"onetwo");
  EXPECT_EQ(TextDescription(d.packages[2].strDescription), L"one\r\ntwo");
}

// valid and has_package_count are separate answers: a file needs more than 20 characters and the
// exact section name to be valid, and may still lack a count. A count of only blanks is treated as
// absent, while a count of 0 is present but gives no result.
TEST(UpdateInfo, ShortForeignAndEmptyFiles) {
  TempFolder dir;
  struct Case {
    std::string body;
    bool valid, has_count, result;
  } cases[] = {
      {"[Update3]\nPackageC=1", false, false, false},          // 20 characters
      {"[Update3]\nPackageCo=1", true, false, false},          // 21, but no count
      {"[update3]\nPackageCount=1\n", false, false, false},    // lower case
      {"[Update3]\nPackageCount=0\nLogoCount=0\n", true, true, false},
      {"[Update3]\nPackageCount=  \n", true, false, false},
  };
  for (const auto& c : cases) {
    const Detection d = Detect(WriteInfo(dir, c.body), NewerThanOne);
    EXPECT_EQ(d.valid, c.valid) << c.body;
    EXPECT_EQ(d.has_package_count, c.has_count) << c.body;
    EXPECT_EQ(d.result, c.result) << c.body;
    EXPECT_EQ(d.count, 0);
  }
  const Detection none = Detect(dir / L"missing.cfg", NewerThanOne);
  EXPECT_FALSE(none.valid);
}

// Counts near 2^31 in a small file: only what the file can describe is read
// (a package, file entry or logo needs a line of its own).
TEST(UpdateInfo, CountsAreCappedByWhatTheFileHolds) {
  TempFolder dir;
  const std::string info =
      "[Update3]\nPackageCount=2147483647\nPackage1Tag=korvantaA\nPackage1Version=2\n"
      "Package1FileCount=2147483000\nPackage1File1Source=a\nLogoCount=2147483646\n";
  const Detection d = Detect(WriteInfo(dir, info), NewerThanOne);
  EXPECT_TRUE(d.capped);
  // The products bound the entries by the file's length. This body is 146 bytes, so at most 12
  // packages (144), 10 logos (140) and 7 file entries (140) pass, whatever the counts claim.
  EXPECT_LE(d.packages.size() * 12, info.size());
  EXPECT_LE(d.logos.size() * 14, info.size());
  ASSERT_FALSE(d.packages.empty());
  EXPECT_EQ(d.packages[0].strTag, L"korvantaA");
  EXPECT_LE(d.packages[0].udtFiles.size() * 20, info.size());
  EXPECT_EQ(d.packages[0].udtFiles[0].strSource, L"a");
  // Counts the file can hold are read whole.
  const Detection fits =
      Detect(WriteInfo(dir, "[Update3]\nPackageCount=2\nPackage2Tag=korvantaB\nLogoCount=1\n"),
             NewerThanOne);
  // Package 1 has no line of its own here, yet the count of 2 stands: the cap depends on the room
  // in the file, not on which entries are described.
  EXPECT_FALSE(fits.capped);
  EXPECT_EQ(fits.packages.size(), 2u);
  EXPECT_EQ(fits.logos.size(), 1u);
}

TEST(UpdateInfo, ALineOverTheLimitRefusesTheFile) {
  TempFolder dir;
  const std::string head = "[Update3]\nPackageCount=1\nPackage1Tag=korvantaA\n";
  // The key counts towards the limit and the line break does not. The first body subtracts the
  // key's 14 characters to land exactly on the limit; the second leaves them in and is 14 over.
  const std::string key = "Package1Title=";
  // A line of exactly the limit is read.
  const Detection at_limit =
      Detect(WriteInfo(dir, head + key + std::string(kMaxLineBytes - key.size(), 'x') + "\n"),
             NewerThanOne);
  EXPECT_TRUE(at_limit.refused.empty());
  EXPECT_TRUE(at_limit.result);
  const Detection over =
      Detect(WriteInfo(dir, head + key + std::string(kMaxLineBytes, 'x') + "\n"), NewerThanOne);
  // A refused file still counts as valid, since its header was recognised. The refusal shows in
  // the refused text, and no package read before the long line is kept.
  EXPECT_TRUE(over.valid);
  EXPECT_FALSE(over.refused.empty());
  EXPECT_FALSE(over.result);
  EXPECT_TRUE(over.packages.empty());
  EXPECT_EQ(over.count, 0);
}

// A file over the size limit is refused whole, however its lines look; one
// at the limit is read.
TEST(UpdateInfo, AFileOverTheSizeLimitIsRefused) {
  TempFolder dir;
  const std::string head = "[Update3]\nPackageCount=1\nPackage1Tag=korvantaA\n";
  // Builds a body of exactly the asked size, which must exceed the 47 bytes of head. The 19-byte
  // filler lines are short, so the line limit plays no part and only the file size can cause a
  // refusal.
  auto padded = [&](uint64_t size) {
    std::string body = head;
    while (body.size() + 20 < size) body += "; " + std::string(16, 'x') + "\n";
    // The loop leaves between 2 and 20 bytes to fill, so the subtraction cannot wrap, and this
    // last line holds 1 to 19 semicolons and its line break.
    body += std::string(size - body.size() - 1, ';') + "\n";
    return body;
  };
  const Detection at_limit = Detect(WriteInfo(dir, padded(kMaxInfoFileBytes)), NewerThanOne);
  EXPECT_TRUE(at_limit.refused.empty());
  EXPECT_TRUE(at_limit.result);
  const Detection over = Detect(WriteInfo(dir, padded(kMaxInfoFileBytes + 1)), NewerThanOne);
  EXPECT_NE(over.refused.find(L"已拒绝"), std::wstring::npos);
  EXPECT_FALSE(over.result);
  EXPECT_TRUE(over.packages.empty());
}

TEST(UpdateInfo, AnAbsoluteUrlWithoutPathIsAnError) {
  EXPECT_THROW(LocatePackage(L"http://host.example"), std::invalid_argument);
  // A name without a scheme is no error: the host stays empty and the path is passed on unchanged.
  const PackageLocation plain = LocatePackage(L"KorvantaDB.zip");
  EXPECT_TRUE(plain.host.empty());
  EXPECT_EQ(plain.path, L"KorvantaDB.zip");
}

TEST(UpdateInfo, LogosAreReadWithTheirDefaults) {
  TempFolder dir;
  const Detection d = Detect(
      WriteInfo(dir, "[Update3]\nPackageCount=0\nLogoCount=2\nLogo1FileURL=http://h/a.gif\n"
                     "Logo1Interval=5\nLogo2Description=x\n"),
      NewerThanOne);
  ASSERT_TRUE(d.has_logo_count);
  ASSERT_EQ(d.logos.size(), 2u);
  EXPECT_EQ(d.logos[0].lngInterval, 5);
  // Logo2 gives no interval and gets the default of 10. Logos are read even though the package
  // count is 0.
  EXPECT_EQ(d.logos[1].lngInterval, 10);
  EXPECT_EQ(d.logos[0].strFileURL, L"http://h/a.gif");
}

// Returns the 32 hex digits that md5sum prints first on its line, or an empty string if the
// command could not be started or printed nothing. The Windows build needs the stub because the
// test that calls it is still compiled there, though it skips before the call.
std::string Md5Sum(const std::wstring& path) {
#ifdef _WIN32
  (void)path;
  return {};
#else
  std::string command = "md5sum '" + text::ToUtf8(path) + "'";
  for (auto& c : command)
    if (c == '\\') c = '/';
  FILE* pipe = popen(command.c_str(), "r");
  char out[64] = {};
  if (pipe) {
    if (!fgets(out, sizeof(out), pipe)) out[0] = 0;
    pclose(pipe);
  }
  return std::string(out).substr(0, 32);
#endif
}

TEST(UpdateInfo, ADownloadMustMatchItsDigestAndSize) {
#ifdef _WIN32
  GTEST_SKIP() << "md5sum runs on the host: the Wine test checks downloads against hashlib's digest";
#endif
  TempFolder dir;
  const std::wstring file = dir / L"p.pack";
  // The file has 102700 bytes and the sizes below are in kilobytes. 100 (102400) is 300 bytes off
  // and 101 (103424) is 724 off, so both pass; 102 (104448) is 1748 off and 99 (101376) is 1324
  // off, so both fail.
  WriteAll(file, std::string(100 * 1024 + 300, 'k'));
  const std::wstring md5 = text::FromUtf8(Md5Sum(file));
  // Stops the test when md5sum gave no digest; an empty one would turn the digest cases into
  // size-only cases.
  ASSERT_EQ(md5.size(), 32u);
  std::wstring upper = md5;
  for (auto& c : upper) c = text::UpperChar(c);
  struct Case {
    std::wstring md5;
    int32_t size;
    Verdict verdict;
  } cases[] = {
      {md5, 100, Verdict::kGood},
      {upper, 0, Verdict::kGood},            // case ignored, no size given
      {L"", 100, Verdict::kGood},            // size alone
      {L"", 101, Verdict::kGood},            // within a kilobyte
      {L"", 102, Verdict::kWrongSize},
      {md5, 99, Verdict::kWrongSize},
      {L"0123456789ABCDEF0123456789ABCDEF", 100, Verdict::kWrongDigest},
      {L"", 0, Verdict::kNoDigestNoSize},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VerifyPackage(file, c.md5, c.size), c.verdict) << text::ToUtf8(c.md5) << " " << c.size;
  // A missing file has its own verdict, even when both a digest and a size are given.
  EXPECT_EQ(VerifyPackage(dir / L"none.pack", md5, 100), Verdict::kMissing);
}

TEST(UpdateInfo, DestinationsStayBelowTheProgramFolders) {
  const std::vector<std::wstring> roots = {L"C:\\Program Files\\Korvanta\\",
                                           L"C:\\Program Files\\Korvanta\\KorvantaData\\"};
  // The ".." case begins with an allowed root as text but resolves to C:\Program Files\evil.dll,
  // so a plain prefix comparison would not be enough. The third case shows that letter case is
  // ignored.
  struct Case {
    const wchar_t* path;
    bool allowed;
  } cases[] = {
      {L"C:\\Program Files\\Korvanta\\Korvanta.exe", true},
      {L"C:\\Program Files\\Korvanta\\sub\\x.dll", true},
      {L"c:\\program files\\korvanta\\KorvantaData\\a.kdb", true},
      {L"C:\\Program Files\\Korvanta\\..\\evil.dll", false},
      {L"C:\\windows\\system32\\x.dll", false},
      {L"C:\\Program Files\\Korvanta\\a&b.dll", false},
      {L"C:\\Program Files\\Korvanta\\a%PATH%.dll", false},
      {L"C:\\Program Files\\Korvanta\\a\"b.dll", false},
      {L"C:\\Program Files\\Korvanta\\a\nb.dll", false},
      {L"C:\\Program Files\\Korvanta", false},  // the folder itself
      {L"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsAllowedDestination(c.path, roots), c.allowed) << text::ToUtf8(c.path);
  // A program folder whose name holds "%" still takes its files (the batch
  // doubles it); a "%" the package names does not pass.
  const std::vector<std::wstring> odd = {L"C:\\K 100%x%\\"};
  EXPECT_TRUE(IsAllowedDestination(L"C:\\K 100%x%\\Korvanta.exe", odd));
  EXPECT_TRUE(IsAllowedDestination(L"c:\\k 100%X%\\sub\\x.dll", odd));
  // Only the part after the root is checked for special characters: the same "%" that passes
  // inside the folder's name is refused in the file name.
  EXPECT_FALSE(IsAllowedDestination(L"C:\\K 100%x%\\a%PATH%.dll", odd));
  EXPECT_FALSE(IsAllowedDestination(L"C:\\K 100%x%\\a&b.dll", odd));
}

}  // namespace
