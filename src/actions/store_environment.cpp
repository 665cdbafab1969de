/*
 * Answers the stores' questions about settings, system folders and names, either from what the
 * program has installed or from defaults. The settings are a borrowed pointer and the folders a
 * replaceable function; both are looked up at each call, so a replacement takes effect at once.
 * Without a folder source, the environment variables and the program's own path supply the values.
 */
#include "actions/store_environment.h"

#include "foundation/os.h"
#include "foundation/program_folders.h"

namespace basStoreEnvironment {
namespace {

class DefaultSettings : public IUserStoreSettings {
 public:
  int32_t SystemLogMax() const override { return 500; }
  std::wstring TempPath() const override { return os::TempFolder() + L"~KTU\\"; }
};

// Not owned: the object must live until it is replaced or reset with nullptr.
const IUserStoreSettings* g_settings = nullptr;
std::function<SystemFolders()> g_folders;

// An empty path stays empty, so a variable that is not set does not turn into the root "\".
std::wstring WithBackslash(std::wstring p) {
  if (!p.empty() && p.back() != L'\\') p += L'\\';
  return p;
}

// Trailing backslashes go first, or the cut would fall behind the folder itself. "C:\Users\me\"
// gives "C:\Users\", while "C:\" becomes "C:", has no separator left and gives an empty text.
std::wstring ParentWithBackslash(const std::wstring& folder) {
  std::wstring p = folder;
  while (!p.empty() && p.back() == L'\\') p.pop_back();
  size_t cut = p.find_last_of(L"\\/");
  return cut == std::wstring::npos ? std::wstring() : p.substr(0, cut + 1);
}

SystemFolders FromEnvironment() {
  SystemFolders f;
  std::wstring root = os::GetEnv(L"SystemRoot");
  if (root.empty()) root = os::GetEnv(L"windir");
  f.Windows = WithBackslash(root);
  // Without a Windows folder this stays empty rather than becoming the relative path "system32\".
  f.System = f.Windows.empty() ? std::wstring() : f.Windows + L"system32\\";
  std::wstring profile = os::GetEnv(L"USERPROFILE");
  if (profile.empty()) profile = os::GetEnv(L"HOME");
  f.Profile = WithBackslash(profile);
  f.Profiles = ParentWithBackslash(f.Profile);
  std::wstring exe = os::ProgramFilePath();
  size_t cut = exe.find_last_of(L"\\/");
  f.Program = cut == std::wstring::npos ? std::wstring() : exe.substr(0, cut);
  f.UserName = os::GetEnv(L"USERNAME");
  if (f.UserName.empty()) f.UserName = os::GetEnv(L"USER");
  f.ComputerName = os::GetEnv(L"COMPUTERNAME");
  if (f.ComputerName.empty()) f.ComputerName = os::GetEnv(L"HOSTNAME");
  return f;
}

}  // namespace

std::wstring IUserStoreSettings::QuarantinePath() const {
  return BaseFolder() + L"Quarantine\\";
}

void SetUserStoreSettings(const IUserStoreSettings* settings) { g_settings = settings; }

const IUserStoreSettings& UserStoreSettings() {
  static const DefaultSettings defaults;
  return g_settings ? *g_settings : defaults;
}

void SetSystemFoldersSource(std::function<SystemFolders()> source) {
  g_folders = std::move(source);
}

SystemFolders CurrentSystemFolders() { return g_folders ? g_folders() : FromEnvironment(); }

}  // namespace basStoreEnvironment
