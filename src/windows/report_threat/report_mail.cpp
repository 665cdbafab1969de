/*
 * Prepares the report's attachments and hands the finished mail to the MIME writer.
 * MakeReportCopies takes the files in turn, picks a free name, scrambles the file into the folder
 * and collects the copy's path in the string that SaveEMLMessage later passes on as attachments.
 * Files that fail go to a separate list, which LeftOutMessage turns into a notice.
 */
#include "windows/report_threat/report_mail.h"

#include <set>

#include "actions/swap_crypt.h"
#include "foundation/error_log.h"
#include "foundation/text_codec.h"
#include "readers/mail/mime.h"

namespace report_threat {

namespace {

std::wstring NamePart(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Takes a held file again on every way out of its copy.
class HoldAgain {
 public:
  // Keeps references to the callback and the file, so both must outlive the guard. Files that are
  // not locked, or an empty callback, make it do nothing.
  HoldAgain(const std::function<void(const std::wstring&, bool)>& hold, const ReportFile& file)
      : hold_(hold), file_(file) {
    if (file_.locked && hold_) hold_(file_.path, false);
  }
  ~HoldAgain() {
    if (!file_.locked || !hold_) return;
    // An exception must not leave a destructor, so a failed new lock is logged and the remaining
    // files still get their turn.
    try {
      hold_(file_.path, true);
    } catch (...) {
      basCoreEngine::LogCaught(L"(Report.Lock)File=" + file_.path);
    }
  }
  HoldAgain(const HoldAgain&) = delete;
  HoldAgain& operator=(const HoldAgain&) = delete;

 private:
  const std::function<void(const std::wstring&, bool)>& hold_;
  const ReportFile& file_;
};

}  // namespace

std::wstring CopyName(std::wstring_view file_name, int n) {
  std::wstring name(file_name);
  if (n > 1) {
    const size_t dot = name.find_last_of(L'.');
    const std::wstring mark = L"(" + std::to_wstring(n) + L")";
    // A dot in first place does not start an extension: ".profile" as number 2 becomes
    // ".profile(2)" before the copy extension is added.
    name.insert(dot == std::wstring::npos || dot == 0 ? name.size() : dot, mark);
  }
  return name + kCopyExtension;
}

ReportCopies MakeReportCopies(const std::vector<ReportFile>& files, const std::wstring& folder,
                              const std::function<void(const std::wstring&, bool)>& hold) {
  ReportCopies out;
  std::set<std::wstring> taken;
  for (const ReportFile& file : files) {
    // Names are compared in lower case because Windows file names ignore case: after "Setup.exe",
    // a "setup.exe" from another folder gets number 2.
    const std::wstring name = NamePart(file.path);
    int n = 1;
    while (taken.count(text::Lower(CopyName(name, n)))) ++n;
    const std::wstring copy = folder + CopyName(name, n);
    int32_t result = basSwapCrypt::kSwapError;
    {
      HoldAgain held(hold, file);
      result = basSwapCrypt::SwapCryptFile(file.path, copy);
    }
    if (result != basSwapCrypt::kSwapDone) {
      out.left_out.push_back(file.path);
      continue;
    }
    // Recorded after a successful copy only, so a file that failed leaves its name free for the
    // next one.
    taken.insert(text::Lower(CopyName(name, n)));
    out.attachments += copy + L"|";
  }
  return out;
}

std::wstring LeftOutMessage(const std::vector<std::wstring>& files) {
  std::wstring text = L"下列文件无法复制，没有附加到报告中：";
  for (const std::wstring& f : files) text += L"\r\n" + f;
  return text;
}

}  // namespace report_threat

namespace basHelper {

bool SaveEMLMessage(const std::wstring& strMessage, const std::wstring& strSubject,
                    const std::wstring& strToAddress, const std::wstring& strToDisplayName,
                    const std::wstring& strBoundary, const std::wstring& strAttachments,
                    const std::wstring& strFile) {
  // The fields are set first because BuildAndSaveEML writes the file from what the object holds by
  // then.
  cMIME mime;
  mime.SetAttachments(strAttachments);
  mime.SetEncodeType(1);
  mime.SetFromAddress(L"");
  mime.SetFromDisplayName(L"");
  mime.SetMessage(strMessage);
  mime.SetSubject(strSubject);
  mime.SetToAddress(strToAddress);
  mime.SetToDisplayName(strToDisplayName);
  mime.SetBoundary(strBoundary);
  return mime.BuildAndSaveEML(strFile);
}

}  // namespace basHelper
