// The update information file ("KorvantaUpdateInfo.cfg", section "Update3")
// and the rules that work from it without a window: which packages take part
// and are selected, where a package is fetched from, whether a downloaded
// package is the one the file describes, where an unpacked file may go, and
// the replacement batch that swaps files the running program holds.
// Portable; the update window adds the network, the list and the messages.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// One file entry of a package: its name inside the package and its target
// (path placeholders not yet expanded).
struct cUpdateFile {
  std::wstring strSource;
  std::wstring strDestination;
};

// One package of the information file.
struct cUpdatePackage {
  std::wstring strDescription;
  int32_t lngSize = 0;  // kilobytes
  std::wstring strPackageFile;  // path to request on its host
  std::wstring strTag;          // empty unless the package takes part
  std::wstring strVersion;
  std::wstring strTitle;
  int32_t lngLevel = 0;
  bool blnForce = false;
  int32_t udePreAction = 0;
  int32_t udePostAction = 0;
  std::wstring strPreData;
  std::wstring strPostData;
  bool blnDownload = false;
  int32_t lngFileCount = 0;
  std::wstring strExternalServerAddress;
  int32_t lngExternalServerPort = 0;
  int32_t lngExtractMethod = 0;  // 0: ZIP
  std::vector<cUpdateFile> udtFiles;
  std::wstring strMD5;
};

struct cUpdateLogo {
  std::wstring strFileURL;
  std::wstring strDescription;
  std::wstring strGotoURL;
  int32_t lngInterval = 10;
};

// UpdatePackageActionCode: what runs before or after a package's download.
enum UpdatePackageAction : int32_t {
  kActionTell = 1,
  kActionOpen = 2,
  kActionEndProcesses = 3,
  kActionGet = 4,
};

namespace update_info {

inline constexpr const wchar_t* kSection = L"Update3";
inline constexpr const wchar_t* kCacheTemplate = L"KorvantaCache__##%1.pack";
inline constexpr const wchar_t* kBatchName = L"~KorvantaUpdate.bat";
inline constexpr const wchar_t* kBatchLogName = L"~KorvantaUpdate.log";
inline constexpr const wchar_t* kBatchRunName = L"~KorvantaUpdate.run.bat";
inline constexpr const wchar_t* kNoUpdateRow = L"(没有可用的更新)";

// At least 21 characters and "[Update" at the very start (case counts).
bool IsValidInfoText(std::wstring_view text);
// The leading-number parse of the file's numbers, to the nearest whole number
// (halves to even); 0 without a number or outside 32 bits.
int32_t Number(std::wstring_view text);
// A tag beginning with "korvanta" or "common", in any case.
bool TakesPart(std::wstring_view tag);
// "\r\n" (the four characters) removed for the list, made a line break for the text box.
std::wstring ListDescription(std::wstring_view description);
std::wstring TextDescription(std::wstring_view description);

// "Package<N>File": a plain name, or an absolute URL on another host.
struct PackageLocation {
  std::wstring host;  // empty for a plain name
  int32_t port = 0;   // 0 when the URL names none
  std::wstring path;  // what to request: the plain name, or the URL's path
};
// Throws std::invalid_argument for an absolute URL without a path.
PackageLocation LocatePackage(std::wstring_view value);
// Port 0 or above 65535 means 80.
inline int32_t UsablePort(int32_t port) { return port <= 0 || port > 65535 ? 80 : port; }

// What the information file said, read in the file's order.
struct Detection {
  bool valid = false;              // text long enough and starting right
  bool has_package_count = false;  // "PackageCount" not blank
  int32_t package_count = 0;
  std::vector<cUpdatePackage> packages;  // N order, all of them
  int32_t count = 0;                     // new packages
  std::vector<int32_t> counted;          // numbers of the counted packages, in order
  bool rebuild_db = true;
  bool has_logo_count = false;
  int32_t logo_count = 0;
  std::vector<cUpdateLogo> logos;
  // True when packages were read and at least one (PackageCount >= 1).
  bool result = false;
  // Why the file was refused (a line longer than kMaxLineBytes); nothing of
  // it was read. Empty for a file that was read.
  std::wstring refused;
  // True when a count was more than the file can describe (or more than the
  // sane maximum) and only that many were read.
  bool capped = false;
};
// The longest line an information file may hold.
inline constexpr size_t kMaxLineBytes = 65536;
// The largest information file, and archive of it, taken from a server: a
// real one lists a few packages in a few kilobytes; this leaves room for the
// sane maxima below at their usual line lengths.
inline constexpr uint64_t kMaxInfoFileBytes = 4ull << 20;
// Sane maxima of the counts, whatever the file claims.
inline constexpr int32_t kMaxPackages = 1000;
inline constexpr int32_t kMaxFilesPerPackage = 10000;
inline constexpr int32_t kMaxLogos = 100;
// The file's text (code page 936) passes IsValidInfoText.
bool IsValidInfoFile(const std::wstring& path);
// Reads the file at path (code page 936). is_newer answers the version test
// for a tag and an offered version. Each count is capped by the sane maximum
// and by the lines the file's size can hold (a package or logo needs a key
// line of its own, a file entry its source line, each at least a dozen
// bytes); a file over kMaxInfoFileBytes or with a line over kMaxLineBytes is
// refused.
Detection Detect(const std::wstring& path,
                 const std::function<bool(std::wstring_view tag, std::wstring_view version)>& is_newer);

// A downloaded package against the file's MD5 (case ignored) and size
// (kilobytes, one kilobyte either way).
enum class Verdict { kGood, kMissing, kNoDigestNoSize, kWrongDigest, kWrongSize };
Verdict VerifyPackage(const std::wstring& file, std::wstring_view md5, int32_t size_kb);
std::wstring VerdictText(Verdict v);

// A target path an update may write: below one of the roots (after folding
// "." and ".."), and free of the characters that steer cmd ("&|^<>, and "%"
// below the root) and of control characters.
bool IsAllowedDestination(std::wstring_view path, const std::vector<std::wstring>& roots);

// One file the batch puts in place. The update has already written the new
// file beside its target as "<D>.knew" and checked it whole.
struct BatchFile {
  std::wstring destination;  // absolute target
  uint64_t size = 0;         // of the new file
  bool existed = false;      // the target was there when the batch was written
};
// The running program file among the targets, kept by the update as
// "<own_exe>.kold" (a checked copy of size bytes) before the batch runs.
struct OwnProgram {
  std::wstring path;  // empty when the program file is not among the targets
  uint64_t size = 0;
};
// The batch: checks that every staged new file (and the kept copy of the
// running program) is there with its size, waits (bounded) until the
// running program's file can be deleted, sets every other old file aside as
// "<D>.kold", renames each new file into place and checks its size there;
// on any failure every old file goes back. Its log_file says "ok", or
// "failed:" with the cause. Run with the argument "restart", it then starts
// the program again (restart_program, in quotes, through the system's
// interpreter that runs it). working_folder is its current folder;
// system_folder (with its trailing backslash) holds the one program it
// runs by itself (ping, for the wait), so none of that name in the working
// folder runs instead. Every path is quoted, "%" doubled. Lines end with
// CR LF.
struct BatchPlaces {
  std::wstring working_folder;
  std::wstring log_file;
  std::wstring restart_program;
  std::wstring system_folder;
};
std::wstring ReplacementBatch(const std::vector<BatchFile>& files, const OwnProgram& own_exe,
                              const BatchPlaces& places);
// The argument that has the batch start the program again at its end.
inline constexpr const wchar_t* kRestartArgument = L"restart";
// What a batch's log says: empty for a batch that finished ("ok"), else the
// cause in the user's words (a batch that stopped half way says so too).
std::wstring BatchFailure(std::wstring_view log_text);

// File name part of a path (after the last "\" or "/").
std::wstring FileNamePart(std::wstring_view path);

}  // namespace update_info
