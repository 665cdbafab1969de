#include "scanner/pe_data_item.h"

#include "foundation/byte_view.h"
#include "foundation/cipher.h"
#include "foundation/error_log.h"
#include "foundation/keys.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"

namespace basPEDataItem {
namespace {

std::wstring ProgramFolder() {
  std::wstring p = os::ProgramFilePath();
  size_t slash = p.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : p.substr(0, slash + 1);
}

bool IsComplete(std::wstring_view name) {
  return name.find(L':') != std::wstring_view::npos || (!name.empty() && name[0] == L'\\');
}

// Stored blocks only (see the header); nothing when the stream holds another kind.
bool InflateStored(ByteView in, std::vector<uint8_t>& out) {
  out.clear();
  uint64_t pos = 0;
  for (;;) {
    auto head = in.U8(pos);
    if (!head) return false;
    bool final_block = (*head & 1) != 0;
    if (((*head >> 1) & 3) != 0) return false;
    auto len = in.U16(pos + 1), nlen = in.U16(pos + 3);
    if (!len || !nlen || static_cast<uint16_t>(~*nlen) != *len) return false;
    auto p = in.Need(pos + 5, *len);
    if (!p) return false;
    out.insert(out.end(), p, p + *len);
    pos += 5 + *len;
    if (final_block) return true;
  }
}

}  // namespace

std::vector<uint8_t> LoadDataFileOrResource(std::wstring_view resource_name,
                                            std::wstring_view file_name) {
  if (!file_name.empty()) {
    std::wstring folder = ProgramFolder();
    std::wstring first = IsComplete(file_name) ? std::wstring(file_name) : folder + std::wstring(file_name);
    const std::wstring tries[] = {first, folder + std::wstring(resource_name) + L".dat",
                                  folder + std::wstring(resource_name) + L".dll",
                                  std::wstring(resource_name)};
    for (const auto& path : tries) {
      if (!os::FileExists(path)) continue;
      if (auto bytes = os::ReadFile(path)) return std::move(*bytes);
      errors::SetError(errors::kDeviceIO, path);
      basCoreEngine::WriteErrorLog(L"(DataItem.Load)");
      return {};
    }
  }
  return LoadProgramResource(resource_name);
}

bool UnpackDataBlobToText(std::vector<uint8_t> bytes, std::wstring& text) {
  text.clear();
  if (bytes.empty()) return false;
  cHelp cipher;
  cipher.DecryptByte(bytes, basKeys::CipherKey(basKeys::KeyId::kBuiltInDataKey));
  std::vector<uint8_t> plain;
  if (!InflateStored(ByteView(bytes), plain)) {
    errors::SetError(errors::kBadFormat, L"data item");
    basCoreEngine::WriteErrorLog(L"(DataItem.Unpack)");
    return false;
  }
  text = text::FromAnsi(std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()));
  return true;
}

std::vector<uint8_t> PackDataBlobFromText(std::wstring_view text) {
  std::string ansi = text::ToAnsi(text);
  std::vector<uint8_t> out;
  size_t pos = 0;
  do {
    size_t n = std::min<size_t>(ansi.size() - pos, 65535);
    bool last = pos + n == ansi.size();
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<uint8_t>(n));
    out.push_back(static_cast<uint8_t>(n >> 8));
    out.push_back(static_cast<uint8_t>(~n));
    out.push_back(static_cast<uint8_t>(~n >> 8));
    out.insert(out.end(), ansi.begin() + static_cast<std::ptrdiff_t>(pos),
               ansi.begin() + static_cast<std::ptrdiff_t>(pos + n));
    pos += n;
  } while (pos < ansi.size());
  cHelp cipher;
  cipher.EncryptByte(out, basKeys::CipherKey(basKeys::KeyId::kBuiltInDataKey));
  return out;
}

}  // namespace basPEDataItem
