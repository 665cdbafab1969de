// The found-threat collection: every threat a scan reports is one cThreatItem
// in the program-wide FoundThreats, keyed by scan method and lower-cased path
// (or text), e.g. "0:c:\windows\temp\a.exe".
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// One found threat; data only, filled by its users.
class cThreatItem {
 public:
  std::wstring Text;               // found text of a non-file threat
  std::wstring File;               // path of the threat file
  std::wstring CustomDestination;  // where a restore puts the file; empty: File
  std::wstring FullFileInfo;       // display path of the scan result
  double ScannedTime = 0;          // when added (day count)
  int32_t FileSize = 0;            // bytes; characters of Text for a text threat
  int32_t FileType = 0;            // FileTypeCode
  std::wstring ThreatName;
  int32_t ThreatStatus = 0;  // ThreatStatusCode
  std::wstring ThreatType;   // category text
  std::wstring Description;  // advice text
  std::wstring guid;         // quarantine record identifier
  int32_t Index = 0;         // threat index: -1 heuristic, -2 user list
  int32_t StreamIndex = 0;   // 1-based stream; below 1 the whole file
  int32_t StreamType = 0;    // ThreatStreamType
  bool IsMemory = false;
  bool Pending = false;
  int32_t ThreatScanMethod = 0;  // 0 on-demand, 1 real-time, 2 pending list
  std::wstring User;
  std::wstring Computer;
  std::wstring ActionResult;
  int32_t AutoAction = 0;   // ThreatActionCode
  int32_t ScanContent = 0;  // ScanContentCode
  bool ReloadPending = false;
  int32_t CollectionIndex = 0;  // 1-based position when added
};

using ThreatItemRef = std::shared_ptr<cThreatItem>;

// An ordered collection keyed by text; positions count from 1.
class ThreatCollection {
 public:
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  // The item at a 1-based position, or nullptr.
  ThreatItemRef Item(int32_t position) const;
  ThreatItemRef Find(const std::wstring& key) const;
  // False (nothing added) when the key is already present.
  bool Add(const std::wstring& key, ThreatItemRef item);
  void RemoveAt(int32_t position);
  bool Remove(const std::wstring& key);
  void Clear();

 private:
  std::vector<std::pair<std::wstring, ThreatItemRef>> entries_;
  std::unordered_map<std::wstring, ThreatItemRef> by_key_;
};

namespace basCoreEngine {

ThreatCollection& FoundThreats();
// Replaces FoundThreats by an empty collection.
void ResetFoundThreats();

// An item's category and advice texts are the detection core's
// (GetThreatCategoryText, GetThreatAdvice of name and threat index).

std::wstring GetThreatKey(int32_t scan_method, std::wstring_view path_or_text);

// -1 and found_index -1: not listed. -1 and found_index = CollectionIndex:
// listed and handled, or listed on an on-demand scan. CollectionIndex and
// found_index -1: listed, unhandled (or pending) and the method is not 0.
int32_t FindThreatItem(int32_t scan_method, std::wstring_view file, std::wstring_view text,
                       int32_t& found_index);

ThreatItemRef AddThreatItem(bool force, std::wstring_view file, std::wstring_view text,
                            int32_t scan_method, std::wstring_view display_path,
                            std::wstring& threat_name, int32_t file_type, int32_t threat_index,
                            int32_t stream_index, int32_t stream_type, int32_t scan_content,
                            int32_t status, bool& is_new, bool reload_pending,
                            int32_t& collection_index);

// Removes the item's entry when FindThreatItem reports it listed and waiting.
void RemoveThreatItem(int32_t scan_method, const cThreatItem& item);
int32_t RemoveThreatsByScanMethod(int32_t scan_method);
int32_t CountThreats(int32_t scan_method, int32_t status);

}  // namespace basCoreEngine
