// The writing side of cMIME: the threat report as an unsent multipart mail
// file, written piece by piece so a large attachment never sits in memory
// together with the others.
#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "readers/mail/mime.h"

namespace {

std::wstring Trim(std::wstring_view s) {
  size_t a = s.find_first_not_of(L" \t");
  if (a == std::wstring_view::npos) return L"";
  size_t b = s.find_last_not_of(L" \t");
  return std::wstring(s.substr(a, b - a + 1));
}

constexpr const char* kCrLf = "\r\n";

}  // namespace

void cMIME::SetBoundary(std::wstring_view v) { boundary_ = Trim(v); }
void cMIME::SetFromAddress(std::wstring_view v) { from_address_ = Trim(v); }
void cMIME::SetFromDisplayName(std::wstring_view v) { from_display_name_ = Trim(v); }
void cMIME::SetToAddress(std::wstring_view v) { to_address_ = Trim(v); }
void cMIME::SetToDisplayName(std::wstring_view v) { to_display_name_ = Trim(v); }

std::string cMIME::AttachmentPart(std::wstring_view file) const {
  os::ReadOnlyFile in(file);
  if (!os::FileExists(file) || !in.IsOpen()) return "";
  std::string data;
  std::vector<uint8_t> block;
  for (uint64_t offset = 0; offset < in.Size(); offset += kBase64BlockSize) {
    block.resize(static_cast<size_t>(std::min<uint64_t>(kBase64BlockSize, in.Size() - offset)));
    if (in.ReadAt(offset, block.data(), block.size()) != block.size()) return "";
    std::vector<uint8_t> encoded = EncodeBase64Byte(block);
    data.append(encoded.begin(), encoded.end());
  }
  std::string b = text::ToAnsi(boundary_);
  std::string name = text::ToAnsi(cFileFuncs().GetFileName(file));
  return "--" + b + kCrLf + "Content-Transfer-Encoding: base64" + kCrLf +
         "Content-Disposition: attachment;" + kCrLf + "\tfilename=\"" + name + "\"" + kCrLf +
         kCrLf + data + kCrLf;
}

bool cMIME::BuildPieces(std::wstring_view path, bool to_file, std::string& whole, bool& writes_ok) {
  writes_ok = true;
  bool first = true;
  // Every piece is written as its text followed by CR LF; the first replaces the file.
  auto write = [&](std::string piece) {
    piece += kCrLf;
    if (!to_file) {
      whole += piece;
      return;
    }
    bool ok = first ? os::WriteFile(path, piece.data(), piece.size())
                    : os::AppendFile(path, piece.data(), piece.size());
    first = false;
    if (!ok) writes_ok = false;
  };
  const std::string b = text::ToAnsi(boundary_);
  std::string head;
  head += std::string("From:") + kCrLf;
  head += "To: \"" + text::ToAnsi(to_address_) + "\"" + kCrLf;
  head += "Subject: " + text::ToAnsi(subject_) + kCrLf;
  head += std::string("Date:") + kCrLf;
  head += std::string("MIME-Version: 1.0") + kCrLf;
  head += std::string("Content-Type: multipart/mixed;") + kCrLf;
  head += "\tboundary=\"" + b + "\"" + kCrLf;
  head += std::string("X-Priority: 3") + kCrLf;
  head += std::string("X-Unsent: 1") + kCrLf;
  head += std::string(kCrLf) + kCrLf;
  head += std::string("This is a multi-part message in MIME format.") + kCrLf;
  head += std::string(kCrLf) + kCrLf;
  head += "--" + b + kCrLf;
  head += std::string("Content-Type: text/plain;") + kCrLf;
  head += std::string("\tcharset=\"gb2312\"") + kCrLf;
  head += std::string("Content-Transfer-Encoding: 7bit") + kCrLf;
  head += kCrLf;
  head += text::ToAnsi(message_);
  for (int k = 0; k < 4; ++k) head += kCrLf;
  write(std::move(head));

  // Every part is base64, whatever EncodeType asks: the report reader expects it.
  size_t start = 0;
  while (start <= attachments_.size()) {
    size_t bar = attachments_.find(L'|', start);
    if (bar == std::wstring::npos) bar = attachments_.size();
    std::wstring item = attachments_.substr(start, bar - start);
    start = bar + 1;
    if (Trim(item).empty()) continue;
    write(AttachmentPart(item));
  }
  write(std::string(kCrLf) + kCrLf + "--" + b + "--" + kCrLf + kCrLf);
  return true;
}

std::wstring cMIME::BuildEML(std::wstring_view path) {
  try {
    bool to_file = !Trim(path).empty();
    std::string whole;
    bool writes_ok = true;
    BuildPieces(path, to_file, whole, writes_ok);
    if (!writes_ok) {
      errors::SetError(errors::kPathAccess, L"cannot write " + std::wstring(path));
      basCoreEngine::WriteErrorLog(L"(MIME.Build)");
      return L"";
    }
    return to_file ? L"x" : text::FromAnsi(whole);
  } catch (...) {
    basCoreEngine::LogCaught(L"(MIME.Build)");
    return L"";
  }
}

bool cMIME::BuildAndSaveEML(std::wstring_view path) { return !BuildEML(path).empty(); }

std::wstring cMIME::EnHexFileEx(std::wstring_view path) {
  auto bytes = os::ReadFile(path);
  return bytes ? EnHexEx2(*bytes) : L"";
}
