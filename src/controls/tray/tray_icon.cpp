/*
 * Portable helpers that prepare text for the shell's notify record and turn raw notification
 * values into events. They keep no state and call nothing of the shell, so cSystray can apply them
 * whenever it fills a field or receives a callback.
 */
#include "controls/tray/tray_icon.h"

#include "foundation/text_helpers.h"

namespace controls {

int NotifyRecordVersion(int shell_major) {
  if (shell_major >= 6) return 3;
  if (shell_major == 5) return 2;
  return 1;
}

std::wstring FitField(std::wstring_view text, size_t field_chars) {
  if (field_chars == 0) return L"";
  // Strictly less, because the closing zero needs a place: a field of 64 takes 63 characters
  // whole, and a text of 64 is cut to 63.
  if (text.size() < field_chars) return std::wstring(text);
  size_t keep = field_chars - 1;
  // A high surrogate left without its low half would be a broken character.
  if (keep > 0 && text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF) --keep;
  return std::wstring(text.substr(0, keep));
}

std::wstring PadBalloonLines(std::wstring_view text) {
  if (text.empty()) return L"";
  std::wstring padded;
  size_t start = 0;
  // The bound includes text.size(), so a text ending in a line feed still gets its last, empty
  // line padded.
  while (start <= text.size()) {
    size_t end = text.find(L'\n', start);
    const size_t line_end = end == std::wstring_view::npos ? text.size() : end;
    // A carriage return stays next to its line feed: "ab\r\n" becomes "ab", the blank, then
    // "\r\n".
    const size_t body_end = line_end > start && text[line_end - 1] == L'\r' ? line_end - 1 : line_end;
    padded.append(text.substr(start, body_end - start));
    padded += L'\u3000';
    padded.append(text.substr(body_end, line_end - body_end));
    if (end == std::wstring_view::npos) break;
    padded += L'\n';
    start = end + 1;
  }
  return padded;
}

std::wstring TrimSpaces(std::wstring_view text) { return basHelper2::TrimBlanks(text); }

TrayNotice ClassifyTrayNotification(uint32_t value) {
  switch (value) {
    case 0x200: return {TrayEvent::kMouseMove, 0, false};
    case 0x201: return {TrayEvent::kMouseDown, 1, false};
    case 0x202: return {TrayEvent::kMouseUp, 1, false};
    case 0x203: return {TrayEvent::kMouseDblClick, 1, false};
    case 0x204: return {TrayEvent::kMouseDown, 2, false};
    case 0x205: return {TrayEvent::kMouseUp, 2, false};
    case 0x206: return {TrayEvent::kMouseDblClick, 2, false};
    case 0x207: return {TrayEvent::kMouseDown, 4, false};
    case 0x208: return {TrayEvent::kMouseUp, 4, false};
    case 0x209: return {TrayEvent::kMouseDblClick, 4, false};
    case 0x402: return {TrayEvent::kBalloonShow, 0, false};
    case 0x403: return {TrayEvent::kBalloonHide, 0, true};
    case 0x404: return {TrayEvent::kBalloonClose, 0, true};
    case 0x405: return {TrayEvent::kBalloonClick, 0, true};
    // An unlisted value gives kNone with button 0, which raises no event and leaves the balloon
    // timer running.
    default: return {};
  }
}

}  // namespace controls
