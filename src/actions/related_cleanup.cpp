/*
 * Matches text and paths against the short, long and plain forms of a threat path, and names the
 * dated ".reg" files that registry entries are saved to. GetRegistryBackupFileName joins the
 * configured folder with the current time and makes the day's folder; an empty result tells the
 * clean-up to remove nothing.
 */
#include "actions/related_cleanup.h"

#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"

namespace basCoreEngine {

bool TextRefersToForms(std::wstring_view text, const ThreatPathForms& forms) {
  // Empty forms are skipped, so a form that is not there cannot count as found in the text.
  for (const std::wstring* form : {&forms.Short, &forms.Long, &forms.Plain})
    if (!form->empty() && text::FindNoCase(text, *form) != std::wstring_view::npos) return true;
  return false;
}

bool TextRefersToFile(std::wstring_view text, const std::wstring& path) {
  return TextRefersToForms(text, TakePathForms(path));
}

bool IsOneOfForms(std::wstring_view path, const ThreatPathForms& forms) {
  for (const std::wstring* form : {&forms.Short, &forms.Long, &forms.Plain})
    if (!form->empty() && text::EqualsNoCase(path, *form)) return true;
  return false;
}

std::wstring FileNameSafe(std::wstring_view text) {
  std::wstring out(text);
  for (wchar_t& c : out)
    if (std::wstring_view(L"/\\:*?\"<>|").find(c) != std::wstring_view::npos) c = L'-';
  return out;
}

std::wstring RegistryBackupFileName(const std::wstring& folder, const os::LocalTime& now) {
  return DatedBackupFileName(folder, now, L"卫犀清理", L"");
}

std::wstring DatedBackupFileName(const std::wstring& folder, const os::LocalTime& now,
                                 std::wstring_view label, std::wstring_view suffix) {
  if (folder.empty()) return {};
  std::wstring base = folder;
  if (base.back() != L'\\') base += L'\\';
  os::LocalTime day = now;
  // With the time zeroed, clean-ups of the same day share one folder, while the file name keeps
  // the full time.
  day.hour = day.minute = day.second = day.millisecond = 0;
  std::wstring stamp = os::GeneralDateText(now);
  // Must run before FileNameSafe, which would turn the colons into "-": "13:04:05" becomes
  // "13_04_05".
  for (wchar_t& c : stamp)
    if (c == L':') c = L'_';
  return base + FileNameSafe(os::GeneralDateText(day)) + L"\\" + std::wstring(label) + L"@" +
         FileNameSafe(stamp) + std::wstring(suffix) + L".reg";
}

std::wstring GetRegistryBackupFileName() {
  const std::wstring name =
      RegistryBackupFileName(CurrentActionEnvironment().RegistryBackupPath, os::Now());
  if (name.empty()) return {};
  const std::wstring folder = name.substr(0, name.find_last_of(L'\\') + 1);
  // A failed MakePath is accepted when the folder exists anyway.
  if (!FileFuncs().MakePath(folder) && !FileFuncs().DoesFolderExist(folder)) {
    errors::SetError(errors::kPathNotFound, L"the backup folder cannot be made: " + folder);
    WriteErrorLog(L"(Clean.Registry)");
    return {};
  }
  return name;
}

void CleanThreatRegistry(const std::wstring& path) {
  CleanThreatRegistryForms(TakePathForms(path));
}

}  // namespace basCoreEngine
