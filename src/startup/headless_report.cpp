#include "startup/headless_report.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "detection/extension_plugin.h"
#include "detection/known_clean.h"
#include "detection/threat_db_sources.h"
#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/file_ops.h"
#include "foundation/file_search.h"
#include "foundation/full_path.h"
#include "foundation/os.h"
#include "foundation/prec_timer.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "scanner/road/threat_scanner.h"

namespace basDefender {
namespace {

constexpr wchar_t kCrLf[] = L"\r\n";

// Logs a line that names the outcome itself (no error object behind it).
void LogLine(const std::wstring& line, bool force) {
  errors::ClearError();
  basCoreEngine::WriteErrorLog(line, force);
}

HeadlessOutcome NotWritten(const std::wstring& reportFile) {
  errors::SetError(errors::kPathAccess, L"report not written: " + reportFile);
  basCoreEngine::WriteErrorLog(L"(ScanSaveReport)", true);
  return HeadlessOutcome::kNotWritten;
}

}  // namespace

int64_t ReportWholeSeconds(double milliseconds) {
  if (!std::isfinite(milliseconds) || milliseconds < 0) return 0;
  // nearbyint rounds halves to the even neighbour in the default rounding mode.
  return static_cast<int64_t>(std::nearbyint(milliseconds)) / 1000;
}

std::wstring ReportFileBlock(const std::wstring& file, bool found, const ThreatScanResult& r,
                             double milliseconds, const std::vector<ReportSkip>& skipped,
                             uint64_t skippedCount) {
  using scanner_text::DisplayPath;
  const bool partial = !found && skippedCount > 0;
  std::wstring b;
  b += L"File:" + DisplayPath(file) + kCrLf;
  // The scanner leaves the heuristic's name of a file it did not report (its
  // risk under the threshold): that file counts as clean, is marked so, and
  // the next scan passes over it; naming it here would be a verdict the
  // scan never gave.
  std::wstring threat = found ? r.strThreat : std::wstring();
  if (threat.empty()) threat = partial ? L"(NOT FULLY SCANNED)" : L"(NOT VIRUS)";
  b += L"Threat:" + DisplayPath(threat) + kCrLf;
  if (found) {
    b += L"Full Path:" + DisplayPath(r.strFullPathInfo) + kCrLf;
    b += L"Risks:" + std::to_wstring(r.lngRisks) + kCrLf;
    b += L"Stream Index:" + std::to_wstring(r.lngStreamIndex) + kCrLf;
    b += std::wstring(L"Stream Type:") + (r.lngStreamType == 0 ? L"PE" : L"NTFS") + kCrLf;
  }
  for (const ReportSkip& skip : skipped)
    b += L"Skipped:" + DisplayPath(skip.path) + L" " + DisplayPath(skip.message) + kCrLf;
  if (skippedCount > skipped.size())
    b += L"Skipped:" + std::to_wstring(skippedCount - skipped.size()) + L" more" + kCrLf;
  b += L"Time Ellapsed:" + duration_text::PlainNumber(milliseconds) + kCrLf;
  b += std::wstring(40, L'-') + kCrLf + kCrLf;
  return b;
}

std::wstring ReportUnlistedFolder(const std::wstring& folder, const std::wstring& why) {
  using scanner_text::DisplayPath;
  return L"Skipped:" + DisplayPath(folder) + L" " +
         DisplayPath(file_search::UnlistedFolderMessage(why)) + kCrLf + std::wstring(40, L'-') +
         kCrLf + kCrLf;
}

std::wstring ReportSummary(int32_t scanned, int32_t threats, double totalMilliseconds,
                           int32_t notFullyScanned, int32_t unlistedFolders) {
  std::wstring s;
  s += L"Scanned:" + std::to_wstring(scanned) + kCrLf;
  s += L"Threats:" + std::to_wstring(threats) + kCrLf;
  if (notFullyScanned > 0) s += L"Not Fully Scanned:" + std::to_wstring(notFullyScanned) + kCrLf;
  if (unlistedFolders > 0) s += L"Skipped Folders:" + std::to_wstring(unlistedFolders) + kCrLf;
  s += L"Total Time:" + duration_text::PlainNumber(totalMilliseconds) + L"(" +
       std::to_wstring(ReportWholeSeconds(totalMilliseconds)) + L" secs)" + kCrLf;
  s += std::wstring(40, L'*') + kCrLf + kCrLf + kCrLf;
  return s;
}

std::wstring CompleteReportPath(const std::wstring& reportFile) {
  if (reportFile.find(L':') != std::wstring::npos) return reportFile;
  return basHelper2::GetDataFolder() + L"\\KorvantaConfig\\" + reportFile;
}

std::wstring ResolveReportPath(const std::wstring& reportFile) {
  return os::FullPath(CompleteReportPath(reportFile));
}

namespace {

// folder (a whole path) holds path, at any depth; letter case aside.
bool IsInside(const std::wstring& path, std::wstring folder) {
  if (folder.empty()) return false;
  if (folder.back() != L'\\') folder += L'\\';
  return path.size() >= folder.size() &&
         text::EqualsNoCase(std::wstring_view(path).substr(0, folder.size()), folder);
}

// The file begins as a report of ours does: a scan's first file block or its
// summary (a scan of nothing), or a repair's head.
bool IsEarlierReport(const std::wstring& path) {
  const std::optional<std::vector<uint8_t>> head = os::ReadFile(path, 0, 64);
  if (!head) return false;
  const std::string start(head->begin(), head->end());
  for (const std::wstring& word :
       {std::wstring(L"File:"), std::wstring(L"Scanned:"), std::wstring(kRepairReportHead)}) {
    const std::string ansi = text::ToAnsi(word);
    if (start.compare(0, ansi.size(), ansi) == 0) return true;
  }
  return false;
}

// A file with that identity (and size) lies in the folder, at any depth.
// Links inside are not followed: the program's folders hold none of their own.
bool HoldsFile(const std::wstring& folder, const file_search::FileIdentity& id, uint64_t size) {
  std::vector<std::wstring> pending{folder};
  file_search::ISearchPlatform& platform = file_search::DefaultSearchPlatform();
  while (!pending.empty()) {
    std::wstring dir = std::move(pending.back());
    pending.pop_back();
    if (dir.back() != L'\\') dir += L'\\';
    const auto listing = platform.OpenFolder(dir);
    if (!listing) continue;
    file_search::FolderEntry e;
    while (listing->Next(e)) {
      if (e.is_folder) {
        if (!e.is_reparse_point && e.name != L"." && e.name != L"..")
          pending.push_back(dir + e.name);
        continue;
      }
      // Only a file of the same length can be the same file: the others are not opened.
      if (e.size != size) continue;
      if (file_search::IdentityOf(dir + e.name) == id) return true;
    }
  }
  return false;
}

// The path names a file of the program's folders, by whatever name it is
// reached: the name itself, the name the file system resolves it to (a share,
// a link to a folder, a short name), or, for a file with more than one name
// (hard links), any of its names.
bool IsProgramFile(const std::wstring& path) {
  std::vector<std::wstring> folders;
  for (const std::wstring& folder : {basHelper2::GetAppFolder(), DataFolder(), ConfigFolder()}) {
    if (folder.empty()) continue;
    const std::wstring full = os::FullPath(folder);
    if (IsInside(path, full)) return true;
    folders.push_back(full);
  }
  if (const std::wstring resolved = file_search::ResolvedPath(path); !resolved.empty()) {
    for (const std::wstring& folder : folders) {
      const std::wstring real = file_search::ResolvedPath(folder);
      if (IsInside(resolved, folder) || (!real.empty() && IsInside(resolved, real))) return true;
    }
  }
  uint32_t names = 0;
  const std::optional<file_search::FileIdentity> id = file_search::IdentityOf(path, &names);
  const std::optional<uint64_t> size = os::FileSize(path);
  if (!id || names < 2 || !size) return false;
  // A folder inside another (or named twice) is walked with it.
  auto covered = [&](size_t i) {
    for (size_t j = 0; j < folders.size(); ++j) {
      if (j == i || !IsInside(folders[i], folders[j])) continue;
      if (j < i || !IsInside(folders[j], folders[i])) return true;
    }
    return false;
  };
  for (size_t i = 0; i < folders.size(); ++i)
    if (!covered(i) && HoldsFile(folders[i], *id, *size)) return true;
  return false;
}

}  // namespace

std::wstring ReportPathRefusal(const std::wstring& path) {
  const bool drive = path.find(L':') == 1;
  if (path.find(L':', drive ? 2 : 0) != std::wstring::npos)
    return L"refused: the report name " + path + L" names a stream, not a file";
  if (os::FolderExists(path)) return L"refused: the report name " + path + L" is a folder";
  if (!os::FileExists(path)) return {};
  if (!IsProgramFile(path) || IsEarlierReport(path)) return {};
  return L"refused: the report would replace " + path +
         L", a file of the program's folders (only a new file or an earlier report may be "
         L"written there)";
}

namespace {

// One listed file as the report shows it.
struct ScannedFile {
  std::wstring block;
  bool found = false;
  bool partial = false;  // not found, and parts of it were not scanned
};

ScannedFile ScanOneFile(cThreatScanner& scanner, const std::wstring& listed, cPrecTimer& each) {
  each.ResetTimer();
  std::wstring file = listed;  // the scanner may rewrite it; the report shows that form
  ThreatScanResult r;
  ScannedFile out;
  out.found = scanner.ScanThreat2(file, L"", r, true);
  std::vector<ReportSkip> skipped;
  for (const auto& note : scanner.SkipNotes()) skipped.push_back({note.path, note.message});
  const uint64_t skippedCount = scanner.LastScanComplete() ? 0 : scanner.SkippedParts();
  out.partial = !out.found && skippedCount > 0;
  each.StopTimer();
  out.block = ReportFileBlock(file, out.found, r, each.Elapsed(), skipped, skippedCount);
  return out;
}

// What the listing found, in its order: a file to scan, or a folder it could
// not list (with why).
struct Listed {
  std::wstring path;
  std::wstring unlisted;  // not empty: a folder that is there but was not listed
};

// The report as the scan goes. The listing hands its files in; the scan
// threads take them in the listing's order, and each outcome is written as
// soon as every one listed before it is written. What memory holds is
// bounded whatever the number of files: at most kWaiting listed objects
// wait, and no thread takes an object more than kAhead places past the last
// one written (so a slow file holds back at most that many finished blocks).
class ReportRun {
 public:
  static constexpr size_t kWaiting = 256;
  static constexpr size_t kAhead = 1024;

  explicit ReportRun(file_ops::ReplacingWriter& out) : out_(out) {}

  void Add(Listed listed) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      waiting_.push_back(std::move(listed));
    }
    changed_.notify_all();
  }
  size_t Waiting() {
    std::lock_guard<std::mutex> hold(lock_);
    return waiting_.size();
  }
  void Close() { Set(closed_); }  // the listing is done
  void Stop() { Set(stopped_); }  // a failure: take no more
  bool Stopped() {
    std::lock_guard<std::mutex> hold(lock_);
    return stopped_;
  }

  // The next listed object and its place in the listing; false once every
  // object of a finished listing is taken, or after Stop.
  bool Take(size_t& index, Listed& listed) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] {
      return stopped_ || (!waiting_.empty() && taken_ < written_ + kAhead) ||
             (closed_ && waiting_.empty());
    });
    if (stopped_ || waiting_.empty()) return false;
    index = taken_++;
    listed = std::move(waiting_.front());
    waiting_.pop_front();
    return true;
  }

  // One object's outcome: written with every finished one after it that the
  // report's order lets through. A failed write stops the run.
  void Finish(size_t index, ScannedFile one, bool file) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (file) {
        ++files_;
        threats_ += one.found;
        partial_ += one.partial;
      } else {
        ++unlisted_;
      }
      finished_.emplace(index, std::move(one.block));
      for (auto next = finished_.find(written_); next != finished_.end();
           next = finished_.find(written_)) {
        if (!stopped_ && !Write(next->second)) {
          write_failed_ = true;
          stopped_ = true;
        }
        finished_.erase(next);
        ++written_;
      }
    }
    changed_.notify_all();
  }

  // The summary's counts (once every thread has ended).
  int32_t Files() const { return files_; }
  int32_t Threats() const { return threats_; }
  int32_t Partial() const { return partial_; }
  int32_t Unlisted() const { return unlisted_; }
  bool WriteFailed() const { return write_failed_; }
  bool Write(const std::wstring& text) {
    const std::string bytes = text::ToAnsi(text);
    return out_.Write(bytes.data(), bytes.size());
  }

 private:
  void Set(bool& flag) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      flag = true;
    }
    changed_.notify_all();
  }

  file_ops::ReplacingWriter& out_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Listed> waiting_;
  std::map<size_t, std::wstring> finished_;  // finished blocks waiting for an earlier one
  size_t taken_ = 0, written_ = 0;
  int32_t files_ = 0, threats_ = 0, partial_ = 0, unlisted_ = 0;
  bool closed_ = false, stopped_ = false, write_failed_ = false;
};

// The outcome of one listed object: a file's scan, or a folder's line.
void Handle(ReportRun& run, cThreatScanner& scanner, cPrecTimer& each, size_t index,
            const Listed& listed) {
  if (!listed.unlisted.empty()) {
    run.Finish(index, {ReportUnlistedFolder(listed.path, listed.unlisted)}, false);
    return;
  }
  run.Finish(index, ScanOneFile(scanner, listed.path, each), true);
}

// Lists the target (list adds each object to the run) while workers - 1
// other threads scan what it has found so far; then this thread scans too,
// with the caller's scanner. Each other thread has a scanner of its own with
// the same options, so one file's scanning overlaps the others' opens and
// reads, and the listing's. When more than ReportRun::kWaiting objects wait
// (always, with no other thread), the listing thread takes the oldest and
// scans it itself. The first failure, the listing's or a scan's, stops the
// taking of files and is raised here once every worker has ended.
void ScanListedFiles(ReportRun& run, cThreatScanner& scanner, int32_t workers,
                     const std::function<void(const std::function<void(Listed)>&)>& list) {
  std::mutex failing;
  std::exception_ptr failure;
  auto fail = [&] {
    std::lock_guard<std::mutex> hold(failing);
    if (!failure) failure = std::current_exception();
    run.Stop();
  };
  auto work = [&](cThreatScanner& own) {
    try {
      cPrecTimer each;
      size_t index;
      Listed listed;
      while (run.Take(index, listed)) Handle(run, own, each, index, listed);
    } catch (...) {
      fail();
    }
  };
  // Made before any scan, so the caller's options are read while nothing
  // changes them (a scan may move its unpack root).
  std::vector<std::unique_ptr<cThreatScanner>> others;
  for (int32_t w = 1; w < workers; ++w) {
    others.push_back(std::make_unique<cThreatScanner>());
    others.back()->CopyOptionsFrom(scanner);
  }
  std::vector<std::thread> threads;
  for (size_t w = 0; w < others.size(); ++w) {
    try {
      threads.emplace_back([&, w] { work(*others[w]); });
    } catch (...) {
      break;  // a thread that cannot be made leaves its share to the others
    }
  }
  const size_t waiting = threads.empty() ? 0 : ReportRun::kWaiting;
  try {
    cPrecTimer each;
    list([&](Listed listed) {
      run.Add(std::move(listed));
      // Caught here: the walk that calls this would take a failure for its own.
      try {
        size_t index;
        Listed oldest;
        while (run.Waiting() > waiting && run.Take(index, oldest))
          Handle(run, scanner, each, index, oldest);
      } catch (...) {
        fail();
      }
    });
  } catch (...) {
    fail();
  }
  run.Close();
  work(scanner);
  for (std::thread& t : threads) t.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

int32_t HeadlessScanWorkers(size_t files, unsigned processors) {
  // Beyond four the platform's file service, not the processors, sets the pace.
  constexpr size_t kMostWorkers = 4;
  const size_t n = std::min({files, static_cast<size_t>(processors), kMostWorkers});
  return static_cast<int32_t>(std::max<size_t>(n, 1));
}

HeadlessOutcome ScanSaveReport(cThreatScanner& scanner, const std::wstring& target,
                               const std::wstring& reportFile) {
  // Every early end leaves no report; a forced line is the only trace a
  // headless caller gets of it.
  if (target.empty()) {
    LogLine(L"(ScanSaveReport)NO TARGET! use argument: /Scan=", true);
    return HeadlessOutcome::kNoTarget;
  }
  if (!basCoreEngine::IsThreatDBLoaded()) {
    LogLine(L"(ScanSaveReport)DB NOT READY! File=" + target, true);
    return HeadlessOutcome::kDBNotReady;
  }
  try {
    cPrecTimer total;
    total.ResetTimer();
    // Written beside the report and put in its place once whole: a run that
    // fails leaves an earlier report as it was. One that cannot be written
    // is not scanned for nothing.
    file_ops::ReplacingWriter out(reportFile);
    if (!out.Open()) return NotWritten(reportFile);
    ReportRun run(out);

    const bool folder = FileFuncs().DoesFolderExist(target);
    // A plug-in object is the thread's that made it: a scan that may call
    // one keeps to this thread.
    const int32_t workers = basCoreEngine::AnyPluginVerified()
                                ? 1
                                : HeadlessScanWorkers(folder ? SIZE_MAX : 1,
                                                      std::thread::hardware_concurrency());
    // The report being written is no file of the target's, when it lies there.
    const std::wstring own = os::FullPath(file_ops::TemporaryPathFor(reportFile));
    auto is_own = [&](const std::wstring& path) {
      const size_t name = path.find_last_of(L'\\');
      return text::EqualsNoCase(std::wstring_view(path).substr(name + 1),
                                std::wstring_view(own).substr(own.find_last_of(L'\\') + 1)) &&
             text::EqualsNoCase(os::FullPath(path), own);
    };
    auto list = [&](const std::function<void(Listed)>& add) {
      if (folder) {
        // Files one by one as the walk meets them: no list of them all is kept.
        cSearchCore search;
        auto found = search.FileFound.Subscribe(
            [&](const std::wstring& path, int32_t, int32_t, bool& cancel) {
              if (!is_own(path)) add({path, {}});
              cancel = run.Stopped();
            });
        auto skipped =
            search.FolderSkipped.Subscribe([&](const std::wstring& path, const std::wstring& why) {
              add({path, why});
            });
        search.SearchForFiles(target, true, L"*.*", L"");
      } else {
        add({target, {}});
      }
      basCoreEngine::TimingStep(L"Scan.Listed");
    };
    ScanListedFiles(run, scanner, workers, list);
    total.StopTimer();
    basCoreEngine::TimingStep(L"Scan.Files");
    // The whole-file writer's closing line end follows the summary.
    const bool written = !run.WriteFailed() &&
                         run.Write(ReportSummary(run.Files(), run.Threats(), total.Elapsed(),
                                                 run.Partial(), run.Unlisted()) +
                                   kCrLf) &&
                         out.Commit();
    basCoreEngine::TimingStep(L"Scan.Report");
    basCoreEngine::BuildUserCache(0, false);
    basCoreEngine::TimingStep(L"Scan.CleanMarks");
    if (!written) return NotWritten(reportFile);
    return HeadlessOutcome::kReportWritten;
  } catch (...) {
    basCoreEngine::LogCaught(L"(ScanPath)Target=" + target, true);
    return HeadlessOutcome::kFailed;
  }
}

}  // namespace basDefender
