/*
 * Applies language files to the program's windows, looks up single texts and writes new language
 * files from a window. Two members carry state between calls: active_form_, the window that
 * reading and lookup work on, and ini_, whose path stays at the file set last. RetrieveLanguage
 * therefore answers for the current active form from whichever file was read, looked up or built
 * before it. Missing files and failed builds are reported through status_, not by a return value.
 */
#include "windows/language/multi_language.h"

#include "controls/base/control_host.h"
#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/program_folders.h"
#include "windows/language/form_texts.h"

namespace language {

namespace {

// EnumThreadWindows callback; list is a pointer to the caller's vector. Windows without a control
// name are passed over, and TRUE keeps the enumeration going either way.
BOOL CALLBACK CollectNamed(HWND hwnd, LPARAM list) {
  if (!controls::ControlName(hwnd).empty())
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
  return TRUE;
}

}  // namespace

int32_t cLocaleInfo::UserDefaultLangID() const { return GetUserDefaultLangID(); }
int32_t cLocaleInfo::SystemDefaultLangID() const { return GetSystemDefaultLangID(); }
int32_t cLocaleInfo::UserDefaultLCID() const { return static_cast<int32_t>(GetUserDefaultLCID()); }
int32_t cLocaleInfo::SystemDefaultLCID() const {
  return static_cast<int32_t>(GetSystemDefaultLCID());
}
int32_t cLocaleInfo::GetCodePage() const { return static_cast<int32_t>(GetACP()); }

// The first call, with no buffer, answers the size needed including the closing null, which is cut
// off again at the end. LCID 2052 gives size 5 and the text "0804": four hexadecimal digits, not
// the decimal number. An unknown locale gives an empty string.
std::wstring cLocaleInfo::LocaleID(int32_t lcid) const {
  const LCID locale = static_cast<LCID>(lcid);
  const int size = GetLocaleInfoW(locale, LOCALE_ILANGUAGE, nullptr, 0);
  if (size <= 0) return {};
  std::wstring text(static_cast<size_t>(size), L' ');
  if (GetLocaleInfoW(locale, LOCALE_ILANGUAGE, text.data(), size) <= 0) return {};
  return text.substr(0, text.find(L'\0'));
}

void cMultiLanguage::LoadLanguages() {
  languages_.clear();
  cINI info;
  info.SetSystem(false);
  const std::wstring folder = basHelper2::GetAppFolder() + L"Languages";
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\*.cfg").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    // A missing folder or one without .cfg files just means no languages, so only other failures
    // are logged; the list stays empty in both cases.
    if (GetLastError() != ERROR_FILE_NOT_FOUND && GetLastError() != ERROR_PATH_NOT_FOUND) {
      errors::SetErrorFromHResult(static_cast<int32_t>(HRESULT_FROM_WIN32(GetLastError())));
      basCoreEngine::WriteErrorLog(L"(MultiLanguages.Load)");
    }
    return;
  }
  // FindFirstFileW has already delivered the first entry, so the body runs before the first
  // FindNextFileW. The continue below jumps to the loop condition and so still moves on to the
  // next entry.
  do {
    if (data.dwFileAttributes &
        (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY))
      continue;
    cLanguageInfo language;
    language.strPath = folder + L"\\" + data.cFileName;
    info.SetPath(language.strPath);
    info.SetSection(kInfoSection);
    language.strName = ReadKey(info, L"Language");
    language.lngLCID = ParseLcid(ReadKey(info, L"LCID"));
    languages_.push_back(std::move(language));
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

// The window handles are gathered first and the texts applied afterwards, outside the enumeration.
// The active form is left at the last window handled, and language_name stays untouched when the
// file is missing.
void cMultiLanguage::ReadLanguage(const std::wstring& file, std::wstring& language_name,
                                  const ReadSwitches& switches) {
  if (!cFileFuncs().DoesFileExist(file)) {
    status_ = kFileMissingStatus;
    return;
  }
  std::vector<HWND> forms;
  EnumThreadWindows(GetCurrentThreadId(), CollectNamed, reinterpret_cast<LPARAM>(&forms));
  for (HWND form : forms) {
    SetActiveForm(form);
    ReadActiveFormLanguage(file, language_name, switches);
  }
}

void cMultiLanguage::ReadActiveFormLanguage(const std::wstring& file, std::wstring& language_name,
                                            const ReadSwitches& switches) {
  if (!cFileFuncs().DoesFileExist(file)) {
    status_ = kFormFileMissingStatus;
    return;
  }
  ini_.SetPath(file);
  ini_.SetSection(kInfoSection);
  // Read before the window check, so the caller gets the language's name even when there is no
  // window to apply it to.
  language_name = ReadKey(ini_, L"Language");
  if (!active_form_ || !IsWindow(active_form_)) {
    errors::SetError(91, L"No window to apply the language to");
    basCoreEngine::WriteErrorLog(L"(MultiLanguages.Read)");
    return;
  }
  WindowTextForm form(active_form_);
  ApplyFormTexts(ini_, form, switches);
}

std::wstring cMultiLanguage::RetrieveLanguageEx(const std::wstring& file, const std::wstring& key) {
  ini_.SetPath(file);
  return RetrieveLanguage(key);
}

// The section searched is the active form's, so the same key can give another text after
// SetActiveForm.
std::wstring cMultiLanguage::RetrieveLanguage(const std::wstring& key) {
  if (ini_.Path().empty()) return {};  // no file: not the system's WIN.INI
  WindowTextForm form(active_form_);
  ini_.SetSection(SectionName(form));
  return DecodeLineBreaks(ReadKey(ini_, key));
}

// Creates the folder, then the file with its header when new_file is set, then writes the window's
// texts through ini_. The first failing step ends the work and leaves its message in status_.
// Without new_file the header step is skipped and the texts go to the path as it is.
void cMultiLanguage::BuildActiveFormLanguage(HWND form, const std::wstring& file,
                                             const std::wstring& language_name, bool new_file) {
  SetActiveForm(form);
  auto failed = [&](const std::wstring& what) {
    status_ = L"<在构建语言包的过程中出现以下错误：" + what + L">";
    errors::ClearError();
  };
  cFileFuncs files;
  const std::wstring folder = files.GetFilePath(file);
  if (!folder.empty() && !files.DoesFolderExist(folder) && !files.MakePath(folder))
    return failed(L"无法创建文件夹 " + folder);
  WindowTextForm texts(form);
  if (new_file && !files.SaveTextToFile(file, NewFileHeader(language_name, texts), false))
    return failed(L"无法写入文件 " + file);
  ini_.SetPath(file);
  if (std::wstring what = WriteFormTexts(ini_, texts); !what.empty()) failed(what);
}

cMultiLanguage& MultiLanguage() {
  static cMultiLanguage instance;
  return instance;
}

std::wstring& ActiveLanguageFile() {
  static std::wstring file;
  return file;
}

// Turns the stored setting into a path; "x" stands for no language file. Anything with a slash or
// colon is taken as a path already. Otherwise the folder is scanned anew and the declared names
// compared without regard to case, so "english" finds "English"; a name nobody declares, such as
// "German.cfg", becomes that file in the Languages folder, without a check that it exists.
std::wstring LanguageFileOf(const std::wstring& setting) {
  if (setting.empty() || setting == L"x") return L"x";
  if (setting.find_first_of(L"\\/:") != std::wstring::npos) return setting;
  // A language may be named as its file declares it ("English").
  cMultiLanguage& languages = MultiLanguage();
  languages.LoadLanguages();
  for (const cLanguageInfo& l : languages.Languages())
    if (_wcsicmp(l.strName.c_str(), setting.c_str()) == 0) return l.strPath;
  return basHelper2::GetAppFolder() + L"Languages\\" + setting;
}

// True says only that a file was set and reading it threw nothing; a missing file shows in status_
// instead. The form given stays the active one for later lookups.
bool LoadActiveLanguage(HWND form) {
  const std::wstring file = ActiveLanguageFile();
  if (file.empty() || file == L"x" || !form) return false;
  try {
    cMultiLanguage& languages = MultiLanguage();
    languages.SetActiveForm(form);
    std::wstring name;
    languages.ReadActiveFormLanguage(file, name, ReadSwitches{});
    return true;
  } catch (...) {
    basCoreEngine::LogCaught(L"(MultiLanguages.Active)");
    return false;
  }
}

}  // namespace language
