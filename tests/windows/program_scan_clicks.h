// A scan run in the real program as a user runs it, and what it leaves in
// the program copy's history: for the tests that start Korvanta.exe.
// Windows builds under Wine only.
#pragma once
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "actions/history_store.h"
#include "foundation/record_codec.h"
#include "foundation/text_codec.h"
#include "main_program_support.h"
#include "support/test_support.h"

namespace program_scans {

using main_program::ProgramCopy;

// The latest finished scan ("扫描结束:...") of the copy's history, read by the
// store's own record readers, and how many there are; false while there is
// none.
inline bool FinishedScan(const ProgramCopy& program, HistoryEntryRecord& found, int* count = nullptr) {
  if (count) *count = 0;
  std::vector<uint8_t> history;
  try {
    history = testing_support::ReadAll(program.folder / L"KorvantaConfig\\KorvantaHistories.dat");
  } catch (const std::exception&) {
    return false;  // not written yet, or being written
  }
  if (history.empty()) return false;
  RecordReader r(ByteView(history.data(), history.size()));
  HistoryFileHeader header;
  if (!basHistories::ReadHistoryHeader(r, header)) return false;
  bool any = false;
  for (int32_t i = 0; i < header.EntryCount && i < static_cast<int32_t>(header.Index.size()); ++i) {
    RecordReader at(ByteView(history.data(), history.size()), header.Index[static_cast<size_t>(i)].Offset);
    HistoryEntryRecord entry;
    if (basHistories::ReadHistoryEntry(at, entry) && entry.Kind == 0 &&
        entry.Title.rfind(L"扫描结束", 0) == 0) {
      found = entry;
      any = true;
      if (count) ++*count;
    }
  }
  return any;
}

// Waits up to 30 s for a state a click leads to.
inline bool WaitUntilShown(const std::function<bool()>& done) { return main_program::WaitUntil(done, 30); }

// The report a scan shows at its end, closed as its window's close does
// (waits up to 30 s for it).
inline void CloseScanReport(HWND main, DWORD pid) {
  main_program::WaitUntil(
      [&] {
        for (HWND w = FindWindowExW(nullptr, nullptr, nullptr, nullptr); w;
             w = FindWindowExW(nullptr, w, nullptr, nullptr)) {
          DWORD owner = 0;
          GetWindowThreadProcessId(w, &owner);
          if (owner == pid && w != main && IsWindowVisible(w) &&
              !main_program::Children(w, L"KorvantaScanReportPage").empty()) {
            PostMessageW(w, WM_CLOSE, 0, 0);
            return true;
          }
        }
        return false;
      },
      30);
}

// The user's scan shortcut run as a user runs it: F5 for the system-scan
// page, a click on its 快捷方式 tab, on the shortcut's row, on 扫描; true
// once the scan's end is in the history. The report it leaves is closed.
inline bool ScanByClicks(const ProgramCopy& program, HWND main, DWORD pid, const std::wstring& shortcut) {
  HistoryEntryRecord entry;
  int before = 0, now = 0;
  FinishedScan(program, entry, &before);
  HWND page = nullptr;
  const auto page_shown = [&] {
    const std::vector<HWND> pages = main_program::Children(main, L"KorvantaSystemScanPage");
    page = pages.empty() ? nullptr : pages.front();
    return page != nullptr;
  };
  if (!main_program::KeyUntil(main, L"F5", page_shown, 60)) {
    ADD_FAILURE() << "F5 did not show the system-scan page";
    return false;
  }
  // The page's own tabs are two (系统目录, 快捷方式); its result's are three.
  HWND tabs = nullptr;
  for (HWND t : main_program::Children(page, WC_TABCONTROLW))
    if (SendMessageW(t, TCM_GETITEMCOUNT, 0, 0) == 2) tabs = t;
  if (!tabs || !main_program::ClickIn(tabs, main_program::RemoteRect(tabs, TCM_GETITEMRECT, 1))) {
    ADD_FAILURE() << "no 快捷方式 tab to click";
    return false;
  }
  HWND list = nullptr;
  int row = -1;
  const auto listed = [&] {
    for (HWND l : main_program::Children(page, WC_LISTVIEWW))
      for (int r = 0; r < main_program::ListCount(l); ++r)
        if (main_program::RemoteListText(l, r, 0) == shortcut) {
          list = l;
          row = r;
          return true;
        }
    return false;
  };
  if (!WaitUntilShown(listed)) {
    ADD_FAILURE() << "the click on 快捷方式 did not show the shortcut " << text::ToUtf8(shortcut);
    return false;
  }
  RECT label{LVIR_LABEL, 0, 0, 0};
  if (!main_program::ClickIn(list, main_program::RemoteRect(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), label)) ||
      !WaitUntilShown([&] { return SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED) != 0; })) {
    ADD_FAILURE() << "the click did not choose the shortcut";
    return false;
  }
  HWND bar = main_program::PageToolbar(page, 1, L"扫描");
  if (!bar || !main_program::ClickIn(bar, main_program::RemoteRect(bar, TB_GETRECT, 1))) {
    ADD_FAILURE() << "no 扫描 button to click";
    return false;
  }
  if (!main_program::WaitUntil([&] { return FinishedScan(program, entry, &now) && now > before; }, 600)) {
    ADD_FAILURE() << "the click on 扫描 ran no scan to its end";
    return false;
  }
  CloseScanReport(main, pid);
  return main_program::Settled(main);
}

}  // namespace program_scans
