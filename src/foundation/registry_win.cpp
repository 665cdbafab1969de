/*
 * Reads, writes, lists, copies and deletes registry keys and values. The regwin functions wrap the
 * Win32 calls and hand back their error codes, and the cRegistry methods turn those codes into
 * results and log lines. Many methods work on the address held in class_key_, section_key_ and
 * value_key_, which a caller sets first. Value() and SetValue() also share value_type_: a read
 * stores the type it found, and a write uses it to choose the form of the data. Deleting and
 * copying a tree both recurse over the names from EnumerateSectionsEx.
 */
#include "foundation/registry_win.h"

#include <cstring>

#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/program_file.h"
#include "foundation/registry.h"
#include "foundation/text_codec.h"

namespace regwin {

// The path is copied because a string_view need not end with a NUL, which the Win32 call requires.
LONG OpenKey(RegistryClass root, std::wstring_view path, REGSAM access, win::RegKey& key) {
  std::wstring p(path);
  return RegOpenKeyExW(Root(root), p.c_str(), 0, access, key.put());
}

// Opens the key when it exists and otherwise creates it with any missing parents. The caller is
// not told which happened, because the disposition argument is null. The null security descriptor
// gives a new key default security, and TRUE makes the handle inheritable.
LONG CreateKey(RegistryClass root, std::wstring_view path, win::RegKey& key) {
  std::wstring p(path);
  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  wchar_t empty_class[] = L"";
  return RegCreateKeyExW(Root(root), p.c_str(), 0, empty_class, REG_OPTION_NON_VOLATILE,
                         kWriteAccess, &sa, key.put(), nullptr);
}

LONG ReadRaw(HKEY key, std::wstring_view name, regtext::RawValue& out) {
  std::wstring n(name);
  DWORD type = 0, size = 0;
  // A null buffer asks only for the type and the size in bytes.
  LONG rc = RegQueryValueExW(key, n.c_str(), nullptr, &type, nullptr, &size);
  if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) return rc;
  // The value may grow between the two calls; ask again with the size reported.
  for (int attempt = 0; attempt < 8; ++attempt) {
    out.data.assign(size, 0);
    DWORD got = size;
    rc = RegQueryValueExW(key, n.c_str(), nullptr, &type, size ? out.data.data() : nullptr, &got);
    if (rc == ERROR_SUCCESS) {
      out.type = type;
      // The value may also have shrunk since it was measured, so only the bytes delivered are
      // kept.
      out.data.resize(std::min<DWORD>(got, size));
      return rc;
    }
    if (rc != ERROR_MORE_DATA) return rc;
    // If the reported size is no larger than the buffer, the buffer still grows, so the next try
    // differs: 100 bytes become 216. After eight tries the caller gets ERROR_MORE_DATA.
    size = got > size ? got : size * 2 + 16;
  }
  return ERROR_MORE_DATA;
}

namespace {

// The longest name lengths are in characters without the terminating NUL, and the longest data
// size is in bytes.
struct KeyInfo {
  DWORD sub_keys = 0, max_sub_key = 0, values = 0, max_value_name = 0, max_value_data = 0;
};

LONG QueryInfo(HKEY key, KeyInfo& info) {
  return RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &info.sub_keys, &info.max_sub_key,
                          nullptr, &info.values, &info.max_value_name, &info.max_value_data,
                          nullptr, nullptr);
}

}  // namespace

// On failure, out keeps the values read so far; a forced copy in CopyValuesRaw goes on with them.
LONG ReadAllValues(HKEY key, std::vector<NamedValue>& out) {
  out.clear();
  KeyInfo info;
  LONG rc = QueryInfo(key, info);
  if (rc != ERROR_SUCCESS) return rc;
  // The call counts the terminating NUL as part of the buffer, while the measured length leaves it
  // out, so extra room is needed.
  std::vector<wchar_t> name(info.max_value_name + 2);
  std::vector<uint8_t> data(info.max_value_data + 2);
  for (DWORD index = 0;;) {
    // Both lengths are set again each round, because the call overwrites them with the sizes of
    // the value it returned.
    DWORD name_len = static_cast<DWORD>(name.size());
    DWORD data_len = static_cast<DWORD>(data.size());
    DWORD type = 0;
    rc = RegEnumValueW(key, index, name.data(), &name_len, nullptr, &type, data.data(), &data_len);
    if (rc == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
    if (rc == ERROR_MORE_DATA) {
      // Grown since the key was measured: larger buffers, same index.
      if (name.size() > 0x10000 && data.size() > 0x10000000) return rc;
      // The error does not say which buffer was short, so both grow. A data buffer of 10 bytes
      // with 50 reported becomes 52, the larger of 20 and 52. Growth is given up only when both
      // buffers have passed their limits.
      name.resize(std::max<size_t>(name.size() * 2, 256));
      data.resize(std::max<size_t>(data.size() * 2, data_len + 2));
      continue;
    }
    if (rc != ERROR_SUCCESS) return rc;
    NamedValue v;
    // Taking the length from the call keeps a name with a NUL inside it whole, which CopyValuesRaw
    // needs in order to notice it.
    v.name.assign(name.data(), name_len);
    v.value.type = type;
    v.value.data.assign(data.begin(), data.begin() + std::min<size_t>(data_len, data.size()));
    out.push_back(std::move(v));
    ++index;
  }
}

// Passes null for type and data, so large values cost nothing here. As in ReadAllValues, a failure
// leaves the names read so far in out.
LONG ValueNames(HKEY key, std::vector<std::wstring>& out) {
  out.clear();
  KeyInfo info;
  LONG rc = QueryInfo(key, info);
  if (rc != ERROR_SUCCESS) return rc;
  std::vector<wchar_t> name(info.max_value_name + 2);
  for (DWORD index = 0;;) {
    DWORD len = static_cast<DWORD>(name.size());
    rc = RegEnumValueW(key, index, name.data(), &len, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
    if (rc == ERROR_MORE_DATA) {
      if (name.size() > 0x10000) return rc;
      // The added 256 gives a real step even from a tiny buffer: 2 characters become 260.
      name.resize(name.size() * 2 + 256);
      continue;
    }
    if (rc != ERROR_SUCCESS) return rc;
    out.emplace_back(name.data(), len);
    ++index;
  }
}

// Collects the names of the direct subkeys only; callers that need the tree recurse themselves. A
// failure leaves a partial list in out.
LONG SubKeyNames(HKEY key, std::vector<std::wstring>& out) {
  out.clear();
  KeyInfo info;
  LONG rc = QueryInfo(key, info);
  if (rc != ERROR_SUCCESS) return rc;
  // At least 256 characters hold the longest key name the registry allows, 255, with its NUL, even
  // if a longer subkey appears after the measuring.
  std::vector<wchar_t> name(std::max<DWORD>(info.max_sub_key + 2, 256));
  for (DWORD index = 0;;) {
    DWORD len = static_cast<DWORD>(name.size());
    rc = RegEnumKeyExW(key, index, name.data(), &len, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
    if (rc == ERROR_MORE_DATA) {
      if (name.size() > 0x10000) return rc;
      name.resize(name.size() * 2);
      continue;
    }
    if (rc != ERROR_SUCCESS) return rc;
    out.emplace_back(name.data(), len);
    ++index;
  }
}

// Removes every trailing backslash, so a path made only of backslashes becomes empty. DeleteKeys
// depends on this to recognise a bare root.
std::wstring TrimKeyPath(std::wstring_view path) {
  while (!path.empty() && path.back() == L'\\') path.remove_suffix(1);
  return std::wstring(path);
}

// Yields exactly one backslash between the parts whether or not the path ends with one. An empty
// path gives the name alone, since a key path must not start with a backslash.
std::wstring JoinKey(std::wstring_view path, std::wstring_view name) {
  std::wstring p = TrimKeyPath(path);
  if (p.empty()) return std::wstring(name);
  return p + L"\\" + std::wstring(name);
}

std::wstring SystemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
  // buffer, hence the cast of a pointer to the pointer. Inserts are ignored because no arguments
  // are supplied for them.
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n && buffer ? std::wstring(buffer, n) : std::wstring();
  // The system's buffer belongs to this function and is released once the text has been copied.
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
    text.pop_back();
  // A code the system has no text for still gives a usable message, such as "Error 12345".
  if (text.empty()) text = L"Error " + std::to_wstring(code);
  return text;
}

// Tests the calling thread's token for the built-in Administrators group. Only an enabled
// membership counts, so an administrator's process that is not elevated gets false. If the group
// identifier cannot be built or the test fails, the answer is false too.
bool IsAdministratorsMember() {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr;
  if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0,
                                0, 0, 0, 0, &admins))
    return false;
  BOOL member = FALSE;
  if (!CheckTokenMembership(nullptr, admins, &member)) member = FALSE;
  FreeSid(admins);
  return member != FALSE;
}

}  // namespace regwin

namespace {

using regwin::kWriteAccess;

std::wstring RootText(RegistryClass root) { return std::to_wstring(static_cast<long long>(root)); }

// Gives any value a readable form for a log line and never raises. List items are joined with
// commas, the bytes 10 and 255 become "0A FF", and an empty value becomes an empty text.
std::wstring ValueAsLogText(const RegValue& v) {
  if (auto s = std::get_if<std::wstring>(&v)) return *s;
  if (auto n = std::get_if<int32_t>(&v)) return std::to_wstring(*n);
  if (auto l = std::get_if<std::vector<std::wstring>>(&v)) {
    std::wstring out;
    for (size_t i = 0; i < l->size(); ++i) out += (i ? L"," : L"") + (*l)[i];
    return out;
  }
  if (auto b = std::get_if<std::vector<uint8_t>>(&v)) {
    std::wstring out;
    const wchar_t* hex = L"0123456789ABCDEF";
    for (size_t i = 0; i < b->size(); ++i) {
      if (i) out += L' ';
      out += hex[(*b)[i] >> 4];
      out += hex[(*b)[i] & 15];
    }
    return out;
  }
  return L"";
}

// The value as text for a string type; a list or byte list cannot become one.
std::wstring ValueAsText(const RegValue& v) {
  // These two kinds have a log form but no faithful single text, so they raise instead of being
  // stored as something else. A number passes on as its decimal digits.
  if (std::holds_alternative<std::vector<std::wstring>>(v) ||
      std::holds_alternative<std::vector<uint8_t>>(v))
    errors::Raise(errors::kTypeMismatch);
  return ValueAsLogText(v);
}

// A text goes through LeadingNumber, and a result without a number raises an overflow. Raise must
// not return here, because the next line reads the result.
int32_t ValueAsNumber(const RegValue& v) {
  if (auto n = std::get_if<int32_t>(&v)) return *n;
  auto parsed = regtext::LeadingNumber(ValueAsText(v));
  if (!parsed) errors::Raise(errors::kOverflow);
  return *parsed;
}

// REG_EXPAND_SZ: "%" and a second "%" at least two characters after the first.
bool LooksExpandable(std::wstring_view s) {
  // "%a%" qualifies, with its signs at 0 and 2. "%%" does not, as nothing stands between the
  // signs, and neither does "50% off", which has only one.
  size_t first = s.find(L'%');
  return first != std::wstring_view::npos && first + 2 < s.size() &&
         s.find(L'%', first + 2) != std::wstring_view::npos;
}

std::wstring Expand(const std::wstring& s) {
  // The Win32 call stops at the first NUL, so the text is cut there first and the fallback returns
  // match what was passed in.
  std::wstring z = regtext::UpToNul(s);
  // With no buffer the call returns the length needed, including the NUL.
  DWORD need = ExpandEnvironmentStringsW(z.c_str(), nullptr, 0);
  if (need == 0) return z;
  std::wstring out(need, L'\0');
  DWORD got = ExpandEnvironmentStringsW(z.c_str(), out.data(), need);
  // More than need means the environment grew between the two calls; the text is then returned
  // unexpanded.
  if (got == 0 || got > need) return z;
  return regtext::UpToNul(out);
}

// String data without its terminating NUL. Data stored without one (any
// program may write a value with an exact byte count) loses nothing.
std::wstring WithoutTerminator(std::wstring s) {
  // Takes off one NUL at most. Multi-string data a, NUL, b, NUL, NUL therefore keeps the NUL that
  // follows b.
  if (!s.empty() && s.back() == L'\0') s.pop_back();
  return s;
}

// Always returns at least one item. The text a, NUL, b, NUL gives "a", "b" and an empty item at
// the end, which SetValue leaves out again when the list is written as a multi-string.
std::vector<std::wstring> SplitAtNul(const std::wstring& s) {
  std::vector<std::wstring> items;
  size_t start = 0;
  for (;;) {
    size_t p = s.find(L'\0', start);
    if (p == std::wstring::npos) {
      items.push_back(s.substr(start));
      return items;
    }
    items.push_back(s.substr(start, p - start));
    start = p + 1;
  }
}

// Copies every value of one key raw (type and bytes) into another.
bool CopyValuesRaw(RegistryClass src_root, const std::wstring& src, RegistryClass dst_root,
                   const std::wstring& dst, bool force) {
  win::RegKey from, to;
  // The destination key is created before the source is looked at, so it exists afterwards even
  // when there was nothing to copy.
  if (regwin::CreateKey(dst_root, dst, to) != ERROR_SUCCESS) return false;
  // A missing source has no values to copy.
  if (regwin::OpenKey(src_root, src, KEY_QUERY_VALUE, from) != ERROR_SUCCESS) return true;
  std::vector<regwin::NamedValue> values;
  // With force, a read that broke off still copies the values it delivered.
  if (regwin::ReadAllValues(from.get(), values) != ERROR_SUCCESS && !force) return false;
  bool ok = true;
  for (const auto& v : values) {
    // A name holding a NUL cannot be written through the Win32 interface.
    if (v.name.find(L'\0') != std::wstring::npos) {
      // c_str() would end the name at its NUL and write the data under a different, shorter name.
      ok = false;
      if (!force) return false;
      continue;
    }
    LONG rc = RegSetValueExW(to.get(), v.name.c_str(), 0, v.value.type,
                             v.value.data.empty() ? nullptr : v.value.data.data(),
                             static_cast<DWORD>(v.value.data.size()));
    if (rc != ERROR_SUCCESS) {
      ok = false;
      if (!force) return false;
    }
  }
  // With force the answer is true even when some values were not copied.
  return ok || force;
}

}  // namespace

// An exception that left a destructor would end the program, so a failure while disconnecting is
// swallowed.
cRegistry::~cRegistry() {
  try {
    if (is_remote_) DisconnectRegistry(remote_computer_);
  } catch (...) {
  }
}

// Builds one line from the number, the program's title and the text, as in
// "26001:Title.cRegistry:text". It is both stored as the current error and written to the log.
void cRegistry::LogRegistryFailure(int32_t number, std::wstring_view text) const {
  std::wstring line = std::to_wstring(number) + L":" + os::ProgramFileTitle() + L".cRegistry:";
  line += text;
  errors::SetError(number, line);
  basCoreEngine::WriteErrorLog(line, false);
}

// Answers whether the key can be opened for reading its values, so a key the user has no access to
// also gives false. Nothing is logged.
bool cRegistry::KeyExists() {
  win::RegKey key;
  return regwin::OpenKey(class_key_, section_key_, KEY_QUERY_VALUE, key) == ERROR_SUCCESS;
}

// True also when the key was there already.
bool cRegistry::CreateKey() {
  win::RegKey key;
  LONG rc = regwin::CreateKey(class_key_, section_key_, key);
  if (rc == ERROR_SUCCESS) return true;
  LogRegistryFailure(26001, section_key_ + L":" + regwin::SystemMessage(static_cast<DWORD>(rc)));
  return false;
}

bool cRegistry::DeleteKey() { return DeleteKeyEx(section_key_); }

// Uses the current root with the given path and leaves section_key_ as it was.
bool cRegistry::DeleteKeyEx(std::wstring_view strSectionKey) {
  return DeleteKeyUnder(class_key_, strSectionKey);
}

bool cRegistry::DeleteKeyUnder(RegistryClass root, std::wstring_view path) {
  std::wstring p(path);
  // RegDeleteKeyW refuses a key that still has subkeys, which is why DeleteKeys works from the
  // leaves upwards.
  LONG rc = RegDeleteKeyW(regwin::Root(root), p.c_str());
  if (rc == ERROR_SUCCESS) return true;
  LogRegistryFailure(26001,
                     L" Failed to delete registry Key: '" + RootText(root) + L"',Section: '" + p);
  return false;
}

// Deletes depth first: all subkeys with their trees, then the key itself. The path is trimmed
// before the test, so a lone backslash is refused like an empty path.
bool cRegistry::DeleteKeys(RegistryClass udeRegistryClass, std::wstring_view strSectionKey) {
  try {
    std::wstring path = regwin::TrimKeyPath(strSectionKey);
    // An empty path would be the whole root.
    if (path.find_first_not_of(L" \t") == std::wstring::npos) {
      LogRegistryFailure(
          26001, L" Refused to delete the whole root '" + RootText(udeRegistryClass) + L"'");
      return false;
    }
    std::vector<std::wstring> names;
    int32_t count = 0;
    // The names are all collected before the first deletion, because deleting during an
    // enumeration would shift the indexes. The children's results can be ignored: a child that
    // remains makes the final delete fail, and that gives the answer.
    if (EnumerateSectionsEx(udeRegistryClass, path, names, count) && count > 0)
      for (const auto& name : names) DeleteKeys(udeRegistryClass, regwin::JoinKey(path, name));
    return DeleteKeyUnder(udeRegistryClass, path);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Registry.DeleteKeys)");
    return false;
  }
}

// Opens the key without creating it, so a missing key is a logged failure, as is a missing value.
// An empty value_key_ addresses the key's default value.
bool cRegistry::DeleteValue() {
  win::RegKey key;
  if (regwin::OpenKey(class_key_, section_key_, kWriteAccess, key) != ERROR_SUCCESS) {
    LogRegistryFailure(26001, L" Failed to open key '" + RootText(class_key_) + L"',Section: '" +
                                  section_key_ + L"' for delete access");
    return false;
  }
  if (RegDeleteValueW(key.get(), value_key_.c_str()) != ERROR_SUCCESS) {
    LogRegistryFailure(26001, L" Failed to delete registry Key: '" + RootText(class_key_) +
                                  L"',Section: '" + section_key_ + L"',Key: '" + value_key_);
    return false;
  }
  return true;
}

bool cRegistry::ValueExists() {
  win::RegKey key;
  if (regwin::OpenKey(class_key_, section_key_, KEY_QUERY_VALUE, key) != ERROR_SUCCESS)
    return false;
  DWORD type = 0, size = 0;
  LONG rc = RegQueryValueExW(key.get(), value_key_.c_str(), nullptr, &type, nullptr, &size);
  // Only the existence matters, so a report that the data needs more room counts as found.
  return rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA;
}

// The object stays on this address afterwards. The type is not a parameter, so value_type_ must be
// set before the call.
void cRegistry::SetValue(RegistryClass udeRegistryClass, std::wstring_view strSectionKey,
                         std::wstring_view strValueKey, const RegValue& vValue) {
  class_key_ = udeRegistryClass;
  section_key_ = strSectionKey;
  value_key_ = strValueKey;
  SetValue(vValue);
}

void cRegistry::RemoveValue(RegistryClass udeRegistryClass, std::wstring_view strSectionKey,
                            std::wstring_view strValueKey) {
  class_key_ = udeRegistryClass;
  section_key_ = strSectionKey;
  value_key_ = strValueKey;
  // The result is dropped, so a failed removal shows only in the log.
  DeleteValue();
}

// A missing key or value returns default_ without a log line. A value that was found but could not
// be read is logged and returns an empty value instead, so the two cases can be told apart when
// default_ is not empty.
RegValue cRegistry::Value() {
  win::RegKey key;
  regwin::OpenKey(class_key_, section_key_, KEY_QUERY_VALUE, key);
  DWORD type = 0, size = 0;
  LONG rc = key ? RegQueryValueExW(key.get(), value_key_.c_str(), nullptr, &type, nullptr, &size)
                : ERROR_FILE_NOT_FOUND;
  if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) return default_;
  try {
    value_type_ = type;
    regtext::RawValue raw;
    rc = regwin::ReadRaw(key.get(), value_key_, raw);
    if (rc != ERROR_SUCCESS) {
      errors::SetErrorFromHResult(HRESULT_FROM_WIN32(rc), regwin::SystemMessage(rc));
      basCoreEngine::WriteErrorLog(L"(Registry.Value.Get)", false);
      return RegValue{};
    }
    // Stored again from the actual read, since another program may have changed the type after the
    // first query.
    value_type_ = raw.type;
    const auto& d = raw.data;
    switch (raw.type) {
      case kRegSz:
      case kRegMultiSz: {
        if (d.empty()) return std::wstring();
        std::wstring s = WithoutTerminator(regtext::TextOfData(d));
        // With honor_value_ set, a multi-string is cut at its first NUL and gives only its first
        // text.
        if (raw.type == kRegSz || honor_value_) return regtext::UpToNul(s);
        return SplitAtNul(s);
      }
      case kRegExpandSz: {
        if (d.empty()) return std::wstring();
        std::wstring s = WithoutTerminator(regtext::TextOfData(d));
        // honor_value_ returns the stored text with its variable names, which a caller needs in
        // order to write it back unchanged.
        if (honor_value_) return s;
        return Expand(s);
      }
      case kRegDword:
      case kRegDwordBigEndian: {
        // The zeros fill in for data shorter than four bytes: as REG_DWORD the bytes 01 02 give
        // 513. In big-endian order 00 00 01 00 gives 256. Numbers above 2147483647 come back
        // negative, so FF FF FF FF is -1.
        uint8_t b[4] = {};
        std::memcpy(b, d.data(), std::min<size_t>(4, d.size()));
        uint32_t v = raw.type == kRegDword
                         ? (b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24)
                         : (b[3] | b[2] << 8 | b[1] << 16 | static_cast<uint32_t>(b[0]) << 24);
        return static_cast<int32_t>(v);
      }
      default: {
        // For other types binary_ selects the form of the result: all bytes, or a number made from
        // the first four in little-endian order, so 10 00 00 00 05 gives 16. Empty data gives an
        // empty value in the first form and 0 in the second.
        if (binary_) {
          if (d.empty()) return RegValue{};
          return d;
        }
        uint32_t v = 0;
        for (size_t i = 0; i < 4 && i < d.size(); ++i) v |= static_cast<uint32_t>(d[i]) << (8 * i);
        return static_cast<int32_t>(v);
      }
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(Registry.Value.Get)");
    return RegValue{};
  }
}

// Creates the key when it is missing, then writes in the form chosen by value_type_. Failures of
// the registry calls are only logged, while a value that cannot be converted raises out of this
// method after the key may already have been created.
void cRegistry::SetValue(const RegValue& vValue) {
  win::RegKey key;
  auto failure_text = [&] {
    return L" Failed to set registry value Key: '" + RootText(class_key_) + L"',Section: '" +
           section_key_ + L"',Key: '" + value_key_ + L"' to value: '" + ValueAsLogText(vValue) +
           L"'";
  };
  if (regwin::CreateKey(class_key_, section_key_, key) != ERROR_SUCCESS) {
    LogRegistryFailure(26001, failure_text());
    return;
  }
  // Stays in place for a type that no case writes, so such a call ends in the failure log and not
  // in silence.
  LONG rc = ERROR_INVALID_DATA;
  const wchar_t* name = value_key_.c_str();
  switch (value_type_) {
    case kRegBinary:
      if (auto bytes = std::get_if<std::vector<uint8_t>>(&vValue)) {
        rc =
            RegSetValueExW(key.get(), name, 0, REG_BINARY, bytes->empty() ? nullptr : bytes->data(),
                           static_cast<DWORD>(bytes->size()));
      } else {
        int32_t n = ValueAsNumber(vValue);
        rc = RegSetValueExW(key.get(), name, 0, REG_NONE, reinterpret_cast<const BYTE*>(&n), 4);
      }
      break;
    case kRegDword:
    case kRegDwordBigEndian: {
      int32_t n = ValueAsNumber(vValue);
      rc = RegSetValueExW(key.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), 4);
      break;
    }
    case kRegSz:
    case kRegExpandSz:
    case kRegMultiSz: {
      // A list of texts goes into a multi-string value as one string each.
      if (auto list = std::get_if<std::vector<std::wstring>>(&vValue);
          list && value_type_ == kRegMultiSz) {
        std::vector<uint8_t> data = regtext::MultiStringData(*list);
        rc = RegSetValueExW(key.get(), name, 0, REG_MULTI_SZ, data.data(),
                            static_cast<DWORD>(data.size()));
        break;
      }
      std::wstring s = ValueAsText(vValue);
      // Without honor_type_ the text decides the type: "%TEMP%\x" is stored as REG_EXPAND_SZ and
      // plain text as REG_SZ, even if value_type_ says otherwise.
      DWORD type = honor_type_ ? value_type_ : (LooksExpandable(s) ? REG_EXPAND_SZ : REG_SZ);
      std::vector<uint8_t> data;
      // The two zero bytes are the terminating 16-bit NUL, so "ab" takes six bytes. An empty text
      // is stored with no data at all, which Value() reads back as an empty text.
      if (!s.empty()) {
        data = regtext::DataOfText(s);
        data.push_back(0);
        data.push_back(0);
      }
      rc = RegSetValueExW(key.get(), name, 0, type, data.empty() ? nullptr : data.data(),
                          static_cast<DWORD>(data.size()));
      break;
    }
    default:
      break;  // REG_NONE, REG_LINK and unknown types are not written
  }
  if (rc != ERROR_SUCCESS) LogRegistryFailure(-2147194455, failure_text());
}

// A key that cannot be opened gives true with an empty list, so true does not prove that the key
// exists. After a failed enumeration the result is false, but the list and the count still cover
// the names read before it.
bool cRegistry::EnumerateValuesEx(RegistryClass udeRegistryClass, std::wstring_view strSectionKey,
                                  std::vector<std::wstring>& strKeyNames, int32_t& lngKeyCount) {
  strKeyNames.clear();
  lngKeyCount = 0;
  try {
    win::RegKey key;
    if (regwin::OpenKey(udeRegistryClass, strSectionKey, KEY_QUERY_VALUE, key) != ERROR_SUCCESS)
      return true;
    LONG rc = regwin::ValueNames(key.get(), strKeyNames);
    // Names are cut at the first NUL, because the calls that later take them would stop there
    // anyway.
    for (auto& n : strKeyNames) n = regtext::UpToNul(n);
    lngKeyCount = static_cast<int32_t>(strKeyNames.size());
    if (rc != ERROR_SUCCESS) {
      LogRegistryFailure(-2147194454, regwin::SystemMessage(static_cast<DWORD>(rc)));
      return false;
    }
    return true;
  } catch (...) {
    basCoreEngine::LogCaught(L"(Registry.EnumerateValuesEx)");
    return false;
  }
}

bool cRegistry::EnumerateValues(std::vector<std::wstring>& strKeyNames, int32_t& lngKeyCount) {
  return EnumerateValuesEx(class_key_, section_key_, strKeyNames, lngKeyCount);
}

bool cRegistry::EnumerateSectionsEx(RegistryClass udeRegistryClass, std::wstring_view strSectionKey,
                                    std::vector<std::wstring>& sSect, int32_t& iSectCount,
                                    int32_t lngDefaultBuffer, int32_t lngIncreaseBuffer) {
  sSect.clear();
  iSectCount = 0;
  try {
    // The buffer size is only a hint for reserving space; zero, negative and very large numbers
    // are ignored.
    if (lngDefaultBuffer > 0 && lngDefaultBuffer < 100000)
      sSect.reserve(static_cast<size_t>(lngDefaultBuffer));
    (void)lngIncreaseBuffer;  // growth is the vector's own
    win::RegKey key;
    // As with values, a key that cannot be opened counts as having no subkeys. DeleteKeys then
    // goes straight on to deleting the key itself.
    if (regwin::OpenKey(udeRegistryClass, strSectionKey, KEY_ENUMERATE_SUB_KEYS, key) !=
        ERROR_SUCCESS)
      return true;
    LONG rc = regwin::SubKeyNames(key.get(), sSect);
    for (auto& n : sSect) n = regtext::UpToNul(n);
    iSectCount = static_cast<int32_t>(sSect.size());
    if (rc != ERROR_SUCCESS) {
      LogRegistryFailure(-2147194454, regwin::SystemMessage(static_cast<DWORD>(rc)));
      return false;
    }
    return true;
  } catch (...) {
    // The caught exception is made the current error first, so that its description can go into
    // the log line.
    errors::SetErrorFromCurrentException();
    LogRegistryFailure(-2147194454, errors::Current().description);
    return false;
  }
}

bool cRegistry::EnumerateSectionsPattern(std::wstring_view sSectionKey,
                                         std::wstring_view strPattern,
                                         std::vector<std::wstring>& sSect, int32_t& iSectCount,
                                         int32_t lngDefaultBuffer, int32_t lngIncreaseBuffer) {
  // Takes the root from the object but the path from the argument; section_key_ is neither used
  // nor changed.
  bool ok = EnumerateSectionsEx(class_key_, sSectionKey, sSect, iSectCount, lngDefaultBuffer,
                                lngIncreaseBuffer);
  // Filtering also runs after a failed enumeration, on whatever names were read, so the count has
  // to be taken again below.
  std::erase_if(sSect,
                [&](const std::wstring& n) { return !regtext::MatchesPattern(n, strPattern); });
  iSectCount = static_cast<int32_t>(sSect.size());
  return ok;
}

bool cRegistry::EnumerateSections(std::vector<std::wstring>& sSect, int32_t& iSectCount,
                                  int32_t lngDefaultBuffer, int32_t lngIncreaseBuffer) {
  return EnumerateSectionsEx(class_key_, section_key_, sSect, iSectCount, lngDefaultBuffer,
                             lngIncreaseBuffer);
}

// Copies the values of one key and then, when recursive, calls itself for each subkey. Without
// blnForce the first failure ends the copy and leaves what was already written. With it the copy
// carries on and reports true, except for a refusal at the start or an exception.
bool cRegistry::CopySection(RegistryClass udeOriginalRegistryClass,
                            std::wstring_view strOriginalSection,
                            RegistryClass udeDestinationRegistryClass,
                            std::wstring_view strDestinationSection, bool blnRecursive,
                            bool blnForce) {
  try {
    std::wstring src = regwin::TrimKeyPath(strOriginalSection);
    std::wstring dst = regwin::TrimKeyPath(strDestinationSection);
    // A destination inside the source would copy itself without end.
    if (udeOriginalRegistryClass == udeDestinationRegistryClass &&
        (text::EqualsNoCase(src, dst) ||
         (blnRecursive && text::StartsWithNoCase(dst, src.empty() ? src : src + L"\\")))) {
      // A recursive copy from "A\B" to "A\B\C" ends up here, while "A\BC" is allowed, because the
      // comparison includes the backslash after B. An empty source means the whole root, so a
      // recursive copy within that root is refused too.
      LogRegistryFailure(26001, L" Refused to copy '" + src + L"' into itself: '" + dst + L"'");
      return false;
    }
    bool result =
        CopyValuesRaw(udeOriginalRegistryClass, src, udeDestinationRegistryClass, dst, blnForce);
    // The object is moved to the source and switched to binary reading, and it stays that way
    // after the call. A recursive copy leaves it on the last subkey visited, so callers must set
    // the address again.
    class_key_ = udeOriginalRegistryClass;
    section_key_ = src;
    binary_ = true;
    if (!result && !blnForce) return false;
    if (blnRecursive) {
      std::vector<std::wstring> names;
      int32_t count = 0;
      // The names are held in a list of their own at each level, so keys created during the copy
      // do not disturb the loop.
      if (!EnumerateSectionsEx(udeOriginalRegistryClass, src, names, count) && !blnForce)
        return false;
      for (const auto& name : names) {
        result =
            CopySection(udeOriginalRegistryClass, regwin::JoinKey(src, name),
                        udeDestinationRegistryClass, regwin::JoinKey(dst, name), true, blnForce);
        if (!result && !blnForce) return false;
      }
    }
    return result || blnForce;
  } catch (...) {
    basCoreEngine::LogCaught(L"(Registry.CopySection)");
    return false;
  }
}

// Remote mode has to be switched on before the root is chosen. Methods that assign class_key_
// directly, such as the four-argument SetValue, do not connect.
void cRegistry::SetClassKey(RegistryClass eKey) {
  class_key_ = eKey;
  if (is_remote_) ConnectRegistryClass();
}

// All callers share one address and one set of flags, so each must set what it depends on and not
// expect it to survive another caller's use.
cRegistry& Registry() {
  static cRegistry instance;
  return instance;
}
