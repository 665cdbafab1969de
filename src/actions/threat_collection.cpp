/*
 * Holds reported threats in one process-wide list and decides whether a new report becomes an
 * entry, is handed back unlisted or is dropped. The collection pairs a vector for order with a map
 * for lookup; both share ownership of the same items, so a change has to touch the two together.
 * AddThreatItem asks FindThreatItem first unless forced, fills a new item and then lists it under
 * GetThreatKey. The list is created on first use and dropped by an engine release step.
 */
#include "actions/threat_collection.h"

#include <algorithm>
#include <cstdio>

#include "actions/store_environment.h"
#include "detection/engine_lifecycle.h"
#include "detection/threat_names.h"
#include "foundation/error_log.h"
#include "foundation/ole_date.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"

ThreatItemRef ThreatCollection::Item(int32_t position) const {
  if (position < 1 || position > Count()) return nullptr;
  return entries_[static_cast<size_t>(position - 1)].second;
}

ThreatItemRef ThreatCollection::Find(const std::wstring& key) const {
  auto it = by_key_.find(key);
  return it == by_key_.end() ? nullptr : it->second;
}

bool ThreatCollection::Add(const std::wstring& key, ThreatItemRef item) {
  // The map goes first because emplace refuses a key it already holds, which leaves the vector
  // untouched and the two in step.
  if (!by_key_.emplace(key, item).second) return false;
  entries_.emplace_back(key, std::move(item));
  return true;
}

void ThreatCollection::RemoveAt(int32_t position) {
  if (position < 1 || position > Count()) return;
  auto it = entries_.begin() + (position - 1);
  // The key is read from the vector entry, so the map is erased before that entry goes. Later
  // items move down: removing 2 of 3 makes the old 3 the new 2.
  by_key_.erase(it->first);
  entries_.erase(it);
}

bool ThreatCollection::Remove(const std::wstring& key) {
  // The map yields an item but not its position, so the vector has to be searched.
  auto it =
      std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
  if (it == entries_.end()) return false;
  by_key_.erase(key);
  entries_.erase(it);
  return true;
}

void ThreatCollection::Clear() {
  entries_.clear();
  by_key_.clear();
}

namespace basCoreEngine {
namespace {

// The collection error of adding a key twice.
constexpr int32_t kDuplicateKey = 457;

std::wstring CategoryText(const std::wstring& name, int32_t index) {
  return GetThreatCategoryText(name, index);
}

std::wstring AdviceText(const std::wstring& name, int32_t index) {
  return GetThreatAdvice(name, index);
}

std::unique_ptr<ThreatCollection>& Holder() {
  static std::unique_ptr<ThreatCollection> c;
  // A static initialiser runs once, so the release step is registered a single time. After that
  // step has reset the pointer, the next FoundThreats call builds an empty collection.
  static const bool registered = [] {
    basCoreEngine::SetEngineReleaseStep(basCoreEngine::EngineReleaseStep::kThreatItems,
                                        [] { c.reset(); });
    return true;
  }();
  (void)registered;
  return c;
}

}  // namespace

ThreatCollection& FoundThreats() {
  auto& c = Holder();
  if (!c) c = std::make_unique<ThreatCollection>();
  return *c;
}

// A reference obtained earlier from FoundThreats dangles after this; a ThreatItemRef stays valid
// because it shares ownership of its item.
void ResetFoundThreats() { Holder() = std::make_unique<ThreatCollection>(); }

// The method prefix lets one path be listed once per method, and lower-casing merges spellings:
// method 1 with C:\A.exe or c:\a.exe gives 1:c:\a.exe.
std::wstring GetThreatKey(int32_t scan_method, std::wstring_view path_or_text) {
  return std::to_wstring(scan_method) + L":" + text::Lower(path_or_text);
}

int32_t FindThreatItem(int32_t scan_method, std::wstring_view file, std::wstring_view text,
                       int32_t& found_index) {
  found_index = -1;
  // The path is the key when there is one, otherwise the text. AddThreatItem and RemoveThreatItem
  // must choose the same way or they would miss entries.
  ThreatItemRef item = FoundThreats().Find(GetThreatKey(scan_method, file.empty() ? text : file));
  if (!item) return -1;
  if (item->ThreatStatus != 0 && !item->Pending) {
    found_index = item->CollectionIndex;
    return -1;
  }
  if (scan_method == 0) {
    found_index = item->CollectionIndex;
    return -1;
  }
  return item->CollectionIndex;
}

// A nullptr result means either that the threat is already listed and waiting, or that an
// exception was caught and logged.
ThreatItemRef AddThreatItem(bool force, std::wstring_view file, std::wstring_view text,
                            int32_t scan_method, std::wstring_view display_path,
                            std::wstring& threat_name, int32_t file_type, int32_t threat_index,
                            int32_t stream_index, int32_t stream_type, int32_t scan_content,
                            int32_t status, bool& is_new, bool reload_pending,
                            int32_t& collection_index) {
  collection_index = -1;
  try {
    if (force) {
      is_new = true;
    } else {
      int32_t found = -1;
      // A handled entry with CollectionIndex 3 returns -1 and sets found to 3, so an item is built
      // but not added. An unhandled one of method 1 returns 3 and leaves found at -1, so is_new is
      // false and the check below leaves.
      is_new = FindThreatItem(scan_method, file, text, found) == -1;
      collection_index = found;
    }
    if (!is_new && collection_index == -1) return nullptr;  // listed and waiting

    auto item = std::make_shared<cThreatItem>();
    basStoreEnvironment::SystemFolders who = basStoreEnvironment::CurrentSystemFolders();
    item->User = who.UserName;
    item->Computer = who.ComputerName;
    if (!file.empty()) {
      item->File = std::wstring(file);
      uint64_t size = os::FileSize(file).value_or(0);
      // Sizes above INT32_MAX are capped, so a 3 GB file is stored as 2147483647; an unavailable
      // size becomes 0.
      item->FileSize = static_cast<int32_t>(std::min<uint64_t>(size, INT32_MAX));
      item->FileType = file_type;
    } else {
      item->Text = std::wstring(text);
      item->FileSize = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
      item->FileType = 0;
    }
    item->FullFileInfo = std::wstring(display_path);
    item->ScannedTime = oledate::FromLocalTime(os::Now()).value_or(0);

    // The name is made before the category and advice lookups that use it, and the caller receives
    // it through the reference. A size of 4096 gives UserThreat.00001000.
    if (threat_index == -2 && threat_name.empty()) {
      wchar_t hex[16];
      std::swprintf(hex, 16, L"%08X", static_cast<unsigned>(item->FileSize));
      threat_name = L"UserThreat." + std::wstring(hex);
    }
    item->ThreatName = threat_name;
    item->ThreatType = CategoryText(threat_name, threat_index);
    item->Description = AdviceText(threat_name, threat_index);
    item->IsMemory =
        scan_content == 1 || scan_content == 2 || scan_content == 4 || scan_content == 6;
    item->Index = threat_index;
    item->StreamIndex = stream_index;
    item->StreamType = stream_type;
    item->ThreatScanMethod = scan_method;
    item->ThreatStatus = status;
    item->ScanContent = scan_content;
    item->ReloadPending = reload_pending;
    if (status == 0 && (threat_index == -1 || threat_index == -2))
      item->ActionResult = item->Description;

    ThreatCollection& all = FoundThreats();
    // Taken before Add, so the first item gets 1. An item that is not added below still carries
    // this number without holding that position.
    item->CollectionIndex = all.Count() + 1;
    if (collection_index == -1 && is_new) {
      std::wstring key = GetThreatKey(scan_method, file.empty() ? text : file);
      if (!all.Add(key, item)) errors::Raise(kDuplicateKey, L"key already in the collection");
      collection_index = all.Count();
    }
    return item;
  } catch (...) {
    basCoreEngine::LogCaught(L"(Threat.AddItem)Threat=" + std::wstring(file));
    return nullptr;
  }
}

void RemoveThreatItem(int32_t scan_method, const cThreatItem& item) {
  int32_t found = -1;
  // Handled entries and those of method 0 also give -1 here, so they stay listed.
  if (FindThreatItem(scan_method, item.File, item.Text, found) == -1) return;
  // The entry is removed by its key: positions move when earlier entries go,
  // so a stored CollectionIndex may point at another item by now.
  FoundThreats().Remove(GetThreatKey(scan_method, item.File.empty() ? item.Text : item.File));
}

int32_t RemoveThreatsByScanMethod(int32_t scan_method) {
  try {
    ThreatCollection& all = FoundThreats();
    int32_t removed = 0;
    // Walking down keeps the positions still to be visited unchanged when an entry is removed.
    for (int32_t i = all.Count(); i >= 1; --i) {
      ThreatItemRef it = all.Item(i);
      // Method 2 matches every entry, even those with ReloadPending set; other methods spare
      // these.
      if (scan_method == 2 || (it->ThreatScanMethod == scan_method && !it->ReloadPending)) {
        all.RemoveAt(i);
        ++removed;
      }
    }
    return removed;
  } catch (...) {
    basCoreEngine::LogCaught(L"(Threats.Remove)");
    return 0;
  }
}

int32_t CountThreats(int32_t scan_method, int32_t status) {
  try {
    ThreatCollection& all = FoundThreats();
    int32_t n = 0;
    for (int32_t i = 1; i <= all.Count(); ++i) {
      ThreatItemRef it = all.Item(i);
      // Status -1 means any status only together with method 2; with another method it is compared
      // literally.
      if (scan_method == 2 && status == -1) {
        ++n;
      } else if ((scan_method == 2 || it->ThreatScanMethod == scan_method) &&
                 it->ThreatStatus == status) {
        ++n;
      }
    }
    return n;
  } catch (...) {
    basCoreEngine::LogCaught(L"(Threats.Find)");
    return 0;
  }
}

}  // namespace basCoreEngine
