// The data and configuration folders below the base folder, the move of data
// files that older versions kept beside the program, and the system-area
// folder table of the system scan. The base folder itself is chosen by
// basHelper2::InitBaseFolder (foundation/program_folders.h).
#pragma once
#include <array>
#include <string>

namespace basDefender {

// Creates DataFolder and ConfigFolder with their parents, moves the database
// files into the data folder and the older user files from the base folder
// into the configuration folder. Failures are logged; start-up goes on.
void InitDataFolders();

// The user files older versions kept in the base folder, in the order they move.
std::array<std::wstring, 12> LegacyConfigFiles();

struct SystemFolderEntry {
  std::wstring Folder;
  std::wstring Reserved1;  // kept empty
  std::wstring Reserved2;  // kept empty
};

// The eight folders the system scan searches as its system area, built at
// the first call (BuildSystemFolderTable builds them again).
using SystemFolderTable = std::array<SystemFolderEntry, 8>;
const SystemFolderTable& SystemFolders();
void BuildSystemFolderTable();

}  // namespace basDefender
