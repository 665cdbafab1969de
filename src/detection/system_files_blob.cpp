/*
 * Turns built-in data items into text and back, and fetches them from the program's resources or
 * from a replacement source. Packing deflates and then enciphers, so unpacking must decipher first
 * and inflate second, with the same key role on both sides.
 */
#include "detection/system_files_blob.h"

#include "detection/threat_db_support.h"
#include "foundation/error_log.h"
#include "foundation/inflate64_file.h"
#include "foundation/text_codec.h"
#include "readers/codecs/deflate.h"

namespace basDetectionDataItem {

std::vector<uint8_t> LoadPlatformResource(std::wstring_view name);  // _win / _posix

namespace {
std::function<std::vector<uint8_t>(std::wstring_view)>& Source() {
  static std::function<std::vector<uint8_t>(std::wstring_view)> source;
  return source;
}
}  // namespace

void SetResourceSource(std::function<std::vector<uint8_t>(std::wstring_view)> source) {
  Source() = std::move(source);
}

std::vector<uint8_t> LoadProgramResource(std::wstring_view name) {
  // A source that is set replaces the platform wholly: its empty answer is passed on, with no
  // second try there.
  if (Source()) return Source()(name);
  return LoadPlatformResource(name);
}

std::wstring UnpackDataBlobToText(std::vector<uint8_t> bytes) {
  // A resource that was not found arrives here as empty bytes and becomes an error.
  if (bytes.empty()) errors::Raise(errors::kFileNotFound, L"No data item");
  threat_db::CipherBytes(bytes, threat_db::KeyRole::kBuiltInData);
  basInflate64File::InflateBytes(bytes, 100000, false);  // raises for a damaged stream
  return text::FromAnsi(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<uint8_t> PackDataBlobFromText(std::wstring_view text_) {
  std::string ansi = text::ToAnsi(text_);
  std::vector<uint8_t> bytes(ansi.begin(), ansi.end());
  basDeflate64File::DeflateBytes(bytes, 9, false);
  threat_db::CipherBytes(bytes, threat_db::KeyRole::kBuiltInData);
  return bytes;
}

}  // namespace basDetectionDataItem
