// The program-wide table of TCP port numbers and their names, read once per
// run from the port descriptions that ship with the program: the file
// "QuorlinPorts.dat" beside it or, failing that, its built-in data item.
//
// The text is split at CR LF. "[Name]" opens a section (the name is the text
// between the line's first and last characters); inside the section
// "TCPorts", a line longer than 4 characters is key=port|name: the key is
// dropped, the port is the number the text starts with (0 when none). Each
// section TCPorts writes the table again from its first entry. The splits
// leave their parts as they were when the separator is missing, so a line
// without "=" repeats the previous entry and one without "|" takes its number
// from the key and its name from everything after "=".
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace basPorts {

struct PortNameEntry {
  int32_t Port = 0;
  std::wstring Name;
};

// Loads the table unless a load already ran to its end. A failure (nothing to
// read, a damaged item, a port number out of range) is logged with
// "(Ports.Load)" and leaves the table unloaded; entries stored before it stay.
void LoadPorts();
bool PortsLoaded();
const std::vector<PortNameEntry>& PortTable();

// The steps of LoadPorts on a given table: the stored item under those names
// (see basHelper::LoadDataFileOrResource), unpacked and read by the lines
// rule. False, logged, on failure.
bool LoadPortsFrom(std::wstring_view resource_name, std::wstring_view file_name,
                   std::vector<PortNameEntry>& table);
// The lines rule over unpacked text. Raises errors::KorvantaError (overflow)
// for a port number outside 32 bits; entries stored before it stay.
void ReadPortLines(std::wstring_view text, std::vector<PortNameEntry>& table);

}  // namespace basPorts
