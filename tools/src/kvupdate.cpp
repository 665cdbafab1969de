// The update server list from the outside, for the cross-language tests:
//   kvupdate load FOLDER            loads the list of FOLDER's settings file
//   kvupdate remove FOLDER I [I...] loads, removes the servers at the 1-based
//                                   positions (highest first) and saves
// Both print the loaded list, one server per line: title, host, port, path,
// in use, default (tab-separated, UTF-8).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "startup/settings_files.h"
#include "update/update_servers.h"

namespace {

void Print() {
  for (const cUpdateServer& s : basUpdate::UpdateServers())
    std::printf("%s\t%s\t%d\t%s\t%d\t%d\n", text::ToUtf8(s.strTitle).c_str(),
                text::ToUtf8(s.strServer).c_str(), s.lngPort, text::ToUtf8(s.strURL).c_str(),
                s.blnInUse ? 1 : 0, s.blnDefault ? 1 : 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || (std::strcmp(argv[1], "load") != 0 && std::strcmp(argv[1], "remove") != 0)) {
    std::fprintf(stderr, "usage: kvupdate load|remove FOLDER [INDEX...]\n");
    return 2;
  }
  std::wstring base = text::FromUtf8(argv[2]);
  for (auto& c : base)
    if (c == L'/') c = L'\\';
  if (base.back() != L'\\') base += L'\\';
  SetBaseFolder(base);
  basDefender::OpenSettingsFiles();
  basUpdate::LoadUpdateServers();
  if (std::strcmp(argv[1], "remove") == 0) {
    std::vector<int> positions;
    for (int i = 3; i < argc; ++i) positions.push_back(std::atoi(argv[i]));
    std::sort(positions.begin(), positions.end(), std::greater<>());
    for (int p : positions) basUpdate::RemoveUpdateServer(p);
    basUpdate::SaveUpdateServers();
  }
  Print();
  return 0;
}
