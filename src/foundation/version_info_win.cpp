
/*
 * Reads version resources through the Win32 version API in two separate ways. GetFileInfo loads a
 * file's version data into g_data, derives g_key from its first translation, then fills the record
 * through GetInfoBlock, which looks names up by those two globals. The globals have no lock, so
 * callers must keep these calls from overlapping between threads. GetVersionText uses a local
 * buffer and the fixed numeric block instead, so it leaves the data kept for GetInfoBlock alone.
 */
#include <windows.h>

#include <algorithm>
#include <vector>

#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/version_info.h"

namespace basFileVerInfo {
namespace {

// The version data of the last file read and its translation key.
std::vector<uint8_t> g_data;
std::wstring g_key;

// An empty text is blank too; tabs and other white space are not.
bool Blank(const std::wstring& s) { return s.find_first_not_of(L' ') == std::wstring::npos; }

// A value the platform points at, checked to lie inside the version data: bytes
// is the room from it to the end of the data, length the platform's claim.
bool Query(const std::wstring& sub_block, const uint8_t*& value, size_t& bytes, UINT& length) {
  // Before the first successful load there is no block to hand to the platform.
  if (g_data.empty()) return false;
  void* p = nullptr;
  UINT len = 0;
  if (!VerQueryValueW(g_data.data(), sub_block.c_str(), &p, &len) || !p) return false;
  const uint8_t* begin = g_data.data();
  const uint8_t* end = begin + g_data.size();
  const uint8_t* v = static_cast<const uint8_t*>(p);
  if (v < begin || v >= end) return false;
  value = v;
  bytes = static_cast<size_t>(end - v);
  length = len;
  return true;
}

}  // namespace

std::wstring GetInfoBlock(const std::wstring& name) {
  try {
    const uint8_t* value = nullptr;
    size_t room = 0;
    UINT length = 0;
    if (!Query(L"\\StringFileInfo\\" + g_key + L"\\" + name, value, room, length)) return {};
    // Up to the first NUL, never past the end of the version data.
    const size_t limit = std::min(room, static_cast<size_t>(length) * 2);
    std::wstring out;
    // For a string the platform counts length in characters, hence the doubling to bytes above; i
    // + 1 < limit skips an odd last byte.
    for (size_t i = 0; i + 1 < limit; i += 2) {
      wchar_t c = static_cast<wchar_t>(value[i] | (value[i + 1] << 8));
      if (c == L'\0') break;
      out += c;
    }
    return out;
  } catch (...) {
    basCoreEngine::LogCaught(L"(GetInfoBlock)" + name, true);
    return {};
  }
}

bool GetFileInfo(const std::wstring& file, FileVersionInfoRecord& record) {
  try {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0) return false;
    std::vector<uint8_t> data(static_cast<size_t>(size) + 1);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, data.data())) return false;
    // Replaced only after a successful read: when either call above fails, the previous file's
    // data and key stay in place.
    g_data = std::move(data);
    // The old key belongs to the previous file and must not survive if no translation is found
    // below.
    g_key.clear();

    const uint8_t* translation = nullptr;
    size_t room = 0;
    UINT length = 0;
    // One translation takes four bytes, the language and then the code page. On this exit the
    // record is untouched.
    if (!Query(L"\\VarFileInfo\\Translation", translation, room, length) || length < 4 || room < 4)
      return false;
    // Both numbers are stored low byte first: the bytes 04 08 B0 04 give 0x0804 and 0x04B0, so the
    // key is 080404B0.
    const uint16_t language = static_cast<uint16_t>(translation[0] | (translation[1] << 8));
    const uint16_t code_page = static_cast<uint16_t>(translation[2] | (translation[3] << 8));
    g_key = TranslationKey(language, code_page);

    record.CompanyName = GetInfoBlock(L"CompanyName");
    record.FileDescription = GetInfoBlock(L"FileDescription");
    record.FileVersion = GetInfoBlock(L"FileVersion");
    record.InternalName = GetInfoBlock(L"InternalName");
    record.LegalCopyright = GetInfoBlock(L"LegalCopyright");
    record.LegalTrademarks = GetInfoBlock(L"LegalTrademarks");
    record.OriginalFileName = GetInfoBlock(L"OriginalFileName");
    record.ProductName = GetInfoBlock(L"ProductName");
    record.ProductVersion = GetInfoBlock(L"ProductVersion");
    record.Comments = GetInfoBlock(L"Comments");
    return !Blank(record.FileVersion) || !Blank(record.ProductVersion);
  } catch (...) {
    basCoreEngine::LogCaught(L"(GetFileInfo)" + file);
    return false;
  }
}

}  // namespace basFileVerInfo

namespace basHelper {

std::wstring GetVersionText() {
  try {
    const std::wstring program = os::ProgramFilePath();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
    if (size == 0) errors::Raise(errors::kFileNotFound, L"no version resource: " + program);
    std::vector<uint8_t> data(size);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoW(program.c_str(), 0, size, data.data()) ||
        !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info ||
        length < sizeof(VS_FIXEDFILEINFO))
      errors::Raise(errors::kBadFormat, L"unreadable version resource: " + program);
    return FormatVersionText(HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
                             LOWORD(info->dwFileVersionLS));
  } catch (...) {
    basCoreEngine::LogCaught(L"(GetVersionText)");
    return {};
  }
}

}  // namespace basHelper
