/*
 * Turns an update information file into a Detection and holds the rules that follow from it, with
 * no window and no network. Detect checks the text, refuses oversized files and caps the counts
 * before it fills the package and logo lists. LocatePackage and VerifyPackage serve the download
 * that comes next, and IsAllowedDestination serves the choice of targets. ReplacementBatch only
 * returns script text: its caller writes and starts it, and BatchFailure later turns the log that
 * script leaves into a message. The functions keep no state between calls.
 */
#include "update/update_info.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "foundation/batch_text.h"
#include "foundation/ini.h"
#include "foundation/md5x.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "foundation/text_helpers.h"
#include "readers/archive/entry_name.h"

namespace update_info {

namespace {

// Goes through text once and resumes after each match, so inserted text is not searched again.
// from must not be empty: an empty one is found at every position and the loop would not advance.
std::wstring ReplaceAll(std::wstring_view text, std::wstring_view from, std::wstring_view to) {
  std::wstring out;
  size_t at = 0;
  for (size_t hit; (hit = text.find(from, at)) != std::wstring_view::npos; at = hit + from.size()) {
    out.append(text.substr(at, hit - at));
    out.append(to);
  }
  out.append(text.substr(at));
  return out;
}

// Reads keys of the information file's one section.
class InfoReader {
 public:
  explicit InfoReader(const std::wstring& path) {
    ini_.SetSystem(false);
    ini_.SetPath(path);
    ini_.SetSection(kSection);
    ini_.SetCacheSize(4096);
  }
  // The one cINI is reused for every key. Key and default are both set on each call, so the
  // fallback of one read does not carry over to the next.
  std::wstring Text(const std::wstring& key, std::wstring_view fallback = L"") {
    ini_.SetKey(key);
    ini_.SetDefault(fallback);
    return ini_.Value();
  }
  // The fallback goes through the same parse as text from the file: L"10" gives 10, and the empty
  // default gives 0.
  int32_t Number(const std::wstring& key, std::wstring_view fallback = L"") {
    return update_info::Number(Text(key, fallback));
  }

 private:
  cINI ini_;
};

// n counts from 1, as in the file: Key(3, L"Title") gives "Package3Title".
std::wstring Key(int32_t n, const wchar_t* field) { return L"Package" + std::to_wstring(n) + field; }

// The fewest bytes the key line of one package ("PackageNTag=x"), file entry
// ("PackageNFileMSource=x") or logo ("LogoNFileURL=x") takes.
constexpr uint64_t kPackageLineBytes = 12;
// These sizes are divisors in Capped, so a smaller one only loosens the cap, while one larger than
// a real line would cut off entries that the file does hold.
constexpr uint64_t kFileLineBytes = 20;
constexpr uint64_t kLogoLineBytes = 14;

// The count, at most the maximum and what the file's bytes can describe.
int32_t Capped(int32_t count, int32_t maximum, uint64_t file_bytes, uint64_t line_bytes,
               bool& capped) {
  // With a 240-byte file and 12-byte lines the room is 20, so a claimed count of 5000 becomes 20
  // and sets capped. A count of zero or below is returned as it is, and the loops over it then do
  // not run. capped is set here but not cleared, so one flag can collect the result of several
  // calls.
  const uint64_t room = std::min<uint64_t>(static_cast<uint64_t>(maximum), file_bytes / line_bytes);
  if (count <= 0 || static_cast<uint64_t>(count) <= room) return count;
  capped = true;
  return static_cast<int32_t>(room);
}

// The loop runs one step past the last byte so that a final line without a line feed is measured
// too. "ab\nabcd" gives 2 at index 2 and then 7 - 3 = 4 at the end. A carriage return counts as
// part of its line.
size_t LongestLine(const std::vector<uint8_t>& bytes) {
  size_t longest = 0, start = 0;
  for (size_t i = 0; i <= bytes.size(); ++i) {
    // The end test must come first: at i == bytes.size() there is no byte to read.
    if (i == bytes.size() || bytes[i] == '\n') {
      longest = std::max(longest, i - start);
      start = i + 1;
    }
  }
  return longest;
}

}  // namespace

bool IsValidInfoText(std::wstring_view text) {
  return text.size() >= 21 && text.substr(0, 7) == L"[Update";
}

// Unreadable and out-of-range text both become 0, so a caller cannot tell them from a written "0".
int32_t Number(std::wstring_view text) {
  return basHelper2::ToInt32(basHelper2::Val(text)).value_or(0);
}

// Only the beginning is compared, so longer tags with these beginnings match as well. An empty tag
// never matches, which lets Detect use an empty strTag as the mark of a package that takes no
// part.
bool TakesPart(std::wstring_view tag) {
  return text::StartsWithNoCase(tag, L"korvanta") || text::StartsWithNoCase(tag, L"common");
}

std::wstring ListDescription(std::wstring_view description) {
  return ReplaceAll(description, L"\\r\\n", L"");
}

std::wstring TextDescription(std::wstring_view description) {
  return ReplaceAll(description, L"\\r\\n", L"\r\n");
}

PackageLocation LocatePackage(std::wstring_view value) {
  PackageLocation where;
  const size_t scheme = value.find(L"://");
  if (scheme == std::wstring_view::npos) {
    where.path = value;
    return where;
  }
  // The search starts behind "://", otherwise its own slashes would be taken for the start of the
  // path. Detect does not catch the exception thrown below, so one such URL ends the reading of
  // the whole file.
  const size_t slash = value.find(L'/', scheme + 3);
  if (slash == std::wstring_view::npos)
    throw std::invalid_argument("package URL without a path");
  std::wstring host(value.substr(scheme + 3, slash - scheme - 3));
  // The port has to be read before erase cuts it off. Text that is no number gives port 0, which
  // UsablePort later turns into 80.
  if (const size_t colon = host.find(L':'); colon != std::wstring::npos) {
    where.port = Number(host.substr(colon + 1));
    host.erase(colon);
  }
  where.host = host;
  // The whole path: a package in a folder of the other host stays there.
  where.path = value.substr(slash);
  return where;
}

bool IsValidInfoFile(const std::wstring& path) {
  auto bytes = os::ReadFile(path);
  return bytes && IsValidInfoText(text::FromAnsi(
                      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())));
}

// Works in stages, each of which may return early with the fields set so far: text check, size
// limits, package count, packages, logos. is_newer is asked only about packages that take part and
// name a version.
Detection Detect(const std::wstring& path,
                 const std::function<bool(std::wstring_view, std::wstring_view)>& is_newer) {
  Detection d;
  const auto bytes = os::ReadFile(path);
  d.valid = bytes && IsValidInfoText(text::FromAnsi(std::string_view(
                         reinterpret_cast<const char*>(bytes->data()), bytes->size())));
  if (!d.valid) return d;
  // valid stays true on a refusal, so a caller has to look at refused as well. Both limits are
  // tested before the reader is given the path.
  if (bytes->size() > kMaxInfoFileBytes) {
    d.refused = L"更新信息文件超过 " + std::to_wstring(kMaxInfoFileBytes / 1024) +
                L" KB，文件已损坏或不可信，已拒绝。";
    return d;
  }
  if (LongestLine(*bytes) > kMaxLineBytes) {
    d.refused = L"更新信息文件有超过 " + std::to_wstring(kMaxLineBytes) +
                L" 字节的行，文件已损坏或不可信，已拒绝。";
    return d;
  }
  const uint64_t file_bytes = bytes->size();
  // Every file entry of every package takes a line of its own.
  uint64_t files_left = file_bytes / kFileLineBytes;
  InfoReader info(path);
  const std::wstring count_text = info.Text(L"PackageCount");
  // A blank or absent count is kept apart from a written "0": the first leaves has_package_count
  // false, the second sets it with a count of 0.
  d.has_package_count = !basHelper2::TrimBlanks(count_text, L" \t").empty();
  if (!d.has_package_count) return d;
  d.package_count =
      Capped(Number(count_text), kMaxPackages, file_bytes, kPackageLineBytes, d.capped);
  for (int32_t n = 1; n <= d.package_count; ++n) {
    cUpdatePackage p;
    p.strTitle = info.Text(Key(n, L"Title"));
    const std::wstring tag = info.Text(Key(n, L"Tag"));
    if (TakesPart(tag)) {
      p.strTag = tag;
      p.lngSize = info.Number(Key(n, L"Size"));
      const std::wstring file = info.Text(Key(n, L"File"));
      const PackageLocation where = LocatePackage(file);
      p.strPackageFile = where.path;
      p.strExternalServerAddress = where.host;
      p.lngExternalServerPort = where.port;
      p.strDescription = info.Text(Key(n, L"Description"));
      p.udePreAction = info.Number(Key(n, L"PreAction"));
      p.strPreData = info.Text(Key(n, L"PreData"));
      p.udePostAction = info.Number(Key(n, L"PostAction"));
      p.strPostData = info.Text(Key(n, L"PostData"));
      p.lngLevel = info.Number(Key(n, L"Level"));
      p.blnForce = info.Number(Key(n, L"Force"), L"0") == 1;
      // files_left is one allowance for the whole file, not one per package. A 4000-byte file
      // allows 200 entries: if the first package takes 150, a second that claims 100 gets the
      // remaining 50 and capped is set.
      p.lngFileCount = Capped(info.Number(Key(n, L"FileCount"), L"0"), kMaxFilesPerPackage,
                              files_left * kFileLineBytes, kFileLineBytes, d.capped);
      // Capped passes a negative count through. Cast to unsigned and subtracted, it would raise
      // the allowance instead of lowering it.
      if (p.lngFileCount > 0) files_left -= static_cast<uint64_t>(p.lngFileCount);
      for (int32_t m = 1; m <= p.lngFileCount; ++m) {
        const std::wstring prefix = L"File" + std::to_wstring(m);
        p.udtFiles.push_back({info.Text(Key(n, (prefix + L"Source").c_str())),
                              info.Text(Key(n, (prefix + L"Destination").c_str()))});
      }
      p.strMD5 = info.Text(Key(n, L"MD5"));
      p.strVersion = info.Text(Key(n, L"Version"));
      p.blnDownload = p.blnForce;
      // A forced package that is not newer is fetched but not counted.
      if (p.strVersion.empty() || is_newer(p.strTag, p.strVersion)) {
        // A package without a version counts as new without a question to is_newer.
        p.blnDownload = true;
        ++d.count;
        d.counted.push_back(n);
      }
    }
    // Packages that take no part are kept too, with just a title. That makes packages[n - 1]
    // package n throughout, which the numbers in counted and the names of the cache files rely on.
    d.packages.push_back(std::move(p));
  }
  d.result = d.package_count >= 1;
  // Without the key the databases are rebuilt; only a value that parses to 1 or an absent key
  // gives true.
  d.rebuild_db = info.Number(L"RebuildDB", L"1") == 1;
  const std::wstring logos = info.Text(L"LogoCount");
  d.has_logo_count = !basHelper2::TrimBlanks(logos, L" \t").empty();
  if (d.has_logo_count) {
    d.logo_count = Capped(Number(logos), kMaxLogos, file_bytes, kLogoLineBytes, d.capped);
    for (int32_t k = 1; k <= d.logo_count; ++k) {
      const std::wstring key = L"Logo" + std::to_wstring(k);
      cUpdateLogo logo;
      logo.strFileURL = info.Text(key + L"FileURL");
      logo.strDescription = info.Text(key + L"Description");
      logo.strGotoURL = info.Text(key + L"GotoURL");
      logo.lngInterval = info.Number(key + L"Interval", L"10");
      d.logos.push_back(std::move(logo));
    }
  }
  return d;
}

// The cheap tests come first: the file is read for its digest only after its size has passed.
// Either value is enough when the other is not given, and a size of zero or below counts as not
// given.
Verdict VerifyPackage(const std::wstring& file, std::wstring_view md5, int32_t size_kb) {
  const auto size = os::FileSize(file);
  if (!size) return Verdict::kMissing;
  const std::wstring digest = basHelper2::TrimBlanks(md5, L" \t");
  if (digest.empty() && size_kb <= 0) return Verdict::kNoDigestNoSize;
  if (size_kb > 0) {
    // Widened before the multiplication, because 2097152 KB times 1024 no longer fits 32 bits. For
    // 100 KB the accepted range is 101376 to 103424 bytes.
    const int64_t expected = static_cast<int64_t>(size_kb) * 1024;
    if (std::llabs(static_cast<int64_t>(*size) - expected) > 1024) return Verdict::kWrongSize;
  }
  if (!digest.empty()) {
    cMD5X md5x;
    if (!text::EqualsNoCase(md5x.HashDigestFileData(file), digest)) return Verdict::kWrongDigest;
  }
  return Verdict::kGood;
}

std::wstring VerdictText(Verdict v) {
  switch (v) {
    case Verdict::kGood: return L"校验通过";
    case Verdict::kMissing: return L"文件不存在";
    case Verdict::kNoDigestNoSize: return L"没有校验值和大小";
    case Verdict::kWrongDigest: return L"MD5 校验值不符";
    case Verdict::kWrongSize: return L"文件大小不符";
  }
  return {};
}

// The first root that holds the path decides, with no look at the later ones. Empty roots are
// skipped, so an unset folder admits nothing.
bool IsAllowedDestination(std::wstring_view path, const std::vector<std::wstring>& roots) {
  if (path.empty()) return false;
  for (wchar_t c : path)
    if (c < 32 || c == 127 || std::wstring_view(L"\"&|^<>").find(c) != std::wstring_view::npos)
      return false;
  for (const auto& root : roots) {
    if (root.empty() || !basEntryName::IsBelowFolder(path, root)) continue;
    // The batch doubles every "%": the folder the program was put in may hold
    // one, a name the package gives may not.
    const size_t own = text::StartsWithNoCase(path, root) ? root.size() : 0;
    // With the root "C:\100%\app\", "C:\100%\app\a.dll" passes and "C:\100%\app\%x%.dll" does not.
    // A path that lies below the root only after folding does not begin with it, so it is searched
    // from its start.
    return path.find(L'%', own) == std::wstring_view::npos;
  }
  return false;
}

// A path that ends in a separator gives an empty name.
std::wstring FileNamePart(std::wstring_view path) {
  const size_t cut = path.find_last_of(L"\\/");
  return std::wstring(cut == std::wstring_view::npos ? path : path.substr(cut + 1));
}

// The script has two ways to its end: straight through to "ok", or by a jump to :failed. Before a
// group of checks it sets why, so the log names the latest thing tested. The .knew files, and the
// .kold copy of the running program, must exist before it starts.
std::wstring ReplacementBatch(const std::vector<BatchFile>& files, const OwnProgram& own_exe,
                              const BatchPlaces& places) {
  std::wstring b;
  auto line = [&](const std::wstring& text) { b += text + L"\r\n"; };
  // What the next check is about; the failure's log line names it.
  auto why = [&](const std::wstring& text) {
    line(L"set \"why=" + basHelper2::BatchText(text) + L"\"");
  };
  // A file's size as cmd reads it, against the size the update wrote.
  auto size_is = [&](const std::wstring& path, uint64_t size) {
    // A missing file has an empty size and so fails the comparison too. The percent signs are
    // doubled because the loop stands in a batch file.
    line(L"for %%F in (" + basHelper2::BatchQuoted(path) + L") do if not \"%%~zF\"==\"" + std::to_wstring(size) +
         L"\" goto failed");
  };
  const std::wstring log = basHelper2::BatchQuoted(places.log_file);
  const std::wstring& exe = own_exe.path;
  line(L"@echo off");
  line(L"cd /d " + basHelper2::BatchQuoted(places.working_folder));
  // Replaces the outcome of an earlier run. If the batch is cut off before either end, this word
  // stays in the log and BatchFailure reports an unfinished run.
  line(L">" + log + L" echo start");
  // 1. Every new file is beside its target, whole; nothing is touched before.
  for (const auto& f : files) {
    const std::wstring knew = f.destination + L".knew";
    why(L"新文件不完整：" + knew);
    line(L"if not exist " + basHelper2::BatchQuoted(knew) + L" goto failed");
    size_is(knew, f.size);
  }
  // 2. The running program: its checked copy is kept, then a bounded wait
  // until its file can be deleted (it ended).
  line(L"set swapped=0");
  if (!exe.empty()) {
    const std::wstring old = exe + L".kold";
    why(L"原程序的备份不完整：" + old);
    line(L"if not exist " + basHelper2::BatchQuoted(old) + L" goto failed");
    size_is(old, own_exe.size);
    why(L"程序没有退出：" + exe);
    line(L"set tries=0");
    line(L":pp");
    // Windows does not let the file of a running program be deleted, so a successful delete shows
    // that the program has ended. From then on its .kold copy is the old version.
    line(L"del /f /q " + basHelper2::BatchQuoted(exe) + L" >nul 2>nul");
    line(L"if not exist " + basHelper2::BatchQuoted(exe) + L" goto ppdone");
    line(L"set /a tries=tries+1");
    line(L"if \"%tries%\"==\"60\" goto failed");
    // Two pings lie about a second apart, so the 60 tries take about a minute before the batch
    // gives up.
    line(basHelper2::BatchQuoted(places.system_folder + L"ping.exe") + L" -n 2 127.0.0.1 >nul");
    line(L"goto pp");
    line(L":ppdone");
  }
  // Tells the failure branch that the running program's file is gone and that its .kold copy must
  // be moved back, not deleted.
  line(L"set swapped=1");
  // 3. The swap, by renames beside each target: the old file aside, the new
  // one in its place, then its size looked at where it stands.
  for (const auto& f : files) {
    const std::wstring d = basHelper2::BatchQuoted(f.destination), old = basHelper2::BatchQuoted(f.destination + L".kold"),
                       knew = basHelper2::BatchQuoted(f.destination + L".knew");
    why(L"无法替换：" + f.destination);
    // The running program's target was deleted in the wait and its old version is already kept, so
    // it has nothing to set aside.
    if (!text::EqualsNoCase(f.destination, exe)) {
      // An older .kold goes only while the target exists; without the target it may be the last
      // copy of the old file.
      line(L"if exist " + old + L" if exist " + d + L" del /f /q " + old);
      line(L"if exist " + d + L" move /y " + d + L" " + old + L" >nul 2>nul");
      line(L"if exist " + d + L" goto failed");
    }
    line(L"move /y " + knew + L" " + d + L" >nul 2>nul");
    line(L"if not exist " + d + L" goto failed");
    // A .knew that is still there means the move did not happen, even if some file stands at the
    // target.
    line(L"if exist " + knew + L" goto failed");
    why(L"替换后的文件不完整：" + f.destination);
    size_is(f.destination, f.size);
  }
  // 4. Done: the old files go.
  for (const auto& f : files)
    line(L"if exist " + basHelper2::BatchQuoted(f.destination + L".kold") + L" del /f /q " +
         basHelper2::BatchQuoted(f.destination + L".kold"));
  line(L">" + log + L" echo ok");
  line(L"goto end");
  // A failure: every old file back, the new ones gone.
  line(L":failed");
  // Before the swap the running program's file is untouched: its copy just goes.
  if (!exe.empty())
    line(L"if not \"%swapped%\"==\"1\" if exist " + basHelper2::BatchQuoted(exe) + L" del /f /q " +
         basHelper2::BatchQuoted(exe + L".kold"));
  for (const auto& f : files) {
    const std::wstring d = basHelper2::BatchQuoted(f.destination), old = basHelper2::BatchQuoted(f.destination + L".kold"),
                       knew = basHelper2::BatchQuoted(f.destination + L".knew");
    // A target that was not reached yet has no .kold, so it stays as it is and loses just its
    // .knew. Where a .kold exists, the new file is deleted first and the old one then takes its
    // name.
    line(L"if exist " + old + L" if exist " + d + L" del /f /q " + d);
    line(L"if exist " + old + L" move /y " + old + L" " + d + L" >nul 2>nul");
    // Without an old file to restore, going back means that the target is absent again.
    if (!f.existed) line(L"if exist " + d + L" del /f /q " + d);
    line(L"if exist " + knew + L" del /f /q " + knew);
  }
  line(L">" + log + L" echo failed: %why%");
  line(L":end");
  // The program the update closed comes back, whatever the outcome.
  if (!places.restart_program.empty())
    line(L"if \"%~1\"==\"" + std::wstring(kRestartArgument) + L"\" start \"\" " +
         basHelper2::BatchQuoted(places.restart_program));
  // Comes last because the interpreter reads the script line by line from this file. A copy that
  // is held open survives this and is left to DropRunningBatchCopy.
  line(L"del %0");
  return b;
}

// Just "ok" counts as success. A log that still says "start", or is empty, falls through to the
// last message, which quotes what was found.
std::wstring BatchFailure(std::wstring_view log_text) {
  std::wstring t(basHelper2::TrimBlanks(log_text, L" \t\r\n"));
  if (t == L"ok") return {};
  constexpr std::wstring_view kFailed = L"failed:";
  if (t.starts_with(kFailed)) {
    std::wstring cause = basHelper2::TrimBlanks(t.substr(kFailed.size()), L" \t");
    return cause.empty() ? L"更新文件没有全部替换，原来的文件已恢复" : cause + L"，原来的文件已恢复";
  }
  return L"更新没有运行完（" + t + L"），请检查程序文件夹";
}

}  // namespace update_info
