// The PE analyser over arbitrary bytes: header parse, packer identification,
// entry-point test, sections, signer name, executable carving and the
// self-extract search. Every read must stay inside the bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "scanner/pe/file_bind.h"
#include "scanner/pe/pe_analyser.h"
#include "scanner/pe/self_extract.h"

namespace {

// Supplies a host with fixed answers and the fuzz entry that drives the analyser. Each input is
// parsed in memory first; one in 16 is also written to disk and taken through the path-based calls
// on the same cPE object. The self-extract search comes last and is the only step that uses the
// host, whose answers do not depend on the input.
class NullHost : public IPEScanHost {
 public:
  bool Cancel() const override { return false; }
  bool IncludePEResources() const override { return false; }
  bool IncludeSelfExtractExe() const override { return false; }
  bool IncludePEStreams() const override { return false; }
  bool IncludeHiddenObject() const override { return false; }
  bool IncludeCorruptedFile() const override { return false; }
  bool IncludePackedFile() const override { return false; }
  bool IdentifyUnknownPackedPE() const override { return false; }
  int32_t ProvocativeHeuristic() const override { return 0; }
  bool DebugMode() const override { return false; }
  std::wstring TempUnpackPath() const override { return os::TempFolder(); }
  std::wstring UnpackFolder() override { return L""; }
  bool ChargeBudget(const std::wstring&, int32_t, int64_t, int64_t) override { return false; }
  void RaiseSkipMessage(const std::wstring&, int32_t, const std::wstring&) override {}
  void DoEvents() override {}
  void Trace(const std::wstring&) override {}
  void RaiseProgress(const std::wstring&, int32_t, int32_t, int32_t, const std::wstring&, bool,
                     bool) override {}
  std::wstring DigestText(const std::wstring&) override { return L"X"; }
  int32_t FileTypeBySignature(const std::vector<uint8_t>&) override { return 0; }
  std::wstring FileTypeShortName(int32_t) override { return L""; }
  std::vector<FileTypeSignatureRecord> FileTypeTable() override {
    return BuiltInArchiveSignatures();
  }
  bool ScanThreatEx(std::wstring&, std::wstring&, ThreatScanFields&, bool) override {
    return false;
  }
  bool ScanThreatBytes(std::wstring&, const std::vector<uint8_t>&, std::wstring&,
                       ThreatScanFields&, bool) override {
    return false;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Runs once per process, before the first parse. The folder has to exist before input.exe is
  // written into it, and the carving target lies in it too.
  static const std::wstring folder = [] {
    SetBaseFolder(os::TempFolder() + L"korvanta-fuzz-no-such-folder\\");
    std::wstring f = os::TempFolder() + L"korvanta-pe-fuzz\\";
    os::MakeFolders(f);
    return f;
  }();
  std::vector<uint8_t> bytes(data, data + size);
  cPE pe;
  if (pe.GetPE32(0, bytes, false)) {
    std::vector<uint8_t> out;
    pe.GetSectionData(0, out);
    bool has = false;
    pe.GetSignatureName(has, out);
    pe.IsMalicious();
  }
  std::vector<std::shared_ptr<cFileBindItem>> items;
  // The file-based operations write the input to disk: one input in 16 keeps the run short.
  static unsigned counter = 0;
  // The counter starts at 0, so calls 1, 17, 33 and so on pass. A single input replayed in a fresh
  // process therefore reaches the file-based half.
  if (counter++ % 16 != 0) return 0;
  const std::wstring file = folder + L"input.exe";
  os::WriteFile(file, data, size);

  // Comes before Identify, which gets no other packer list from this function.
  pe.LoadPESigsFromText(L"[A=60E8::::]\r\n[B=4D5A]\r\n[Inno=55]");
  if (pe.GetPE32FromFile(file, 0)) {
    bool unknown = false;
    pe.Identify(unknown);
    pe.IsMalicious();
    std::vector<uint8_t> out;
    // Indexes 0 to 3 are requested without checking the section count, so a file with one section
    // also tests indexes past the end.
    for (int32_t i = 0; i < 4; ++i) pe.GetSectionData(i, out);
    bool has = false;
    pe.GetSignatureName(has, out);
  }
  // The second call resumes one past the first item's end: an end position of 499 gives 500.
  // items[0] is read only after the first call returned true.
  if (pe.ExtractStreams(file, L"", true, kExtractFirstOnly, 1, items))
    pe.ExtractStreams(file, L"", true, kExtractContinue, items[0]->lngEndPos + 1, items);
  // An item may be as long as the whole input but no longer, and a negative length traps.
  for (const auto& item : items)
    if (item->lngLength < 0 || item->Content().size() > size) __builtin_trap();

  NullHost host;
  int32_t offset = 0;
  basSelfExtract::ExtractSelfPackage(host, file, static_cast<int32_t>(size), offset,
                                     folder + L"carved");
  return 0;
}
