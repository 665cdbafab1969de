// Escaped-byte signatures, hexadecimal decoding, the leading-number parse and
// the command-line helpers over arbitrary text. Bytes above 0x7F become a few
// characters, some of which take two ANSI bytes (the failure path).
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/cipher.h"
#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_helpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool once = [] {
    // A configuration folder that does not exist: forced log entries go nowhere.
    SetBaseFolder(os::TempFolder() + L"korvanta-fuzz-no-such-folder\\");
    return true;
  }();
  (void)once;
  static const wchar_t kHigh[] = {L'中', L'é', L'·', L'\0', L'/', L'"', L'\\', L'x'};
  std::wstring text;
  for (size_t i = 0; i < size; ++i)
    text += data[i] < 0x80 ? static_cast<wchar_t>(data[i]) : kHigh[data[i] % 8];

  auto bytes = basHelper2::ParseEscapedBytes(text);
  if (bytes.size() > text.size()) __builtin_trap();
  if (text.find(L'\\') == std::wstring::npos && !bytes.empty()) {
    bool ascii = true;
    for (wchar_t c : text) ascii = ascii && c < 0x80;
    if (ascii && bytes.size() != text.size()) __builtin_trap();
  }

  try {
    auto decoded = cHelp::DeHexEx(text);
    if (decoded.size() != text.size() / 2) __builtin_trap();
    std::wstring again = cHelp::EnHexEx(decoded);
    bool canonical = true;
    for (wchar_t c : text)
      canonical = canonical && ((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F'));
    if (canonical && again != text) __builtin_trap();
    (void)cHelp::DeHexText(text);
  } catch (const errors::KorvantaError&) {
    if (!text.empty() && text.size() % 2 == 0) __builtin_trap();
  }

  (void)basHelper2::ValInt32(text);
  std::wstring value = L"keep";
  basHelper2::GetCommandLineValue(text, L"/Scan=", value);
  if (value.find(L'/') != std::wstring::npos && value != L"keep") __builtin_trap();
  (void)basHelper2::CommandLineToFilePath(text, false);
  (void)basHelper2::NormalizeSlashes(text);
  (void)basHelper2::StripPathPrefix(text);
  return 0;
}
