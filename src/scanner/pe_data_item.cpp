/*
 * Finds a stored data item and converts between its stored form and text. LoadDataFileOrResource
 * fetches the raw bytes, with files on disk taking precedence over the program's resource.
 * UnpackDataBlobToText deciphers and then inflates, the reverse of PackDataBlobFromText, which
 * compresses and then enciphers. Both use the same key, so a change to the key or the order on one
 * side must be made on the other too.
 */
#include "scanner/pe_data_item.h"

#include "foundation/cipher.h"
#include "foundation/error_log.h"
#include "foundation/inflate64_file.h"
#include "foundation/keys.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "readers/codecs/deflate.h"

namespace basPEDataItem {
namespace {

std::wstring ProgramFolder() {
  std::wstring p = os::ProgramFilePath();
  size_t slash = p.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : p.substr(0, slash + 1);
}

// The inflater's allocation hint for the data items.
constexpr int32_t kSizeHint = 100000;

// A colon anywhere ("C:\a.dat") or a leading backslash counts as complete; "sub\a.dat" is taken
// below the program's folder.
bool IsComplete(std::wstring_view name) {
  return name.find(L':') != std::wstring_view::npos || (!name.empty() && name[0] == L'\\');
}

}  // namespace

std::vector<uint8_t> LoadDataFileOrResource(std::wstring_view resource_name,
                                            std::wstring_view file_name) {
  if (!file_name.empty()) {
    std::wstring folder = ProgramFolder();
    std::wstring first =
        IsComplete(file_name) ? std::wstring(file_name) : folder + std::wstring(file_name);
    const std::wstring tries[] = {first, folder + std::wstring(resource_name) + L".dat",
                                  folder + std::wstring(resource_name) + L".dll",
                                  std::wstring(resource_name)};
    for (const auto& path : tries) {
      if (!os::FileExists(path)) continue;
      if (auto bytes = os::ReadFile(path)) return std::move(*bytes);
      // A file that exists but cannot be read ends the search: the error is logged and neither the
      // later candidates nor the resource are tried.
      errors::SetError(errors::kDeviceIO, path);
      basCoreEngine::WriteErrorLog(L"(DataItem.Load)");
      return {};
    }
  }
  return LoadProgramResource(resource_name);
}

// The bytes come by value because deciphering and inflating both work in place; the caller's copy
// stays as stored.
bool UnpackDataBlobToText(std::vector<uint8_t> bytes, std::wstring& text) {
  text.clear();
  if (bytes.empty()) return false;
  cHelp cipher;
  cipher.DecryptByte(bytes, basKeys::CipherKey(basKeys::KeyId::kBuiltInDataKey));
  try {
    basInflate64File::InflateBytes(bytes, kSizeHint, false);
  } catch (...) {
    basCoreEngine::LogCaught(L"(DataItem.Unpack)");
    return false;
  }
  text =
      text::FromAnsi(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return true;
}

std::vector<uint8_t> PackDataBlobFromText(std::wstring_view text) {
  std::string ansi = text::ToAnsi(text);
  std::vector<uint8_t> out(ansi.begin(), ansi.end());
  basDeflate64File::DeflateBytes(out, 9, false);
  cHelp cipher;
  cipher.EncryptByte(out, basKeys::CipherKey(basKeys::KeyId::kBuiltInDataKey));
  return out;
}

}  // namespace basPEDataItem
