/*
 * Feeds the sink from three sources: clipboard changes, shell notifications and a timer that
 * compares process lists. The constructor makes the window and subscribes the handlers, and the
 * Start methods then set each source going. Clipboard and process handlers test the pause first
 * and log what they catch, so an error there does not reach the source that raised the event.
 * Files all pass through Queue, while clipboard text goes straight to AddPendingText. The process
 * baseline is the state carried from one tick to the next.
 */
#include "protection/shield_watchers.h"

#include "foundation/clipboard.h"
#include "foundation/error_log.h"
#include "foundation/file_search.h"
#include "inspection/process.h"
#include "protection/pending_files.h"
#include "protection/watcher_rules.h"
#include "scanner/road/threat_scanner.h"

cShieldWatchers::cShieldWatchers(WatcherSink sink)
    : sink_(std::move(sink)),
      m_ucmShellNotifier(std::make_unique<cShellNotifier>()),
      m_ucmShieldProcess(cTimer::Create()) {
  // The clipboard chain's messages need a window of this thread; it is never shown.
  window_ = CreateWindowExW(WS_EX_TOOLWINDOW, L"Static", L"Korvanta Clipboard Watch", WS_POPUP, 0,
                            0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  clipboard_changed_ =
      m_ucmClipboardViewer.ClipboardChanged.Subscribe([this] { m_ucmClipboardViewer_ClipboardChanged(); });
  // One handler serves all three events, so a new drive, inserted media and a shared folder are
  // searched alike; the item id list is not used.
  auto drive = [this](const std::wstring& name, LPCITEMIDLIST) { HandleNewDrive(name); };
  drive_events_.push_back(m_ucmShellNotifier->DriveAdded.Subscribe(drive));
  drive_events_.push_back(m_ucmShellNotifier->MediaAdded.Subscribe(drive));
  drive_events_.push_back(m_ucmShellNotifier->NetFolderShared.Subscribe(drive));
  process_tick_ = m_ucmShieldProcess->Timer.Subscribe([this] { m_ucmShieldProcess_Timer(); });
}

// Each source is silenced before what it depends on goes away: the timer is off before its handler
// is disconnected, and the viewer leaves the clipboard chain while the window it was registered
// with still exists.
cShieldWatchers::~cShieldWatchers() {
  try {
    m_ucmShieldProcess->SetEnabled(false);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shield.Process)");
  }
  process_tick_.Disconnect();
  m_ucmClipboardViewer.StopClipboardChangeNotification();
  drive_events_.clear();
  m_ucmShellNotifier.reset();
  if (window_) DestroyWindow(window_);
}

// --- Start and stop ---

void cShieldWatchers::StartClipboardViewer() {
  try {
    m_ucmClipboardViewer.InitClipboardChangeNotification(window_);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shield.ClipboardViewer)");
  }
}

void cShieldWatchers::StopClipboardViewer() { m_ucmClipboardViewer.StopClipboardChangeNotification(); }

void cShieldWatchers::StartShellNotifier() { m_ucmShellNotifier->StartWatch(); }

void cShieldWatchers::StopShellNotifier() { m_ucmShellNotifier->StopWatch(); }

void cShieldWatchers::StartProcessWatch() {
  try {
    // Programs already running become the baseline, so only those started later are queued.
    baseline_ = GetProcessFileList();
    // SetProcessPeriod only stores a number; it reaches the timer here, so a change during a watch
    // waits for the next start.
    m_ucmShieldProcess->SetInterval(process_period_);
    // A watch stopped before keeps its period, and the same period alone
    // would leave its timer off.
    if (process_period_ > 0) m_ucmShieldProcess->SetEnabled(true);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shield.Process)");
  }
}

void cShieldWatchers::StopProcessWatch() {
  try {
    m_ucmShieldProcess->SetInterval(0);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shield.Process)");
  }
}

int32_t cShieldWatchers::ProcessPeriod() const {
  return m_ucmShieldProcess->Enabled() ? m_ucmShieldProcess->Interval() : 0;
}

void cShieldWatchers::Queue(const std::wstring& file, int32_t content) {
  if (sink_.AddPendingFile) sink_.AddPendingFile(file, content, kFileAdded);
}

// --- The clipboard ---

void cShieldWatchers::m_ucmClipboardViewer_ClipboardChanged() {
  if (Paused()) return;
  try {
    cCustomClipboard clipboard;
    std::vector<uint32_t> formats;
    const int32_t count = clipboard.GetCurrentFormats(window_);
    for (int32_t i = 1; i <= count; ++i) formats.push_back(clipboard.GetCurrentFormatID(i));
    const basShieldWatchers::ClipboardChoice choice =
        basShieldWatchers::ChooseClipboardFormat(formats);
    if (choice.TextFormat != 0) {
      // Another program may hold the clipboard: the change is then ignored.
      if (!clipboard.ClipboardOpen(window_)) return;
      std::wstring text;
      const bool read = clipboard.GetTextData(choice.TextFormat, text);
      // Closed before the result is looked at, so a failed read releases the clipboard too, and
      // other programs are not kept out of it while the sink works.
      clipboard.ClipboardClose();
      if (!read) return;
      const std::wstring trimmed = basShieldWatchers::TrimClipboardText(text);
      if (!trimmed.empty() && sink_.AddPendingText) sink_.AddPendingText(trimmed);
    } else if (choice.FileList) {
      if (!clipboard.ClipboardOpen(window_)) return;
      std::vector<std::wstring> files;
      int32_t listed = 0;
      clipboard.GetFileList(files, listed);
      clipboard.ClipboardClose();
      for (const std::wstring& file : files) Queue(file, kContentProcess);
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shield.ClipboardChanged)");
  }
}

// --- New drives, media and shared folders ---

void cShieldWatchers::HandleNewDrive(const std::wstring& strDriveName) {
  if (Paused()) return;
  QueueDriveFiles(strDriveName);
}

// Does not test the pause itself; HandleNewDrive does that before calling.
void cShieldWatchers::QueueDriveFiles(const std::wstring& strDriveName) {
  try {
    if (strDriveName.empty()) return;
    {
      cSearchCore m_ucmSearch;
      auto found = m_ucmSearch.FileFound.Subscribe(
          [this](const std::wstring& FileName, int32_t, int32_t, bool& Cancel) {
            // The cancel flag is asked again for each file found, and the file at which it is seen
            // set is not queued.
            Cancel = sink_.Cancelled && sink_.Cancelled();
            if (!Cancel) Queue(FileName, kContentDrive);
          });
      m_ucmSearch.SearchForFiles(strDriveName, false, L"*.*", L"");
    }
    // A shared folder or a deeper path ends here after its search; only a root such as "E:\" goes
    // on to the autorun file.
    if (!basShieldWatchers::IsDriveRoot(strDriveName)) return;
    cThreatScanner* scanner = sink_.AutoRunScanner ? sink_.AutoRunScanner() : nullptr;
    if (!scanner) return;
    // The autorun file's targets are queued like the root's own files.
    auto targets = scanner->RequireScanFile.Subscribe(
        [this](const std::wstring& target) { Queue(target, kContentDrive); });
    scanner->ScanAutoRunInf(strDriveName);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shield.QueueDriveFiles)");
  }
}

// --- New processes ---

std::vector<std::wstring> cShieldWatchers::GetProcessFileList() {
  std::vector<std::wstring> files;
  try {
    cProcess processes;
    for (const cProcessInfo& p : processes.GetProcessList(false)) files.push_back(p.strFileName);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shield.GetProcessBases)");
    // A partial list would make the programs it lacks look new on a later tick, so a failure
    // answers with an empty one.
    files.clear();
  }
  return files;
}

void cShieldWatchers::m_ucmShieldProcess_Timer() {
  // The baseline stays as it was during a pause, so a program started meanwhile and still running
  // is queued on the first tick afterwards.
  if (Paused()) return;
  try {
    std::vector<std::wstring> current = GetProcessFileList();
    // A failed listing keeps the baseline: the next tick compares again.
    if (current.empty()) return;
    const std::vector<std::wstring> found = basShieldWatchers::NewProcessFiles(baseline_, current);
    // Replaced before queueing, so an exception from the sink does not bring the same programs
    // back on the next tick. A program that is gone at one tick and back at a later one counts as
    // new again.
    baseline_ = std::move(current);
    for (const std::wstring& path : found) Queue(path, kContentProcess);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shield.Process)");
  }
}
