// The user threat list: files the user declared threats, by MD5, kept in one
// record file ("KorvantaUserDB.dat" in the configuration folder unless the
// command line names another). The scanner reports a match as a user-defined
// threat. User-interface thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct UserThreatRecord {
  std::wstring FilePath;  // path of the file when it was last declared
  int32_t Kind = 0;       // 1 suspicious file, 2 infected file
  std::wstring MD5;       // 32 lower-case hexadecimal digits
};

struct UserThreatListRecord {
  std::wstring Title;
  std::wstring Version;
  std::wstring Saved;
  std::vector<UserThreatRecord> Entries;
  int32_t EntryCount = 0;
};

namespace basUserThreatDB {

extern UserThreatListRecord UserThreats;
extern bool HasUserThreats;

// The path the entry prepared from "/UserDB=" (empty: the default path).
void SetUserDBOverridePath(const std::wstring& path);
std::wstring GetUserThreatDBPath();
// A list file that cannot be decoded is kept as "<name>.bad" (as the user
// stores keep theirs); one that cannot be read nor kept aside is not saved
// over.
void LoadUserThreatDB();
// Writes the list whole (temporary file, then replace). False on failure.
bool SaveUserThreatDB();
// Index of the first entry whose MD5 equals md5 exactly, or -1. On a hit md5
// and kind receive the entry's MD5 and Kind.
int32_t FindUserThreatByMD5(std::wstring& md5, int32_t& kind);
// The file's MD5 (lower case) into md5, then FindUserThreatByMD5.
int32_t FindUserThreatByFile(const std::wstring& path, std::wstring& md5, int32_t& kind);
// Adds the file or updates its entry (keeping the stored kind), then saves,
// and takes the file's clean mark out of the user cache. A file whose MD5
// cannot be computed is not added (false).
bool AddOrUpdateUserThreat(const std::wstring& path, int32_t kind);
// Removes the file's entry in memory; the caller saves.
void RemoveUserThreat(const std::wstring& path);
// Removes the entry at that position in memory (later ones move up); the caller saves.
void RemoveUserThreatAt(int32_t index);
// 32 hexadecimal digits.
bool IsMD5Text(const std::wstring& md5);

// The list file's bytes and back (false when the bytes hold no whole record).
std::vector<uint8_t> SerializeUserThreatList(const UserThreatListRecord& list);
bool ParseUserThreatList(const std::vector<uint8_t>& bytes, UserThreatListRecord& list);

}  // namespace basUserThreatDB
