// The report mail's files without a window: the names of the scrambled
// copies, making the copies of the ticked files (a file the behaviour defence
// holds is released only for its copy), and the mail writer's call.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace report_threat {

inline constexpr wchar_t kReportMailName[] = L"~KorvantaRpt.eml";
inline constexpr wchar_t kMailBoundary[] = L"KorvantaFeedbackErrorMessage";
inline constexpr wchar_t kCopyExtension[] = L".krf";

// The copy name of the n-th file (from 1) of one name in a report:
// "setup.exe.krf", then "setup(2).exe.krf"; a name without a dot gets the
// number at its end.
std::wstring CopyName(std::wstring_view file_name, int n);

struct ReportFile {
  std::wstring path;
  bool locked = false;  // held by the behaviour defence
};

struct ReportCopies {
  std::wstring attachments;             // the copies' paths, each followed by "|"
  std::vector<std::wstring> left_out;   // the files that could not be copied
};

// Scrambles each file into folder (ending with "\") under a name no earlier
// file of this report took. hold(path, false) releases a held file before its
// copy and hold(path, true) takes it again after it, however the copy ends.
ReportCopies MakeReportCopies(const std::vector<ReportFile>& files, const std::wstring& folder,
                              const std::function<void(const std::wstring&, bool)>& hold);

// The notice naming the files left out of the report.
std::wstring LeftOutMessage(const std::vector<std::wstring>& files);

}  // namespace report_threat

namespace basHelper {

// Writes the report mail file strFile (see cMIME::BuildAndSaveEML); false
// when it could not be written.
bool SaveEMLMessage(const std::wstring& strMessage, const std::wstring& strSubject,
                    const std::wstring& strToAddress, const std::wstring& strToDisplayName,
                    const std::wstring& strBoundary, const std::wstring& strAttachments,
                    const std::wstring& strFile);

}  // namespace basHelper
