#include "scanner/pe/pe_resources.h"

#include <algorithm>
#include <unordered_set>

#include "foundation/error_log.h"
#include "foundation/text_codec.h"
#include "scanner/pe/pe_resource_module.h"
#include "scanner/road/threat_scan_result.h"

namespace basPEResources {
namespace {

std::unique_ptr<cPEResourceModule> (*g_factory)() = nullptr;

// Types that never carry a payload: cursor, bitmap, icon, menu, dialog,
// string, font directory, font, accelerator, message table, group cursor,
// group icon, version, dialog include, plug and play, animated cursor and
// icon, HTML, manifest, and the named type "AVI".
bool IsPassedOver(const std::wstring& type_text) {
  static const wchar_t* const kTypes[] = {L"2",  L"14", L"12", L"21", L"23",  L"9", L"22",
                                          L"1",  L"5",  L"17", L"8",  L"7",   L"3", L"4",
                                          L"11", L"19", L"6",  L"16", L"AVI", L"24"};
  return std::any_of(std::begin(kTypes), std::end(kTypes),
                     [&](const wchar_t* t) { return type_text == t; });
}

// The payload test's list: the same numbers without "AVI".
bool IsNoPayloadType(const std::wstring& type_text) {
  return type_text != L"AVI" && IsPassedOver(type_text);
}

bool IsNumeric(const std::wstring& s) {
  return !s.empty() &&
         std::all_of(s.begin(), s.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

// The state of one enumeration.
struct Enumeration {
  bool stop = false;
  cPEResources* enumerator = nullptr;
  std::wstring path;
  bool extract = false;
  bool get_data = false;
  PEResourceList found;
  cPEResourceModule* module = nullptr;
  bool faulted = false;
  std::unordered_set<std::wstring> read;  // type and name pairs whose data was read
};

// Nothing may be thrown through the platform's enumeration: a fault ends the
// enumeration from inside the callback.
template <typename Fn>
bool Guarded(Enumeration& e, Fn fn) {
  try {
    return fn();
  } catch (...) {
    basCoreEngine::LogCaught(L"(Res.Enum)File=" + e.path);
    e.faulted = true;
    return false;
  }
}

// The bytes of every resource of that type and name (each language, each
// listing of a tree that names it twice).
std::vector<std::vector<uint8_t>> ReadResourceData(Enumeration& e, const PEResourceId& type,
                                                   const std::wstring& type_text,
                                                   const std::wstring& name_text) {
  const std::wstring lookup = IsNumeric(name_text) ? L"#" + name_text : name_text;
  try {
    size_t unread = 0;
    auto data = e.module->ReadEach(type, lookup, unread);
    if (unread > 0) e.enumerator->SetWhole(false);
    if (!data) {
      e.enumerator->SetWhole(false);
      errors::SetError(errors::kFileNotFound, L"resource not found");
      basCoreEngine::WriteErrorLog(L"(Res.Data.Get)File=" + e.path + L",Type=" + type_text +
                                   L",Name=" + lookup);
      return {};
    }
    return std::move(*data);
  } catch (...) {
    basCoreEngine::LogCaught(L"(ResourceData.Get)ResType=" + type_text + L",ResName" + name_text);
    e.enumerator->SetWhole(false);
    return {};
  }
}

bool OnName(Enumeration& e, const PEResourceId& type, const PEResourceId& name) {
  std::wstring type_text = type.Text();
  const std::wstring name_text = name.Text();
  if (IsPassedOver(type_text)) return !e.stop;
  cPEResourceItem item;
  item.ResType = type_text;
  item.ResName = name_text;
  e.found.push_back(std::move(item));
  // A name listed twice was read whole at its first listing.
  const std::wstring key = (type.is_number ? L"#" : L"$") + text::Lower(type_text) + L"\n" +
                           (name.is_number ? L"#" : L"$") + text::Lower(name_text);
  if (e.get_data && !IsNoPayloadType(type_text) && e.read.insert(key).second) {
    if (type.is_number && type.number == 10) type_text = L"RCDATA";
    for (std::vector<uint8_t>& data : ReadResourceData(e, type, type.Text(), name_text)) {
      if (data.empty()) continue;
      e.enumerator->TriggerFound(e.path, type_text, name_text, data, e.extract, e.stop);
      if (e.stop) break;
    }
  }
  return !e.stop;
}

bool OnType(Enumeration& e, const PEResourceId& type) {
  bool names = true;
  if (type.is_number && type.number >= 1 && type.number <= 24) {
    const uint16_t n = type.number;
    names = n == 10 || n == 13 || n == 15 || n == 18 || n == 20;
  }
  if (names)
    e.module->EnumNames(type, [&](const PEResourceId& name) {
      return Guarded(e, [&] { return OnName(e, type, name); });
    });
  return !e.stop && !e.faulted;
}

}  // namespace

void SetModuleFactory(std::unique_ptr<cPEResourceModule> (*factory)()) { g_factory = factory; }

bool EnumPEResources(const std::wstring& strFile, bool blnExtract, cPEResources& enumerator,
                     bool blnGetData, PEResourceList& colFoundResources) {
  Enumeration e;
  e.enumerator = &enumerator;
  e.path = strFile;
  e.extract = blnExtract;
  e.get_data = blnGetData;
  std::unique_ptr<cPEResourceModule> module = g_factory ? g_factory() : NewPlatformResourceModule();
  e.module = module.get();
  enumerator.SetWhole(true);
  try {
    if (module->Load(strFile)) {
      // The parts of a damaged tree that were left out were never seen.
      if (module->PartlyRead()) enumerator.SetWhole(false);
      module->EnumTypes(
          [&](const PEResourceId& type) { return Guarded(e, [&] { return OnType(e, type); }); });
      module->Free();
    } else if (!module->NotAnImage()) {
      enumerator.SetWhole(false);
    }
    if (e.faulted) {
      enumerator.SetWhole(false);
      colFoundResources = std::move(e.found);
      return false;
    }
  } catch (...) {
    module->Free();
    enumerator.SetWhole(false);
    basCoreEngine::LogCaught(L"(Res.Enum)File=" + strFile);
    colFoundResources = std::move(e.found);
    return false;
  }
  colFoundResources = std::move(e.found);
  return e.stop;
}

}  // namespace basPEResources

bool cPEResources::EnumResources(const std::wstring& strFile, bool blnExtract, bool blnGetData,
                                 PEResourceList& colFoundResources, std::wstring& strFullPathInfo,
                                 std::wstring& strThreat, int32_t& lngIndex,
                                 int32_t& lngStreamIndex, int32_t& lngStreamType, int32_t& lngRisks,
                                 int32_t& lngCurrentPackageDepth, bool& blnSkipped,
                                 std::wstring& strSig, int32_t& lngFileSize) {
  // The payloads continue the caller's road: its display path (a container
  // chain when the executable came out of one), stream index and depth. The
  // stream type stays the enumerator's; no file type travels here.
  constexpr unsigned kCarried = kAllResultFields & ~(kResultFileType | kResultStreamType);
  int32_t noFileType = 0;
  const ThreatScanResultRefs fields{strFullPathInfo, strThreat,     noFileType, lngIndex,
                                    lngStreamIndex,  lngStreamType, lngRisks,   blnSkipped,
                                    strSig,          lngFileSize};
  found_ = false;
  CopyResultFields<kCarried>(fields, results_);
  if (strFullPathInfo.empty()) results_.strFullPathInfo = strFile;
  results_.lngCurrentPackageDepth = lngCurrentPackageDepth;
  basPEResources::EnumPEResources(strFile, blnExtract, *this, blnGetData, colFoundResources);
  if (found_) {
    CopyResultFields<kCarried>(results_, fields);
    lngCurrentPackageDepth = results_.lngCurrentPackageDepth;
  }
  return found_;
}

void cPEResources::TriggerFound(const std::wstring& strFile, const std::wstring& strResType,
                                const std::wstring& strResName, std::vector<uint8_t>& bytData,
                                bool blnExtract, bool& blnCancelSearch) {
  PEResourceResults& r = results_;
  FoundResource.Raise(strFile, strResType, strResName, bytData, blnExtract, blnCancelSearch,
                      r.strFullPathInfo, r.strThreat, r.lngIndex, r.lngStreamIndex, r.lngStreamType,
                      r.lngRisks, r.lngCurrentPackageDepth, r.blnSkipped, r.strSig, r.lngFileSize);
  found_ = blnCancelSearch;
}
