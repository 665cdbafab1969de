#include "startup/entry_services.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "detection/database_load.h"
#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "inspection/explorer_settings.h"
#include "startup/command_line.h"
#include "startup/general_settings.h"
#include "startup/shield_control.h"

namespace basDefender {
namespace {

// The text less its first and last characters (the quotes of a .reg name or
// value); a text too short to hold both stays as it is, so the one-character
// name of a key's default value ("@") and a one-character value come through.
std::wstring Unquote(std::wstring_view s) {
  if (s.size() < 2) return std::wstring(s);
  return std::wstring(s.substr(1, s.size() - 2));
}

void ReplaceAll(std::wstring& s, std::wstring_view from, std::wstring_view to) {
  for (size_t at = 0; (at = s.find(from, at)) != std::wstring::npos; at += to.size())
    s.replace(at, from.size(), to);
}

}  // namespace

void ParseRegistryChangeText(std::wstring_view line, std::wstring& valueName,
                             std::wstring& value) {
  valueName.clear();
  value.clear();
  size_t close = line.find(L']');
  if (close == std::wstring_view::npos) return;
  size_t eq = line.find(L'=', close + 1);
  if (eq == std::wstring_view::npos) {
    valueName = L"(无)";
    value = Unquote(line);
  } else {
    valueName = Unquote(line.substr(close + 1, eq - close - 1));
    if (eq + 1 < line.size()) value = Unquote(line.substr(eq + 1));
  }
  ReplaceAll(value, L"\\\"", L"\"");
  ReplaceAll(value, L"\\\\", L"\\");
}

std::wstring GetRegistryValueDisplayName(int32_t kind, std::wstring_view valueName) {
  struct Label {
    std::wstring name;
    std::wstring_view label;
  };
  // The browser's own value names, as real-time protection names its changes.
  static const Label kLabels[] = {
      {cExporer::IECustomizeSearchKey(), L"IE自定义搜索"},
      {cExporer::IEDefaultPageURLKey(), L"IE缺省主页"},
      {cExporer::IEHomePageKey(), L"IE主页锁定"},
      {cExporer::IELocalPageKey(), L"IE本地页面"},
      {cExporer::IESearchAssistantKey(), L"IE搜索辅助"},
      {cExporer::IESearchPageKey(), L"IE搜索"},
      {cExporer::IEStartPageKey(), L"IE首页"},
      {cExporer::IEWindowTitleKey(), L"IE标题"},
  };
  if (kind == 1 || kind == 2)
    for (const Label& l : kLabels)
      if (text::EqualsNoCase(valueName, l.name)) return std::wstring(l.label);
  return std::wstring(valueName);
}

void AddStartHistory(const std::wstring& title, int32_t kind, HistoryEntryRecord& entry) {
  try {
    if (Settings().SystemLogMax < 1) return;
    entry.StartTime = os::GeneralDateText(os::Now());
    entry.Title = title;
    entry.Action = 0;
    entry.Kind = kind;
    entry.UserName = SystemPaths().LogonUserName;
  } catch (...) {
    basCoreEngine::LogCaught(L"(AddStartHistory)");
  }
}

std::vector<std::wstring> FindNewItems(const std::vector<std::wstring>& oldList,
                                       const std::vector<std::wstring>& newList,
                                       int32_t windowSize, const std::function<void()>& pump) {
  std::vector<std::wstring> result;
  const int64_t last = static_cast<int64_t>(oldList.size()) - 1;
  const int64_t w = windowSize < 0 ? 0 : windowSize;
  int64_t shift = 0;  // grows with every new entry: later entries sit further down
  int64_t compared = 0;
  // An entry missed near its position may only have moved further (a value
  // renamed or a list re-sorted): it is looked up in the whole old list, made
  // once at the first miss, so a moved entry is never reported as a change.
  std::optional<std::unordered_set<std::wstring>> everywhere;
  for (size_t j = 0; j < newList.size(); ++j) {
    const int64_t jj = static_cast<int64_t>(j);
    const int64_t lo = std::max<int64_t>(0, jj - (w + shift));
    const int64_t hi = std::min<int64_t>(last, jj + w + shift);
    bool found = false;
    for (int64_t i = lo; i <= hi; ++i) {
      // After a long run without new entries the shift decays again.
      if (++compared > 100 && shift > 1) --shift;
      if (oldList[static_cast<size_t>(i)] == newList[j]) {
        found = true;
        break;
      }
    }
    if (!found) {
      if (!everywhere) everywhere.emplace(oldList.begin(), oldList.end());
      found = everywhere->count(newList[j]) != 0;
    }
    if (!found) {
      compared = 0;
      if (!newList[j].empty()) {
        result.push_back(newList[j]);
        ++shift;
      }
    }
    if (pump) pump();
  }
  result.emplace_back();
  return result;
}

std::wstring GetManualFilePath() { return basHelper2::GetAppFolder() + kManualFileName; }

std::vector<basOwnFiles::OwnFolder> ShippedFiles(const std::wstring& appFolder,
                                                 const std::wstring& dataFolder) {
  auto with_slash = [](std::wstring folder) {
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    return folder;
  };
  auto masks = [](const std::vector<std::wstring>& names) {
    std::wstring joined;
    for (const std::wstring& name : names) joined += (joined.empty() ? L"" : L";") + name;
    return joined;
  };
  const std::wstring app = with_slash(appFolder), data = with_slash(dataFolder);
  if (app.empty()) return {};
  const std::vector<std::wstring> database = basCoreEngine::DatabaseFileNames();
  std::vector<std::wstring> beside = {L"Korvanta.exe",    kShieldFileName, L"unrar.dll",
                                      L"TLBINF32.DLL",    kManualFileName, L"PESigs.dat",
                                      L"QuorlinPorts.dat"};
  beside.insert(beside.end(), database.begin(), database.end());
  std::vector<basOwnFiles::OwnFolder> shipped = {{app, masks(beside)}};
  if (data.size() > app.size() && text::StartsWithNoCase(data, app))
    shipped.push_back({data, masks(database)});
  return shipped;
}

int32_t LimitToWideScreen(int32_t value, int32_t screenWidthPixels) {
  return screenWidthPixels >= 1024 ? value : 0;
}

std::wstring DonationPageAddress() { return L"https://www.korvanta.com/donate/"; }

std::wstring HomePageHost() { return L"www.korvanta.com"; }

std::wstring HomePageAddress() { return L"https://" + HomePageHost() + L"/"; }

std::wstring OnlineDocumentsAddress() { return HomePageAddress() + L"docs/"; }

std::wstring ContactPageAddress() { return HomePageAddress() + L"support/"; }

std::wstring SupportMailAddress() { return L"support@korvanta.com"; }

std::wstring SearchEngineHost() { return L"cn.bing.com"; }

std::wstring AboutCaption() { return L"关于" + GetAppTitle(); }

}  // namespace basDefender
