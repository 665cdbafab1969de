// Helpers of the scanner tests: a small PE image builder for the cases that
// real tools do not make, a stand-in scanner for the road's executable steps,
// and fixture paths.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "scanner/pe/pe_scan_host.h"
#include "support/test_support.h"

namespace scanner_test {

// Each char is widened by value, so names must be plain ASCII; a multi-byte character would turn
// into several wrong ones.
inline std::wstring Fixture(const std::string& name) {
  return testing_support::FixtureDir("scanner") + std::wstring(name.begin(), name.end());
}
inline std::wstring PEFixture(const std::string& name) { return Fixture("pe\\" + name); }
inline std::wstring DataFixture(const std::string& name) { return Fixture("data\\" + name); }

// The defaults place file bytes 0x200 to 0x3FF at address 0x1000, which is also ImageSpec's
// default entry point, so an untouched spec has its entry at the start of its only section.
struct SectionSpec {
  std::string name;  // up to 8 bytes
  uint32_t virtual_address = 0x1000;
  uint32_t virtual_size = 0x200;
  uint32_t raw_pointer = 0x200;
  uint32_t raw_size = 0x200;
  std::vector<uint8_t> data;  // placed at raw_pointer (the file grows to hold it)
  uint32_t characteristics = 0x60000020;  // code, read, execute
};

struct ImageSpec {
  bool plus = false;
  uint32_t entry = 0x1000;
  uint32_t base_of_code = 0x1000;
  uint32_t size_of_headers = 0x200;
  uint16_t optional_size = 0;  // 0: the standard size of the kind
  // Each pair is address, then size, in the order BuildImage writes them.
  uint32_t directories[16][2] = {};
  std::vector<SectionSpec> sections = {SectionSpec{}};
  size_t file_size = 0;  // 0: headers plus every section's raw bytes
  uint32_t symbol_table = 0, symbol_count = 0;  // the file header's COFF symbol table
};

// Stores the low 16 bits of v, low byte first, and grows the buffer with zeros when the field lies
// past its end: 0x8664 becomes 64 86.
inline void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

// Headers go in first, then the section table, then section data, so later writes win where a spec
// makes them overlap. Some header bytes are set by plain index, which does not grow the buffer, so
// size_of_headers must be at least 0x5C.
inline std::vector<uint8_t> BuildImage(const ImageSpec& s) {
  std::vector<uint8_t> b(s.size_of_headers, 0);
  b[0] = 'M';
  b[1] = 'Z';
  // The offset of the PE signature, placed straight after the 64-byte DOS header.
  Put32(b, 60, 0x40);
  const size_t nt = 0x40;
  std::memcpy(&b[nt], "PE\0\0", 4);
  Put16(b, nt + 4, s.plus ? 0x8664 : 0x14C);
  Put16(b, nt + 6, static_cast<uint32_t>(s.sections.size()));
  Put32(b, nt + 12, s.symbol_table);
  Put32(b, nt + 16, s.symbol_count);
  // 240 is 112 fixed bytes plus 16 directories of 8; 224 is 96 plus the same 128. A custom size
  // changes only the header field and where the section table starts. The directories keep their
  // usual place, so with 96 in a 32-bit image the first section header overwrites them.
  uint16_t opt_size = s.optional_size ? s.optional_size : (s.plus ? 240 : 224);
  Put16(b, nt + 20, opt_size);
  const size_t opt = nt + 24;
  Put16(b, opt, s.plus ? 0x20B : 0x10B);
  b[opt + 2] = 14;
  b[opt + 3] = 2;
  Put32(b, opt + 16, s.entry);
  Put32(b, opt + 20, s.base_of_code);
  // The 64-bit image base takes eight bytes from offset 24, low half first, giving 0x140000000.
  // The 32-bit one takes four bytes at offset 28.
  if (s.plus) {
    Put32(b, opt + 24, 0x40000000);
    Put32(b, opt + 28, 0x1);
  } else {
    Put32(b, opt + 28, 0x400000);
  }
  Put32(b, opt + 32, 0x1000);
  Put32(b, opt + 36, 0x200);
  // The image size is fixed and does not follow the sections; a test that places one beyond
  // 0x10000 gets a header that disagrees with it.
  Put32(b, opt + 56, 0x10000);
  Put32(b, opt + 60, s.size_of_headers);
  Put16(b, opt + 68, 3);
  const size_t dirs = opt + (s.plus ? 112 : 96);
  // The directory count sits directly before the first directory in both kinds.
  Put32(b, dirs - 4, 16);
  for (int i = 0; i < 16; ++i) {
    Put32(b, dirs + 8 * i, s.directories[i][0]);
    Put32(b, dirs + 8 * i + 4, s.directories[i][1]);
  }
  const size_t table = opt + opt_size;
  size_t end = s.size_of_headers;
  for (size_t i = 0; i < s.sections.size(); ++i) {
    const SectionSpec& sec = s.sections[i];
    size_t h = table + 40 * i;
    // Many sections, or a large optional_size, can push the table past size_of_headers; the buffer
    // then grows instead of the write running over.
    if (b.size() < h + 40) b.resize(h + 40);
    std::memcpy(&b[h], sec.name.data(), std::min<size_t>(sec.name.size(), 8));
    Put32(b, h + 8, sec.virtual_size);
    Put32(b, h + 12, sec.virtual_address);
    Put32(b, h + 16, sec.raw_size);
    Put32(b, h + 20, sec.raw_pointer);
    Put32(b, h + 36, sec.characteristics);
    // A section without raw bytes does not count towards the end here, whatever its raw_pointer.
    // The default spec ends at 0x200 + 0x200, a file of 1024 bytes.
    if (sec.raw_size) end = std::max<size_t>(end, sec.raw_pointer + sec.raw_size);
  }
  if (b.size() < end) b.resize(end);
  for (const SectionSpec& sec : s.sections) {
    // Data longer than raw_size still goes in whole, and even empty data grows the file up to
    // raw_pointer.
    if (b.size() < sec.raw_pointer + sec.data.size()) b.resize(sec.raw_pointer + sec.data.size());
    std::copy(sec.data.begin(), sec.data.end(), b.begin() + sec.raw_pointer);
  }
  // Done last so that it has the final word: a smaller size cuts off section data already written,
  // a larger one pads with zeros.
  if (s.file_size) b.resize(s.file_size);
  return b;
}

// The scanner as the executable steps see it: settings as fields, every call
// recorded, nested scans answered by a test's function.
class FakeScanner : public IPEScanHost {
 public:
  bool cancel = false, include_resources = true, include_self_extract = true,
       include_pe_streams = true, include_hidden = false, include_corrupted = false,
       include_packed = false, identify_unknown = false, debug_mode = false;
  int32_t threshold = 50;
  std::wstring temp;

  struct ProgressCall {
    std::wstring path;
    int32_t type, current, total;
    std::wstring message;
    bool error;
  };
  std::vector<ProgressCall> progress;
  std::vector<std::wstring> traces;
  struct ScanCall {
    std::wstring kind, file, display;
    int32_t offset = 0;
    std::vector<uint8_t> bytes;  // the file's bytes when it was scanned
  };
  std::vector<ScanCall> scans;
  // Answers a nested scan: true for a threat; may extend the display path.
  std::function<bool(const ScanCall&, std::wstring& display, ThreatScanFields&)> verdict;

  bool Cancel() const override { return cancel; }
  bool IncludePEResources() const override { return include_resources; }
  bool IncludeSelfExtractExe() const override { return include_self_extract; }
  bool IncludePEStreams() const override { return include_pe_streams; }
  bool IncludeHiddenObject() const override { return include_hidden; }
  bool IncludeCorruptedFile() const override { return include_corrupted; }
  bool IncludePackedFile() const override { return include_packed; }
  bool IdentifyUnknownPackedPE() const override { return identify_unknown; }
  int32_t ProvocativeHeuristic() const override { return threshold; }
  bool DebugMode() const override { return debug_mode; }
  std::wstring TempUnpackPath() const override { return temp; }
  std::wstring UnpackFolder() override { return temp; }
  // Entries the steps charged; a budget of budget_entries of them.
  int64_t charged_entries = 0, budget_entries = INT64_MAX;
  // The charge is added before the check, so a refused one still counts. With a budget of 10,
  // charges of 6 and 4 pass, and a further 1 makes 11 and is refused with a "budget" skip message.
  bool ChargeBudget(const std::wstring& path, int32_t type, int64_t entries, int64_t) override {
    charged_entries += entries;
    if (charged_entries <= budget_entries) return true;
    RaiseSkipMessage(path, type, L"budget");
    return false;
  }
  void RaiseSkipMessage(const std::wstring& path, int32_t type,
                        const std::wstring& message) override {
    // Skips land in the same list as ordinary progress, marked by error set and both counters 0.
    progress.push_back({path, type, 0, 0, message, true});
  }
  void DoEvents() override {}
  void Trace(const std::wstring& step) override { traces.push_back(step); }
  void RaiseProgress(const std::wstring& path, int32_t type, int32_t current, int32_t total,
                     const std::wstring& message, bool error, bool) override {
    progress.push_back({path, type, current, total, message, error});
  }
  std::wstring DigestText(const std::wstring& text) override {
    // Any stable folder name serves the steps; the real scanner uses MD5.
    uint64_t h = 1469598103934665603ull;
    // Unsigned arithmetic wraps, so equal text gives the same 16 hex digits on each call.
    for (wchar_t c : text) h = (h ^ static_cast<uint64_t>(c)) * 1099511628211ull;
    wchar_t buf[32];
    std::swprintf(buf, 32, L"%016llX", static_cast<unsigned long long>(h));
    return buf;
  }
  // The length is tested before the bytes, so a short or empty buffer gives 0. The numbers must
  // match those in FileTypeShortName.
  int32_t FileTypeBySignature(const std::vector<uint8_t>& b) override {
    if (b.size() >= 4 && b[0] == 'P' && b[1] == 'K' && b[2] == 3 && b[3] == 4) return 9;
    if (b.size() >= 2 && b[0] == 'M' && b[1] == 'Z') return 2;
    return 0;
  }
  std::wstring FileTypeShortName(int32_t t) override {
    return t == 9 ? L"ZIP" : t == 2 ? L"EXE" : L"";
  }
  std::vector<FileTypeSignatureRecord> FileTypeTable() override {
    return BuiltInArchiveSignatures();
  }

  // The call is stored before the verdict runs, so scans keeps the display path as it was passed
  // in, not as the verdict extends it. The verdict gets the local copy, which stays valid if scans
  // grows meanwhile. Without a verdict function nothing is a threat.
  bool Record(const std::wstring& kind, const std::wstring& file, std::wstring& display,
              ThreatScanFields& f, int32_t offset = 0) {
    ScanCall c{kind, file, display, offset, testing_support::ReadAll(file)};
    scans.push_back(c);
    return verdict ? verdict(c, display, f) : false;
  }
  bool ScanThreatEx(std::wstring& file, std::wstring& display, ThreatScanFields& f, bool) override {
    return Record(L"file", file, display, f);
  }
  // Keeps the bytes it was handed instead of reading the path, so the file need not exist on disk;
  // that is why it does not go through Record.
  bool ScanThreatBytes(std::wstring& file, const std::vector<uint8_t>& bytes, std::wstring& display,
                       ThreatScanFields& f, bool) override {
    ScanCall c{L"bytes", file, display, 0, bytes};
    scans.push_back(c);
    return verdict ? verdict(c, display, f) : false;
  }
};

// The result variables of one road level.
struct Fields {
  std::wstring threat, sig;
  int32_t type = 2, index = -1, stream_index = -1, stream_type = 0, risks = 0, depth = 0, size = 0;
  bool skipped = false;
  // Must stay below the fields it is built from, since members are initialised in declaration
  // order. The list is positional and differs from that order: sig and size come last.
  ThreatScanFields refs{threat, type,  index,   stream_index, stream_type,
                        risks,  depth, skipped, sig,          size};
};

}  // namespace scanner_test
