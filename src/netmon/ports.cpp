/*
 * Loads the port name table once and keeps it in a single module state. LoadPorts passes that
 * state's table to LoadPortsFrom, which fetches the stored bytes, unpacks them to text and lets
 * ReadPortLines fill the entries. Errors raised on the way are caught and logged in LoadPortsFrom
 * and come back as false.
 */
#include "netmon/ports.h"

#include "foundation/data_loader.h"
#include "foundation/error_log.h"
#include "foundation/text_helpers.h"

namespace basPorts {
namespace {

constexpr wchar_t kPortsResource[] = L"ABFBC045B6A27A71F38AC8DED7E19199";
constexpr wchar_t kPortsFile[] = L"QuorlinPorts.dat";
constexpr wchar_t kLoadTag[] = L"(Ports.Load)";

struct Module {
  std::vector<PortNameEntry> table;
  bool loaded = false;
};

Module& State() {
  static Module m;
  return m;
}

}  // namespace

void ReadPortLines(std::wstring_view text, std::vector<PortNameEntry>& table) {
  std::wstring section;
  size_t index = 0;
  // The two split outputs live across lines: a line without "=" keeps both,
  // one without "|" keeps the key as the port text.
  std::wstring port, name;
  size_t from = 0;
  while (from <= text.size()) {
    size_t end = text.find(L"\r\n", from);
    if (end == std::wstring_view::npos) end = text.size();
    const std::wstring_view line = text.substr(from, end - from);
    // Steps over the CR LF; after the last line this lands beyond text.size() and ends the loop.
    from = end + 2;
    if (line.empty()) continue;
    if (line.front() == L'[') {
      section = line.size() >= 2 ? std::wstring(line.substr(1, line.size() - 2)) : std::wstring();
      index = 0;
      continue;
    }
    if (section != L"TCPorts" || line.size() <= 4) continue;
    // Grows the table by one entry, or cuts it: the first line of a repeated section has index 0
    // and leaves a single entry.
    table.resize(index + 1);
    basHelper2::SplitAt(line, port, name, L"=");
    // The second split writes to name, so it reads from a copy. "1=80|http" first gives "1" and
    // "80|http", then "80" and "http".
    const std::wstring right = name;
    basHelper2::SplitAt(right, port, name, L"|");
    auto number = basHelper2::ToInt32(basHelper2::Val(port));
    if (!number) errors::Raise(errors::kOverflow, L"port number out of range: " + port);
    table[index].Port = *number;
    table[index].Name = name;
    ++index;
  }
}

bool LoadPortsFrom(std::wstring_view resource_name, std::wstring_view file_name,
                   std::vector<PortNameEntry>& table) {
  try {
    basHelper::Bytes bytes = basHelper::LoadDataFileOrResource(resource_name, file_name);
    std::wstring text;
    if (!basHelper2::UnpackDataBlobToText(bytes, text)) {
      basCoreEngine::WriteErrorLog(kLoadTag);
      return false;
    }
    ReadPortLines(text, table);
    return true;
  } catch (...) {
    basCoreEngine::LogCaught(kLoadTag);
    return false;
  }
}

void LoadPorts() {
  Module& m = State();
  if (m.loaded) return;
  // A failed load leaves the flag false, so the next call tries again.
  m.loaded = LoadPortsFrom(kPortsResource, kPortsFile, m.table);
}

bool PortsLoaded() { return State().loaded; }

const std::vector<PortNameEntry>& PortTable() { return State().table; }

}  // namespace basPorts
