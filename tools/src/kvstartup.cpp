// The start-up settings steps from the outside, for the cross-language tests:
//   kvstartup start FOLDER [ARGUMENTS...]
// makes FOLDER the base folder, parses the arguments as the command line,
// creates the data and configuration folders (moving older files into them)
// and runs the general-settings read of a program start. Prints the path of
// the settings file.
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "startup/command_line.h"
#include "startup/data_folders.h"
#include "startup/general_settings.h"
#include "startup/settings_files.h"

int main(int argc, char** argv) {
  if (argc < 3 || std::strcmp(argv[1], "start") != 0) {
    std::fprintf(stderr, "usage: kvstartup start FOLDER [ARGUMENTS...]\n");
    return 2;
  }
  std::wstring base = text::FromUtf8(argv[2]);
  for (auto& c : base)
    if (c == L'/') c = L'\\';
  std::wstring arguments;
  for (int i = 3; i < argc; ++i) {
    if (!arguments.empty()) arguments += L' ';
    arguments += text::FromUtf8(argv[i]);
  }
  basDefender::ParseCommandLine(arguments);
  SetBaseFolder(base);
  basDefender::InitDataFolders();
  basDefender::OpenSettingsFiles();
  basDefender::GeneralSettingsServices services;
  services.VersionText = L"1.0.0";
  basDefender::ReadGeneralSettings(services);
  std::printf("%s\n", text::ToUtf8(basDefender::GetSettingsFilePath()).c_str());
  return 0;
}
