// cDlgEx under Wine: comdlg32's and shell32's real dialogs, found by a
// driver of the test's thread, filled and confirmed; the shell members that
// must not really run are checked through the recording seam.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "controls/dialogs/common_dialogs.h"
#include "controls/folder_browser_step.h"
#include "controls/modal_dialog_driver.h"
#include "foundation/error_log.h"
#include "foundation/program_folders.h"
#include "support/test_support.h"

namespace {

using dialog_driver::ModalDriver;
using dialog_driver::ThreadDialogs;

// Drives real modal dialogs from the thread that opens them. A Show member does not return until
// its dialog closes, so each test first sets up a ModalDriver whose function finds the dialog,
// fills it and presses a button, answering false while there is no dialog yet. After the call the
// test reads the results from the cDlgEx fields. Shell calls that would restart, format or launch
// something go to a recording function instead.
constexpr int kFileNameCombo = 0x47C;  // cmb13
constexpr int kFileNameEdit = 0x480;   // edt1

// Types a path into a file dialog's name field and presses its OK button.
bool AnswerFileDialog(const std::wstring& path) {
  auto dialogs = ThreadDialogs();
  // No dialog is up yet, so nothing has been answered.
  if (dialogs.empty()) return false;
  HWND dialog = dialogs[0];
  dialog_driver::MoveAside(dialog);
  // The name field can be a combo box or a plain edit field, so both identifiers are tried.
  HWND field = GetDlgItem(dialog, kFileNameCombo);
  if (!field) field = GetDlgItem(dialog, kFileNameEdit);
  if (!field) return false;
  SetWindowTextW(field, path.c_str());
  return dialog_driver::Press(dialog, IDOK);
}

// Closes the thread's first dialog by its Cancel button, with the same false answer as
// AnswerFileDialog while none is up.
bool CancelDialog() {
  auto dialogs = ThreadDialogs();
  if (dialogs.empty()) return false;
  dialog_driver::MoveAside(dialogs[0]);
  return dialog_driver::Press(dialogs[0], IDCANCEL);
}

// The folders and files the dialogs choose from. They must really exist, as the open tests set
// OFN_FILEMUSTEXIST; one folder name mixes Chinese, Hangul and a space to test that paths survive
// unchanged. temp is declared first because the other paths are built from it.
struct Files {
  testing_support::TempFolder temp;
  std::wstring hangul, data;
  Files() {
    hangul = temp / L"扫描 한글";
    data = temp / L"Data";
    CreateDirectoryW(hangul.c_str(), nullptr);
    CreateDirectoryW(data.c_str(), nullptr);
    for (const std::wstring& f : {hangul + L"\\목표.exe", data + L"\\a.txt", data + L"\\b.txt"})
      testing_support::WriteAll(f, std::string("x"));
  }
};

// One cDlgEx serves all three runs, so each also shows that results of the run before are
// replaced.
TEST(CommonDialogs, OpenDialogAnswersTheChosenFileExactly) {
  Files files;
  cDlgEx dlg;
  dlg.Filter = L"程序(*.exe)|*.exe|所有文件(*.*)|*.*";
  dlg.DialogTitle = L"选择扫描目标";
  dlg.flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  const std::wstring target = files.hangul + L"\\목표.exe";
  // Has to exist before ShowOpen, which blocks until the dialog is answered.
  ModalDriver driver([&] { return AnswerFileDialog(target); });
  dlg.ShowOpen();
  EXPECT_TRUE(driver.done());
  EXPECT_EQ(dlg.FileName, target);
  EXPECT_EQ(dlg.FileTitle, L"목표.exe");
  EXPECT_EQ(dlg.InitDir, files.hangul);

  // In C:\Data: InitDir is that folder, without a trailing backslash.
  ModalDriver again([&] { return AnswerFileDialog(files.data + L"\\a.txt"); });
  dlg.ShowOpen();
  EXPECT_EQ(dlg.FileName, files.data + L"\\a.txt");
  EXPECT_EQ(dlg.InitDir, files.data);

  // A cancel empties FileName.
  ModalDriver cancel([&] { return CancelDialog(); });
  dlg.ShowOpen();
  EXPECT_TRUE(cancel.done());
  EXPECT_EQ(dlg.FileName, L"");
  EXPECT_FALSE(dlg.DialogResult());
}

TEST(CommonDialogs, MultipleSelectionKeepsTheChosenFolder) {
  Files files;
  cDlgEx dlg;
  dlg.flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST;
  // The names typed below have no folder, so the dialog must start in the one that holds them.
  dlg.InitDir = files.data;
  // Several names are typed in quotes with spaces between, the form the file dialog reads as a
  // multiple selection.
  ModalDriver driver([&] { return AnswerFileDialog(L"\"a.txt\" \"b.txt\""); });
  dlg.ShowOpen();
  EXPECT_TRUE(driver.done());
  std::wstring dir;
  std::vector<std::wstring> names;
  int32_t count = 0;
  dlg.ParseMultiFileName(dir, names, count);
  EXPECT_EQ(dir, files.data);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"a.txt", L"b.txt"}));
  EXPECT_EQ(cDlgEx::GetFullFilePath(names[1], dir), files.data + L"\\b.txt");
  // The folder itself, not its parent: cutting at the last backslash would be wrong for a multiple
  // selection.
  EXPECT_EQ(dlg.InitDir, files.data);
}

TEST(CommonDialogs, SaveDialogAnswersNameAndFilter) {
  Files files;
  cDlgEx dlg;
  dlg.Filter = L"文本(*.txt)|*.txt|日志(*.log)|*.log";
  // Filter indexes count from 1, so 2 is the *.log pair, matching the target's extension.
  dlg.FilterIndex = 2;
  dlg.flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT;
  // This file does not exist yet; otherwise OFN_OVERWRITEPROMPT would bring up a second question
  // that the driver does not answer.
  const std::wstring target = files.hangul + L"\\보고서.log";
  ModalDriver driver([&] { return AnswerFileDialog(target); });
  dlg.ShowSave();
  EXPECT_TRUE(driver.done());
  EXPECT_EQ(dlg.FileName, target);
  EXPECT_EQ(dlg.FilterIndex, 2);

  // 256 characters are too many. No new driver is set up, so the error has to come before a dialog
  // opens.
  dlg.FileName = std::wstring(256, L'a');
  bool raised = false;
  try {
    dlg.ShowSave();
  } catch (const errors::KorvantaError& e) {
    raised = e.number() == dlgex::kFileNameTooLong;
  }
  EXPECT_TRUE(raised);
  // The long name must go first, or the next call would raise the same error instead of reaching
  // the cancel.
  dlg.FileName = L"";
  // Turns a cancel into an error; without it, as in the open test, a cancel only empties FileName.
  dlg.CancelError = true;
  ModalDriver cancel([&] { return CancelDialog(); });
  // Stays 0 if nothing is raised, which then fails the comparison.
  int32_t number = 0;
  try {
    dlg.ShowSave();
  } catch (const errors::KorvantaError& e) {
    number = e.number();
  }
  EXPECT_EQ(number, dlgex::kCancelError);
}

TEST(CommonDialogs, FolderBrowserAnswersTheSelectedFolder) {
  Files files;
  cDlgEx dlg;
  dlg.DialogPrompt = L"选择要扫描的文件夹";
  ModalDriver driver(
      [&] { return dialog_driver::AnswerFolderBrowser(files.hangul, L"扫描 한글"); });
  EXPECT_EQ(dlg.ShowFolder(), files.hangul);
  EXPECT_TRUE(driver.done());
  // The chosen folder is the return value and is also left in both fields.
  EXPECT_EQ(dlg.InitDir, files.hangul);
  EXPECT_EQ(dlg.FileName, files.hangul);
}

TEST(CommonDialogs, ColourDialogSetsRGBResult) {
  cDlgEx dlg;
  // Differs from the answer in all three parts, so a result left unchanged fails.
  dlg.RGBResult = RGB(1, 2, 3);
  ModalDriver driver([&] {
    auto dialogs = ThreadDialogs();
    if (dialogs.empty()) return false;
    dialog_driver::MoveAside(dialogs[0]);
    // The red, green and blue fields of the colour dialog.
    SetDlgItemInt(dialogs[0], 706, 200, FALSE);
    SetDlgItemInt(dialogs[0], 707, 100, FALSE);
    SetDlgItemInt(dialogs[0], 708, 50, FALSE);
    return dialog_driver::Press(dialogs[0], IDOK);
  });
  // CC_FULLOPEN opens the custom colour part with the number fields the driver fills; CC_RGBINIT
  // starts from RGBResult.
  dlg.flags = CC_FULLOPEN | CC_RGBINIT;
  dlg.ShowColor();
  EXPECT_TRUE(driver.done());
  // RGB puts red in the lowest byte: 200, 100 and 50 make 0x3264C8.
  EXPECT_EQ(dlg.RGBResult, static_cast<uint32_t>(RGB(200, 100, 50)));
}

TEST(CommonDialogs, IconSizeActionAndShellMembersThroughTheSeam) {
  cDlgEx dlg;
  dlg.SetIconSize(24);
  EXPECT_EQ(dlg.IconSize(), 32);
  dlg.SetIconSize(16);
  EXPECT_EQ(dlg.IconSize(), 16);
  std::vector<cDlgEx::ShellCall> calls;
  // The seam is static and so serves the whole class. It notes the call and answers 0 in place of
  // running it.
  cDlgEx::SetShellSeam([&](const cDlgEx::ShellCall& c) {
    calls.push_back(c);
    return intptr_t{0};
  });
  bool any_dialog = false;
  // Never answers true, so it is never finished; any_dialog stays set once a dialog has been seen.
  ModalDriver watch([&] {
    any_dialog = any_dialog || !ThreadDialogs().empty();
    return false;
  });
  // Action 11 reaches no shell routine.
  dlg.SetAction(11);
  EXPECT_TRUE(calls.empty());
  // Not a real window: the seam only records it, as the hex text "1234" in the arguments.
  dlg.hOwner = reinterpret_cast<HWND>(0x1234);
  dlg.DialogTitle = L"运行";
  dlg.DialogPrompt = L"输入程序名";
  basHelper2::InitSystemPaths();  // the applet's folder, as the program's start-up fills it
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  const std::wstring rundll = L"\"" + std::wstring(system) + L"\\rundll32.exe\"";
  // The flags column shows which digits each member reads. 0x35 gives the run dialog 3, its second
  // hex digit, and the restart dialog 5, its low three bits. For object properties the third digit
  // counts: 0x200 is type 2, and 0x400 selects applet 4, which starts rundll32 with intl.cpl.
  const struct {
    uint32_t flags;
    std::function<void()> call;
    std::wstring routine;
    int ordinal;
    std::vector<std::wstring> args;
  } cases[] = {
      {0x35, [&] { dlg.SetAction(13); }, L"RunFileDlg", 61,
       {L"1234", L"0", L"", L"运行", L"输入程序名", L"3"}},
      {0x35, [&] { dlg.SetAction(12); }, L"RestartDialog", 59, {L"1234", L"输入程序名", L"5"}},
      {0x0, [&] { dlg.SetAction(14); }, L"ExitWindowsDialog", 60, {L"1234"}},
      {0x0, [&] { dlg.SetAction(9); }, L"SHFormatDrive", 0, {L"1234", L"0", L"0", L"0"}},
      {0x0, [&] { dlg.ShowFindFiles(); }, L"SHFindFiles", 90, {L"0", L"0"}},
      {0x200, [&] { dlg.ShowObjectProp(L"C:\\扫描.txt", L"常规"); }, L"SHObjectProperties", 178,
       {L"1234", L"2", L"C:\\扫描.txt", L"常规"}},
      {0xA00, [&] { dlg.ShowObjectProp(L"C:\\x", L""); }, L"SHObjectProperties", 178,
       {L"1234", L"2", L"", L""}},
      {0x400, [&] { dlg.ShowObjectProp(L"", L""); }, L"CreateProcess", 0,
       {rundll + L" shell32.dll,Control_RunDLL intl.cpl,,0"}},
  };
  for (const auto& c : cases) {
    // Emptied for each row, so the count of one below belongs to this call alone.
    calls.clear();
    dlg.flags = c.flags;
    c.call();
    // An ASSERT, since the checks after it read calls[0].
    ASSERT_EQ(calls.size(), 1u) << std::string(c.routine.begin(), c.routine.end());
    EXPECT_EQ(calls[0].routine, c.routine);
    EXPECT_EQ(calls[0].ordinal, c.ordinal);
    EXPECT_EQ(calls[0].args, c.args);
  }
  // Removes the recorder, which refers to this test's local vector and must not outlive it.
  cDlgEx::SetShellSeam({});
  EXPECT_FALSE(any_dialog);
}

TEST(CommonDialogs, IconPickerAnswersAnIconOfTheChosenSize) {
  basHelper2::InitSystemPaths();  // the applet's folder, as the program's start-up fills it
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  cDlgEx dlg;
  // The file whose icons the picker offers; it must still be named there afterwards.
  dlg.FileName = std::wstring(system) + L"\\shell32.dll";
  dlg.SetIconSize(16);
  // Wine's picker answers at once without showing a dialog (index 0); a
  // system that shows one gets it confirmed.
  ModalDriver driver([&] {
    auto dialogs = ThreadDialogs();
    return !dialogs.empty() && dialog_driver::Press(dialogs[0], IDOK);
  });
  dlg.ShowIcon();
  ASSERT_TRUE(dlg.hIcon);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(dlg.hIcon, &info));
  BITMAP bm{};
  // A monochrome icon has no colour bitmap, so the mask is measured instead.
  GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bm), &bm);
  EXPECT_EQ(bm.bmWidth, 16);
  // GetIconInfo creates both bitmaps for its caller, who must delete them; the icon is destroyed
  // separately below.
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  EXPECT_EQ(dlg.FileName, std::wstring(system) + L"\\shell32.dll");
  DestroyIcon(dlg.hIcon);
}

}  // namespace
