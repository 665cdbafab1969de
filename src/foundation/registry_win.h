// Registry helpers shared by the registry object's Win32 files.
#pragma once
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "foundation/reg_text.h"
#include "foundation/win_handles.h"

namespace regwin {

// Query, set, create sub key, enumerate, notify, create link (not KEY_ALL_ACCESS).
constexpr REGSAM kWriteAccess = 0x003F;

inline HKEY Root(RegistryClass root) { return reinterpret_cast<HKEY>(root); }

LONG OpenKey(RegistryClass root, std::wstring_view path, REGSAM access, win::RegKey& key);
// Creates or opens: non-volatile, empty class, default security, inheritable handle.
LONG CreateKey(RegistryClass root, std::wstring_view path, win::RegKey& key);

// One value read whole: its type and data as stored.
LONG ReadRaw(HKEY key, std::wstring_view name, regtext::RawValue& out);

struct NamedValue {
  std::wstring name;  // as enumerated, NULs included
  regtext::RawValue value;
};
// Every value of the key with its data, in enumeration order. Buffers are sized
// from the key's information and grown; only "no more items" ends the walk.
LONG ReadAllValues(HKEY key, std::vector<NamedValue>& out);
LONG ValueNames(HKEY key, std::vector<std::wstring>& out);
LONG SubKeyNames(HKEY key, std::vector<std::wstring>& out);

// "path\name" without doubling a trailing backslash of the path.
std::wstring JoinKey(std::wstring_view path, std::wstring_view name);
// The path without trailing backslashes.
std::wstring TrimKeyPath(std::wstring_view path);

// The platform's message text for an error code.
std::wstring SystemMessage(DWORD code);
// Whether the process token is a member of the built-in Administrators group.
bool IsAdministratorsMember();

}  // namespace regwin
