// The scan command in Explorer's context menu: a "Korvanta" verb under the
// shell key of common file types, folders and drives (HKEY_CLASSES_ROOT),
// starting the program with "/Scan=" and the chosen path.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace basDefender {

// The verb's key below a type key, and the text Explorer shows for it.
inline constexpr wchar_t kContextMenuVerbKey[] = L"\\shell\\Korvanta";
inline constexpr wchar_t kContextMenuText[] = L"用卫犀(Korvanta)扫描";
// The type key older versions used: its verb is only ever removed.
inline constexpr wchar_t kAllFilesTypeKey[] = L"*";

// The type keys that carry the verb, in the order handled: the standard
// file-association types, further archive and program types (each + "file"),
// then "folder" and "directory".
std::vector<std::wstring> ContextMenuTypeKeys();
// The verb's command: the program path in quotes, then /Scan= and the quoted
// "%1", so paths with blanks reach the program (and a running instance) whole.
std::wstring ScanCommandLine(std::wstring_view programPath);

#ifdef _WIN32
// Removes the verb of "*", then adds or removes it for every type key, and
// writes "SystemAssociations" (1 or 0).
void SetExplorerContextMenu(bool add);
// add: the verb's key and its "\Command" subkey with their default values;
// otherwise the verb's key with its subkeys is deleted (nothing when absent).
void SetContextMenuForType(std::wstring_view typeKey, bool add);
#endif

}  // namespace basDefender
