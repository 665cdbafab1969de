/*
 * Runs the threat report page: it fills a list with suspect files, builds the system report into
 * the body and turns subject, body and ticked rows into a mail file. AddFile is the one way into
 * the list, whether files come from the pickers, a folder walk, a drop or another window.
 * GenerateReport writes the mail, and SubmitReport and SaveReportAs build on it. The flag
 * report_file_current_ ties them together: edits clear it, a written mail sets it. Long jobs pump
 * messages, so other page commands can run in the middle of them.
 */
#include "windows/report_threat/report_threat_page.h"

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "actions/force_delete.h"
#include "controls/base/control_host.h"
#include "controls/base/screen_units.h"
#include "controls/base/window_place.h"
#include "controls/dialogs/common_dialogs.h"
#include "controls/frames/flat_border.h"
#include "controls/headers/function_header.h"
#include "controls/listview/list_helpers.h"
#include "detection/system_files.h"
#include "detection/threat_db_lookup.h"
#include "detection/threat_db_sources.h"
#include "detection/threat_names.h"
#include "foundation/cpu.h"
#include "foundation/disk.h"
#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/file_search.h"
#include "foundation/md5.h"
#include "foundation/program_folders.h"
#include "foundation/registry_common.h"
#include "foundation/shell_link.h"
#include "foundation/text_codec.h"
#include "foundation/text_helpers.h"
#include "foundation/version_info.h"
#include "foundation/windows_version.h"
#include "inspection/autostart.h"
#include "inspection/explorer_settings.h"
#include "inspection/services_control.h"
#include "scanner/road/threat_scanner.h"
#include "startup/entry_services.h"
#include "startup/general_settings.h"
#include "startup/program_entry.h"
#include "windows/export/export_dialog.h"
#include "windows/export/search_dialog.h"
#include "windows/helpers/drop_helpers.h"
#include "windows/helpers/shell_commands.h"
#include "windows/helpers/window_helpers.h"
#include "windows/history/history_views.h"
#include "windows/main/main_window_services.h"
#include "windows/page_parts/form_page_members.h"
#include "windows/page_parts/page_parts.h"
#include "windows/page_parts/page_ref.h"
#include "windows/report_threat/report_mail.h"
#include "windows/report_threat/report_rules.h"

namespace {

using page_parts::ChildSpec;
using page_parts::Scaled;

constexpr wchar_t kClass[] = L"KorvantaReportThreatPage";
constexpr wchar_t kTitle[] = L"上报威胁";
// In twips, as the title strip and toolbar take it; Layout divides by the twips per pixel, so 375
// is 25 pixels at 15 twips each.
constexpr float kHeaderHeight = 375;
constexpr int32_t kBodyLimit = 1048576;
constexpr int32_t kRowIcon = 168;
constexpr int32_t kShortcutType = 3;
constexpr uint32_t kResolveFlags = 3;

// These values index the windows made from Children(), so they must keep the order of its rows.
enum ChildIndex { kTxtHint, kLblSubject, kTxtSubject, kLblContent, kLblFiles };

const std::vector<ChildSpec>& Children() {
  static const std::vector<ChildSpec> table = {
      {L"txtHint", L"Edit",
       L"当您的Windows系统遇到疑似木马/间谍/蠕虫/广告/恶意软件等威胁的时候，您可以上传疑似文件，以\r\n"
       L"帮助我们分析未知的威胁，然后为您提供数据更新，实现对威胁的清除。上报会以电子邮件形式发送\r\n",
       ES_MULTILINE | ES_READONLY, 0, 0},
      {L"lblSubject", L"Static", L"标题(&S)：", 0, 0, 0},
      {L"txtSubject", L"Edit", L"", ES_AUTOHSCROLL | WS_TABSTOP, 0, 0},
      {L"lblContent", L"Static", L"内容(&O)：", 0, 0, 0},
      {L"lblFiles", L"Static", L"附件：", 0, 0, 0},
  };
  return table;
}

cThreatScanner& Scanner() {
  // Uses the program's scanner when there is one and has it created on first need otherwise.
  cThreatScanner* scanner = basDefender::ProgramScanner();
  return scanner ? *scanner : basDefender::CreateProgramScanner();
}

class BusyPointer {
 public:
  // Guards may nest: SelectFiles holds one while AddFile sets its own, and the inner one then puts
  // back the wait pointer it found. When no pointer was set before, the destructor falls back to
  // the arrow.
  BusyPointer() : old_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
  ~BusyPointer() { SetCursor(old_ ? old_ : LoadCursorW(nullptr, IDC_ARROW)); }

 private:
  HCURSOR old_;
};

// Holds the behaviour defence's lock again however the scan in between ends.
class Relock {
 public:
  Relock(std::wstring path, bool locked, HWND owner)
      : path_(std::move(path)), locked_(locked), owner_(owner) {
    if (locked_) ProgramFileLock().UnlockFilePath(path_);
  }
  ~Relock() {
    if (!locked_) return;
    // The destructor also runs while an exception unwinds, when a second one would end the
    // program, so a failed lock is only logged.
    try {
      ProgramFileLock().LockFilePath(path_, reinterpret_cast<uintptr_t>(owner_), false);
    } catch (...) {
      basCoreEngine::LogCaught(L"(Report.Lock)File=" + path_);
    }
  }
  Relock(const Relock&) = delete;
  Relock& operator=(const Relock&) = delete;

 private:
  // An own copy, because AddFile may replace its path with a shortcut's target while the guard
  // lives; the file released must be the one locked again.
  std::wstring path_;
  bool locked_;
  HWND owner_;
};

// Lets other commands of the page run while a long walk goes on.
void Pump() { cpu_platform::PumpMessages(); }

// A folder counts as missing here, so AddFile ignores a dropped folder.
bool FileExists(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

uint64_t FileBytes(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  // The high half is widened before the shift, which would otherwise be done in 32 bits: high 1
  // and low 0 give 4294967296.
  return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool IsKnownThreat(const std::wstring& md5) {
  // An empty digest means the file could not be read; it counts as unknown, so its line stays in
  // the report.
  if (md5.empty()) return false;
  std::wstring name;
  int32_t index = -1;
  return basCoreEngine::ScanHash(0, md5, name, index, true, false);
}

// The lower-case MD5 of a file's bytes; "" when it cannot be read whole.
std::wstring FileMd5(const std::wstring& path, std::vector<uint8_t>& buffer) {
  // Sharing read, write and delete lets files be opened that other programs hold open, as far as
  // those programs share them for reading.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  hashing::Md5 md5;
  DWORD got = 0;
  BOOL read = FALSE;
  // The buffer must not be empty, or the first read would get 0 bytes and look like the end of the
  // file. The loop ends either on a successful read of 0 bytes, which is the end, or on a failed
  // read, which the test of read below turns into an empty digest.
  while ((read = ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) && got > 0)
    md5.Update(buffer.data(), got);
  CloseHandle(file);
  if (!read) return {};
  const hashing::Md5Value value = md5.Final();
  return text::Lower(hashing::HexUpper(value.data(), value.size()));
}

// The digests of the files in their order. Hashing is most of a system
// report's time, so a few workers share the files while the page keeps
// pumping its messages.
std::vector<std::wstring> FileMd5s(const std::vector<std::wstring>& paths) {
  constexpr size_t kReadBlock = 1 << 20;
  std::vector<std::wstring> digests(paths.size());
  if (paths.empty()) return digests;
  // Half the processors, between 1 and 4, and no more than there are files: 8 processors and 3
  // files give 3 workers. An unknown processor count is reported as 0 and becomes 1.
  const size_t workers =
      std::min<size_t>(paths.size(), std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u));
  std::atomic<size_t> next{0}, done{0};
  // A manual-reset event stays signalled, so the wait below ends at once even when the work was
  // finished before it began.
  HANDLE finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!finished) throw std::runtime_error("CreateEvent");
  auto work = [&] {
    std::vector<uint8_t> buffer;
    // Taking the index from an atomic counter gives each file to one worker. Workers therefore
    // write to different elements of digests, which needs no lock because the vector does not
    // change its size.
    for (size_t i; (i = next++) < paths.size();) {
      try {
        // Allocated inside the try, so a shortage of memory costs this file its digest and does
        // not escape from the thread, which would end the program.
        if (buffer.empty()) buffer.resize(kReadBlock);
        digests[i] = FileMd5(paths[i], buffer);
      } catch (...) {
        digests[i].clear();  // unreadable, as a file that does not open
      }
      // Counts failed files as well; otherwise the total would not be reached and the page would
      // wait forever. The worker that brings done to the total signals the event.
      if (++done == paths.size()) SetEvent(finished);
    }
  };
  std::vector<std::thread> threads;
  for (size_t w = 0; w < workers; ++w) {
    try {
      threads.emplace_back(work);
    } catch (...) {
      break;  // the workers there are share the files
    }
  }
  // When no thread could be started, the calling thread hashes the files itself, without pumping
  // until it is through.
  if (threads.empty()) work();
  while (MsgWaitForMultipleObjects(1, &finished, FALSE, 20, QS_ALLINPUT) != WAIT_OBJECT_0) Pump();
  // The event comes before the workers have left their loops. They still use the counters, paths
  // and the event by reference, so they are joined before the handle is closed and the locals go.
  for (std::thread& t : threads) t.join();
  CloseHandle(finished);
  return digests;
}

// Text added at the end of the body; what stands there already stays as it is.
// A text that would pass the body's limit goes in nowhere rather than in part.
void AppendText(controls::cRichEdit& body, const std::wstring& text) {
  // The sum may reach the limit exactly. With 1048000 characters in the body, 576 more fit and 577
  // throw; BuildSystemReport catches that and the body keeps its text.
  if (static_cast<size_t>(body.TextLength()) + text.size() > static_cast<size_t>(kBodyLimit))
    throw std::length_error("the report does not fit into the body");
  body.AppendText(text);
}

// A service's or autostart's command line reduced to its program file.
std::wstring ProgramOf(const std::wstring& command_line) {
  // Placeholders are expanded first, so the program file is cut out of a line that already holds
  // real folders.
  return basHelper2::CommandLineToFilePath(basHelper2::ExpandPathPlaceholders(command_line), true);
}

// The list buttons of the toolbar and the names the export writes under.
constexpr page_parts::ListButtons kListButtons{
    frmReportThreat::kSearch, frmReportThreat::kCheckAll, frmReportThreat::kUncheckAll,
    frmReportThreat::kExport, L"ReportThreats", L"ReportThreat"};

}  // namespace

struct frmReportThreat::Parts : page_parts::FormParts {
  ucFunctionHeader fhFunction;
  controls::ucToolbar tbCommands;
  controls::ucListView lvFiles;
  controls::cRichEdit body;
  // One entry per list column, kFile to kLocked; a new column needs both vectors to grow.
  std::vector<int32_t> sort_orders = std::vector<int32_t>(6, 0);
  std::vector<int32_t> sort_types = std::vector<int32_t>(6, 0);
  // search serves the system report and search_ex the folder walk. They are members and not locals
  // so that the destructor can cancel a walk that is pumping messages.
  std::unique_ptr<cSearchCore> search, search_ex;
  std::unique_ptr<cThreatScanner> scanner;
  HMENU add_menu = nullptr, submit_menu = nullptr;
  HWND Get(ChildIndex i) const { return children[static_cast<size_t>(i)]; }
  ~Parts() {
    for (cSearchCore* s : {search.get(), search_ex.get()})
      if (s) s->SetCancel(true);
    // The event links go before the controls, since their handlers reach back into the page and
    // its parts.
    links.clear();
    borders.clear();
    // Popup menus that belong to no window are not freed with one and must be destroyed here.
    if (add_menu) DestroyMenu(add_menu);
    if (submit_menu) DestroyMenu(submit_menu);
    body.Destroy();
    Close();
  }
};

// Instantiated after Parts is defined, so the base's members are compiled where that type is
// complete.
template class page_parts::FormPage<frmReportThreat>;

frmReportThreat::frmReportThreat() = default;
// Defined in this file because destroying the unique_ptr needs the complete Parts. Unload runs
// while the derived object still exists.
frmReportThreat::~frmReportThreat() { Unload(); }

controls::ucListView* frmReportThreat::List() { return parts_ ? &parts_->lvFiles : nullptr; }
controls::ucToolbar* frmReportThreat::Toolbar() { return parts_ ? &parts_->tbCommands : nullptr; }
controls::cRichEdit* frmReportThreat::Body() { return parts_ ? &parts_->body : nullptr; }
HWND frmReportThreat::Child(const std::wstring& name) const {
  return parts_ ? page_parts::ChildNamed(Children(), parts_->children, name) : nullptr;
}
std::wstring frmReportThreat::StatusText() const {
  return parts_ ? parts_->fhFunction.Title() : std::wstring();
}

void frmReportThreat::SetStatus(const std::wstring& text) {
  if (!parts_) return;
  parts_->fhFunction.SetTitle(text);
  // Paints the title at once; the work that follows a status change may not return to the message
  // loop for a while.
  UpdateWindow(parts_->fhFunction.hwnd());
}

bool frmReportThreat::FormMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT&) {
  // A changed subject or body makes the generated mail stale; the form
  // answers the message as ever.
  if (msg == WM_COMMAND && HIWORD(wParam) == EN_CHANGE &&
      (reinterpret_cast<HWND>(lParam) == parts_->Get(kTxtSubject) ||
       reinterpret_cast<HWND>(lParam) == parts_->body.hwnd()))
    OnEdited();
  return false;
}

page_parts::FormState frmReportThreat::FormLooks() const {
  // The hint is one of the children, which stand once Load has made them.
  return {.hint = parts_->children.empty() ? nullptr : parts_->Get(kTxtHint)};
}

// Builds the page in order: form, title strip, body, toolbar, list, then the plain child windows.
// An exception is logged and ends the building where it stood.
void frmReportThreat::Load() {
  if (!OpenForm(kClass, kTitle, Scaled(760), Scaled(520), 0)) return;
  Parts& p = *parts_;
  const HWND form = p.form;
  try {
    p.fhFunction.Create(p.host, L"fhFunction", 0, 0, 9000, kHeaderHeight);
    SetStatus(kTitle);

    // The body.
    p.body.Init(form);
    p.body.SetMaxLength(kBodyLimit);
    p.body.SetViewMode(1);
    p.body.SetBorderStyle(0);

    // The toolbar.
    controls::ucToolbar& tb = p.tbCommands;
    using controls::kToolbarDropDown;
    // A button's position is its command number and separators count too: the two at 7 and 10 are
    // why the system report is 8, the submit button 9 and cancel 11. Inserting a button shifts the
    // numbers after it and the Command enum with them.
    page_parts::MakePageToolbar(p.host, tb, kHeaderHeight, 9000,
                                {128, 108, 120, 160, 102, 104, 134, 129, 105},
                                {{L"添加可疑文件", 0, L"", kToolbarDropDown},  // 1
                                 {L"", 1, L"搜索项目"},                        // 2
                                 {L"", 2, L"勾选全部项目"},                    // 3
                                 {L"", 3, L"取消勾选全部项目"},                // 4
                                 {L"", 4, L"移除勾选"},                        // 5
                                 {L"", 5, L"导出"},                            // 6
                                 page_parts::kToolSeparator,                   // 7
                                 {L"自动生成报告", 6},                         // 8
                                 {L"上报威胁！", 7, L"", kToolbarDropDown},    // 9
                                 page_parts::kToolSeparator,                   // 10
                                 {L"", 8, L"取消"}});                          // 11
    p.links.push_back(Link(tb.ButtonClick, [this](int32_t button) { OnButton(button); }));
    p.links.push_back(Link(tb.ButtonDropDown, [this](int32_t button, int32_t x, int32_t y) {
      OnDropDown(button, x, y);
    }));
    // OnDropDown compares the ids given here, 1 and 2 in this menu and 1 in the submit menu, with
    // what the menu returns.
    p.add_menu = CreatePopupMenu();
    AppendMenuW(p.add_menu, MF_STRING, 1, L"添加文件(&F)...");
    AppendMenuW(p.add_menu, MF_STRING, 2, L"添加文件夹(&D)...");
    p.submit_menu = CreatePopupMenu();
    AppendMenuW(p.submit_menu, MF_STRING, 1, L"保存为&EML(电子邮件)文件");

    // The list.
    controls::ucListView& lv = p.lvFiles;
    lv.Create(p.host, L"lvFiles", 0, 3000, 6000, 1800);
    lv.Initialize();
    page_parts::ShareListIcons(lv, {kRowIcon}, Scaled(16));
    lv.InitializeImageListHeader();
    basHelper::AddHeaderArrows(lv);
    lv.SetViewMode(1);
    lv.ColumnAdd(kFile, L"文件", static_cast<int16_t>(Scaled(250)));
    lv.ColumnAdd(kThreat, L"威胁", static_cast<int16_t>(Scaled(150)));
    lv.ColumnAdd(kSize, L"大小", static_cast<int16_t>(Scaled(100)));
    lv.ColumnAdd(kKind, L"类型", static_cast<int16_t>(Scaled(80)));
    // The two columns of width 0 carry row data as "1" or "0": kState marks a threat the database
    // knows and drives the highlighting, kLocked tells GenerateReport to release the file for its
    // copy.
    lv.ColumnAdd(kState, L"状态", 0);
    lv.ColumnAdd(kLocked, L"锁定", 0);
    // The header's pictures are there for the sort arrows only.
    for (int16_t c = kFile; c <= kLocked; ++c) lv.SetColumnIcon(c, -1);
    page_parts::SetUpTickList(lv);
    lv.RaiseSubItemPrePaint = true;
    // The keys are matched word for word in OnUserFunction; a key changed in one place alone makes
    // the menu entry do nothing.
    lv.AddUserFunction(L"SelectFiles", L"添加文件(&F)...");
    lv.AddUserFunction(L"SelectFolder", L"添加文件夹(&D)...");
    lv.AddUserFunction(L"RemoveChecked", L"移除勾选(&R)...");
    lv.AddUserFunctionHR();
    lv.InitUserFunctions(true);
    page_parts::SetListTip(p.form, lv, L"双击进行行为分析");
    p.links.push_back(
        Link(lv.UserFunctionClick, [this](const std::wstring& key) { OnUserFunction(key); }));
    p.links.push_back(Link(lv.DblClick, [this] {
      controls::ucListView& list = parts_->lvFiles;
      // A double click can come with an empty list or without a current row, and there would be no
      // path to pass on.
      if (list.Count() > 0 && list.IsItemValid())
        MainWindow().ShowProvocativeHeuristicEx(list.ItemText(list.CurrentItem()));
    }));
    p.links.push_back(page_parts::LinkColumnSort(lv, p.sort_orders, p.sort_types));
    // Files dropped from the shell go in one by one; the source keeps them.
    lv.SetOLEDropMode(1);
    p.links.push_back(Link(lv.OLEDragDrop, [this](IDataObject* data, DWORD& effect, int16_t,
                                                  int16_t, float, float) {
      effect = DROPEFFECT_NONE;
      BusyPointer busy;
      for (const std::wstring& path : basHelper::DroppedFiles(data)) AddFile(path, false);
    }));
    p.links.push_back(Link(lv.OnSubItemPrePaint,
                           [this](int32_t item, int16_t, uint32_t& back, uint32_t& fore, bool& apply) {
                             // Files the database knows stand out.
                             if (parts_->lvFiles.SubItemText(item, kState) == L"1")
                               apply = basHelper::SetHighlightColors(true, fore, back);
                           }));

    p.children = page_parts::MakeChildren(Children(), {form}, p.font);
    SetWindowTextW(p.Get(kTxtSubject), report_threat::kDefaultSubject);
    basHelper::ApplyFlatBorders(form, p.borders, true);
    controls::cBorderEx::ThinBorder(p.body.hwnd(), true);

    const cWindowsVersion windows;
    p.body.InsertText(report_threat::BodyTemplate(basHelper::GetVersionText(), windows.Platform(),
                                                  windows.MajorVersion(), windows.MinorVersion()),
                      L"宋体", 9, false, 0);
    // The body tells its parent of edits.
    const LRESULT mask = SendMessageW(p.body.hwnd(), EM_GETEVENTMASK, 0, 0);
    SendMessageW(p.body.hwnd(), EM_SETEVENTMASK, 0, mask | ENM_CHANGE);
    // The ticks decide what is attached, so a changed tick makes the mail file stale just as an
    // edit does.
    p.links.push_back(Link(lv.ItemCheck, [this](int32_t&) { OnEdited(); }));
    RefreshFileTitle();
    if (!page_parts::LaidOutByHost(form)) Layout();  // else laid out as the host sizes it
  } catch (...) {
    basCoreEngine::LogCaught(L"(Report.Load)");
  }
}

// Places title strip, toolbar, hint and subject from the top and the list at the bottom; the body
// gets what is left. Windows are placed in pixels, while the list takes twips.
void frmReportThreat::Layout() {
  Parts& p = *parts_;
  RECT rc{};
  GetClientRect(p.form, &rc);
  const int header = static_cast<int>(kHeaderHeight / controls::TwipsPerPixelY());
  controls::PlaceWindow(p.fhFunction.hwnd(), 0, 0, rc.right, header, TRUE);
  // The toolbar sits below the title strip.
  const int bar = page_parts::PlaceToolbar(p.tbCommands, static_cast<int>(rc.right), 0, kHeaderHeight);
  const int px = Scaled(4), right_gap = Scaled(8), left = px;
  const int top = header + bar + Scaled(2);
  const int width = std::max(static_cast<int>(rc.right) - left - right_gap, 0);
  // A full-width character is about as wide as it is high, so its width serves as the line height.
  const int line = page_parts::TextWidth(p.form, p.font, L"名") + Scaled(4);
  controls::PlaceWindow(p.Get(kTxtHint), left, top, width, 2 * line + Scaled(4), TRUE);
  int y = top + 2 * line + Scaled(10);
  const int label = page_parts::TextWidth(p.form, p.font, L"内容(O)：") + Scaled(8);
  const int row = line + Scaled(6);
  controls::PlaceWindow(p.Get(kLblSubject), left, y + Scaled(3), label, line, TRUE);
  controls::PlaceWindow(p.Get(kTxtSubject), left + label, y, std::max(width - label, 0), row, TRUE);
  y += row + px;
  const int list_height = Scaled(130);
  // With a bottom of 520, px 4 and list_height 130 the list starts at 386 and the body ends at
  // 382. In a window too low for that the list starts at y instead and the body shrinks to height
  // 0.
  const int list_top = std::max(static_cast<int>(rc.bottom) - px - list_height, y);
  controls::PlaceWindow(p.Get(kLblContent), left, y + Scaled(3), label, line, TRUE);
  p.body.Move(left + label, y, std::max(width - label, 0), std::max(list_top - px - y, 0));
  controls::PlaceWindow(p.Get(kLblFiles), left, list_top + Scaled(3), label, line, TRUE);
  const float tx = controls::TwipsPerPixelX(), ty = controls::TwipsPerPixelY();
  p.lvFiles.Move(static_cast<float>(left + label) * tx, static_cast<float>(list_top) * ty,
                 static_cast<float>(std::max(width - label, 0)) * tx,
                 static_cast<float>(list_height) * ty);
}

void frmReportThreat::KeyDown(int16_t& KeyCode, int16_t Shift) {
  page_parts::PageKeys(
      KeyCode, Shift, [this] { return parts_ != nullptr; },
      {{'A',
        [this] {
          // In the subject box the A key selects the text, as an edit field would; anywhere else
          // on the page it opens the file picker.
          if (GetFocus() == parts_->Get(kTxtSubject))
            SendMessageW(parts_->Get(kTxtSubject), EM_SETSEL, 0, -1);
          else
            SelectFiles();
        }},
       {'R', [this] { RemoveCheckedFiles(); }},
       {'G', [this] { BuildSystemReport(); }},
       {'S', [this] { OnButton(kSubmit); }}},
      L"(Report.Key)");
}

void frmReportThreat::OnButton(int32_t button) {
  // Search, tick all, untick all and export are described by kListButtons and handled there, which
  // is why the switch has no cases for them.
  if (page_parts::RunListButton(parts_->lvFiles, button, kListButtons)) return;
  switch (button) {
    case kAddFiles: SelectFiles(); break;
    case kRemoveChecked: RemoveCheckedFiles(); break;
    case kSystemReport: BuildSystemReport(); break;
    case kSubmit: SubmitReport(); break;
    case kCancel: MainWindow().ShowShield(); break;
    default: break;
  }
}

void frmReportThreat::OnDropDown(int32_t button, int32_t x, int32_t y) {
  Parts& p = *parts_;
  HMENU menu = button == kAddFiles ? p.add_menu : button == kSubmit ? p.submit_menu : nullptr;
  if (!menu) return;
  // The toolbar reports the page's twips.
  POINT corner{static_cast<LONG>(static_cast<float>(x) / controls::TwipsPerPixelX()),
               static_cast<LONG>(static_cast<float>(y) / controls::TwipsPerPixelY())};
  ClientToScreen(p.form, &corner);
  // TPM_RETURNCMD makes the call return the chosen id instead of posting WM_COMMAND; 0 means the
  // menu was dismissed and matches none of the tests below.
  const UINT id = static_cast<UINT>(
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, corner.x, corner.y, 0, p.form, nullptr));
  if (button == kAddFiles && id == 1) SelectFiles();
  if (button == kAddFiles && id == 2) SelectFolder();
  // A mail file that still matches the page is copied as it is; a stale one is generated anew
  // before it is saved.
  if (button == kSubmit && id == 1) SaveReportAs(report_file_current_);
}

void frmReportThreat::OnEdited() { report_file_current_ = false; }

void frmReportThreat::OnUserFunction(const std::wstring& key) {
  if (key == L"SelectFiles")
    SelectFiles();
  else if (key == L"SelectFolder")
    SelectFolder();
  else if (key == L"RemoveChecked")
    RemoveCheckedFiles();
}

void frmReportThreat::RefreshFileTitle() {
  controls::ucListView& lv = parts_->lvFiles;
  lv.SetColumnText(kFile, L"文件 (共" + std::to_wstring(lv.Count()) + L")");
}

// Runs the checks in a fixed order: existence, type, shortcut target, duplicate, scan, own
// product, media kind. A file that fails one is dropped without a row, and only the own product
// file brings a message. Exceptions are logged with the name given, so a caller's loop goes on
// with its next file.
void frmReportThreat::AddFile(const std::wstring& strFile, bool blnLocked) {
  if (!hwnd()) return;
  Parts& p = *parts_;
  BusyPointer busy;
  std::wstring path = strFile;
  try {
    if (!FileExists(path)) return;
    cThreatScanner& scanner = Scanner();
    ThreatScanResult result;
    bool found = false;
    int32_t type = 0;
    controls::ucListView& lv = p.lvFiles;
    {
      // A held file is released for its typing and scan, and held again on
      // every way out of this block.
      Relock hold(path, blnLocked, p.form);
      type = scanner.GetFileTypeEx2(path);
      if (type == kShortcutType) {
        cShellLink link;
        // A target that is gone leaves the shortcut itself to report.
        if (link.Resolve(path, kResolveFlags, nullptr, 0) && FileExists(link.TargetFile()))
          path = link.TargetFile();
      }
      // Compared after a shortcut was replaced by its target, so a shortcut and its program make
      // one row. Case is ignored, as Windows does for paths.
      const std::wstring lower = text::Lower(path);
      for (int32_t row = 0; row < lv.Count(); ++row)
        if (text::Lower(lv.ItemText(row)) == lower) return;

      // The scan works on a copy, so the row shows path whatever the call does to its argument.
      std::wstring scanned = path;
      found = scanner.ScanThreat2(scanned, L"", result, false);
      // A type found by the scan takes precedence over the first typing; 0 means the scan gave
      // none.
      if (result.udeFileType != 0) type = result.udeFileType;
      FileVersionInfoRecord info;
      // Asked only when the scan found nothing, so a product file with a hit is still listed.
      if (!found && basDefender::IsOwnProductFile(path, info)) {
        page_parts::ShowMessage(p.form,
                                L"文件" + path + L" 不是威胁，而是 " + info.ProductName + L" " +
                                    info.FileDescription,
                                MB_OK | MB_ICONINFORMATION);
        return;
      }
    }
    if (report_threat::IsLeftOutFileType(type)) return;

    // This call may turn found off, so it has to stand before the state and the tick are written.
    // A database hit ends with state "1" and no tick; a hit with index -1 ends with state "0" and
    // a tick, like a file without a hit.
    const std::wstring threat =
        report_threat::ThreatText(found, result.strThreat, result.lngIndex, result.lngRisks);
    const int32_t row = lv.Count();
    lv.ItemAdd(row, path, 0, 0);
    lv.SetSubItemText(row, kThreat, threat);
    lv.SetSubItemText(row, kSize,
                      basHelper2::FormatByteSize(static_cast<double>(FileBytes(path)), true, 1024));
    lv.SetSubItemText(row, kKind, basCoreEngine::GetFileKindName(type));
    lv.SetSubItemText(row, kState, found ? L"1" : L"0");
    lv.SetSubItemText(row, kLocked, blnLocked ? L"1" : L"0");
    lv.SetItemChecked(row, !found);
    RefreshFileTitle();
    report_file_current_ = false;
  } catch (...) {
    basCoreEngine::LogCaught(L"(Report.Add)File=" + strFile);
  }
}

void frmReportThreat::SelectFiles() {
  if (!hwnd()) return;
  try {
    // The main window owns the dialog when it exists; otherwise the page's own form does.
    const std::vector<std::wstring> files = basHelper::PickFiles(
        MainWindow().hWnd() ? MainWindow().hWnd() : parts_->form, basHelper::kSuspectFilesTitle,
        basHelper::kExecutableFilesFilter,
        OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST);
    if (files.empty()) return;
    BusyPointer busy;
    for (const std::wstring& file : files) AddFile(file, false);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Report.SelectFiles)");
  }
}

void frmReportThreat::SelectFolder() {
  if (!hwnd()) return;
  try {
    const std::wstring folder = basHelper::BrowseForFolder(
        MainWindow().hWnd() ? MainWindow().hWnd() : parts_->form, basHelper::kSuspectFolderPrompt);
    if (folder.empty()) return;
    parts_->search_ex = std::make_unique<cSearchCore>();
    BusyPointer busy;
    int32_t seen = 0;
    // The subscription is declared after seen and so ends before it, although search_ex lives on;
    // the handler cannot touch a counter that is gone. Messages are pumped after every second
    // file.
    auto found = parts_->search_ex->FileFound.Subscribe(
        [this, &seen](const std::wstring& file, int32_t, int32_t, bool&) {
          AddFile(file, false);
          if (++seen % 2 == 0) Pump();
        });
    parts_->search_ex->SearchForFiles(folder, true, L"*.*", L"");
  } catch (...) {
    basCoreEngine::LogCaught(L"(Report.SelectFolder)");
  }
}

void frmReportThreat::RemoveCheckedFiles() {
  if (!hwnd()) return;
  controls::ucListView& lv = parts_->lvFiles;
  try {
    if (lv.Count() == 0 || !lv.IsItemValid()) {
      page_parts::ShowMessage(parts_->form, L"请选择要移除的文件", MB_OK | MB_ICONINFORMATION);
      return;
    }
    // Goes from the last row up because a removal moves the later rows down by one: after removing
    // row 2, the old row 3 is the new row 2 and a forward loop would pass over it.
    for (int32_t row = lv.Count() - 1; row >= 0; --row)
      if (lv.ItemChecked(row)) lv.ItemRemove(row);
    RefreshFileTitle();
    report_file_current_ = false;
  } catch (...) {
    basCoreEngine::LogCaught(L"(Report.Remove)");
  }
}

// Collects three sections into one string, files, services with drivers, and autostart entries,
// and numbers each from 1. The body is not touched here, so an exception loses only the text built
// so far.
std::wstring frmReportThreat::BuildReportText() {
  Parts& p = *parts_;
  std::wstring report = report_threat::FilesHeader();
  int32_t number = 0;
  const bool db_loaded = basCoreEngine::IsThreatDBLoaded();
  // The files that passed the cheaper filters, in the order found, with the
  // version information the filter read; hashed together afterwards.
  struct Candidate {
    std::wstring path;
    bool has_version;
    FileVersionInfoRecord info;
  };
  std::vector<Candidate> candidates;
  auto list_file = [&](const std::wstring& path, bool has_version, const FileVersionInfoRecord& info) {
    candidates.push_back({path, has_version, info});
  };

  // Programs the drives' autorun files start.
  p.scanner = std::make_unique<cThreatScanner>();
  auto required = p.scanner->RequireScanFile.Subscribe([&](const std::wstring& file) {
    try {
      if (!FileExists(file)) return;
      FileVersionInfoRecord info;
      const bool has_version = basFileVerInfo::GetFileInfo(file, info);
      // Listed whatever the version block says; the system and vendor filters apply to the folder
      // search further down only.
      list_file(file, has_version, info);
    } catch (...) {
      basCoreEngine::LogCaught(L"(Scan.Require)File=" + file);
    }
  });
  cDisk disk;
  for (const std::wstring& root : disk.GetDiskDrives()) {
    const uint32_t type = disk.GetDriveTypeEx(root);
    // Network drives and drives of unknown type are passed over.
    if (type == DRIVE_REMOVABLE || type == DRIVE_FIXED || type == DRIVE_CDROM ||
        type == DRIVE_RAMDISK)
      p.scanner->ScanAutoRunInf(root);
  }

  // The Windows folders' programs that are neither the system's nor its vendor's.
  p.search = std::make_unique<cSearchCore>();
  auto searched = p.search->FileFound.Subscribe(
      [&](const std::wstring& file, int32_t, int32_t, bool&) {
        try {
          // The tests on the name come first, so the version block is read only for files that can
          // still be listed.
          if (basSystemFileList::IsSystemFile(file) || !report_threat::IsListedExtension(file))
            return;
          FileVersionInfoRecord info;
          const bool has_version = basFileVerInfo::GetFileInfo(file, info);
          if (has_version && report_threat::IsVendorVersion(info)) return;
          list_file(file, has_version, info);
        } catch (...) {
          basCoreEngine::LogCaught(L"(Report.Files)File=" + file, true);
        }
      });
  const SystemPathGlobals& sys = SystemPaths();
  for (const std::wstring& folder :
       {sys.WindowsFolder, sys.SystemFolder, sys.SystemFolder.empty() ? L"" : sys.SystemFolder + L"drivers\\"})
    if (!folder.empty()) p.search->SearchForFiles(folder, false, L"*.*", L"");
  std::vector<std::wstring> paths;
  for (const Candidate& c : candidates) paths.push_back(c.path);
  // digests[i] belongs to candidates[i], because paths was filled in the same order and FileMd5s
  // keeps it.
  const std::vector<std::wstring> digests = FileMd5s(paths);
  for (size_t i = 0; i < candidates.size(); ++i) {
    const Candidate& c = candidates[i];
    if (db_loaded && IsKnownThreat(digests[i])) continue;
    // The number rises only for files that get a line: with the second of three candidates known
    // to the database, the other two become 1 and 2.
    report += report_threat::FileLine(++number, digests[i], FileBytes(c.path), c.has_version, c.info,
                                      c.path);
    if (number % 20 != 0) Pump();
  }

  // Services and drivers, one numbering.
  SetStatus(L"上报威胁  正在分析可疑服务/驱动...");
  report += report_threat::ServicesHeader();
  number = 0;
  for (int32_t mask : {0x30, 0x0B}) {
    cServicesControl services;
    // A failed enumeration skips its own pass only, and number carries over from the first mask to
    // the second.
    if (!services.EnumerateServices(L"", mask, 3)) continue;
    const auto& list = services.Services();
    // This collection counts from 1, so the last item is Count() itself.
    for (int32_t i = 1; i <= list.Count(); ++i) {
      const cServiceInfo* s = list.Item(i);
      // A service that lives in a DLL has a shared host process as its path; the DLL is the file
      // that matters for the report.
      const std::wstring& command = !s->ServiceDll.empty() ? s->ServiceDll : s->PathName;
      if (command.empty()) continue;
      const std::wstring file = ProgramOf(command);
      std::wstring company;
      if (basHelper::IsTrustedFile(file, false, company)) continue;
      ++number;
      // A missing file gets an empty digest, which is not looked up, so its line still appears.
      // Hashing through FileMd5s keeps the page responsive even for one file.
      const std::wstring md5 = FileExists(file) ? FileMd5s({file})[0] : L"";
      if (IsKnownThreat(md5)) continue;
      report += report_threat::ServiceLine(number, s->ServiceName, file, md5);
    }
  }

  // Autostart entries by location.
  SetStatus(L"上报威胁  正在分析自动启动对象...");
  report += report_threat::AutostartHeader();
  number = 0;
  cSystemAutoStartup autostart;
  AutoStartupList entries;
  autostart.LoadAutoStartups(entries);
  cRegistryCommon registry;
  cExporer explorer;
  for (const auto& e : entries) {
    if (!e) continue;
    const int32_t type = e->udeAutoStartupType;
    // Leaves types below 20 other than 5, and type 30, for the code below.
    if (type == 5 || (type >= 20 && type <= 29) || type > 30) continue;
    const std::wstring place = cSystemAutoStartup::GetAutoStartupName(type);
    // These entries are written with their value as a full path, without the company test and
    // without a digest.
    if (type >= 11 && type <= 17) {
      report += std::to_wstring(++number) + L":" + place + L"-" + e->strKey + L"=" +
                explorer.MakeFullPath(e->strValue) + L"\r\n";
      continue;
    }
    std::wstring name = e->strKey, file = e->strValue;
    // The value is a class id here, so both the name and the file are looked up in the registry.
    if (type == 30) {
      name = registry.GetNameFromCLSID(e->strValue);
      file = registry.GetFilePathFromCLSID(e->strValue);
    }
    file = ProgramOf(file);
    std::wstring company;
    if (basHelper::IsTrustedFile(file, false, company)) continue;
    ++number;
    const std::wstring md5 = FileExists(file) ? FileMd5s({file})[0] : L"";
    if (IsKnownThreat(md5)) continue;
    report += report_threat::ServiceLine(number, place + L"-" + name, file, md5);
  }
  return report;
}

void frmReportThreat::BuildSystemReport() {
  if (!hwnd()) return;
  BusyPointer busy;
  try {
    SetStatus(L"上报威胁  正在分析可疑文件...");
    // The whole text is built before the body is touched, so a failure on the way leaves the
    // user's text as it was.
    const std::wstring report = BuildReportText();
    parts_->search.reset();
    parts_->scanner.reset();
    AppendText(parts_->body, L"\r\n\r\n" + report);
    SetStatus(L"上报威胁  报告生成完毕，请点“上报威胁”按钮");
  } catch (...) {
    basCoreEngine::LogCaught(L"(Report.Gen)", true);
  }
}

std::wstring frmReportThreat::GetReportFilePath() {
  // A reference to the setting itself, so the completed folder is stored back and later readers of
  // SubmitPath get the closing backslash too.
  std::wstring& folder = basDefender::Settings().SubmitPath;
  folder = cFileFuncs().GetFixPath(folder);
  return folder + report_threat::kReportMailName;
}

// Checks subject, body and ticks, copies the ticked files and writes the mail. Both flags get the
// writer's answer, so a later save or submit can tell whether the file on disk matches the page.
bool frmReportThreat::GenerateReport() {
  if (!hwnd()) return false;
  Parts& p = *parts_;
  auto info = [&](const std::wstring& text) {
    page_parts::ShowMessage(p.form, text, MB_OK | MB_ICONINFORMATION);
  };
  // A refusal leaves no mail file current.
  auto refuse = [&](const std::wstring& text) {
    if (!text.empty()) info(text);
    report_file_current_ = false;
    modified_ = false;
    return false;
  };
  try {
    const std::wstring subject = page_parts::WindowText(p.Get(kTxtSubject));
    const std::wstring body = p.body.Text();
    auto blank = [](const std::wstring& t) {
      // Includes the full-width space U+3000, which Chinese input produces, so a subject made of
      // those alone counts as blank.
      return t.find_first_not_of(L" \t\r\n\u3000") == std::wstring::npos;
    };
    if (blank(subject)) return refuse(L"请输入上报标题");
    if (blank(body)) return refuse(L"请输入上报内容");
    // Must come before the copies are made: it completes SubmitPath with the backslash that
    // MakeReportCopies needs when it joins folder and name.
    const std::wstring mail = GetReportFilePath();
    controls::ucListView& lv = p.lvFiles;
    std::wstring attachments;
    if (lv.Count() > 0) {
      std::vector<report_threat::ReportFile> files;
      for (int32_t row = 0; row < lv.Count(); ++row)
        if (lv.ItemChecked(row))
          files.push_back({lv.ItemText(row), lv.SubItemText(row, kLocked) == L"1"});
      // A list with rows but no tick is refused outright, whereas an empty list leads to the
      // question below, where No is the default button.
      if (files.empty()) return refuse(L"请勾选要上报的文件。");
      BusyPointer busy;
      // Makes sure the folder is there before the copies and the mail are written into it.
      cFileFuncs().MakePath(basDefender::Settings().SubmitPath);
      const HWND owner = p.form;
      const report_threat::ReportCopies copies = report_threat::MakeReportCopies(
          files, basDefender::Settings().SubmitPath, [owner](const std::wstring& path, bool hold) {
            std::wstring file = path;
            if (hold)
              ProgramFileLock().LockFilePath(file, reinterpret_cast<uintptr_t>(owner), false);
            else
              ProgramFileLock().UnlockFilePath(path);
          });
      // Files that could not be copied are named to the user, and the mail is still written with
      // the others.
      if (!copies.left_out.empty()) info(report_threat::LeftOutMessage(copies.left_out));
      attachments = copies.attachments;
    } else if (page_parts::ShowMessage(p.form, L"您真的不选择要上报的威胁文件吗？",
                                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
      // The user has just answered the question, so the refusal resets the flags without a further
      // message.
      return refuse(L"");
    }
    BusyPointer busy;
    const bool written =
        basHelper::SaveEMLMessage(body, subject, basDefender::SupportMailAddress(), L"",
                                  report_threat::kMailBoundary, attachments, mail);
    if (!written) info(L"生成报告电子邮件文件失败。");
    report_file_current_ = written;
    modified_ = written;
    return written;
  } catch (...) {
    basCoreEngine::LogCaught(L"(Report.Generate)");
    page_parts::ShowMessage(p.form, L"在生成报告的过程中出现错误：" + errors::Current().description,
                            MB_OK);
  }
  return false;
}

void frmReportThreat::SubmitReport() {
  if (!hwnd()) return;
  try {
    // Generates anew even when the file is current, so what is sent reflects the page at this
    // moment.
    if (!GenerateReport()) return;
    if (!basHelper::GetDefaultMailClientPath().empty()) {
      basDefender::ShellOpen(GetReportFilePath());
      SetStatus(L"上报威胁");
      return;
    }
    if (page_parts::ShowMessage(parts_->form,
                                L"您当前的系统没有安装电子邮件客户端软件，\r\n"
                                L"我们建议您使用网络免费电子邮箱把威胁文件上报给我们。\r\n"
                                L"是否生成到文件以便你上报？",
                                MB_YESNO | MB_ICONINFORMATION) == IDYES) {
      // The mail was written a moment ago, so it is copied without generating it a second time.
      SaveReportAs(true);
      SetStatus(L"上报威胁");
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(Report.Submit)");
    page_parts::ShowMessage(parts_->form, L"在上报威胁的过程中出现错误：" + errors::Current().description,
                            MB_OK);
  }
}

void frmReportThreat::SaveReportAs(bool blnCurrent) {
  if (!hwnd()) return;
  try {
    cDlgEx dlg;
    dlg.hOwner = MainWindow().hWnd() ? MainWindow().hWnd() : parts_->form;
    dlg.DialogTitle = L"请选择要把报告保存为的文件";
    dlg.Filter = L"电子邮件文件(*.eml)|*.eml|所有文件(*.*)|*.*";
    // With the default extension the dialog itself asks before replacing "x.eml".
    dlg.DefaultExt = L"eml";
    dlg.flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
    dlg.ShowSave();
    std::wstring target = dlg.FileName;
    // An empty name means the dialog gave no target; leaving before GenerateReport spares the user
    // its questions.
    if (target.empty()) return;
    if (!blnCurrent && !GenerateReport()) return;
    // "report.txt" becomes "report.txt.eml" and needs its own question when that file exists,
    // while "report.EML" stays as it is.
    if (!text::EndsWithNoCase(target, L".eml")) {
      target += L".eml";
      // The dialog asked about the name it returned, not about this one.
      if (os::FileExists(target) &&
          page_parts::ShowMessage(parts_->form, target + L" 已存在。\r\n要替换它吗？",
                                  MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
        return;
    }
    // Copied over the old file in one step, so a failed copy keeps it.
    if (!CopyFileW(GetReportFilePath().c_str(), target.c_str(), FALSE)) {
      // The error code is read first, because a later system call could overwrite it; the message
      // below takes its description from this record.
      errors::SetErrorFromHResult(HRESULT_FROM_WIN32(GetLastError()));
      basCoreEngine::WriteErrorLog(L"(Report.Save)");
      page_parts::ShowMessage(parts_->form,
                              L"在保存报告文件的过程中出现错误：" + errors::Current().description, MB_OK);
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(Report.Save)");
    page_parts::ShowMessage(parts_->form,
                            L"在保存报告文件的过程中出现错误：" + errors::Current().description, MB_OK);
  }
}

// Reaches the page through the same OnePage holder as MakeReportThreatPage, so files handed in by
// other windows land in the page the host shows.
frmReportThreat& ReportThreatPage() { return page_parts::OnePage<frmReportThreat>::Get(); }

std::unique_ptr<IHostedPage> MakeReportThreatPage() {
  return page_parts::OnePage<frmReportThreat>::Ref();
}
