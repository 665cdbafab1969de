#include "startup/headless_report.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "detection/extension_plugin.h"
#include "detection/known_clean.h"
#include "detection/threat_db_sources.h"
#include "foundation/append_string.h"
#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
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
  std::wstring threat = r.strThreat;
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

std::wstring ReportSummary(int32_t scanned, int32_t threats, double totalMilliseconds,
                           int32_t notFullyScanned) {
  std::wstring s;
  s += L"Scanned:" + std::to_wstring(scanned) + kCrLf;
  s += L"Threats:" + std::to_wstring(threats) + kCrLf;
  if (notFullyScanned > 0) s += L"Not Fully Scanned:" + std::to_wstring(notFullyScanned) + kCrLf;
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

}  // namespace

std::wstring ReportPathRefusal(const std::wstring& path) {
  const bool drive = path.find(L':') == 1;
  if (path.find(L':', drive ? 2 : 0) != std::wstring::npos)
    return L"refused: the report name " + path + L" names a stream, not a file";
  if (os::FolderExists(path)) return L"refused: the report name " + path + L" is a folder";
  if (!os::FileExists(path)) return {};
  for (const std::wstring& folder :
       {basHelper2::GetAppFolder(), DataFolder(), ConfigFolder()}) {
    if (folder.empty() || !IsInside(path, os::FullPath(folder))) continue;
    if (IsEarlierReport(path)) return {};
    return L"refused: the report would replace " + path +
           L", a file of the program's folders (only a new file or an earlier report may be "
           L"written there)";
  }
  return {};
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

// The files as the listing finds them, taken by the scan workers in that
// order, so scanning starts with the listing's first file, not its end.
class FileQueue {
 public:
  void Add(const std::wstring& path) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      files_.push_back(path);
    }
    more_.notify_one();
  }
  void Close() { Set(closed_); }  // the listing is done
  void Stop() { Set(stopped_); }  // a worker failed: take no more

  // The next file and its place in the listing; false once every file of a
  // finished listing is taken, or after Stop.
  bool Take(size_t& index, std::wstring& path) {
    std::unique_lock<std::mutex> hold(lock_);
    more_.wait(hold, [this] { return next_ < files_.size() || closed_ || stopped_; });
    if (stopped_ || next_ >= files_.size()) return false;
    index = next_;
    path = files_[next_++];
    return true;
  }

  size_t Count() {
    std::lock_guard<std::mutex> hold(lock_);
    return files_.size();
  }

 private:
  void Set(bool& flag) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      flag = true;
    }
    more_.notify_all();
  }

  std::mutex lock_;
  std::condition_variable more_;
  std::vector<std::wstring> files_;
  size_t next_ = 0;
  bool closed_ = false;
  bool stopped_ = false;
};

// Lists the target (list adds each file to the queue) while workers - 1
// other threads scan what it has found so far; then this thread scans too,
// with the caller's scanner. Each other thread has a scanner of its own with
// the same options, so one file's scanning overlaps the others' opens and
// reads, and the listing's. Each file's outcome keeps its place in the
// listing. The first failure, the listing's or a scan's, stops the taking of
// files and is raised here once every worker has ended.
std::vector<ScannedFile> ScanListedFiles(cThreatScanner& scanner, int32_t workers,
                                         const std::function<void(FileQueue&)>& list) {
  FileQueue queue;
  std::mutex failing;
  std::exception_ptr failure;
  auto fail = [&] {
    std::lock_guard<std::mutex> hold(failing);
    if (!failure) failure = std::current_exception();
    queue.Stop();
  };
  std::vector<std::vector<std::pair<size_t, ScannedFile>>> outcomes(workers);
  auto work = [&](cThreatScanner& own, std::vector<std::pair<size_t, ScannedFile>>& out) {
    try {
      cPrecTimer each;
      size_t index;
      std::wstring path;
      while (queue.Take(index, path)) out.emplace_back(index, ScanOneFile(own, path, each));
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
      threads.emplace_back([&, w] { work(*others[w], outcomes[w + 1]); });
    } catch (...) {
      break;  // a thread that cannot be made leaves its share to the others
    }
  }
  try {
    list(queue);
  } catch (...) {
    fail();
  }
  queue.Close();
  work(scanner, outcomes[0]);
  for (std::thread& t : threads) t.join();
  if (failure) std::rethrow_exception(failure);
  std::vector<ScannedFile> scanned(queue.Count());
  for (auto& out : outcomes)
    for (auto& [index, one] : out) scanned[index] = std::move(one);
  return scanned;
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
    cAppendString report;
    total.ResetTimer();

    const bool folder = FileFuncs().DoesFolderExist(target);
    // A plug-in object is the thread's that made it: a scan that may call
    // one keeps to this thread.
    const int32_t workers = basCoreEngine::AnyPluginVerified()
                                ? 1
                                : HeadlessScanWorkers(folder ? SIZE_MAX : 1,
                                                      std::thread::hardware_concurrency());
    auto list = [&](FileQueue& queue) {
      if (folder) {
        cSearchCore search;
        auto found = search.FileFound.Subscribe(
            [&](const std::wstring& path, int32_t, int32_t, bool&) { queue.Add(path); });
        search.SearchForFilesEx(target, true, L"*.*", L"");
      } else {
        queue.Add(target);
      }
      basCoreEngine::TimingStep(L"Scan.Listed");
    };
    const std::vector<ScannedFile> scanned = ScanListedFiles(scanner, workers, list);
    int32_t threats = 0, partial = 0;
    for (const ScannedFile& one : scanned) {
      threats += one.found;
      partial += one.partial;
      report.Append(one.block);
    }
    total.StopTimer();
    basCoreEngine::TimingStep(L"Scan.Files");
    report.Append(
        ReportSummary(static_cast<int32_t>(scanned.size()), threats, total.Elapsed(), partial));

    const bool written = FileFuncs().SaveTextToFile(reportFile, report.Value(), true);
    basCoreEngine::TimingStep(L"Scan.Report");
    basCoreEngine::BuildUserCache(0, false);
    basCoreEngine::TimingStep(L"Scan.CleanMarks");
    if (!written) {
      errors::SetError(errors::kPathAccess, L"report not written: " + reportFile);
      basCoreEngine::WriteErrorLog(L"(ScanSaveReport)", true);
      return HeadlessOutcome::kNotWritten;
    }
    return HeadlessOutcome::kReportWritten;
  } catch (...) {
    basCoreEngine::LogCaught(L"(ScanPath)Target=" + target, true);
    return HeadlessOutcome::kFailed;
  }
}

}  // namespace basDefender
