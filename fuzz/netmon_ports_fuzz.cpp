// The port-description lines over arbitrary text (code page 936 bytes, as the
// unpacked data reads), and the same bytes as a stored data item.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/data_loader.h"
#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "netmon/ports.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool once = [] {
    // A configuration folder that does not exist: log entries go nowhere.
    SetBaseFolder(os::TempFolder() + L"korvanta-fuzz-no-such-folder\\");
    return true;
  }();
  (void)once;
  const std::wstring text =
      text::FromAnsi(std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<basPorts::PortNameEntry> table;
  try {
    basPorts::ReadPortLines(text, table);
  } catch (const errors::KorvantaError&) {
    // a port number beyond 32 bits stops the read
  }
  if (table.size() > text.size()) __builtin_trap();

  basHelper::Bytes stored(data, data + size);
  std::wstring unpacked;
  if (basHelper2::UnpackDataBlobToText(stored, unpacked)) {
    table.clear();
    try {
      basPorts::ReadPortLines(unpacked, table);
    } catch (const errors::KorvantaError&) {
    }
  }
  return 0;
}
