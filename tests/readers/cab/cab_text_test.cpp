// Texts of the cabinet reader and the stored-name rules that keep extraction
// inside its folder.
#include <gtest/gtest.h>

#include "readers/cab/cab_entry_name.h"
#include "readers/cab/cab_text.h"

namespace {

TEST(CabText, XmlEscapesEveryValue) {
  const std::wstring line =
      basCABText::FileXml(L"a&b\\<x>.txt", L"<x>.txt", L"d'1\"", 7, L"a&b\\");
  EXPECT_EQ(line,
            L"<FILE><FULLNAME>a&amp;b\\&lt;x&gt;.txt</FULLNAME><NAME>&lt;x&gt;.txt</NAME>"
            L"<DATE>d&apos;1&quot;</DATE><SIZE>7</SIZE><PATH>a&amp;b\\</PATH></FILE>\r\n");
  EXPECT_EQ(basCABText::CabinetXml(L"C:\\it's.cab", L""),
            L"<?xml version=\"1.0\"?><CABFILE CABFILENAME = 'C:\\it&apos;s.cab'>"
            L"<FILES></FILES></CABFILE>");
}

TEST(CabText, SplitsAtTheLastBackslash) {
  std::wstring folder, file;
  basCABText::SplitName(L"sub\\deep\\c.bin", folder, file);
  EXPECT_EQ(folder, L"sub\\deep\\");
  EXPECT_EQ(file, L"c.bin");
  basCABText::SplitName(L"a.txt", folder, file);
  EXPECT_EQ(folder, L"");
  EXPECT_EQ(file, L"a.txt");
}

TEST(CabText, ErrorTexts) {
  EXPECT_EQ(basCABText::Win32ErrorText(2), L"The system cannot find the file specified.");
  EXPECT_EQ(basCABText::Win32ErrorText(13), L"Invalid data.");
  EXPECT_EQ(basCABText::Win32ErrorText(9999), L"Unknown error.");
}

TEST(CabEntryName, TargetsStayBelowTheFolder) {
  struct Case {
    const wchar_t* name;
    const wchar_t* target;  // empty: refused
  };
  const Case cases[] = {
      {L"a.txt", L"D:\\out\\a.txt"},
      {L"sub\\b.txt", L"D:\\out\\sub\\b.txt"},
      {L"sub/b.txt", L"D:\\out\\sub\\b.txt"},
      {L"..\\evil.txt", L"D:\\out\\evil.txt"},
      {L"a\\..\\..\\..\\evil.txt", L"D:\\out\\a\\evil.txt"},
      {L"\\rooted.txt", L"D:\\out\\rooted.txt"},
      {L"C:\\Windows\\x.dll", L"D:\\out\\Windows\\x.dll"},
      {L"C:x.txt", L"D:\\out\\x.txt"},
      {L"\\\\server\\share\\x.txt", L"D:\\out\\x.txt"},
      {L"\\\\?\\C:\\x.txt", L"D:\\out\\x.txt"},
      {L"ab:c*d?.txt", L"D:\\out\\ab_c_d_.txt"},
      {L"a:b.txt", L"D:\\out\\b.txt"},  // drive-relative
      {L"dots...\\x. ", L"D:\\out\\dots\\x"},
      {L"CON", L"D:\\out\\_CON"},
      {L"com1.txt", L"D:\\out\\_com1.txt"},
      {L"..", L""},
      {L"...", L""},
      {L"", L""},
      {L"\\\\", L""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(basCabEntryName::TargetPath(L"D:\\out\\", c.name), c.target) << c.name;
}

TEST(CabEntryName, BelowFolder) {
  EXPECT_TRUE(basCabEntryName::IsBelowFolder(L"D:\\out\\a", L"D:\\OUT"));
  EXPECT_FALSE(basCabEntryName::IsBelowFolder(L"D:\\out", L"D:\\out\\"));
  EXPECT_FALSE(basCabEntryName::IsBelowFolder(L"D:\\out\\..\\x", L"D:\\out"));
  EXPECT_FALSE(basCabEntryName::IsBelowFolder(L"D:\\outside\\x", L"D:\\out"));
}

}  // namespace
