// Import and export listing of cPE over a mapped image (cPEImageMap). Every
// table and name is read through the mapping's bounded view: a table that runs
// past the end of the file is a table that cannot be followed, with the flags
// and log lines of that case.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/byte_view.h"
#include "foundation/error_log.h"
#include "foundation/text_codec.h"
#include "scanner/pe/pe_analyser.h"
#include "scanner/pe/pe_image.h"

namespace {

// Strips spaces only. The listings use it to treat a name made of nothing but spaces like an empty
// one.
std::wstring Trimmed(const std::wstring& s) {
  size_t a = s.find_first_not_of(L' ');
  if (a == std::wstring::npos) return {};
  size_t b = s.find_last_not_of(L' ');
  return s.substr(a, b - a + 1);
}

// Raised when a table runs off the mapping; caught by the listing's own handler.
[[noreturn]] void CannotFollow() {
  errors::Raise(errors::kSubscript, L"table past the end of the file");
}

// For fields a table cannot do without: a read past the end raises, which ends the listing in its
// catch block instead of passing a made-up 0 on as a terminator.
uint32_t NeedU32(ByteView v, uint64_t off) {
  auto x = v.U32(off);
  if (!x) CannotFollow();
  return *x;
}

// Passing this limit stops the export listing before any row is made; passing the module limit
// only marks the image corrupted.
constexpr int kMaxExports = 2998;
constexpr int kMaxModules = 199;
// Longer than any module or function name a linker writes. A name is looked
// for only this far: a hostile table whose entries all point at one endless
// text costs each entry this much, not the rest of the file.
constexpr size_t kMaxNameBytes = 4096;

void LogWithText(std::wstring_view tag) { basCoreEngine::WriteErrorLog(tag); }

}  // namespace

// The map waits here until the next LoadPE, so an image that is loaded now keeps its own map until
// then.
void cPE::SetImageMap(std::unique_ptr<cPEImageMap> map) { next_map_ = std::move(map); }

// The old file is unmapped before its map can be replaced. A map handed over by SetImageMap is
// taken once and then reused for later files; the platform's is made only when there is none.
// path_ changes only on success, so after a failed load it still names the earlier file.
bool cPE::LoadPE(const std::wstring& strFile) {
  UnloadPE();
  corrupted_ = false;
  if (next_map_) {
    map_ = std::move(next_map_);
  } else if (!map_) {
    map_ = NewPlatformImageMap();
  }
  if (!map_->Map(strFile)) return false;
  path_ = strFile;
  return true;
}

void cPE::UnloadPE() {
  if (map_ && map_->IsMapped()) map_->Unmap();
}

// An empty result stands for an RVA that translates to nothing, a name without a terminator within
// reach, and a name that really is empty; callers cannot tell these apart. map_ must be set.
std::wstring cPE::GetStringAtRva(uint32_t rva) {
  auto off = map_->RvaToOffset(rva);
  if (!off) return {};
  ByteView v = map_->View();
  // A name without its terminating zero inside the file cannot be followed.
  ByteView rest = v.Sub(*off);
  // The terminator must lie within the searched bytes, so the longest name returned has 4095
  // bytes.
  const void* nul = std::memchr(rest.data(), 0, std::min(rest.size(), kMaxNameBytes));
  if (!nul) return {};
  size_t len = static_cast<const uint8_t*>(nul) - rest.data();
  return text::FromAnsi(std::string_view(reinterpret_cast<const char*>(rest.data()), len));
}

// Walks the 20-byte import descriptors until one has a name RVA of 0. blnMalicious is only ever
// raised here, never cleared, so the caller sets its starting value and can gather the result of
// several listings in it.
void cPE::EnumerateImportedModules(int32_t /*lngFileSize*/, std::vector<std::wstring>& strModules,
                                   int32_t& lngReturned, bool& blnMalicious) {
  lngReturned = 0;
  strModules.clear();
  if (!map_ || !map_->IsMapped()) return;
  try {
    uint32_t size = 0;
    auto dir = map_->DirectoryEntryToData(kPEDirectoryImport, size);
    // A missing import directory counts as corrupted and malicious here, while
    // EnumerateImportedFunctions just returns an empty result for it.
    if (!dir) {
      corrupted_ = true;
      blnMalicious = true;
      errors::SetError(errors::kObjectMissing, L"no import directory");
      LogWithText(L"(ImportModule.Enumerate)ImpPtr=0, File=" + path_);
      return;
    }
    ByteView v = map_->View();
    for (uint64_t at = *dir;; at += 20) {
      uint32_t name = NeedU32(v, at + 12);
      if (name == 0) break;
      std::wstring module = GetStringAtRva(name);
      // The unreadable name is still added, so the list keeps one element for each descriptor.
      if (Trimmed(module).empty()) corrupted_ = true;
      strModules.push_back(module);
    }
    lngReturned = static_cast<int32_t>(strModules.size());
    if (lngReturned < 0 || lngReturned > kMaxModules) corrupted_ = true;
  } catch (...) {
    corrupted_ = true;
    blnMalicious = true;
    lngReturned = 0;  // the names read so far stay in strModules
    basCoreEngine::LogCaught(L"(ImportModule.Enumerate)File=" + path_);
  }
}

// Finds the first descriptor whose name equals the module's without regard to case, then walks its
// thunks until a zero one. strFunctions and lngOrdinals run in parallel: element n of both
// describes thunk n. A module that is not found gives an empty result and raises no flag.
void cPE::EnumerateImportedFunctions(const std::wstring& module,
                                     std::vector<std::wstring>& strFunctions,
                                     std::vector<int16_t>& lngOrdinals, int32_t& lngReturned,
                                     bool& blnMalicious) {
  lngReturned = 0;
  strFunctions.clear();
  lngOrdinals.clear();
  if (!map_ || !map_->IsMapped()) return;
  try {
    uint32_t size = 0;
    auto dir = map_->DirectoryEntryToData(kPEDirectoryImport, size);
    if (!dir) return;
    ByteView v = map_->View();
    const std::wstring wanted = text::Upper(module);
    std::optional<uint64_t> descriptor;
    for (uint64_t at = *dir;; at += 20) {
      uint32_t name = NeedU32(v, at + 12);
      if (name == 0) break;
      if (text::Upper(GetStringAtRva(name)) == wanted) {
        descriptor = at;
        break;
      }
    }
    if (!descriptor) return;
    // A bound import (TimeDateStamp -1) keeps the names in OriginalFirstThunk only.
    uint32_t time_stamp = NeedU32(v, *descriptor + 4);
    uint32_t thunk_rva =
        time_stamp == 0xFFFFFFFFu ? NeedU32(v, *descriptor) : NeedU32(v, *descriptor + 16);
    auto thunks = map_->RvaToOffset(thunk_rva);
    if (!thunks) {
      corrupted_ = true;
      blnMalicious = true;
      return;
    }
    const bool wide = map_->IsPE32Plus();
    // Thunks are as wide as the image's pointers, so a wrong width would misplace each entry after
    // the first and the zero that ends the table.
    const uint64_t step = wide ? 8 : 4;
    for (uint64_t n = 0;; ++n) {
      uint64_t at = *thunks + n * step;
      uint64_t thunk;
      if (wide) {
        auto t = v.U64(at);
        if (!t) CannotFollow();
        thunk = *t;
      } else {
        thunk = NeedU32(v, at);
      }
      if (thunk == 0) break;
      // Both rows are added before they are filled, so that index n is valid below and an import
      // by ordinal keeps an empty name.
      strFunctions.emplace_back();
      lngOrdinals.push_back(0);
      // The top bit marks an import by ordinal: in a 32-bit image 0x80000010 means ordinal 16.
      const bool by_ordinal = wide ? (thunk >> 63) != 0 : (thunk & 0x80000000u) != 0;
      if (by_ordinal) {
        // Ordinals above 32767 come out negative in the 16-bit signed element: 0xFFFF is stored as
        // -1.
        lngOrdinals[n] = static_cast<int16_t>(thunk & 0xFFFF);
        continue;
      }
      uint32_t rva = static_cast<uint32_t>(thunk);
      auto hint_at = map_->RvaToOffset(rva);
      // The RVA leads to a two-byte hint with the name right behind it. For imports by name, the
      // hint is what goes into lngOrdinals.
      std::wstring name = GetStringAtRva(rva + 2);
      auto hint = hint_at ? v.I16(*hint_at) : std::nullopt;
      if (!hint_at || !hint || Trimmed(name).empty()) {
        blnMalicious = true;
        corrupted_ = true;
        errors::SetError(errors::kSubscript, L"import name");
        LogWithText(L"(ImportFunction.Enumerate)Entry=0,File=" + path_);
        // n counts the complete rows before this one; the unfilled row stays in both vectors, so
        // readers must go by lngReturned and not by the vectors' size.
        lngReturned = static_cast<int32_t>(n);
        return;
      }
      strFunctions[n] = name;
      lngOrdinals[n] = *hint;
    }
    lngReturned = static_cast<int32_t>(strFunctions.size());
  } catch (...) {
    corrupted_ = true;
    blnMalicious = true;
    // Rows read before the failure stay in the vectors, but the count of 0 tells the caller to use
    // none.
    lngReturned = 0;
    basCoreEngine::LogCaught(L"(ImportFunctions.Enumerate)File=" + path_);
  }
}

// Fills one row per exported function, then puts names on those the name table points to. In a
// row, element 0 is the name, 1 the ordinal text and 2 the position in the name table. With
// nothing mapped the outputs are left untouched.
void cPE::EnumerateExportedFunctions(std::wstring& strModuleName,
                                     std::vector<ExportRow>& strFunctions, int32_t& lngReturned,
                                     bool& blnMalicious) {
  if (!map_ || !map_->IsMapped()) return;
  lngReturned = 0;
  strModuleName.clear();
  abnormal_export_ = false;
  strFunctions.clear();
  try {
    uint32_t size = 0;
    auto dir = map_->DirectoryEntryToData(kPEDirectoryExport, size);
    // Having no exports is ordinary, so no flag is raised.
    if (!dir) return;
    ByteView v = map_->View();
    if (!v.Fits(*dir, 40)) CannotFollow();
    strModuleName = GetStringAtRva(NeedU32(v, *dir + 12));
    if (Trimmed(strModuleName).empty()) abnormal_export_ = true;
    const int32_t base = static_cast<int32_t>(NeedU32(v, *dir + 16));
    const int32_t count = static_cast<int32_t>(NeedU32(v, *dir + 20));
    const int32_t names = static_cast<int32_t>(NeedU32(v, *dir + 24));
    const uint32_t names_rva = NeedU32(v, *dir + 32);
    const uint32_t ordinals_rva = NeedU32(v, *dir + 36);
    // Set before the checks below, so it is the count the header claims: it can be negative, and
    // above the limit it comes with an empty strFunctions.
    lngReturned = count;
    if (count <= 0) return;
    if (count > kMaxExports) {
      blnMalicious = corrupted_ = abnormal_export_ = true;
      if (detail_log_) {
        errors::SetError(errors::kOverflow, L"export count");
        LogWithText(L"(PE.ExportFunction.Enum)Exceed=" + std::to_wstring(count) + L", File=" +
                    path_);
      }
      return;
    }
    // Row 4 with base 1 gives "00005 (&H5)". base is signed, so the sum can be negative; the hex
    // part is then cut to 32 bits, and -1 gives "-0001 (&HFFFFFFFF)".
    auto ordinal_text = [&](int32_t row) {
      int64_t n = static_cast<int64_t>(row) + base;
      wchar_t buf[64];
      std::swprintf(buf, 64, L"%05lld (&H%llX)", static_cast<long long>(n),
                    static_cast<unsigned long long>(n) & (n < 0 ? 0xFFFFFFFFull : ~0ull));
      return std::wstring(buf);
    };
    // Each function gets its ordinal first, so those without a name still show up in the listing.
    strFunctions.assign(static_cast<size_t>(count), ExportRow{});
    for (int32_t r = 0; r < count; ++r) strFunctions[r][1] = ordinal_text(r);

    // A library that exports by ordinal only has no name tables to follow.
    if (names <= 0) return;
    // Each name belongs to an exported function: a name table longer than the
    // functions is read only as far as there are functions.
    const int32_t named = std::min(names, count);
    if (named < names) blnMalicious = corrupted_ = abnormal_export_ = true;
    auto name_table = map_->RvaToOffset(names_rva);
    auto ordinal_table = map_->RvaToOffset(ordinals_rva);
    if (!name_table || !ordinal_table) {
      blnMalicious = corrupted_ = abnormal_export_ = true;
      if (detail_log_) {
        errors::SetError(errors::kObjectMissing, L"export name table");
        LogWithText(L"(PE.ExportFunction.Enum)Ordinals=0, File=" + path_);
      }
      return;
    }
    // Entry i of the ordinal table is the row that name i belongs to, without the base added: an
    // entry of 3 with base 1 names row 3, whose ordinal is 4. When two names share a row, the
    // later one replaces the earlier.
    for (int32_t i = 0; i < named; ++i) {
      auto o = v.U16(*ordinal_table + 2ull * i);
      if (!o) CannotFollow();
      // Guards the index into strFunctions, which has exactly count rows.
      if (*o >= count) errors::Raise(errors::kSubscript, L"export ordinal index");
      std::wstring name = GetStringAtRva(NeedU32(v, *name_table + 4ull * i));
      if (!name.empty()) {
        // When the map cannot undecorate the name, as with the portable one, the stored form is
        // kept.
        if (auto plain = map_->UnDecorateSymbolName(text::ToAnsi(name))) {
          std::wstring readable = text::FromAnsi(*plain);
          size_t nul = readable.find(L'\0');
          name = nul == std::wstring::npos ? readable : readable.substr(0, nul);
        }
      }
      ExportRow& row = strFunctions[*o];
      row[0] = name;
      row[1] = ordinal_text(*o);
      row[2] = std::to_wstring(i);
    }
  } catch (...) {
    // lngReturned and the rows filled so far are kept, unlike in the import listings.
    corrupted_ = true;
    blnMalicious = true;
    basCoreEngine::LogCaught(L"(ExportFunction.Enumerate)OrdinalsPtr=0,File=" + path_);
  }
}
