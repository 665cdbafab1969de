/*
 * Keeps a remembered copy of the value lines of each watched registry key and works out what a
 * change event has added. BuildAutoStartupSnapshot fills the items first, since it empties the
 * whole list; AddBrowserSnapshot then adds the browser items behind them. An event enters at
 * HandleRegistryChange, which finds the item by path, reads the key again, hands new lines that
 * pass the browser rules to the callbacks and stores the fresh lines as the next baseline.
 * Exceptions caught on the way are logged and do not reach the caller.
 */
#include "protection/registry_snapshot.h"

#include "foundation/error_log.h"
#include "foundation/working_files.h"
#include "foundation/text_codec.h"
#include "startup/entry_services.h"

namespace basRegistrySnapshot {

namespace {

constexpr wchar_t kChangePrefix[] = L"注册表修改:";

// Lower case without trailing backslashes: the server reports a key as it
// was registered, the locations keep theirs with one.
std::wstring PathKey(std::wstring_view path) {
  while (!path.empty() && path.back() == L'\\') path.remove_suffix(1);
  // Both sides of a comparison must pass through here: "Root\Run\" and "ROOT\run" both become
  // "root\run".
  return text::Lower(path);
}

struct NamedRule {
  const wchar_t* name;
  BrowserRule rule;
};

// The value names in the order of the snapshot, with how each is judged.
// "Default_Search_URL" is compared with the factory search address, as its
// snapshot line is.
const NamedRule kRules[] = {
    {L"Default_Page_URL", {L"IEDefaultPageURL", L"IEDefaultPage"}},
    {L"HomePage", {nullptr, nullptr}},
    {L"Search Page", {L"IESearchPage", L"IEDefaultDefaultSearchURL"}},
    {L"Start Page", {L"IEStartPage", L"IEDefaultStartPage", false, true}},
    {L"Window Title", {L"IEWindowTitle", L"IEDefaultWindowTitle"}},
    {L"Default_Search_URL", {L"IEDefaultSearchURL", L"IEDefaultDefaultSearchURL"}},
    {L"CustomizeSearch", {L"IECustomizeSearch", L"IEDefaultCustomizeSearch"}},
    {L"Local Page", {L"IELocalPage", L"about:blank", true}},
    {L"SearchAssistant", {L"IESearchAssistant", L"IEDefaultCustomizeSearch"}},
};

}  // namespace

// Built once from kRules, so the names read from the registry and the names with a rule cannot
// drift apart.
const std::vector<std::wstring>& BrowserValueNames() {
  static const std::vector<std::wstring> names = [] {
    std::vector<std::wstring> v;
    for (const NamedRule& r : kRules) v.emplace_back(r.name);
    return v;
  }();
  return names;
}

// Matched to BrowserValueNames by position: AddBrowserSnapshot indexes both lists with one
// counter, so a value added to kRules needs an entry here at the same place.
// IEDefaultCustomizeSearch stands twice on purpose of position, seventh for CustomizeSearch and
// ninth for SearchAssistant; dropping the repeat would make the last index run past the end.
const std::vector<std::wstring>& BrowserDefaultNames() {
  static const std::vector<std::wstring> names = {L"IEDefaultPage",
                                                  L"IEDefaultHomePage",
                                                  L"IEDefaultSearchPage",
                                                  L"IEDefaultStartPage",
                                                  L"IEDefaultWindowTitle",
                                                  L"IEDefaultDefaultSearchURL",
                                                  L"IEDefaultCustomizeSearch",
                                                  L"IEDefaultLocalPage",
                                                  L"IEDefaultCustomizeSearch"};
  return names;
}

// For path A\B, name Start Page and default x the line is [A\B]"Start Page"="x". Quotes inside a
// value are not escaped.
std::wstring BrowserSnapshotLine(std::wstring_view main_path, std::wstring_view name,
                                 std::wstring_view default_value) {
  return L"[" + std::wstring(main_path) + L"]\"" + std::wstring(name) + L"\"=\"" +
         std::wstring(default_value) + L"\"";
}

std::vector<std::wstring> NewLines(const std::vector<std::wstring>& old_lines,
                                   const std::vector<std::wstring>& current) {
  std::vector<std::wstring> fresh = basDefender::FindNewItems(old_lines, current, 10);
  // Relies on FindNewItems closing its result with one entry even when nothing is new; pop_back on
  // an empty vector is undefined.
  fresh.pop_back();  // the closing empty entry
  return fresh;
}

// The pointer leads into the static table, so it stays valid for the whole run and must not be
// freed.
const BrowserRule* FindBrowserRule(std::wstring_view value_name) {
  for (const NamedRule& r : kRules)
    if (text::EqualsNoCase(r.name, value_name)) return &r.rule;
  return nullptr;
}

void cRegistrySnapshot::BuildAutoStartupSnapshot() {
  try {
    items_.clear();
    // Has to be set before the loop, because ReadWatchedValues looks its key up in locations_.
    locations_ = source_.Locations();
    for (size_t i = 0; i < locations_.size(); ++i) {
      cRegistryChangeItem item;
      // A key that cannot be read still gets an item, with no lines, so item i + 1 keeps matching
      // location i.
      item.SetItems(ReadWatchedValues(kChangeAutoStartup, static_cast<int32_t>(i + 1)));
      item.SetRegistryChangeType(kChangeAutoStartup);
      items_.push_back(std::move(item));
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shield.RegistryAutoStartupBases)", true);
  }
}

void cRegistrySnapshot::AddBrowserSnapshot(bool blnCurrentUser) {
  try {
    const std::wstring main = source_.MainPath();
    const std::vector<std::wstring>& names = BrowserValueNames();
    const std::vector<std::wstring>& defaults = BrowserDefaultNames();
    std::vector<std::wstring> lines;
    for (size_t i = 0; i < names.size(); ++i)
      lines.push_back(BrowserSnapshotLine(main, names[i],
                                          source_.BrowserProperty(blnCurrentUser, defaults[i])));
    cRegistryChangeItem item;
    item.SetItems(lines);
    const int32_t kind = blnCurrentUser ? kChangeBrowserUser : kChangeBrowserMachine;
    item.SetRegistryChangeType(kind);
    // A start without the autostart watch keeps the older items: the browser
    // item of a new start replaces its kind's, so the start compares against
    // the defaults again.
    for (size_t i = locations_.size(); i < items_.size(); ++i)
      if (items_[i].RegistryChangeType() == kind) {
        items_[i] = std::move(item);
        return;
      }
    // No item of this kind yet: it goes to the end. The order of the two browser items does not
    // matter to the lookup, which goes by kind.
    items_.push_back(std::move(item));
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shield.RegistryIESettings)", true);
  }
}

// With three locations, indexes 1 to 3 are tried by path; a browser key is then looked for by kind
// from index 4 on. kind is set only together with an index above 0 and is -1 otherwise.
int32_t cRegistrySnapshot::FindSnapshotForKey(const std::wstring& changed, int32_t& kind) {
  kind = -1;
  try {
    const std::wstring wanted = PathKey(changed);
    const int32_t n = static_cast<int32_t>(locations_.size());
    for (int32_t i = 1; i <= n && i <= Count(); ++i) {
      const ISnapshotSource::Location& l = locations_[static_cast<size_t>(i - 1)];
      if (PathKey(regtext::RegistryClassName(l.root) + L"\\" + l.path) == wanted) {
        kind = kChangeAutoStartup;
        return i;
      }
    }
    const std::wstring main = source_.MainPath();
    for (const auto& [root, k] : {std::pair{kHkeyCurrentUser, kChangeBrowserUser},
                                  std::pair{kHkeyLocalMachine, kChangeBrowserMachine}}) {
      if (PathKey(regtext::RegistryClassName(root) + L"\\" + main) != wanted) continue;
      for (int32_t i = n + 1; i <= Count(); ++i)
        if (Item(i).RegistryChangeType() == k) {
          kind = k;
          return i;
        }
      // The path is a browser key, but its snapshot was never added, so the event counts as
      // unwatched.
      return 0;
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shield.RegistryBase)", true);
  }
  return 0;
}

// index is used for autostart locations only; a browser kind alone decides root and key. An index
// out of range, an unknown kind or a failed read gives an empty list.
std::vector<std::wstring> cRegistrySnapshot::ReadWatchedValues(int32_t kind, int32_t index) {
  try {
    if (kind == kChangeAutoStartup) {
      if (index < 1 || index > static_cast<int32_t>(locations_.size())) return {};
      const ISnapshotSource::Location& l = locations_[static_cast<size_t>(index - 1)];
      return source_.KeyLines(l.root, l.path);
    }
    if (kind == kChangeBrowserUser || kind == kChangeBrowserMachine)
      return source_.ValueLines(kind == kChangeBrowserUser ? kHkeyCurrentUser : kHkeyLocalMachine,
                                source_.MainPath(), BrowserValueNames());
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shield.RegistryAutoStartupBase)", true);
  }
  return {};
}

// Only the name is taken from the line; the value judged is read afresh through BrowserProperty.
// For Local Page the current text is compared with the literal about:blank, so about:blank is not
// reported and any other text is. A name without a rule, or HomePage with its null property, is
// never reported.
bool cRegistrySnapshot::IsReportableBrowserLine(int32_t kind, const std::wstring& line) {
  std::wstring name, value;
  basDefender::ParseRegistryChangeText(line, name, value);
  const BrowserRule* rule = FindBrowserRule(name);
  if (!rule || !rule->current) return false;
  const bool user = kind == kChangeBrowserUser;
  const std::wstring current = source_.BrowserProperty(user, rule->current);
  const std::wstring wanted =
      rule->literal ? std::wstring(rule->compared) : source_.BrowserProperty(user, rule->compared);
  return rule->ignore_case ? !text::EqualsNoCase(current, wanted) : current != wanted;
}

void cRegistrySnapshot::HandleRegistryChange(RegistryClass root, const std::wstring& key,
                                             bool auto_start, bool ie_settings,
                                             const SnapshotOutput& out) {
  if (!auto_start && !ie_settings) return;
  try {
    int32_t kind = -1;
    const int32_t index = FindSnapshotForKey(regtext::RegistryClassName(root) + L"\\" + key, kind);
    if (index < 1) return;
    // Read once, before any callback runs, and stored as it is at the end: a value written while
    // messages are pumped is missing from this list and so still counts as new at the next event.
    const std::vector<std::wstring> current = ReadWatchedValues(kind, index);
    std::vector<std::wstring> reportable;
    for (const std::wstring& line :
         NewLines(items_.at(static_cast<size_t>(index - 1)).Items(), current)) {
      // A value the program wrote itself (an update's run at the next sign-in) is no change.
      if (working_files::IsKeptValueLine(line)) continue;
      // A new autostart line is always reported; a browser line must differ from its default.
      const bool report = kind == kChangeAutoStartup || IsReportableBrowserLine(kind, line);
      if (report) {
        reportable.push_back(line);
        if (out.Report) out.Report(kChangePrefix + line);
      }
      if (out.Pump) out.Pump();
    }
    if (!reportable.empty() && out.ShowSystemChanges)
      out.ShowSystemChanges(kind, index, reportable);
    try {
      // Takes all current lines, also those skipped or not reportable, so they are not judged
      // again. With old lines a, b and current a, c, d, the lines c and d are new now, and an
      // event without further change finds none. The item is looked up again by index because the
      // callbacks have run since.
      items_.at(static_cast<size_t>(index - 1)).SetItems(current);
    } catch (...) {
      basCoreEngine::LogCaught(L"(Shield.UpdateRegistryBases)", true);
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shield.HandleRegistryChange)");
  }
}

}  // namespace basRegistrySnapshot
