// kvdb: the maker's threat database tool.
//
//   kvdb build LISTINGS OUT    readable listings (registry.txt and one NAME.txt per
//                              source) -> OUT/KorvantaCore.kcb and the ".ktf" sources
//   kvdb compile BASE          compiles BASE\KorvantaData's database into caches in
//                              BASE\KorvantaConfig, as the program's load pass does
//   kvdb decode FILE.ktf       prints a source's text
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>

#include "detection/threat_db_cache.h"
#include "detection/threat_db_registry.h"
#include "detection/threat_db_sources.h"
#include "detection/threat_db_support.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "kvdb_listing.h"
#include "readers/codecs/deflate.h"

namespace fs = std::filesystem;

namespace {

// Reads the text as UTF-8 and turns each forward slash into a backslash, so "data/in" becomes
// "data\in"; a path that already has backslashes passes through unchanged.
std::wstring ProgramPath(const std::string& host) {
  std::wstring w = text::FromUtf8(host);
  for (auto& c : w)
    if (c == L'/') c = L'\\';
  return w;
}

// Turns the false of a failed write into an exception, so Build stops at the first file it cannot
// write; files written before it stay in the output folder.
void WriteOrThrow(const fs::path& path, const std::vector<uint8_t>& bytes) {
  if (!os::WriteFileReplacing(ProgramPath(path.string()), bytes.data(), bytes.size()))
    throw kvdb::ListingError("cannot write " + path.string());
}

// The order matters: the ANSI text is deflated first and enciphered last, since enciphered bytes
// would hardly compress. Both steps change the one buffer in place.
std::vector<uint8_t> EncodeSource(const std::wstring& text_) {
  std::string ansi = text::ToAnsi(text_);
  std::vector<uint8_t> bytes(ansi.begin(), ansi.end());
  basDeflate64File::DeflateBytes(bytes, 9, false);
  threat_db::CipherBytes(bytes, threat_db::KeyRole::kSource);
  return bytes;
}

// Reads the registry listing, writes each source as it meets it, and writes the registry last, so
// an error in a listing ends the run before a registry naming it is written.
int Build(const std::string& in, const std::string& out) {
  auto reg = kvdb::ReadRegistryListing((fs::path(in) / "registry.txt").string());
  fs::create_directories(out);
  ThreatDBRegistryRecord r;
  r.Title = reg.title;
  r.Version = reg.version;
  r.Created = reg.created.empty() ? os::GeneralDateText(os::Now()) : reg.created;
  // Listings read so far, by source name: a source named in two groups is read and encoded once,
  // and both records take their version and date from the same listing.
  std::map<std::wstring, kvdb::Listing> done;
  for (const auto& g : reg.groups) {
    ThreatDBGroupRecord gr;
    gr.GroupType = g.type;
    gr.CacheFile = g.cache;
    for (const auto& [name, file] : g.sources) {
      // Checked before anything of this source is written, because the name is joined to the
      // output folder and a path in it could lead elsewhere. An empty cache name is allowed.
      if (!basThreatDBCacheFile::IsBareFileName(file) ||
          (!g.cache.empty() && !basThreatDBCacheFile::IsBareFileName(g.cache)))
        throw kvdb::ListingError("file names must be bare names: " + kvdb::Narrow(file));
      auto it = done.find(name);
      if (it == done.end()) {
        auto listing =
            kvdb::ReadListing((fs::path(in) / (kvdb::Narrow(name) + ".txt")).string(), name);
        WriteOrThrow(fs::path(out) / kvdb::Narrow(file), EncodeSource(kvdb::SourceText(listing)));
        // The listing is moved only after its text has been encoded. From here on "it" points at
        // the entry whether it was found or just added.
        it = done.emplace(name, std::move(listing)).first;
      }
      ThreatDBSourceRecord s;
      s.Name = name;
      s.File = file;
      s.Version = it->second.version;
      s.Date = it->second.date;
      gr.Sources.push_back(s);
      // The fix group's record count says whether the fix list applies.
      if (g.type == kThreatDBFix)
        gr.RecordCount += static_cast<int32_t>(it->second.fix_lines.size());
    }
    // Compile walks the sources by this count, not by the vector's size, so the two must agree.
    gr.FileCount = static_cast<int32_t>(gr.Sources.size());
    r.Groups.push_back(gr);
  }
  r.GroupCount = static_cast<int32_t>(r.Groups.size());
  // Enciphers the record in place, so every field and count must be final before this call, and
  // the record is not readable text after it.
  basThreatDBCacheFile::EncipherThreatDBRegistry(r);
  WriteOrThrow(fs::path(out) / "KorvantaCore.kcb",
               basThreatDBCacheFile::SerializeThreatDBRegistry(r));
  return 0;
}

// Loads the fix list, then for each other group fills a shared record array, sorts it and builds
// its cache. The base folder is set first because the later paths depend on it.
int Compile(const std::string& base) {
  SetBaseFolder(ProgramPath(base));
  os::MakeFolders(ConfigFolder());
  if (!os::FileExists(basThreatDBCacheFile::GetThreatDBRegistryPath())) {
    std::cerr << "kvdb: no registry in " << base << "/KorvantaData\n";
    return 1;
  }
  using namespace basCoreEngine;
  basThreatDBCacheFile::LoadThreatDBRegistry();
  auto& reg = basThreatDBCacheFile::ThreatDBRegistry;
  ThreatDBFileHeader header;
  // The fix list first, so that every MD5 cache leaves its signatures out.
  FixRecords.Reset();
  for (auto& g : reg.Groups)
    if (g.GroupType == kThreatDBFix)
      for (int32_t k = 0; k < g.FileCount; ++k)
        LoadThreatDBFile(FixRecords, g.Sources[k].File, true, header);
  // A missing source or a cache that cannot be built is counted and the loop goes on, so one run
  // reports them all; one failure or five, the exit code is 1.
  int failures = 0;
  for (int32_t i = 0; i < reg.GroupCount; ++i) {
    auto& g = reg.Groups[static_cast<size_t>(i)];
    if (g.GroupType == kThreatDBFix) continue;
    // A type that is neither core nor update falls to the pattern records.
    ThreatDBRecords& arr = g.GroupType == kThreatDBCore     ? CoreRecords
                           : g.GroupType == kThreatDBUpdate ? UpdateRecords
                                                            : PatternRecords;
    // The arrays outlive a pass of the loop, so without this a second group of the same type would
    // also carry the first one's records.
    arr.Reset();
    for (int32_t k = 0; k < g.FileCount; ++k) {
      if (!os::FileExists(g.Sources[k].File)) {
        std::cerr << "kvdb: missing source " << text::ToUtf8(g.Sources[k].File) << "\n";
        ++failures;
      }
      LoadThreatDBFile(arr, g.Sources[k].File, true, header);
    }
    // Every group's array is sorted by signature, the pattern group's too.
    SortThreatRecords(arr, 0, static_cast<int32_t>(arr.items.size()) - 1);
    g.Rebuild = true;
    // Only the type and index are passed, so the sorted array and the registry entry must be ready
    // before the call.
    if (!BuildDBCache(g.GroupType, i)) {
      std::cerr << "kvdb: cannot build " << text::ToUtf8(g.CacheFile) << "\n";
      ++failures;
    }
  }
  // Kept until the last group is built, since each cache is made against the fix list.
  FixRecords.Release();
  return failures ? 1 : 0;
}

int Decode(const std::string& file) {
  auto bytes = os::ReadFile(ProgramPath(file));
  std::wstring t;
  // The test for a failed read comes first, so an empty result is never dereferenced; both
  // failures give the same message.
  if (!bytes || !basCoreEngine::DecodeThreatDBSource(*bytes, t)) {
    std::cerr << "kvdb: cannot decode " << file << "\n";
    return 1;
  }
  std::cout << text::ToUtf8(t);
  return 0;
}

}  // namespace

// Exit codes: 0 for success, 1 for a failed command, 2 for a wrong call. The counts include the
// program's name, so "build IN OUT" makes 4.
int main(int argc, char** argv) {
  try {
    std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "build" && argc == 4) return Build(argv[2], argv[3]);
    if (cmd == "compile" && argc == 3) return Compile(argv[2]);
    if (cmd == "decode" && argc == 3) return Decode(argv[2]);
    std::cerr << "usage: kvdb build LISTINGS OUT | kvdb compile BASE | kvdb decode FILE.ktf\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "kvdb: " << e.what() << "\n";
    return 1;
  }
}
