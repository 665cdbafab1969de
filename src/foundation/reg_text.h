// The registry editor's text form (REGEDIT4) of keys and values, and the other
// pure text rules of the registry object: root names, the snapshot lines that
// real-time protection compares, the backup lines that the registry editor
// imports, the leading-number parse of written values and name patterns.
// Portable: value data arrives as the platform stores it (strings UTF-16LE).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A registry root: one of the predefined roots below (sign-extended like the
// platform's predefined key handles) or a handle from a remote connection.
using RegistryClass = std::intptr_t;

constexpr RegistryClass kHkeyClassesRoot = static_cast<int32_t>(0x80000000u);
constexpr RegistryClass kHkeyCurrentUser = static_cast<int32_t>(0x80000001u);
constexpr RegistryClass kHkeyLocalMachine = static_cast<int32_t>(0x80000002u);
constexpr RegistryClass kHkeyUsers = static_cast<int32_t>(0x80000003u);

// Registry type codes.
enum RegistryType : uint32_t {
  kRegNone = 0,
  kRegSz = 1,
  kRegExpandSz = 2,
  kRegBinary = 3,
  kRegDword = 4,
  kRegDwordBigEndian = 5,
  kRegLink = 6,
  kRegMultiSz = 7,
  kRegQword = 11,
};

namespace regtext {

// A value as stored: its type and its data bytes (string data UTF-16LE with
// whatever terminators the writer left).
struct RawValue {
  uint32_t type = kRegNone;
  std::vector<uint8_t> data;
  bool operator==(const RawValue&) const = default;
};

// "HKEY_CLASSES_ROOT" ... "HKEY_USERS"; empty for any other root.
std::wstring RegistryClassName(RegistryClass root);

// String escaping of the editor: "\" doubled, then "\" put before every '"'.
std::wstring EncodeValue(std::wstring_view s);

// "[" root name "\" path "]" (path as given).
std::wstring KeyLine(RegistryClass root, std::wstring_view path);

// String data (UTF-16LE bytes) as text, every code unit kept (NULs included);
// an odd last byte is dropped.
std::wstring TextOfData(const std::vector<uint8_t>& data);
// Text as UTF-16LE bytes, without adding a terminator.
std::vector<uint8_t> DataOfText(std::wstring_view s);
// Multi-string data of a list: each non-empty text followed by a NUL, then a
// final empty string (an empty list is that one NUL).
std::vector<uint8_t> MultiStringData(const std::vector<std::wstring>& items);
// The text up to its first NUL.
std::wstring UpToNul(std::wstring_view s);

// "hex:" style byte list: 2-digit lower-case numbers separated by ",", with a
// backslash, CRLF and two spaces after every 20th byte (after its ","). With
// wrap_after_last the break is also put after a last byte whose count is a
// multiple of 20 (the snapshot layout).
std::wstring HexList(const std::vector<uint8_t>& bytes, bool wrap_after_last);

// --- Snapshot lines (compared against stored snapshots; layout is fixed) ---

// The data part of a snapshot value line; nullptr is a value that could not be
// read (nothing after the "=").
std::wstring SnapshotData(const RawValue* value);
// '"' name '"=' data CRLF; the name is written as it is.
std::wstring SnapshotValueLine(std::wstring_view name, const RawValue* value);
// The snapshot text cut at its first NUL and split at every CRLF.
std::vector<std::wstring> SplitSnapshotText(std::wstring_view text);

// --- Backup lines (imported by the registry editor; must restore exactly) ---

constexpr std::wstring_view kBackupHeader = L"REGEDIT4\r\n\r\n";

// Key line of a backup; nothing when the key cannot be written so that an
// import reopens exactly that key (a root without a name, a path holding a line
// break or NUL, or characters code page 936 cannot hold).
std::optional<std::wstring> BackupKeyLine(RegistryClass root, std::wstring_view path);
// Value line of a backup, ending with CRLF: "@" for the default value, else the
// quoted escaped name; quoted data only for plain one-line REG_SZ text, dword:
// for 4-byte REG_DWORD, hex: for REG_BINARY and hex(n): for every other type.
// Nothing when the value cannot be written so that an import restores it.
std::optional<std::wstring> BackupValueLine(std::wstring_view name, const RawValue& value);
// The value name as a backup writes it ("@" or quoted and escaped; line breaks
// as \r and \n); nothing for a name holding NUL or characters 936 cannot hold.
std::optional<std::wstring> BackupValueName(std::wstring_view name);

// --- Other text rules of the registry object ---

// The leading-number parse of a written value: blanks, tabs and line feeds
// ignored wherever they stand, then a signed decimal number (fraction and
// exponent allowed) or "&H" hexadecimal / "&O" octal, read as far as it goes;
// 0 without one. Rounded half to even. Nothing when it does not fit 32 bits.
std::optional<int32_t> LeadingNumber(std::wstring_view s);

// Case-sensitive name pattern: "?" one character, "*" any run, "#" one digit,
// "[set]" / "[!set]" one character in / outside the set (ranges "a-z" allowed).
bool MatchesPattern(std::wstring_view name, std::wstring_view pattern);

// True when the text converts to code page 936 and back unchanged.
bool FitsAnsi(std::wstring_view s);

}  // namespace regtext
