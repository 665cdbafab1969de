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
#include "startup/command_line.h"
#include "windows/analysis/analysis_views.h"
#include "windows/analysis/hex_text.h"
#include "windows/analysis/hex_view.h"
#include "windows/page_parts/page_parts.h"

namespace {

std::wstring ProgramPath() {
  wchar_t path[MAX_PATH] = L"";
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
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
  demo_page::CaptionWhenDrawn(page.form, title);
}

void BuildPage_hex_view(DemoPage& page) {
  std::vector<uint8_t> head;
  if (auto bytes = os::ReadFile(ProgramPath()))
    head.assign(bytes->begin(), bytes->begin() + std::min<size_t>(bytes->size(), 1024));
  // ShowHexView's steps, the window marked as not drawn yet before it is
  // shown (the display may map it before a later mark); it is pictured with
  // its text in.
  HexViewWindow().SetContent(analysis_text::GetHexText(head.data(), head.size()), page.form);
  demo_page::CaptionWhenDrawn(HexViewWindow().hWnd(), basDefender::GetAppTitle(),
                              [] { return !HexViewWindow().Content().empty(); });
  HexViewWindow().Show();
  page.kept.push_back(std::shared_ptr<void>(nullptr, [](void*) { HexViewWindow().Unload(); }));
}
