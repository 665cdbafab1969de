// The system-scan page's run: the start checks, the four phases, the object
// intake, the progress line's events, the stop and the finish work, and the
// after-scan action. Everything runs on the window thread; the intake and
// the scanner's events pump messages, so the stop command gets its turn
// while the run is on the call stack.
#include <windows.h>

#include <shlobj.h>

#include <algorithm>

#include "actions/exclusions.h"
#include "actions/threat_collection.h"
#include "controls/dialogs/timed_message_box.h"
#include "detection/known_clean.h"
#include "detection/scan_presets.h"
#include "detection/threat_db_sources.h"
#include "detection/threat_names.h"
#include "foundation/cpu.h"
#include "foundation/disk.h"
#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/file_search.h"
#include "foundation/program_folders.h"
#include "foundation/shutdown.h"
#include "foundation/special_path.h"
#include "foundation/text_helpers.h"
#include "foundation/timer.h"
#include "inspection/autostart.h"
#include "inspection/explorer_settings.h"
#include "inspection/file_association.h"
#include "inspection/lsp_control.h"
#include "inspection/process.h"
#include "inspection/services_control.h"
#include "scanner/road/threat_scanner.h"
#include "startup/command_line.h"
#include "startup/data_folders.h"
#include "startup/general_settings.h"
#include "startup/program_entry.h"
#include "startup/scan_settings_store.h"
#include "startup/settings_files.h"
#include "windows/main/app_run_state.h"
#include "windows/main/main_window_services.h"
#include "windows/main/scan_run_state.h"
#include "windows/page_parts/page_parts.h"
#include "windows/pending_threats/pending_threats.h"
#include "windows/scan_names.h"
#include "windows/system_scan/last_scan_file.h"
#include "windows/system_scan/system_scan_page.h"
#include "windows/system_scan/system_scan_services.h"
#include "windows/targets/scan_target_tree.h"
#include "windows/targets/scan_targets.h"
#include "windows/view_refresh.h"

namespace {

// Number of caught step errors that ends a run even when the settings let it continue: 19 are
// tolerated, the 20th aborts.
constexpr int32_t kErrorLimit = 20;
constexpr wchar_t kNotLoaded[] = L"数据库没有加载。";
constexpr wchar_t kChooseTargets[] = L"请勾选要扫描的目标。";
constexpr wchar_t kRunning[] = L"系统扫描正在进行，请先停止当前的扫描。";
constexpr wchar_t kOldThreats[] =
    L"发现本次扫描还有威胁没有处理。\r\n您是否要[放弃]处理这些威胁而进行新的系统扫描？\r\n"
    L"“是”放弃这些威胁，“否”不放弃，“取消”不进行扫描。";
constexpr wchar_t kUnknownFile[] = L"卫犀(Korvanta)没有检测到这个文件是已知的威胁。是否继续？";

std::wstring KindName(int32_t kind) { return basDefender::GetTargetKindName(kind); }

// LR_SHARED leaves the icon's lifetime to the system, so callers must not destroy the handle.
// Repeated calls while the tray blinks therefore leak nothing.
HICON TrayIcon(int id) {
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_ICON,
                                       GetSystemMetrics(SM_CXSMICON),
                                       GetSystemMetrics(SM_CYSMICON), LR_SHARED));
}

// A folder that cannot be found stays empty instead of becoming a lone "\", so a caller can tell
// by empty() that there is nothing to walk.
std::wstring SpecialFolder(int csidl) {
  cSpecialPath special;
  std::wstring folder = special.SpecialFolderLocation(csidl);
  return folder.empty() ? folder : folder + L"\\";
}

std::wstring LongTempFolder() {
  wchar_t temp[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  // GetTempPathW returns 0 on failure and the needed size when the buffer is too small, so both
  // cases give an empty path. If the long form cannot be had, the path as Windows gave it is used.
  if (n == 0 || n > MAX_PATH) return {};
  std::wstring longer = cFileFuncs().GetLongPath(temp);
  return longer.empty() ? std::wstring(temp) : longer;
}

}  // namespace

// --- services ---------------------------------------------------------------

namespace {
// The page's questions and its shutdown object go through these three functions, so replacing one
// of them changes what the run asks or does without touching the run itself.
SystemScanServices PlatformServices() {
  SystemScanServices s;
  s.Ask = [](HWND owner, const std::wstring& text, UINT flags) {
    return static_cast<int32_t>(
        MessageBoxW(owner, text.c_str(), basDefender::GetAppTitle().c_str(), flags));
  };
  s.AskTimed = [](HWND owner, const std::wstring& text, const std::wstring& title,
                  int32_t seconds) {
    return modMsgBox::MsgBoxEx(text, owner, MB_YESNO | MB_ICONQUESTION, title, seconds);
  };
  s.MakeShutdown = [] { return std::make_unique<cSystemShutdown>(); };
  return s;
}
}  // namespace

// Returns the one shared set, built on first use. Assigning a member through the reference affects
// later calls everywhere, and the reset below overwrites the same object, so references already
// held stay valid.
SystemScanServices& SystemScanCalls() {
  static SystemScanServices services = PlatformServices();
  return services;
}

void ResetSystemScanCalls() { SystemScanCalls() = PlatformServices(); }

bool SystemScanCancelled() { return ScanCancelFlag(); }

void SetSystemScanCancelled(bool cancelled) {
  // The main window's exit reads the first, real-time protection's queue the second.
  ScanCancelFlag() = cancelled;
  AppRunState().ScanCancelFlag = cancelled;
}

void SystemScanTargetsEx(int32_t kind, bool start) {
  SystemScanPage().ScanTargetsEx(kind, L"", start);
}

void SystemScanCustomTargets() {
  frmSystemScan& page = SystemScanPage();
  page.SetScanState(system_scan::kKindCustom);
  page.ScanTargetsEx(system_scan::kKindCustom, L"", false);
}

// --- events -------------------------------------------------------------------

void frmSystemScan::ConnectScanEvents() {
  if (!m_ucmThreatScanner) return;
  scan_links_.push_back(Link(m_ucmThreatScanner->Progress,
                             [this](const std::wstring& file, int32_t type, int32_t current,
                                    int32_t total, const std::wstring& message, bool error,
                                    bool& cancel) {
                               ScannerProgress(file, type, current, total, message, error, cancel);
                             }));
  // Objects inside a package are added to the actual total under the content of the phase now
  // running, because content_ is read when the event fires, not when it is connected.
  scan_links_.push_back(Link(m_ucmThreatScanner->PackageFile, [this](std::wstring&, int32_t) {
    srScanResult.AddActualTotal(content_);
  }));
  // Programs a drive's autorun file names are scanned like any object.
  scan_links_.push_back(Link(m_ucmThreatScanner->RequireScanFile, [this](const std::wstring& f) {
    AddFile(f, system_scan::kContentSystemArea, L"", false, false);
  }));
}

void frmSystemScan::ScannerProgress(const std::wstring& file, int32_t type, int32_t current,
                                    int32_t total, const std::wstring& message, bool error,
                                    bool& cancel) {
  try {
    ++progress_events_;
    // Counts scanner events, not files, so a single large package still moves the line. With a
    // divisor of 10, events 10, 20 and 30 are shown. The divisor must not be 0, as it is used for
    // a remainder here and in AddFile.
    if (progress_events_ % divisor_ == 0 && system_scan::ShowsProgress(progress_mode_, false)) {
      PendingLine line;
      line.object = false;
      line.file_type = type;
      line.n = srScanResult.TotalScanStatistics().lngTotalFiles;
      line.file = file;
      line.current = current;
      line.total = total;
      line.message = message;
      ShowLine(std::move(line));
    }
    if (error) srScanResult.AddLog(file + L":" + message, 0);
    // This is how the scanner learns of a stop in the middle of an object. A stop that arrives in
    // the pump below is passed on at the next event, or sooner through the SetCancel call in
    // StopSystemScan.
    cancel = SystemScanCancelled();
    PumpDue();
  } catch (...) {
    basCoreEngine::LogCaught(L"(SystemScan.Progress)");
  }
}

void frmSystemScan::FoundFile(const std::wstring& file, int32_t content, bool& cancel) {
  // The flag is tested on both sides of AddFile: before it, so that no new file is begun after a
  // stop, and after it, because AddFile pumps messages and the stop may have come in while it ran.
  if (SystemScanCancelled()) {
    cancel = true;
    return;
  }
  AddFile(file, content, L"", false, false);
  cancel = SystemScanCancelled();
}

// --- the intake --------------------------------------------------------------

void frmSystemScan::SetLastScanFile(const std::wstring& path) {
  // AddFile calls this with the object's path before scanning it and with an empty path
  // afterwards, so a path left in the file names an object whose scan did not end normally.
  if (!basDefender::Settings().RememberLastFile) return;
  const std::wstring file = basDefender::GetScanStateFilePath();
  // The writer is kept between objects and replaced when the state file's path has changed since
  // it was made.
  if (!last_scan_file_ || last_scan_file_->File() != file)
    last_scan_file_ = std::make_unique<system_scan::LastScanFileWriter>(file);
  last_scan_file_->Write(path);
  // An object handed in outside a run leaves nothing open.
  if (!searching_ && path.empty()) EndLastScanFile();
}

void frmSystemScan::EndLastScanFile() {
  if (!last_scan_file_) return;
  last_scan_file_->Finish();
  last_scan_file_.reset();
}

void frmSystemScan::BlinkTray() {
  int id = 144;
  // tray_blink_ alternates between 0 and 1: at 0 icon 144 is shown, at 1 an icon that depends on
  // whether the protection runs. FinishScan puts the default icon back, whichever of them was
  // showing last.
  if (tray_blink_ == 1) id = MainWindow().ProtectionRuns() ? 110 : 162;
  tray_blink_ = 1 - tray_blink_;
  MainWindow().UpdateTrayIcon(TrayIcon(id));
}

// The single entrance for objects from all phases, the walks and the user. True means a threat was
// found; false covers a clean object as well as one refused by a stop, already scanned, excluded
// or failed. forced passes over the stop and the already-scanned test, but not over the
// exclusions.
bool frmSystemScan::AddFile(const std::wstring& file, int32_t content, const std::wstring& text,
                            bool forced, bool is_folder) {
  try {
    if (SystemScanCancelled() && !forced) return false;
    if (basDefender::Switches().DebugMode && basDefender::Switches().DetailLog) {
      basCoreEngine::WriteErrorLog(L"LastScan:" + file, false);
    }
    // A folder is no file of the scan's count: it counts (and is listed)
    // only when a stream of it holds a threat, below.
    if (!is_folder) srScanResult.AddAllStatistics(content);
    const int64_t n = srScanResult.TotalScanStatistics().lngTotalFiles;
    // Texts are built only when the line shows them.
    if (!is_folder && n % divisor_ == 0 && system_scan::ShowsProgress(progress_mode_, false)) {
      PendingLine line;
      line.content = content;
      line.text = text;
      line.n = n;
      line.file = file;
      ShowLine(std::move(line));
    }
    // By time, not by count: a pump costs server round trips under Wine,
    // and the stop only needs its turn within a few dozen milliseconds.
    PumpDue();
    if (!is_folder && n % 50 == 0 && MainWindow().IsInSysTray()) BlinkTray();
    // The flag is read again because PumpDue may just have delivered a stop. An object met a
    // second time has already been counted above; it is its scan that is skipped.
    if ((scanned_.Contains(file) || SystemScanCancelled()) && !forced) return false;
    if (basExcludeFiles::FindExclude(basExcludeFiles::WorkingExcludeList(), file) != -1) {
      ShowProgress(L"自动忽略：" + file, true);
      srScanResult.AddLog(L"自动忽略：" + file);
      return false;
    }
    // Objects of the file phase are looked up in scanned_ but not added to it, so the set grows
    // with the earlier phases and not with the size of the folders walked. A program scanned in
    // memory is thus not scanned again when the walk reaches it.
    if (content != system_scan::kContentFiles) scanned_.Add(file);
    SetLastScanFile(file);
    std::wstring path = file;
    ThreatScanResult r;
    bool found = false;
    if (is_folder) {
      // The stream scan is given the folder without its closing separator: "D:\Data\" is passed as
      // "D:\Data".
      if (!path.empty() && path.back() == L'\\') path.pop_back();
      int32_t depth = 0;
      found = m_ucmThreatScanner->ScanNTFSStreams(path, true, r, depth);
      if (!found) {
        // Leaving here without clearing the entry would make the state file name this folder as
        // the object still being scanned.
        SetLastScanFile(L"");
        return false;
      }
      srScanResult.AddAllStatistics(content);
    } else {
      found = m_ucmThreatScanner->ScanThreat2(path, L"", r, true);
    }
    // Files are reported whether or not something was found, with found telling the two apart;
    // folders get here only with a find.
    srScanResult.AddThreat(path, found, r.strFullPathInfo, r.lngIndex, r.lngStreamIndex,
                           r.lngStreamType, r.strThreat, r.udeFileType, content, 0);
    SetLastScanFile(L"");
    return found;
  } catch (...) {
    basCoreEngine::LogCaught(L"(SystemScan.AddFile)");
    // The error ends this object alone: it is logged, and the false result lets the phase or walk
    // go on. It does not count towards kErrorLimit, since it never reaches RunStep.
    srScanResult.AddLog(errors::Current().description, 1);
    return false;
  }
}

// For a file the user adds to the result list. It is forced, since the flag may still hold the
// last run's stop. If no threat is reported, Yes lists the file anyway as unknown, No leaves the
// list as it is, and Cancel also tells the caller to give up through cancel.
void frmSystemScan::ResultAddFile(const std::wstring& file, int32_t content, bool& cancel) {
  if (!AddFile(file, content, L"", true, false)) {
    const int32_t answer = SystemScanCalls().Ask(form_, kUnknownFile,
                                                 MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL) {
      cancel = true;
      return;
    }
    if (answer == IDYES) {
      cThreatScanner* program = basDefender::ProgramScanner();
      const int32_t size = static_cast<int32_t>(cFileFuncs().GetFileSize(file));
      const int32_t type = program ? program->GetFileType(size, file) : 0;
      srScanResult.AddThreat(file, true, file, -2, 0, 0, L"(未知)", type,
                             system_scan::kContentFiles, 0);
    } else {
      return;
    }
  }
  UpdateScanCommands(true);
  srScanResult.SetListState(srScanResult.TotalThreats() != 0);
}

void frmSystemScan::SearchFolder(const std::wstring& folder) {
  try {
    // A search object of its own, so a folder handed in while a run is walking does not replace
    // m_ucmSearch, whose walk is still on the call stack.
    m_ucmSearchEx = std::make_unique<cSearchCore>();
    // Outside a run the cancel flag still holds the last run's stop, which
    // would refuse every file of the folder the user just handed in.
    auto link = Link(m_ucmSearchEx->FileFound,
                     [this](const std::wstring& f, int32_t, int32_t, bool& cancel) {
                       if (searching_)
                         FoundFile(f, system_scan::kContentFiles, cancel);
                       else
                         AddFile(f, system_scan::kContentFiles, L"", true, false);
                     });
    m_ucmSearchEx->SearchForFiles(folder, true, L"*.*", L"");
  } catch (...) {
    basCoreEngine::LogCaught(L"(SystemScan.SearchFolder)");
  }
}

void frmSystemScan::PerformDefendAction(int32_t action, bool all) {
  srScanResult.PerformDefendAction(action, all);
}

// --- the run -------------------------------------------------------------------

void frmSystemScan::RunError() {
  // Must be called from inside a catch block, as LogCaught reports the exception being handled.
  // RunStep is its caller.
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  busy_ = false;
  ++error_count_;
  basCoreEngine::LogCaught(L"(SystemScan.Start)", true);
  // A tolerated error returns here with aborted_ still false, so RunStep answers true and the next
  // step runs.
  if (basDefender::Settings().ContineAtError && error_count_ < kErrorLimit) return;
  SetSystemScanCancelled(true);
  // aborted_ is set before CheckCancel, which pumps messages and does the finish work. Steps
  // entered from then on are refused, and a further error cannot start the finish work again.
  if (!aborted_) {
    aborted_ = true;
    CheckCancel(false);
  }
}

// Runs one part of the run so that an exception costs that part and not the whole run. False means
// the run was aborted and its finish work is done, so the caller must just leave; a tolerated
// error gives true. Steps may be nested: an inner one handles its own exception and the outer one
// carries on.
bool frmSystemScan::RunStep(const std::function<void()>& step) {
  if (aborted_) return false;
  try {
    step();
  } catch (...) {
    RunError();
  }
  return !aborted_;
}

// Works synchronously: it returns when the run is over. False means no run was begun (one already
// running, no window, a failed check, the user's Cancel, no targets); true means one was, even if
// it was then stopped or aborted.
bool frmSystemScan::StartSystemScan(const std::wstring& targets_in, bool set_targets,
                                    bool deep_process, int32_t finish_action, bool startup,
                                    int32_t kind) {
  if (searching_) {
    // Pumped messages (a double click, a hand-over) must not reset the running run.
    ShowProgress(kRunning, true);
    return false;
  }
  if (!hwnd()) return false;
  std::wstring targets = targets_in;
  bool memory = false, registry = false, system = false;
  aborted_ = false;
  error_count_ = 0;
  try {
    // 1 to 5: the checks.
    if (!basCoreEngine::IsThreatDBLoaded()) {
      SystemScanCalls().Ask(form_, kNotLoaded, MB_OK | MB_ICONINFORMATION);
      return false;
    }
    // Asks only if this page lists threats and the collection still counts some. No is the default
    // button and keeps the old threats, Yes removes them, and both go on to the scan.
    if (srScanResult.TotalThreats() > 0 && basCoreEngine::CountThreats(0, 0) > 0) {
      const int32_t answer = SystemScanCalls().Ask(
          form_, kOldThreats, MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
      if (answer == IDCANCEL) return false;
      if (answer == IDYES) srScanResult.RemoveThreats(true);
    }
    // Targets come from one of two sides. Given targets are written into the tree and are not
    // stored as settings; otherwise the tree is read, remembered in tree_targets_ for the file
    // phase, and the settings are stored.
    if (set_targets) {
      SetFinishAction(finish_action);
      memory = basDefender::HasMemoryTarget(targets);
      registry = basDefender::HasRegistryTarget(targets);
      system = basDefender::HasSystemTarget(targets);
      basDefender::SetTargets(fvTargets, targets, memory, registry, system);
      FocusTargets();
    } else {
      targets = basDefender::GetTargets(fvTargets, true);
      tree_targets_ = targets;
      if (!targets.empty()) {
        memory = basDefender::HasMemoryTarget(targets);
        registry = basDefender::HasRegistryTarget(targets);
        system = basDefender::HasSystemTarget(targets);
      }
      StoreScanSettings();
    }
    if (targets.empty()) {
      SystemScanCalls().Ask(form_, kChooseTargets, MB_OK | MB_ICONINFORMATION);
      return false;
    }
    // 6: the run's pointer, speed and progress timer.
    busy_ = true;
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    startup_ = startup;
    progress_mode_ = GetProgressMode();
    // Every 200 ms the timer brings the statistics cells and the progress line up to date. It
    // depends on messages being pumped, which the run does through PumpDue, and it lives until
    // FinishScan.
    m_ucmScanProgress = cTimer::Create();
    timer_link_ = Link(m_ucmScanProgress->Timer, [this] {
      srScanResult.FlushStatistics();
      ProgressTick();
    });
    m_ucmScanProgress->SetInterval(200);
    m_ucmScanProgress->SetEnabled(true);
    // 7.
    if (!startup) SaveScanTargets(kind, targets);
  } catch (...) {
    // No run exists yet at this point, so a failure is logged and the pointer restored, without
    // the finish work that RunError would do.
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    busy_ = false;
    basCoreEngine::LogCaught(L"(SystemScan.Start)", true);
    return false;
  }
  // 8 to 13: the run's state. The last run's stop is cleared before this run
  // shows as running and before its first pump, so a stop from then on is
  // this run's and holds to its end. During the set-up a stop only marks the
  // run: its finish work waits until the run's state is whole (below).
  error_count_ = 0;
  // Re-arms CheckCancel, which does nothing while finished_ is still true from the last run.
  finished_ = false;
  SetSystemScanCancelled(false);
  if (m_ucmThreatScanner) m_ucmThreatScanner->SetCancel(false);
  setting_up_ = true;
  // The set-up is cut into several steps so that, when errors are tolerated, a failure in one,
  // such as the animation, does not keep the later ones from resetting their state.
  RunStep([&] {
    target_kind_ = kind;
    // The two kinds can differ: a custom scan of "/Memory" keeps target_kind_ 7, but is shown,
    // logged and recorded under kind 4.
    named_kind_ = system_scan::NamedKindOfTargets(kind, targets);
    SetScanState(named_kind_);
    // Must be true before the first pump below, because a start or hand-over delivered by that
    // pump is refused or queued on the strength of this flag.
    searching_ = true;
    if (animation_) {
      animation_->StartPlay(0, -1, -1);
    }
  });
  RunStep([&] {
    srScanResult.ClearLog();
    srScanResult.AddLog(L"开始扫描：" + KindName(named_kind_));
    MainWindow().SetDetailGroup(L"系统扫描", true);
    MainWindow().SetDetailInfo(L"开始扫描" + KindName(named_kind_));
    srScanResult.AddScanStartHistory();
    // The cells follow the counts on the progress timer until the run ends.
    srScanResult.SetDeferStatistics(true);
    srScanResult.InitScan();
  });
  ++ScanRunCount();
  RunStep([&] {
    srScanResult.ClearListEx(true);
    srScanResult.SetListState(false);
    UpdateScanCommands(false);
    cpu_platform::PumpMessages();
  });
  RunStep([&] {
    progress_events_ = 0;
    calls_since_pump_ = 0;
    last_pump_ = GetTickCount64();
    // Without this, files scanned in an earlier run would be taken as done and skipped.
    scanned_.Clear();
    UpdateScanner();
    divisor_ = system_scan::ProgressDivisor(basDefender::SystemScanSettings().ScanStrategyLevel);
  });
  // From here on StopSystemScan may do the finish work itself when no walk is under way.
  setting_up_ = false;
  // 14: the phases, unless the run was stopped while it was set up.
  if (!aborted_ && !SystemScanCancelled())
    RunPhases(targets, set_targets, deep_process, memory, registry, system);
  // RunError has already finished an aborted run through CheckCancel, so neither a summary nor an
  // after-scan action may follow.
  if (aborted_) return true;
  if (SystemScanCancelled()) {
    // A stop whose finish work is still owed (the program's exit, a stop
    // during the set-up or between two walks) is finished here.
    CheckCancel(true);
    return true;
  }
  CompleteRun();
  return true;
}

// Runs memory, autostart and registry, system area and files in that order. The first three depend
// on their flags, while the file phase is tried in every run that was not stopped. A false RunStep
// means an abort and leaves at once; a user's stop instead falls through, because each later phase
// tests the flag.
void frmSystemScan::RunPhases(const std::wstring& targets, bool set_targets, bool deep_process,
                              bool memory, bool registry, bool system) {
  // A phase starts unless a stop came meanwhile.
  auto phase = [this](int32_t content) {
    content_ = content;
    return !SystemScanCancelled();
  };
  if (memory && !RunStep([&] {
        if (phase(system_scan::kContentMemory)) MemoryPhase(deep_process);
      }))
    return;
  if (!SystemScanCancelled() && registry && !RunStep([&] {
        if (phase(system_scan::kContentAutostart)) RegistryPhase();
      }))
    return;
  RunStep([&] {
    // One search object serves both the system area and the file phase. Its handlers read content_
    // at each event, so what they find is counted under whichever phase is running.
    search_links_.clear();
    m_ucmSearch = std::make_unique<cSearchCore>();
    search_links_.push_back(Link(m_ucmSearch->FileFound,
                                 [this](const std::wstring& f, int32_t, int32_t, bool& cancel) {
                                   FoundFile(f, content_, cancel);
                                 }));
    search_links_.push_back(
        Link(m_ucmSearch->FolderFound, [this](const std::wstring& f, int32_t, bool&) {
          // Leaves out the "." and ".." entries, which would otherwise offer the same folders
          // again.
          if (!f.empty() && f.back() == L'.') return;
          AddFile(f, content_, L"", false, true);
        }));
    // A folder the walk could not list is logged, as a file that could not be read is.
    search_links_.push_back(
        Link(m_ucmSearch->FolderSkipped, [this](const std::wstring& f, const std::wstring& why) {
          srScanResult.AddLog(f + L":" + file_search::UnlistedFolderMessage(why), 0);
        }));
    search_links_.push_back(Link(m_ucmSearch->SearchFinished, [this] {
      // Cleared before the pump, so that a stop delivered by it is finished by StopSystemScan
      // directly. The CheckCancel below handles a stop that came during the walk, and returns at
      // once if there was none.
      walking_ = false;
      cpu_platform::PumpMessages();
      CheckCancel(true);
    }));
  });
  if (aborted_) return;
  if (!SystemScanCancelled() && system && !RunStep([&] {
        if (phase(system_scan::kContentSystemArea)) SystemAreaPhase();
      }))
    return;
  if (!SystemScanCancelled())
    RunStep([&] {
      if (phase(system_scan::kContentFiles))
        FilePhase(system_scan::FileTargets(set_targets, targets, tree_targets_));
    });
}

void frmSystemScan::MemoryPhase(bool deep_process) {
  content_ = system_scan::kContentMemory;
  cProcess processes;
  const ProcessList list = processes.GetProcessList(false);
  for (const cProcessInfo& process : list) {
    if (SystemScanCancelled() || aborted_) return;
    // Process 0 is the system's idle process, which has no program file to scan.
    if (process.lngProcessId == 0) continue;
    RunStep([&] {
      // A deep scan takes each module a process has loaded and passes the process's own path as
      // the text beside it; a plain one takes just the program file.
      if (deep_process) {
        int32_t memory_size = 0;
        for (const cProcessModuleInfo& module :
             processes.GetProcessModules(process.lngProcessId, memory_size, 1024))
          if (!module.strFileName.empty())
            AddFile(module.strFileName, content_, process.strFileName, false, false);
      } else if (!process.strFileName.empty()) {
        AddFile(process.strFileName, content_, L"", false, false);
      }
    });
  }
  // Services handed in here enter scanned_, so when the registry phase lists them again they are
  // counted under that content but not scanned twice.
  if (deep_process && !SystemScanCancelled()) ScanServices(system_scan::kContentMemory);
}

// Common path for the registry lists: reduces a command line to its program file and scans it
// under the current content_, which the caller must have set. expand is for values that may hold
// path placeholders.
void frmSystemScan::Hand(const std::wstring& command_line, bool expand) {
  std::wstring path = basHelper2::CommandLineToFilePath(command_line, true);
  if (expand) path = basHelper2::ExpandPathPlaceholders(path);
  AddFile(path, content_, L"", false, false);
}

// Also changes content_, which stays changed on return, so a caller going on with other objects
// must set its own again. An exception ends both passes, but is logged here and not counted as a
// run error.
void frmSystemScan::ScanServices(int32_t content) {
  try {
    content_ = content;
    // Two passes: 0x30 gives the entries labelled as services, 0x0B those labelled as drivers. If
    // one listing fails, the other is still tried.
    for (int32_t type : {0x30, 0x0B}) {
      cServicesControl services;
      if (!services.EnumerateServices(L"", 3, type)) continue;
      const std::wstring label = type == 0x30 ? L"服务" : L"驱动";
      for (const auto& entry : services.Services()) {
        if (SystemScanCancelled()) return;
        const cServiceInfo& info = entry.second;
        // A service living in a DLL has the shared host program as its PathName, so the DLL is the
        // file worth scanning; the others have no ServiceDll and fall back to PathName.
        const std::wstring& value = info.ServiceDll.empty() ? info.PathName : info.ServiceDll;
        if (value.empty()) continue;
        std::wstring path = basHelper2::ExpandPathPlaceholders(
            basHelper2::CommandLineToFilePath(value, true));
        AddFile(path, content_, label, false, false);
      }
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(Scan.Services)");
  }
}

void frmSystemScan::RegistryPhase() {
  content_ = system_scan::kContentAutostart;
  cSystemAutoStartup autostart;
  AutoStartupList entries;
  // If loading throws and the error is tolerated, the loop below works through whatever was put
  // into entries before that.
  RunStep([&] { autostart.LoadAutoStartups(entries); });
  for (const auto& entry : entries) {
    if (aborted_) return;
    if (!entry || entry->udeAutoStartupType > 19 || entry->udeAutoStartupType == 5) continue;
    RunStep([&] {
      // Types 11 to 17 hold comma lists of files, each completed to a system path: "a.dll,b.dll"
      // hands in two objects. The other types hold a command line and go through Hand.
      if (entry->udeAutoStartupType >= 11 && entry->udeAutoStartupType <= 17) {
        for (const std::wstring& item : system_scan::CommaListItems(entry->strValue))
          AddFile(basCoreEngine::CompleteSystemFilePath(item), content_, L"", false, false);
      } else {
        Hand(entry->strValue, false);
      }
    });
  }
  // Loading is one step and each item another, so a bad entry costs only itself and a list that
  // cannot be loaded is passed over. After a user's stop the loops still run to their end, but
  // AddFile refuses the items straight away.
  auto hand_list = [&](const std::function<bool(AutoStartupList&)>& load) {
    RunStep([&] {
      AutoStartupList list;
      if (!load(list)) return;
      for (const auto& item : list)
        if (item && !aborted_) RunStep([&] { Hand(item->strValue, false); });
    });
  };
  hand_list([&](AutoStartupList& l) { return autostart.LoadKnownDlls(l); });
  hand_list([&](AutoStartupList& l) { return autostart.LoadWinlogonNotifies(l); });
  hand_list([&](AutoStartupList& l) { return autostart.LoadPrintMonitors(l); });
  for (int32_t type = 26; type <= 29; ++type)
    hand_list([&](AutoStartupList& l) { return autostart.LoadLSAs(type, l); });
  for (int32_t type = 30; type <= 37; ++type)
    hand_list([&](AutoStartupList& l) {
      // A copy is passed, so nothing the call does to its argument can disturb the loop counter.
      int32_t t = type;
      return autostart.LoadExplorers(t, l);
    });
  if (aborted_) return;
  if (basDefender::IsNT()) ScanServices(system_scan::kContentServices);
  // Set again because ScanServices has left its own content behind; without it the lists below
  // would be counted as services.
  content_ = system_scan::kContentRegistry;
  cExporer explorer;
  // Each list: the field's path, its placeholders expanded; "stops" lists end at a stop.
  auto walk = [&](const auto& list, auto field, bool stops) {
    for (const auto& item : list) {
      if (aborted_ || (stops && SystemScanCancelled())) return;
      const std::wstring& value = item.*field;
      if (!value.empty()) RunStep([&] { Hand(value, true); });
    }
  };
  RunStep([&] {
    std::vector<cExplorerOptionModule> l;
    explorer.LoadExplorerOptionModules(l);
    walk(l, &cExplorerOptionModule::strFile, true);
  });
  RunStep([&] {
    cFileAssociations associations;
    for (const auto& item : associations.LoadFileAssociations())
      if (item && !aborted_) RunStep([&] { Hand(item->strValue, true); });
  });
  RunStep([&] {
    std::vector<cIEToolBar> l;
    explorer.LoadIEToolbars(l);
    walk(l, &cIEBHO::strFile, true);
  });
  RunStep([&] {
    std::vector<cIEBHO> l;
    explorer.LoadIEBHOs(l);
    walk(l, &cIEBHO::strFile, true);
  });
  RunStep([&] {
    std::vector<cIEActiveX> l;
    explorer.LoadIEActiveXs(l);
    walk(l, &cIEActiveX::strFile, true);
  });
  RunStep([&] {
    std::vector<cIEExplorerBand> l;
    explorer.LoadIEExplorerBands(l);
    walk(l, &cIEBHO::strFile, true);
  });
  RunStep([&] {
    std::vector<cIEExtension> l;
    explorer.LoadIEExtensions(l);
    walk(l, &cIEExtension::strExec, true);
  });
  RunStep([&] {
    std::vector<cIEPopupMenu> l;
    explorer.LoadIEPopupMenus(l);
    walk(l, &cIEPopupMenu::strFile, true);
  });
  RunStep([&] {
    std::vector<cShellExecuteHook> l;
    explorer.LoadShellExecuteHooks(l);
    walk(l, &cShellExecuteHook::strFile, true);
  });
  RunStep([&] {
    std::vector<cShellExtension> l;
    explorer.LoadShellExtensions(l);
    walk(l, &cShellExecuteHook::strFile, true);
  });
  RunStep([&] {
    cLSPControl lsp;
    if (!lsp.EnumLSPNamespaces()) return;
    for (const cLSPInfo& item : lsp.Namespaces())
      if (!aborted_) RunStep([&] { Hand(item.ProviderPath, true); });
  });
}

void frmSystemScan::ScanFolder(const std::wstring& folder, bool recursive,
                               const std::wstring& mask, const std::wstring& exclude) {
  try {
    // The folder itself is offered first, for the streams attached to it, and then its contents
    // are walked.
    AddFile(folder, content_, L"", false, true);
    if (!m_ucmSearch) return;
    // Tells StopSystemScan that a walk is on the call stack and that the finish work belongs to
    // its SearchFinished event.
    walking_ = true;
    m_ucmSearch->SearchForFiles(folder, recursive, mask, exclude);
    walking_ = false;
  } catch (...) {
    // An exception skips the line after the search, and with walking_ left true a later stop would
    // wait for the end of a walk that is already gone.
    walking_ = false;
    basCoreEngine::LogCaught(L"(Scan.Folder)Folder=" + folder);
  }
}

void frmSystemScan::SystemAreaPhase() {
  content_ = system_scan::kContentSystemArea;
  if (!disk_) disk_ = std::make_unique<cDisk>();
  for (const std::wstring& root : disk_->GetDiskDrives()) {
    if (SystemScanCancelled() || aborted_) return;
    RunStep([&] {
      const uint32_t type = disk_->GetDriveTypeEx(root);
      // Network drives, type 4 in Windows' numbering, are left out of the autorun check but still
      // have their Recycler folder walked. Programs an autorun file names come back through
      // RequireScanFile and AddFile.
      if (type == 2 || type == 3 || type == 5 || type == 6) m_ucmThreatScanner->ScanAutoRunInf(root);
      ScanFolder(root + L"Recycler\\", true, L"*.*", L"");
    });
  }
  const SystemPathGlobals& paths = SystemPaths();
  const std::wstring folders[] = {
      LongTempFolder(),
      paths.WindowsFolder + L"Temp",
      paths.WindowsFolder + L"Downloaded Program Files\\",
      paths.WindowsFolder + L"Installer\\",
      paths.WindowsFolder + L"Downloaded Installations\\",
      SpecialFolder(CSIDL_INTERNET_CACHE),
      SpecialFolder(CSIDL_COMMON_STARTMENU),
      SpecialFolder(CSIDL_COMMON_APPDATA),
      paths.ProgramFilesFolder + L"\\common\\",
  };
  // The second folder follows the first without a test of its own.
  for (size_t i = 0; i < std::size(folders); ++i) {
    if (i != 1 && SystemScanCancelled()) return;
    if (aborted_) return;
    // An empty entry is a folder Windows could not name, and a lone "\" would mean the root of the
    // current drive, so neither may start a recursive walk.
    if (!folders[i].empty() && folders[i] != L"\\")
      RunStep([&] { ScanFolder(folders[i], true, L"*.*", L""); });
  }
  for (const basDefender::SystemFolderEntry& entry : basDefender::SystemFolders()) {
    if (SystemScanCancelled() || aborted_) return;
    if (!entry.Folder.empty()) RunStep([&] { ScanFolder(entry.Folder, true, L"*.*", L""); });
  }
}

void frmSystemScan::FilePhase(const std::wstring& targets) {
  content_ = system_scan::kContentFiles;
  if (!m_ucmSearch) return;
  // Set here and not when the search is made, so it does not apply to the system area's walks,
  // which use the same object earlier.
  m_ucmSearch->SetZeroSize(true);
  if (targets.empty()) return;
  // A single file needs no walk, so no SearchFinished event follows it. A stop meanwhile finds
  // walking_ false and is finished by StopSystemScan.
  if (cFileFuncs().DoesFileExist(targets)) {
    AddFile(targets, system_scan::kContentFiles, L"", false, false);
    return;
  }
  ScanFolder(targets, basDefender::SystemScanSettings().Recursive != 0, L"*.*", L"");
}

// The end of a run nobody stopped; a stopped one ends in CheckCancel instead. Here and there the
// deferred statistics are released before the counts are updated, so that the summary and the
// cells agree.
void frmSystemScan::CompleteRun() {
  RunStep([&] {
    search_links_.clear();
    m_ucmSearch.reset();
    srScanResult.SetDeferStatistics(false);
    srScanResult.StopStatistics();
    srScanResult.UpdateCount();
    scanned_.Clear();
  });
  RunStep([&] {
    const std::wstring summary = system_scan::SummaryText(
        system_scan::kCompletedHead, KindName(named_kind_), srScanResult.EllapsedTime(),
        srScanResult.TotalScanStatistics().lngTotalFiles, srScanResult.TotalThreats());
    ShowProgress(summary, true);
    srScanResult.AddLog(summary);
    cpu_platform::PumpMessages();
  });
  RunStep([&] {
    srScanResult.AddScanFinishHistory(L"扫描结束:" + KindName(named_kind_), 1, false, 0,
                                      srScanResult.TotalThreats(), 0);
  });
  // Must come before FinishScan, which enables the page's commands by !searching_.
  searching_ = false;
  RunStep([&] { FinishScan(false); });
  if (aborted_) return;
  // Last of all, since the action may end the Windows session and history, caches and list must be
  // complete by then.
  RunStep([&] { AfterScanAction(GetFinishAction()); });
}

void frmSystemScan::AfterScanAction(int32_t action) {
  if (action == 0) return;
  if (action == 1) {
    // A start-up scan that leaves no threat open stays silent; any other run shows its report.
    if (srScanResult.GetRemainThreatCount(false) == 0 && startup_) return;
    srScanResult.ShowScanReportEx();
    return;
  }
  if (action < 2 || action > 6) return;
  const std::wstring name = basDefender::GetFinishActionName(action);
  // Nothing but an explicit No holds the action back: Yes or any other result of the ten-second
  // box goes on to it.
  if (SystemScanCalls().AskTimed(form_, system_scan::FinishQuestion(name), name, 10) == IDNO)
    return;
  std::unique_ptr<cSystemShutdown> shutdown = SystemScanCalls().MakeShutdown();
  auto inform = [this](const wchar_t* text) {
    SystemScanCalls().Ask(form_, text, MB_OK | MB_ICONINFORMATION);
  };
  switch (action) {
    case 2: shutdown->Restart(); break;
    case 3: shutdown->Shutdown(); break;
    case 4: shutdown->Reboot(); break;
    case 5:
      // Asking for permission first gives the user a separate message for a system that does not
      // allow hibernation and for an attempt that failed; suspending below works the same way.
      if (!shutdown->IsHibernateAllowed())
        inform(L"当前的电源管理不允许您休眠系统。");
      else if (!shutdown->Hibernate())
        inform(L"休眠系统失败。");
      break;
    case 6:
      if (!shutdown->IsSuspendAllowed())
        inform(L"当前的电源管理不允许您暂停系统。");
      else if (!shutdown->Suspend())
        inform(L"暂停系统失败。");
      break;
  }
}

void frmSystemScan::StopSystemScan() {
  SetSystemScanCancelled(true);
  // The flag stops the phases and walks between objects, while this reaches the scanner inside the
  // object it is working on.
  if (m_ucmThreatScanner) m_ucmThreatScanner->SetCancel(true);
  srScanResult.UpdateCount();
  cpu_platform::PumpMessages();
  // A walk under way ends at its next file; its end does the finish work.
  // A run still being set up finishes once the set-up is done.
  if (!walking_ && !setting_up_) CheckCancel(true);
}

// Finishes a stopped run exactly once, though it is reached from the stop command, the end of a
// walk, the end of StartSystemScan and RunError. Whoever comes first does the work; user merely
// selects the summary's heading.
void frmSystemScan::CheckCancel(bool user) {
  try {
    if (!SystemScanCancelled() || finished_) return;
    // Set before the pump below, so that another stop arriving there returns at the guard.
    finished_ = true;
    srScanResult.SetDeferStatistics(false);
    srScanResult.StopStatistics();
    srScanResult.UpdateCount();
    scanned_.Clear();
    const std::wstring summary = system_scan::SummaryText(
        user ? system_scan::kUserCancelHead : system_scan::kErrorCancelHead,
        KindName(named_kind_), srScanResult.EllapsedTime(),
        srScanResult.TotalScanStatistics().lngTotalFiles, srScanResult.TotalThreats());
    ShowProgress(summary, true);
    srScanResult.AddLog(summary);
    cpu_platform::PumpMessages();
    // Cleared after the pump, so a start delivered by it is still refused as running, and before
    // FinishScan, which enables the commands by it.
    searching_ = false;
    srScanResult.AddScanFinishHistory(L"扫描取消:" + KindName(named_kind_), 3, false, 0,
                                      srScanResult.TotalThreats());
    FinishScan(true);
    srScanResult.ShowScanReportEx();
  } catch (...) {
    basCoreEngine::LogCaught(L"(SystemScan.CheckCancel)");
  }
}

// Shared end of completed and cancelled runs; cancelled alters just the detail text. Both callers
// clear searching_ first.
void frmSystemScan::FinishScan(bool cancelled) {
  try {
    finished_ = true;
    // A line still waiting to be shown belongs to the run just ended and must not replace the
    // summary.
    pending_line_.reset();
    EndLastScanFile();
    if (srScanResult.DefersStatistics()) srScanResult.SetDeferStatistics(false);
    basCoreEngine::BuildUserCache(0, false);
    if (animation_) animation_->StopPlay();
    UpdateScanCommands(!searching_);
    srScanResult.SetListState(srScanResult.TotalThreats() != 0);
    // The protection page's rows; the pending-threats window shows the
    // collection's unhandled threats.
    view_refresh::ScanFinished();
    MainWindow().SetDefaultTrayIcon();
    if (srScanResult.TotalThreats() > 0) {
      PendingThreatsWindow().LoadScanResultsEx();
      view_refresh::PendingThreatsChanged();
      // The found action may have quarantined, or backed up what it deleted.
      view_refresh::QuarantineChanged();
    }
    MainWindow().SetDetailGroup(L"系统扫描", true);
    // This run's own rows, counted as its report counts them: threats an
    // earlier run left in the collection are not this run's.
    MainWindow().SetDetailInfo(
        system_scan::FinishInfoText(cancelled, KindName(named_kind_), srScanResult.TotalThreats(),
                                    srScanResult.GetRemainThreatCount(false)));
    srScanResult.SetScanTargets(basDefender::GetTargets(fvTargets, true));
    busy_ = false;
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    srScanResult.ShowScanResult();
    if (m_ucmScanProgress) {
      // The timer is stopped and its handler unlinked before it is destroyed, so no tick can reach
      // the page while it goes away.
      m_ucmScanProgress->SetEnabled(false);
      timer_link_.reset();
      m_ucmScanProgress.reset();
    }
    // The page-wide flag keeps the stop until the next start, but the scanner must be usable at
    // once, as files may be handed in between runs.
    if (m_ucmThreatScanner) m_ucmThreatScanner->SetCancel(false);
    basCoreEngine::RecycleProcessMemory();
  } catch (...) {
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    basCoreEngine::LogCaught(L"(SystemScan.FinishScan)");
  }
  // A queued hand-over starts once this run's finish work and messages are done.
  if (!handed_over_.empty() && form_) PostMessageW(form_, kStartHandedOverMessage, 0, 0);
}

// Starts at once when idle, otherwise queues the target; FinishScan posts the message that takes
// the queue up. Both ways give the same run: custom kind 7, given targets, and finish action 1,
// the report.
void frmSystemScan::HandOverScan(const std::wstring& target) {
  if (target.empty()) return;
  if (searching_) {
    handed_over_.push_back(target);
    return;
  }
  StartSystemScan(target, true, false, 1, false, 7);
}

void frmSystemScan::StartHandedOver() {
  // Another run may have started between the posting and this call. The target then stays queued,
  // and that run's finish posts the message again.
  if (searching_ || handed_over_.empty()) return;
  const std::wstring target = handed_over_.front();
  // Removed before the start, because StartSystemScan returns only after the whole run and its
  // FinishScan looks at the queue: a target still in it would be scanned again.
  handed_over_.erase(handed_over_.begin());
  StartSystemScan(target, true, false, 1, false, 7);
}
