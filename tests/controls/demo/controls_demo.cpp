// controls_demo: shows one page of controls for looking at and screenshots.
//   controls_demo                 the list of pages (double-click opens one)
//   controls_demo PAGE            that page, in a window titled "Korvanta controls - PAGE"
//   controls_demo --list          prints the page names
//   controls_demo --twips         prints the screen's twips per pixel across and down
//   --until FILE                  (with a page or the list) closes once FILE exists
//   --tour DIR [PAGE...]          the list, then the pages (every page when none are
//                                 named) in turn in one process: each closes once
//                                 DIR\NAME.next exists ("pages" for the list)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "controls/base/screen_units.h"
#include "controls/edit/key_filter.h"
#include "demo_page.h"
#include "foundation/message_step.h"

namespace {

struct PageEntry {
  const wchar_t* name;
  const wchar_t* title;
  void (*build)(DemoPage&);
};

const PageEntry kPages[] = {
#define DEMO_PAGE(name, title) {L## #name, title, BuildPage_##name},
#include "demo_pages.def"
#undef DEMO_PAGE
};

const wchar_t kFormClass[] = L"KorvantaDemoForm";
constexpr UINT_PTR kUntilTimer = 1;
std::wstring until_file;
HWND page_list = nullptr;
// The tour: its folder, its pages, the step shown (0 the list, then the
// pages) and its window.
std::wstring tour_dir;
std::vector<const PageEntry*> tour_pages;
size_t tour_step = 0;
HWND tour_form = nullptr;

void OpenPage(const PageEntry& page);

LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_TIMER:
      if (wParam == kUntilTimer &&
          GetFileAttributesW(until_file.c_str()) != INVALID_FILE_ATTRIBUTES)
        DestroyWindow(hwnd);
      return 0;
    case WM_COMMAND:
      if (reinterpret_cast<HWND>(lParam) == page_list && HIWORD(wParam) == LBN_DBLCLK) {
        LRESULT i = SendMessageW(page_list, LB_GETCURSEL, 0, 0);
        if (i >= 0 && i < static_cast<LRESULT>(std::size(kPages))) OpenPage(kPages[i]);
      }
      return 0;
    case WM_DESTROY:
      if (tour_dir.empty()) PostQuitMessage(0);  // a tour goes on with its next step
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND MakeForm(const std::wstring& title) {
  static bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = FormProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kFormClass;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  // The page's client area is 9000 x 6000 twips.
  RECT rc{0, 0, static_cast<LONG>(9000 / controls::TwipsPerPixelX()),
          static_cast<LONG>(6000 / controls::TwipsPerPixelY())};
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  AdjustWindowRect(&rc, style, FALSE);
  HWND form = CreateWindowExW(WS_EX_CONTROLPARENT, kFormClass, title.c_str(), style, 20, 20,
                              rc.right - rc.left, rc.bottom - rc.top, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  if (form && !until_file.empty()) SetTimer(form, kUntilTimer, 100, nullptr);
  return form;
}

// The name the tour shows at its step.
std::wstring TourName(size_t step) { return step == 0 ? L"pages" : tour_pages[step - 1]->name; }

// The page shown; the host outlives what the page placed on it.
std::unique_ptr<controls::ControlHost> shown_host;
std::unique_ptr<DemoPage> shown;

void OpenPage(const PageEntry& page) {
  HWND form = MakeForm(std::wstring(L"Korvanta controls - ") + page.name);
  if (!form) return;
  tour_form = form;
  shown.reset();
  shown_host = std::make_unique<controls::ControlHost>(form);
  shown = std::make_unique<DemoPage>(DemoPage{form, shown_host.get(), {}});
  page.build(*shown);
  ShowWindow(form, SW_SHOWNORMAL);
  UpdateWindow(form);
}

void ShowList() {
  HWND form = MakeForm(L"Korvanta controls - pages");
  tour_form = form;
  page_list = CreateWindowExW(WS_EX_CLIENTEDGE, L"ListBox", L"",
                              WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY, 10, 10, 300, 200,
                              form, nullptr, nullptr, nullptr);
  SendMessageW(page_list, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
               0);
  for (const PageEntry& p : kPages) {
    std::wstring line = std::wstring(p.name) + L"  " + p.title;
    SendMessageW(page_list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  }
  ShowWindow(form, SW_SHOWNORMAL);
  UpdateWindow(form);
}

// The tour's timer: once the step's file exists, its window goes and the next
// step is shown; after the last, the program ends.
void CALLBACK TourTick(HWND, UINT, UINT_PTR, DWORD) {
  const std::wstring next = tour_dir + L"\\" + TourName(tour_step) + L".next";
  if (GetFileAttributesW(next.c_str()) == INVALID_FILE_ATTRIBUTES) return;
  if (tour_form) DestroyWindow(tour_form);
  tour_form = nullptr;
  shown.reset();
  shown_host.reset();
  page_list = nullptr;
  if (++tour_step > tour_pages.size()) {
    PostQuitMessage(0);
    return;
  }
  OpenPage(*tour_pages[tour_step - 1]);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::wstring> args(argv + 1, argv + argc);
  std::wstring page;
  std::vector<std::wstring> named;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == L"--list") {
      for (const PageEntry& p : kPages) std::printf("%ls\n", p.name);
      return 0;
    }
    if (args[i] == L"--twips") {
      std::printf("%g %g\n", controls::TwipsPerPixelX(), controls::TwipsPerPixelY());
      return 0;
    }
    if (args[i] == L"--tour" && i + 1 < args.size()) {
      tour_dir = args[++i];
      continue;
    }
    if (args[i] == L"--until" && i + 1 < args.size()) {
      until_file = args[++i];
      continue;
    }
    page = args[i];
    named.push_back(args[i]);
  }
  OleInitialize(nullptr);
  cpu_platform::SetMessageStep(controls::ProcessMessage);  // as the program entry does
  if (!tour_dir.empty()) {
    for (const PageEntry& p : kPages)
      if (named.empty() || std::find(named.begin(), named.end(), p.name) != named.end())
        tour_pages.push_back(&p);
    ShowList();
    SetTimer(nullptr, 0, 100, TourTick);
  } else if (page.empty()) {
    ShowList();
  } else {
    const PageEntry* found = nullptr;
    for (const PageEntry& p : kPages)
      if (page == p.name) found = &p;
    if (!found) {
      std::fprintf(stderr, "controls_demo: no page \"%ls\" (see --list)\n", page.c_str());
      return 2;
    }
    OpenPage(*found);
  }
  int code = controls::RunMessageLoop();
  shown.reset();
  shown_host.reset();
  OleUninitialize();
  return code;
}
