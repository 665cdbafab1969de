// The behaviour rule file reader and the packer list over arbitrary bytes:
// claimed counts are checked against the bytes before anything is allocated.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/data_loader.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "scanner/heuristic/behavior_rules.h"
#include "scanner/pe/pe_analyser.h"
#include "scanner/pe/pe_like.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool once = [] {
    SetBaseFolder(os::TempFolder() + L"korvanta-fuzz-no-such-folder\\");
    return true;
  }();
  (void)once;
  std::vector<uint8_t> bytes(data, data + size);
  HeuristicRuleSet set;
  basProvocativeHeuristic::ParseRuleSet(bytes, set);
  if (set.Rules.size() > size) __builtin_trap();

  std::wstring text;
  basHelper2::UnpackDataBlobToText(bytes, text);
  std::wstring plain = text::FromAnsi(std::string_view(reinterpret_cast<const char*>(data), size));
  cPE pe;
  pe.LoadPESigsFromText(plain);
  const size_t half = plain.size() / 2;
  basPELike::Like(plain.substr(0, half), plain.substr(half));
  return 0;
}
