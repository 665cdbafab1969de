// The texts of the cabinet reader that do not need the platform: the XML
// listing, the messages for failed walks and the split of a stored name.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace basCABText {

// The message for the thread's last error after a failed cabinet walk.
std::wstring Win32ErrorText(uint32_t code);

// Stored name split at its last "\": folder part (with the "\", empty when
// there is none) and file part.
void SplitName(std::wstring_view name, std::wstring& folder, std::wstring& file);

// Text as XML content or attribute value: & < > " ' as character entities.
std::wstring XmlEscape(std::wstring_view text);
// "<tag>" + content + "</tag>"; content is inserted as given (already XML).
std::wstring XmlElement(std::wstring_view tag, std::wstring_view content);

// One FILE element followed by CR LF; every value is escaped.
std::wstring FileXml(std::wstring_view full_name, std::wstring_view file_part,
                     std::wstring_view date_text, uint32_t size, std::wstring_view folder_part);
// The declaration directly followed by the CABFILE element around the FILE lines.
std::wstring CabinetXml(std::wstring_view cab_name, std::wstring_view file_lines);

}  // namespace basCABText
