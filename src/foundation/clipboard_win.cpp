/*
 * Implements cCustomClipboard on the Windows clipboard calls. ClipboardOpen records the owner
 * window, and the binary and file-list methods refuse to work until it has succeeded with a
 * non-null one. To replace the contents, a caller opens, clears, sets and closes, since the
 * setters do not empty the clipboard themselves. The format listing is a snapshot kept in two
 * parallel vectors, and the index and name lookups answer from it and not from the live clipboard.
 */
#include <windows.h>

#include <cstring>

#include "foundation/clipboard.h"
#include "foundation/error_log.h"
#include "foundation/text_codec.h"

namespace {

HWND Hwnd(void* w) { return static_cast<HWND>(w); }

constexpr uint32_t kFileList = 15;  // CF_HDROP

// The order must follow the format numbers, because FormatName reads entry format - 1: format 13
// gives entry 12, "Text (Unicode)".
const wchar_t* const kStandardNames[] = {
    L"Text",
    L"Bitmap Picture",
    L"Meta-File Picture",
    L"Microsoft Symbolic Link (SYLK) data.",
    L"Software Arts' Data Interchange information.",
    L"Tagged Image File Format (TIFF) Picture",
    L"Text (OEM)",
    L"DIB Bitmap Picture",
    L"Colour Palette",
    L"Pen Data",
    L"RIFF Audio data",
    L"Wave File",
    L"Text (Unicode)",
    L"Enhanced Meta-File Picture",
    L"File List",
};

// Copies a global memory block; nothing when it cannot be locked (a format
// whose handle is not memory, such as a bitmap).
bool CopyBlock(HANDLE h, std::vector<uint8_t>& out) {
  out.clear();
  if (!h) return false;
  // GlobalSize may report more than was asked for at allocation, so the copy can end with extra
  // bytes after the real data.
  SIZE_T size = GlobalSize(h);
  if (size == 0) return false;
  const void* p = GlobalLock(h);
  if (!p) return false;
  out.assign(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + size);
  GlobalUnlock(h);
  return true;
}

}  // namespace

uint32_t cCustomClipboard::AddFormat(std::wstring_view name) {
  std::wstring n(name);
  UINT id = RegisterClipboardFormatW(n.c_str());
  return id > 0xC000 ? id : 0;
}

int16_t cCustomClipboard::FormatCount() const {
  return static_cast<int16_t>(CountClipboardFormats());
}

int32_t cCustomClipboard::GetCurrentFormats(Window owner) {
  // The old listing goes before the open is tried, so after a failed open the index lookups find
  // nothing instead of outdated formats.
  formats_.clear();
  names_.clear();
  if (!ClipboardOpen(owner)) return 0;
  // Each format found is the argument for finding the next; 0 starts the walk and also ends it.
  // The clipboard has to stay open throughout.
  for (UINT f = EnumClipboardFormats(0); f != 0; f = EnumClipboardFormats(f)) {
    formats_.push_back(f);
    names_.push_back(FormatName(f));
  }
  ClipboardClose();
  return static_cast<int32_t>(formats_.size());
}

uint32_t cCustomClipboard::GetCurrentFormatID(int32_t index) const {
  // The test for values below 1 comes first, so the cast to size_t never sees a negative index.
  if (index < 1 || size_t(index) > formats_.size()) {
    errors::SetError(errors::kSubscript, errors::DescribeCode(errors::kSubscript));
    basCoreEngine::WriteErrorLog(L"(Clipboard.GetCurrentFormatID)");
    return 0;
  }
  return formats_[index - 1];
}

std::wstring cCustomClipboard::GetCurrentFormatName(int32_t index) const {
  if (index < 1 || size_t(index) > names_.size()) {
    errors::SetError(errors::kSubscript, errors::DescribeCode(errors::kSubscript));
    basCoreEngine::WriteErrorLog(L"(Clipboard.GetCurrentFormatName)");
    return {};
  }
  return names_[index - 1];
}

bool cCustomClipboard::HasCurrentFormat(uint32_t format) const {
  for (uint32_t f : formats_)
    if (f == format) return true;
  return false;
}

std::wstring cCustomClipboard::FormatName(uint32_t format) {
  if (format >= 1 && format <= 15) return kStandardNames[format - 1];
  if (format == 16 || format == 17) return {};
  wchar_t buf[256] = {};
  int n = GetClipboardFormatNameW(format, buf, 255);
  return n > 0 ? std::wstring(buf, n) : std::wstring();
}

uint32_t cCustomClipboard::FormatIDForName(Window owner, std::wstring_view name) {
  // A failed listing leaves formats_ empty, so the loop is skipped and the answer is 0.
  GetCurrentFormats(owner);
  for (size_t i = 0; i < formats_.size(); ++i)
    if (names_[i] == name) return formats_[i];
  return 0;
}

bool cCustomClipboard::IsDataAvailableForFormatName(Window owner, std::wstring_view name) {
  // The listing leaves the clipboard closed. That does not disturb the check that follows, because
  // IsClipboardFormatAvailable works without opening it.
  uint32_t f = FormatIDForName(owner, name);
  return f >= 1 && IsDataAvailableForFormat(f);
}

bool cCustomClipboard::IsDataAvailableForFormat(uint32_t format) const {
  return IsClipboardFormatAvailable(format) != FALSE;
}

cCustomClipboard::Memory cCustomClipboard::GetClipboardMemoryHandle(uint32_t format) const {
  // The handle returned below belongs to the clipboard: callers must not free it or keep it after
  // the clipboard is closed.
  if (!OpenForData() || !IsClipboardFormatAvailable(format)) return nullptr;
  return GetClipboardData(format);
}

bool cCustomClipboard::GetBinaryData(uint32_t format, std::vector<uint8_t>& data) {
  data.clear();
  return CopyBlock(GetClipboardMemoryHandle(format), data);
}

bool cCustomClipboard::SetBinaryData(uint32_t format, const std::vector<uint8_t>& data) {
  // A null owner is not enough for writing: after EmptyClipboard on a clipboard opened with a null
  // window, SetClipboardData fails.
  if (!OpenForData()) return false;
  // SetClipboardData requires memory allocated as moveable, which is why the block has to be
  // locked to get an address for the copy.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, data.size());
  if (!block) return false;
  void* p = GlobalLock(block);
  if (!p) {
    GlobalFree(block);
    return false;
  }
  if (!data.empty()) std::memcpy(p, data.data(), data.size());
  // The block must be unlocked before it is handed over. Once SetClipboardData succeeds the system
  // owns it, so the success path does not free it.
  GlobalUnlock(block);
  if (!SetClipboardData(format, block)) {
    GlobalFree(block);  // still ours when the clipboard refused it
    return false;
  }
  return true;
}

bool cCustomClipboard::SetClipboardMemoryHandle(uint32_t format, Memory memory) {
  // Unlike SetBinaryData, this does not check open_ or owner_. After a false answer the memory
  // still belongs to the caller.
  return SetClipboardData(format, memory) != nullptr;
}

bool cCustomClipboard::ReadUnicodeText(std::wstring& text) const {
  text.clear();
  HANDLE h =
      IsClipboardFormatAvailable(CF_UNICODETEXT) ? GetClipboardData(CF_UNICODETEXT) : nullptr;
  // Missing text counts as success with an empty string, so a true answer from GetTextData for
  // formats 1 and 13 does not prove that there was text.
  if (!h) return true;  // no text on the clipboard
  SIZE_T chars = GlobalSize(h) / sizeof(wchar_t);
  const wchar_t* p = static_cast<const wchar_t*>(GlobalLock(h));
  if (!p) return true;
  // The length is limited by the block's size, because another program may have stored text
  // without a terminating zero.
  text.assign(p, wcsnlen(p, chars));
  GlobalUnlock(h);
  return true;
}

bool cCustomClipboard::GetTextData(uint32_t format, std::wstring& text) {
  text.clear();
  if (format == CF_TEXT || format == CF_UNICODETEXT) {
    // Text comes as UTF-16 (the platform converts CF_TEXT), so no character
    // depends on the system code page.
    if (open_) return ReadUnicodeText(text);
    // This point is reached only when the object does not hold the clipboard open, so the close
    // below cannot end a session begun by the caller.
    if (!OpenClipboard(nullptr)) return false;
    bool ok = ReadUnicodeText(text);
    CloseClipboard();
    return ok;
  }
  std::vector<uint8_t> bytes;
  if (!GetBinaryData(format, bytes)) return false;
  text =
      text::FromAnsi(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return true;
}

bool cCustomClipboard::SetTextData(uint32_t format, std::wstring_view text) {
  if (text.empty()) return false;
  std::vector<uint8_t> bytes;
  if (format == CF_UNICODETEXT) {
    // Stores each unit low byte first, so "A" becomes 41 00, and the two zero bytes added
    // afterwards form the terminator.
    for (wchar_t c : text) {
      bytes.push_back(uint8_t(c & 0xFF));
      bytes.push_back(uint8_t((c >> 8) & 0xFF));
    }
    bytes.insert(bytes.end(), 2, 0);
  } else {
    std::string a = text::ToAnsi(text);
    bytes.assign(a.begin(), a.end());
    if (format == CF_TEXT) bytes.push_back(0);  // readers of CF_TEXT stop at the zero
  }
  // The check for an open clipboard happens in there, so text given to a closed object is
  // converted and then refused.
  return SetBinaryData(format, bytes);
}

bool cCustomClipboard::GetFileList(std::vector<std::wstring>& files, int32_t& count) {
  files.clear();
  count = 0;
  std::vector<uint8_t> block;
  if (!CopyBlock(GetClipboardMemoryHandle(kFileList), block)) return false;
  // The block may come from any program: read it within its own size.
  auto paths = clipboard_drop::Parse(block.data(), block.size());
  if (!paths || paths->empty()) return false;
  files = std::move(*paths);
  count = static_cast<int32_t>(files.size());
  return true;
}

bool cCustomClipboard::SetFileList(const std::vector<std::wstring>& files) {
  if (!OpenForData()) return false;
  return SetBinaryData(kFileList, clipboard_drop::Build(files));
}

void cCustomClipboard::ClearClipboard() {
  if (open_) EmptyClipboard();
}

void cCustomClipboard::ClipboardClose() {
  // The clipboard is shared by the whole system, so it is closed only if this object opened it.
  // This also makes a second call, such as the destructor's after an explicit close, do nothing.
  if (!open_) return;
  CloseClipboard();
  open_ = false;
  owner_ = nullptr;
}

bool cCustomClipboard::ClipboardOpen(Window owner) {
  // Fails at once, without a retry, while another window has the clipboard open. A null owner can
  // succeed and sets open_, but OpenForData stays false.
  if (OpenClipboard(Hwnd(owner))) {
    open_ = true;
    owner_ = owner;
    return true;
  }
  open_ = false;
  owner_ = nullptr;
  return false;
}
