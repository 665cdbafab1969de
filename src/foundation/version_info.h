// Version resources of files (basFileVerInfo): the string table of a file's
// version data under its first translation, read into a FileVersionInfoRecord.
#pragma once
#include <cstdint>
#include <string>

struct FileVersionInfoRecord {
  std::wstring CompanyName;
  std::wstring FileDescription;
  std::wstring FileVersion;
  std::wstring InternalName;
  std::wstring LegalCopyright;
  std::wstring LegalTrademarks;
  std::wstring OriginalFileName;
  std::wstring ProductName;
  std::wstring ProductVersion;
  std::wstring Comments;
};

namespace basFileVerInfo {

// Fills the record from the file's version strings; True when FileVersion or
// ProductVersion is not blank. The version data stays for GetInfoBlock.
bool GetFileInfo(const std::wstring& file, FileVersionInfoRecord& record);
// One string of the version data read by the last GetFileInfo, under its
// translation key; empty when there is none.
std::wstring GetInfoBlock(const std::wstring& name);

// The string-table key of a translation: language and code page as eight
// upper-case hexadecimal digits (2052, 1200 give 080404B0). Both halves are
// unsigned, so code pages such as 65001 make FDE9, not an overflow.
std::wstring TranslationKey(uint16_t language, uint16_t code_page);

}  // namespace basFileVerInfo

namespace basHelper {

// The program's version text: major, ".", the minor number with a leading
// "0" below 10, ".0.", the revision (1.2.35 gives "1.02.0.35").
std::wstring FormatVersionText(uint32_t major, uint32_t minor, uint32_t revision);
#ifdef _WIN32
// The version text of the running program from its version resource (file
// version: the first, second and fourth numbers). Empty, logged
// "(GetVersionText)", when the program has none.
std::wstring GetVersionText();
#endif

}  // namespace basHelper
