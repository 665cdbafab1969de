// cExporer: the program's one access point to the web browser's registry
// configuration (page settings, home-page lock, version, installation flag,
// ActiveX kill bit, repair) and to the browser and shell extensions
// registered on the computer (browser_extensions_win.cpp).
//
// The key paths, value names and built-in defaults are constant texts
// (portable, explorer_settings.cpp); everything that reaches the registry is
// Windows-only. Every operation points the shared accessor itself and relies
// on nothing an earlier call left there.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/reg_text.h"
#include "foundation/registry.h"
#include "inspection/browser_extensions.h"

class cRegistryCommon;

class cExporer {
 public:
  // --- Key paths (each ends with a backslash) ---
  static std::wstring IEMainPath();
  static std::wstring IESearchPath();
  static std::wstring IEHomePagePath();
  static std::wstring MenuExt();
  static std::wstring IEToolbar();
  static std::wstring IEExtensions();
  static std::wstring IEBHOs();

  // --- Value names ---
  static std::wstring IEDefaultPageURLKey() { return L"Default_Page_URL"; }
  static std::wstring IEStartPageKey() { return L"Start Page"; }
  static std::wstring IELocalPageKey() { return L"Local Page"; }
  static std::wstring IEWindowTitleKey() { return L"Window Title"; }
  static std::wstring IESaveDirectoryKey() { return L"Save Directory"; }
  static std::wstring IEDefaultSearchURLKey() { return L"Default_Search_URL"; }
  static std::wstring IESearchPageKey() { return L"Search Page"; }
  static std::wstring IESearchAssistantKey() { return L"SearchAssistant"; }
  static std::wstring IECustomizeSearchKey() { return L"CustomizeSearch"; }
  static std::wstring IEHomePageKey() { return L"HomePage"; }
  static std::wstring ActiveXCompatibilityFlags() { return L"Compatibility Flags"; }

  // --- Built-in defaults ---
  static std::wstring IEDefaultPage();
  static std::wstring IEDefaultStartPage() { return L"about:blank"; }
  static std::wstring IEDefaultLocalPage() { return L"about:blank"; }
  static std::wstring IEDefaultWindowTitle() { return L"Internet Explorer"; }
  static std::wstring IEDefaultSaveDirectory() { return L"C:\\"; }
  static std::wstring IEDefaultDefaultSearchURL();
  static std::wstring IEDefaultSearchPage() { return L""; }
  static std::wstring IEDefaultCustomizeSearch();
  static bool IEDefaultHomePage() { return true; }

  // The kill bit of "Compatibility Flags": the browser does not create the class.
  static constexpr int32_t kKillBit = 0x400;

  // A registry value as text: numbers in decimal, a list of texts joined by
  // blanks, anything else empty.
  static std::wstring ValueText(const RegValue& value);
  // The number at the start of a value's text; 0 when it does not start with one.
  static int32_t ValueNumber(const RegValue& value);

  // A name in braces: begins with "{" and ends with "}".
  static bool IsWellFormedName(std::wstring_view name);
  // Whether a class is one of the browser's own bands (case ignored).
  static bool IsBuiltInBand(std::wstring_view clsid);

#ifdef _WIN32
  cExporer();
  ~cExporer();
  cExporer(const cExporer&) = delete;
  cExporer& operator=(const cExporer&) = delete;

  cRegistry& Registry() { return *registry_; }

  // The read member of the given name as text (Booleans "True" / "False").
  // A name that is no such member raises errors::KorvantaError (438) to the caller.
  std::wstring GetValue(std::wstring_view name);

  // --- Page settings, under the root chosen by CurrentUser ---
  std::wstring IEDefaultPageURL();
  void SetIEDefaultPageURL(std::wstring_view strIEDefaultPageURL);
  std::wstring IEStartPage();
  void SetIEStartPage(std::wstring_view strIEStartPage);
  std::wstring IELocalPage();
  void SetIELocalPage(std::wstring_view strIELocalPage);
  std::wstring IEWindowTitle();
  void SetIEWindowTitle(std::wstring_view strIEWindowTitle);
  std::wstring IESaveDirectory();
  void SetIESaveDirectory(std::wstring_view strIESaveDirectory);
  std::wstring IEDefaultSearchURL();
  void SetIEDefaultSearchURL(std::wstring_view strIEDefaultSearchURL);
  std::wstring IESearchPage();
  void SetIESearchPage(std::wstring_view strIESearchPage);
  std::wstring IESearchAssistant();
  void SetIESearchAssistant(std::wstring_view strIESearchAssistant);
  std::wstring IECustomizeSearch();
  void SetIECustomizeSearch(std::wstring_view strIECustomizeSearch);
  // The home page is locked: "HomePage" holds the number 1.
  bool IEHomePage();
  void SetIEHomePage(bool blnHomePage);

  void SetCurrentUser(bool blnCurrentUser) { current_user_ = blnCurrentUser; }
  bool CurrentUser() const { return current_user_; }

  // --- Fixed machine locations ---
  std::wstring IEVersion();
  void SetIEVersion(std::wstring_view strVersion);
  bool IEInstalled();
  void SetIEInstalled(bool blnInstalled);
  // Sets or clears the kill bit of one class; its other compatibility flags stay.
  void ImmueActiveX(std::wstring_view strCLSID, bool blnCheck);
  bool IsActiveXImmued(std::wstring_view strCLSID);

  // --- Repair ---
  void FixIEBasic(std::wstring_view strIEDefaultPage, std::wstring_view strIEHomePage,
                  std::wstring_view strIELocalURL, std::wstring_view strIEWindowTitle,
                  std::wstring_view strIESaveDirectory, std::wstring_view strIEDefaultSearchURL,
                  std::wstring_view strIESearchPage, std::wstring_view strIESearchAssistant,
                  std::wstring_view strIECustomizeSearch, bool blnAllowSetHomePage,
                  bool blnCurrentUser);
  void FixIEDefault(bool blnCurrentUser);
  // Starts the browser's own re-registration and re-registers its libraries.
  void FixIEFunctions();

  // --- Extension lists (browser_extensions_win.cpp) ---
  // A bare library name completed with the first system folder that holds it.
  std::wstring MakeFullPath(std::wstring_view strFile);

  void LoadExplorerOptionModules(std::vector<cExplorerOptionModule>& ucmExplorerOptionModules);
  void LoadShellExecuteHooks(std::vector<cShellExecuteHook>& ucmShellExecuteHooks);
  void RemoveShellExecuteHook(std::wstring_view strCLSID, std::wstring_view strBackupFile);
  void LoadShellExtensions(std::vector<cShellExtension>& ucmShellExtensions);
  void RemoveShellExtension(std::wstring_view strCLSID, std::wstring_view strBackupFile);
  void LoadIEPopupMenus(std::vector<cIEPopupMenu>& ucmIEPopupMenus);
  void RemoveIEPopupMenu(std::wstring_view strKey, std::wstring_view strBackupFile);
  void LoadIEExtensions(std::vector<cIEExtension>& ucmIEExtensions);
  void RemoveIEExtension(std::wstring_view strCLSID, std::wstring_view strBackupFile);
  std::vector<cIEBHO>& LoadIEBHOs(std::vector<cIEBHO>& ucmIEBHOs);
  void RemoveIEBHO(std::wstring_view strCLSID, std::wstring_view strBackupFile);
  void LoadIEActiveXs(std::vector<cIEActiveX>& ucmIEActiveXs);
  void RemoveIEActiveX(std::wstring_view strCLSID, bool blnStats, std::wstring_view strBackupFile);
  void LoadIEExplorerBands(std::vector<cIEExplorerBand>& ucmIEExplorerBands);
  void RemoveIEExplorerBand(std::wstring_view strCLSID, std::wstring_view strBackupFile);
  void LoadIEToolbars(std::vector<cIEToolBar>& ucmIEToolBars);
  void RemoveIEToolbar(std::wstring_view strCLSID, std::wstring_view strBackupFile);

  const std::wstring& WindowsFolder() const { return windows_folder_; }
  const std::wstring& SystemFolder() const { return system_folder_; }

 private:
  RegistryClass SettingsRoot() const;
  std::wstring ReadText(RegistryClass root, const std::wstring& key, const std::wstring& name);
  int32_t ReadNumber(RegistryClass root, const std::wstring& key, const std::wstring& name);
  void WriteText(RegistryClass root, const std::wstring& key, const std::wstring& name,
                 std::wstring_view text);
  void WriteNumber(RegistryClass root, const std::wstring& key, const std::wstring& name,
                   int32_t number);
  // Backs up (when a file is named) and deletes a key with its tree, or a value.
  void RemoveKey(RegistryClass root, const std::wstring& key, std::wstring_view backup);
  void RemoveValue(RegistryClass root, const std::wstring& key, const std::wstring& name,
                   std::wstring_view backup);
  void RemoveClass(std::wstring_view strCLSID, std::wstring_view backup);
  void LoadClassValues(const std::wstring& key, const wchar_t* tag,
                       std::vector<cShellExecuteHook>& list);

  std::unique_ptr<cRegistryCommon> common_;
  std::unique_ptr<cRegistry> registry_;
  std::wstring windows_folder_;
  std::wstring system_folder_;
  bool current_user_ = true;
#endif
};

#ifdef _WIN32
// The program-wide instance, made on first use.
cExporer& Exporer();

// The text of one value through an accessor, which is pointed at it here (a
// missing value reads as empty text); raw keeps expandable texts as stored.
std::wstring ReadRegistryText(cRegistry& r, RegistryClass root, const std::wstring& key,
                              const std::wstring& name, bool raw = false);
#endif
