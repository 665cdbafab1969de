/*
 * Converts between a list of file paths and the bytes of a file-drop block. Build picks one
 * encoding for the whole list, so a single path that does not survive the trip through code page
 * 936 puts all of them in UTF-16. Parse picks the decoding from the header's flag and keeps its
 * reads within the given size.
 */
#include "foundation/clipboard.h"

#include <cstring>

#include "foundation/byte_view.h"
#include "foundation/text_codec.h"

namespace clipboard_drop {

namespace {
constexpr uint32_t kHeader = 20;

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

void PutUnit(std::vector<uint8_t>& b, uint32_t u) {
  b.push_back(uint8_t(u & 0xFF));
  b.push_back(uint8_t((u >> 8) & 0xFF));
}

// UTF-16 little-endian, whatever the width of wchar_t.
void PutUtf16(std::vector<uint8_t>& b, const std::wstring& s) {
  for (wchar_t wc : s) {
    uint32_t c = static_cast<uint32_t>(wc);
    // Characters above 0xFFFF need two units: 0x1F600 less 0x10000 is 0xF600, which gives 0xD83D
    // and 0xDE00.
    if (c > 0xFFFF && c <= 0x10FFFF) {
      c -= 0x10000;
      PutUnit(b, 0xD800 | (c >> 10));
      PutUnit(b, 0xDC00 | (c & 0x3FF));
    } else {
      PutUnit(b, c);
    }
  }
}

std::wstring FromUtf16(const std::u16string& u) {
  std::wstring s;
  for (size_t i = 0; i < u.size(); ++i) {
    uint32_t c = u[i];
    // Halves are joined only where wchar_t has four bytes; with two bytes they are copied
    // unchanged, as is a half without its partner.
    if (sizeof(wchar_t) == 4 && c >= 0xD800 && c < 0xDC00 && i + 1 < u.size() &&
        u[i + 1] >= 0xDC00 && u[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00);
      ++i;
    }
    s += static_cast<wchar_t>(c);
  }
  return s;
}
}  // namespace

std::vector<uint8_t> Build(const std::vector<std::wstring>& paths) {
  bool wide = false;
  for (const auto& p : paths)
    if (text::FromAnsi(text::ToAnsi(p)) != p) wide = true;  // 936 would lose characters

  std::vector<uint8_t> b(kHeader, 0);
  PutU32(b, 0, kHeader);
  PutU32(b, 16, wide ? 1 : 0);
  for (const auto& p : paths) {
    if (wide) {
      PutUtf16(b, p);
      PutUnit(b, 0);
    } else {
      std::string a = text::ToAnsi(p);
      b.insert(b.end(), a.begin(), a.end());
      b.push_back(0);
    }
  }
  b.push_back(0);
  if (wide) b.push_back(0);
  return b;
}

std::optional<std::vector<std::wstring>> Parse(const uint8_t* data, size_t size) {
  ByteView v(data, size);
  auto offset = v.U32(0);
  auto wide = v.U32(16);
  // Passing this test means the list starts after the 20-byte header and at least one byte of it
  // exists.
  if (!offset || !wide || *offset < kHeader || *offset >= size) return std::nullopt;

  std::vector<std::wstring> paths;
  size_t pos = *offset;
  if (*wide) {
    while (pos + 1 < size) {
      std::u16string p;
      for (; pos + 1 < size; pos += 2) {
        char16_t c = char16_t(*v.U16(pos));
        if (c == 0) break;
        p += c;
      }
      pos += 2;
      if (p.empty()) break;
      paths.push_back(FromUtf16(p));
    }
  } else {
    while (pos < size) {
      const char* s = reinterpret_cast<const char*>(data + pos);
      // The search stops at the end of the block. A last path without its zero is still taken, and
      // pos then lands past size, which ends the loop.
      size_t n = strnlen(s, size - pos);
      if (n == 0) break;
      paths.push_back(text::FromAnsi(std::string_view(s, n)));
      pos += n + 1;
    }
  }
  return paths;
}

}  // namespace clipboard_drop
