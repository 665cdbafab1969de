// cMultiLanguage: applies interface language files to the program's windows,
// fetches single texts from a window's section, writes a window's current
// texts into a file (the translator's template), and lists the files of the
// program's "Languages" folder. cLocaleInfo answers locale questions.
//
//   auto& lang = language::MultiLanguage();
//   lang.SetActiveForm(form);
//   std::wstring name;
//   lang.ReadActiveFormLanguage(file, name, {});   // every kind on
//   std::wstring message = lang.RetrieveLanguage(L"SelectFolder");
//
// The file format and the key grammar are language_file.h. Win32,
// user-interface thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ini.h"
#include "windows/language/language_file.h"

namespace language {

struct cLanguageInfo {
  std::wstring strName;  // "_Info_" "Language"
  std::wstring strPath;  // full path of the file
  int32_t lngLCID = 0;   // "_Info_" "LCID"
};

class cLocaleInfo {
 public:
  std::wstring ChinaLanguageID() const { return L"2052"; }
  std::wstring ChinaLocaleID() const { return L"0804"; }
  std::wstring TaiwanLanguageID() const { return L"1028"; }
  std::wstring TaiwanLocaleID() const { return L"0404"; }
  int32_t UserDefaultLangID() const;
  int32_t SystemDefaultLangID() const;
  int32_t UserDefaultLCID() const;
  int32_t SystemDefaultLCID() const;
  // The language number of a locale as four hexadecimal digits ("0804").
  std::wstring LocaleID(int32_t lcid) const;
  int32_t GetCodePage() const;
};

// Status texts.
inline constexpr wchar_t kFileMissingStatus[] = L"<语言包丢失>";
inline constexpr wchar_t kFormFileMissingStatus[] = L"<语言包丢失，重新构建。>";

class cMultiLanguage {
 public:
  const std::vector<cLanguageInfo>& Languages() const { return languages_; }
  void SetActiveForm(HWND form) { active_form_ = form; }
  HWND ActiveForm() const { return active_form_; }
  const std::wstring& Application() const { return application_; }
  void SetApplication(const std::wstring& text) { application_ = text; }
  const std::wstring& CurrentStatus() const { return status_; }

  // The "*.cfg" files of the program folder's "Languages" folder, with the
  // names and locale numbers they declare, in listing order.
  void LoadLanguages();
  // Applies the file to every named top-level window of this thread.
  void ReadLanguage(const std::wstring& file, std::wstring& language_name,
                    const ReadSwitches& switches);
  // Applies the file to ActiveForm; language_name receives its declared name.
  void ReadActiveFormLanguage(const std::wstring& file, std::wstring& language_name,
                              const ReadSwitches& switches);
  std::wstring RetrieveLanguageEx(const std::wstring& file, const std::wstring& key);
  // The key's value in ActiveForm's section of the current file, "\\n" as
  // line breaks; empty when missing.
  std::wstring RetrieveLanguage(const std::wstring& key);
  // Makes the window ActiveForm and writes its current texts into the file,
  // after the new-file header when asked.
  void BuildActiveFormLanguage(HWND form, const std::wstring& file,
                               const std::wstring& language_name, bool new_file);

 private:
  std::vector<cLanguageInfo> languages_;
  HWND active_form_ = nullptr;
  std::wstring application_;
  std::wstring status_;
  cINI ini_;
};

// The program-wide instance.
cMultiLanguage& MultiLanguage();
// The language file the windows apply: "x" for their built-in texts, else a
// full path. Empty at start.
std::wstring& ActiveLanguageFile();
// The file the settings key names: nothing named is "x" (built-in texts), a
// language's declared name is its file in the program's "Languages" folder,
// so is a bare file name, and a path stays.
std::wstring LanguageFileOf(const std::wstring& setting);
// Applies ActiveLanguageFile to a window that has just been built (nothing
// for "x" or no file); false when nothing was applied. Failures are logged.
bool LoadActiveLanguage(HWND form);

}  // namespace language
