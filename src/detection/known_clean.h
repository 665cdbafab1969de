// Known-clean hash caches (vEzoruz): the shipped system cache "KorvantaCore.ksc"
// in the data folder and the user cache "KorvantaUserCache.dat" in the
// configuration folder, both sorted lists of MD5 texts in the shared compiled
// cache layout (34-byte records). Clean hashes found by scans collect in a
// 2,000-entry buffer and the temp list "KorvantaUserCache.tmp"; a build merges
// them into the user cache. Process-wide state, user-interface thread only.
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "foundation/os.h"

namespace basCoreEngine {

constexpr size_t kHashCacheRecordLength = 34;
constexpr int32_t kCleanHashBufferSize = 2000;

struct HashCacheHeader {
  std::wstring Title;    // "Korvanta Scan Logs"; plain
  std::wstring Version;  // "1"; enciphered in the file
  std::wstring Created;  // build date and time; plain
  std::wstring Count;    // record count as decimal text; enciphered in the file
  std::wstring Offset;   // 1-based position of the first record; enciphered in the file
};

std::wstring GetSystemCachePath();
std::wstring GetUserCachePath();
std::wstring GetUserTempCachePath();
// Beside the user cache: how deep the scans looked that marked its files
// clean and which program made them ("KorvantaUserCache.dep", one line
// "steps:heuristic:program", hexadecimal, decimal and the program's identity,
// basOwnFiles::ProgramIdentity). Without it the marks count as made by the
// shallowest scan; marks of another program than the one running are
// dropped when the caches are loaded (its scan may have seen less).
std::wstring GetUserCacheDepthPath();

// How far a scan looked into a file it marked clean: the steps its settings
// ran (one bit each, the scanner's choice) and its heuristic threshold (0: no
// heuristic; a lower threshold reports more). A clean mark lets a scan skip
// a file only when the marking scan ran every step that scan runs.
struct CleanMarkDepth {
  uint32_t steps = 0;
  int32_t heuristic = 0;
  bool operator==(const CleanMarkDepth&) const = default;
};
// True when a mark of depth mark hides nothing from a scan of depth scan.
bool CleanMarkCovers(const CleanMarkDepth& mark, const CleanMarkDepth& scan);
// The depth of the user cache's marks as loaded or built.
CleanMarkDepth UserCacheDepth();

// Binary search of an open cache for an MD5 text (ordinal, case-sensitive).
// False for a closed cache, a count of 0 or below, or a record outside the file.
bool FindInHashCache(bool open, int32_t count, int32_t offset, const os::ReadOnlyFile& file,
                     const std::wstring& md5);
bool InSystemCache(const std::wstring& md5);
bool InUserCache(const std::wstring& md5);

void LoadHashCaches();
void OpenSystemCache();
void OpenUserCache();
void CloseSystemCache();
void CloseUserCache();
void CloseHashCaches();
void ClearUserCache();
// Closes the compiled signature caches when open and the known-clean caches,
// and drops the temp list (hashes not built yet are lost).
void CloseThreatCaches();

void OpenUserTempCache();
void CloseUserTempCache();
void KillUserTempCache();
void FlushUserTempCache();
// The scanner's step for a file scanned clean: buffer the MD5, flush when full.
// The marks waiting for a build are of one depth: a deeper mark drops the
// shallower ones waiting (and starts again), a shallower or otherwise
// different one is not kept.
void AddCleanHash(const std::wstring& md5, const CleanMarkDepth& depth = {});
// A file the user declared a threat loses its clean mark: when the user
// cache holds the MD5, it is built again without the listed files.
void ForgetCleanHash(const std::wstring& md5);

// Rebuilds the user cache. mode 0 keeps every old entry, mode 1 only those
// the threat database does not know (update groups always, core groups when
// checkCore). A file on the user threat list is never kept. The new cache
// holds marks of one depth: of the old entries and the new marks, the deeper
// set is kept (both when of the same depth, the new ones when neither is
// deeper), and the depth is written beside it.
void BuildUserCache(int32_t mode, bool checkCore);
// Drops empty entries, entries equal to the one before them and entries that
// begin with NUL among first .. end - 1; the list becomes the kept entries
// (from index 0) when one was kept. Answers the number kept.
int32_t RemoveDuplicates(std::vector<std::wstring>& list, int32_t first, int32_t end);

// Module state for the scanner and the windows.
bool SystemCacheOpen();
bool UserCacheOpen();
bool UserTempCacheOpen();
bool UserCacheDirty();
int32_t CleanHashBufferCount();
int32_t SystemCacheCount();
int32_t UserCacheCount();
const HashCacheHeader& UserCacheHeader();

// The bytes of a known-clean cache for entries already sorted and unique
// (each 32 ANSI bytes); the header is returned too. Shared by the build and
// the maker's tool that writes the system cache.
std::vector<uint8_t> AssembleHashCache(const std::vector<std::string>& entries,
                                       std::mt19937& random, HashCacheHeader& header);
// Reads and deciphers the five header texts; false when they cannot be read.
bool ReadHashCacheHeader(const std::wstring& path, HashCacheHeader& header);

}  // namespace basCoreEngine

// Quicksort on references with the first entry of each range as pivot.
class cSuperQuickSort {
 public:
  // Sorts SortElems[xFrom .. xThru] ascending in place (binary order, a proper
  // prefix first); other entries are not touched.
  void SuperQuickie(std::vector<std::wstring>& SortElems, int32_t xFrom, int32_t xThru);

 private:
  static int Compare(const std::wstring& a, const std::wstring& b);
};
