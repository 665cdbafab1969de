// kvpedump FILE...: prints what the PE analyser and its listings read from
// each file as one JSON object per line (headers, sections, imports, exports,
// resources, flags). The PE comparison test checks it against python3-pefile.
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "scanner/pe/pe_analyser.h"
#include "scanner/pe/pe_image.h"
#include "scanner/pe/pe_resource_module.h"
#include "scanner/pe/pe_resources.h"

namespace {

std::string Json(const std::wstring& s) {
  std::string out = "\"";
  for (wchar_t c : s) {
    if (c == L'"' || c == L'\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      // An escape is a backslash, a u and four digits; with the closing zero that is 7 of the 8
      // bytes. The mask keeps it to four digits.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c) & 0xFFFF);
      out += buf;
    }
  }
  return out + "\"";
}

std::string Num(int64_t v) { return std::to_string(v); }

// Turns slashes into backslashes for the readers. Dump prints the argument itself under "file", so
// the output can be matched with the command line.
std::wstring HostPath(const char* arg) {
  std::wstring p = text::FromUtf8(arg);
  for (auto& c : p)
    if (c == L'/') c = L'\\';
  return p;
}

// Collects everything about one file in o and prints it once at the end. Four readers take the
// path in turn, each on its own, so a failure in one leaves its part absent or empty and the rest
// still runs.
void Dump(const char* arg) {
  const std::wstring path = HostPath(arg);
  std::string o = "{\"file\":" + Json(text::FromUtf8(arg));
  cPE pe;
  bool parsed = pe.GetPE32FromFile(path, 0);
  o += ",\"parsed\":" + std::string(parsed ? "true" : "false");
  if (parsed) {
    const auto& nt = *pe.NTHeader();
    const auto& f = *nt.FileHeader;
    const auto& h = *nt.OptionalHeader;
    // Casting to the unsigned type of the same width before Num widens the value keeps high-bit
    // values positive: a signed 16-bit field holding 0x8664 prints 34404, not -31132.
    o += ",\"file_header\":{\"Machine\":" + Num(static_cast<uint16_t>(f.Machine)) +
         ",\"NumberOfSections\":" + Num(f.NumberOfSections) +
         ",\"TimeDateStamp\":" + Num(static_cast<uint32_t>(f.TimeDateStamp)) +
         ",\"SizeOfOptionalHeader\":" + Num(static_cast<uint16_t>(f.SizeOfOptionalHeader)) +
         ",\"Characteristics\":" + Num(static_cast<uint16_t>(f.Characteristics)) + "}";
    o += ",\"optional_header\":{\"Magic\":" + Num(static_cast<uint16_t>(h.Magic)) +
         ",\"MajorLinkerVersion\":" + Num(h.MajorLinkerVersion) +
         ",\"MinorLinkerVersion\":" + Num(h.MinorLinkerVersion) +
         ",\"AddressOfEntryPoint\":" + Num(static_cast<uint32_t>(h.AddressOfEntryPoint)) +
         ",\"BaseOfCode\":" + Num(static_cast<uint32_t>(h.BaseOfCode)) +
         ",\"ImageBase\":" + Num(h.ImageBase) +
         ",\"SectionAlignment\":" + Num(static_cast<uint32_t>(h.SectionAlignment)) +
         ",\"FileAlignment\":" + Num(static_cast<uint32_t>(h.FileAlignment)) +
         ",\"SizeOfImage\":" + Num(static_cast<uint32_t>(h.SizeOfImage)) +
         ",\"SizeOfHeaders\":" + Num(static_cast<uint32_t>(h.SizeOfHeaders)) +
         ",\"CheckSum\":" + Num(static_cast<uint32_t>(h.Checksum)) +
         ",\"Subsystem\":" + Num(static_cast<uint16_t>(h.Subsystem)) +
         ",\"DllCharacteristics\":" + Num(static_cast<uint16_t>(h.DllCharacteristics)) +
         ",\"SizeOfStackReserve\":" + Num(h.SizeOfStackReserve) +
         ",\"NumberOfRvaAndSizes\":" + Num(static_cast<uint32_t>(h.NumberOfRvaAndSizes)) +
         ",\"directories\":[";
    auto dirs = h.DataDirectory();
    for (size_t i = 0; i < dirs.size(); ++i) {
      o += i ? ",[" : "[";
      o += Num(static_cast<uint32_t>(dirs[i].VirtualAddress)) + "," +
           Num(static_cast<uint32_t>(dirs[i].Size));
      o += "]";
    }
    o += "]}";
    o += ",\"sections\":[";
    bool first = true;
    for (const auto& s : pe.SectionsHeaders()) {
      o += first ? "" : ",";
      first = false;
      // A missing entry is written as null, so the sections after it keep their index in the
      // array.
      if (!s) {
        o += "null";
        continue;
      }
      o += "{\"Name\":" + Json(s->NameSec) +
           ",\"VirtualSize\":" + Num(static_cast<uint32_t>(s->VirtualSize)) +
           ",\"VirtualAddress\":" + Num(static_cast<uint32_t>(s->VirtualAddress)) +
           ",\"SizeOfRawData\":" + Num(static_cast<uint32_t>(s->SizeOfRawData)) +
           ",\"PointerToRawData\":" + Num(static_cast<uint32_t>(s->PointerToRawData)) +
           ",\"Characteristics\":" + Num(static_cast<uint32_t>(s->Characteristics)) + "}";
    }
    o += "]";
    // These flags come from pe; listing_corrupted further down comes from lister, so the two can
    // differ.
    o += ",\"header_corrupted\":" + std::string(pe.IsCorrupted() ? "true" : "false");
    o += ",\"malicious_entry\":" + std::string(pe.IsMalicious() ? "true" : "false");
  }

  // A second object does the import and export listings, which run only once LoadPE has succeeded;
  // its image map is set before that call.
  cPE lister;
  lister.SetImageMap(std::make_unique<cPortablePEImageMap>());
  bool mapped = lister.LoadPE(path);
  o += ",\"mapped\":" + std::string(mapped ? "true" : "false");
  if (mapped) {
    bool malicious = false;
    std::vector<std::wstring> modules;
    int32_t count = 0;
    lister.EnumerateImportedModules(0, modules, count, malicious);
    o += ",\"imports\":[";
    // The returned count, not the vector's size, bounds this loop and the inner one over
    // functions.
    for (int32_t i = 0; i < count; ++i) {
      std::vector<std::wstring> fns;
      std::vector<int16_t> ords;
      int32_t n = 0;
      bool own = false;
      lister.EnumerateImportedFunctions(modules[i], fns, ords, n, own);
      if (i) o += ",";
      o += "{\"module\":";
      o += Json(modules[i]);
      o += ",\"functions\":[";
      for (int32_t k = 0; k < n; ++k) {
        o += k ? ",[" : "[";
        o += Json(fns[k]);
        o += ",";
        // Ordinals arrive as signed 16-bit numbers: without the cast 0xFFFF would print -1 instead
        // of 65535.
        o += Num(static_cast<uint16_t>(ords[k]));
        o += "]";
      }
      o += "],\"malicious\":" + std::string(own ? "true" : "false") + "}";
    }
    o += "],\"imports_malicious\":" + std::string(malicious ? "true" : "false");
    std::wstring export_name;
    std::vector<ExportRow> rows;
    int32_t exported = 0;
    bool export_malicious = false;
    lister.EnumerateExportedFunctions(export_name, rows, exported, export_malicious);
    // Count and rows are both written, as the loop below runs over the rows and not over the
    // count.
    o += ",\"export_name\":" + Json(export_name) + ",\"export_count\":" + Num(exported) +
         ",\"exports\":[";
    for (size_t r = 0; r < rows.size(); ++r) {
      o += r ? ",[" : "[";
      o += Json(rows[r][0]) + "," + Json(rows[r][1]) + "," + Json(rows[r][2]);
      o += "]";
    }
    o += "],\"export_malicious\":" + std::string(export_malicious ? "true" : "false") +
         ",\"abnormal_export\":" + std::string(lister.IsAbnormalExport() ? "true" : "false") +
         ",\"listing_corrupted\":" + std::string(lister.IsCorrupted() ? "true" : "false");
    lister.UnloadPE();
  }

  cPortablePEResourceModule res;
  o += ",\"resources\":[";
  if (res.Load(path)) {
    bool first = true;
    for (const auto& e : res.AllEntries()) {
      o += first ? "[" : ",[";
      first = false;
      // The is_number flags let a reader tell a numeric identifier from a name spelled with the
      // same digits.
      o += Json(e.type.Text()) + "," + std::string(e.type.is_number ? "true" : "false") + "," +
           Json(e.name.Text()) + "," + std::string(e.name.is_number ? "true" : "false") + "," +
           Num(e.language) + "," + Num(e.data_rva) + "," + Num(e.size) + "]";
    }
  }
  o += "]";
  cPEResources enumerator;
  PEResourceList listed;
  std::wstring a, b, c;
  int32_t i1 = 0, i2 = 0, i3 = 0, i4 = 0, i5 = 0, i6 = 0;
  bool skipped = false;
  // Only listed is printed; the other results are received because the call returns them through
  // its arguments. It runs whether or not the readers above succeeded.
  enumerator.EnumResources(path, false, false, listed, a, b, i1, i2, i3, i4, i5, skipped, c, i6);
  o += ",\"listed_resources\":[";
  for (size_t i = 0; i < listed.size(); ++i) {
    o += i ? ",[" : "[";
    o += Json(listed[i].ResType) + "," + Json(listed[i].ResName);
    o += "]";
  }
  o += "]}";
  // Printed through %s, so a percent sign in a name is not taken as a format.
  std::printf("%s\n", o.c_str());
}

}  // namespace

// Exit code 2 means no file was named. Dump returns nothing, so a file that cannot be parsed still
// gives its line and exit code 0.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kvpedump FILE...\n");
    return 2;
  }
  for (int i = 1; i < argc; ++i) Dump(argv[i]);
  return 0;
}
