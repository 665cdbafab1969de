// The threat database's data model: the registry record that lists the groups
// and their files, and the parsed database entries the sources hold.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Kind of a database group (the GroupType of each group).
enum ThreatDBGroupType : int32_t {
  kThreatDBCore = 0,     // core MD5 list, searched only when the caller asks for core groups
  kThreatDBUpdate = 1,   // update MD5 list, always searched
  kThreatDBPattern = 2,  // byte and text patterns
  kThreatDBFix = 3,      // signatures to leave out of the MD5 caches
};

// One source file of a group.
struct ThreatDBSourceRecord {
  std::wstring Name;     // base name; "Name.Version" and "Name.LastUpdate" are its scan-state keys
  std::wstring File;     // bare file name on disk; the full path in the data folder once prepared
  std::wstring Version;  // published version, compared as text
  std::wstring Date;     // publication date and time, as text
  int32_t Reserved = 0;
};

// One group of the registry.
struct ThreatDBGroupRecord {
  int32_t FileCount = 0;   // sources in use; loops never go by the array's size
  int32_t GroupType = 0;   // ThreatDBGroupType
  bool Rebuild = false;    // run-time: the cache is rebuilt in this pass
  std::wstring CacheFile;  // bare name on disk; full path in the configuration folder once prepared
  int32_t CacheHandle = 0;   // run-time: open cache slot, 0 when closed
  int32_t RecordOffset = 0;  // 1-based position of record 0 in the cache (from its header)
  std::wstring MaxVersion;   // from the cache header
  std::wstring MaxDate;      // from the cache header
  int32_t RecordCount = 0;   // from the cache header (the fix group keeps the stored value)
  std::vector<ThreatDBSourceRecord> Sources;
};

// The whole content of the registry file "KorvantaCore.kcb".
struct ThreatDBRegistryRecord {
  std::wstring Title;
  std::wstring Version;
  std::wstring Reserved1;
  std::wstring Reserved2;
  int32_t GroupCount = 0;  // groups in use
  std::vector<ThreatDBGroupRecord> Groups;
  std::wstring Created;
};

// One parsed line of a database source.
struct ThreatDBRecord {
  std::wstring Name;
  std::wstring Signature;   // MD5 text, pattern text or fix-list MD5
  int32_t Kind = 0;         // FileTypeCode of a pattern; 0 otherwise
  std::wstring OffsetText;  // pattern offset as written ("-1" marks a text pattern)
  int32_t Number = 0;       // second field of a fix-list line
  int32_t Extra = 0;        // fifth field of a pattern line, else 0
};

// Header section of a source.
struct ThreatDBFileHeader {
  std::wstring Reserved;
  std::wstring Info;
  std::wstring Date;
};

// A record array of the load pass. Unlike a bare vector it tells "never
// allocated" (a load into it fails) from "reset" (allocated, no records).
class ThreatDBRecords {
 public:
  bool IsAllocated() const { return allocated_; }
  // Allocated and empty.
  void Reset() {
    allocated_ = true;
    items.clear();
  }
  // Freed entirely.
  void Release() {
    allocated_ = false;
    items.clear();
    items.shrink_to_fit();
  }
  std::vector<ThreatDBRecord> items;

 private:
  bool allocated_ = false;
};
