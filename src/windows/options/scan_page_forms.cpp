/*
 * Copies scan settings into the hosted pages through their form interfaces. The strategy loader
 * passes a method and its current level; the settings loader walks a table of record fields,
 * passes each by name, adds the method, the level and two last fields, and then calls InitInfo.
 */
#include "windows/options/scan_page_forms.h"

#include "startup/general_settings.h"

namespace basDefender {
namespace {

// A field the scan-settings page receives: a switch or a number.
struct FormField {
  // One of the two member pointers is set and the other is null; the loader tests sw to tell which
  // one to read.
  std::wstring_view name;
  int16_t ScanSettingsRecord::*sw = nullptr;
  int32_t ScanSettingsRecord::*num = nullptr;
};

// The macros take the property name from the field's own spelling, so KV_SW(Recursive) yields
// L"Recursive" and the two cannot drift apart.
#define KV_SW(f) FormField{L## #f, &ScanSettingsRecord::f, nullptr}
#define KV_NUM(f) FormField{L## #f, nullptr, &ScanSettingsRecord::f}

// The order the page receives them; the record's own level and its spare
// fields are not passed, format identification and threat types come last.
constexpr FormField kFormFields[] = {
    KV_SW(Recursive),           KV_SW(CleanInfected),        KV_SW(CleanRelated),
    KV_SW(ScanPEResources),     KV_SW(ScanPEStreams),        KV_SW(ScanNTFSStreams),
    KV_SW(ScanHiddenObject),    KV_SW(UseDavazezDetect),     KV_SW(SelfExtractExe),
    KV_SW(PackagePassword),     KV_NUM(ProvocativeHeuristic), KV_SW(IncludeEML),
    KV_SW(IncludeHTMLScript),   KV_SW(IncludeCHM),           KV_SW(IncludeMSI),
    KV_SW(IncludeISO),          KV_SW(IncludeShortcut),      KV_SW(IgnoreCorruptedFile),
    KV_SW(IgnorePackedFile),    KV_SW(IdentifyUnknownPackedPE),
    KV_SW(AddCorruptedFileToExclude), KV_SW(IncludeMailbox), KV_NUM(MaxPackageDepth),
    KV_NUM(PackageLargestFileSize), KV_NUM(MD5LargestFileSize), KV_NUM(FoundAction),
    KV_NUM(FailedAction),
};

#undef KV_SW
#undef KV_NUM

}  // namespace

void LoadScanStrategyToForm(IScanStrategyForm& form, int32_t scanMethod) {
  form.SetScanMethod(scanMethod);
  // For a method other than 0 or 1 the page gets the method alone and its level is left as it was.
  if (scanMethod == 0)
    form.SetScanStrategyLevel(Settings().SystemScanStrategyLevel);
  else if (scanMethod == 1)
    form.SetScanStrategyLevel(Settings().RealtimeShieldStrategyLevel);
}

void LoadScanSettingsToForm(IScanSettingsForm& form, const ScanSettingsRecord& record,
                            int32_t level, int32_t scanMethod) {
  // Switches widen from 16 to 32 bits with their sign, so -1 arrives as -1.
  for (const FormField& f : kFormFields)
    form.SetProperty(f.name, f.sw ? record.*f.sw : record.*f.num);
  form.SetProperty(L"ScanMethod", scanMethod);
  form.SetProperty(L"ScanStrategyLevel", level);
  form.SetProperty(L"IdentifyFileFormat", record.IdentifyFileFormat);
  form.SetProperty(L"ThreatUnifiedTypes", record.ThreatUnifiedTypes);
  // Must stay last: the page fills its controls from the properties set above.
  form.InitInfo();
}

}  // namespace basDefender
