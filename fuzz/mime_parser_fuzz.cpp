// The mail parser and its codecs on hostile mail files.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "readers/mail/mime.h"

// Takes each input down two routes: through a temporary file, since the parser is given a path,
// and straight into the decoders as bytes or text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::wstring path =
      os::TempFolder() + L"kv_mime_fuzz_" + std::to_wstring(std::rand()) + L".eml";
  os::WriteFile(path, data, size);
  cMIME mime;
  mime.Parse(path);
  for (const auto& part : mime.AttachmentContents()) (void)part.Content();
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<uint8_t> out;
  mime_codec::DecodeQP(bytes, out);
  mime_codec::DecodeBase64(bytes);
  // At most 256 bytes are converted; substr takes a shorter or empty input as it is.
  std::wstring text = text::FromAnsi(bytes.substr(0, 256));
  cMIME::DecodeMIMEText(text);
  cMIME::UUEncodeString(text);
  cMIME::DecodeBase64String(text);
  os::RemoveFile(path);
  return 0;
}
