/*
 * Exercises cExporer against the live registry: what its loaders list, what its removers delete
 * and what their backups bring back. Before each test the fixture joins its sample keys into one
 * registry text and imports it; the tests then load records or remove entries and compare the
 * result with what was planted. Expected version strings come from a separate text file, not from
 * the code under test. Clean-up works from its own lists, so a sample added to SetUp also needs
 * its entry in FixtureKeys or DeleteFixtureValues. The samples go into HKEY_LOCAL_MACHINE and the
 * system folder, so the tests need write access to both.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <map>

#include "explorer_test_util.h"
#include "foundation/program_folders.h"
#include "foundation/registry_common.h"
#include "foundation/text_codec.h"
#include "inspection/explorer_settings.h"

namespace {

using explorer_test::ExportKey;
using explorer_test::RegDll;

// Test-only class identifiers.
#define KVT_ID(n) L"{5A1E0001-0000-4000-8000-00000000B0" n L"}"
// The identifiers differ only in their last byte, so each sample must keep a suffix of its own or
// lookups by identifier would mix two samples up.
const std::wstring kBho = KVT_ID("01");
// The dash stands before the brace and is part of the key name; cExporer::IsWellFormedName rejects
// such a form.
const std::wstring kDashBho = L"-" KVT_ID("02");
const std::wstring kToolbar = KVT_ID("03");
const std::wstring kExtClass = KVT_ID("04");
const std::wstring kExtBand = KVT_ID("05");
const std::wstring kExtNoKind = KVT_ID("06");
const std::wstring kHook = KVT_ID("07");
const std::wstring kApproved = KVT_ID("08");
const std::wstring kActiveX = KVT_ID("09");
const std::wstring kBlocked = KVT_ID("0A");
const std::wstring kType2 = KVT_ID("0B");
const std::wstring kType1 = KVT_ID("0C");
const std::wstring kBand = KVT_ID("0D");
const std::wstring kModule = KVT_ID("0E");
// The non-ASCII letters check that a key name survives the import, the loader and the backup
// unchanged.
const std::wstring kMenu = L"Korvanta 菜单项";
// A built-in band; added for the test only when the prefix does not have it.
const std::wstring kBuiltInBand = L"{4d5c8c25-d075-11d0-b416-00c04fb90376}";
// A bare name without a folder, so that the code under test has to find the folder itself.
const wchar_t kHookFile[] = L"kvt_hook_test.dll";

// Already contains the CLSID part, so an identifier can be appended directly.
const std::wstring kHKCR = L"HKEY_CLASSES_ROOT\\CLSID\\";
const std::wstring kHKLM = L"HKEY_LOCAL_MACHINE\\";
const std::wstring kHKCU = L"HKEY_CURRENT_USER\\";
// Uses kHKLM, which must stay defined above: globals of one source file are initialised in the
// order of their definition.
const std::wstring kCodeStore =
    kHKLM + L"Software\\Microsoft\\Code Store Database\\Distribution Units\\";
const std::wstring kStats = kHKCU + L"Software\\Microsoft\\Windows\\CurrentVersion\\Ext\\Stats\\";
// Starts with a backslash because it is appended to a class identifier, which has none at its end.
const std::wstring kCategoryPart =
    L"\\Implemented Categories\\{00021493-0000-0000-C000-000000000046}";

// Inside a quoted .reg string the backslash is the escape character, so each backslash and quote
// gets one in front: C:\x.dll becomes C:\\x.dll. Key paths in square brackets are not escaped and
// must not pass through here.
std::wstring RegPath(const std::wstring& path) {
  std::wstring out;
  for (wchar_t c : path) {
    if (c == L'\\' || c == L'"') out += L'\\';
    out += c;
  }
  return out;
}

// Gives two .reg sections: the class key with the name as its default value, and its
// InprocServer32 subkey with the file. Only the file is escaped, so a name must contain no quote
// or backslash.
std::wstring ClassBlock(const std::wstring& id, const std::wstring& name,
                        const std::wstring& file) {
  return L"[" + kHKCR + id + L"]\r\n@=\"" + name + L"\"\r\n\r\n[" + kHKCR + id +
         L"\\InprocServer32]\r\n@=\"" + RegPath(file) + L"\"\r\n\r\n";
}

// The path helpers of cExporer end with a backslash so that a subkey can be appended; a section
// header or an export of the key itself needs the path without it. The parameter is a copy, so the
// caller's string stays as it was.
std::wstring Trimmed(std::wstring key) {
  while (!key.empty() && key.back() == L'\\') key.pop_back();
  return key;
}

// Every fixture key, for the clean-up.
std::vector<std::wstring> FixtureKeys() {
  // Holds only keys that belong wholly to the samples. The toolbar, hook and approved-extension
  // keys are shared with the system, so they are left out here and lose just their sample values
  // in DeleteFixtureValues. A test may already have removed some of the keys listed.
  std::vector<std::wstring> keys;
  for (const std::wstring& id : {kBho, kToolbar, kHook, kApproved, kActiveX, kBand, kExtNoKind})
    keys.push_back(kHKCR + id);
  for (const std::wstring& id : {kBho, kDashBho}) keys.push_back(kHKLM + cExporer::IEBHOs() + id);
  for (const std::wstring& id : {kExtClass, kExtBand, kExtNoKind})
    keys.push_back(kHKLM + cExporer::IEExtensions() + id);
  keys.push_back(kHKCU + cExporer::MenuExt() + kMenu);
  keys.push_back(kCodeStore + kActiveX);
  for (const std::wstring& id : {kActiveX, kBlocked, kType2, kType1}) keys.push_back(kStats + id);
  keys.push_back(kHKLM + cRegistryCommon::ControlPanelNameSpace() + kModule);
  return keys;
}

// Removes single values and leaves the shared keys around them. The results are ignored because a
// removal test may have deleted a value already.
void DeleteFixtureValues() {
  RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, cExporer::IEToolbar().c_str(), kToolbar.c_str());
  RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, cRegistryCommon::ShellExecuteHooks().c_str(),
                     kHook.c_str());
  RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, cRegistryCommon::ShellExtensionsApproved().c_str(),
                     kApproved.c_str());
}

// Reads "name=value" lines into a map. Each byte is widened to one character, so the file's text
// must stay within single-byte characters.
std::map<std::wstring, std::wstring> OracleVersionFields() {
  std::map<std::wstring, std::wstring> fields;
  std::vector<uint8_t> bytes =
      testing_support::ReadAll(testing_support::FixtureDir("inspection") + L"reg_dll_versions.txt");
  std::wstring text(bytes.begin(), bytes.end());
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(L"\r\n", start);
    // The last line may lack its line break; it then runs to the end of the text, and start moves
    // past the size, which ends the loop.
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(start, end - start);
    // Splits at the first equals sign, so "A=b=c" gives the name A and the value "b=c"; a line
    // without one is skipped.
    size_t eq = line.find(L'=');
    if (eq != std::wstring::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
    start = end + 2;
  }
  return fields;
}

// Returns the first record with this identifier in any letter case, or null. The pointer leads
// into the list, so it is good only until the list changes, and callers assert that it is not null
// before they use it.
template <typename Record>
const Record* Find(const std::vector<Record>& list, const std::wstring& id) {
  for (const Record& r : list)
    if (text::EqualsNoCase(r.strCLSID, id)) return &r;
  return nullptr;
}

// Shows duplicates, which Find would hide by stopping at the first match.
template <typename Record>
size_t CountOf(const std::vector<Record>& list, const std::wstring& id) {
  return std::count_if(list.begin(), list.end(),
                       [&](const Record& r) { return text::EqualsNoCase(r.strCLSID, id); });
}

// GoogleTest builds a new fixture object for each test, so the samples, the temporary folder and
// the flags start afresh every time. When a fatal assertion in SetUp fails, the test body is
// skipped but TearDown still runs, so the flags must be right at any point of SetUp.
class BrowserExtensions : public ::testing::Test {
 protected:
  // The system folder, as the program's start-up fills it, before e_ takes it.
  static void SetUpTestSuite() { basHelper2::InitSystemPaths(); }
  void SetUp() override {
    dll_ = RegDll(L"reg_dll_writes.dll");
    // The hook's library lies only in the system folder's "dllcache\".
    dllcache_ = e_.SystemFolder() + L"dllcache\\";
    // True only if this call created the folder. The call fails for a folder that already exists,
    // and TearDown then leaves it in place.
    made_dllcache_ = CreateDirectoryW(dllcache_.c_str(), nullptr) != FALSE;
    // The last argument allows overwriting, so a copy left by an interrupted run does not stop the
    // test.
    ASSERT_TRUE(CopyFileW(dll_.c_str(), (dllcache_ + kHookFile).c_str(), FALSE));
    added_builtin_ = ExportKey(dir_, kHKCR + kBuiltInBand) == L"<missing>";

    // The order of the sections does not matter to the samples, since nothing is loaded until the
    // whole text has been imported.
    std::wstring body;
    body += ClassBlock(kBho, L"Korvanta BHO", dll_);
    // The key is empty, so the record's name and file can come only from the class block above.
    body += L"[" + kHKLM + cExporer::IEBHOs() + kBho + L"]\r\n\r\n";
    // No class block is planted for this identifier, which is why the test expects an empty file
    // name.
    body += L"[" + kHKLM + cExporer::IEBHOs() + kDashBho + L"]\r\n\r\n";
    body += ClassBlock(kToolbar, L"Korvanta Toolbar Class", dll_);
    // A toolbar is a value in a shared key, not a key of its own. Its data differs from the class
    // name on purpose, so that the test can tell which of the two the loader took.
    body += L"[" + kHKLM + Trimmed(cExporer::IEToolbar()) + L"]\r\n\"" + kToolbar +
            L"\"=\"Korvanta 工具栏\"\r\n\r\n";
    const std::wstring ext = kHKLM + cExporer::IEExtensions();
    // With this "CLSID" the file is reached through "ClsidExtension": it names kBho, whose
    // InprocServer32 holds dll_.
    body += L"[" + ext + kExtClass +
            L"]\r\n\"CLSID\"=\"{1FBA04EE-3024-11D2-8F1F-0000F87ABD16}\"\r\n"
            L"\"ClsidExtension\"=\"" +
            kBho +
            L"\"\r\n\"ButtonText\"=\"按钮\"\r\n"
            L"\"MenuText\"=\"菜单\"\r\n\"样式CLSID\"=\"" +
            kBand + L"\"\r\n\r\n";
    // With this "CLSID" the file is that of the class in "BandCLSID". "Exec" is a decoy that must
    // not appear in the record.
    body += L"[" + ext + kExtBand +
            L"]\r\n\"CLSID\"=\"{e0dd6cab-2d10-11d2-8f1a-0000f87abd16}\"\r\n"
            L"\"Exec\"=\"c:\\\\not used.exe\"\r\n\"BandCLSID\"=\"" +
            kBand + L"\"\r\n\r\n";
    // Without a "CLSID" value the extension has no kind: the test expects it invalid yet enabled,
    // with "Exec" taken as it stands.
    body += L"[" + ext + kExtNoKind + L"]\r\n\"Exec\"=\"c:\\\\tool.exe\"\r\n\r\n";
    // The dword is hexadecimal: 00000011 is 17, the text the test expects for the contexts.
    body += L"[" + kHKCU + cExporer::MenuExt() + kMenu +
            L"]\r\n@=\"res://kvt.dll/menu.htm\"\r\n\"Contexts\"=dword:00000011\r\n"
            L"\"Flags\"=dword:00000001\r\n\r\n";
    body += ClassBlock(kHook, L"Korvanta Hook", kHookFile);
    body += L"[" + kHKLM + Trimmed(cRegistryCommon::ShellExecuteHooks()) + L"]\r\n\"" + kHook +
            L"\"=\"\"\r\n\r\n";
    body += ClassBlock(kApproved, L"Korvanta Approved Class", L"C:\\x.dll");
    body += L"[" + kHKLM + Trimmed(cRegistryCommon::ShellExtensionsApproved()) + L"]\r\n\"" +
            kApproved + L"\"=\"Korvanta Approved\"\r\n\r\n";
    body += ClassBlock(kActiveX, L"Korvanta ActiveX", dll_);
    // The same control gets an entry here and one under the statistics, so the loader should list
    // it twice.
    body += L"[" + kCodeStore + kActiveX + L"]\r\n\r\n";
    body += L"[" + kStats + kActiveX + L"\\iexplore]\r\n\r\n";
    // This entry and the next must be missing from the list, while the one with "Type" 1 must be
    // in it.
    body += L"[" + kStats + kBlocked + L"\\iexplore]\r\n\"Blocked\"=dword:00000001\r\n\r\n";
    body += L"[" + kStats + kType2 + L"\\iexplore]\r\n\"Type\"=dword:00000002\r\n\r\n";
    body += L"[" + kStats + kType1 + L"\\iexplore]\r\n\"Type\"=dword:00000001\r\n\r\n";
    // The band is registered under two categories to show that the loader merges them into one
    // record.
    body += ClassBlock(kBand, L"Korvanta Band", dll_);
    body += L"[" + kHKCR + kBand + kCategoryPart + L"]\r\n\r\n";
    body += L"[" + kHKCR + kBand +
            L"\\Implemented Categories\\{00021494-0000-0000-C000-000000000046}]\r\n\r\n";
    // With a built-in band sure to be registered, the test that none is listed cannot pass merely
    // because there was none to leave out.
    if (added_builtin_) body += L"[" + kHKCR + kBuiltInBand + kCategoryPart + L"]\r\n\r\n";
    body += L"[" + kHKLM + cRegistryCommon::ControlPanelNameSpace() + kModule +
            L"]\r\n\"Module\"=\"" + kHookFile + L"\"\r\n\r\n";
    ASSERT_EQ(explorer_test::ImportReg(dir_, body), 0);
  }

  void TearDown() override {
    for (const std::wstring& key : FixtureKeys()) explorer_test::DeleteKey(key);
    if (added_builtin_) explorer_test::DeleteKey(kHKCR + kBuiltInBand);
    DeleteFixtureValues();
    // The file goes first, because RemoveDirectoryW removes only an empty folder.
    DeleteFileW((dllcache_ + kHookFile).c_str());
    if (made_dllcache_) RemoveDirectoryW(dllcache_.c_str());
  }

  // Looking up a missing name in the map gives an empty string, so without the text file this
  // would compare against empty fields; the OracleIsThere test makes that case visible.
  void ExpectVersionFields(const std::wstring& company, const std::wstring& description,
                           const std::wstring& product) {
    EXPECT_EQ(company, oracle_[L"CompanyName"]);
    EXPECT_EQ(description, oracle_[L"FileDescription"]);
    EXPECT_EQ(product, oracle_[L"ProductName"]);
  }

  cExporer e_;
  testing_support::TempFolder dir_;
  std::wstring dll_, dllcache_;
  bool made_dllcache_ = false, added_builtin_ = false;
  std::map<std::wstring, std::wstring> oracle_ = OracleVersionFields();
};

TEST_F(BrowserExtensions, OracleIsThere) {
  ASSERT_FALSE(oracle_[L"CompanyName"].empty()) << "reg_dll_versions.txt missing";
}

TEST_F(BrowserExtensions, BrowserHelperObjectsAndToolbars) {
  std::vector<cIEBHO> bhos;
  // The loader returns the very list it was given, so calls can be chained.
  EXPECT_EQ(&e_.LoadIEBHOs(bhos), &bhos);
  const cIEBHO* b = Find(bhos, kBho);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->blnValid && b->blnEnabled);
  EXPECT_EQ(b->strName, L"Korvanta BHO");
  EXPECT_EQ(b->strFile, dll_);
  ExpectVersionFields(b->strCompanyName, b->strFileDescription, b->strProductName);
  // A name with a leading "-" stays as it is, invalid and disabled.
  const cIEBHO* dash = Find(bhos, kDashBho);
  ASSERT_NE(dash, nullptr);
  EXPECT_FALSE(dash->blnValid);
  EXPECT_FALSE(dash->blnEnabled);
  EXPECT_EQ(dash->strFile, L"");

  std::vector<cIEToolBar> bars;
  e_.LoadIEToolbars(bars);
  const cIEToolBar* t = Find(bars, kToolbar);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->strName, L"Korvanta 工具栏");  // the value's data, not the class name
  EXPECT_EQ(t->strFile, dll_);
  EXPECT_TRUE(t->blnValid);
  ExpectVersionFields(t->strCompanyName, t->strFileDescription, t->strProductName);
}

TEST_F(BrowserExtensions, BrowserExtensionKinds) {
  std::vector<cIEExtension> list;
  e_.LoadIEExtensions(list);
  const cIEExtension* of_class = Find(list, kExtClass);
  ASSERT_NE(of_class, nullptr);
  EXPECT_TRUE(of_class->blnValid && of_class->blnEnabled);
  EXPECT_EQ(of_class->strExec, dll_);  // the ClsidExtension class's file
  EXPECT_EQ(of_class->strButtonText, L"按钮");
  EXPECT_EQ(of_class->strMenuText, L"菜单");
  EXPECT_EQ(of_class->strStyleCLSID, kBand);
  ExpectVersionFields(of_class->strCompanyName, of_class->strFileDescription,
                      of_class->strProductName);
  const cIEExtension* of_band = Find(list, kExtBand);
  ASSERT_NE(of_band, nullptr);
  EXPECT_EQ(of_band->strExec, dll_);  // the band's file, not "Exec"
  EXPECT_TRUE(of_band->blnValid);
  const cIEExtension* no_kind = Find(list, kExtNoKind);
  ASSERT_NE(no_kind, nullptr);
  EXPECT_FALSE(no_kind->blnValid);
  EXPECT_TRUE(no_kind->blnEnabled);
  EXPECT_EQ(no_kind->strExec, L"c:\\tool.exe");
}

TEST_F(BrowserExtensions, MenusHooksShellExtensionsAndOptionModules) {
  std::vector<cIEPopupMenu> menus;
  e_.LoadIEPopupMenus(menus);
  auto menu = std::find_if(menus.begin(), menus.end(),
                           [](const cIEPopupMenu& m) { return m.strName == kMenu; });
  ASSERT_NE(menu, menus.end());
  // Compares the whole record: the contexts arrive as decimal text and the flags as a number. The
  // extra parentheses keep the macro from splitting its arguments at the commas inside the braces.
  EXPECT_EQ(*menu, (cIEPopupMenu{kMenu, L"17", L"res://kvt.dll/menu.htm", 1}));

  // The hook's value is empty: the class's name; its bare library name is
  // completed with the "dllcache\" folder, where alone it lies.
  std::vector<cShellExecuteHook> hooks;
  e_.LoadShellExecuteHooks(hooks);
  const cShellExecuteHook* h = Find(hooks, kHook);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->strName, L"Korvanta Hook");
  EXPECT_EQ(h->strFile, dllcache_ + kHookFile);
  ExpectVersionFields(h->strCompanyName, h->strFileDescription, h->strProductName);

  std::vector<cShellExtension> approved;
  e_.LoadShellExtensions(approved);
  const cShellExtension* x = Find(approved, kApproved);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->strName, L"Korvanta Approved");
  EXPECT_EQ(x->strFile, L"C:\\x.dll");  // a path with a drive stays

  std::vector<cExplorerOptionModule> modules;
  e_.LoadExplorerOptionModules(modules);
  // Looks for file and company together, since the system may list modules of its own. The planted
  // value was the bare library name, so a match also proves that the folder was added.
  EXPECT_NE(std::find_if(modules.begin(), modules.end(),
                         [&](const cExplorerOptionModule& m) {
                           return m.strFile == dllcache_ + kHookFile &&
                                  m.strCompanyName == oracle_[L"CompanyName"];
                         }),
            modules.end());
}

TEST_F(BrowserExtensions, ActiveXControlsFromBothPlaces) {
  std::vector<cIEActiveX> list;
  e_.LoadIEActiveXs(list);
  // One record comes from the distribution units and one from the statistics.
  EXPECT_EQ(CountOf(list, kActiveX), 2u);
  auto first = std::find_if(list.begin(), list.end(),
                            [](const cIEActiveX& a) { return a.strCLSID == kActiveX; });
  ASSERT_NE(first, list.end());
  // The distribution-unit record comes first and is enabled; the statistics record follows and is
  // not. The checks below depend on that order.
  EXPECT_FALSE(first->blnStats);
  EXPECT_TRUE(first->blnEnabled);
  EXPECT_EQ(first->strName, L"Korvanta ActiveX");
  // Starting at first + 1 is valid only because the assertion above has ruled out the end of the
  // list.
  auto second = std::find_if(first + 1, list.end(),
                             [](const cIEActiveX& a) { return a.strCLSID == kActiveX; });
  ASSERT_NE(second, list.end());
  EXPECT_TRUE(second->blnStats && second->blnValid);
  EXPECT_FALSE(second->blnEnabled);
  EXPECT_EQ(second->strFile, dll_);
  ExpectVersionFields(second->strCompanyName, second->strFileDescription, second->strProductName);
  EXPECT_EQ(Find(list, kBlocked), nullptr);
  EXPECT_EQ(Find(list, kType2), nullptr);
  ASSERT_NE(Find(list, kType1), nullptr);
  EXPECT_TRUE(Find(list, kType1)->blnStats);
}

TEST_F(BrowserExtensions, BandsByCategoryWithoutTheBuiltInOnes) {
  std::vector<cIEExplorerBand> bands;
  e_.LoadIEExplorerBands(bands);
  EXPECT_EQ(CountOf(bands, kBand), 1u);  // both categories: listed once
  const cIEExplorerBand* b = Find(bands, kBand);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->strFile, dll_);
  EXPECT_TRUE(b->blnValid && b->blnEnabled);
  ExpectVersionFields(b->strCompanyName, b->strFileDescription, b->strProductName);
  for (const cIEExplorerBand& band : bands) EXPECT_FALSE(cExporer::IsBuiltInBand(band.strCLSID));
  // kBho is a registered class without a band category, so being a class alone must not be enough.
  EXPECT_EQ(Find(bands, kBho), nullptr);
}

// Each remover takes a backup that brings back exactly what it removed.
TEST_F(BrowserExtensions, RemovalsBackUpWhatRegeditRestores) {
  const std::wstring hooks = kHKLM + Trimmed(cRegistryCommon::ShellExecuteHooks());
  const std::wstring approved = kHKLM + Trimmed(cRegistryCommon::ShellExtensionsApproved());
  const std::wstring toolbar = kHKLM + Trimmed(cExporer::IEToolbar());
  // One row for each remover call. The keys are those the removal should change; for a toolbar,
  // hook or shell extension that means both the class and the shared key that holds its value. The
  // name also labels failures and names the backup file.
  struct Removal {
    const char* name;
    std::function<void(const std::wstring&)> remove;
    std::vector<std::wstring> keys;  // exported before and after
  } removals[] = {
      {"BHO",
       [&](const std::wstring& f) { e_.RemoveIEBHO(kBho, f); },
       {kHKCR + kBho, kHKLM + cExporer::IEBHOs() + kBho}},
      {"dash BHO",
       [&](const std::wstring& f) { e_.RemoveIEBHO(kDashBho, f); },
       {kHKLM + cExporer::IEBHOs() + kDashBho}},
      {"toolbar",
       [&](const std::wstring& f) { e_.RemoveIEToolbar(kToolbar, f); },
       {kHKCR + kToolbar, toolbar}},
      {"extension",
       [&](const std::wstring& f) { e_.RemoveIEExtension(kExtClass, f); },
       {kHKLM + cExporer::IEExtensions() + kExtClass}},
      {"menu",
       [&](const std::wstring& f) { e_.RemoveIEPopupMenu(kMenu, f); },
       {kHKCU + cExporer::MenuExt() + kMenu}},
      {"hook",
       [&](const std::wstring& f) { e_.RemoveShellExecuteHook(kHook, f); },
       {kHKCR + kHook, hooks}},
      {"shell extension",
       [&](const std::wstring& f) { e_.RemoveShellExtension(kApproved, f); },
       {kHKCR + kApproved, approved}},
      {"stats",
       [&](const std::wstring& f) { e_.RemoveIEActiveX(kActiveX, true, f); },
       {kStats + kActiveX}},
      {"band", [&](const std::wstring& f) { e_.RemoveIEExplorerBand(kBand, f); }, {kHKCR + kBand}},
  };
  // Each round exports the keys, removes the entry, checks that the keys changed, restores the
  // backup and exports again. Because a round ends in the starting state, later rows still find
  // their samples.
  for (const Removal& r : removals) {
    SCOPED_TRACE(r.name);
    std::vector<std::wstring> before;
    for (const std::wstring& key : r.keys) {
      before.push_back(ExportKey(dir_, key));
      ASSERT_NE(before.back(), L"<missing>") << key;
    }
    const std::wstring backup = dir_ / (text::FromAnsi(r.name) + L".reg");
    r.remove(backup);
    // Compares with the earlier export instead of "<missing>", because a shared key survives the
    // removal with one value fewer.
    for (size_t i = 0; i < r.keys.size(); ++i)
      EXPECT_NE(ExportKey(dir_, r.keys[i]), before[i]) << r.keys[i];
    const std::string text = [&] {
      std::vector<uint8_t> b = testing_support::ReadAll(backup);
      return std::string(b.begin(), b.end());
    }();
    // A search backwards from position 0 can match only at the start, so this tests how the file
    // begins.
    EXPECT_EQ(text.rfind("REGEDIT4", 0), 0u);
    // Fatal, since the comparison below and the following rows need the restored keys.
    ASSERT_EQ(explorer_test::RestoreWithRegedit(backup), 0);
    for (size_t i = 0; i < r.keys.size(); ++i) EXPECT_EQ(ExportKey(dir_, r.keys[i]), before[i]);
  }
  // The statistics removal left the downloaded-program entry alone.
  EXPECT_NE(ExportKey(dir_, kCodeStore + kActiveX), L"<missing>");
}

TEST_F(BrowserExtensions, WhatEachRemoverTakesAway) {
  const std::wstring backup = dir_ / L"both.reg";
  e_.RemoveIEBHO(kBho, backup);
  e_.RemoveIEActiveX(kActiveX, true, backup);
  EXPECT_EQ(ExportKey(dir_, kHKCR + kBho), L"<missing>");
  EXPECT_EQ(ExportKey(dir_, kHKLM + cExporer::IEBHOs() + kBho), L"<missing>");
  EXPECT_EQ(ExportKey(dir_, kStats + kActiveX), L"<missing>");
  EXPECT_NE(ExportKey(dir_, kCodeStore + kActiveX), L"<missing>");
  // Two removals into one file: one header.
  std::vector<uint8_t> bytes = testing_support::ReadAll(backup);
  std::string text(bytes.begin(), bytes.end());
  // Searching from position 1 passes over the header at the start, so a hit would be a second
  // header.
  EXPECT_EQ(text.find("REGEDIT4", 1), std::string::npos);
  EXPECT_NE(text.find("Browser Helper Objects"), std::string::npos);
  EXPECT_NE(text.find("Ext\\Stats"), std::string::npos);

  // The extension removal keeps the class; the toolbar removal takes both.
  e_.RemoveIEExtension(kExtBand, L"");  // no backup asked for: removed all the same
  EXPECT_EQ(ExportKey(dir_, kHKLM + cExporer::IEExtensions() + kExtBand), L"<missing>");
  EXPECT_NE(ExportKey(dir_, kHKCR + kBand), L"<missing>");
}

TEST_F(BrowserExtensions, NoRemovalWithoutItsBackupAndNoneForTheBlankRecord) {
  // The parent folder does not exist, so the file cannot be created. Unlike an empty path, which
  // asks for no backup, this must stop the removal.
  const std::wstring unwritable = dir_ / L"no such folder\\x.reg";
  e_.RemoveIEBHO(kBho, unwritable);
  e_.RemoveShellExecuteHook(kHook, unwritable);
  e_.RemoveIEPopupMenu(kMenu, unwritable);
  EXPECT_NE(ExportKey(dir_, kHKCR + kBho), L"<missing>");
  EXPECT_NE(ExportKey(dir_, kHKLM + cExporer::IEBHOs() + kBho), L"<missing>");
  EXPECT_NE(ExportKey(dir_, kHKCR + kHook), L"<missing>");
  // The planted data is empty, yet the answer must not be: a non-empty answer from Query shows
  // that the value is still there.
  EXPECT_NE(
      explorer_test::Query(dir_, kHKLM + Trimmed(cRegistryCommon::ShellExecuteHooks()), kHook),
      L"");
  EXPECT_NE(ExportKey(dir_, kHKCU + cExporer::MenuExt() + kMenu), L"<missing>");

  // The blank record's empty identifier removes nothing (and writes no backup).
  const std::wstring backup = dir_ / L"blank.reg";
  e_.RemoveIEBHO(L"", backup);
  e_.RemoveIEToolbar(L"", backup);
  e_.RemoveIEExplorerBand(L"", backup);
  e_.RemoveIEExtension(L"", backup);
  e_.RemoveIEActiveX(L"", true, backup);
  e_.RemoveIEActiveX(L"", false, backup);
  e_.RemoveIEPopupMenu(L"", backup);
  e_.RemoveShellExecuteHook(L"", backup);
  e_.RemoveShellExtension(L"", backup);
  // The call gives this result for a file that does not exist.
  EXPECT_EQ(GetFileAttributesW(backup.c_str()), INVALID_FILE_ATTRIBUTES);
  // An empty identifier appended to the location would name the parent key itself, so a remover
  // without a check for it could delete the whole Extensions key.
  EXPECT_NE(ExportKey(dir_, kHKLM + Trimmed(cExporer::IEExtensions())), L"<missing>");
}

TEST_F(BrowserExtensions, AnEmptyLocationGivesOneBlankRecord) {
  explorer_test::DeleteKey(kHKCU + cExporer::MenuExt() + kMenu);
  HKEY key = nullptr;
  // Stays 0 if the key cannot be opened, so a missing location counts as empty too.
  DWORD menus = 0;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, cExporer::MenuExt().c_str(), 0, KEY_READ, &key) ==
      ERROR_SUCCESS) {
    // Only the number of subkeys is asked for, because each menu entry is a subkey.
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &menus, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr);
    RegCloseKey(key);
  }
  if (menus != 0) GTEST_SKIP() << "the prefix has browser menu entries of its own";
  // Starts with an old record to show that the loader replaces the list's contents and does not
  // append to them.
  std::vector<cIEPopupMenu> list{cIEPopupMenu{L"old", L"1", L"x", 2}};
  e_.LoadIEPopupMenus(list);
  EXPECT_EQ(list, std::vector<cIEPopupMenu>{cIEPopupMenu{}});
}

TEST_F(BrowserExtensions, MakeFullPath) {
  // A bare name is completed with the folder where the file lies, "dllcache\" or the system
  // folder, and stays unchanged if it is in neither. The last input has 13 characters: 8 of path,
  // a null and 4 of "junk"; the result must end before the null.
  struct Case {
    std::wstring in, out;
  } cases[] = {
      {L"", L""},
      {L"C:\\x.dll", L"C:\\x.dll"},
      {kHookFile, dllcache_ + kHookFile},
      {L"kvt_nowhere.dll", L"kvt_nowhere.dll"},
      {L"kernel32.dll", e_.SystemFolder() + L"kernel32.dll"},
      {std::wstring(L"C:\\y.dll\0junk", 13), L"C:\\y.dll"},
  };
  for (const Case& c : cases) EXPECT_EQ(e_.MakeFullPath(c.in), c.out) << c.in;
}

}  // namespace
