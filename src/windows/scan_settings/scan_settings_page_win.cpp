/*
 * Builds the scan settings page and moves one record between the caller, the controls and the
 * settings store. The window is made on the first request for its handle; filling then reads the
 * controls into a form state, merges the record into it and writes it back. Confirming goes the
 * other way: the controls are read, checked and turned into a record, which becomes the method's
 * current one and is saved before the host switches pages. Dropping the window keeps the record,
 * level and method. A single program-wide pointer names the page made last.
 */
#include <vector>

#include "controls/base/control_host.h"
#include "controls/base/screen_units.h"
#include "controls/listview/listview.h"
#include "detection/threat_names.h"
#include "foundation/error_log.h"
#include "startup/general_settings.h"
#include "startup/scan_settings_store.h"
#include "windows/helpers/form_parts.h"
#include "windows/helpers/settings_form.h"
#include "windows/helpers/window_helpers.h"
#include "windows/language/multi_language.h"
#include "windows/main/main_window_services.h"
#include "windows/page_parts/page_parts.h"
#include "windows/scan_settings/scan_options_host.h"
#include "windows/scan_settings/scan_page_parts.h"
#include "windows/scan_settings/scan_settings_page.h"

using namespace scan_page_parts;
namespace values = scan_settings_values;

namespace {

constexpr wchar_t kClass[] = L"KorvantaScanSettings";
// Twips. The check lists are wide enough for their longest rows.
constexpr float kFormWidth = 8520, kFormHeight = 5865;
constexpr float kLeft = 120, kIndent = 360, kBoxWidth = 2700, kRow = 300, kLabelRow = 270;
constexpr float kListLabelWidth = 1200, kComboLeft = 1620, kComboWidth = 900, kUnitLeft = 2580;
// The three columns fit side by side: the lists end at 2925 + 3450 = 6375, before the actions at
// 6480, and those end at 8400, one edge of 120 inside the form width. The threat types start one
// such gap below the scan objects: 60 + 3600 + 120 = 3780.
constexpr float kListsLeft = 2925, kListWidth = 3450, kObjectsHeight = 3600,
                kTypesTop = 3780, kTypesHeight = 1605;
constexpr float kActionsLeft = 6480, kActionsWidth = 1920, kFailedTop = 2640;
constexpr float kButtonWidth = 1080, kButtonHeight = 375, kEdge = 120;

constexpr wchar_t kLowestQuestion[] =
    L"把启发式行为分析调到最低，意味着可以扫描出更多的潜在威胁。\r\n"
    L"但是，也可能把系统自带的正常文件作为潜在威胁。是否继续？";
constexpr wchar_t kChooseTypes[] = L"请选择威胁类型";
constexpr wchar_t kUnknownPackerQuestion[] =
    L"启用“探测未知壳”可能会对一些文件误报，您确认要启用吗？";

// The check boxes each showing one switch of the form.
struct Box {
  // Ties a control name to a switch of the form state through a member pointer. Load, ReadForm and
  // WriteForm all loop over this table, so a new row is created, read and written without further
  // code there; values::Fill and values::Confirm carry the switch from and to the record.
  const wchar_t* name;
  const wchar_t* text;
  bool values::FormState::*state;
  float left, top;
};
constexpr Box kBoxes[] = {
    {L"chkRecursive", L"包括子目录(&U)", &values::FormState::Recursive, kLeft, 720},
    {L"chkIdentifyFileFormat", L"识别文件真实格式(&F)", &values::FormState::IdentifyFileFormat,
     kLeft, 1050},
    {L"chkIncludePakcages", L"扫描压缩文件(&Z)", &values::FormState::include_packages, kLeft,
     1380},
    {L"chkPackagePassword", L"输入压缩文件密码(&P)", &values::FormState::PackagePassword,
     kIndent, 2430},
    {L"chkProvocativeHeuristic", L"启发式行为识别(&V)", &values::FormState::heuristic, kLeft,
     2760},
    {L"chkIgnoreCorruptedFile", L"忽略损坏的文件(&R)", &values::FormState::IgnoreCorruptedFile,
     kIndent, 3450},
    {L"chkIgnorePackedFile", L"忽略加壳的文件(&A)", &values::FormState::IgnorePackedFile,
     kIndent, 3780},
    {L"chkIdentifyUnknownPackedPE", L"探测未知壳(&K)",
     &values::FormState::IdentifyUnknownPackedPE, kIndent, 4110},
    {L"chkAddCorruptedFileToExclude", L"把异常的文件加到排除(&E)",
     &values::FormState::AddCorruptedFileToExclude, kLeft, 4440},
    {L"chkUseDavazezDetect", L"启用&Davazez技术", &values::FormState::UseDavazezDetect, kLeft,
     4770},
    {L"chkFoundThreatCleanInfected", L"自动清除感染", &values::FormState::CleanInfected,
     kActionsLeft + 240, 990},
    {L"chkFoundThreatCleanRelated", L"自动清除相关", &values::FormState::CleanRelated,
     kActionsLeft + 240, 1290},
};
// The found-action options' tops (the clean boxes stand between 1 and 2).
constexpr float kFoundTops[] = {390, 690, 1590, 1890, 2190};

// Builds the names of the option buttons, such as "optFoundThreat(1)". OnCommand matches the part
// up to the bracket, so the format must stay the same.
std::wstring Indexed(const wchar_t* name, int index) {
  return std::wstring(name) + L"(" + std::to_wstring(index) + L")";
}

// Gives -1 (CB_ERR) when no row is selected.
int ComboRow(HWND combo) { return static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)); }

// Holds the program-wide page without owning it; the constructor and destructor keep it up to
// date.
frmScanSettings*& Current() {
  static frmScanSettings* page = nullptr;
  return page;
}

}  // namespace

// The lists must outlive the windows they serve. Members are destroyed before the base destructor
// runs, so the form has to be destroyed in this destructor already; the base's own call then finds
// no window left.
struct frmScanSettings::Parts : PageForm {
  controls::ucListView lvScanObjects, lvThreatTypes;
  // The row last accepted by the page, kept because a selection change does not tell which row it
  // came from.
  int threshold_row = values::kThresholdStart;
  ~Parts() { DestroyForm(); }
};

frmScanSettings::frmScanSettings() { Current() = this; }
frmScanSettings::~frmScanSettings() {
  Unload();
  // A newer page may have registered itself meanwhile, and its entry must survive the end of this
  // one.
  if (Current() == this) Current() = nullptr;
}

std::unique_ptr<IHostedPage> MakeScanSettingsPage() { return std::make_unique<frmScanSettings>(); }
frmScanSettings* CurrentScanSettingsPage() { return Current(); }

// Asking for the handle is what creates the page. If creation fails, parts_ stays empty and the
// next call tries again.
HWND frmScanSettings::hwnd() {
  if (!parts_) Load();
  return parts_ ? parts_->form : nullptr;
}

// The record, level, method and modified mark stay. A window built afterwards shows the design
// values until InitInfo is called.
void frmScanSettings::Unload() {
  parts_.reset();
  initialized_ = false;
}

// Does not create the page: before loading and after Unload the answer is nullptr.
HWND frmScanSettings::Control(const std::wstring& name) const {
  return parts_ ? (*parts_)[name] : nullptr;
}
// The pointer is good until Unload, which destroys the list.
controls::ucListView* frmScanSettings::ScanObjects() {
  return parts_ ? &parts_->lvScanObjects : nullptr;
}
controls::ucListView* frmScanSettings::ThreatTypes() {
  return parts_ ? &parts_->lvThreatTypes : nullptr;
}

// Questions go over the main window when there is one, otherwise over the page itself.
HWND frmScanSettings::Owner() const {
  HWND main = MainWindow().hWnd();
  if (main) return main;
  return parts_ ? parts_->form : nullptr;
}

namespace {

// One check list: small icon, header bitmap, one column, check boxes.
void SetUpCheckList(controls::ControlHost& host, controls::ucListView& lv, const wchar_t* name,
                    float top, float height, int icon_id, const wchar_t* column, HWND form) {
  lv.Create(host, name, kListsLeft, top, kListWidth, height);
  lv.Initialize();
  lv.InitializeImageListSmall();
  lv.InitializeImageListHeader();
  basHelper::AddHeaderArrows(lv);
  // A shared icon belongs to the system and must not be destroyed here. If it can't be loaded, the
  // list is set up without it.
  if (HICON icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr),
                                                 MAKEINTRESOURCEW(icon_id), IMAGE_ICON, 16, 16,
                                                 LR_SHARED)))
    lv.ImageListSmall_AddIcon(icon, L"item");
  // The column fills the list inside its border and scroll bar.
  const int width = PixelsX(kListWidth) - GetSystemMetrics(SM_CXVSCROLL) - 6;
  // At 15 twips per pixel the list is 3450 / 15 = 230 pixels wide; a scroll bar of 17 leaves a
  // column of 207.
  lv.ColumnAdd(0, column, static_cast<int16_t>(width));
  lv.SetViewMode(1);
  lv.SetBorderStyle(1);
  lv.SetFullRowSelect(true);
  lv.SetCheckBoxes(true);
  // Row i has to remain entry i of the values tables, since ReadForm and WriteForm address the
  // check marks by row number. Sorting or clearing by the user would break that link.
  lv.AllowSort = false;
  lv.AllowClear = false;
  // The list's dialogs belong to the main window when there is one.
  lv.ParentForm = MainWindow().hWnd() ? MainWindow().hWnd() : form;
  lv.ClientName = name;
}

}  // namespace

// Builds the window in dependent steps: form, fonts, controls, list entries, then the design
// state. The entries must exist before a state is written, because selecting a row of an empty
// list fails.
void frmScanSettings::Load() {
  HWND form = page_parts::MakePageForm(kClass, FormProc, L"frmScanSettings", PixelsX(kFormWidth),
                                       PixelsY(kFormHeight), this, false);
  if (!form) return;
  Parts& p = form_parts::Make(parts_, form);
  // An exception is logged and leaves a partly filled page, which still gets its language and
  // layout below.
  try {
    p.font = MakeFont(form, false);
    p.bold = MakeFont(form, true);
    auto& n = p.named;
    Child(form, p.bold, L"Static", L"扫描目标", SS_NOPREFIX, kLeft, 60, kBoxWidth, kLabelRow,
          L"lblScanTargets", n);
    // The size and depth lists with their labels.
    struct ListRowPlace {
      // A row without unit_name gets no "M" label behind its list.
      const wchar_t* label_name;
      const wchar_t* label;
      const wchar_t* combo_name;
      const wchar_t* unit_name;
      float label_left, label_width, combo_left, top;
    };
    const ListRowPlace rows[] = {
        {L"lblMD5LargestFileSize", L"文件大小限制(&S)：", L"cboMD5LargestFileSize",
         L"lblMD5Unit", kLeft, kComboLeft - kLeft, kComboLeft, 360},
        {L"lblPackageLargestFileSize", L"大小限制：", L"cboPackageLargestFileSize",
         L"lblPackageUnit", kIndent, kListLabelWidth, kComboLeft, 1710},
        {L"lblMaxPackageDepth", L"解压深度：", L"cboMaxPackageDepth", nullptr, kIndent,
         kListLabelWidth, kComboLeft, 2070},
        {L"lblProvocativeHeuristic", L"威胁精度：", L"cboProvocativeHeuristic", nullptr, kIndent,
         kListLabelWidth, kComboLeft, 3090},
    };
    for (const ListRowPlace& r : rows) {
      // The label stands 30 twips lower than the list, to line up with the text inside it.
      Child(form, p.font, L"Static", r.label, 0, r.label_left, r.top + 30, r.label_width,
            kLabelRow, r.label_name, n);
      // For a drop-down list the height of 3000 includes the opened part; the closed box takes its
      // height from the font.
      Child(form, p.font, L"ComboBox", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP,
            r.combo_left, r.top, kComboWidth, 3000, r.combo_name, n);
      if (r.unit_name)
        Child(form, p.font, L"Static", L"M", SS_NOPREFIX, kUnitLeft, r.top + 30, 180, kLabelRow,
              r.unit_name, n);
    }
    // Boxes reach the right edge of their column whatever their indent: one at 360 is 120 + 2700 -
    // 360 = 2460 wide, a clean box at 6720 is 6480 + 1920 - 6720 = 1680.
    for (const Box& b : kBoxes)
      Child(form, p.font, L"Button", b.text, BS_AUTOCHECKBOX | WS_TABSTOP, b.left, b.top,
            b.left >= kActionsLeft ? kActionsLeft + kActionsWidth - b.left
                                   : kLeft + kBoxWidth - b.left,
            kRow, b.name, n);
    Child(form, p.font, L"Static", L"发现威胁时(&T)：", 0, kActionsLeft, 60, kActionsWidth,
          kLabelRow, L"lblFoundThreat", n);
    // These are not automatic radio buttons, so Windows does not untick the others; OnCommand does
    // that. WS_GROUP on the first one starts the group for the arrow keys.
    for (int i = 0; i < values::kFoundActionCount; ++i)
      Child(form, p.font, L"Button", values::kFoundActions[static_cast<size_t>(i)],
            BS_RADIOBUTTON | WS_TABSTOP | (i == 0 ? WS_GROUP : 0), kActionsLeft, kFoundTops[i],
            kActionsWidth, kRow, Indexed(L"optFoundThreat", i), n);
    Child(form, p.font, L"Static", L"清除失败(&I)：", 0, kActionsLeft, kFailedTop, kActionsWidth,
          kLabelRow, L"lblKillFailed", n);
    // A second group of its own, at tops 2970, 3270 and so on: 330 below its label, then 300 per
    // row.
    for (int i = 0; i < values::kFailedActionCount; ++i)
      Child(form, p.font, L"Button", values::kFailedActions[static_cast<size_t>(i)],
            BS_RADIOBUTTON | WS_TABSTOP | (i == 0 ? WS_GROUP : 0), kActionsLeft,
            kFailedTop + 330 + kRow * static_cast<float>(i), kActionsWidth, kRow,
            Indexed(L"optKillFailed", i), n);
    // WS_GROUP ends the option group before it. Both buttons start at 0, 0 because OnResize places
    // them.
    Child(form, p.font, L"Button", L"确定(&O)", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 0, 0,
          kButtonWidth, kButtonHeight, L"cmdConfirm", n);
    Child(form, p.font, L"Button", L"取消(&C)", BS_PUSHBUTTON | WS_TABSTOP, 0, 0, kButtonWidth,
          kButtonHeight, L"cmdCancel", n);

    // 1-4. The lists' entries and starting rows.
    for (int i = 0; i < values::kMD5Count; ++i)
      SendMessageW(p[L"cboMD5LargestFileSize"], CB_ADDSTRING, 0,
                   reinterpret_cast<LPARAM>(values::SizeEntry(i).c_str()));
    // The list copies the text, so the temporary string may go right after the call. The order of
    // adding matters: the form state stores row numbers, not texts.
    for (int i = 0; i < values::kArchiveCount; ++i)
      SendMessageW(p[L"cboPackageLargestFileSize"], CB_ADDSTRING, 0,
                   reinterpret_cast<LPARAM>(values::SizeEntry(i).c_str()));
    for (int i = 0; i < values::kDepthCount; ++i)
      SendMessageW(p[L"cboMaxPackageDepth"], CB_ADDSTRING, 0,
                   reinterpret_cast<LPARAM>(values::DepthEntry(i).c_str()));
    // Rows follow kThresholdValues, and ThresholdChanged treats row 0 as the lowest level.
    for (int32_t value : values::kThresholdValues)
      SendMessageW(p[L"cboProvocativeHeuristic"], CB_ADDSTRING, 0,
                   reinterpret_cast<LPARAM>(basCoreEngine::GetHeuristicLevelName(value).c_str()));

    // 5. The two check lists.
    SetUpCheckList(p.host, p.lvScanObjects, L"lvScanObjects", 60, kObjectsHeight, 144,
                   L"扫描对象", form);
    SetUpCheckList(p.host, p.lvThreatTypes, L"lvThreatTypes", kTypesTop, kTypesHeight, 167,
                   L"威胁类型", form);
    const auto object_icon = static_cast<int16_t>(p.lvScanObjects.FindImageListSmall(L"item"));
    for (int i = 0; i < values::kScanObjectCount; ++i)
      p.lvScanObjects.ItemAdd(i, values::kScanObjects[static_cast<size_t>(i)].text, 0,
                              object_icon);
    const auto type_icon = static_cast<int16_t>(p.lvThreatTypes.FindImageListSmall(L"item"));
    for (int i = 0; i < values::kThreatTypeCount; ++i)
      p.lvThreatTypes.ItemAdd(i, values::kThreatTypes[static_cast<size_t>(i)], 0, type_icon);
    p.lvScanObjects.InitUserFunctions();
    p.lvThreatTypes.InitUserFunctions();

    // Gives the controls and threshold_row a matching start, so that the first change by the user
    // is compared with the row actually shown.
    WriteForm(values::FormState::Design());
  } catch (...) {
    basCoreEngine::LogCaught(L"(Settings)");
  }
  language::LoadActiveLanguage(form);
  OnResize();
}

// Takes the enabled states from the windows too, because they are part of the form state. Without
// a loaded page the result is a default form state.
values::FormState frmScanSettings::ReadForm() const {
  values::FormState form;
  if (!parts_) return form;
  const Parts& p = *parts_;
  for (const Box& b : kBoxes) form.*b.state = IsTicked(p[b.name]);
  for (int i = 0; i < values::kScanObjectCount; ++i)
    form.objects[static_cast<size_t>(i)] = p.lvScanObjects.ItemChecked(i);
  for (int k = 0; k < values::kThreatTypeCount; ++k)
    form.types[static_cast<size_t>(k)] = p.lvThreatTypes.ItemChecked(k);
  form.threshold_row = ComboRow(p[L"cboProvocativeHeuristic"]);
  form.threshold_enabled = IsWindowEnabled(p[L"cboProvocativeHeuristic"]);
  form.depth_row = ComboRow(p[L"cboMaxPackageDepth"]);
  form.md5_row = ComboRow(p[L"cboMD5LargestFileSize"]);
  form.archive_row = ComboRow(p[L"cboPackageLargestFileSize"]);
  form.archive_enabled = IsWindowEnabled(p[L"cboPackageLargestFileSize"]);
  form.clean_enabled = IsWindowEnabled(p[L"chkFoundThreatCleanInfected"]);
  // Stays -1 when no option is ticked; Confirm then falls back on the record's own action.
  form.found_action = -1;
  for (int i = 0; i < values::kFoundActionCount; ++i)
    if (IsTicked(p[Indexed(L"optFoundThreat", i)])) form.found_action = i;
  form.failed_action = -1;
  for (int i = 0; i < values::kFailedActionCount; ++i)
    if (IsTicked(p[Indexed(L"optKillFailed", i)])) form.failed_action = i;
  return form;
}

// Needs a loaded page. Setting ticks and rows by message raises no click or selection notice, so
// OnCommand does not run; what depends on a control, such as threshold_row and the enabled states,
// has to be set here as well.
void frmScanSettings::WriteForm(const values::FormState& form) {
  Parts& p = *parts_;
  for (const Box& b : kBoxes) SetTicked(p[b.name], form.*b.state);
  for (int i = 0; i < values::kScanObjectCount; ++i)
    p.lvScanObjects.SetItemChecked(i, form.objects[static_cast<size_t>(i)]);
  for (int k = 0; k < values::kThreatTypeCount; ++k)
    p.lvThreatTypes.SetItemChecked(k, form.types[static_cast<size_t>(k)]);
  SendMessageW(p[L"cboProvocativeHeuristic"], CB_SETCURSEL, form.threshold_row, 0);
  p.threshold_row = form.threshold_row;
  EnableWindow(p[L"cboProvocativeHeuristic"], form.threshold_enabled);
  SendMessageW(p[L"cboMaxPackageDepth"], CB_SETCURSEL, form.depth_row, 0);
  SendMessageW(p[L"cboMD5LargestFileSize"], CB_SETCURSEL, form.md5_row, 0);
  SendMessageW(p[L"cboPackageLargestFileSize"], CB_SETCURSEL, form.archive_row, 0);
  for (const wchar_t* name :
       {L"cboPackageLargestFileSize", L"cboMaxPackageDepth", L"chkPackagePassword"})
    EnableWindow(p[name], form.archive_enabled);
  // An action of -1 matches no option and clears the whole group.
  for (int i = 0; i < values::kFoundActionCount; ++i)
    SetTicked(p[Indexed(L"optFoundThreat", i)], i == form.found_action);
  for (const wchar_t* name : {L"chkFoundThreatCleanInfected", L"chkFoundThreatCleanRelated"})
    EnableWindow(p[name], form.clean_enabled);
  for (int i = 0; i < values::kFailedActionCount; ++i)
    SetTicked(p[Indexed(L"optKillFailed", i)], i == form.failed_action);
}

// Creates the page if needed, then fills it from the properties. An exception is logged and not
// passed on.
void frmScanSettings::InitInfo() {
  if (!hwnd()) return;
  try {
    // Starts from what the controls show, so anything Fill leaves alone is written back unchanged.
    values::FormState form = ReadForm();
    const values::FillResult result = values::Fill(form, properties_);
    // A problem with a value does not stop the filling; each is logged as error 380.
    for (const std::wstring& problem : result.problems) {
      errors::SetError(380, problem);
      basCoreEngine::WriteErrorLog(L"(ScanSettings.Init)");
    }
    WriteForm(form);
    if (result.moved_to_lowest) {
      // WriteForm has just stored row 0 as the accepted one, and ThresholdChanged stays silent
      // when the row before was 0. With -1 the move counts as new and the question is asked.
      parts_->threshold_row = -1;
      ThresholdChanged();
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(ScanSettings.Init)");
  }
}

// A change of the threshold list: reaching the lowest row asks first; No
// goes to the row above it.
void frmScanSettings::ThresholdChanged() {
  Parts& p = *parts_;
  HWND combo = p[L"cboProvocativeHeuristic"];
  const int row = ComboRow(combo);
  const int before = p.threshold_row;
  p.threshold_row = row;
  // Asks only on arriving at the lowest row: from 2 to 0 it asks, from 3 to 2 or from 0 to 0 it
  // does not.
  if (row != 0 || before == 0) return;
  // No is the default button. Only No moves the list back, and setting the row by message raises
  // no new selection notice, so this does not call itself again.
  if (Ask(Owner(), kLowestQuestion, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) == IDNO) {
    SendMessageW(combo, CB_SETCURSEL, 1, 0);
    p.threshold_row = 1;
  }
}

// Covers the same three controls that WriteForm switches with archive_enabled; keep both name
// lists alike.
void frmScanSettings::UpdateArchiveControls() {
  Parts& p = *parts_;
  const bool on = IsTicked(p[L"chkIncludePakcages"]);
  for (const wchar_t* name :
       {L"cboPackageLargestFileSize", L"cboMaxPackageDepth", L"chkPackagePassword"})
    EnableWindow(p[name], on);
}

void frmScanSettings::OnCommand(WORD code, HWND child) {
  if (!parts_) return;
  Parts& p = *parts_;
  // Controls are told apart by the name Child gave them, since they are created without ids.
  const std::wstring name = controls::ControlName(child);
  // The name is tested too, because notice codes are only unique within a control class: a
  // button's BN_PAINT has the same value as CBN_SELCHANGE.
  if (code == CBN_SELCHANGE && name == L"cboProvocativeHeuristic") {
    ThresholdChanged();
    return;
  }
  if (code != BN_CLICKED) return;
  if (name == L"chkIncludePakcages") {
    UpdateArchiveControls();
  } else if (name == L"chkProvocativeHeuristic") {
    // An automatic check box has already changed its tick when the click arrives, so the new state
    // can be read directly.
    EnableWindow(p[L"cboProvocativeHeuristic"], IsTicked(child));
  } else if (name.starts_with(L"optFoundThreat(")) {
    for (int i = 0; i < values::kFoundActionCount; ++i) {
      HWND option = p[Indexed(L"optFoundThreat", i)];
      // Ticks the clicked option and unticks the rest, which keeps at most one ticked, as ReadForm
      // expects.
      SetTicked(option, option == child);
      // The clean boxes can be used only while the clean action is chosen. Disabling them leaves
      // their ticks, so they come back unchanged when the user returns to that action.
      if (option == child)
        for (const wchar_t* box : {L"chkFoundThreatCleanInfected", L"chkFoundThreatCleanRelated"})
          EnableWindow(p[box], i == values::kFoundActionClean);
    }
  } else if (name.starts_with(L"optKillFailed(")) {
    for (int i = 0; i < values::kFailedActionCount; ++i) {
      HWND option = p[Indexed(L"optKillFailed", i)];
      SetTicked(option, option == child);
    }
  } else if (name == L"cmdConfirm") {
    Confirm();
  } else if (name == L"cmdCancel") {
    Cancel();
  }
}

// Checks first and stores afterwards: each early return leaves the properties, the modified mark
// and the settings untouched and the page open for correction.
void frmScanSettings::Confirm() {
  if (!parts_) return;
  try {
    const values::FormState form = ReadForm();
    // 1. At least one threat type; the unknown-packer search only when confirmed.
    if (values::ThreatTypeMask(form.types) == 0) {
      Ask(Owner(), kChooseTypes, MB_ICONINFORMATION);
      return;
    }
    // Asked on each confirm while the box is ticked. Anything but Yes, closing the question
    // included, stops the confirm.
    if (form.IdentifyUnknownPackedPE &&
        Ask(Owner(), kUnknownPackerQuestion, MB_YESNO | MB_ICONQUESTION) != IDYES)
      return;
    // 2-7. The record from zero; the properties now hold what the controls show.
    values::FormState stored = form;
    // With no option ticked, the action the record had before is kept instead of storing -1.
    if (stored.found_action < 0) stored.found_action = properties_.FoundAction;
    if (stored.failed_action < 0) stored.failed_action = properties_.FailedAction;
    // The previous properties go in beside the form state and are replaced only once the new
    // record is complete.
    const ScanSettingsRecord record = values::Confirm(stored, properties_, level_);
    properties_ = record;
    modified_ = true;
    // 9-10. The method's current record and level; the file keys of the
    // level itself are the scan level page's to write.
    GeneralSettings& settings = basDefender::Settings();
    IScanOptionsHost& host = ScanOptionsHost();
    // Any method other than real-time protection is stored as the system scan.
    if (method_ == basCoreEngine::kScanMethodRealtime) {
      // The record and level in memory are set before saving and before the host is called, so
      // whatever reads them from here on sees the new values.
      basDefender::RealtimeShieldSettings() = record;
      settings.RealtimeShieldStrategyLevel = level_;
      basDefender::SaveScanSettings(record, level_, basCoreEngine::kScanMethodRealtime);
      host.ShowRealTimeScanStrategy();
    } else {
      basDefender::SystemScanSettings() = record;
      settings.SystemScanStrategyLevel = level_;
      basDefender::SaveScanSettings(record, level_, basCoreEngine::kScanMethodSystem);
      // Comes after the current record was replaced, because the scanners are updated from that
      // record; called earlier, it would hand them the old one.
      host.UpdateSystemScanner();
      host.ShowSystemScanStrategy();
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(ScanSettings.Confirm)");
  }
}

// Stores nothing, so the properties keep the last filled or confirmed record. The method decides
// which level page comes back.
void frmScanSettings::Cancel() {
  if (method_ == basCoreEngine::kScanMethodRealtime)
    ScanOptionsHost().ShowRealTimeScanStrategy();
  else
    ScanOptionsHost().ShowSystemScanStrategy();
}

// Ignored while no page is loaded; Load does its own layout.
void frmScanSettings::ResizeFormEx(float width, float height) {
  if (!parts_) return;
  parts_->Resize(width, height);
  OnResize();
}

void frmScanSettings::OnResize() {
  if (!parts_) return;
  const float width = parts_->InnerWidth(), height = parts_->InnerHeight();
  // Sizes too small for the buttons are passed over.
  if (width < 2 * (kButtonWidth + kEdge) || height < kButtonHeight + kEdge) return;
  // The buttons are placed from the bottom right corner. An inner size of 8520 by 5865 gives a top
  // of 5370, Cancel at 7320 and Confirm at 6120.
  const float top = height - kEdge - kButtonHeight;
  const float cancel_left = width - kEdge - kButtonWidth;
  Place((*parts_)[L"cmdCancel"], cancel_left, top, kButtonWidth, kButtonHeight);
  Place((*parts_)[L"cmdConfirm"], cancel_left - kEdge - kButtonWidth, top, kButtonWidth,
        kButtonHeight);
}

// The page has no keys of its own. The code goes on by reference, so the main window can change it
// for the caller.
void frmScanSettings::KeyDown(int16_t& KeyCode, int16_t Shift) {
  MainWindow().HandleMainKeys(KeyCode, Shift);
}

LRESULT CALLBACK frmScanSettings::FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<frmScanSettings*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // False while Load has not yet stored the parts and while Unload destroys them, since reset
  // empties the pointer first. Messages at those times don't touch the controls.
  const bool mine = self && self->parts_ && self->parts_->form == hwnd;
  // Reached when something other than Unload destroys the window, such as its parent. Forgetting
  // the handle keeps DestroyForm from using it later; hwnd() then gives nullptr until Unload
  // clears the parts.
  if (mine && msg == WM_DESTROY) self->parts_->form = nullptr;
  return settings_form::Answer(
      hwnd, msg, wParam, lParam, mine, false, [self] { self->OnResize(); },
      [self](WORD code, HWND child) { self->OnCommand(code, child); });
}

namespace basDefender {

void LoadScanSettingsToForm(frmScanSettings& page, const ScanSettingsRecord& record,
                            int32_t level, int32_t scanMethod) {
  // Copies the record, so the caller's may change or go afterwards. InitInfo comes last because it
  // fills from this copy; method and level take effect at Confirm and Cancel.
  page.Properties() = record;
  page.SetScanMethod(scanMethod);
  page.SetScanStrategyLevel(level);
  page.InitInfo();
}

}  // namespace basDefender
