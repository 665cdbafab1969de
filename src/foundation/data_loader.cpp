#include "foundation/data_loader.h"

#include "foundation/cipher.h"
#include "foundation/error_log.h"
#include "foundation/inflate64_file.h"
#include "foundation/keys.h"
#include "foundation/os.h"
#include "foundation/program_file.h"
#include "foundation/text_codec.h"

namespace {

// Items are small lists; the inflater allocates this much at once.
constexpr int32_t kItemSizeHint = 100000;

// The whole file; nothing for a missing, empty or unreadable one.
bool ReadWholeFile(const std::wstring& path, basHelper::Bytes& bytes) {
  auto r = os::ReadFile(path);
  if (!r || r->empty()) return false;
  bytes = std::move(*r);
  return true;
}

}  // namespace

namespace basHelper {

Bytes LoadDataFileOrResource(std::wstring_view resource_name, std::wstring_view file_name) {
  try {
    if (!file_name.empty()) {
      const std::wstring folder = os::ProgramFolder() + L"\\";
      std::wstring candidate = file_name.find(L':') == std::wstring_view::npos
                                   ? folder + std::wstring(file_name)
                                   : std::wstring(file_name);
      const std::wstring bare = folder + std::wstring(resource_name);
      for (const std::wstring& next : {bare + L".dat", bare + L".dll", bare}) {
        if (os::FileExists(candidate)) break;
        candidate = next;
      }
      // A loose file that cannot be read is passed over for the resource.
      Bytes bytes;
      if (ReadWholeFile(candidate, bytes)) return bytes;
    }
    Bytes bytes = ReadProgramResource(resource_name, L"CUSTOM");
    if (bytes.empty()) {
      errors::SetError(errors::kFileNotFound,
                       L"no built-in data item " + std::wstring(resource_name));
    }
    return bytes;
  } catch (...) {
    errors::SetErrorFromCurrentException();
    return {};
  }
}

}  // namespace basHelper

namespace basHelper2 {

bool UnpackDataBlob(basHelper::Bytes& bytes) {
  try {
    if (bytes.empty()) {
      errors::SetError(errors::kBadFormat, L"empty data item");
      return false;
    }
    Help().DecryptByte(bytes, basKeys::CipherKey(basKeys::KeyId::kBuiltInDataKey));
    // A stored block with a wrong length check or a reserved block type means
    // the item is damaged: its bytes are not handed on as the list.
    uint8_t result = basInflate64File::InflateBytes(bytes, kItemSizeHint, false);
    if (result != basInflate64File::kResultOk) {
      errors::SetError(errors::kBadFormat,
                       L"damaged data item (inflate result " + std::to_wstring(result) + L")");
      return false;
    }
    return true;
  } catch (...) {
    errors::SetErrorFromCurrentException();
    return false;
  }
}

bool UnpackDataBlobToText(basHelper::Bytes& bytes, std::wstring& text) {
  text.clear();
  if (!UnpackDataBlob(bytes)) return false;
  try {
    text =
        text::FromAnsi(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return true;
  } catch (...) {
    errors::SetErrorFromCurrentException();
    return false;
  }
}

}  // namespace basHelper2
