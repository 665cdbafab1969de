// Plug-ins created from real COM libraries without registration (under Wine):
// the test plug-ins are built in-tree by tests/detection/plugin.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "detection/create_object.h"
#include "detection/engine_lifecycle.h"
#include "detection/extension_plugin.h"
#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/win_handles.h"
#include "support/test_support.h"

using namespace basCoreEngine;

namespace {

// The build folder comes from the environment. Without KORVANTA_BUILD the path is empty, so a copy
// from it fails and Install reports that.
std::wstring PluginBuild(const std::wstring& name) {
  const char* build = std::getenv("KORVANTA_BUILD");
  if (!build) return {};
  return testing_support::FromHostPath(std::string(build) + "/tests/detection_plugin/") + name;
}

// A base folder inside the test program's folder, where plug-ins may load.
class PluginFolder {
 public:
  PluginFolder() {
    std::wstring program = os::ProgramFilePath();
    std::random_device rd;
    base_ = program.substr(0, program.rfind(L'\\') + 1) + L"plugin-win-test-" +
            std::to_wstring(rd() % 1000000) + L"\\";
    // The base folder must be set before the two folders are made, since their paths follow from
    // it.
    SetBaseFolder(base_);
    os::MakeFolders(DataFolder());
    os::MakeFolders(ConfigFolder());
  }
  ~PluginFolder() {
    // As a fixture member this object goes after TearDown has unloaded the plug-ins; Windows would
    // not delete a library that is still loaded.
    SetBaseFolder(L"");
    std::error_code ec;
    std::filesystem::remove_all(base_, ec);
  }
  // Copies a built plug-in in as the plug-in of a type; answers its path.
  std::wstring Install(const std::wstring& dll, int32_t type) {
    // The target follows the base folder in force at the time of the call, not base_; the
    // temporary-folder test relies on that.
    std::wstring to = GetScanExtensionPath(type);
    // An EXPECT, because the ASSERT forms return without a value and can't stand in a function
    // that answers a path. The FALSE lets the copy overwrite an existing file.
    EXPECT_TRUE(CopyFileW(PluginBuild(dll).c_str(), to.c_str(), FALSE)) << "copy " << type;
    return to;
  }

 private:
  std::wstring base_;
};

// GetModuleHandleW only looks up modules already loaded and does not raise their use count, so
// asking neither loads a plug-in nor keeps it in memory.
bool ModuleLoaded(const std::wstring& path) { return GetModuleHandleW(path.c_str()) != nullptr; }

class ExtensionPluginWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDebugMode(true);
    SetVerifiedPluginHashes({});
  }
  void TearDown() override {
    UnloadScanExtensions();
    SetVerifiedPluginHashes({});
    SetDebugMode(false);
  }
  // Replaces the whole list with the digests of these files. Call it after Install, since the
  // digest is taken from the file on disk.
  void Verify(std::initializer_list<std::wstring> paths) {
    std::vector<std::wstring> md5s;
    for (const auto& p : paths) md5s.push_back(PluginFileMD5(p));
    SetVerifiedPluginHashes(md5s);
  }
  std::string Log() {
    auto r = os::ReadFile(ErrorLogPath());
    return r ? std::string(r->begin(), r->end()) : std::string();
  }
  // Declared before folder_, so COM is started first and ended last; the plug-in objects are
  // released in TearDown while COM is still running.
  win::ComInit com_;
  PluginFolder folder_;
};

TEST_F(ExtensionPluginWinTest, TypeLibraryListsTheCoclass) {
  std::vector<basCreateObject::CoClassEntry> classes;
  ASSERT_TRUE(basCreateObject::GetTypeLibCoClasses(PluginBuild(L"test_plugin.dll"), classes));
  ASSERT_EQ(classes.size(), 1u);
  EXPECT_EQ(classes[0].Name, L"cScanner");
  // The first three fields of a GUID lie in memory with the low byte first: 6B0D6A52 becomes 52 6A
  // 0D 6B, 3F0E becomes 0E 3F, 4C47 becomes 47 4C. The last eight bytes keep the order of the text
  // form used in the registry check below.
  const uint8_t clsid[16] = {0x52, 0x6a, 0x0d, 0x6b, 0x0e, 0x3f, 0x47, 0x4c,
                             0x9d, 0x7b, 0x2f, 0x6f, 0x5a, 0x0d, 0x1e, 0x03};
  EXPECT_TRUE(std::equal(std::begin(clsid), std::end(clsid), classes[0].ClassId.begin()));
  EXPECT_FALSE(
      basCreateObject::GetTypeLibCoClasses(PluginBuild(L"test_plugin_notlb.dll"), classes));
  // No registration was made on the way.
  win::RegKey key;
  EXPECT_NE(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID\\{6B0D6A52-3F0E-4C47-9D7B-2F6F5A0D1E03}", 0,
                          KEY_READ, key.put()),
            ERROR_SUCCESS);
}

TEST_F(ExtensionPluginWinTest, VerifiedPluginScansAndUnloads) {
  const std::wstring path = folder_.Install(L"test_plugin.dll", 45);
  Verify({path});
  AddScanExtension(45);
  ASSERT_TRUE(HasScanExtension(45));
  cExtension* e = GetScanExtension(45);
  ASSERT_TRUE(e->Extension);
  EXPECT_NE(e->Handle, 0u);
  EXPECT_TRUE(ModuleLoaded(path));

  // The fields travel both ways: the plug-in gets these values, and what it changes is read back
  // from the same object. "MD5" goes in as strSig and returns as "MD5+R", while strFile is
  // expected to come back untouched.
  ExtensionScanArgs a;
  a.strFile = L"E:\\infected\\autorun.inf";
  a.lngFileSize = 1000;
  a.udeFileType = 45;
  a.strFullPathInfo = L"E:\\infected\\autorun.inf";
  a.blnSkipped = false;
  a.blnResponse = true;
  a.strSig = L"MD5";
  bool found = false;
  ASSERT_TRUE(CallScanExtension(*e, a, found))
      << testing::PrintToString(errors::Current().description);
  EXPECT_TRUE(found);
  EXPECT_EQ(a.strThreat, L"TestPlugin.Found");
  EXPECT_EQ(a.strFullPathInfo, L"E:\\infected\\autorun.inf>plugin");
  EXPECT_EQ(a.lngIndex, 1045);
  EXPECT_EQ(a.lngStreamIndex, 7);
  EXPECT_EQ(a.lngStreamType, 2);
  EXPECT_EQ(a.lngRisks, 90);
  EXPECT_TRUE(a.blnSkipped);
  EXPECT_EQ(a.strSig, L"MD5+R");
  EXPECT_EQ(a.strFile, L"E:\\infected\\autorun.inf");

  // found is still true from the first scan, so the false after this one shows that each call sets
  // it anew.
  ExtensionScanArgs clean;
  clean.strFile = L"E:\\autorun.inf";
  clean.blnResponse = false;
  ASSERT_TRUE(CallScanExtension(*e, clean, found));
  EXPECT_FALSE(found);
  EXPECT_EQ(clean.strThreat, L"");
  EXPECT_EQ(clean.strSig, L"+N");

  // The engine's shut-down unloads it: no module stays loaded.
  ShutdownEngine();
  EXPECT_FALSE(HasScanExtension(45));
  EXPECT_FALSE(ModuleLoaded(path));
}

TEST_F(ExtensionPluginWinTest, ClassNameInOtherLetterCaseIsAccepted) {
  const std::wstring path = folder_.Install(L"test_plugin_upper.dll", 46);
  Verify({path});
  AddScanExtension(46);
  ASSERT_TRUE(HasScanExtension(46));
  // The entry alone proves little, since a plug-in whose object can't be created keeps one too;
  // the object shows that the class name was matched.
  EXPECT_TRUE(GetScanExtension(46)->Extension);
}

TEST_F(ExtensionPluginWinTest, UnverifiedPluginIsRefusedAndNeverLoaded) {
  const std::wstring good = folder_.Install(L"test_plugin.dll", 45);
  const std::wstring other = folder_.Install(L"test_plugin_upper.dll", 26);
  // Only the other file's digest is listed, so the list is not empty and the refusal comes from
  // the mismatch itself.
  Verify({good});
  AddScanExtension(26);
  EXPECT_FALSE(HasScanExtension(26));
  EXPECT_FALSE(ModuleLoaded(other));
  EXPECT_NE(Log().find("(Scan.Extension.Add)Type=26"), std::string::npos);
}

TEST_F(ExtensionPluginWinTest, PluginInTheTemporaryFolderIsRefused) {
  testing_support::TempFolder temp;
  // Moves the base away from the program's folder before Install works out its target. The file is
  // verified below, so its location alone must lead to the refusal.
  SetBaseFolder(temp.path());
  os::MakeFolders(DataFolder());
  os::MakeFolders(ConfigFolder());
  const std::wstring path = folder_.Install(L"test_plugin.dll", 45);
  Verify({path});
  AddScanExtension(45);
  EXPECT_FALSE(HasScanExtension(45));
  EXPECT_FALSE(ModuleLoaded(path));
}

TEST_F(ExtensionPluginWinTest, BrokenPluginsKeepAnEmptyEntryAndNoModule) {
  struct Case {
    const wchar_t* dll;
    int32_t type;
  };
  const Case cases[] = {
      {L"test_plugin_notlb.dll", 30},   // no type library
      {L"test_plugin_refuse.dll", 31},  // the factory refuses the class
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.dll)));
    const std::wstring path = folder_.Install(c.dll, c.type);
    Verify({path});
    AddScanExtension(c.type);
    // The entry without an object marks the type as tried, but the library must not stay loaded
    // behind it.
    ASSERT_TRUE(HasScanExtension(c.type));
    EXPECT_FALSE(GetScanExtension(c.type)->Extension);
    EXPECT_EQ(GetScanExtension(c.type)->Handle, 0u);
    EXPECT_FALSE(ModuleLoaded(path));
    ExtensionScanArgs a;
    bool found = true;
    EXPECT_FALSE(CallScanExtension(*GetScanExtension(c.type), a, found));
  }
}

TEST_F(ExtensionPluginWinTest, ObjectWithoutAutomationIsLoggedAndLeavesNothing) {
  const std::wstring path = folder_.Install(L"test_plugin_nodispatch.dll", 32);
  Verify({path});
  AddScanExtension(32);
  // Unlike the broken plug-ins above, an object that was created but lacks automation leaves no
  // entry at all, only a log line.
  EXPECT_FALSE(HasScanExtension(32));
  EXPECT_EQ(GetScanExtension(32), nullptr);
  EXPECT_FALSE(ModuleLoaded(path));
  EXPECT_NE(Log().find("(Scan.Extension.Add)Type=32,File="), std::string::npos);
}

TEST_F(ExtensionPluginWinTest, ModuleLoadedElsewhereIsNotFreedByAFailedCreate) {
  // Someone else holds the library; a failed create must not take it away.
  const std::wstring dll = PluginBuild(L"test_plugin_refuse.dll");
  // This handle holds one use of the library. A failed create that freed more than it had loaded
  // itself would bring the count to zero and unload it.
  win::Module held(LoadLibraryW(dll.c_str()));
  ASSERT_TRUE(held);
  // A start value other than zero, so that the zero below proves the failed call cleared it.
  basCreateObject::ModuleHandle module = 1;
  EXPECT_FALSE(basCreateObject::CreateObjectFromFile(dll, L"cScanner", module));
  EXPECT_EQ(module, 0u);
  EXPECT_TRUE(ModuleLoaded(dll));
}

}  // namespace
