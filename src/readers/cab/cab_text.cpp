/*
 * Text helpers for cabinet handling: fixed English messages for system error codes, the splitting
 * of stored names, and a small XML writer. The XML is built from the inside out, with FileXml
 * making one FILE element per packed file and CabinetXml wrapping the joined elements in a
 * document. Nothing here keeps state between calls.
 */
#include "readers/cab/cab_text.h"

namespace basCABText {

// The wording is fixed, so it does not vary with the system's language; a code outside the table
// gives the default text.
std::wstring Win32ErrorText(uint32_t code) {
  switch (code) {
    case 2: return L"The system cannot find the file specified.";
    case 3: return L"The system cannot find the path specified.";
    case 4: return L"The system cannot open the file.";
    case 5: return L"Access is denied.";
    case 8: return L"Not enough storage is available to process this command.";
    case 13: return L"Invalid data.";
    case 14: return L"Not enough storage is available to complete this operation.";
    case 15: return L"The system cannot find the drive specified.";
    case 19: return L"The media is write protected.";
    case 20: return L"The system cannot find the device specified.";
    case 21: return L"The device is not ready.";
    case 23: return L"Data error (cyclic redundancy check).";
    case 25: return L"The drive cannot locate a specific area or track on the disk.";
    case 26: return L"The specified disk or diskette cannot be accessed.";
    case 27: return L"The drive cannot find the sector requested.";
    case 29: return L"The system cannot write to the specified device.";
    case 30: return L"The system cannot read from the specified device.";
    case 31: return L"A device attached to the system is not functioning.";
    case 32:
      return L"The process cannot access the file because it is being used by another process.";
    case 33:
      return L"The process cannot access the file because another process has locked a portion "
             L"of the file.";
    case 39: return L"The disk is full.";
    case 82: return L"The directory or file cannot be created.";
    case 111: return L"The file name is too long.";
    case 112: return L"There is not enough space on the disk.";
    case 123: return L"The filename, directory name, or volume label syntax is incorrect.";
    default: return L"Unknown error.";
  }
}

void SplitName(std::wstring_view name, std::wstring& folder, std::wstring& file) {
  const size_t slash = name.rfind(L'\\');
  if (slash == std::wstring_view::npos) {
    folder.clear();
    file.assign(name);
  } else {
    folder.assign(name.substr(0, slash + 1));
    file.assign(name.substr(slash + 1));
  }
}

// Works in one pass over the input, so the ampersands it adds are not escaped again; a&b grows
// from 3 characters to 7.
std::wstring XmlEscape(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    switch (c) {
      case L'&': out += L"&amp;"; break;
      case L'<': out += L"&lt;"; break;
      case L'>': out += L"&gt;"; break;
      case L'"': out += L"&quot;"; break;
      case L'\'': out += L"&apos;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// Content goes in unchanged because it may be nested elements; plain text has to pass through
// XmlEscape first.
std::wstring XmlElement(std::wstring_view tag, std::wstring_view content) {
  std::wstring out;
  out.append(L"<").append(tag).append(L">").append(content);
  out.append(L"</").append(tag).append(L">");
  return out;
}

std::wstring FileXml(std::wstring_view full_name, std::wstring_view file_part,
                     std::wstring_view date_text, uint32_t size, std::wstring_view folder_part) {
  std::wstring inner = XmlElement(L"FULLNAME", XmlEscape(full_name));
  inner += XmlElement(L"NAME", XmlEscape(file_part));
  inner += XmlElement(L"DATE", XmlEscape(date_text));
  // Digits need no escaping, unlike the other four values.
  inner += XmlElement(L"SIZE", std::to_wstring(size));
  inner += XmlElement(L"PATH", XmlEscape(folder_part));
  return XmlElement(L"FILE", inner) + L"\r\n";
}

// Expects file_lines to be finished FileXml output, already escaped; when empty, the FILES element
// is still written.
std::wstring CabinetXml(std::wstring_view cab_name, std::wstring_view file_lines) {
  std::wstring out = L"<?xml version=\"1.0\"?>";
  // The attribute stands in single quotes, so a path with an apostrophe depends on XmlEscape
  // replacing that character too.
  out += L"<CABFILE CABFILENAME = '" + XmlEscape(cab_name) + L"'>";
  out += XmlElement(L"FILES", file_lines);
  out += L"</CABFILE>";
  return out;
}

}  // namespace basCABText
