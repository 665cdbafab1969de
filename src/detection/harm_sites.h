// Harmful-site list and cache. The shipped list "KorvantaCore.khs" (data folder)
// is a built-in-data blob of host names, one per CR LF line, in ascending order
// of their lower-case text. It is compiled into "KorvantaScan.tnp"
// (configuration folder) in the shared compiled-cache layout with 68-byte
// records, searched on the open file. User-interface thread only.
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace basCoreEngine {

constexpr size_t kHarmSiteRecordLength = 68;

struct HarmSiteCacheHeader {
  std::wstring Title;    // "Korvanta Scan Profile"
  std::wstring Version;  // "1.0"
  std::wstring Created;
  std::wstring Count;   // enciphered in the file
  std::wstring Offset;  // enciphered in the file
};

std::wstring GetHarmSiteListPath();
std::wstring GetHarmSiteCachePath();

// Compiles the list into the cache file. The open cache is closed first (the
// load step reopens it). A failure logs "(Init6)".
void BuildHarmSiteCache();
void LoadHarmSiteCache();
void OpenHarmSiteCache();
void CloseHarmSiteCache();
void GetHarmSiteCacheInfo(std::wstring& entryCount, std::wstring& created);
bool HarmSiteCacheOpen();

// True when the URL's host (scheme, user and path removed) is listed, or its
// "www." form or its form without "www.". False while the cache is closed.
bool IsHarmSite(const std::wstring& url);
// Binary search for a host, lower-cased in place. An entry matches the host
// itself and the host's beginning up to a label boundary ("." or a port's ":").
bool FindHarmSite(std::wstring& host);

// The bytes of a cache for the list's lines (the text after the last CR LF is
// not used). Shared by the build and the maker's tool.
std::vector<uint8_t> AssembleHarmSiteCache(const std::vector<std::string>& lines,
                                           std::mt19937& random, HarmSiteCacheHeader& header);

}  // namespace basCoreEngine
