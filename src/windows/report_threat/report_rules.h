// The threat report page's texts and choices that need no window: the body's
// template, which files the list takes, a row's threat text, and the lines
// and filters of the automatic system report.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct FileVersionInfoRecord;

namespace report_threat {

inline constexpr wchar_t kDefaultSubject[] = L"澄岚工坊-卫犀(Korvanta)自动问题反馈";

// The body the page starts with; the version text and the Windows platform
// id, major and minor version go in as given.
std::wstring BodyTemplate(const std::wstring& version, uint32_t platform, uint32_t major,
                          uint32_t minor);

// Media kinds (wave, PDF, MP3, RealMedia, MPEG, OGG, WMV, metafile) nobody
// reports as threats.
bool IsLeftOutFileType(int32_t file_type);

// Column 1 of a new row. found comes in as the scan's answer and goes out as
// "known to the database": heuristic (-1) and user-list (-2) hits turn it off.
std::wstring ThreatText(bool& found, const std::wstring& threat, int32_t index, int32_t risk);

// The extensions the system report lists from the Windows folders.
bool IsListedExtension(std::wstring_view path);
// A version block that names the system's vendor as company and copyright
// holder (such files are the system's own and stay out of the report).
bool IsVendorVersion(const FileVersionInfoRecord& info);

// "1 <md5> <size> [company] [copyright] <path>\r\n" ("[N/A] [N/A] " without a version block).
std::wstring FileLine(int32_t number, const std::wstring& md5, uint64_t size, bool has_version,
                      const FileVersionInfoRecord& info, const std::wstring& path);
// "<number>:<name>=<file>|MD5=<md5>\r\n".
std::wstring ServiceLine(int32_t number, const std::wstring& name, const std::wstring& file,
                         const std::wstring& md5);

// Report headers.
std::wstring FilesHeader();
std::wstring ServicesHeader();
std::wstring AutostartHeader();

}  // namespace report_threat

namespace basHelper {

// A version company the report trusts: the maker's or the system vendor's,
// compared without regard to case.
bool IsTrustedCompany(std::wstring_view company);

}  // namespace basHelper
