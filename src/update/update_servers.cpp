/*
 * Holds the update servers in memory, moves them to and from one section of the settings file, and
 * compares version texts. Loading turns numbered entries into list elements and skips blank ones;
 * saving writes the list back, numbered from 1 without gaps. When a load takes no server, the
 * built-in ones go to the file alone, so the list stays empty until the next load. The settings
 * accessor is shared and remembers its section, so the load and save routines hold an
 * UpdateSection while they work, and the private helpers rely on their caller's.
 */
#include "update/update_servers.h"

#include <cwctype>

#include "foundation/cpu.h"
#include "foundation/error_log.h"
#include "foundation/format_text.h"
#include "foundation/ini.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "startup/settings_files.h"
#include "update/password_protect.h"

namespace basUpdate {

bool UpdateRunning = false;
bool UpdateSilent = false;
bool UpdateShownAfterSilent = false;
std::wstring PendingMainVersion;

namespace {

constexpr const wchar_t* kSection = L"DavazezUpdate";
// The suffixes SaveUpdateServer writes. EntryOfKey recognises a key only by this list, so a field
// stored there but absent here would be left behind when old entries are deleted.
constexpr const wchar_t* kFields[] = {L"Title",   L"Name",         L"Port",     L"Description",
                                      L"InfoFile", L"InUse",       L"Default",  L"UseIEConfigs",
                                      L"UserName", L"Password",    L"Proxy"};

// Points the shared settings accessor at the update section for the life of
// the object; the outermost one sets it back to "Korvanta" (every other user
// expects that) with an empty default.
class UpdateSection {
 public:
  UpdateSection() {
    // Only the outermost object selects the settings file; nested ones just select the section
    // again.
    if (depth_++ == 0) basDefender::SettingsINI();
    MainSettingsINI().SetSection(kSection);
  }
  ~UpdateSection() {
    cINI& ini = MainSettingsINI();
    if (--depth_ == 0) {
      ini.SetSection(L"Korvanta");
      ini.SetDefault(L"");
    } else {
      // A nested object hands the section back still selected, because its caller goes on using
      // it: SaveUpdateServers writes the count after its calls to SaveUpdateServer.
      ini.SetSection(kSection);
    }
  }
  UpdateSection(const UpdateSection&) = delete;
  UpdateSection& operator=(const UpdateSection&) = delete;

 private:
  // Number of live objects, shared by all of them. It is a plain int without locking, so the
  // objects must not be created on several threads at once.
  static inline int depth_ = 0;
};

// One diagnostic entry of its own in the error log (debug mode only).
void Diagnostic(std::wstring_view text, int32_t number) {
  // Drops an error still set from earlier work, so that the entry stands for itself.
  errors::ClearError();
  basCoreEngine::WriteErrorLog(std::wstring(text) + std::to_wstring(number));
}

bool ReadFlag(int32_t index, std::wstring_view field) {
  return basDefender::ReadNumber(ServerKey(index, field), L"") != 0;
}

// Empty text counts as blank too.
bool IsBlank(std::wstring_view text) {
  for (wchar_t c : text)
    if (c != L' ' && c != L'\t') return false;
  return true;
}

// The whole text as a number (blanks around it allowed); nullopt when it is not one.
std::optional<double> WholeNumber(std::wstring_view text) {
  while (!text.empty() && text.front() == L' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == L' ') text.remove_suffix(1);
  size_t i = 0, digits = 0;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) ++i;
  for (; i < text.size() && std::iswdigit(text[i]); ++i) ++digits;
  if (i < text.size() && text[i] == L'.')
    for (++i; i < text.size() && std::iswdigit(text[i]); ++i) ++digits;
  // At least one digit is needed and nothing may follow the number: "2.", ".5" and "-3" pass,
  // while "2x", "1e3" and "." give nullopt.
  if (digits == 0 || i != text.size()) return std::nullopt;
  return std::stod(std::string(text.begin(), text.end()));
}

// The entry number of a per-server key ("UpdateServer12Title" -> 12), 0 for other keys.
int32_t EntryOfKey(std::wstring_view key) {
  constexpr std::wstring_view kPrefix = L"UpdateServer";
  if (!text::StartsWithNoCase(key, kPrefix)) return 0;
  key.remove_prefix(kPrefix.size());
  int64_t n = 0;
  size_t i = 0;
  // The bound on n stops the loop before a long run of digits can overflow the 64-bit value; a
  // number above INT32_MAX is then refused below.
  for (; i < key.size() && key[i] >= L'0' && key[i] <= L'9' && n < INT32_MAX; ++i)
    n = n * 10 + (key[i] - L'0');
  // "UpdateServerCount" has no digit after the prefix and ends here with 0, so the count key is
  // never taken for an entry.
  if (i == 0 || n > INT32_MAX) return 0;
  // The rest must be exactly one known field name; "UpdateServer3TitleX" gives 0.
  for (const wchar_t* field : kFields)
    if (text::EqualsNoCase(key.substr(i), field)) return static_cast<int32_t>(n);
  return 0;
}

// Keys of entries past count stay in the file otherwise, and an old password
// would outlive its server.
void DeleteEntriesBeyond(int32_t count) {
  // Works on the section currently selected, so the caller must hold an UpdateSection. The keys
  // are collected before the first deletion, which keeps the deletions out of the enumeration.
  cINI& ini = MainSettingsINI();
  std::vector<std::wstring> keys;
  int32_t found = 0;
  ini.GetKeys(keys, found);
  for (const std::wstring& key : keys) {
    // With count 2, "UpdateServer3Name" gives 3 and is deleted; "UpdateServer2Name" and keys that
    // belong to no entry (0) stay.
    if (EntryOfKey(key) > count) {
      ini.SetKey(key);
      ini.DeleteValue();
    }
  }
}

// The highest entry number that has any key in the section: a stored count
// beyond it reads nothing, so the load stops there.
int32_t HighestStoredEntry() {
  std::vector<std::wstring> keys;
  int32_t found = 0, highest = 0;
  MainSettingsINI().GetKeys(keys, found);
  for (const std::wstring& key : keys) highest = std::max(highest, EntryOfKey(key));
  return highest;
}

void MigrateToVersion2() {
  auto version = WholeNumber(basDefender::ReadText(L"Version", L"0"));
  // LoadUpdateServers catches this and resets the stored list to the built-in servers.
  if (!version) errors::Raise(errors::kTypeMismatch, L"类型不匹配");
  if (*version >= 2) return;
  // Stored before the entries are changed, so the next load returns at the check above and in-use
  // choices made after the migration are not overwritten.
  basDefender::WriteText(L"Version", L"2");
  for (cUpdateServer& s : UpdateServers()) {
    // The file host constant is in lower case, hence the folding. That server is switched off and
    // given its current path; all others are switched on, whatever was stored.
    if (text::Lower(s.strServer) == update_hosts::kFileHost) {
      s.blnInUse = false;
      s.strURL = update_hosts::kFileHostInfoPath;
    } else {
      s.blnInUse = true;
    }
  }
  SaveUpdateServers();
}

}  // namespace

// Created at the first call. The reference to the vector stays good, but references to its
// elements must not be kept across a load or a removal.
std::vector<cUpdateServer>& UpdateServers() {
  static std::vector<cUpdateServer> servers;
  return servers;
}

cUpdateServer& UpdateServer(int32_t index) {
  auto& list = UpdateServers();
  // The test for values below 1 comes first, so only positive numbers reach the unsigned cast.
  if (index < 1 || static_cast<size_t>(index) > list.size())
    errors::Raise(errors::kSubscript, L"下标越界");
  return list[static_cast<size_t>(index) - 1];
}

// Index 12 and field "Title" give "UpdateServer12Title". EntryOfKey takes such keys apart again,
// so the two must keep the same form.
std::wstring ServerKey(int32_t index, std::wstring_view field) {
  return basHelper::FormatText(L"UpdateServer%1", {std::to_wstring(index)}) + std::wstring(field);
}

bool IsUpdateServerReady() {
  try {
    return !UpdateServers().empty();
  } catch (...) {
    basCoreEngine::LogCaught(L"(IsUpdateServerReady)");
    return false;
  }
}

void LoadUpdateServers() {
  auto& list = UpdateServers();
  list.clear();
  try {
    int32_t taken = 0;
    {
      UpdateSection section;
      int32_t count = basDefender::ReadNumber(L"UpdateServerCount", L"0");
      Diagnostic(L"(Update.Servers.Load)Count=", count);
      MainSettingsINI().SetDefault(L"");
      // With a count of 5 but keys only up to entry 2, two entries are read. A count of zero or
      // less skips the loop, which leads to the built-in servers.
      int32_t last = std::min(count, HighestStoredEntry());
      for (int32_t i = 1; i <= last; ++i) {
        std::wstring host = basDefender::ReadText(ServerKey(i, L"Name"), L"");
        // Skipping closes the gap in memory: if entry 2 is blank, stored entry 3 becomes server 2.
        // The file keeps its old numbers until the list is saved.
        if (IsBlank(host)) continue;
        cUpdateServer s;
        s.strServer = host;
        s.lngPort = basDefender::ReadNumber(ServerKey(i, L"Port"), L"");
        if (s.lngPort < 1 || s.lngPort > 65535) s.lngPort = 80;
        s.blnDefault = ReadFlag(i, L"Default");
        s.blnUseIEConfigs = ReadFlag(i, L"UseIEConfigs");
        s.blnInUse = ReadFlag(i, L"InUse");
        s.strDescription = basDefender::ReadText(ServerKey(i, L"Description"), L"");
        s.strURL = basDefender::ReadText(ServerKey(i, L"InfoFile"), L"");
        auto password = update_password::Reveal(basDefender::ReadText(ServerKey(i, L"Password"), L""));
        if (!password) {
          // Enciphered by another user or damaged: the server stays, without it.
          errors::SetError(errors::kPermissionDenied, L"无法解密更新服务器的密码");
          basCoreEngine::WriteErrorLog(L"(Update.Servers.Password)");
        }
        s.strPassword = password.value_or(L"");
        s.strProxy = basDefender::ReadText(ServerKey(i, L"Proxy"), L"");
        s.strTitle = basDefender::ReadText(ServerKey(i, L"Title"), L"");
        s.strUserName = basDefender::ReadText(ServerKey(i, L"UserName"), L"");
        list.push_back(std::move(s));
        ++taken;
      }
      // Must stay inside this block, because the version is read from the update section. An empty
      // list is not migrated.
      if (taken > 0) MigrateToVersion2();
    }
    if (taken == 0) AddDefaultUpdateServers(true);
  } catch (...) {
    basCoreEngine::LogCaught(L"Update.Servers.Load");
    AddDefaultUpdateServers(true);
  }
}

void AddDefaultUpdateServers(bool reset) {
  try {
    UpdateSection section;
    // With the count at 0 the check below always finds an empty list, and the two servers are
    // written over entries 1 and 2.
    if (reset) basDefender::WriteText(L"UpdateServerCount", L"0");
    int32_t count = basDefender::ReadNumber(L"UpdateServerCount", L"0");
    Diagnostic(L"(Update.Servers.Default)PreCount=", count);
    if (count < 1) {
      // Stored as not in use, the same state the migration gives this host; the second server is
      // the one switched on.
      SaveUpdateServer(-1, L"澄岚工坊更新服务器#2(双线)", update_hosts::kFileHost, 80,
                       update_hosts::kFileHostInfoPath, false, true, true,
                       L"澄岚工坊更新服务器#2(电信+网通双线)", L"", L"", L"");
      cpu_platform::PumpMessages();
      SaveUpdateServer(-1, L"澄岚工坊更新服务器#1(电信)", update_hosts::kSiteHost, 80,
                       update_hosts::kSiteHostInfoPath, true, true, true,
                       L"澄岚工坊更新服务器#1(电信)", L"", L"", L"");
    }
    std::wstring after = basDefender::ReadText(L"UpdateServerCount", L"");
    errors::ClearError();
    basCoreEngine::WriteErrorLog(L"(Update.Servers.Default)PostCount=" + after);
    // Runs only after a reset. The new servers have overwritten entries 1 and 2 field by field,
    // but a former entry 3 would still have its keys.
    if (reset) DeleteEntriesBeyond(basDefender::ReadNumber(L"UpdateServerCount", L"0"));
  } catch (...) {
    basCoreEngine::LogCaught(L"(Update.Servers.Default)");
  }
}

// Failures are logged here and not passed on, so a caller cannot tell that an entry was not
// written. With an explicit index the stored count is untouched and remains the caller's task.
void SaveUpdateServer(int32_t index, std::wstring_view title, std::wstring_view host,
                      int32_t port, std::wstring_view info_path, bool in_use, bool is_default,
                      bool use_ie_configs, std::wstring_view description,
                      std::wstring_view user_name, std::wstring_view password,
                      std::wstring_view proxy) {
  try {
    UpdateSection section;
    // Never stored in the clear: a password that cannot be enciphered is left
    // out (and logged), the server is still saved.
    auto stored_password = update_password::Protect(password);
    if (!stored_password) {
      errors::SetError(errors::kPermissionDenied, L"无法加密更新服务器的密码");
      basCoreEngine::WriteErrorLog(L"(Update.Servers.Password)");
      stored_password = std::wstring();
    }
    // Remembered now because index is replaced by the real entry number; a stored count of 2 makes
    // the new entry 3.
    const bool append = index == -1;
    if (append) {
      index = basDefender::ReadNumber(L"UpdateServerCount", L"0") + 1;
      Diagnostic(L"(Update.Servers.Add)Count=", index);
    }
    auto write = [&](std::wstring_view field, std::wstring_view value) {
      basDefender::WriteText(ServerKey(index, field), value);
    };
    write(L"Title", title);
    write(L"Name", host);
    write(L"Port", std::to_wstring(port));
    write(L"Description", description);
    write(L"InfoFile", info_path);
    write(L"InUse", basDefender::SwitchValue(in_use));
    write(L"Default", basDefender::SwitchValue(is_default));
    write(L"UseIEConfigs", basDefender::SwitchValue(use_ie_configs));
    write(L"UserName", user_name);
    write(L"Password", *stored_password);
    write(L"Proxy", proxy);
    if (append) {
      // Written after all the fields, so a failure among them leaves the old count, and the next
      // append uses the same number again.
      basDefender::WriteNumber(L"UpdateServerCount", index);
      Diagnostic(L"(Update.Servers.Add.Finish)Count=", index);
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(Update.Servers.Add)");
  }
}

void SaveUpdateServers() {
  // Held beyond the loop, since the count and the deletions below need the section as well.
  UpdateSection section;
  const auto& list = UpdateServers();
  const int32_t count = static_cast<int32_t>(list.size());
  for (int32_t i = 1; i <= count; ++i) {
    const cUpdateServer& s = list[static_cast<size_t>(i) - 1];
    SaveUpdateServer(i, s.strTitle, s.strServer, s.lngPort, s.strURL, s.blnInUse, s.blnDefault,
                     s.blnUseIEConfigs, s.strDescription, s.strUserName, s.strPassword,
                     s.strProxy);
  }
  // The count shrinks before the surplus keys are deleted, so it no longer covers them when they
  // go.
  basDefender::WriteNumber(L"UpdateServerCount", count);
  DeleteEntriesBeyond(count);
}

void RemoveUpdateServer(int32_t index) {
  UpdateServer(index);  // error 9 outside the list
  auto& list = UpdateServers();
  list.erase(list.begin() + (index - 1));
}

std::wstring GetUpdateAppFolder() { return basHelper2::GetAppFolder(); }

std::wstring GetServerCacheFileName(int32_t index) {
  std::wstring name = L"KorvantaCache__#{i}#.update";
  const std::wstring number = std::to_wstring(index);
  // Ends because the digits put in can never form "{i}" again.
  for (size_t at; (at = name.find(L"{i}")) != std::wstring::npos;) name.replace(at, 3, number);
  return name;
}

// "1.10" is newer than "1.9", "1.2.1" is newer than "1.2", and "1.02" equals "1.2", which answers
// false. Against an empty stored text, any non-empty offer is newer.
bool VersionTextIsNewer(std::wstring_view offered, std::wstring_view stored) {
  auto digits = [](std::wstring_view part) {
    // An empty part is not a number; it is compared as text and sorts before any other part.
    if (part.empty()) return false;
    for (wchar_t c : part)
      if (c < L'0' || c > L'9') return false;
    return true;
  };
  // <0, 0, >0 for one part of each.
  auto compare = [&](std::wstring_view a, std::wstring_view b) -> int {
    if (digits(a) && digits(b)) {
      while (a.size() > 1 && a.front() == L'0') a.remove_prefix(1);
      while (b.size() > 1 && b.front() == L'0') b.remove_prefix(1);
      // Without leading zeros the longer number is the larger, and equal lengths can be compared
      // character by character. Nothing is converted, so long parts cannot overflow.
      if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    }
    int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  };
  for (;;) {
    size_t da = offered.find(L'.'), db = stored.find(L'.');
    int c = compare(offered.substr(0, da), stored.substr(0, db));
    if (c != 0) return c > 0;
    // All parts so far were equal and at least one text has ended: the offer is newer only if it
    // alone goes on.
    if (da == std::wstring_view::npos || db == std::wstring_view::npos)
      return da != std::wstring_view::npos && db == std::wstring_view::npos;
    offered.remove_prefix(da + 1);
    stored.remove_prefix(db + 1);
  }
}

bool IsNewerVersion(std::wstring_view tag, std::wstring_view offered) {
  basDefender::SettingsINI();  // file mode, section "Korvanta"
  std::wstring stored;
  if (text::EqualsNoCase(tag, L"KorvantaMain")) {
    // Without the main program in the folder there is nothing to compare, and PendingMainVersion
    // keeps its former value.
    if (!os::FileExists(GetUpdateAppFolder() + L"Korvanta.exe")) return false;
    stored = basDefender::ReadText(L"MainVersion", L"");
    // Set before the comparison, so it holds the offer even when the answer is false.
    PendingMainVersion = offered;
  } else {
    stored = basDefender::ReadText(std::wstring(tag) + L"Version", L"");
  }
  MainSettingsINI().SetDefault(L"");
  return VersionTextIsNewer(offered, stored);
}

}  // namespace basUpdate
