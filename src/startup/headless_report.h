// The headless scan: one file or every file of a folder tree through a
// scanner, written as a plain-text report (one block per file, then a
// summary). Nothing here waits for a person.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class cThreatScanner;
struct ThreatScanResult;

namespace basDefender {

// What became of a headless scan.
enum class HeadlessOutcome {
  kReportWritten,
  kNoTarget,     // "/Scan=" was empty
  kDBNotReady,   // the threat databases are not loaded
  kFailed,       // a run-time error during the scan or the writing
  kNotWritten,   // the report file could not be written
};

// A part of a file the scan did not cover, as the report lists it.
struct ReportSkip {
  std::wstring path;
  std::wstring message;
};

// The lines of one scanned file; found selects the finding's lines, and only
// a found file has a threat name (the scanner's name of a file it did not
// report is no verdict). A file
// with skipped parts (a limit, a budget, a refused entry, an error) is never
// called clean: its threat line says it was not fully scanned, and a
// "Skipped:" line names each part. Every path is shown with its control
// characters escaped, so no stored name can forge a line.
std::wstring ReportFileBlock(const std::wstring& file, bool found, const ThreatScanResult& r,
                             double milliseconds, const std::vector<ReportSkip>& skipped = {},
                             uint64_t skippedCount = 0);
// The lines of a folder the listing found but could not list (why, in the
// system's words): in the listing's order among the files' blocks, since
// none of its files was scanned.
std::wstring ReportUnlistedFolder(const std::wstring& folder, const std::wstring& why);
// The closing lines after the last block.
std::wstring ReportSummary(int32_t scanned, int32_t threats, double totalMilliseconds,
                           int32_t notFullyScanned = 0, int32_t unlistedFolders = 0);
// Whole seconds of a count of milliseconds: rounded half to even, then the
// thousands without remainder.
int64_t ReportWholeSeconds(double milliseconds);

// Scans target with scanner and writes the report (replacing a file of that
// name once it is whole). The files of a folder are scanned side by side on
// HeadlessScanWorkers threads (one, this thread, when a scanner plug-in may
// be called); the report lists them in the listing's order all the same, each
// block with its own file's time, written as soon as its file and those
// before it are done: memory holds counts, not the run's paths or blocks.
// Failures are logged; those that leave no report are logged forced, since
// nobody watches a headless run.
HeadlessOutcome ScanSaveReport(cThreatScanner& scanner, const std::wstring& target,
                               const std::wstring& reportFile);

// The threads that scan a headless run's files: one per processor, at most
// four, never more than there are files, and at least one.
int32_t HeadlessScanWorkers(size_t files, unsigned processors);

// A report name without ":" lies in the configuration folder under the
// program folder (even when the base folder is the temporary folder).
std::wstring CompleteReportPath(const std::wstring& reportFile);
// The whole path a report named on the command line is written to:
// CompleteReportPath, resolved as the file system resolves it (os::FullPath).
std::wstring ResolveReportPath(const std::wstring& reportFile);

// The first words of a repair report ("/RepairReport=").
inline constexpr wchar_t kRepairReportHead[] = L"Korvanta system repair ";
// Why a report may not be written at path (a resolved path); empty when it
// may. A report never replaces a file of the program: an existing file that
// is a file of the program folder, the data folder or the configuration
// folder is refused, whatever name reaches it (letter case, a share, a link
// to a folder, a hard link: the same volume and file number), unless that
// file is an earlier report (it begins as a scan or repair report begins); a
// folder, and a name with a stream (":" past the drive), are refused anywhere.
std::wstring ReportPathRefusal(const std::wstring& path);

}  // namespace basDefender
