// Database sources: the section parser over any text, and the whole source
// path (decipher, inflate, ANSI text) over any bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "detection/threat_db_sources.h"
#include "foundation/text_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::wstring text = text::FromAnsi(bytes);
  auto sections = basCoreEngine::SplitThreatDBSections(text);
  ThreatDBRecords records;
  records.Reset();
  ThreatDBFileHeader header;
  for (size_t k = 0; k < sections.size(); ++k)
    basCoreEngine::ParseThreatDBSection(records, sections[k], static_cast<int32_t>(k), header);
  basCoreEngine::SortThreatRecords(records, 0, static_cast<int32_t>(records.items.size()) - 1);

  std::wstring decoded;
  basCoreEngine::DecodeThreatDBSource(std::vector<uint8_t>(data, data + size), decoded);
  return 0;
}
