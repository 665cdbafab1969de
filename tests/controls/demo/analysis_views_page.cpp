// The analysis page's detail views, one above the other: the resources of
// the demo program itself (its pictures are resources of type "P"), the two
// segments of a copy of it joined to itself, and two named streams of that
// copy kept in memory (Wine has none). The page "hex_view" opens the hex view
// window with the dump of the demo program's first bytes.
#include <windows.h>

#include <memory>

#include "../../windows/memory_streams.h"
#include "demo_page.h"
#include "foundation/os.h"
#include "windows/analysis/analysis_views.h"
#include "windows/analysis/hex_view.h"
#include "windows/page_parts/page_parts.h"

namespace {

std::wstring ProgramPath() {
  wchar_t path[MAX_PATH] = L"";
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

// The page takes its title a few ticks after its windows were shown: the
// display maps a new window after the program drew it, and a picture taken
// before would show it undrawn.
struct PendingTitle {
  HWND form = nullptr;
  std::wstring title;
  int ticks = 0;
  int drawn_at = 0;
};
PendingTitle& Pending() {
  static PendingTitle pending;
  return pending;
}
constexpr UINT_PTR kTitleTimer = 0x4156;

// The title comes once the window to picture is visible and has been drawn
// a few ticks before (a busy display maps it late; a redraw before that is lost).
void CALLBACK TitleTick(HWND form, UINT, UINT_PTR id, DWORD) {
  PendingTitle& p = Pending();
  HWND shown = HexViewWindow().Loaded() ? HexViewWindow().hWnd() : form;
  ++p.ticks;
  if (p.ticks < 3 || (!IsWindowVisible(shown) && p.ticks < 100)) return;
  // The hex view is pictured with its text in.
  if (shown != form && HexViewWindow().Content().empty() && p.ticks < 100) return;
  if (p.drawn_at == 0) {
    RedrawWindow(shown, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    if (shown != form) RedrawWindow(form, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    p.drawn_at = p.ticks;
    return;
  }
  // A loaded display shows what was drawn some ticks later.
  if (p.ticks < p.drawn_at + 3) return;
  KillTimer(form, id);
  demo_page::TitleWhenDrawn(form, shown, p.title);
}

void TitleLater(HWND form, const std::wstring& title) {
  Pending() = {form, title, 0, 0};
  SetTimer(form, kTitleTimer, 100, TitleTick);
}

struct AnalysisDemo {
  analysis_demo::FakeStreams streams;
  std::unique_ptr<basNTFSStream::ScopedPlatform> scoped;
  cAnalysisViews views[3];
  std::wstring joined;
  HFONT font = nullptr;
  ~AnalysisDemo() {
    for (cAnalysisViews& v : views) v.Destroy();
    scoped.reset();
    basCoreEngine::SetNTFSDriveProbe(nullptr);
    basCoreEngine::DropNTFSDriveTable();
    if (!joined.empty()) os::RemoveFile(joined);
    if (font) DeleteObject(font);
  }
};

}  // namespace

void BuildPage_analysis_views(DemoPage& page) {
  const std::wstring title = demo_page::OpeningTitle(page.form);
  AnalysisDemo& d = page.Make<AnalysisDemo>();
  const std::wstring program = ProgramPath();
  wchar_t temp[MAX_PATH] = L"";
  GetTempPathW(MAX_PATH, temp);
  d.joined = std::wstring(temp) + L"korvanta_demo_joined.exe";
  if (auto bytes = os::ReadFile(program)) {
    std::vector<uint8_t> twice = *bytes;
    twice.insert(twice.end(), bytes->begin(), bytes->end());
    os::WriteFile(d.joined, twice.data(), twice.size());
  }
  d.streams.streams[d.joined + L":Zone.Identifier"] = {'[', 'Z', 'o', 'n', 'e', 'T', 'r', 'a', 'n',
                                                       's', 'f', 'e', 'r', ']', '\r', '\n'};
  d.streams.streams[d.joined + L":payload"] = std::vector<uint8_t>(4096, 'M');
  d.scoped = std::make_unique<basNTFSStream::ScopedPlatform>(d.streams);
  basCoreEngine::SetNTFSDriveProbe(std::make_unique<analysis_demo::Drives>(
      std::wstring(d.joined.substr(0, 3))));
  basCoreEngine::BuildNTFSDriveTable(true);

  d.font = page_parts::MakePageFont(page.form);
  RECT rc{};
  GetClientRect(page.form, &rc);
  const int gap = page_parts::Scaled(8);
  const int height = (rc.bottom - 4 * gap) / 3;
  for (int i = 0; i < 3; ++i) {
    cAnalysisViews& v = d.views[i];
    v.Create(page.form, page.form, d.font);
    const int top = gap + i * (height + gap);
    v.Layout(RECT{gap, top, rc.right - gap, top + height});
    v.ShowTab(i + 2);
  }
  d.views[0].ListResources(program);
  d.views[1].ListPEStreams(d.joined);
  d.views[2].ListNTFSStreams(d.joined);
  TitleLater(page.form, title);
}

void BuildPage_hex_view(DemoPage& page) {
  const std::wstring title = demo_page::OpeningTitle(page.form);
  std::vector<uint8_t> head;
  if (auto bytes = os::ReadFile(ProgramPath()))
    head.assign(bytes->begin(), bytes->begin() + std::min<size_t>(bytes->size(), 1024));
  ShowHexView(head.data(), head.size(), page.form);
  TitleLater(page.form, title);
  page.kept.push_back(std::shared_ptr<void>(nullptr, [](void*) { HexViewWindow().Unload(); }));
}
