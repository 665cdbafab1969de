// The list view control beside the raw platform list: filling rows through
// ItemAdd/SubItemText against LVM_INSERTITEMW/LVM_SETITEMTEXTW in the same
// program (target <= 1.3x), and a full repaint of a screen of rows with
// progress bars against the same rows without (target <= 2x).
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "controls/control_host.h"
#include "controls/listview/listview.h"
#include "controls/standard_controls.h"

namespace {

int kRows = 100000;
constexpr int kColumns = 4;
constexpr int kRounds = 3;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
std::wstring Cell(int row, int column) {
  return L"项目" + std::to_wstring(row) + L"." + std::to_wstring(column);
}

LRESULT CALLBACK FormProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

HWND MakeForm() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = FormProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"KorvantaListBench";
  RegisterClassW(&wc);
  HWND form = CreateWindowExW(0, wc.lpszClassName, L"Korvanta list bench", WS_POPUP | WS_VISIBLE,
                              0, 0, 640, 480, nullptr, nullptr, wc.hInstance, nullptr);
  return form;
}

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
  auto start = Clock::now();
  for (int i = 0; i < kRows; ++i) {
    std::wstring text = Cell(i, 0);
    LVITEMW it{};
    it.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_INDENT | LVIF_PARAM;
    it.iItem = i;
    it.pszText = text.data();
    it.iImage = I_IMAGENONE;
    it.lParam = i;
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
    for (int c = 1; c < kColumns; ++c) {
      std::wstring sub = Cell(i, c);
      LVITEMW s{};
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
  auto start = Clock::now();
  for (int i = 0; i < kRows; ++i) {
    lv.ItemAdd(i, Cell(i, 0), 0, -1);
    for (int c = 1; c < kColumns; ++c) lv.SetSubItemText(i, c, Cell(i, c));
  }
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
    lv.SetProgress(static_cast<int16_t>(i), static_cast<int16_t>(i * 3));
  }
  lv.RaiseSubItemPrePaint = true;
  if (bars) {
    lv.SetProgressPicture(&picture);
    lv.SetProgressColumn(1);
  }
  constexpr int kPaints = 20;
  auto start = Clock::now();
  for (int p = 0; p < kPaints; ++p)
    RedrawWindow(lv.ListHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  return Seconds(start, Clock::now()) / kPaints;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc > 1) kRows = std::max(1, _wtoi(argv[1]));
  HWND form = MakeForm();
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
  return 0;
}
