// Threat database sources (".ktf"): enciphered, deflated ANSI text divided into
// numbered sections (header, MD5 list, pattern list, fix list), read into an
// in-memory record array and sorted by signature.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "detection/threat_db_types.h"
#include "foundation/byte_view.h"

namespace basCoreEngine {

// The database-loaded flag of the load pass.
bool IsThreatDBLoaded();
void SetThreatDBLoaded(bool loaded);

// Appends the records of the source at path to records and fills header from
// its header section. Does nothing unless the database is not loaded or force
// is set. Answers the database-loaded flag as it leaves it: true when the array
// holds records. readWhole, when given, is set to whether the file was
// decoded and every section parsed (a source with no records included).
bool LoadThreatDBFile(ThreatDBRecords& records, const std::wstring& path, bool force,
                      ThreatDBFileHeader& header, bool* readWhole = nullptr);
// Appends the records of one section (or fills the header from section 0) and
// empties the section text. True when the section added a record.
bool ParseThreatDBSection(ThreatDBRecords& records, std::wstring& section, int32_t number,
                          ThreatDBFileHeader& header);
// Sorts records[low..high] by Signature in binary order.
void SortThreatRecords(ThreatDBRecords& records, int32_t low, int32_t high);
bool ThreatRecordLess(const ThreatDBRecord& a, const ThreatDBRecord& b);
// Trims the working set after large arrays were released.
void RecycleProcessMemory();

// A source file's bytes as text: deciphered, inflated, read as ANSI. False when
// the bytes are not a DEFLATE stream.
bool DecodeThreatDBSource(std::vector<uint8_t> bytes, std::wstring& text);
// The text divided at every CR LF + "--------Quorlin--------".
std::vector<std::wstring> SplitThreatDBSections(std::wstring_view text);

}  // namespace basCoreEngine
