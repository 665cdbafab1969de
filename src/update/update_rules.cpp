/*
 * Turns the plain values of an update check into decisions and texts, so that the check itself is
 * left with downloading, logging and asking. A probe's time and size become a speed, the speeds
 * and in-use flags pick a server, and once the archives are opened the pick may move to a server
 * whose archive gave an information file. Server numbers passed in and out are 1-based while the
 * vectors are indexed from 0, and a speed of -1 marks a server without an answer. The functions
 * keep no state between calls; ExtractInfoFile is the one that writes or removes a file.
 */
#include "update/update_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "foundation/text_codec.h"
#include "readers/archive/entry_name.h"
#include "readers/archive/unpack_budget.h"
#include "readers/zip/zip_reader.h"
#include "update/update_info.h"

namespace update_rules {

// The pointers lead into the caller's vector, so they hold only until it is changed or destroyed.
std::vector<const cUpdateProgress*> VisibleEntries(const std::vector<cUpdateProgress>& entries,
                                                   bool show_detail) {
  std::vector<const cUpdateProgress*> shown;
  for (const auto& entry : entries)
    if (IsListed(entry.udeLevel, show_detail)) shown.push_back(&entry);
  return shown;
}

int32_t ProbeSpeed(double elapsed_ms, uint64_t size) {
  double ms = std::nearbyint(elapsed_ms);  // default rounding: halves to even
  // Written as a negated comparison so that a NaN is caught as well as 0 and negative times; the
  // division below then has a divisor of at least 1.
  if (!(ms >= 1)) ms = 1;
  if (size < 1) size = 1;
  const double speed = std::floor(static_cast<double>(size) / ms);
  // An answered probe must stay above 0, because ChooseServer takes a best speed below 1 to mean
  // that nobody answered. 500 bytes in 1200 ms give floor(0.41) = 0 and so count as 1.
  if (speed < 1) return 1;
  // Clamped while still a double: converting a value beyond the int32_t range would be undefined.
  if (speed > 2147483647.0) return 2147483647;
  return static_cast<int32_t>(speed);
}

AccessChoice AccessFor(const cUpdateServer& server) {
  // The browser setting is tested first, so a proxy stored for the same server does not change the
  // type.
  if (server.blnUseIEConfigs) return {0, L"采用IE网络连接设置"};
  if (!server.strProxy.empty()) return {3, L"采用自定义代理连接"};
  return {1, L"采用直接连接"};
}

bool MayTryServer(const cUpdateServer& server, bool try_unselected) {
  return server.blnInUse || try_unselected;
}

int32_t FirstAvailableServer(const std::vector<cUpdateServer>& servers, bool try_unselected) {
  for (size_t i = 0; i < servers.size(); ++i)
    if (servers[i].lngSpeed != -1 && MayTryServer(servers[i], try_unselected))
      return static_cast<int32_t>(i + 1);
  return -1;
}

int32_t ChooseServer(const std::vector<cUpdateServer>& servers, bool check_speed,
                     bool try_unselected) {
  if (!check_speed) return FirstAvailableServer(servers, try_unselected);
  // Starting at 0 keeps the -1 of unanswered servers from ever becoming the best. With speeds -1,
  // 120, 300, 300, all in use, best ends at 300 and the loop below returns 3, the earlier of the
  // two.
  int32_t best = 0;
  for (const auto& server : servers)
    if (MayTryServer(server, try_unselected) && server.lngSpeed > best) best = server.lngSpeed;
  if (best < 1) return FirstAvailableServer(servers, try_unselected);
  for (size_t i = 0; i < servers.size(); ++i)
    if (MayTryServer(servers[i], try_unselected) && servers[i].lngSpeed == best)
      return static_cast<int32_t>(i + 1);
  return -1;
}

int32_t ServerAfterExtraction(int32_t selected, const std::vector<bool>& extracted) {
  // The lower bound is tested before the cast and the index: a selection of -1 or 0 would
  // otherwise wrap to a huge number.
  if (selected >= 1 && static_cast<size_t>(selected) <= extracted.size() &&
      extracted[selected - 1])
    return selected;
  for (size_t i = 0; i < extracted.size(); ++i)
    if (extracted[i]) return static_cast<int32_t>(i + 1);
  return selected;
}

std::wstring ServerStateNotice(std::wstring_view title, std::wstring_view state) {
  if (state == L"0") return std::wstring(title) + L"暂时不可用。";
  if (state == L"9") return std::wstring(title) + L"停止使用。";
  // An empty result means there is nothing to tell; an empty or unknown state ends here too.
  return {};
}

bool SameStoredServers(const std::vector<cUpdateServer>& a, const std::vector<cUpdateServer>& b) {
  auto stored = [](const cUpdateServer& s) {
    // std::tie builds tuples of references, so no strings are copied. A newly stored field has to
    // be added here, or a change to it goes unnoticed.
    return std::tie(s.strTitle, s.strServer, s.lngPort, s.strDescription, s.strURL, s.blnInUse,
                    s.blnDefault, s.blnUseIEConfigs, s.strUserName, s.strPassword, s.strProxy);
  };
  // The form with both end iterators also answers false for lists of different length.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [&](const cUpdateServer& x, const cUpdateServer& y) {
                      return stored(x) == stored(y);
                    });
}

bool IsInfoFileEntry(std::wstring_view stored_name) {
  std::wstring raw(stored_name);
  for (auto& c : raw)
    if (c == L'/') c = L'\\';
  // Only the entry stored at the root under exactly this name: a name that
  // needed cleaning (a folder, "..", a drive) is someone else's file.
  return raw == basEntryName::SanitiseEntryName(stored_name) &&
         text::EqualsNoCase(raw, kInfoFileName);
}

std::wstring ExtractInfoFile(const std::wstring& archive, const std::wstring& base_folder) {
  cZip zip;
  if (!zip.GetContents(archive)) return {};
  // One element more than there are entries, because entries are numbered from 1; element 0 stays
  // unused.
  std::vector<bool> chosen(static_cast<size_t>(zip.FileCount()) + 1, false);
  int32_t entry = 0;
  for (int32_t i = 1; i <= zip.FileCount() && !entry; ++i)
    if (IsInfoFileEntry(zip.FileName(i)) && !zip.IsDir(i)) entry = i;
  if (!entry) return {};
  // An entry larger than any information file is not unpacked at all.
  const int32_t size = zip.UnCompressed_Size(entry);
  if (size < 0 || static_cast<uint64_t>(size) > update_info::kMaxInfoFileBytes) return {};
  chosen[entry] = true;
  std::wstring folder = base_folder;
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  const std::wstring target = folder + kInfoFileName;
  // What the entry inflates to is bounded, whatever it states: the reader
  // stops at the cap.
  cUnpackBudget budget(update_info::kMaxInfoFileBytes, 1);
  // The budget is declared after the reader and so is destroyed before it; the pointer is taken
  // back right after unpacking so that the reader never keeps one to a dead object.
  zip.SetBudget(&budget);
  const int16_t status = zip.Unpack(chosen, folder);
  zip.SetBudget(nullptr);
  const std::wstring written = zip.WrittenPath(entry);
  // A done status alone is not enough: no entry may have failed, a path must have been written and
  // the budget must not have run out.
  if (status != kUnpackDone || zip.FailedEntryCount() != 0 || written.empty() || budget.Spent()) {
    // A refused archive leaves no file behind.
    if (!written.empty()) os::RemoveFile(written);
    return {};
  }
  return target;
}

std::wstring FirstBlockedHost(const cHosts& hosts) {
  for (const wchar_t* name : update_hosts::kBlockedHostNames)
    if (hosts.Exists(name)) return name;
  return {};
}

std::wstring HostsBackupName(const os::LocalTime& t) {
  wchar_t text[64];
  // Zero padding gives every field a fixed width, so the names sort by time. Two calls within one
  // second give the same name.
  std::swprintf(text, 64, L"hosts.%04d%02d%02d-%02d%02d%02d.bak", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

std::wstring CountdownPrompt(std::wstring_view message) {
  // The doubled backslash puts a literal backslash and the letter t into the text, not a tab
  // character.
  return std::wstring(message) + L"\r\n 将于 \\t秒 后自动确认";
}

std::wstring ProgressMessage(int32_t percent) {
  if (percent < 0) percent = 0;
  // Stops at 99, so 100 is sent as "P:99"; the end of a run has its own message, FinishMessage.
  if (percent > 99) percent = 99;
  return L"P:" + std::to_wstring(percent);
}

std::wstring InfoMessage(std::wstring_view text) { return L"I:" + std::wstring(text); }

std::wstring FinishMessage(int32_t status) { return L"A:FINISH:" + std::to_wstring(status); }

std::wstring FailureText(int32_t status) {
  switch (status) {
    case kFinishNoServerConfigured: return L"没有配置可用的更新服务器";
    case kFinishServerUnreachable: return L"无法连接更新服务器";
    case kFinishBadInfoFile: return L"更新信息文件无效";
    case kFinishDownloadFailed: return L"无法下载更新包";
    case kFinishBadPackage: return L"更新包已损坏";
    case kFinishVersionError: return L"检查新版本时出错";
    case kFinishNoArchive: return L"无法读取更新信息";
    case kFinishHostsKept: return L"更新网站被屏蔽";
    case kFinishRefusedDestination: return L"更新文件的目标位置不允许";
    case kFinishUnpackedMissing: return L"解压后的更新文件已不存在";
    default:
      // Both bounds are exclusive: 1001 to 1999 are taken as an added HTTP status, so 1404 is
      // shown as 404. Other statuses without a case give the empty text, which callers take as no
      // failure.
      if (status > kFinishAnsweredWithout && status < kFinishAnsweredWithout + 1000)
        return L"更新服务器没有提供更新信息（服务器回答：" +
               std::to_wstring(status - kFinishAnsweredWithout) + L"）";
      return L"";
  }
}

}  // namespace update_rules
