// The export dialog's opening beside the list view's own fill, in one run.
// The peer is the fill the big list pages give their lists: an owner-data
// list of 100,000 rows x 4 columns filled whole through ItemAdd and
// SubItemText (the user threats page's fill; the pages that add rows
// pending pay the same when the rows are read). A list that keeps real rows
// costs some 10 ms a row under Wine while shown, so no page fills a list of
// this size that way. Then the export dialog opens on that list and copies
// every row into its own list, every row ticked. The copy at opening is that
// opening less the dialog's opening on an empty list of the same columns
// (its windows, which cost the same for any list), the quicker of the empty
// openings just before and just after it, so that the copy is not flattered
// and a busy machine's slow moments fall in one round: target <= 1.3x the
// fill, medians of the rounds. The whole opening is shown beside it. Each
// side is timed until its list has been shown (its posted messages and first
// paint done).
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "controls/base/control_host.h"
#include "controls/listview/listview.h"
#include "windows/export/export_dialog.h"

#include "list_bench_support.h"

namespace {

int kRows = 100000;
constexpr int kColumns = 4;
constexpr int kRounds = 5;
using list_bench::Cell;
using list_bench::Clock;
using list_bench::Median;
using list_bench::Seconds;

// Runs the posted messages and paints what is waiting (the list's row count
// and its first screen of rows).
void ShowPending() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

struct Round {
  double fill = 0, empty = 0, opening = 0;
  bool whole = false;  // every row copied and ticked
};

void MakeList(controls::ControlHost& host, controls::ucListView& lv, const wchar_t* name) {
  lv.Create(host, name, 0, 0, 9000, 6000);
  lv.OwnerData = true;
  lv.Initialize();
  lv.SetViewMode(1);
  for (int c = 0; c < kColumns; ++c) lv.ColumnAdd(static_cast<int16_t>(c), L"列", 100);
}

// The dialog opened on the list and shown; seconds.
double Open(controls::ucListView& lv, HWND form) {
  const auto start = Clock::now();
  basHelper::ShowExportDialog(lv, form, false, L"", L"");
  ShowPending();
  return Seconds(start, Clock::now());
}

double OpenEmpty(controls::ControlHost& host, HWND form) {
  controls::ucListView empty;
  MakeList(host, empty, L"lvEmpty");
  ShowPending();
  const double seconds = Open(empty, form);
  if (frmExport* dialog = ExportDialog()) dialog->Unload();
  ShowPending();
  return seconds;
}

Round RunRound(controls::ControlHost& host, HWND form) {
  Round t;
  t.empty = OpenEmpty(host, form);
  controls::ucListView lv;
  MakeList(host, lv, L"lvSource");
  ShowPending();
  auto start = Clock::now();
  for (int i = 0; i < kRows; ++i) {
    lv.ItemAdd(i, Cell(i, 0), 0, -1);
    for (int c = 1; c < kColumns; ++c) lv.SetSubItemText(i, c, Cell(i, c));
  }
  ShowPending();
  t.fill = Seconds(start, Clock::now());

  t.opening = Open(lv, form);
  if (frmExport* dialog = ExportDialog()) {
    controls::ucListView& copied = *dialog->lvExports();
    t.whole = copied.Count() == kRows && copied.CheckedCount() == kRows &&
              copied.SubItemText(kRows - 1, kColumns - 1) == Cell(kRows - 1, kColumns - 1);
    dialog->Unload();
  }
  t.empty = std::min(t.empty, OpenEmpty(host, form));
  return t;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc > 1) kRows = std::max(1, _wtoi(argv[1]));
  HWND form = list_bench::MakeForm(L"KorvantaExportBench");
  if (!form) {
    std::fprintf(stderr, "no window\n");
    return 1;
  }
  controls::ControlHost host(form);
  std::vector<double> fills, openings, empties, copies;
  bool whole = true;
  for (int round = 0; round < kRounds; ++round) {
    const Round t = RunRound(host, form);
    fills.push_back(t.fill);
    openings.push_back(t.opening);
    empties.push_back(t.empty);
    copies.push_back(t.opening - t.empty);
    whole = whole && t.whole;
  }
  DestroyWindow(form);
  const double fill = Median(fills), opening = Median(openings);
  const double empty = Median(empties), copy = Median(copies);
  std::printf("export dialog: %d rows x %d columns, %d rounds (medians)\n", kRows, kColumns,
              kRounds);
  std::printf("  fill, owner-data ucListView ItemAdd/SubItemText: %.3f s\n", fill);
  std::printf("  opening the export dialog (copy, every row ticked): %.3f s%s\n", opening,
              whole ? "" : " -- THE COPY IS INCOMPLETE");
  std::printf("  opening it on an empty list: %.3f s\n", empty);
  std::printf("  the copy at opening: %.3f s\n", copy);
  std::printf("  ratio copy / fill: %.2fx (target <= 1.30x); whole opening / fill: %.2fx\n",
              copy / fill, opening / fill);
  return whole ? 0 : 1;
}
