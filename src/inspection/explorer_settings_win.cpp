/*
 * Reads and writes the browser's settings in the registry, restores them to given or default
 * values, and offers the readable members by name. Getters and setters pass through a few private
 * helpers that point one shared accessor at root, key and value before each access. Page settings
 * go to the user's or the machine's root according to current_user_, so SetCurrentUser must
 * precede them; version, installation flag and kill bits stay under the machine root. The
 * extension loaders use the same helpers and accessor.
 */
#include <shlobj.h>
#include <windows.h>

#include <functional>

#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/program_folders.h"
#include "foundation/registry.h"
#include "foundation/registry_common.h"
#include "foundation/text_codec.h"
#include "inspection/activex_register.h"
#include "inspection/explorer_settings.h"

namespace {

// The browser's installation flag.
const wchar_t kInstalledKey[] =
    L"SOFTWARE\\Microsoft\\Active Setup\\Installed Components\\"
    L"{89820200-ECBD-11cf-8B85-00AA005B4383}";

// GetValue returns text for every member, so its Boolean members are put into words here.
std::wstring BoolText(bool value) { return value ? L"True" : L"False"; }

}  // namespace

// The two folder paths are copied once and kept for the life of the object. Later code appends
// file names to them directly.
cExporer::cExporer()
    : common_(std::make_unique<cRegistryCommon>()),
      registry_(std::make_unique<cRegistry>()),
      windows_folder_(SystemPaths().WindowsFolder),
      system_folder_(SystemPaths().SystemFolder) {}

// Defined here because the header only declares cRegistryCommon, and a unique_ptr can destroy its
// object only where the type is complete.
cExporer::~cExporer() = default;

// Evaluated anew on each access, so a change through SetCurrentUser takes effect with the next
// getter or setter.
RegistryClass cExporer::SettingsRoot() const {
  return current_user_ ? kHkeyCurrentUser : kHkeyLocalMachine;
}

namespace {

// Sets every option the read depends on, not just the target, because the accessor keeps its
// settings between calls. The empty default matters as well: otherwise a missing value could come
// back as the default of an earlier read.
RegValue ReadRegistryValue(cRegistry& r, RegistryClass root, const std::wstring& key,
                           const std::wstring& name, bool raw) {
  r.SetClassKey(root);
  r.SetSectionKey(key);
  r.SetValueKey(name);
  r.SetDefault(RegValue{});
  r.SetHonorValue(raw);
  r.SetBinary(false);
  return r.Value();
}

}  // namespace

// Takes the accessor as a parameter so that code outside the class can read with its own. The
// accessor stays pointed at this value afterwards.
std::wstring ReadRegistryText(cRegistry& r, RegistryClass root, const std::wstring& key,
                              const std::wstring& name, bool raw) {
  return cExporer::ValueText(ReadRegistryValue(r, root, key, name, raw));
}

std::wstring cExporer::ReadText(RegistryClass root, const std::wstring& key,
                                const std::wstring& name) {
  return ReadRegistryText(*registry_, root, key, name);
}

// Shares the read path of ReadText but converts to a number, so a missing or non-numeric value
// gives 0. Callers that must tell a missing value from a stored 0 test ValueExists first.
int32_t cExporer::ReadNumber(RegistryClass root, const std::wstring& key,
                             const std::wstring& name) {
  return ValueNumber(ReadRegistryValue(*registry_, root, key, name, false));
}

void cExporer::WriteText(RegistryClass root, const std::wstring& key, const std::wstring& name,
                         std::wstring_view text) {
  cRegistry& r = *registry_;
  r.SetClassKey(root);
  r.SetSectionKey(key);
  r.SetValueKey(name);
  // The type is set on each write, since WriteNumber leaves the number type behind in the same
  // accessor.
  r.SetValueType(kRegSz);
  r.SetHonorType(true);  // plain text, also for a text holding "%"
  // Comes last, because the write uses the target and type set above.
  r.SetValue(RegValue{std::wstring(text)});
}

void cExporer::WriteNumber(RegistryClass root, const std::wstring& key, const std::wstring& name,
                           int32_t number) {
  cRegistry& r = *registry_;
  r.SetClassKey(root);
  r.SetSectionKey(key);
  r.SetValueKey(name);
  // Counterpart of the text type in WriteText; without it a preceding text write would decide the
  // type of this number.
  r.SetValueType(kRegDword);
  r.SetValue(RegValue{number});
}

// --- Page settings ---

std::wstring cExporer::IEDefaultPageURL() {
  // The getters and setters of this group follow one pattern: the root from SettingsRoot, a fixed
  // path and a fixed value name. A getter and its setter must name the same path and value, or a
  // written setting would not be read back.
  return ReadText(SettingsRoot(), IEMainPath(), IEDefaultPageURLKey());
}
void cExporer::SetIEDefaultPageURL(std::wstring_view v) {
  WriteText(SettingsRoot(), IEMainPath(), IEDefaultPageURLKey(), v);
}
std::wstring cExporer::IEStartPage() {
  return ReadText(SettingsRoot(), IEMainPath(), IEStartPageKey());
}
void cExporer::SetIEStartPage(std::wstring_view v) {
  WriteText(SettingsRoot(), IEMainPath(), IEStartPageKey(), v);
}
std::wstring cExporer::IELocalPage() {
  return ReadText(SettingsRoot(), IEMainPath(), IELocalPageKey());
}
void cExporer::SetIELocalPage(std::wstring_view v) {
  WriteText(SettingsRoot(), IEMainPath(), IELocalPageKey(), v);
}
std::wstring cExporer::IEWindowTitle() {
  return ReadText(SettingsRoot(), IEMainPath(), IEWindowTitleKey());
}
void cExporer::SetIEWindowTitle(std::wstring_view v) {
  WriteText(SettingsRoot(), IEMainPath(), IEWindowTitleKey(), v);
}
std::wstring cExporer::IESaveDirectory() {
  return ReadText(SettingsRoot(), IEMainPath(), IESaveDirectoryKey());
}
void cExporer::SetIESaveDirectory(std::wstring_view v) {
  WriteText(SettingsRoot(), IEMainPath(), IESaveDirectoryKey(), v);
}
std::wstring cExporer::IEDefaultSearchURL() {
  return ReadText(SettingsRoot(), IEMainPath(), IEDefaultSearchURLKey());
}
void cExporer::SetIEDefaultSearchURL(std::wstring_view v) {
  WriteText(SettingsRoot(), IEMainPath(), IEDefaultSearchURLKey(), v);
}
std::wstring cExporer::IESearchPage() {
  return ReadText(SettingsRoot(), IEMainPath(), IESearchPageKey());
}
void cExporer::SetIESearchPage(std::wstring_view v) {
  WriteText(SettingsRoot(), IEMainPath(), IESearchPageKey(), v);
}
std::wstring cExporer::IESearchAssistant() {
  // This setting lives under the search path, not the main path used by its neighbours, and its
  // setter uses the same one.
  return ReadText(SettingsRoot(), IESearchPath(), IESearchAssistantKey());
}
void cExporer::SetIESearchAssistant(std::wstring_view v) {
  WriteText(SettingsRoot(), IESearchPath(), IESearchAssistantKey(), v);
}
std::wstring cExporer::IECustomizeSearch() {
  return ReadText(SettingsRoot(), IEMainPath(), IECustomizeSearchKey());
}
void cExporer::SetIECustomizeSearch(std::wstring_view v) {
  WriteText(SettingsRoot(), IEMainPath(), IECustomizeSearchKey(), v);
}

bool cExporer::IEHomePage() {
  registry_->SetClassKey(SettingsRoot());
  registry_->SetSectionKey(IEHomePagePath());
  registry_->SetValueKey(IEHomePageKey());
  // The accessor must be pointed at the value before this test, which is why the three lines above
  // do not wait for ReadNumber. Only the exact number 1 counts as locked; 0, 2 or a missing value
  // all mean unlocked.
  if (!registry_->ValueExists()) return false;
  return ReadNumber(SettingsRoot(), IEHomePagePath(), IEHomePageKey()) == 1;
}

void cExporer::SetIEHomePage(bool blnHomePage) {
  // Unlocking stores 0 and does not delete the value, so afterwards the value exists but
  // IEHomePage returns false.
  WriteNumber(SettingsRoot(), IEHomePagePath(), IEHomePageKey(), blnHomePage ? 1 : 0);
}

// --- Fixed machine locations ---

std::wstring cExporer::IEVersion() {
  return ReadText(kHkeyLocalMachine, cRegistryCommon::InternetExplorer(), L"Version");
}

// Writes the same text to two values, while IEVersion reads back only the first.
void cExporer::SetIEVersion(std::wstring_view strVersion) {
  WriteText(kHkeyLocalMachine, cRegistryCommon::InternetExplorer(), L"Version", strVersion);
  WriteText(kHkeyLocalMachine, cRegistryCommon::InternetExplorer(), L"W2kVersion", strVersion);
}

bool cExporer::IEInstalled() {
  registry_->SetClassKey(kHkeyLocalMachine);
  registry_->SetSectionKey(kInstalledKey);
  registry_->SetValueKey(L"IsInstalled");
  // Key and value are both required; if either is missing the browser counts as not installed. Any
  // number other than 0 counts as installed, unlike the home-page lock, which wants exactly 1.
  if (!registry_->KeyExists() || !registry_->ValueExists()) return false;
  return ReadNumber(kHkeyLocalMachine, kInstalledKey, L"IsInstalled") != 0;
}

void cExporer::SetIEInstalled(bool blnInstalled) {
  WriteNumber(kHkeyLocalMachine, kInstalledKey, L"IsInstalled", blnInstalled ? 1 : 0);
}

void cExporer::ImmueActiveX(std::wstring_view strCLSID, bool blnCheck) {
  if (strCLSID.empty()) return;  // the flags would land on the parent key
  const std::wstring key = cRegistryCommon::ActiveXCompatibility() + std::wstring(strCLSID);
  // The present flags are read first so that only one bit changes. With 0x20 stored, setting gives
  // 0x420 and clearing that gives 0x20 again. A class without the value reads as 0, so setting
  // writes 0x400, and clearing still writes a 0.
  const int32_t flags = ReadNumber(kHkeyLocalMachine, key, ActiveXCompatibilityFlags());
  WriteNumber(kHkeyLocalMachine, key, ActiveXCompatibilityFlags(),
              blnCheck ? (flags | kKillBit) : (flags & ~kKillBit));
}

bool cExporer::IsActiveXImmued(std::wstring_view strCLSID) {
  // An empty identifier would test the parent key, which says nothing about a single class.
  if (strCLSID.empty()) return false;
  const std::wstring key = cRegistryCommon::ActiveXCompatibility() + std::wstring(strCLSID);
  registry_->SetClassKey(kHkeyLocalMachine);
  registry_->SetSectionKey(key);
  if (!registry_->KeyExists()) return false;
  // Masks out the one bit, so other flags do not matter: 0x420 is true, 0x20 is false.
  return (ReadNumber(kHkeyLocalMachine, key, ActiveXCompatibilityFlags()) & kKillBit) != 0;
}

// --- Repair ---

void cExporer::FixIEBasic(std::wstring_view strIEDefaultPage, std::wstring_view strIEHomePage,
                          std::wstring_view strIELocalURL, std::wstring_view strIEWindowTitle,
                          std::wstring_view strIESaveDirectory,
                          std::wstring_view strIEDefaultSearchURL,
                          std::wstring_view strIESearchPage, std::wstring_view strIESearchAssistant,
                          std::wstring_view strIECustomizeSearch, bool blnAllowSetHomePage,
                          bool blnCurrentUser) {
  // Must come first, since every setter below picks its root from this choice. The choice also
  // remains in force after the call, so later page reads by other callers use it too.
  SetCurrentUser(blnCurrentUser);
  SetIEDefaultPageURL(strIEDefaultPage);
  SetIEStartPage(strIEHomePage);
  SetIELocalPage(strIELocalURL);
  SetIEWindowTitle(strIEWindowTitle);
  SetIESaveDirectory(strIESaveDirectory);
  SetIEDefaultSearchURL(strIEDefaultSearchURL);
  SetIESearchPage(strIESearchPage);
  SetIESearchAssistant(strIESearchAssistant);
  SetIECustomizeSearch(strIECustomizeSearch);
  // The parameter says whether the user may change the home page, while the stored value says
  // whether it is locked, hence the negation: allowed writes 0, not allowed writes 1.
  SetIEHomePage(!blnAllowSetHomePage);
}

void cExporer::FixIEDefault(bool blnCurrentUser) {
  // The arguments are matched by position and nearly all are texts, so the compiler would not
  // notice two that were swapped. The true near the end allows changes to the home page and so
  // removes the lock.
  FixIEBasic(IEDefaultPage(), IEDefaultStartPage(), IEDefaultStartPage(), IEDefaultWindowTitle(),
             IEDefaultSaveDirectory(), IEDefaultDefaultSearchURL(), IEDefaultDefaultSearchURL(),
             IEDefaultCustomizeSearch(), IEDefaultCustomizeSearch(), true, blnCurrentUser);
}

void cExporer::FixIEFunctions() {
  const std::wstring& program_files = SystemPaths().ProgramFilesFolder;
  // An unknown program-files folder leaves the path empty, and the start is skipped; otherwise a
  // relative path would be tried. The folder text must end with a backslash, as the rest is simply
  // appended.
  const std::wstring browser =
      program_files.empty() ? std::wstring() : program_files + L"Internet Explorer\\iexplore.exe";
  if (!browser.empty() && FileFuncs().DoesFileExist(browser)) {
    // Quoted: the program-files folder holds a blank.
    std::wstring line = L"\"" + browser + L"\" /rereg";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    // Without this flag Windows ignores wShowWindow, and the window would not start minimized.
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWMINIMIZED;
    PROCESS_INFORMATION pi{};
    // The command line is passed as a writable buffer because CreateProcessW may modify it. The
    // call returns without waiting for the browser to finish, and a failed start does not stop the
    // library registration below.
    if (CreateProcessW(browser.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &si, &pi)) {
      // Both handles belong to the caller after a successful start. Closing them does not end the
      // process; it only keeps them from leaking.
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
    }
  }
  static constexpr const wchar_t* kLibraries[] = {
      L"actxprxy.dll", L"shdocvw.dll",  L"oleaut32.dll", L"Mshtml.dll",
      L"Msjava.dll",   L"Browseui.dll", L"Urlmon.dll",   L"Shell32.dll",
  };
  cActiveXRegister reg;
  // Each library is given with its full path in the system folder, so no search path decides which
  // copy is used. The outcome of a registration is not examined, and the loop goes on to the next
  // name.
  for (const wchar_t* library : kLibraries) reg.Register(system_folder_ + library);
}

// --- Read members by name ---

std::wstring cExporer::GetValue(std::wstring_view name) {
  using Reader = std::function<std::wstring(cExporer&)>;
  // Each reader receives the object as a parameter and captures nothing, so one table can serve
  // every instance.
  struct Member {
    std::wstring_view name;
    Reader read;
  };
  // Built on the first call and reused afterwards. Entries that ignore their parameter return
  // constant texts; the others read the registry at each request, with the root current at that
  // moment. A new readable member is reachable by name only once it is added here.
  static const Member kMembers[] = {
      {L"MenuExt", [](cExporer&) { return MenuExt(); }},
      {L"IEToolbar", [](cExporer&) { return IEToolbar(); }},
      {L"IEExtensions", [](cExporer&) { return IEExtensions(); }},
      {L"IEBHOs", [](cExporer&) { return IEBHOs(); }},
      {L"IEHomePagePath", [](cExporer&) { return IEHomePagePath(); }},
      {L"IEDefaultHomePage", [](cExporer&) { return BoolText(IEDefaultHomePage()); }},
      {L"IEHomePageKey", [](cExporer&) { return IEHomePageKey(); }},
      {L"IEHomePage", [](cExporer& e) { return BoolText(e.IEHomePage()); }},
      {L"IEMainPath", [](cExporer&) { return IEMainPath(); }},
      {L"IESearchPath", [](cExporer&) { return IESearchPath(); }},
      {L"IEDefaultPageURLKey", [](cExporer&) { return IEDefaultPageURLKey(); }},
      {L"IEDefaultPageURL", [](cExporer& e) { return e.IEDefaultPageURL(); }},
      {L"IEStartPageKey", [](cExporer&) { return IEStartPageKey(); }},
      {L"IEStartPage", [](cExporer& e) { return e.IEStartPage(); }},
      {L"IEDefaultPage", [](cExporer&) { return IEDefaultPage(); }},
      {L"IEDefaultStartPage", [](cExporer&) { return IEDefaultStartPage(); }},
      {L"IEDefaultWindowTitle", [](cExporer&) { return IEDefaultWindowTitle(); }},
      {L"IEWindowTitleKey", [](cExporer&) { return IEWindowTitleKey(); }},
      {L"IEWindowTitle", [](cExporer& e) { return e.IEWindowTitle(); }},
      {L"IESaveDirectoryKey", [](cExporer&) { return IESaveDirectoryKey(); }},
      {L"IESaveDirectory", [](cExporer& e) { return e.IESaveDirectory(); }},
      {L"IEDefaultDefaultSearchURL", [](cExporer&) { return IEDefaultDefaultSearchURL(); }},
      {L"IEDefaultSearchURLKey", [](cExporer&) { return IEDefaultSearchURLKey(); }},
      {L"IEDefaultSearchURL", [](cExporer& e) { return e.IEDefaultSearchURL(); }},
      {L"IEDefaultSearchPage", [](cExporer&) { return IEDefaultSearchPage(); }},
      {L"IESearchPageKey", [](cExporer&) { return IESearchPageKey(); }},
      {L"IESearchPage", [](cExporer& e) { return e.IESearchPage(); }},
      {L"IEDefaultLocalPage", [](cExporer&) { return IEDefaultLocalPage(); }},
      {L"IELocalPageKey", [](cExporer&) { return IELocalPageKey(); }},
      {L"IELocalPage", [](cExporer& e) { return e.IELocalPage(); }},
      {L"IESearchAssistantKey", [](cExporer&) { return IESearchAssistantKey(); }},
      {L"IESearchAssistant", [](cExporer& e) { return e.IESearchAssistant(); }},
      {L"IEDefaultCustomizeSearch", [](cExporer&) { return IEDefaultCustomizeSearch(); }},
      {L"IECustomizeSearchKey", [](cExporer&) { return IECustomizeSearchKey(); }},
      {L"IECustomizeSearch", [](cExporer& e) { return e.IECustomizeSearch(); }},
      {L"IEDefaultSaveDirectory", [](cExporer&) { return IEDefaultSaveDirectory(); }},
      {L"ActiveXCompatibilityFlags", [](cExporer&) { return ActiveXCompatibilityFlags(); }},
      {L"IEVersion", [](cExporer& e) { return e.IEVersion(); }},
      {L"IEInstalled", [](cExporer& e) { return BoolText(e.IEInstalled()); }},
  };
  // Member names match without regard to case, as calls by name do.
  for (const Member& m : kMembers)
    if (text::EqualsNoCase(m.name, name)) return m.read(*this);
  // Reached only when no entry matched. Setters, loaders and other methods not in the table end
  // here too, so a caller can tell an unknown name from a member whose text is empty.
  errors::Raise(438, L"Object doesn't support this property or method: " + std::wstring(name));
}

// The language guarantees that this instance is constructed once, even if several threads make the
// first call together. Afterwards all callers share its accessor and its choice of root, and
// nothing here locks them, so calls must not overlap.
cExporer& Exporer() {
  static cExporer instance;
  return instance;
}
