// The real Korvanta.exe with protection as its first start leaves it (on,
// threats quarantined), the threat-report page never opened: the EICAR test
// file saved on the Desktop and one saved in the temporary folder, folders
// that were there long before the program started, are quarantined.
#include <gtest/gtest.h>
#include <windows.h>

#include <shlobj.h>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "actions/quarantines.h"
#include "actions/user_store.h"
#include "foundation/os.h"
#include "foundation/record_codec.h"
#include "foundation/text_codec.h"
#include "main_program_support.h"
#include "support/test_support.h"

namespace {

using main_program::ProgramCopy;
using main_program::RunningProgram;
using main_program::WaitUntil;

const char kEicar[] = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";

std::wstring DesktopFolder() {
  wchar_t path[MAX_PATH] = L"";
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, path))) return L"";
  return std::wstring(path) + L"\\";
}

std::wstring TempFolder() {
  wchar_t path[MAX_PATH + 1] = L"", longer[MAX_PATH + 1] = L"";
  GetTempPathW(MAX_PATH + 1, path);
  return GetLongPathNameW(path, longer, MAX_PATH + 1) ? longer : path;
}

// The source paths of the copy's quarantine list, in lower case.
std::vector<std::wstring> QuarantinedSources(const ProgramCopy& program) {
  std::vector<uint8_t> list;
  try {
    list = testing_support::ReadAll(program.folder / L"KorvantaConfig\\KorvantaQuarantinesEx.dat");
  } catch (const std::exception&) {
    return {};  // not written yet, or being written
  }
  basUserStore::StoreFileRecord<QuarantineRecord> store;
  if (!basUserStore::DecodeStore(ByteView(list.data(), list.size()), store)) return {};
  std::vector<std::wstring> sources;
  for (const QuarantineRecord& r : store.Items) sources.push_back(text::Lower(r.SourcePath));
  return sources;
}

bool Listed(const std::vector<std::wstring>& sources, const std::wstring& path) {
  return std::find(sources.begin(), sources.end(), text::Lower(path)) != sources.end();
}

TEST(ProtectionProgram, EicarSavedOnTheDesktopAndInTheTemporaryFolderIsQuarantined) {
  KORVANTA_PROGRAM_TEST();
  ProgramCopy program;
  RunningProgram run(program, L"");
  ASSERT_TRUE(run.started);
  const DWORD pid = run.pi.dwProcessId;
  ASSERT_NE(main_program::WaitForWindow(L"KorvantaMain", pid, 180), nullptr)
      << "the main window did not show";
  main_program::CloseFirstUseWizard(pid);
  const std::wstring tag = L"kvprotection" + std::to_wstring(pid) + L"-";
  std::vector<std::wstring> written;
  for (const std::wstring& folder : {DesktopFolder(), TempFolder()}) {
    SCOPED_TRACE(text::ToUtf8(folder));
    ASSERT_FALSE(folder.empty());
    // Protection starts after the window shows and its watch a moment later:
    // test files are saved one after the other until one is taken away.
    std::wstring taken;
    for (int n = 0; n < 18 && taken.empty(); ++n) {
      const std::wstring path = folder + tag + std::to_wstring(n) + L".com";
      testing_support::WriteAll(path, std::string(kEicar));
      written.push_back(path);
      WaitUntil([&] {
        for (const std::wstring& w : written)
          if (w.rfind(folder, 0) == 0 && !os::FileExists(w)) taken = w;
        return !taken.empty();
      }, 10);
    }
    ASSERT_FALSE(taken.empty()) << "no test file was taken away";
    EXPECT_TRUE(WaitUntil([&] { return Listed(QuarantinedSources(program), taken); }, 30))
        << "not in the quarantine list: " << text::ToUtf8(taken) << "; listed: " << [&] {
             std::string listed;
             for (const std::wstring& s : QuarantinedSources(program)) listed += text::ToUtf8(s) + " ";
             return listed;
           }();
  }
  for (const std::wstring& w : written) DeleteFileW(w.c_str());
}

}  // namespace
