// The list view control beside the raw platform list: filling rows through
// ItemAdd/SubItemText against LVM_INSERTITEMW/LVM_SETITEMTEXTW in the same
// program (target <= 1.3x), a full repaint of a screen of rows with
// progress bars against the same rows without (target <= 2x), and sorting
// the rows by a numeric and a date column on keys read once against reading
// both cells per comparison (each as a ratio to the fill; target <= 1x).
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "controls/base/control_host.h"
#include "controls/base/standard_controls.h"
#include "controls/listview/list_sort.h"
#include "controls/listview/listview.h"
#include "controls/listview/listview_sort.h"
#include "foundation/text_codec.h"

#include "list_bench_support.h"

namespace {

// Not a constant, because the first command-line argument can replace it.
int kRows = 100000;
constexpr int kColumns = 4;
constexpr int kRounds = 3;
using list_bench::Cell;
using list_bench::Clock;
using list_bench::Median;
using list_bench::Seconds;

double FillRaw(HWND form) {
  // Shown, as the control's list is: a shown list updates its scroll bars per row.
  HWND list = CreateWindowExW(0, WC_LISTVIEWW, L"",
                              WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHAREIMAGELISTS, 0, 0, 600,
                              400, form, nullptr, nullptr, nullptr);
  for (int c = 0; c < kColumns; ++c) {
    LVCOLUMNW col{};
    col.mask = LVCF_WIDTH;
    col.cx = 100;
    SendMessageW(list, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&col));
  }
  // The clock starts once the list and its columns exist and stops before the window is destroyed,
  // so only the row messages and the making of their texts are timed.
  auto start = Clock::now();
  for (int i = 0; i < kRows; ++i) {
    std::wstring text = Cell(i, 0);
    LVITEMW it{};
    it.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_INDENT | LVIF_PARAM;
    it.iItem = i;
    // The string lives for this iteration only, which is enough because the list copies the text
    // while SendMessageW runs.
    it.pszText = text.data();
    it.iImage = I_IMAGENONE;
    it.lParam = i;
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
    for (int c = 1; c < kColumns; ++c) {
      std::wstring sub = Cell(i, c);
      LVITEMW s{};
      // Starts at 1: the insert above has already set the text of column 0. The row number travels
      // in wParam.
      s.iSubItem = c;
      s.pszText = sub.data();
      SendMessageW(list, LVM_SETITEMTEXTW, i, reinterpret_cast<LPARAM>(&s));
    }
  }
  double t = Seconds(start, Clock::now());
  DestroyWindow(list);
  return t;
}

double FillControl(controls::ControlHost& host) {
  controls::ucListView lv;
  lv.Create(host, L"lvBench", 0, 0, 9000, 6000);
  lv.Initialize();
  lv.SetViewMode(1);
  for (int c = 0; c < kColumns; ++c) lv.ColumnAdd(static_cast<int16_t>(c), L"", 100);
  // Starts after the columns are added, as in FillRaw, and builds the same texts through Cell, so
  // the two times differ by the control's own work.
  auto start = Clock::now();
  for (int i = 0; i < kRows; ++i) {
    lv.ItemAdd(i, Cell(i, 0), 0, -1);
    for (int c = 1; c < kColumns; ++c) lv.SetSubItemText(i, c, Cell(i, c));
  }
  // The time is taken before lv is destroyed, so tearing down the rows is not part of it.
  return Seconds(start, Clock::now());
}

// Full repaints of one screen of rows, with the progress column on or off.
double Repaint(controls::ControlHost& host, HWND form, bool bars) {
  controls::ucListView lv;
  controls::PictureBox picture;
  picture.Create(form, nullptr, L"picBench", 0, 0, 300, 300);
  picture.SetVisible(false);
  lv.Create(host, L"lvPaint", 0, 0, 9000, 6000);
  lv.Initialize();
  lv.SetViewMode(1);
  for (int c = 0; c < kColumns; ++c) lv.ColumnAdd(static_cast<int16_t>(c), L"列", 120);
  for (int i = 0; i < 40; ++i) {
    lv.ItemAdd(i, Cell(i, 0), 0, -1);
    for (int c = 1; c < kColumns; ++c) lv.SetSubItemText(i, c, Cell(i, c));
    // Progress values run from 0 to 117 in steps of 3 and are set in both variants, so the rows
    // hold the same data with and without bars.
    lv.SetProgress(static_cast<int16_t>(i), static_cast<int16_t>(i * 3));
  }
  // On for both variants as well; the only difference between them is the picture and the progress
  // column set below.
  lv.RaiseSubItemPrePaint = true;
  if (bars) {
    lv.SetProgressPicture(&picture);
    lv.SetProgressColumn(1);
  }
  constexpr int kPaints = 20;
  auto start = Clock::now();
  // RDW_UPDATENOW makes the list paint before the call returns. Without it the paint would wait
  // for a message loop, and this loop would time little more than invalidation.
  for (int p = 0; p < kPaints; ++p)
    RedrawWindow(lv.ListHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  // The mean of one repaint in seconds; main multiplies it by 1000 for milliseconds.
  return Seconds(start, Clock::now()) / kPaints;
}

// The sort that reads both cells from the list in every comparison.
struct PerComparison {
  HWND list;
  int column;
  int32_t order, type;
};
// Reads one cell and turns it into a key. The buffer has one char more than the size told to the
// list, and longer texts are cut to fit.
listview::SortKey FetchKey(const PerComparison& s, int item) {
  char buffer[262] = {};
  LVITEMA it{};
  it.iSubItem = s.column;
  it.pszText = buffer;
  it.cchTextMax = 261;
  SendMessageA(s.list, LVM_GETITEMTEXTA, item, reinterpret_cast<LPARAM>(&it));
  return listview::MakeSortKey(text::FromAnsi(buffer), s.type, mListViewEx::PlatformDate);
}
// LVM_SORTITEMSEX passes the current item indexes rather than the items' lParam values, so a and b
// can go straight to FetchKey. Each comparison costs two messages and two key conversions.
int CALLBACK ComparePerComparison(LPARAM a, LPARAM b, LPARAM context) {
  const auto& s = *reinterpret_cast<const PerComparison*>(context);
  return listview::SortAnswer(listview::CompareKeys(FetchKey(s, static_cast<int>(a)),
                                                    FetchKey(s, static_cast<int>(b)), s.type),
                              s.order);
}

struct SortTimes {
  double fill = 0, cached_number = 0, cached_date = 0, fetched_number = 0, fetched_date = 0;
};
SortTimes SortRows(controls::ControlHost& host) {
  SortTimes t;
  controls::ucListView lv;
  lv.Create(host, L"lvSort", 0, 0, 9000, 6000);
  lv.Initialize();
  lv.SetViewMode(1);
  for (int c = 0; c < kColumns; ++c) lv.ColumnAdd(static_cast<int16_t>(c), L"", 100);
  auto start = Clock::now();
  for (int i = 0; i < kRows; ++i) {
    // The multiplication wraps modulo 2^32 and scatters the row numbers without a random source,
    // so each run sorts the same data. Row 1 gives 2654435761, hence "427799 KB" in column 1.
    const unsigned r = static_cast<unsigned>(i) * 2654435761u;
    lv.ItemAdd(i, Cell(i, 0), 0, -1);
    lv.SetSubItemText(i, 1, std::to_wstring(r % 1000003) + L" KB");
    wchar_t date[16];
    // Years 1990 to 2024, months 1 to 12, days 1 to 28, so the date exists in every month. Row 0
    // is 1990-01-01 and row 1 is 2024-04-06. Ten characters and the closing zero fit in 16.
    swprintf(date, 16, L"%04u-%02u-%02u", 1990 + (r >> 8) % 35, 1 + (r >> 4) % 12, 1 + r % 28);
    lv.SetSubItemText(i, 2, date);
    lv.SetSubItemText(i, 3, Cell(i, 3));
  }
  t.fill = Seconds(start, Clock::now());
  // Every measured sort is preceded by the same Sort(0, 0, 0), made before the clock starts, so no
  // sort is handed the order left by the one before it without that step.
  auto timed = [&](auto sort) {
    lv.Sort(0, 0, 0);
    auto begin = Clock::now();
    sort();
    return Seconds(begin, Clock::now());
  };
  // Column, order and type, the same values that fetched puts in PerComparison, so both ways do
  // the same sort and differ in how they get the keys.
  t.cached_number = timed([&] { lv.Sort(1, 1, 2); });
  t.cached_date = timed([&] { lv.Sort(2, 1, 3); });
  auto fetched = [&](int column, int32_t type) {
    // May live on the stack, since SendMessageW returns only when the sort is done.
    PerComparison s{lv.ListHwnd(), column, 1, type};
    SendMessageW(lv.ListHwnd(), LVM_SORTITEMSEX, reinterpret_cast<WPARAM>(&s),
                 reinterpret_cast<LPARAM>(&ComparePerComparison));
  };
  t.fetched_number = timed([&] { fetched(1, 2); });
  t.fetched_date = timed([&] { fetched(2, 3); });
  return t;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Text that is no number reads as 0 and is raised to 1, so there is always a row to fill.
  if (argc > 1) kRows = std::max(1, _wtoi(argv[1]));
  HWND form = list_bench::MakeForm(L"KorvantaListBench");
  if (!form) {
    std::fprintf(stderr, "no window\n");
    return 1;
  }
  controls::ControlHost host(form);
  std::vector<double> raw, ours, plain, with_bars;
  for (int round = 0; round < kRounds; ++round) {
    raw.push_back(FillRaw(form));
    ours.push_back(FillControl(host));
    plain.push_back(Repaint(host, form, false));
    with_bars.push_back(Repaint(host, form, true));
  }
  // Run once and not per round, and before DestroyWindow, because its list is a child of the form.
  const SortTimes sorted = SortRows(host);
  DestroyWindow(form);
  const double a = Median(ours), b = Median(raw), c = Median(with_bars), d = Median(plain);
  std::printf("listview: %d rows x %d columns, %d rounds (median round)\n", kRows, kColumns,
              kRounds);
  std::printf("  fill, ucListView ItemAdd/SubItemText: %.3f s\n", a);
  std::printf("  fill, raw LVM_INSERTITEMW/LVM_SETITEMTEXTW: %.3f s\n", b);
  std::printf("  ratio: %.2fx (target <= 1.30x)\n", a / b);
  std::printf("  repaint of 40 rows with progress bars: %.2f ms\n", c * 1000);
  std::printf("  repaint of 40 rows without: %.2f ms\n", d * 1000);
  std::printf("  ratio: %.2fx (target <= 2.00x)\n", c / d);
  // Dividing by the fill of the same rows makes the figure less dependent on the machine: a sort
  // of 0.5 s after a fill of 1 s prints as 0.50x.
  const double f = sorted.fill;
  std::printf("  sort (one round), as ratios to filling the same rows (%.3f s):\n", f);
  std::printf("    numbers, keys read once: %.2fx (target <= 1.00x)\n", sorted.cached_number / f);
  std::printf("    numbers, both cells per comparison: %.2fx\n", sorted.fetched_number / f);
  std::printf("    dates, keys read once: %.2fx (target <= 1.00x)\n", sorted.cached_date / f);
  std::printf("    dates, both cells per comparison: %.2fx\n", sorted.fetched_date / f);
  // The targets are only printed; a missed one does not change the exit status.
  return 0;
}
