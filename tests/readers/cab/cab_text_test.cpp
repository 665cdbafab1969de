// Texts of the cabinet reader: XML listing, name splitting and error texts.
#include <gtest/gtest.h>

#include "readers/cab/cab_text.h"

namespace {

TEST(CabText, XmlEscapesEveryValue) {
  const std::wstring line =
      basCABText::FileXml(L"a&b\\<x>.txt", L"<x>.txt", L"d'1\"", 7, L"a&b\\");
  EXPECT_EQ(line,
            L"<FILE><FULLNAME>a&amp;b\\&lt;x&gt;.txt</FULLNAME><NAME>&lt;x&gt;.txt</NAME>"
            L"<DATE>d&apos;1&quot;</DATE><SIZE>7</SIZE><PATH>a&amp;b\\</PATH></FILE>\r\n");
  // The cabinet name stands in a single-quoted attribute, which an unescaped apostrophe would end
  // early.
  EXPECT_EQ(basCABText::CabinetXml(L"C:\\it's.cab", L""),
            L"<?xml version=\"1.0\"?><CABFILE CABFILENAME = 'C:\\it&apos;s.cab'>"
            L"<FILES></FILES></CABFILE>");
}

// The folder keeps its backslash, so folder and file joined give the full name again. Both outputs
// are reused for the second call, which shows that a name without a folder clears the old value.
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
  // A code without a text of its own gets this fixed one, never an empty string.
  EXPECT_EQ(basCABText::Win32ErrorText(9999), L"Unknown error.");
}

}  // namespace
