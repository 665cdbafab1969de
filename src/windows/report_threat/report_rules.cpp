/*
 * Holds the wording and the filters of the threat report as functions that touch neither windows
 * nor files. The page asks them which files to take, what a row says about a scan result and how a
 * line of the system report is laid out. The functions keep no state; ThreatText alone also
 * changes an argument, and its caller relies on that.
 */
#include "windows/report_threat/report_rules.h"

#include <array>

#include "detection/threat_names.h"
#include "foundation/reg_text.h"
#include "foundation/text_codec.h"
#include "foundation/version_info.h"

namespace report_threat {

namespace {
constexpr wchar_t kCrLf[] = L"\r\n";
// The vendor's company and copyright as its system files carry them.
constexpr wchar_t kVendorCompanyPattern[] = L"*Microsoft*Corp*";
constexpr wchar_t kVendorCopyrightPattern[] = L"*Microsoft Corp*";

std::wstring TrimBlanks(const std::wstring& s) {
  const size_t first = s.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return L"";
  // The first non-blank exists at this point, so the search from the end finds one too and the
  // length is at least 1.
  return s.substr(first, s.find_last_not_of(L" \t") - first + 1);
}
}  // namespace

std::wstring BodyTemplate(const std::wstring& version, uint32_t platform, uint32_t major,
                          uint32_t minor) {
  std::wstring t = L"澄岚工坊-卫犀(Korvanta)开发者:";
  t += L"\r\n\r\n\t  您好，我在使用澄岚工坊-卫犀(Korvanta) " + version + L" 时，发现有些问题: ";
  t += L"\r\n\r\n\t  安装什么软件/访问什么网站后出现的：(请输入软件名称或网站地址)";
  t += L"\r\n\r\n\t  有什么表现(如系统很慢等)：(请输入这个威胁导致您系统不正常的行为)";
  t += L"\r\n\r\n\t\r\n\t  ( 请在此写入您的意见 )。";
  t += L"\r\n\r\n\t\r\n\t  Windows版本：" + std::to_wstring(platform) + L"-" +
       std::to_wstring(major) + L"." + std::to_wstring(minor);
  t += L"\r\n\t  特此上报给澄岚工坊-卫犀(Korvanta)，请帮助进行分析解决。";
  t += L"\r\n\t  非常感谢！\r\n";
  return t;
}

bool IsLeftOutFileType(int32_t file_type) {
  static constexpr std::array<int32_t, 8> kLeftOut = {18, 30, 31, 32, 33, 34, 35, 42};
  for (int32_t t : kLeftOut)
    if (t == file_type) return true;
  return false;
}

// The caller must read found after this call, not before. A hit with index 5 returns the bare
// threat name and leaves found true; the same hit with index -1 returns category, risk and name
// and sets found to false, so the row is then handled as not known to the database.
std::wstring ThreatText(bool& found, const std::wstring& threat, int32_t index, int32_t risk) {
  if (!found) return L"(没有发现)";
  if (index == -1 || index == -2) {
    found = false;
    return basCoreEngine::GetThreatCategoryText(threat, index) + L"，风险：" +
           std::to_wstring(risk) + L"，" + threat;
  }
  return threat;
}

bool IsListedExtension(std::wstring_view path) {
  const size_t dot = path.rfind(L'.');
  const size_t slash = path.find_last_of(L"\\/");
  // A dot before the last slash belongs to a folder: "C:\app.exe\readme" has no extension, while
  // "a.dll.bak" is judged by "bak".
  if (dot == std::wstring_view::npos || (slash != std::wstring_view::npos && dot < slash))
    return false;
  const std::wstring ext = text::Lower(path.substr(dot + 1));
  for (const wchar_t* e : {L"dll", L"exe", L"scr", L"cpl", L"sys", L"ocx", L"pif", L"vxd"})
    if (ext == e) return true;
  return false;
}

// Both fields must match; a file that carries the company name alone stays in the report.
bool IsVendorVersion(const FileVersionInfoRecord& info) {
  return regtext::MatchesPattern(TrimBlanks(info.CompanyName), kVendorCompanyPattern) &&
         regtext::MatchesPattern(info.LegalCopyright, kVendorCopyrightPattern);
}

std::wstring FileLine(int32_t number, const std::wstring& md5, uint64_t size, bool has_version,
                      const FileVersionInfoRecord& info, const std::wstring& path) {
  // An unreadable file has an empty digest, which leaves two blanks in a row between number and
  // size.
  std::wstring line = std::to_wstring(number) + L" " + md5 + L" " + std::to_wstring(size) + L" ";
  if (has_version)
    line += L"[" + info.CompanyName + L"] [" + info.LegalCopyright + L"] ";
  else
    line += L"[N/A] [N/A] ";
  return line + path + kCrLf;
}

// Also used for autostart entries, whose name is then the place, a hyphen and the entry's name. A
// missing file gives a line that ends in "|MD5=".
std::wstring ServiceLine(int32_t number, const std::wstring& name, const std::wstring& file,
                         const std::wstring& md5) {
  return std::to_wstring(number) + L":" + name + L"=" + file + L"|MD5=" + md5 + kCrLf;
}

std::wstring FilesHeader() {
  return L"\r\n\r\n可疑文件列表：\r\n\r\n索引 MD5 大小 公司 版权 文件\r\n\r\n";
}
std::wstring ServicesHeader() { return L"\r\n\r\n服务驱动：\r\n"; }
std::wstring AutostartHeader() { return L"\r\n\r\n自动启动列表：\r\n"; }

}  // namespace report_threat

namespace basHelper {

bool IsTrustedCompany(std::wstring_view company) {
  for (const wchar_t* c : {L"澄岚工坊", L"Microsoft (R) Corporation", L"Microsoft Corporation"})
    if (text::EqualsNoCase(company, c)) return true;
  return false;
}

}  // namespace basHelper
