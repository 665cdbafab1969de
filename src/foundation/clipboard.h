// cCustomClipboard: the system clipboard for the program's windows: opening
// and closing it for an owner window, listing formats with their names, raw
// bytes, text, file-drop lists and custom formats. An object serves one use;
// releasing it closes a clipboard it holds open. Failures answer false, 0 or
// empty; nothing is shown.
//
// The object counts as open for data only when it opened the clipboard for a
// non-zero owner window. GetCurrentFormats and FormatIDForName open and close
// the clipboard themselves, closing one this object held open.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clipboard_drop {

// The file-drop block (format 15): offset of the list (20), drop point 0,0,
// non-client flag 0, wide flag, then each path followed by a zero character and
// one more zero at the end. Paths are code page 936 bytes (wide flag 0) unless
// one of them cannot be written in 936; then the list is UTF-16 (wide flag 1).
std::vector<uint8_t> Build(const std::vector<std::wstring>& paths);
// The paths of a block from any program; nothing when the header does not fit
// or the list offset points outside the block. A list missing its final zero
// ends at the end of the block.
std::optional<std::vector<std::wstring>> Parse(const uint8_t* data, size_t size);

}  // namespace clipboard_drop

class cCustomClipboard {
 public:
  using Window = void*;  // HWND
  using Memory = void*;  // HGLOBAL / HANDLE

  cCustomClipboard() = default;
  ~cCustomClipboard() { ClipboardClose(); }
  cCustomClipboard(const cCustomClipboard&) = delete;
  cCustomClipboard& operator=(const cCustomClipboard&) = delete;

  // Registers a format by name; 0 when the platform refuses.
  uint32_t AddFormat(std::wstring_view name);
  // Formats on the clipboard now.
  int16_t FormatCount() const;
  // Lists the formats (numbers and names) in the platform's order; 0 when the
  // clipboard cannot be opened.
  int32_t GetCurrentFormats(Window owner);
  // Number and name at a 1-based index of the last listing; 0 / empty (logged)
  // outside 1 to the listed count.
  uint32_t GetCurrentFormatID(int32_t index) const;
  std::wstring GetCurrentFormatName(int32_t index) const;
  bool HasCurrentFormat(uint32_t format) const;
  // Names of the standard formats 1 to 15, empty for 16 and 17, otherwise the
  // registered name (empty when there is none).
  static std::wstring FormatName(uint32_t format);
  // The first listed format whose name equals `name` exactly; 0 when none.
  uint32_t FormatIDForName(Window owner, std::wstring_view name);
  bool IsDataAvailableForFormatName(Window owner, std::wstring_view name);
  bool IsDataAvailableForFormat(uint32_t format) const;

  // The whole memory block of the format; false when there is none or it is empty.
  bool GetBinaryData(uint32_t format, std::vector<uint8_t>& data);
  // The platform's data handle; null unless open for data and the format is there.
  Memory GetClipboardMemoryHandle(uint32_t format) const;
  // Copies the bytes into a new shared block and hands it to the clipboard.
  bool SetBinaryData(uint32_t format, const std::vector<uint8_t>& data);
  // Hands a block to the clipboard as it is (which then owns it).
  bool SetClipboardMemoryHandle(uint32_t format, Memory memory);

  // Formats 1 and 13: the clipboard's text (the object stays open for the same
  // owner when it was open). Other formats: every byte of the block read as
  // code page 936.
  bool GetTextData(uint32_t format, std::wstring& text);
  // False for an empty text. Format 1 is stored as 936 bytes and format 13 as
  // UTF-16, each with its terminating zero; other formats as 936 bytes alone.
  bool SetTextData(uint32_t format, std::wstring_view text);

  // The dropped files' full paths; false when there is no file list or it is empty.
  bool GetFileList(std::vector<std::wstring>& files, int32_t& count);
  // Stores the paths as a file-drop block (format 15); needs the object open.
  bool SetFileList(const std::vector<std::wstring>& files);

  // Empties the clipboard when this object holds it open.
  void ClearClipboard();
  void ClipboardClose();
  bool ClipboardOpen(Window owner);

 private:
  bool OpenForData() const { return open_ && owner_ != nullptr; }
  bool ReadUnicodeText(std::wstring& text) const;

  bool open_ = false;
  Window owner_ = nullptr;
  std::vector<uint32_t> formats_;
  std::vector<std::wstring> names_;
};
