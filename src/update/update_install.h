// cUpdateFlow: what the update window does once a server was chosen: reads
// the information file and selects the packages, downloads and verifies
// them, unpacks them into a folder of its own, and, as the window closes,
// puts the files in place: database files at once (each kept until all
// moves succeeded), the rest by "~KorvantaUpdate.bat", which keeps the old
// files until every new one is in place.
//
// Works through the check's view (log, notices, list, messages to the main
// window) and stops at the next pump once the check was abandoned. What may
// take long on a large package (its digest, its unpacking) runs on a thread
// of its own while the window stays live, as the downloads do. Win32.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "update/update_info.h"

class cHTTP;
class cUpdateCheck;
class UpdateCheckView;

// Set when the replacement waits for the program to close and the server
// asks for the database caches to be rebuilt then; set when the harm-site
// list was replaced (read by the main window's reload).
inline bool UpdateRebuildDBAtExit = false;
inline bool UpdateHarmSitesReplaced = false;
// Set when the update closes the program to put files in place: the batch
// the exit runs starts the program again at its end.
inline bool UpdateRestartAfterBatch = false;

class cUpdateFlow {
 public:
  cUpdateFlow(UpdateCheckView& view, cUpdateCheck& check);
  ~cUpdateFlow();
  cUpdateFlow(const cUpdateFlow&) = delete;
  cUpdateFlow& operator=(const cUpdateFlow&) = delete;

  // The selected server's information file: packages listed and selected,
  // logos fetched; count grows by the new packages.
  bool DetectVersion(int32_t& count);
  // Downloads, verifies and unpacks; on success sets UpdateApplyPending and
  // closes the window through the view (which applies, see Unload).
  void DoUpdate();
  bool DownloadFiles();
  bool UpdateFiles();
  void DeleteCacheFiles();
  // The window closes: applies when UpdateApplyPending is set and sends the
  // outcome to the main window. finish_status is the check's FinishStatus.
  void Unload(int32_t finish_status);
  // Ends a running transfer at its next read.
  void Stop();
  // The transfer's progress (bytes of the current package): "P:" to the main
  // window, the bar and the time labels.
  void DownloadProgress(int32_t bytes);

  // The unpacked files, in package and entry order.
  std::vector<std::wstring> m_strUnpackedFiles;
  std::wstring PackageCacheTemplate;
  int32_t DownloadTotalKB = 0;
  int32_t DownloadDoneKB = 0;
  int32_t PackagesDownloaded = 0;
  bool DownloadStarted = false;
  bool CancelRequested = false;
  // Where packages unpack (a fresh folder below the temporary folder).
  std::wstring UnpackFolder;
  // What the last Unload told the main window.
  std::vector<std::wstring> sent;

  // Where each unpacked file goes: the files moved at once (unpacked file,
  // target) and those the batch puts in place, or why the update may not go
  // on (refused: the run's FinishStatus, 0 when it may; reason: the line the
  // user reads).
  struct BatchCopy {
    std::wstring temp;         // the unpacked file
    std::wstring destination;  // its absolute target
  };
  struct Placement {
    std::vector<std::pair<std::wstring, std::wstring>> now;
    std::vector<BatchCopy> batch;
    bool main_among = false, database_moved = false, harm_sites = false;
    int32_t refused = 0;
    std::wstring reason;
  };
  Placement PlanPlacement() const;

 private:
  struct Stopped {};
  void Log(const std::wstring& text, int32_t level);
  void Tell(const std::wstring& text);
  void Pump();
  void Send(const std::wstring& text);
  void RunAction(int32_t action, const std::wstring& data, int32_t access_type);
  bool FetchLogo(const std::wstring& url, const std::wstring& target, int32_t access_type);
  std::wstring Destination(const std::wstring& unpacked) const;
  // 0 when applied (or left for later), else the FinishStatus of the refusal.
  int32_t Apply(bool& reload_requested);
  std::wstring MoveNow(const std::vector<std::pair<std::wstring, std::wstring>>& moves);
  void SaveVersions();
  // The package's verdict, worked out off the window thread.
  update_info::Verdict VerifyAside(const std::wstring& file, const std::wstring& md5,
                                   int32_t size_kb);
  // Runs work on a thread of its own and pumps the window until it ended;
  // a closed window sets stop first (the work tests it) and still waits for
  // the end, which comes at the work's next test.
  void RunAside(const std::function<void(const std::atomic<bool>& stop)>& work);
  // One package unpacked into UnpackFolder (off the window thread): the
  // written files, in entry order; false when it was refused.
  bool UnpackPackage(const std::wstring& package, std::vector<std::wstring>& written);
  // The packages of a server's information file (1-based; none outside).
  std::vector<cUpdatePackage>& PackagesOf(int32_t server);
  const std::vector<cUpdatePackage>& PackagesOf(int32_t server) const;

  UpdateCheckView& view_;
  cUpdateCheck& check_;
  std::vector<std::vector<cUpdatePackage>> package_lists_;
  std::vector<cUpdatePackage> no_packages_;
  std::unique_ptr<cHTTP> http_;
  std::shared_ptr<void> progress_link_;
  uint64_t start_ms_ = 0;
};

namespace basUpdate {

// At start-up: the outcome a replacement batch left ("~KorvantaUpdate.log")
// goes to the error log, and a batch still waiting in the program folder
// (the next-restart option) is reported so the exit runs it. Answers whether
// a batch of the program's own waits.
// A batch that failed (or stopped half way) leaves its cause in failure.
bool TakeUpdateBatchState(std::wstring* failure = nullptr);
// Starts the batch in the folder (with its trailing backslash) by the
// system's own interpreter, hidden, from a private copy ("~KorvantaUpdate
// .run.bat") held against changes while it runs and checked to be the batch
// the update wrote; the batch itself goes once its copy runs. With restart,
// the batch starts the program again at its end. False, logged with the
// caller's tag, when it was not started.
bool StartUpdateBatch(const std::wstring& folder, bool restart, const wchar_t* tag);
// The private copy a batch runs from; removed once the batch ended (the
// interpreter holds it until then).
void DropRunningBatchCopy();
// The settings key that keeps the MD5 of the batch the update last wrote.
inline constexpr const wchar_t* kBatchDigestKey = L"UpdateBatchMD5";
// Whether the batch file is the one the update wrote: its bytes have the kept
// digest. Any other file of that name is left alone, logged once as
// "(Update.Batch.Foreign)".
bool IsOwnUpdateBatch(const std::wstring& batch_path);
// The HKCU RunOnce value that runs a waiting batch at the next sign-in.
inline constexpr const wchar_t* kRunOnceValue = L"KorvantaUpdate";

}  // namespace basUpdate
