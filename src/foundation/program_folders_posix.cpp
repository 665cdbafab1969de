#include <unistd.h>

#include "foundation/file_funcs.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"

namespace basHelper2 {

// No shell folders here.
std::wstring SpecialFolder(int) { return {}; }

// Only what exists outside Windows: the temporary folder and the names.
void InitSystemPaths() {
  SystemPathGlobals g;
  g.TempFolder = FileFuncs().GetWindowsTempPath();
  g.LogonUserName = os::GetEnv(L"USER");
  char host[256] = {};
  if (gethostname(host, sizeof(host) - 1) == 0) g.LocalComputerName = text::FromUtf8(host);
  SetSystemPaths(g);
}

}  // namespace basHelper2
